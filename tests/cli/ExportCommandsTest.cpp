// velunor-cli export: the files it writes read back by Python, its refusals, and that the
// database is only read.
#include "CliRunner.h"
#include "ExportReaders.h"
#include "TestSupport.h"
#include "core/db/DbConnection.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ExportReaders;
using TestSupport::CliResult;
using TestSupport::CliRunner;

namespace {

const QString kPassword = QStringLiteral("quintaflo");  // the default database password

// Gives each test a database with one account and three expenses, entered through the program
// itself, and an empty folder for the exported files. sandbox is declared before cli because cli
// is built from one of its paths.
class CliExportTest : public ::testing::Test {
protected:
    CliExportTest() : cli(sandbox.path(QStringLiteral("config"))) {
        file = sandbox.path(QStringLiteral("home.vdb"));
        CliResult created = cli.run({QStringLiteral("create"), file});
        // EXPECT rather than ASSERT, because the ASSERT macros return from the function and cannot
        // be used in a constructor. A failure here is recorded, but the setup carries on.
        EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
        DbConnection c;
        c.open(file, kPassword);
        c.execute(QStringLiteral("INSERT INTO ACCOUNTS (ID, TITLE, CURRENCY_ID) VALUES (1, 'Наличные', 1)"));
        // Takes the lowest category ID with OP_TYPE 2 and no UID, as text ready for --article, so
        // that no row number is written into the test.
        expense = c.scalar(QStringLiteral("SELECT MIN(ID) FROM ARTICLES WHERE OP_TYPE = 2 AND UID IS NULL"))
                      .toString();
        // The comments are chosen to be awkward: Cyrillic with double quotes and a semicolon, then
        // the characters that XML must escape, then nothing. Two expenses fall on 1 March and one
        // on 2 March, so a one-day period can be told from the whole table.
        for (const auto& [date, amount, comment] :
             {std::tuple{"2024-03-01", "30", "Хлеб \"Бородинский\"; батон"},
              std::tuple{"2024-03-01", "12.5", "A & B <c>"}, std::tuple{"2024-03-02", "7", ""}}) {
            QStringList args{"add-expense", file,       "--account", "1",      "--article",
                             expense,       "--amount", amount,      "--date", date};
            // An empty comment leaves the option out altogether; the CSV test then expects an
            // empty field for that row.
            if (*comment)
                args << "--comment" << QString::fromUtf8(comment);
            const CliResult r = cli.run(args);
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
        folder = sandbox.path(QStringLiteral("out"));
        // The folder has to exist beforehand, since export refuses a --dir that is missing.
        QDir().mkpath(folder);
    }

    CliResult Export(const QStringList& options) {
        return cli.run(QStringList{QStringLiteral("export"), file} + options);
    }
    QString Out(const QString& name) const { return QDir(folder).filePath(name); }

    TestSupport::Sandbox sandbox;
    CliRunner cli;
    QString file, expense, folder;
};

}  // namespace

TEST_F(CliExportTest, WritesCsvThatReadsBackAndPrintsTheFiles) {
    const TestSupport::FileState before = TestSupport::StateOf(file);
    // A table can be given by its database name or by its Russian title: "Валюты" ends up in
    // CURRENCIES.csv. The paths are printed in the order of the --table options.
    const CliResult r = Export({"--table", "OUTCOMINGS", "--table", "Валюты", "--dir", folder});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, Out("OUTCOMINGS.csv") + '\n' + Out("CURRENCIES.csv") + '\n');
    EXPECT_EQ(TestSupport::StateOf(file), before);  // only read

    // No format options were passed to export, so the encoding, separator and quote given to the
    // reader here are the defaults being tested.
    const PythonRead read = ReadCsvWithPython(Out("OUTCOMINGS.csv"), "cp1251", ",", "\"");
    ASSERT_EQ(read.error, QString());
    // One heading plus the three expenses from the constructor.
    ASSERT_EQ(read.records.size(), 4);
    const QStringList heading = read.records.first();
    // Fixing the first five headings also justifies mid(2, 3) below, which picks CDATE, COMMENTS
    // and CVALUE. Row i is compared with record i + 1 because record 0 is the heading.
    EXPECT_EQ(heading.mid(0, 5), (QStringList{"ID", "USER_ID", "CDATE", "COMMENTS", "CVALUE"}));
    // clang-format off
    const QList<QStringList> rows{
        {"2024-03-01", "Хлеб \"Бородинский\"; батон", "30"},
        {"2024-03-01", "A & B <c>",                   "12.5"},
        {"2024-03-02", "",                            "7"},
    };
    // clang-format on
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(read.records.at(i + 1).mid(2, 3), rows.at(i));
    EXPECT_TRUE(TestSupport::ReadAll(Out("OUTCOMINGS.csv")).endsWith("\r\n"));
}

TEST_F(CliExportTest, XmlForOneDayInUtf8WithTheWholeTableNoted) {
    // Also covers a table name in lower case, which still yields OUTCOMINGS.xml, and a folder path
    // with a trailing slash. Using the same day for --from and --to shows that both ends are
    // included.
    const CliResult r =
        Export({"--table", "outcomings", "--table", "CURRENCIES", "--dir", folder + "/", "--format", "xml",
                "--from", "2024-03-01", "--to", "2024-03-01", "--encoding", "utf-8"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // CURRENCIES has no operation date to filter by, so it is exported whole. That is a note on
    // standard error and not a failure, as the exit code stays 0.
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("«Валюты» (CURRENCIES): в таблице нет даты операции, она выгружена целиком.")))
        << r.err.toStdString();
    const PythonRead read = ReadXmlWithPython(Out("OUTCOMINGS.xml"));
    ASSERT_EQ(read.error, QString());
    // The two expenses of 1 March remain; the one for 7 on 2 March lies outside the period.
    ASSERT_EQ(read.records.size(), 2);
    EXPECT_TRUE(read.records.at(1).contains(QStringLiteral("COMMENTS=A & B <c>")));
    // The raw bytes are checked too, because a parser undoes the escaping and would not show a
    // wrong declaration or wrong line ends.
    const QByteArray bytes = TestSupport::ReadAll(Out("OUTCOMINGS.xml"));
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<records>\r\n"));
    EXPECT_TRUE(bytes.contains("<COMMENTS>A &amp; B &lt;c&gt;</COMMENTS>"));
}

TEST_F(CliExportTest, RefusesWhatCannotBeWrittenSoundlyAndNamesWhy) {
    struct Case {
        QStringList options;
        const char* says;
    };
    // clang-format off
    const QList<Case> cases{
        {{"--table", "OUTCOMINGS", "--dir", "@", "--separator", ";", "--quote", ""},
         "строка 1 (ID = 1), столбец COMMENTS: значение содержит разделитель полей «;»"},
        {{"--table", "USERS", "--dir", "@"},                       "no table USERS to export"},
        {{"--table", "OUTCOMINGS; DROP TABLE ACCOUNTS", "--dir", "@"}, "no table OUTCOMINGS; DROP TABLE ACCOUNTS"},
        {{"--table", "OUTCOMINGS"},                                "option --dir is required"},
        {{"--dir", "@"},                                           "export needs at least one --table NAME"},
        {{"--table", "OUTCOMINGS", "--dir", "@/missing"},          "Папка «"},
        {{"--table", "OUTCOMINGS", "--dir", "@", "--from", "2024-03-01"}, "a period needs both --from and --to"},
        {{"--table", "OUTCOMINGS", "--dir", "@", "--from", "2024-03-02", "--to", "2024-03-01"}, "Дата «с»"},
        {{"--table", "OUTCOMINGS", "--dir", "@", "--format", "json"}, "--format is csv or xml"},
        {{"--table", "OUTCOMINGS", "--dir", "@", "--encoding", "koi8-r"}, "--encoding is cp1251 or utf-8"},
        {{"--table", "OUTCOMINGS", "--dir", "@", "--quote", "<<"},  "Ограничитель должен быть одним символом"},
    };
    // clang-format on
    for (Case c : cases) {
        // Each case is taken by value so that its "@" can be replaced with the real folder;
        // "@/missing" turns into a path below it that does not exist.
        c.options.replaceInStrings(QStringLiteral("@"), folder);
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const CliResult r = Export(c.options);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // No refusal may leave a file behind, not even the first case, which is refused because of a
    // row's content: with ";" as separator and no quote character, the semicolon in the first
    // comment could not be told from a field boundary.
    EXPECT_TRUE(QDir(folder).isEmpty());
    DbConnection c;
    c.open(file, kPassword);
    // One case passed SQL text as a table name. ACCOUNTS still being there shows that the text was
    // not executed.
    EXPECT_TRUE(c.hasTable(QStringLiteral("ACCOUNTS")));
}
