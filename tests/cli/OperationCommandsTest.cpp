/*
 * Runs the command line on a small household database and then checks both the printed text and
 * the rows in the file. The fixture creates the database and seeds three accounts, and the tests
 * go through run, which adds the file name, or post, which also returns the new ID. Connections
 * opened by a test are kept in short scopes, so that they are gone before the next command. Money
 * is stored as whole ten-thousandths, so 200000 in a column is 20.00 in the output.
 */
#include "CliRunner.h"
#include "TestSupport.h"
#include "core/data/InvariantCheck.h"
#include "core/db/DbConnection.h"

#include <gtest/gtest.h>

using TestSupport::CliResult;
using TestSupport::CliRunner;

namespace {

const QString kPassword = QStringLiteral("quintaflo");  // the default database password

class CliOperationsTest : public ::testing::Test {
protected:
    // cli is built from a path inside sandbox, so sandbox has to stay the first member. A failed
    // create is only recorded here, as a constructor cannot use the ASSERT macros.
    CliOperationsTest() : cli(sandbox.path(QStringLiteral("config"))) {
        file = sandbox.path(QStringLiteral("home.vdb"));
        CliResult created = cli.run({QStringLiteral("create"), file});
        EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
        DbConnection c;
        c.open(file, kPassword);
        // Account 1 has no owner and is therefore shared, and it opens with 1000000
        // ten-thousandths, which is 100.00. Account 2 belongs to user 1 and account 3 to user 2.
        // Accounts 1 and 2 use currency 1 and account 3 uses currency 2, so 1 to 2 is a transfer
        // and 1 to 3 needs an exchange. The expected balances and visible accounts below rest on
        // these rows.
        c.execute(QStringLiteral(
            "INSERT INTO USERS (ID, NAME, PASSWD, IS_ADMIN) VALUES (2, 'masha', '', 0);"
            "INSERT INTO ACCOUNTS (ID, TITLE, CURRENCY_ID, START_BALANCE) VALUES (1, 'Наличные', 1, 1000000);"
            "INSERT INTO ACCOUNTS (ID, TITLE, CURRENCY_ID, USER_ID) VALUES (2, 'Карта', 1, 1);"
            "INSERT INTO ACCOUNTS (ID, TITLE, CURRENCY_ID, USER_ID) VALUES (3, 'Доллары', 2, 2);"
            "INSERT INTO CONTRACTORS (ID, TITLE) VALUES (1, 'Иван Петрович');"));
        // The article IDs are looked up, not assumed, and kept as text because they go straight
        // into argument lists. OP_TYPE 1 is used for income and 2 for expense, and MIN makes the
        // choice the same on each run.
        income = c.scalar(QStringLiteral("SELECT MIN(ID) FROM ARTICLES WHERE OP_TYPE = 1 AND UID IS NULL"))
                     .toString();
        expense = c.scalar(QStringLiteral("SELECT MIN(ID) FROM ARTICLES WHERE OP_TYPE = 2 AND UID IS NULL"))
                      .toString();
    }

    // The file name goes in at index 1, right after the command, so the list must begin with the
    // command name. For example, {"balances", "--exact"} becomes balances, the file, --exact. The
    // list is taken by value, so the caller's copy keeps its contents.
    CliResult run(QStringList args) {
        args.insert(1, file);
        return cli.run(args);
    }

    // Runs a command that prints a new ID, and returns it.
    qint64 post(const QStringList& args) {
        CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        bool ok = false;
        // The output must be one number and nothing else once trimmed. Other text fails the check
        // and gives 0, and the test goes on with that value.
        qint64 id = r.out.trimmed().toLongLong(&ok);
        EXPECT_TRUE(ok) << r.out.toStdString();
        return id;
    }

    TestSupport::Sandbox sandbox;
    CliRunner cli;
    QString file, income, expense;
};

}  // namespace

TEST_F(CliOperationsTest, PostsOperationsAndPrintsBalances) {
    // The dates are spread around March 2024, the period asked for below: this income falls before
    // it, the next four operations inside it and the debt after it. That way each balance column
    // gets a different figure.
    post({"add-income", "--account", "1", "--article", income, "--amount", "50", "--date", "2024-02-10"});
    post({"add-income", "--account", "1", "--article", income, "--amount", "20", "--date", "2024-03-15",
          "--contractor", "1", "--comment", "Премия"});
    // The quantity and price agree with the amount: 3 at 10 is 30.
    const qint64 bought =
        post({"add-expense", "--account", "1", "--article", expense, "--amount", "30", "--date", "2024-03-20",
              "--quantity", "3", "--price", "10", "--measure", "1"});
    const qint64 moved =
        post({"transfer", "--from", "1", "--to", "2", "--amount", "5.5", "--date", "2024-03-21"});
    // The rate divides the amount: 900 roubles at 90 put 10 dollars on account 3.
    const qint64 exchanged = post(
        {"exchange", "--from", "1", "--to", "3", "--amount", "900", "--rate", "90", "--date", "2024-03-22"});
    post({"debt", "--kind", "received", "--account", "2", "--contractor", "1", "--amount", "1000", "--date",
          "2024-04-01"});
    EXPECT_GT(bought, 0);
    {
        // The braces end this connection before the balances command opens the same file.
        DbConnection c;
        c.open(file, kPassword);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM TRANSFERS WHERE ID IN (%1, %2)")
                               .arg(moved)
                               .arg(exchanged))
                      .toLongLong(),
                  2);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT DST_VALUE FROM TRANSFERS WHERE ID = %1").arg(exchanged))
                      .value<Money>(),
                  *Money::parse(QStringLiteral("10")));
        // The row is found by its amount: 200000 ten-thousandths is the 20.00 posted with a
        // comment.
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COMMENTS FROM INCOMINGS WHERE CVALUE = 200000")).toString(),
                  QStringLiteral("Премия"));
        EXPECT_EQ(InvariantCheck::Run(c), QStringList());
    }

    CliResult b = run({"balances", "--from", "2024-03-01", "--to", "2024-03-31"});
    ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
    const QStringList lines = b.out.split('\n', Qt::SkipEmptyParts);
    // Account 1 begins the period at 100 + 50 = 150.00 and ends it at 150 + 20 - 935.50 = -765.50.
    // Account 2 ends March at 5.50 but stands at 1005.50 now, because the debt of 1000 is dated 1
    // April. The footer converts dollars at 90, so its second income column is 20 + 5.50 + 10 * 90
    // = 925.50, and its current balance is -765.50 + 1005.50 + 900 = 1140.00.
    const QStringList expected = {
        "ID\tTITLE\tCURRENCY\tSTART_BALANCE\tIN1\tIN2\tOUT1\tOUT2\tDIF\tSTART_PERIOD_BALANCE\tEND_PERIOD_"
        "BALANCE\t"
        "CUR_BALANCE\tCUR_BALANCE_MAIN",
        // 100 at the start, 50 earned before March; 20 earned and 30 + 5.50 + 900 spent in it.
        "1\tНаличные\tРоссийский "
        "рубль\t100.00\t50.00\t20.00\t\t935.50\t-915.50\t150.00\t-765.50\t-765.50\t-765.50",
        // Nothing before March: the lookups are null and print empty.
        "2\tКарта\tРоссийский рубль\t0.00\t\t5.50\t\t\t5.50\t0.00\t5.50\t1005.50\t1005.50",
        "3\tДоллары\tДоллар США\t0.00\t\t10.00\t\t\t10.00\t0.00\t10.00\t10.00\t900.00",
        // Footers in the main currency; a column with no value at all stays empty.
        "TOTAL\t\tРоссийский "
        "рубль\t100.00\t50.00\t925.50\t\t935.50\t-10.00\t150.00\t140.00\t1140.00\t1140.00",
    };
    EXPECT_EQ(lines, expected);

    // All the time, four decimals.
    CliResult exact = run({"balances", "--exact"});
    ASSERT_EQ(exact.exitCode, 0);
    // Without a period the two incomes come together as 70.0000, and the columns for the time
    // before it print zeros where the March table left them empty. value(1) is the first row after
    // the header, and it gives an empty string, not a crash, if the output is too short.
    EXPECT_EQ(
        exact.out.split('\n', Qt::SkipEmptyParts).value(1),
        "1\tНаличные\tРоссийский рубль\t100.0000\t0.0000\t70.0000\t0.0000\t935.5000\t-865.5000\t100.0000\t"
        "-765.5000\t-765.5000\t-765.5000");

    // Another user sees own and shared accounts only.
    CliResult hers = run({"balances", "--user", "2"});
    ASSERT_EQ(hers.exitCode, 0) << hers.err.toStdString();
    QStringList ids;
    for (const QString& line : hers.out.split('\n', Qt::SkipEmptyParts).mid(1))
        ids << line.section('\t', 0, 0);
    // Account 2 belongs to user 1 and is left out; account 1 has no owner and stays.
    EXPECT_EQ(ids, QStringList({"1", "3", "TOTAL"}));
}

TEST_F(CliOperationsTest, RemovesRecountsAndSwitchesTheMainCurrency) {
    const qint64 kept = post({"add-income", "--account", "1", "--article", income, "--amount", "1.25"});
    const qint64 gone = post({"add-expense", "--account", "1", "--article", expense, "--amount", "7"});
    const qint64 moved = post({"transfer", "--from", "1", "--to", "2", "--amount", "3"});
    // A transfer also writes an expense row that carries its TRANSFER_ID. The ID of that row is
    // needed to try deleting one half of the transfer by itself.
    qint64 leg = 0;
    {
        DbConnection c;
        c.open(file, kPassword);
        leg = c.scalar(QStringLiteral("SELECT ID FROM OUTCOMINGS WHERE TRANSFER_ID = %1").arg(moved))
                  .toLongLong();
    }
    // The cases run in order against one file and depend on each other. The second delete of the
    // same expense fails because the first succeeded, and the single leg has to be tried while its
    // transfer still exists. The switch to USD comes last, after the cases that are refused, so a
    // new case that expects the old main currency must go above it.
    struct Case {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{"delete", "--expense", QString::number(gone)}, 0},
        {{"delete", "--expense", QString::number(gone)}, 1},  // already gone
        {{"delete", "--expense", QString::number(leg)}, 1},   // one leg alone: never
        {{"delete", "--transfer", QString::number(moved)}, 0},
        {{"delete", "--income", "1", "--expense", "2"}, 1},
        {{"delete"}, 1},
        {{"add-income", "--account", "1", "--article", income, "--amount", "12,5"}, 1},
        {{"add-income", "--account", "1", "--article", income, "--amount", "1.00001"}, 1},
        {{"add-income", "--account", "1", "--article", expense, "--amount", "1"}, 1},
        {{"add-income", "--account", "1", "--article", income, "--amount", "1", "--date", "2024-13-01"}, 1},
        {{"transfer", "--from", "1", "--to", "3", "--amount", "1"}, 1},  // different currencies
        {{"exchange", "--from", "1", "--to", "3", "--amount", "1", "--rate", "0"}, 1},
        {{"exchange", "--from", "1", "--to", "3", "--amount", "1"}, 1},
        {{"debt", "--kind", "received", "--account", "1", "--amount", "1"}, 1},  // no contractor
        {{"debt", "--kind", "stolen", "--account", "1", "--contractor", "1", "--amount", "1"}, 1},
        {{"set-main-currency", "XYZ"}, 1},
        {{"set-main-currency", "USD"}, 0},
    };
    for (const Case& k : cases) {
        CliResult r = run(k.args);
        EXPECT_EQ(r.exitCode, k.exitCode) << k.args.join(' ').toStdString() << ": " << r.err.toStdString();
        if (k.exitCode != 0) {
            // A refusal must also say something on stderr; the exit code alone is not enough.
            EXPECT_FALSE(r.err.isEmpty()) << k.args.join(' ').toStdString();
        }
    }
    // The main currency is now USD, but accounts 1 and 3 still differ in their own currencies, so
    // the transfer is refused as before. Here the reason is checked too, not just the exit code.
    CliResult refused = run({"transfer", "--from", "1", "--to", "3", "--amount", "1"});
    EXPECT_TRUE(refused.err.contains(QStringLiteral("только между счетами в одной валюте")))
        << refused.err.toStdString();

    DbConnection c;
    c.open(file, kPassword);
    // Just the income of 1.25 is left. Deleting the transfer took its income row as well as its
    // expense row, and none of the refused commands added one.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM INCOMINGS")).toLongLong(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT ID FROM INCOMINGS")).toLongLong(), kept);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM OUTCOMINGS")).toLongLong(), 0);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT CODE FROM CURRENCIES WHERE MAIN = 1")).toString(), "USD");
    // Rates are relative to the main currency, so the new main currency must have a rate of
    // exactly 1.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT SCALE FROM CURRENCIES WHERE CODE = 'USD'")).toDouble(), 1.0);
    EXPECT_EQ(InvariantCheck::Run(c), QStringList());

    // A running total gone wrong: check names it, recalc repairs it.
    c.execute(QStringLiteral("UPDATE ACCOUNTS SET I_BALANCE = 42 WHERE ID = 1"));
    // The connection is closed by hand because it would otherwise stay open until the end of the
    // test, while the three commands below work on the same file.
    c.close();
    EXPECT_EQ(run({"check"}).exitCode, 1);
    EXPECT_EQ(run({"recalc"}).exitCode, 0);
    EXPECT_EQ(run({"check"}).exitCode, 0);
}

TEST_F(CliOperationsTest, GeneratesTheSameHistoryFromTheSameSeed) {
    // Generates a database under its own name, checks it and returns its balances with four
    // decimals. The runs are compared by this text and not by the bytes of the files, so what must
    // repeat for a seed is the resulting figures.
    auto generated = [&](const char* name, const char* seed) {
        const QString target = sandbox.path(QString::fromLatin1(name));
        CliResult g = cli.run({"generate", target, "--operations", "1500", "--seed", seed});
        EXPECT_EQ(g.exitCode, 0) << g.err.toStdString();
        EXPECT_TRUE(g.out.startsWith(QStringLiteral("incomings\t")));
        CliResult b = cli.run({"balances", target, "--exact"});
        EXPECT_EQ(b.exitCode, 0) << b.err.toStdString();
        EXPECT_EQ(cli.run({"check", target}).exitCode, 0);
        return b.out;
    };
    const QString a = generated("a.vdb", "11");
    EXPECT_EQ(generated("b.vdb", "11"), a);
    // A different seed must change the figures; without this check a generator that ignored the
    // seed would pass.
    EXPECT_NE(generated("c.vdb", "12"), a);
    EXPECT_EQ(a.count('\n'), 11);  // header, nine accounts, total
    // An existing file is never overwritten.
    EXPECT_EQ(cli.run({"generate", file, "--operations", "10"}).exitCode, 1);
}

// Amounts, rates and dates at the edges of what the money type and the stored dates hold:
// each refusal names what is wrong, and nothing is stored.
TEST_F(CliOperationsTest, RefusesAmountsAndRatesBeyondTheLimitsAndStoresNothing) {
    struct Case {
        QStringList args;
        const char* message;  // a part of the error
    };
    // The largest amount is the largest signed 64-bit integer counted in ten-thousandths:
    // 9223372036854775807 is 922337203685477.5807.
    const QString max = QStringLiteral("922337203685477.5807");
    // Some cases sit right at the edge. The amount ending in .5808 is one ten-thousandth too many,
    // and its negative is refused as well, although a 64-bit integer could hold it. Leading zeros
    // do not count as size: the long amount is refused because 1234567890123456 is itself above
    // the limit. A price of 1000000000000 and a quantity of 1000000 are accepted separately, but
    // their product is not. An exponent is refused in amounts and quantities as not being a
    // number, while a rate may have one and is judged by its size.
    const Case cases[] = {
        // clang-format off
        {{"add-expense", "--account", "1", "--article", expense, "--amount", "999999999999999.9999"},
         "«Сумма» слишком велико"},
        {{"add-expense", "--account", "1", "--article", expense, "--amount", "950000000000000"},
         "«Сумма» слишком велико"},
        {{"add-expense", "--account", "1", "--article", expense, "--amount", "922337203685477.5808"},
         "«Сумма» слишком велико"},
        {{"add-expense", "--account", "1", "--article", expense, "--amount", "-922337203685477.5808"},
         "«Сумма» слишком велико"},
        {{"add-expense", "--account", "1", "--article", expense, "--amount", "00000000000000000001234567890123456"},
         "«Сумма» слишком велико"},
        {{"add-expense", "--account", "1", "--article", expense, "--amount", "12,5"}, "«Сумма» должно быть число"},
        {{"add-expense", "--account", "1", "--article", expense, "--amount", "1", "--quantity", "1e20"},
         "«Количество» должно быть число"},
        {{"add-expense", "--account", "1", "--article", expense, "--amount", "1", "--price",
          "9999999999999999"},
         "«Цена» слишком велико"},
        {{"add-expense", "--account", "1", "--article", expense, "--amount", "1", "--price", "1000000000000",
          "--quantity", "1000000"},
         "умноженная на количество"},
        // The account starts at 100.00: the largest amount on top of it cannot be held.
        {{"add-income", "--account", "1", "--article", income, "--amount", max}, "Остаток счета «Наличные»"},
        {{"exchange", "--from", "1", "--to", "3", "--amount", "900", "--rate", "1e300"}, "слишком велик"},
        {{"exchange", "--from", "1", "--to", "3", "--amount", "900", "--rate", "1e-300"}, "слишком мал"},
        {{"exchange", "--from", "1", "--to", "3", "--amount", "900", "--rate", "-1"}, "отрицательный"},
        {{"exchange", "--from", "1", "--to", "3", "--amount", "900", "--rate", "0"}, "равен нулю"},
        {{"exchange", "--from", "1", "--to", "3", "--amount", "900", "--rate", "nan"}, "должен быть числом"},
        {{"exchange", "--from", "1", "--to", "3", "--amount", "900", "--rate", "inf"}, "должен быть числом"},
        {{"exchange", "--from", "1", "--to", "3", "--amount", "900", "--rate", "ninety"}, "должен быть числом"},
        {{"exchange", "--from", "1", "--to", "3", "--amount", "900", "--dst-amount", "0"}, "не может быть равна нулю"},
        {{"exchange", "--from", "1", "--to", "3", "--amount", "900", "--dst-amount", "-10"}, "одного знака"},
        {{"exchange", "--from", "1", "--to", "3", "--amount", "900", "--dst-amount", "1e30"},
         "«Сумма получения» должно быть число"},
        {{"balances", "--from", "2025-01-01", "--to", "2024-12-31"}, "позже его конца"},
        // clang-format on
    };
    for (const Case& k : cases) {
        CliResult r = run(k.args);
        EXPECT_EQ(r.exitCode, 1) << k.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(k.message)))
            << k.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    DbConnection c;
    c.open(file, kPassword);
    // An exchange writes to TRANSFERS and to both operation tables, so all three must be empty to
    // show that no refused command left a part behind.
    for (const char* table : {"INCOMINGS", "OUTCOMINGS", "TRANSFERS"})
        EXPECT_EQ(
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))).toLongLong(),
            0)
            << table;
    EXPECT_EQ(InvariantCheck::Run(c), QStringList());
}

TEST_F(CliOperationsTest, StoresTheLargestAmountsAndSumsUpToTheLastDay) {
    const QString max = QStringLiteral("922337203685477.5807");
    // Account 2 starts at zero, so the largest expense takes it to the negative limit and the
    // largest income brings it back to zero. Neither step passes the limit, unlike on account 1,
    // where the opening 100.00 would push such an income over it.
    post({"add-expense", "--account", "2", "--article", expense, "--amount", max, "--date", "2024-05-01"});
    post({"add-income", "--account", "2", "--article", income, "--amount", max, "--date", "9999-12-31"});
    post({"add-expense", "--account", "1", "--article", expense, "--amount", "0.0001", "--date",
          "9999-12-31"});
    // No date is given. The checks below count this exchange in the long period but not on
    // 9999-12-31.
    post({"exchange", "--from", "1", "--to", "3", "--amount", "0.0001", "--rate", "1e-8"});

    // Finds a row by its ID and returns one field of it. The tab after the ID keeps account 1 from
    // matching an ID such as 10. A missing row or column gives an empty string.
    auto column = [](const QString& table, const QString& account, int index) {
        for (const QString& line : table.split('\n'))
            if (line.startsWith(account + '\t'))
                return line.split('\t').value(index);
        return QString();
    };
    // Columns: ID TITLE CURRENCY START_BALANCE IN1 IN2 OUT1 OUT2 ...
    CliResult all = run({"balances", "--exact", "--from", "2024-01-01", "--to", "9999-12-31"});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    // The end of the period is included: this income is dated on its very last day.
    EXPECT_EQ(column(all.out, "2", 5), max);
    EXPECT_EQ(column(all.out, "2", 7), max);
    EXPECT_EQ(column(all.out, "1", 7), QStringLiteral("0.0002"));  // the expense and the exchange
    CliResult last = run({"balances", "--exact", "--from", "9999-12-31", "--to", "9999-12-31"});
    ASSERT_EQ(last.exitCode, 0) << last.err.toStdString();
    EXPECT_EQ(column(last.out, "2", 5), max);
    // An empty result could also mean that the row is missing, but the check above has just found
    // a value in the same row.
    EXPECT_EQ(column(last.out, "2", 7), QString());  // no expense in that period
    EXPECT_EQ(column(last.out, "1", 7), QStringLiteral("0.0001"));

    DbConnection c;
    c.open(file, kPassword);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT MAX(CVALUE) FROM INCOMINGS WHERE ACCOUNT_ID = 3")).toLongLong(),
              100000000LL);  // 0.0001 at 1e-8 is 10 000.0000
    EXPECT_EQ(InvariantCheck::Run(c), QStringList());
}

// --user runs the command as the user the core reads from the file: the admin mark comes from
// USERS, not from the command line.
TEST_F(CliOperationsTest, RunsAsTheUserTheFileNames) {
    // The cases share one file, and what setup changes stays changed for the later ones. User 2 is
    // therefore tried as an ordinary user first, then as an administrator, and the last case takes
    // the mark away again to show that a run without --user does not depend on it.
    const struct {
        const char* name;
        const char* user;
        const char* setup;
        QStringList accounts;
    } cases[] = {
        {"a user sees own and shared accounts", "2", "", {"1", "3", "TOTAL"}},
        {"the creator is an administrator", "1", "", {"1", "2", "3", "TOTAL"}},
        {"a user made administrator in the file",
         "2",
         "UPDATE USERS SET IS_ADMIN = 1 WHERE ID = 2",
         {"1", "2", "3", "TOTAL"}},
        {"without --user: an administrator",
         nullptr,
         "UPDATE USERS SET IS_ADMIN = 0 WHERE ID = 2",
         {"1", "2", "3", "TOTAL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty setup is skipped. Otherwise the connection lives just inside this block and is
        // gone before the command runs.
        if (*c.setup) {
            DbConnection db;
            db.open(file, kPassword);
            db.execute(QString::fromUtf8(c.setup));
        }
        QStringList args{"balances"};
        // A null user leaves the option out altogether, which is a different case from naming user
        // 1.
        if (c.user)
            args << "--user" << c.user;
        CliResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList ids;
        for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts).mid(1))
            ids << line.section('\t', 0, 0);
        EXPECT_EQ(ids, c.accounts);
    }

    // USERS has no row 9, so the command must fail and name the ID, and not fall back to some
    // other user.
    CliResult nobody = run({"balances", "--user", "9"});
    EXPECT_NE(nobody.exitCode, 0);
    EXPECT_TRUE(nobody.err.contains("no user with ID 9")) << nobody.err.toStdString();
}
