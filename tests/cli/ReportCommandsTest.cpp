// velunor-cli reports and report: the titles, and one report written to a file.
#include "CliRunner.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using TestSupport::CliResult;
using TestSupport::CliRunner;

// Works on a generated database, so the reports have rows to show without any being written by
// hand. The fixed seed gives each test the same data.
class CliReportsTest : public ::testing::Test {
protected:
    CliReportsTest() : cli(sandbox.path(QStringLiteral("config"))) {
        file = sandbox.path(QStringLiteral("home.vdb"));
        // There is no create command first: generate makes the file itself.
        const CliResult made =
            cli.run({QStringLiteral("generate"), file, QStringLiteral("--operations"), QStringLiteral("600"),
                     QStringLiteral("--seed"), QStringLiteral("5")});
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    }

    TestSupport::Sandbox sandbox;
    CliRunner cli;
    QString file;
};

TEST_F(CliReportsTest, ListsTheTitlesAndWritesEachFormat) {
    const CliResult list = cli.run({QStringLiteral("reports"), file});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    // The output is split into lines and a whole line must match, so a longer title that just
    // contains these words would not do.
    EXPECT_TRUE(list.out.split(QLatin1Char('\n')).contains(QStringLiteral("Расходы по статьям")));

    // No format is passed to the command: the ending of the --out name is all that tells the five
    // runs apart.
    for (const char* name : {"year.pdf", "year.html", "year.odt", "year.xlsx", "year.csv"}) {
        const QString out = sandbox.path(QString::fromLatin1(name));
        const CliResult made =
            cli.run({QStringLiteral("report"), file, QStringLiteral("--title"), QStringLiteral("Расходы"),
                     QStringLiteral("--from"), QStringLiteral("2015-01-01"), QStringLiteral("--to"),
                     QStringLiteral("2015-12-31"), QStringLiteral("--out"), out});
        ASSERT_EQ(made.exitCode, 0) << name << made.err.toStdString();
        EXPECT_TRUE(made.out.endsWith(QStringLiteral(" rows\n"))) << made.out.toStdString();
        // The size is a low bar that catches an empty or cut-off file; the contents are looked at
        // just for PDF and CSV.
        EXPECT_GT(QFile(out).size(), 200) << name;
    }
    EXPECT_TRUE(TestSupport::ReadAll(sandbox.path(QStringLiteral("year.pdf"))).startsWith("%PDF"));
    // The CSV holds the rows: its line count is the number the command printed, plus the header.
    const CliResult csv = cli.run(
        {QStringLiteral("report"), file, QStringLiteral("--title"), QStringLiteral("Расходы"),
         QStringLiteral("--from"), QStringLiteral("2015-01-01"), QStringLiteral("--to"),
         QStringLiteral("2015-12-31"), QStringLiteral("--out"), sandbox.path(QStringLiteral("again.csv"))});
    // The number is the first word of the output, so "12 rows" would give 12. Text that is not a
    // number gives 0, which the next check refuses.
    const int rows = csv.out.section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_GT(rows, 0);
    // The count printed for again.csv is compared with the lines of year.csv from the loop. This
    // works because title, period and database are the same in both runs. Each line, the last one
    // included, must end in CR LF for the count to be rows + 1.
    EXPECT_EQ(TestSupport::ReadAll(sandbox.path(QStringLiteral("year.csv"))).count("\r\n"), rows + 1);
}

TEST_F(CliReportsTest, RefusalsSayWhatIsWrong) {
    struct Case {
        QStringList arguments;
        const char* message;
    };
    // The cases that name a .pdf share this path, so one check after the loop covers them
    // together.
    const QString out = sandbox.path(QStringLiteral("r.pdf"));
    // clang-format off
    const Case cases[] = {
        {{QStringLiteral("--title"), QStringLiteral("Нет такого"), QStringLiteral("--out"), out}, "no report titled"},
        {{QStringLiteral("--title"), QStringLiteral("Счета")}, "--out is required"},
        {{QStringLiteral("--title"), QStringLiteral("Счета"), QStringLiteral("--out"), sandbox.path(QStringLiteral("r.doc"))}, ".pdf, .html"},
        {{QStringLiteral("--title"), QStringLiteral("Счета"), QStringLiteral("--from"), QStringLiteral("2020-02-30"), QStringLiteral("--out"), out}, "needs a date"},
        {{QStringLiteral("--title"), QStringLiteral("Счета"), QStringLiteral("--from"), QStringLiteral("2021-01-01"), QStringLiteral("--to"), QStringLiteral("2020-01-01"), QStringLiteral("--out"), out}, "--from is after --to"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The case supplies just what follows the file name. Each one has a single thing wrong,
        // such as 30 February or a period that ends before it starts, so the message can be tied
        // to it.
        const CliResult result = cli.run(QStringList{QStringLiteral("report"), file} + c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.message;
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.message))) << result.err.toStdString();
    }
    // A refused report must not leave a file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(out));
}
