// velunor-cli graphs and graph: the definitions, and one graph's points written to a file.
#include "CliRunner.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using TestSupport::CliResult;
using TestSupport::CliRunner;

// Each test gets a database of 600 generated operations. The fixed seed keeps the generated data
// the same from run to run, which the checks on periods and points depend on.
class CliGraphsTest : public ::testing::Test {
protected:
    CliGraphsTest() : cli(sandbox.path(QStringLiteral("config"))) {
        file = sandbox.path(QStringLiteral("home.vdb"));
        const CliResult made =
            cli.run({QStringLiteral("generate"), file, QStringLiteral("--operations"), QStringLiteral("600"),
                     QStringLiteral("--seed"), QStringLiteral("5")});
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    }

    TestSupport::Sandbox sandbox;
    CliRunner cli;
    QString file;
};

TEST_F(CliGraphsTest, ListsTheDefinitionsAndWritesThePoints) {
    const CliResult list = cli.run({QStringLiteral("graphs"), file});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    // The fragment runs from the file name through the tab and title to the newline, so extra text
    // after the title would fail the check.
    EXPECT_TRUE(list.out.contains(QStringLiteral("outcomings.gr\tРасходы по статьям\n")))
        << list.out.toStdString();

    const QString out = sandbox.path(QStringLiteral("months.csv"));
    const CliResult made =
        cli.run({QStringLiteral("graph"), file, QStringLiteral("--definition"), QStringLiteral("balance.gr"),
                 QStringLiteral("--from"), QStringLiteral("2015-01-01"), QStringLiteral("--to"),
                 QStringLiteral("2015-12-31"), QStringLiteral("--out"), out});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // The period covers the whole of 2015 and the graph has one point a month, which makes 12.
    EXPECT_EQ(made.out, QStringLiteral("12 points\n"));
    const QByteArray csv = TestSupport::ReadAll(out);
    EXPECT_TRUE(csv.startsWith("RNAME;RVALUE\r\n01.2015;")) << csv.constData();
    // The heading and 12 rows give 13 line ends. The last row must have one too, otherwise the
    // count would be 12.
    EXPECT_EQ(csv.count("\r\n"), 13);
}

TEST_F(CliGraphsTest, DrawsPicturesByTheExtension) {
    // Only the extension of --out differs between the runs, and it alone selects the picture
    // format.
    for (const char* name : {"m.png", "m.svg", "m.pdf"}) {
        const QString out = sandbox.path(QString::fromLatin1(name));
        const CliResult made = cli.run({QStringLiteral("graph"), file, QStringLiteral("--definition"),
                                        QStringLiteral("months.gr"), QStringLiteral("--out"), out});
        ASSERT_EQ(made.exitCode, 0) << name << made.err.toStdString();
        EXPECT_TRUE(made.out.endsWith(QStringLiteral(" points\n"))) << made.out.toStdString();
    }
    const QImage png(sandbox.path(QStringLiteral("m.png")));
    // An image that could not be loaded has size 0 x 0, so this also proves that the PNG is
    // readable.
    EXPECT_EQ(png.size(), QSize(2400, 1600));
    const QByteArray svg = TestSupport::ReadAll(sandbox.path(QStringLiteral("m.svg")));
    EXPECT_TRUE(svg.contains("<svg"));
    // The title must be present as UTF-8 text, so a picture that drew its letters as outlines
    // would not pass.
    EXPECT_TRUE(svg.contains(QStringLiteral("Доходы и расходы по месяцам").toUtf8()));
    EXPECT_TRUE(TestSupport::ReadAll(sandbox.path(QStringLiteral("m.pdf"))).startsWith("%PDF"));
    // The pattern matches the three pictures but not home.vdb, so a leftover whose name starts
    // with "m." would raise the count.
    EXPECT_EQ(QDir(sandbox.path(QString())).entryList({QStringLiteral("m.*")}, QDir::Files).size(), 3)
        << "no temporary files stay";
}

TEST_F(CliGraphsTest, RefusalsSayWhatIsWrong) {
    // The arguments leave out the command and database path, which are added in the loop. Some
    // cases are well formed and fail on their meaning: 2020-02-30 looks like a date but is not in
    // the calendar, and the year 1990 is a valid period without any data.
    struct Case {
        QStringList arguments;
        const char* message;
    };
    // Shared by the cases that name a CSV target, so one check after the loop shows that none of
    // them wrote it.
    const QString out = sandbox.path(QStringLiteral("g.csv"));
    const QString def = QStringLiteral("--definition");
    // clang-format off
    const Case cases[] = {
        {{def, QStringLiteral("none.gr"), QStringLiteral("--out"), out}, "none.gr"},
        {{def, QStringLiteral("../reports/1-incomings.rep"), QStringLiteral("--out"), out}, "without a folder"},
        {{def, QStringLiteral("accounts.gr")}, "--out is required"},
        {{QStringLiteral("--out"), out}, "--definition is required"},
        {{def, QStringLiteral("accounts.gr"), QStringLiteral("--out"), sandbox.path(QStringLiteral("g.doc"))}, "--out must end in"},
        {{def, QStringLiteral("accounts.gr"), QStringLiteral("--from"), QStringLiteral("2020-02-30"), QStringLiteral("--out"), out}, "needs a date"},
        {{def, QStringLiteral("accounts.gr"), QStringLiteral("--from"), QStringLiteral("2021-01-01"), QStringLiteral("--to"), QStringLiteral("2020-01-01"), QStringLiteral("--out"), out}, "--from is after --to"},
        {{def, QStringLiteral("outcomings.gr"), QStringLiteral("--from"), QStringLiteral("1990-01-01"), QStringLiteral("--to"), QStringLiteral("1990-12-31"), QStringLiteral("--out"), out}, "Данные для формирования графика отсутствуют!"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const CliResult result = cli.run(QStringList{QStringLiteral("graph"), file} + c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.message;
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.message))) << result.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));
}
