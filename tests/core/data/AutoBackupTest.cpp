// The automatic daily copies: one a day, checked like any backup, the newest few kept, and
// other files of the backup folder left alone.
#include "TestSupport.h"
#include "core/app/ConnectionString.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TAutoBackup.h"
#include "core/data/TDemoDataGenerator.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Checks the daily copies that TAutoBackup makes of a database, working on real files in a
// sandbox. The fixture first creates home.vdb with 200 generated operations. A test then calls Run
// with an explicit date, so that days can pass without waiting, and compares the contents of the
// backup folder through names().
class AutoBackupTest : public ::testing::Test {
protected:
    AutoBackupTest() {
        file = sandbox.path(QStringLiteral("home.vdb"));
        TdmDataManager dm(sandbox.variables());
        TDemoDataGenerator::Options options;
        options.operations = 200;
        // An ASSERT macro returns from the function and cannot be used in a constructor, so a
        // failed creation is only recorded and the test body still runs.
        EXPECT_TRUE(dm.CreateDatabase(MakeCreateConnectionString(file, password()),
                                      [&](DbConnection& c) { TDemoDataGenerator::Fill(c, options); }));
    }

    QString password() { return sandbox.variables().DBPassword(); }

    QStringList names() const {
        QStringList list;
        for (const QString& path : TAutoBackup::List(file))
            list << QFileInfo(path).fileName();
        return list;
    }

    TestSupport::Sandbox sandbox;
    QString file;
};

}  // namespace

TEST_F(AutoBackupTest, OneCheckedCopyADayTheNewestKept) {
    const QDate first(2026, 3, 1);
    // A compaction backup and another database's copies share the folder and stay.
    QDir().mkpath(TDatabaseMaintenance::BackupFolder(file));
    // The first name has no "home-auto-" prefix, the second starts with another database's name,
    // and the third has the prefix but no date and another extension. The listing and the removal
    // must both pass them by.
    const QStringList others = {QStringLiteral("20260301.vdb"), QStringLiteral("other-auto-20260101.vdb"),
                                QStringLiteral("home-auto-notes.txt")};
    for (const QString& name : others)
        TestSupport::WriteAll(TDatabaseMaintenance::BackupFolder(file) + QLatin1Char('/') + name, "x");

    // clang-format off
    const struct { int day; int keep; QStringList expected; } steps[] = {
        {0,  3, {"home-auto-20260301.vdb"}},
        {0,  3, {"home-auto-20260301.vdb"}},  // the same day: nothing new
        {1,  3, {"home-auto-20260302.vdb", "home-auto-20260301.vdb"}},
        {2,  3, {"home-auto-20260303.vdb", "home-auto-20260302.vdb", "home-auto-20260301.vdb"}},
        {5,  3, {"home-auto-20260306.vdb", "home-auto-20260303.vdb", "home-auto-20260302.vdb"}},
        {40, 1, {"home-auto-20260410.vdb"}},
        {41, 0, {"home-auto-20260411.vdb"}},  // at least one is kept
    };
    // clang-format on
    for (const auto& step : steps) {
        const QDate day = first.addDays(step.day);
        // Asked before Run, because Run makes the day's copy and so changes the answer.
        const bool due = TAutoBackup::IsDue(file, day);
        // Compared after the run only when no copy was due, to show that the existing copy is not
        // written again.
        const QByteArray before = TestSupport::ReadAll(TAutoBackup::FileName(file, day));
        // Copies are counted, not days: with keep 3, day 5 (6 March) drops the copy of 1 March
        // although 4 and 5 March have none.
        const TMaintenanceResult result = TAutoBackup::Run(file, password(), step.keep, day);
        EXPECT_TRUE(result.ok) << result.message.toStdString();
        // A successful run with an empty message means there was nothing to do.
        EXPECT_EQ(result.message.isEmpty(), !due);
        if (!due) {
            EXPECT_EQ(TestSupport::ReadAll(TAutoBackup::FileName(file, day)), before);
        }
        EXPECT_EQ(names(), step.expected) << day.toString(Qt::ISODate).toStdString();
    }
    for (const QString& name : others)
        EXPECT_TRUE(QFileInfo::exists(TDatabaseMaintenance::BackupFolder(file) + QLatin1Char('/') + name))
            << name.toStdString();
    DbConnection copy;
    // The list starts with the newest copy, here the one of 11 April. It opens with the password
    // of the original.
    copy.open(TAutoBackup::List(file).first(), password());
    EXPECT_EQ(copy.integrityCheck(), QStringList());
    EXPECT_EQ(InvariantCheck::Run(copy), QStringList());
}

TEST_F(AutoBackupTest, AFailedCopyLeavesNothingAndSaysSo) {
    // The folder's name is taken by a file: no copy can be made there.
    TestSupport::WriteAll(TDatabaseMaintenance::BackupFolder(file), "not a folder");
    // The failure comes back in the result, with a text for the user, and not as an exception.
    const TMaintenanceResult result = TAutoBackup::Run(file, password(), 10, QDate(2026, 3, 1));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.contains(QStringLiteral("папку резервных копий")))
        << result.message.toStdString();
}
