/*
 * Runs the command-line program on databases in a sandbox folder and judges it by exit code,
 * standard output and standard error. A test usually has the program create a database or copies a
 * fixture, sometimes spoils the data through a direct DbConnection, and then runs check or info on
 * the same path. The file on disk is what links these steps, so their order matters: a direct
 * connection lives in its own block and is gone before the next command runs. Exit code 0 stands
 * for success, and 1 covers both errors and violations found by check.
 */
#include "CliRunner.h"
#include "TestSupport.h"
#include "core/db/DbConnection.h"

#include <QDir>

#include <gtest/gtest.h>

using TestSupport::CliRunner;

namespace {

class CliDatabaseTest : public ::testing::Test {
protected:
    CliDatabaseTest() : cli(sandbox.path(QStringLiteral("config"))) {}

    // Must stay declared before cli: members are initialised in declaration order, and the
    // constructor calls sandbox.path() to build cli.
    TestSupport::Sandbox sandbox;
    CliRunner cli;
};

}  // namespace

TEST_F(CliDatabaseTest, CreatesReportsAndChecksADatabase) {
    const QString file = sandbox.path(QStringLiteral("home.vdb"));
    auto created = cli.run({QStringLiteral("create"), file});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();

    auto info = cli.run({QStringLiteral("info"), file});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    QStringList lines = info.out.split('\n', Qt::SkipEmptyParts);
    // The checks below need a version line, a main-currency line and at least one table line
    // between them. With exactly three lines, mid(1, 1) leaves just the middle one to be tested as
    // a table line.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first(), QStringLiteral("version\t1.3.2"));
    EXPECT_EQ(lines.last(), QStringLiteral("main-currency\tRUB"));
    EXPECT_TRUE(lines.contains(QStringLiteral("table\tUSERS\t1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("table\tCURRENCIES\t3")));
    for (const QString& line : lines.mid(1, lines.size() - 2))
        EXPECT_TRUE(line.startsWith(QStringLiteral("table\t"))) << line.toStdString();

    auto check = cli.run({QStringLiteral("check"), file});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    EXPECT_EQ(check.out, QStringLiteral("ok\n"));

    // The command line never writes the user's settings.
    EXPECT_FALSE(QDir(sandbox.path(QStringLiteral("config"))).exists());
}

TEST_F(CliDatabaseTest, CheckNamesEveryViolation) {
    const QString file = sandbox.path(QStringLiteral("broken.vdb"));
    ASSERT_EQ(cli.run({QStringLiteral("create"), file}).exitCode, 0);
    {
        // Direct SQL can put the file into a state that check has to complain about. The file was
        // created without --password, so it opens with the default one.
        DbConnection c;
        c.open(file, QStringLiteral("quintaflo"));
        // The two accounts use currencies 1 and 2, which makes the transfer between them one that
        // crosses currencies.
        c.execute(QStringLiteral("INSERT INTO ACCOUNTS (ID, TITLE, CURRENCY_ID) VALUES (1, 'Карта', 1)"));
        c.execute(QStringLiteral("INSERT INTO ACCOUNTS (ID, TITLE, CURRENCY_ID) VALUES (2, 'Вклад', 2)"));
        // The category is found by its UID, so the test does not depend on the row number it got
        // when the database was created.
        qint64 transfer =
            c.scalar(QStringLiteral(
                         "SELECT ID FROM ARTICLES WHERE UID = '{D0C64AC1-8890-4627-BD63-3EC81D31C873}'"))
                .toLongLong();
        // A transfer between currencies with only one leg, which also disagrees with it.
        c.execute(
            QStringLiteral("INSERT INTO TRANSFERS (ID, USER_ID, TR_DATETIME, SRC_ACCNT_ID, DST_ACCNT_ID, "
                           "SRC_VALUE, DST_VALUE, SRC_DST_RATIO) VALUES (1, 1, '2026-01-05 00:00:00', 1, 2, "
                           "1000000, 1000000, 1)"));
        // The leg carries 999999 where the transfer says SRC_VALUE 1000000, a difference of one,
        // which must produce the "expense leg" message. Nothing is inserted into INCOMINGS, hence
        // the expected "0 legs in INCOMINGS".
        DbStatement leg = c.prepare(QStringLiteral(
            "INSERT INTO OUTCOMINGS (USER_ID, CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID, TRANSFER_ID) "
            "VALUES (1, '2026-01-05 00:00:00', 999999, 1, :A, 1)"));
        leg.bindInt(QStringLiteral("A"), transfer).exec();
        // Without a WHERE clause this marks each currency as main. A new database has three, so
        // check must report "3 main currencies".
        c.execute(QStringLiteral("UPDATE CURRENCIES SET MAIN = 1"));
    }
    auto check = cli.run({QStringLiteral("check"), file});
    EXPECT_EQ(check.exitCode, 1);
    const QString out = check.out;
    EXPECT_TRUE(out.contains(QStringLiteral("account 1: O_BALANCE"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("transfer 1: 0 legs in INCOMINGS"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("transfer 1: expense leg"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("3 main currencies"))) << out.toStdString();
    // The two letters may not occur anywhere in the output, not even inside a longer word, so a
    // new violation text containing them would fail here.
    EXPECT_FALSE(out.contains(QStringLiteral("ok")));
}

TEST_F(CliDatabaseTest, OlderFilesPassTheCheckAfterTheirUpgrade) {
    for (const char* fixture : {"v1_1_4.vdb", "v1_2.vdb"}) {
        // The commands work on a copy in the sandbox, because opening an older database may
        // upgrade it. check runs first, and info must then report 1.3.2, the version that a newly
        // created database has.
        const QString file = sandbox.copyFixture(QString::fromLatin1(fixture));
        auto check = cli.run({QStringLiteral("check"), file});
        EXPECT_EQ(check.exitCode, 0) << fixture << ": " << check.err.toStdString();
        EXPECT_EQ(check.out, QStringLiteral("ok\n")) << fixture;
        auto info = cli.run({QStringLiteral("info"), file});
        EXPECT_TRUE(info.out.startsWith(QStringLiteral("version\t1.3.2\n")))
            << fixture << ": " << info.out.toStdString();
    }
}

TEST_F(CliDatabaseTest, CheckNamesMissingBuiltInCategories) {
    const QString file = sandbox.path(QStringLiteral("home.vdb"));
    ASSERT_EQ(cli.run({QStringLiteral("create"), file}).exitCode, 0);
    {
        DbConnection c;
        c.open(file, QStringLiteral("quintaflo"));
        c.execute(
            QStringLiteral("DELETE FROM ARTICLES WHERE UID IN ('{55937477-94A1-46C4-B471-1211D019BA51}', "
                           "'{69AF277F-59BF-4EDD-9C97-C5E45168E208}')"));
        // Proves that both rows were there and are now deleted. If a UID matched nothing, the
        // comparison below would fail for a less obvious reason.
        ASSERT_EQ(c.changes(), 2);
    }
    auto check = cli.run({QStringLiteral("check"), file});
    EXPECT_EQ(check.exitCode, 1);
    // The whole output is compared, so an additional violation or a different order of the two
    // lines fails the test. SkipEmptyParts drops the empty piece after the last newline.
    EXPECT_EQ(
        check.out.split('\n', Qt::SkipEmptyParts),
        QStringList(
            {QStringLiteral("built-in category {55937477-94A1-46C4-B471-1211D019BA51} (currency exchange) "
                            "is missing"),
             QStringLiteral("built-in category {69AF277F-59BF-4EDD-9C97-C5E45168E208} (money lent) "
                            "is missing")}));
}

TEST_F(CliDatabaseTest, ReportsErrorsOnStderrWithExitCodeOne) {
    const QString file = sandbox.path(QStringLiteral("home.vdb"));
    ASSERT_EQ(cli.run({QStringLiteral("create"), file}).exitCode, 0);
    // The expected text is a fragment of the message, held as UTF-8 bytes because some messages
    // are Russian, and converted with fromUtf8 before the search. The "уже существует" case relies
    // on the database created just above.
    struct Case {
        QStringList arguments;
        const char* expected;
    } cases[] = {
        {{QStringLiteral("--password"), QStringLiteral("wrong"), QStringLiteral("info"), file}, "паролем"},
        {{QStringLiteral("info"), sandbox.path(QStringLiteral("missing.vdb"))}, "Не удалось открыть"},
        {{QStringLiteral("create"), file}, "уже существует"},
        {{QStringLiteral("frobnicate"), file}, "unknown command"},
        {{QStringLiteral("info")}, "needs a database FILE"},
        {{QStringLiteral("info"), file, QStringLiteral("--bogus"), QStringLiteral("1")},
         "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        auto result = cli.run(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.expected))) << result.err.toStdString();
        // An error leaves standard output empty. This differs from check, which exits with 1 as
        // well but lists its violations on standard output.
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    }
    // The password may come from the environment.
    const QString other = sandbox.path(QStringLiteral("other.vdb"));
    ASSERT_EQ(
        cli.run({QStringLiteral("--password"), QStringLiteral("secret"), QStringLiteral("create"), other})
            .exitCode,
        0);
    // other.vdb was created with the password "secret", so the same info command has to fail until
    // that password is supplied.
    EXPECT_EQ(cli.run({QStringLiteral("info"), other}).exitCode, 1);
    // A change to cli.environment() applies to later runs, so this has to come after the expected
    // failure. The variable is the only difference between the two info commands.
    cli.environment().insert(QStringLiteral("VELUNOR_DB_PASSWORD"), QStringLiteral("secret"));
    EXPECT_EQ(cli.run({QStringLiteral("info"), other}).exitCode, 0);
    // --help succeeds without a command or a database path, unlike a bare info, which is refused
    // above.
    EXPECT_EQ(cli.run({QStringLiteral("--help")}).exitCode, 0);
}
