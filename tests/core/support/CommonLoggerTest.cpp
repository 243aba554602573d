/*
 * Runs the logger through its two states: switched off it accepts entries without creating a file,
 * switched on it appends them to a file in the temporary folder until closing deletes it.
 */
#include "TestSupport.h"
#include "core/support/TClock.h"
#include "core/support/TCommonLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

TEST(CommonLogger, SwitchedOffItWritesNothingAndReportsSuccess) {
    TCommonLogger logger;
    // The random part keeps a file left by another run from upsetting the existence check below.
    logger.SetLogName(QStringLiteral("/opt/velunor/velunor-") + QUuid::createUuid().toString(QUuid::Id128) +
                      QStringLiteral(".log"));
    EXPECT_FALSE(logger.Active());
    EXPECT_TRUE(logger.WriteEntry(QStringLiteral("AppStart"), QStringLiteral("/opt/velunor/velunor")));
    EXPECT_TRUE(logger.WriteLine(QStringLiteral("x")));
    EXPECT_FALSE(QFileInfo::exists(logger.LogFilePath()));
}

TEST(CommonLogger, SwitchedOnItAppendsDatedLinesInTheTemporaryFolderAndCloseDeletes) {
    // The fixed time is shared beyond this test, so it is reset before the first ASSERT, which
    // could leave the test early.
    TClock::setFixedNow(QDateTime(QDate(2008, 3, 5), QTime(14, 7, 9)));
    TCommonLogger logger;
    // The folder given does not exist and need not: only the temporary folder is written to.
    logger.SetLogName(QStringLiteral("/nowhere/velunor-") + QUuid::createUuid().toString(QUuid::Id128) +
                      QStringLiteral(".log"));
    int deleted = 0;
    QObject::connect(&logger, &TCommonLogger::LogDelete, [&] { ++deleted; });
    logger.SetActive(true);
    EXPECT_TRUE(logger.WriteEntry(QStringLiteral("MBoxCap"), QStringLiteral("Ошибка")));
    EXPECT_TRUE(logger.WriteLine(QString()));
    const QString text = QString::fromUtf8(TestSupport::ReadAll(logger.LogFilePath()));
    TClock::reset();
    EXPECT_TRUE(logger.LogFilePath().startsWith(QDir::tempPath()));
    const QStringList lines = text.split(u'\n');
    // Guards the two indexed reads below; the empty entry must still produce a line.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(u'<'));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("> MBoxCap: Ошибка"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("14:07:09")));
    EXPECT_TRUE(lines[1].isEmpty());
    logger.CloseLog();
    EXPECT_FALSE(logger.Active());
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(QFileInfo::exists(logger.LogFilePath()));
}

}  // namespace
