// Operation templates: storing an operation as a template, the values a new operation
// takes from one, and deleting them.
#include "../BooksFixture.h"
#include "core/references/TOperationTemplates.h"

namespace {

// Starts each test with a cash account and a contractor, the two references that the stored
// expense and its template must share.
class OperationTemplatesTest : public BooksFixture {
protected:
    OperationTemplatesTest() {
        cash = account(QStringLiteral("Наличные"));
        shop = exec(QStringLiteral("INSERT INTO CONTRACTORS (TITLE) VALUES ('Булочная')"));
    }

    // A full expense: every column a template keeps is filled in.
    qint64 expense() {
        // The amounts agree with each other: 2 units at 75.25 make 150.5. ITEM_ID and MEASURE_ID
        // are left NULL, and the tests use them to see how empty columns travel through a
        // template.
        const qint64 id = row(false, cash, M("150.5"), Day(2008, 3, 5));
        exec(QStringLiteral("UPDATE OUTCOMINGS SET CONTRACTOR_ID = :C, COMMENTS = 'хлеб', QUANTITY = :Q, "
                            "PRICE = :P WHERE ID = :ID"),
             {{QStringLiteral("C"), shop},
              {QStringLiteral("Q"), QVariant::fromValue(M("2"))},
              {QStringLiteral("P"), QVariant::fromValue(M("75.25"))},
              {QStringLiteral("ID"), id}});
        return id;
    }

    // Joins the stored columns with bars, a NULL showing as ∅ so that it differs from an empty
    // text. An unknown ID gives an empty string.
    QString templateRow(qint64 id) {
        DbStatement s = db().prepare(QStringLiteral(
            "SELECT USER_ID, COMMENTS, CVALUE, ACCOUNT_ID, ARTICLE_ID, ITEM_ID, CONTRACTOR_ID, "
            "QUANTITY, MEASURE_ID, PRICE FROM OUTCOMINGS_REFERENCE WHERE ID = :ID"));
        s.bindInt(QStringLiteral("ID"), id);
        QStringList values;
        if (s.next())
            for (int c = 0; c < s.columnCount(); ++c)
                values << (s.isNull(c) ? QStringLiteral("∅") : s.text(c));
        return values.join(QLatin1Char('|'));
    }

    qint64 cash = 0, shop = 0;
};

TEST_F(OperationTemplatesTest, AnExpenseStoredTwiceGivesTwoIdenticalTemplatesOwnedByTheUser) {
    const qint64 op = expense();
    const qint64 petya = user(QStringLiteral("Петя"));
    // The operation belongs to one user and the template to the user passed here, so the owner
    // must come from the argument.
    const auto first = OperationTemplates::AddFromOperation(db(), false, op, petya);
    const auto second = OperationTemplates::AddFromOperation(db(), false, op, petya);
    // Both results are optional; stopping here keeps the dereferences below valid.
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // Money appears as stored, in ten-thousandths: 150.5 is 1505000, 2 is 20000 and 75.25 is
    // 752500. The arguments fill the markers by number, not by position, so the owner, given last,
    // lands in %4 at the front.
    const QString expected = QStringLiteral("%4|хлеб|1505000|%1|%2|∅|%3|20000|∅|752500")
                                 .arg(cash)
                                 .arg(category(2))
                                 .arg(shop)
                                 .arg(petya);
    EXPECT_EQ(templateRow(*first), expected);
    EXPECT_EQ(templateRow(*second), expected);
    // An expense must leave the income templates untouched.
    EXPECT_EQ(count(QStringLiteral("INCOMINGS_REFERENCE")), 0);
}

TEST_F(OperationTemplatesTest, ALegOfATransferIsNoTemplateAndAMissingOperationIsAnError) {
    const qint64 op = expense();
    // The transfer row exists only to give the expense something to point at, so one account
    // serves as both source and destination.
    const qint64 transfer = exec(
        QStringLiteral("INSERT INTO TRANSFERS (USER_ID, TR_DATETIME, SRC_ACCNT_ID, DST_ACCNT_ID, SRC_VALUE, "
                       "DST_VALUE, SRC_DST_RATIO) VALUES (1, '2008-03-05 00:00:00', :A, :A, 0, 0, 1)"),
        {{QStringLiteral("A"), cash}});
    exec(QStringLiteral("UPDATE OUTCOMINGS SET TRANSFER_ID = :T WHERE ID = :ID"),
         {{QStringLiteral("T"), transfer}, {QStringLiteral("ID"), op}});
    // A transfer leg is an expected refusal and returns an empty optional, whereas an ID that is
    // not in the table throws. Neither may leave a half-made template, which the summed count of
    // both tables confirms.
    EXPECT_FALSE(OperationTemplates::AddFromOperation(db(), false, op, 1).has_value());
    EXPECT_THROW(OperationTemplates::AddFromOperation(db(), true, 987654, 1), DbError);
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS_REFERENCE")) + count(QStringLiteral("INCOMINGS_REFERENCE")),
              0);
}

TEST_F(OperationTemplatesTest, APresetHoldsTheFilledColumnsAndTheWorkDate) {
    const qint64 id = *OperationTemplates::AddFromOperation(db(), false, expense(), 1);
    // The date passed in differs from the expense's own 2008-03-05, so the check on CDATE proves
    // that the preset takes the work date.
    const QVariantMap preset = OperationTemplates::Preset(db(), false, id, QDate(2026, 12, 1));
    EXPECT_EQ(preset.value(QStringLiteral("ACCOUNT_ID")).toLongLong(), cash);
    EXPECT_EQ(preset.value(QStringLiteral("ARTICLE_ID")).toLongLong(), category(2));
    EXPECT_EQ(preset.value(QStringLiteral("CONTRACTOR_ID")).toLongLong(), shop);
    EXPECT_EQ(preset.value(QStringLiteral("CVALUE")).value<Money>(), M("150.5"));
    EXPECT_EQ(preset.value(QStringLiteral("PRICE")).value<Money>(), M("75.25"));
    EXPECT_EQ(preset.value(QStringLiteral("COMMENTS")).toString(), QStringLiteral("хлеб"));
    EXPECT_EQ(preset.value(QStringLiteral("CDATE")).toDateTime(), Day(2026, 12, 1));
    // Empty columns leave the operation's own defaults; the owner is always the user's own.
    for (const char* absent : {"ITEM_ID", "MEASURE_ID", "USER_ID", "ID"})
        EXPECT_FALSE(preset.contains(QString::fromLatin1(absent))) << absent;
    // The ID exists among the expense templates only; asked for as income, it yields an empty map
    // and no exception.
    EXPECT_TRUE(OperationTemplates::Preset(db(), true, id, QDate(2026, 12, 1)).isEmpty());  // other kind
}

TEST_F(OperationTemplatesTest, DeletingFollowsTheRightsOfTheUser) {
    const qint64 petya = user(QStringLiteral("Петя"));
    const qint64 op = expense();
    // One template belongs to the session user of the cases below and the other to user 1, so each
    // right can be tested apart from the other.
    const qint64 own = *OperationTemplates::AddFromOperation(db(), false, op, petya);
    const qint64 other = *OperationTemplates::AddFromOperation(db(), false, op, 1);
    struct Case {
        const char* name;
        bool admin, deleteOwn, deleteOth;
        QList<qint64> ids;
        bool allowed;
    } cases[] = {
        {"administrator, any", true, false, false, {own, other}, true},
        {"own with the right", false, true, false, {own}, true},
        {"own without the right", false, false, true, {own}, false},
        {"another's without the right", false, true, false, {own, other}, false},
        {"another's with the right", false, false, true, {other}, true},
    };
    // Permission is judged over the whole list: own and other together are refused when only the
    // right to one's own is held. The rights do not imply each other, as the right over others'
    // templates does not cover one's own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four session values are set in every pass, so nothing carries over from the case
        // before.
        TestSupport::SetSessionUserId(vars().Session(), int(petya));
        TestSupport::SetSessionAdmin(vars().Session(), c.admin);
        TestSupport::SetSessionRight(vars().Session(), &TUserRights::canDeleteOwn, c.deleteOwn);
        TestSupport::SetSessionRight(vars().Session(), &TUserRights::canDeleteOth, c.deleteOth);
        // DeleteRefusal deletes nothing, so both templates are still there for the next case and
        // for the final deletion.
        EXPECT_EQ(!OperationTemplates::DeleteRefusal(db(), false, c.ids, vars().Session()).has_value(),
                  c.allowed);
    }
    // The result counts rows really deleted: the unknown ID 987654 is passed over without an
    // error, leaving 2.
    EXPECT_EQ(OperationTemplates::Delete(db(), false, {own, other, 987654}), 2);
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS_REFERENCE")), 0);
}

}  // namespace
