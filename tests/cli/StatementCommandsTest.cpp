/*
 * Drives the import-statement command of the real command-line program against a fresh database
 * and checks the exit code, the output and the rows left behind. The fixture lets the program
 * create the database, then opens it directly to add account 1 and look up two article ids, which
 * the tests pass as options. Each test writes small statement files into the sandbox, imports them
 * through run() and compares books() snapshots from before and after. Equal snapshots mean that
 * neither the operations nor the account balances changed.
 */
#include "CliRunner.h"
#include "TestSupport.h"
#include "core/data/InvariantCheck.h"
#include "core/db/DbConnection.h"
#include "core/support/Windows1251.h"

#include <gtest/gtest.h>

using TestSupport::CliResult;
using TestSupport::CliRunner;

namespace {

const QString kPassword = QStringLiteral("quintaflo");  // the default database password

class CliStatementImportTest : public ::testing::Test {
protected:
    CliStatementImportTest() : cli(sandbox.path(QStringLiteral("config"))) {
        file = sandbox.path(QStringLiteral("home.vdb"));
        CliResult created = cli.run({QStringLiteral("create"), file});
        EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
        // This connection lives only as long as the constructor, so it is gone before a test
        // starts the program on the same file.
        DbConnection c;
        c.open(file, kPassword);
        c.execute(QStringLiteral("INSERT INTO ACCOUNTS (ID, TITLE, CURRENCY_ID) VALUES (1, 'Карта', 1);"));
        income = c.scalar(QStringLiteral("SELECT ID FROM ARTICLES WHERE TITLE = 'Зарплата'")).toString();
        expense =
            c.scalar(QStringLiteral("SELECT ID FROM ARTICLES WHERE TITLE = 'Продукты питания'")).toString();
    }

    // The options are prepended in reverse, so the command line becomes: import-statement,
    // database file, --account, 1, source, and then the caller's options.
    CliResult run(const QString& source, QStringList options) {
        options.prepend(source);
        options.prepend(QStringLiteral("1"));
        options.prepend(QStringLiteral("--account"));
        options.prepend(file);
        options.prepend(QStringLiteral("import-statement"));
        return cli.run(options);
    }

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = sandbox.path(name);
        TestSupport::WriteAll(path, bytes);
        return path;
    }

    // The operations of the file and the account's totals, as text.
    QString books() {
        DbConnection c;
        c.open(file, kPassword);
        QString text;
        // UNION ALL keeps equal rows, so an operation imported twice shows up as an extra line,
        // where a plain UNION would merge the two. A missing bank id is printed as "-" to tell it
        // from an empty one.
        DbStatement s = c.prepare(QStringLiteral(
            "SELECT 'I', CDATE, CVALUE, COMMENTS, ARTICLE_ID, IFNULL(BANK_ID, '-') FROM INCOMINGS UNION ALL "
            "SELECT 'O', CDATE, CVALUE, COMMENTS, ARTICLE_ID, IFNULL(BANK_ID, '-') FROM OUTCOMINGS UNION ALL "
            "SELECT 'A', I_BALANCE, O_BALANCE, TITLE, ID, '' FROM ACCOUNTS ORDER BY 1, 2"));
        while (s.next()) {
            for (int i = 0; i < 6; ++i)
                text += s.text(i) + QLatin1Char('|');
            text += QLatin1Char('\n');
        }
        // Every snapshot also checks the database invariants. A violation is recorded as a
        // failure, but the text is still returned.
        EXPECT_EQ(InvariantCheck::Run(c), QStringList());
        return text;
    }

    // Must stay ahead of cli: members are constructed in declaration order, and cli takes its
    // settings folder from the sandbox.
    TestSupport::Sandbox sandbox;
    CliRunner cli;
    QString file, income, expense;
};

}  // namespace

TEST_F(CliStatementImportTest, EachFormatImportsOnceAndThenOnlyFindsDuplicates) {
    const QString csv = write(QStringLiteral("bank.csv"),
                              *Windows1251::Encode(QStringLiteral("Дата;Описание;Приход;Расход\r\n"
                                                                  "05.01.2026;Зарплата;\"50 000,00\";\r\n"
                                                                  "06.01.2026;Пятёрочка;;\"1 234,56\"\r\n")));
    const QString qif = write(QStringLiteral("bank.qif"),
                              "!Type:Bank\nD01/07/2026\nT-99.90\nPМагнит\nLПродукты питания\n^\n");
    const QString ofx =
        write(QStringLiteral("bank.ofx"),
              "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS>"
              "<CURDEF>RUB<BANKACCTFROM><BANKID>1<ACCTID>2<ACCTTYPE>CHECKING</BANKACCTFROM>"
              "<BANKTRANLIST>\n<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20260108<TRNAMT>-15.00"
              "<FITID>F-1<NAME>Metro</STMTTRN>\n</BANKTRANLIST></STMTRS></STMTTRNRS>"
              "</BANKMSGSRSV1></OFX>\n");
    struct Case {
        QString source;
        QStringList expected;  // the output of the first import
    };
    // clang-format off
    const Case cases[] = {
        {csv, {"2\tadded", "3\tadded", "added\t2", "duplicates\t0", "refused\t0"}},
        {qif, {"2\tadded", "added\t1", "duplicates\t0", "refused\t0"}},
        {ofx, {"6\tadded", "added\t1", "duplicates\t0", "refused\t0"}},
    };
    // clang-format on
    for (const Case& k : cases) {
        // All cases share one database, so each import adds to the books left by the one before.
        const QStringList options{"--income-article", income, "--expense-article", expense};
        CliResult first = run(k.source, options);
        ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
        EXPECT_EQ(first.out.trimmed().split('\n'), k.expected) << k.source.toStdString();
        const QString after = books();
        CliResult again = run(k.source, options);
        ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
        EXPECT_TRUE(again.out.contains(QStringLiteral("added\t0"))) << again.out.toStdString();
        // The tab tells the two uses of the word apart: "2<tab>added" reports a line, while
        // "added<tab>0" is the total.
        EXPECT_FALSE(again.out.contains(QStringLiteral("\tadded"))) << again.out.toStdString();
        EXPECT_EQ(books(), after);
    }
    const QString all = books();
    // Amounts are stored in ten-thousandths: 15.00 becomes 150000 and 50 000,00 becomes 500000000.
    // The minus sign of the file turns into a row of OUTCOMINGS with a positive value.
    EXPECT_TRUE(all.contains(QStringLiteral("O|2026-01-08 00:00:00|150000|Metro|"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("|F-1|"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("I|2026-01-05 00:00:00|500000000|Зарплата|") + income))
        << all.toStdString();
}

TEST_F(CliStatementImportTest, AMalformedFileOrADryRunWritesNothing) {
    const QString before = books();
    const QString bad =
        write(QStringLiteral("bad.csv"), "Дата;Описание;Сумма\n05.01.2026;Кофе;-100\n06.01.2026;Чай;сто\n");
    CliResult refused = run(bad, {"--expense-article", expense});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Строка 3"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("сто"))) << refused.err.toStdString();
    EXPECT_EQ(books(), before);

    const QString good = write(QStringLiteral("good.csv"), "Дата;Описание;Сумма\n05.01.2026;Кофе;-100\n");
    CliResult dry = run(good, {"--expense-article", expense, "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    // A dry run reports "new" where a real import reports "added".
    EXPECT_EQ(dry.out.trimmed().split('\n'),
              QStringList({"2\tnew", "new\t1", "duplicates\t0", "refused\t0"}));
    EXPECT_EQ(books(), before);

    // Without an article option the operation is refused on its own line, yet the command still
    // exits with 0, unlike the malformed file above.
    CliResult noCategory = run(good, {"--format", "csv"});
    EXPECT_EQ(noCategory.exitCode, 0);
    EXPECT_TRUE(noCategory.out.contains(QStringLiteral("2\trefused: не определена статья")))
        << noCategory.out.toStdString();
    EXPECT_EQ(books(), before);

    CliResult unknownMapping = run(good, {"--mapping", "Нет такой"});
    EXPECT_EQ(unknownMapping.exitCode, 1);
    EXPECT_TRUE(unknownMapping.err.contains(QStringLiteral("Нет такой"))) << unknownMapping.err.toStdString();
    CliResult badFormat = run(good, {"--format", "xls"});
    EXPECT_EQ(badFormat.exitCode, 1);
    EXPECT_EQ(books(), before);
}
