/*
 * Fills new databases with generated household data and checks the result both as text and by SQL.
 * The fixture creates a file, fills it through a connection of its own, runs the invariant check
 * and turns the rows into one string. It then leaves the file open in a second connection, which
 * the queries of the tests use, so generate() has to come before any of them. One test compares
 * whole dumps made from equal and different seeds; the other compares the counts the generator
 * reports with the tables and checks dates, articles, goods and ownership.
 */
#include "TestSupport.h"
#include "core/app/ConnectionString.h"
#include "core/data/BuiltinArticles.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TDemoDataGenerator.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class DemoDataTest : public ::testing::Test {
protected:
    // Generates into a new file and returns every row of every table as text.
    QString generate(const QString& name, qint64 operations, quint64 seed,
                     TDemoDataGenerator::Result* result = nullptr) {
        // The sandbox lasts for the whole test, so each call within a test needs a file name of
        // its own.
        const QString file = sandbox.path(name);
        TdmDataManager maker(sandbox.variables());
        EXPECT_TRUE(maker.CreateDatabase(MakeCreateConnectionString(file, sandbox.variables().DBPassword())));
        DbConnection c;
        c.open(file, sandbox.variables().DBPassword());
        TDemoDataGenerator::Options options;
        options.operations = operations;
        options.seed = seed;
        TDemoDataGenerator::Result r = TDemoDataGenerator::Fill(c, options);
        if (result)
            *result = r;
        // The check returns a list of complaints, so an empty list means the data is consistent,
        // and a failure prints what is wrong.
        EXPECT_EQ(InvariantCheck::Run(c), QStringList()) << name.toStdString();
        QString text;
        for (const QString& table : c.tableNames()) {
            // Sorting by the first two columns keeps the dump from depending on the order in which
            // SQLite happens to return rows. It also requires every table to have at least two
            // columns, or the statement fails to prepare.
            DbStatement s = c.prepare(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1, 2").arg(table));
            while (s.next()) {
                text += table;
                // NULL is written as a word, so a missing value and an empty text give different
                // dumps.
                for (int col = 0; col < s.columnCount(); ++col)
                    text += QLatin1Char('|') + (s.isNull(col) ? QStringLiteral("NULL") : s.text(col));
                text += QLatin1Char('\n');
            }
        }
        // The connection may still hold the file of an earlier call, so it is closed before it
        // moves on to the new one.
        last.close();
        last.open(file, sandbox.variables().DBPassword());
        return text;
    }

    qint64 scalar(const QString& sql) { return last.scalar(sql).toLongLong(); }

    TestSupport::Sandbox sandbox;
    DbConnection last;  // the file generated last
};

}  // namespace

TEST_F(DemoDataTest, TheSameSeedGivesTheSameRows) {
    const QString first = generate(QStringLiteral("a.vdb"), 2000, 42);
    const QString again = generate(QStringLiteral("b.vdb"), 2000, 42);
    const QString other = generate(QStringLiteral("c.vdb"), 2000, 43);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // Each row ends with a line break, so this counts rows. It also rules out that the two dumps
    // were equal only because both were empty.
    EXPECT_GT(first.count(QLatin1Char('\n')), 2000);
}

TEST_F(DemoDataTest, AHouseholdOfTwentyYears) {
    TDemoDataGenerator::Result r;
    generate(QStringLiteral("home.vdb"), 5000, 7, &r);
    // Every operation is there; a transfer or an exchange is one operation with two legs.
    EXPECT_EQ(r.incomings, scalar(QStringLiteral("SELECT COUNT(*) FROM INCOMINGS")));
    EXPECT_EQ(r.outcomings, scalar(QStringLiteral("SELECT COUNT(*) FROM OUTCOMINGS")));
    EXPECT_EQ(r.transfers, scalar(QStringLiteral("SELECT COUNT(*) FROM TRANSFERS")));
    // A transfer puts one row into each table and so is counted twice in the sum: with 400
    // transfers among the 5000 operations the tables would hold 5400 rows.
    EXPECT_EQ(r.incomings + r.outcomings, 5000 + r.transfers);

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT CURRENCY_ID) FROM ACCOUNTS")), 3);
    // Dates are stored as year, month, day and time with leading zeros, so MIN, MAX and the text
    // comparison below follow the calendar.
    EXPECT_EQ(last.scalar(QStringLiteral("SELECT MIN(CDATE) FROM OUTCOMINGS")).toString(),
              QStringLiteral("2006-01-01 00:00:00"));
    EXPECT_GE(last.scalar(QStringLiteral("SELECT MAX(CDATE) FROM OUTCOMINGS")).toString(),
              QStringLiteral("2025-12-01 00:00:00"));
    // The two counts are added because an article may be used on either side. arg() replaces both
    // places marked %1 with the same UID.
    for (const QString& uid : {BuiltinArticles::kTransfer, BuiltinArticles::kExchange,
                               BuiltinArticles::kDebtIncoming, BuiltinArticles::kDebtOutcoming,
                               BuiltinArticles::kRetDebtIncoming, BuiltinArticles::kRetDebtOutcoming})
        EXPECT_GT(
            scalar(QStringLiteral(
                       "SELECT (SELECT COUNT(*) FROM INCOMINGS I JOIN ARTICLES A ON A.ID = I.ARTICLE_ID "
                       "WHERE A.UID = '%1') + (SELECT COUNT(*) FROM OUTCOMINGS O JOIN ARTICLES A ON "
                       "A.ID = O.ARTICLE_ID WHERE A.UID = '%1')")
                       .arg(uid)),
            0)
            << uid.toStdString();
    // Debts always name the other party; goods come with a consistent price and quantity.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM INCOMINGS I JOIN ARTICLES A ON A.ID = I.ARTICLE_ID "
                                    "WHERE A.UID IN ('%1', '%2') AND I.CONTRACTOR_ID IS NULL")
                         .arg(BuiltinArticles::kDebtIncoming, BuiltinArticles::kRetDebtOutcoming)),
              0);
    // Without at least one such row the loop below would pass without comparing anything.
    EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM OUTCOMINGS WHERE ITEM_ID IS NOT NULL")), 0);
    DbStatement goods = last.prepare(
        QStringLiteral("SELECT QUANTITY, PRICE, CVALUE FROM OUTCOMINGS WHERE ITEM_ID IS NOT NULL"));
    while (goods.next())
        ASSERT_EQ(goods.money(1) * goods.money(0), goods.money(2));
    // The second user enters only what she may see.
    EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM OUTCOMINGS WHERE USER_ID = 2")), 0);
    // An account without a USER_ID is shared and allowed; only accounts that belong to somebody
    // else count here.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM OUTCOMINGS O JOIN ACCOUNTS A ON A.ID = O.ACCOUNT_ID "
                              "WHERE O.USER_ID = 2 AND A.USER_ID IS NOT NULL AND A.USER_ID <> 2")),
        0);
    // Russian comments.
    QString comment =
        last.scalar(QStringLiteral("SELECT COMMENTS FROM OUTCOMINGS WHERE COMMENTS IS NOT NULL LIMIT 1"))
            .toString();
    // Ё and ё lie outside the ranges А-Я and а-я in Unicode, so they are listed separately.
    EXPECT_TRUE(comment.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]")))) << comment.toStdString();
}
