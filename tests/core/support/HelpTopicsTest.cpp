/*
 * Compares the program's table of help topics with the pages really present in the built help
 * collection. The addresses come from running the help viewer as a separate process, so both the
 * viewer and the collection must be built before these tests run. Further checks cover the table
 * alone: unique numbers, and no page for unknown ones.
 */
#include "TestSupport.h"
#include "core/support/THelpTopics.h"

#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The addresses the compiled help collection holds, as its viewer lists them.
QSet<QString> CollectionAddresses() {
    QProcess viewer;
    viewer.start(QStringLiteral(VELUNOR_BIN_DIR "/velunor-help"),
                 {QStringLiteral("--pages"), QStringLiteral(VELUNOR_BIN_DIR "/help/velunor.qhc")});
    // False both when the viewer cannot start and when it runs longer than 30 seconds; the test
    // goes on and then fails on the empty set.
    EXPECT_TRUE(viewer.waitForFinished(30000));
    EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().constData();
    QSet<QString> addresses;
    // Trimming removes a carriage return before the newline, which would otherwise spoil exact
    // matches, and the empty piece after the last newline is skipped.
    for (const QByteArray& line : viewer.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            addresses.insert(QString::fromUtf8(line.trimmed()));
    return addresses;
}

// Every context number the windows open help with, the tips' topics included.
TEST(HelpTopics, EveryContextNumberOfTheWindowsHasATopicInTheCompiledHelp) {
    const QSet<QString> addresses = CollectionAddresses();
    // Stops at once when nothing was listed, instead of failing for each topic in turn.
    ASSERT_FALSE(addresses.isEmpty());
    // clang-format off
    const struct { int context; const char* where; } used[] = {
        {1, "selection dialog: Как начать работу?"},
        {1000, "accounts grid"},
        {2000, "incomes grid"},
        {3000, "expenses grid"},
        {4000, "currencies list"},
        {12000, "categories tree"},
        {13000, "goods and kinds of work tree"},
        {14000, "units of measure list"},
        {15000, "contractors list"},
    };
    // clang-format on
    for (const auto& u : used) {
        SCOPED_TRACE(u.where);
        const QString page = HelpTopics::PageFor(u.context);
        ASSERT_FALSE(page.isEmpty());
        EXPECT_TRUE(addresses.contains(HelpTopics::Address(page))) << page.toStdString();
    }
    // The table above names only some windows; this pass covers each topic the program knows.
    for (const THelpTopic& topic : HelpTopics::All()) {
        SCOPED_TRACE(topic.context);
        EXPECT_TRUE(addresses.contains(HelpTopics::Address(QString::fromLatin1(topic.page)))) << topic.page;
    }
    EXPECT_TRUE(addresses.contains(HelpTopics::Address(HelpTopics::ContentsPage())));
}

TEST(HelpTopics, ContextNumbersAreUniqueAndUnknownOnesHaveNoPage) {
    QSet<int> contexts;
    for (const THelpTopic& topic : HelpTopics::All()) {
        EXPECT_FALSE(contexts.contains(topic.context)) << topic.context;
        contexts.insert(topic.context);
    }
    // An unknown number gives an empty page, not the contents page.
    EXPECT_TRUE(HelpTopics::PageFor(0).isEmpty());
    EXPECT_TRUE(HelpTopics::PageFor(999999).isEmpty());
    EXPECT_EQ(HelpTopics::PageFor(1000), QStringLiteral("accounts.html"));
    EXPECT_EQ(HelpTopics::Address(QStringLiteral("accounts.html")),
              QStringLiteral("qthelp://ru.ostrel.velunor.13/doc/accounts.html"));
}

}  // namespace
