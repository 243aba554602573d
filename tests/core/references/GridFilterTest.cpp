/*
 * Builds SQL conditions from the texts typed over grid columns and runs them on a four-row table,
 * comparing the IDs that survive. The fixture creates the encrypted file, fills it and registers
 * the filter's SQL functions before a test starts; Rows then joins a condition to a SELECT and
 * binds its values. Checking rows instead of SQL text leaves the builder free to change its
 * wording. The last row is almost all NULL, to show how empty cells are treated.
 */
#include "TestSupport.h"
#include "core/db/DbConnection.h"
#include "core/references/TGridFilter.h"
#include "core/support/Money.h"

#include <gtest/gtest.h>

namespace {

using K = DbTypes::ColumnKind;

class GridFilter : public ::testing::Test {
protected:
    GridFilter() {
        db.open(sandbox.path(QStringLiteral("filter.vdb")), QStringLiteral("pw"),
                DbConnection::OpenMode::Create);
        db.execute(
            QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, TITLE TEXT, CVALUE MONEY, "
                           "CDATE DATETIME, DONE BOOLEAN, N INTEGER)"));
        // MONEY is stored in ten-thousandths: 455000 is 45.50, 1200000 is 120 and 899900 is 89.99.
        // Row 2 has a time of day and row 3 a NULL flag, which the date and yes/no cases depend
        // on.
        db.execute(
            QStringLiteral("INSERT INTO T VALUES "
                           "(1, 'Хлеб ржаной', 455000, '2024-03-01 00:00:00', 1, 3), "
                           "(2, 'ХЛЕБНЫЙ квас', 1200000, '2024-03-02 10:30:00', 0, 5), "
                           "(3, 'Молоко', 899900, '2024-04-01 00:00:00', NULL, 5), "
                           "(4, NULL, NULL, NULL, 1, NULL)"));
        // SQLite folds letter case for ASCII only, while the tests match Cyrillic in any case, so
        // the functions must be on this connection before a condition runs.
        TGridFilter::RegisterFunctions(db);
    }

    // The IDs of the rows the condition keeps.
    QList<qint64> Rows(const TGridFilter::Condition& condition) {
        // An empty condition must drop the WHERE as well, or the statement would not parse. The
        // sort makes the ID lists comparable.
        DbStatement q =
            db.prepare(QStringLiteral("SELECT ID FROM T") +
                       (condition.sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition.sql) +
                       QStringLiteral(" ORDER BY ID"));
        // Keys are parameter names without the colon: BASE fills :BASE.
        for (auto it = condition.values.cbegin(); it != condition.values.cend(); ++it)
            q.bind(it.key(), it.value());
        QList<qint64> ids;
        while (q.next())
            ids << q.int64(0);
        return ids;
    }

    // Declared before the connection, so the path exists when the database opens and the file is
    // closed before the sandbox is destroyed.
    TestSupport::Sandbox sandbox;
    DbConnection db;
};

}  // namespace

TEST_F(GridFilter, TypedTextsBecomeConditionsOfTheirColumnKinds) {
    // "> 89,99" is strict and drops row 3, which holds exactly 89.99. "<= 1 000" reads the space
    // as digit grouping and still leaves out the NULL of row 4. A plain date covers its whole day,
    // so 02.03.2024 finds the row stamped 10:30.
    struct Case {
        const char* name;
        QList<TGridFilter::Column> columns;
        QList<qint64> rows;
    } cases[] = {
        {"text, any letter case", {{QStringLiteral("TITLE"), K::Text, QStringLiteral("хлеб")}}, {1, 2}},
        {"money equal", {{QStringLiteral("CVALUE"), K::Money, QStringLiteral("45,50")}}, {1}},
        {"money greater", {{QStringLiteral("CVALUE"), K::Money, QStringLiteral("> 89,99")}}, {2}},
        {"money grouped", {{QStringLiteral("CVALUE"), K::Money, QStringLiteral("<= 1 000")}}, {1, 2, 3}},
        {"date", {{QStringLiteral("CDATE"), K::DateTime, QStringLiteral("02.03.2024")}}, {2}},
        {"date from", {{QStringLiteral("CDATE"), K::DateTime, QStringLiteral(">= 2024-03-02")}}, {2, 3}},
        {"yes", {{QStringLiteral("DONE"), K::Boolean, QStringLiteral("да")}}, {1, 4}},
        {"no (empty counts as no)", {{QStringLiteral("DONE"), K::Boolean, QStringLiteral("Нет")}}, {2, 3}},
        {"integer", {{QStringLiteral("N"), K::Integer, QStringLiteral("5")}}, {2, 3}},
        {"two columns",
         {{QStringLiteral("N"), K::Integer, QStringLiteral("5")},
          {QStringLiteral("TITLE"), K::Text, QStringLiteral("КВАС")}},
         {2}},
        {"blank text", {{QStringLiteral("TITLE"), K::Text, QStringLiteral("  ")}}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        const TGridFilter::Condition condition = TGridFilter::Build(c.columns);
        EXPECT_EQ(Rows(condition), c.rows) << c.name << ": " << condition.sql.toStdString();
        EXPECT_TRUE(condition.unreadable.isEmpty()) << c.name;
    }
}

TEST_F(GridFilter, UnreadableTextAddsNoConditionAndTheBaseConditionStays) {
    // Three texts cannot be read: a word for a number, a day February does not have, and a
    // comparison sign before a yes/no value. The fourth is valid text that no title contains, so
    // it alone empties the result.
    const TGridFilter::Condition condition =
        TGridFilter::Build({{QStringLiteral("CVALUE"), K::Money, QStringLiteral("двенадцать")},
                            {QStringLiteral("CDATE"), K::DateTime, QStringLiteral("31.02.2024")},
                            {QStringLiteral("DONE"), K::Boolean, QStringLiteral("> да")},
                            {QStringLiteral("TITLE"), K::Text, QStringLiteral("'); DROP TABLE T; --")}},
                           QStringLiteral("N = :BASE"), {{QStringLiteral("BASE"), 5}});
    EXPECT_EQ(condition.unreadable,
              (QStringList{QStringLiteral("CVALUE"), QStringLiteral("CDATE"), QStringLiteral("DONE")}));
    EXPECT_TRUE(Rows(condition).isEmpty());  // the typed text is a value, never SQL
    EXPECT_TRUE(db.hasTable(QStringLiteral("T")));
    // Without columns the base condition stands alone and keeps the two rows where N is 5.
    EXPECT_EQ(Rows(TGridFilter::Build({}, QStringLiteral("N = :BASE"), {{QStringLiteral("BASE"), 5}})),
              (QList<qint64>{2, 3}));
}
