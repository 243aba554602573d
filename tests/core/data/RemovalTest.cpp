// Removal of operations and the change of the main currency.
#include "../BooksFixture.h"
#include "core/operations/TPostingService.h"

namespace {

// Adds to the books fixture a way to post transfers and a way to make a chosen SQL statement fail,
// so that removals can be tested both when they succeed and when they break halfway.
class RemovalTest : public BooksFixture {
protected:
    qint64 postTransfer(qint64 from, qint64 to, Money amount, qint64 owner = 1) {
        TTransfer t;
        t.UserId = owner;
        t.Date = Day(2024, 5, 1);
        t.SrcAccountId = from;
        t.DstAccountId = to;
        // Only the source amount is given here; the exchange posted further down sets both amounts
        // and the ratio.
        t.SrcValue = amount;
        return TPostingService(*dm).StoreTransfer(t);
    }
    // A temporary trigger (never stored in the file) that makes the statement fail.
    void failOn(const char* event, const char* table, const char* when = "1") {
        // The names are pasted in because SQL can't bind identifiers. RAISE(ABORT) undoes only the
        // failing statement and leaves an open transaction open, so undoing the earlier steps is
        // up to the code under test. The default condition 1 is true for every row.
        exec(QStringLiteral(
                 "CREATE TEMP TRIGGER injected_failure BEFORE %1 ON %2 WHEN %3 BEGIN SELECT RAISE(ABORT, "
                 "'injected failure'); END")
                 .arg(QString::fromLatin1(event), QString::fromLatin1(table), QString::fromLatin1(when)));
    }
    // The trigger has one fixed name, so it must be dropped before failOn is called again.
    void healed() { exec(QStringLiteral("DROP TRIGGER injected_failure")); }
};

}  // namespace

TEST_F(RemovalTest, RemovingAnIncomeTakesItsAmountOff) {
    const qint64 a = account(QStringLiteral("Карта"));
    const qint64 keep = row(true, a, M("750"), Day(2024, 1, 1));
    const qint64 gone = row(true, a, M("250"), Day(2024, 1, 2));
    const qint64 expense = row(false, a, M("1.5"), Day(2024, 1, 3));
    // Brings the stored totals in line with the rows before anything is removed: 750 + 250 gives
    // the 1000 checked next.
    dm->RecalcAccountBalances();
    ASSERT_EQ(total(a, true), M("1000"));
    EXPECT_TRUE(dm->DeleteIncoming(gone));
    EXPECT_EQ(total(a, true), M("750"));
    EXPECT_EQ(count(QStringLiteral("INCOMINGS")), 1);
    EXPECT_EQ(dm->tbIncomings().RowOfId(gone), -1);
    EXPECT_GE(dm->tbIncomings().RowOfId(keep), 0);
    // What is left is the income of 750 less the expense of 1.5. The test asks for no recount
    // here, so the removal itself must have refreshed the balance.
    EXPECT_EQ(accountField(a, "CUR_BALANCE").value<Money>(), M("748.5"));

    EXPECT_TRUE(dm->DeleteOutcoming(expense));
    EXPECT_EQ(total(a, false), Money());
    // Nothing to remove: nothing changes.
    const QString before = dump();
    EXPECT_FALSE(dm->DeleteIncoming(gone));
    // The only expense was removed above, so this ID can't match a row of that table even by
    // chance.
    EXPECT_FALSE(dm->DeleteOutcoming(keep));  // an income's ID among the expenses
    EXPECT_EQ(dump(), before);
    expectConsistent();
}

TEST_F(RemovalTest, RemovingATransferOrAnExchangeTakesBothLegs) {
    const qint64 a = account(QStringLiteral("Рубли"));
    const qint64 b = account(QStringLiteral("Другие рубли"));
    const qint64 usd = account(QStringLiteral("Доллары"), kUsd);
    const qint64 transfer = postTransfer(a, b, M("100"));
    TTransfer x;
    x.UserId = 1;
    x.Date = Day(2024, 5, 2);
    x.SrcAccountId = a;
    x.DstAccountId = usd;
    x.SrcValue = M("3000");
    x.DstValue = M("100");
    // Source amount over received amount: 3000 / 100 = 30.
    x.Ratio = 30;
    const qint64 exchange = TPostingService(*dm).StoreExchange(x);
    // Both postings leave the same account: 100 by the transfer and 3000 by the exchange.
    ASSERT_EQ(total(a, false), M("3100"));

    EXPECT_TRUE(dm->DeleteTransfer(transfer));
    EXPECT_EQ(total(a, false), M("3000"));
    EXPECT_EQ(total(b, true), Money());
    EXPECT_EQ(count(QStringLiteral("INCOMINGS"), QStringLiteral("TRANSFER_ID = %1").arg(transfer)), 0);
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS"), QStringLiteral("TRANSFER_ID = %1").arg(transfer)), 0);
    // The header that remains belongs to the exchange.
    EXPECT_EQ(count(QStringLiteral("TRANSFERS")), 1);

    EXPECT_TRUE(dm->DeleteTransfer(exchange));
    EXPECT_EQ(total(a, false), Money());
    EXPECT_EQ(total(usd, true), Money());
    // Counts can't be negative, so a sum of 0 proves that each of the three tables is empty.
    EXPECT_EQ(count(QStringLiteral("INCOMINGS")) + count(QStringLiteral("OUTCOMINGS")) +
                  count(QStringLiteral("TRANSFERS")),
              0);
    EXPECT_EQ(dm->tbIncomings().RowCount(), 0);
    EXPECT_FALSE(dm->DeleteTransfer(exchange));
    expectConsistent();
}

// Removing one leg by its own ID would leave a header with half a transfer and a total without its
// counterpart. Both calls must refuse and leave the dump unchanged.
TEST_F(RemovalTest, ALegIsNeverRemovedAlone) {
    const qint64 a = account(QStringLiteral("А"));
    const qint64 b = account(QStringLiteral("Б"));
    const qint64 transfer = postTransfer(a, b, M("10"));
    const qint64 incomingLeg =
        scalar(QStringLiteral("SELECT ID FROM INCOMINGS WHERE TRANSFER_ID = %1").arg(transfer)).toLongLong();
    const qint64 outcomingLeg =
        scalar(QStringLiteral("SELECT ID FROM OUTCOMINGS WHERE TRANSFER_ID = %1").arg(transfer)).toLongLong();
    const QString before = dump();
    EXPECT_FALSE(dm->DeleteIncoming(incomingLeg));
    EXPECT_FALSE(dm->DeleteOutcoming(outcomingLeg));
    EXPECT_EQ(dump(), before);
    expectConsistent();
}

// Both rows belong to user 1, and the session is then reopened for another user. Knowing a row's
// ID must not be enough to remove it.
TEST_F(RemovalTest, RowsOutsideTheUsersListsAreLeftAlone) {
    const qint64 masha = user(QStringLiteral("masha"));
    const qint64 a = account(QStringLiteral("Общий"));
    const qint64 b = account(QStringLiteral("Общий 2"));
    const qint64 adminsIncome = row(true, a, M("5"), Day(2024, 1, 1), 1);
    const qint64 adminsTransfer = postTransfer(a, b, M("7"), 1);
    dm->RecalcAccountBalances();
    open(masha, false);
    // Taken after the session is reopened, so the comparison covers the two refused removals and
    // nothing that opening may have written.
    const QString before = dump();
    EXPECT_FALSE(dm->DeleteIncoming(adminsIncome));
    EXPECT_FALSE(dm->DeleteTransfer(adminsTransfer));
    EXPECT_EQ(dump(), before);
}

// Each case breaks a removal at a different step and expects the database, the list in memory and
// the transaction state to be as before. Since every case must leave the data untouched, all of
// them can share the same rows.
TEST_F(RemovalTest, AFailedRemovalLeavesEverythingAsItWas) {
    const qint64 a = account(QStringLiteral("А"));
    const qint64 b = account(QStringLiteral("Б"));
    const qint64 income = row(true, a, M("250"), Day(2024, 1, 1));
    const qint64 expense = row(false, a, M("20"), Day(2024, 1, 1));
    dm->RecalcAccountBalances();
    const qint64 transfer = postTransfer(a, b, M("100"));

    struct Case {
        const char* event;
        const char* table;
        // Condition of the trigger. The one on ACCOUNTS fires only when O_BALANCE goes down, so a
        // write of an equal or higher total still passes.
        const char* when;
        std::function<bool()> remove;
    } cases[] = {
        // The total was lowered when the row refuses to go.
        {"DELETE", "INCOMINGS", "1", [&] { return dm->DeleteIncoming(income); }},
        // Lowering the total fails (the recount afterwards may still write it).
        {"UPDATE", "ACCOUNTS", "NEW.O_BALANCE < OLD.O_BALANCE", [&] { return dm->DeleteOutcoming(expense); }},
        // The header and the income leg are gone when the expense leg refuses to go.
        {"DELETE", "OUTCOMINGS", "1", [&] { return dm->DeleteTransfer(transfer); }},
        {"DELETE", "INCOMINGS", "1", [&] { return dm->DeleteTransfer(transfer); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.event) + " " + k.table);
        const QString before = dump();
        // The dump covers the database; this count covers the list held in memory.
        const int listed = dm->tbIncomings().RowCount();
        failOn(k.event, k.table, k.when);
        EXPECT_FALSE(k.remove());  // nothing is thrown, nothing reported
        // Dropped before the checks, so that they and the next case run without the trigger.
        healed();
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(dm->tbIncomings().RowCount(), listed);
        // A transaction left open here would swallow the next case as well.
        EXPECT_FALSE(db().inTransaction());
        expectConsistent();
    }
    // And it works once the obstacle is gone.
    EXPECT_TRUE(dm->DeleteTransfer(transfer));
    EXPECT_TRUE(dm->DeleteIncoming(income));
    expectConsistent();
}

// Switching the main currency divides the rates by the old rate of the new one. With USD at 30 and
// EUR at 40, choosing USD gives USD 1, RUB 1/30 and EUR 40/30 = 4/3.
TEST_F(RemovalTest, TheMainCurrencyTakesRateOne) {
    exec(QStringLiteral("UPDATE CURRENCIES SET SCALE = 30 WHERE CODE = 'USD'"));
    exec(QStringLiteral("UPDATE CURRENCIES SET SCALE = 40 WHERE CODE = 'EUR'"));
    // A rate of 0 can't become the main one, because the other rates would have to be divided by
    // it.
    const qint64 zero =
        exec(QStringLiteral("INSERT INTO CURRENCIES (TITLE, SHORT_TITLE, CODE, MAIN, SCALE) VALUES ('Без "
                            "курса', '?', 'XXX', 0, 0)"));
    // Reads the rate from the table itself, not from the list in memory.
    auto scale = [&](const char* code) {
        return scalar(QStringLiteral("SELECT SCALE FROM CURRENCIES WHERE CODE = '%1'")
                          .arg(QString::fromLatin1(code)))
            .toDouble();
    };

    EXPECT_TRUE(dm->SetMainCurrency(QStringLiteral("USD")));
    EXPECT_EQ(scale("USD"), 1.0);
    EXPECT_DOUBLE_EQ(scale("RUB"), 1.0 / 30);
    EXPECT_DOUBLE_EQ(scale("EUR"), 4.0 / 3);
    EXPECT_EQ(vars().MainCurrencyCode(), QStringLiteral("USD"));
    // The same answer must come from three places: the session's variables, this lookup and the
    // current row of the currency list.
    TCurrencyInfo info = dm->GetMainCurrency();
    EXPECT_EQ(info.Code, QStringLiteral("USD"));
    EXPECT_EQ(info.Title, QStringLiteral("Доллар США"));
    EXPECT_EQ(info.ShortTitle, QStringLiteral("$"));
    EXPECT_EQ(info.Scale, 1.0);
    EXPECT_EQ(dm->tbCurrencies().CurrentValue(QStringLiteral("CODE")).toString(), QStringLiteral("USD"));
    expectConsistent();

    // Refused: a rate of 0, an unknown code, a failure on the way. Nothing changes and the
    // session names the main currency that remains.
    const QString before = dump();
    EXPECT_FALSE(dm->SetMainCurrency(QStringLiteral("XXX")));
    EXPECT_FALSE(dm->SetMainCurrency(QStringLiteral("ZZZ")));
    // This failure comes from the database after the code and rate were accepted, unlike the two
    // refusals above.
    failOn("UPDATE", "CURRENCIES");
    EXPECT_FALSE(dm->SetMainCurrency(QStringLiteral("EUR")));
    healed();
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(vars().MainCurrencyCode(), QStringLiteral("USD"));
    (void)zero;

    exec(QStringLiteral("UPDATE CURRENCIES SET MAIN = 0"));
    TCurrencyInfo none = dm->GetMainCurrency();
    EXPECT_EQ(none.Id, -1);
    EXPECT_TRUE(none.Code.isEmpty());
    EXPECT_EQ(none.Scale, 1.0);
}
