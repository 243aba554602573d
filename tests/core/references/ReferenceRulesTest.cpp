/*
 * Checks the rules that decide whether a row of a reference book may be deleted and where an item
 * may be moved. The fixture adds helpers that write items and whole transfers by SQL; the tests
 * then ask TReferenceRules and FindUsage about those rows and compare the answers with what was
 * stored. The order of inserts and deletes matters, because one leftover reference changes the
 * next answer.
 */
#include "../BooksFixture.h"
#include "core/references/TReferenceRules.h"
#include "core/references/TReferenceUsage.h"

namespace {

class ReferenceRules : public BooksFixture {
protected:
    qint64 item(const QString& title, bool group, const QVariant& parent = QVariant()) {
        return exec(
            QStringLiteral("INSERT INTO ITEMS (TITLE, IS_GROUP, PARENT_ID) VALUES (:T, :G, :P)"),
            {{QStringLiteral("T"), title}, {QStringLiteral("G"), group}, {QStringLiteral("P"), parent}});
    }
    // A transfer of 10.00 with both legs.
    qint64 transfer(qint64 from, qint64 to) {
        // Money is stored in ten-thousandths, so 100000 stands for 10.00; with a ratio of 1 both
        // sides carry the same sum.
        const qint64 id =
            exec(QStringLiteral("INSERT INTO TRANSFERS (TR_DATETIME, SRC_ACCNT_ID, DST_ACCNT_ID, "
                                "SRC_VALUE, DST_VALUE, SRC_DST_RATIO) "
                                "VALUES ('2024-01-01 00:00:00', :F, :T, 100000, 100000, 1)"),
                 {{QStringLiteral("F"), from}, {QStringLiteral("T"), to}});
        for (const auto& [table, account] : {std::pair{"OUTCOMINGS", from}, std::pair{"INCOMINGS", to}})
            exec(QStringLiteral("INSERT INTO %1 (CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID, TRANSFER_ID) VALUES "
                                "('2024-01-01 00:00:00', 100000, :A, :R, :ID)")
                     .arg(QLatin1String(table)),
                 {{QStringLiteral("A"), account},
                  {QStringLiteral("R"), special(BuiltinArticles::kTransfer)},
                  {QStringLiteral("ID"), id}});
        // The rows above went in by plain SQL, so the balances are worked out anew before a test
        // looks at them.
        dm->RecalcAccountBalances();
        return id;
    }
};

}  // namespace

// Every book finds a reference in each of its tables, and only there: a row named by no
// table may go.
TEST_F(ReferenceRules, UsageTestsFindTheRowInEachTableTheyName) {
    const qint64 measure = exec(QStringLiteral("INSERT INTO MEASURES (TITLE) VALUES ('m')"));
    const qint64 contractor = exec(QStringLiteral("INSERT INTO CONTRACTORS (TITLE) VALUES ('c')"));
    const qint64 goods = item(QStringLiteral("i"), false);
    const qint64 acc = account(QStringLiteral("a"));
    const qint64 other = account(QStringLiteral("b"));
    struct Case {
        const TUsageTests& tests;
        qint64 key;
        QString table, column;
    } cases[] = {
        {TReferenceRules::ItemUsageTests(), goods, QStringLiteral("OUTCOMINGS_REFERENCE"),
         QStringLiteral("ITEM_ID")},
        {TReferenceRules::MeasureUsageTests(), measure, QStringLiteral("ITEMS"),
         QStringLiteral("MEASURE_ID")},
        {TReferenceRules::MeasureUsageTests(), measure, QStringLiteral("INCOMINGS_REFERENCE"),
         QStringLiteral("MEASURE_ID")},
        {TReferenceRules::ContractorUsageTests(), contractor, QStringLiteral("INCOMINGS_REFERENCE"),
         QStringLiteral("CONTRACTOR_ID")},
        {TReferenceRules::AccountUsageTests(), acc, QStringLiteral("OUTCOMINGS_REFERENCE"),
         QStringLiteral("ACCOUNT_ID")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.table + QLatin1Char('.') + c.column).toStdString());
        // Nothing may be found before the row is in. For the second measure case this also proves
        // that the ITEMS row of the first was deleted, since both use the same key.
        EXPECT_FALSE(FindUsage(*dm, c.tests, c.key));
        // The two-argument arg() fills table and column at once and the next arg() puts the key
        // into %3. The operation tables get a row with nothing but the reference set.
        const qint64 row =
            c.table == QStringLiteral("ITEMS")
                ? exec(QStringLiteral("INSERT INTO ITEMS (TITLE, MEASURE_ID) VALUES ('x', %1)").arg(c.key))
                : exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(c.table, c.column).arg(c.key));
        const std::optional<TUsageTest> hit = FindUsage(*dm, c.tests, c.key);
        // Stops here on an empty result, because the next lines read through hit.
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->table, c.table);
        EXPECT_EQ(hit->column, c.column);
        exec(QStringLiteral("DELETE FROM %1 WHERE ID = %2").arg(c.table).arg(row));
    }
    // Both ends of a transfer hold an account (asked after the operations).
    const qint64 t = transfer(other, acc);
    // Both legs name an account too and would be found before the transfer itself, so they go
    // first and leave TRANSFERS as the only table that refers to the two accounts.
    exec(QStringLiteral("DELETE FROM INCOMINGS WHERE TRANSFER_ID = %1").arg(t));
    exec(QStringLiteral("DELETE FROM OUTCOMINGS WHERE TRANSFER_ID = %1").arg(t));
    EXPECT_EQ(FindUsage(*dm, TReferenceRules::AccountUsageTests(), acc)->column,
              QStringLiteral("DST_ACCNT_ID"));
    EXPECT_EQ(FindUsage(*dm, TReferenceRules::AccountUsageTests(), other)->column,
              QStringLiteral("SRC_ACCNT_ID"));
}

TEST_F(ReferenceRules, OnlyAnAccountNothingRefersToIsRemoved) {
    const qint64 used = account(QStringLiteral("Кошелёк"), kRub, M("100"));
    const qint64 target = account(QStringLiteral("Карта"));
    const qint64 spare = account(QStringLiteral("Запас"));
    row(false, used, M("30"), Day(2024, 1, 2));
    transfer(used, target);

    // A refused removal must leave the data as it was, which the dumps before and after show.
    const QString before = dump();
    EXPECT_FALSE(TReferenceRules::RemoveAccount(*dm, used));
    EXPECT_FALSE(TReferenceRules::RemoveAccount(*dm, target));  // only the destination of a transfer
    EXPECT_EQ(dump(), before);

    // Removal reports success only when a row really went: the second call for the same key finds
    // none and returns false.
    EXPECT_TRUE(TReferenceRules::RemoveAccount(*dm, spare));
    EXPECT_EQ(count(QStringLiteral("ACCOUNTS"), QStringLiteral("ID = %1").arg(spare)), 0);
    EXPECT_FALSE(TReferenceRules::RemoveAccount(*dm, spare));  // gone already
    // 30 from the operation plus 10 from the outgoing leg of the transfer make 40; removing spare
    // changed nothing here.
    EXPECT_EQ(total(used, false), M("40"));
    EXPECT_EQ(TReferenceRules::AccountTitle(db(), used), QStringLiteral("Кошелёк"));
    EXPECT_FALSE(TReferenceRules::AccountTitle(db(), spare));
    EXPECT_EQ(TReferenceRules::AccountInUseText(QStringLiteral("Кошелёк")),
              QStringLiteral("Счет [Кошелёк] не может быть удален, так как используется другой таблицей"));
    EXPECT_EQ(TReferenceRules::AccountDeleteQuestion(QStringLiteral("Карта")),
              QStringLiteral("Вы уверены, что хотите удалить счет [Карта]?"));
    expectConsistent();
}

TEST_F(ReferenceRules, ItemsMoveOnlyIntoGroupsAndNeverBelowThemselves) {
    const qint64 food = TReferenceRules::InsertItemGroup(db(), QVariant());
    const qint64 dairy = TReferenceRules::InsertItemGroup(db(), food);
    const qint64 milk = item(QStringLiteral("Молоко"), false, dairy);
    const qint64 bread = item(QStringLiteral("Хлеб"), false, food);
    EXPECT_EQ(scalar(QStringLiteral("SELECT TITLE FROM ITEMS WHERE ID = %1").arg(dairy)).toString(),
              QStringLiteral("Новая группа"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT PARENT_ID FROM ITEMS WHERE ID = %1").arg(dairy)).toLongLong(),
              food);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT IS_GROUP FROM ITEMS WHERE ID = %1").arg(dairy)).toBool());

    struct Case {
        qint64 node, target;
        bool allowed;
    } cases[] = {
        {bread, dairy, true}, {dairy, food, true}, {milk, bread, false},
        {food, dairy, false}, {food, food, false}, {bread, 99999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.node).arg(c.target).toStdString());
        // An empty optional means the move is allowed; a refusal holds the text of the reason.
        // bread may enter the group dairy, milk may not enter bread, which is no group, food may
        // not go into dairy because dairy lies inside food, and 99999 is the key of no row.
        const std::optional<QString> refusal = TReferenceRules::ItemMoveRefusal(db(), c.node, c.target);
        EXPECT_EQ(!refusal.has_value(), c.allowed);
        if (refusal) {
            EXPECT_FALSE(refusal->isEmpty());
        }
    }
    // Where a new node goes.
    EXPECT_EQ(TReferenceRules::NewItemParent(dairy, true, food), QVariant(dairy));
    // A group takes the new node itself, while for a plain item the new node goes to that item's
    // parent. The parent comes from the argument: bread lies in food, yet an invalid parent passed
    // for it gives an invalid result.
    EXPECT_EQ(TReferenceRules::NewItemParent(milk, false, dairy), QVariant(dairy));
    EXPECT_FALSE(TReferenceRules::NewItemParent(bread, false, QVariant()).isValid());
}
