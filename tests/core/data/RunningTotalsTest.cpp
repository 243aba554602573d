// The accounts' running totals: the one owner of the kind → table, list and total mapping
// and of every write of I_BALANCE and O_BALANCE. Whatever changes the rows, the totals stay
// those a full recount would give, and a removal writes only the accounts it touches.
#include "../BooksFixture.h"
#include "core/data/TRunningTotals.h"
#include "core/operations/TBatchService.h"
#include "core/operations/TPostingService.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace {

// Sets up accounts in two currencies and gives the tests short ways to post records, read the
// totals and count writes to ACCOUNTS.
class RunningTotalsTest : public BooksFixture {
protected:
    RunningTotalsTest() {
        // The opening 100 is not part of the running totals: after an income of 10.0001 the tests
        // expect exactly 10.0001 on this account.
        cash = account(QStringLiteral("Наличные"), kRub, M("100"));
        card = account(QStringLiteral("Карта"));
        dollars = account(QStringLiteral("Доллары"), kUsd);
        spare = account(QStringLiteral("Копилка"));
        account(QStringLiteral("Вклад"));  // never touched
        // Reopened after the accounts are made, so the session starts with all of them in place.
        open();
    }

    // An id of -1 posts a new record, while the ID of an existing one edits it. The result is the
    // record's ID, which the tests keep for later steps.
    qint64 post(TOperationKind kind, qint64 accountId, const char* amount, qint64 id = -1) {
        TOperation op;
        op.Id = id;
        op.UserId = 1;
        op.Date = Day(2024, 6, 1);
        op.AccountId = accountId;
        op.ArticleId = category(kind == TOperationKind::Incoming ? 1 : 2);
        op.Value = M(amount);
        return TPostingService(*dm).StoreOperation(kind, op);
    }
    // Giving a received amount makes this an exchange; leaving it null makes a plain transfer with
    // equal amounts on both sides. As with post, an id other than -1 edits that transfer.
    qint64 transfer(qint64 from, qint64 to, const char* amount, const char* received = nullptr,
                    qint64 id = -1) {
        TTransfer t;
        t.Id = id;
        t.UserId = 1;
        t.Date = Day(2024, 6, 2);
        t.SrcAccountId = from;
        t.DstAccountId = to;
        t.SrcValue = M(amount);
        t.DstValue = M(received ? received : amount);
        // Source units for one unit received: 3000 against 100 gives 30.
        t.Ratio = received ? M(amount).toDouble() / M(received).toDouble() : 1.0;
        return received ? TPostingService(*dm).StoreExchange(t) : TPostingService(*dm).StoreTransfer(t);
    }
    // Finds the row of a transfer in the table of the given kind. The table name is pasted in
    // because SQL can't bind it.
    qint64 leg(TOperationKind kind, qint64 transferId) {
        return scalar(QStringLiteral("SELECT ID FROM %1 WHERE TRANSFER_ID = %2")
                          .arg(TRunningTotals::Table(kind))
                          .arg(transferId))
            .toLongLong();
    }

    // Every account's two totals, as text.
    QString totals() {
        QString text;
        // The fixed order by ID lets two snapshots be compared as plain strings.
        DbStatement s =
            db().prepare(QStringLiteral("SELECT ID, I_BALANCE, O_BALANCE FROM ACCOUNTS ORDER BY ID"));
        while (s.next())
            text += QStringLiteral("%1:%2/%3 ").arg(s.int64(0)).arg(s.text(1), s.text(2));
        return text;
    }

    // The totals equal the sums of the records (the consistency check sums on its own), and
    // a full recount would change none of them.
    void expectRecounted() {
        EXPECT_EQ(InvariantCheck::Run(db()), QStringList());
        const QString kept = totals();
        // This really writes the accounts. Called after every step, it also puts wrong totals
        // right, so an error shows at the step that caused it and not again at later ones. Since
        // its writes are logged too, check accountWrites first.
        TRunningTotals(db()).RecountAll();
        EXPECT_EQ(totals(), kept);
    }

    // Counts the rows of ACCOUNTS written from now on (a temporary trigger, never stored).
    void countAccountWrites() {
        // The trigger logs one row for each account row updated, even if the values stay the same.
        // Call this once per test, after the setup that should not be counted; to start again from
        // 0, empty the table. The log is rolled back along with the transaction, so a write that
        // was undone is not counted.
        exec(QStringLiteral("CREATE TEMP TABLE ACCOUNT_WRITES (ACCOUNT_ID INTEGER)"));
        exec(
            QStringLiteral("CREATE TEMP TRIGGER COUNT_ACCOUNT_WRITES AFTER UPDATE ON ACCOUNTS BEGIN "
                           "INSERT INTO ACCOUNT_WRITES VALUES (NEW.ID); END"));
    }
    // An account written twice counts as two.
    qint64 accountWrites() {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNT_WRITES")).toLongLong();
    }

    qint64 cash = 0, card = 0, dollars = 0, spare = 0;
};

}  // namespace

// The names returned for each kind are checked twice: against fixed text, and against the schema
// of a real database, so that renaming a table, view or column on one side only is noticed.
TEST_F(RunningTotalsTest, EachKindHasOneTableOneListAndOneTotal) {
    struct Case {
        TOperationKind kind;
        bool incoming;
        const char* table;
        const char* view;
        const char* total;
    } cases[] = {
        {TOperationKind::Incoming, true, "INCOMINGS", "INCOMINGS_V", "I_BALANCE"},
        {TOperationKind::Outcoming, false, "OUTCOMINGS", "OUTCOMINGS_V", "O_BALANCE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(TRunningTotals::KindOf(c.incoming), c.kind);
        EXPECT_EQ(TRunningTotals::Table(c.kind), QString::fromLatin1(c.table));
        EXPECT_EQ(TRunningTotals::View(c.kind), QString::fromLatin1(c.view));
        EXPECT_EQ(TRunningTotals::TotalColumn(c.kind), QString::fromLatin1(c.total));
        // The names are those of the database the program creates.
        EXPECT_EQ(scalar(QStringLiteral("SELECT TYPE FROM SQLITE_MASTER WHERE NAME = :N"),
                         {{QStringLiteral("N"), TRunningTotals::Table(c.kind)}}),
                  QVariant(QStringLiteral("table")));
        EXPECT_EQ(scalar(QStringLiteral("SELECT TYPE FROM SQLITE_MASTER WHERE NAME = :N"),
                         {{QStringLiteral("N"), TRunningTotals::View(c.kind)}}),
                  QVariant(QStringLiteral("view")));
        QStringList columns;
        DbStatement info = db().prepare(QStringLiteral("PRAGMA table_info(ACCOUNTS)"));
        while (info.next())
            columns << info.text(1);
        EXPECT_TRUE(columns.contains(TRunningTotals::TotalColumn(c.kind))) << columns.join(' ').toStdString();
    }
}

// The cases build on each other, so their order matters. The income total of the first account
// goes 10.0001, then 10 after the correction, then 6 once 4 has moved to the second account, where
// the last case removes it.
TEST_F(RunningTotalsTest, AddRemoveAndMoveChangeOnlyTheTotalOfTheirKindOnTheirAccounts) {
    using K = TOperationKind;
    struct Case {
        const char* name;
        std::function<void(TRunningTotals&)> change;
        // A move between two accounts writes two rows, while a move onto the same account writes
        // one and leaves its total as it was.
        qint64 writes;  // rows of ACCOUNTS written
        // Totals afterwards: cash in/out, card in/out.
        const char *cashIn, *cashOut, *cardIn, *cardOut;
    } cases[] = {
        {"income added", [&](TRunningTotals& t) { t.Add(K::Incoming, cash, M("10.0001")); }, 1, "10.0001",
         "0", "0", "0"},
        {"expense added", [&](TRunningTotals& t) { t.Add(K::Outcoming, cash, M("3")); }, 1, "10.0001", "3",
         "0", "0"},
        {"amount lowered", [&](TRunningTotals& t) { t.Add(K::Incoming, cash, -M("0.0001")); }, 1, "10", "3",
         "0", "0"},
        {"income moved", [&](TRunningTotals& t) { t.Move(K::Incoming, cash, card, M("4")); }, 2, "6", "3",
         "4", "0"},
        {"expense moved to its own account",
         [&](TRunningTotals& t) { t.Move(K::Outcoming, cash, cash, M("3")); }, 1, "6", "3", "4", "0"},
        {"expense removed", [&](TRunningTotals& t) { t.Remove(K::Outcoming, cash, M("3")); }, 1, "6", "0",
         "4", "0"},
        {"income removed", [&](TRunningTotals& t) { t.Remove(K::Incoming, card, M("4")); }, 1, "6", "0", "0",
         "0"},
    };
    countAccountWrites();
    qint64 writes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The change is committed when this block ends, so the checks below read stored
            // values.
            DbTransaction transaction(db());
            TRunningTotals totals(db());
            c.change(totals);
            transaction.commit();
        }
        // The log is never emptied in this test, so the expected count adds up from case to case.
        writes += c.writes;
        EXPECT_EQ(accountWrites(), writes);
        EXPECT_EQ(total(cash, true), M(c.cashIn));
        EXPECT_EQ(total(cash, false), M(c.cashOut));
        EXPECT_EQ(total(card, true), M(c.cardIn));
        EXPECT_EQ(total(card, false), M(c.cardOut));
        // The other accounts take part in no case, so their totals must add up to nothing each
        // time.
        EXPECT_EQ(total(dollars, true) + total(dollars, false) + total(spare, true) + total(spare, false),
                  Money());
    }
}

TEST_F(RunningTotalsTest, AnAddThatWouldOverflowIsRefusedAndWritesNothing) {
    // Gives the account a total of 5, so that adding the largest possible amount can't fit.
    post(TOperationKind::Incoming, cash, "5");
    const QString before = totals();
    countAccountWrites();
    DbTransaction transaction(db());
    EXPECT_THROW(TRunningTotals(db()).Add(TOperationKind::Incoming, cash,
                                          Money::fromUnits(std::numeric_limits<qint64>::max())),
                 TOperationRefused);
    // Committed on purpose after the refusal: a rollback would hide a partial write, so the zero
    // below shows that Add wrote nothing in the first place.
    transaction.commit();
    EXPECT_EQ(accountWrites(), 0);
    EXPECT_EQ(totals(), before);
}

// Three totals are spoiled directly in the table, behind the back of the class. Repair must write
// just those accounts, while RecountAll writes every account, right or wrong.
TEST_F(RunningTotalsTest, RepairWritesOnlyTheWrongAccountsAndRecountWritesThemAll) {
    post(TOperationKind::Incoming, cash, "7");
    post(TOperationKind::Outcoming, card, "2.5");
    post(TOperationKind::Outcoming, dollars, "1");
    TRunningTotals owner(db());
    EXPECT_TRUE(owner.WrongAccounts().isEmpty());

    exec(QStringLiteral("UPDATE ACCOUNTS SET I_BALANCE = 0 WHERE ID = %1").arg(cash));
    exec(QStringLiteral("UPDATE ACCOUNTS SET O_BALANCE = 99 WHERE ID = %1").arg(card));
    exec(QStringLiteral("UPDATE ACCOUNTS SET I_BALANCE = 10000 WHERE ID = %1").arg(spare));  // no rows: 0
    QList<qint64> wrong = owner.WrongAccounts();
    // The test doesn't rely on the order of the result. The expected list is in ascending order
    // because the accounts were created in that order.
    std::sort(wrong.begin(), wrong.end());
    EXPECT_EQ(wrong, (QList<qint64>{cash, card, spare}));

    countAccountWrites();
    // A right account named among them is not written.
    owner.Repair({cash, dollars, card, spare});
    // Four accounts were named, but the dollar account was right and needed no write.
    EXPECT_EQ(accountWrites(), 3);
    EXPECT_TRUE(owner.WrongAccounts().isEmpty());
    EXPECT_EQ(total(cash, true), M("7"));
    EXPECT_EQ(total(card, false), M("2.5"));
    EXPECT_EQ(total(spare, true), Money());
    expectConsistent();

    const qint64 accounts = count(QStringLiteral("ACCOUNTS"));
    // Empties the log, so that the next count holds the recount's writes alone.
    exec(QStringLiteral("DELETE FROM ACCOUNT_WRITES"));
    owner.RecountAll();
    EXPECT_EQ(accountWrites(), accounts);
}

// Takes a small set of records through posting, editing, moving, re-dating, repeating and
// removing, and compares the totals with a full recount after each step.
TEST_F(RunningTotalsTest, EveryChangeOfRowsKeepsTheTotalsOfAFullRecount) {
    using K = TOperationKind;
    // The steps capture these by reference: the posting steps fill them in and later steps use
    // them. The order of the steps is therefore fixed, and -1 marks a record not posted yet.
    qint64 income = -1, expense = -1, other = -1, move = -1, exchange = -1;
    struct Step {
        const char* name;
        std::function<void()> run;
    } steps[] = {
        {"income posted", [&] { income = post(K::Incoming, cash, "1000"); }},
        {"expenses posted",
         [&] {
             expense = post(K::Outcoming, cash, "12.3456");
             other = post(K::Outcoming, card, "7");
         }},
        {"income's amount changed", [&] { post(K::Incoming, cash, "999.9999", income); }},
        {"income edited onto another account", [&] { post(K::Incoming, card, "999.9999", income); }},
        {"transfer posted", [&] { move = transfer(cash, card, "50"); }},
        {"exchange posted", [&] { exchange = transfer(cash, dollars, "3000", "100"); }},
        {"transfer changed to other accounts and amount",
         [&] { transfer(card, spare, "20", nullptr, move); }},
        {"expense moved by the batch command",
         [&] {
             // Both expenses now sit on the spare account, so the copies made by the repeat step
             // land there too.
             EXPECT_EQ(TBatchService(*dm).SetAccount(K::Outcoming, {expense, other}, spare).changed, 2);
         }},
        {"exchange leg moved by the batch command",
         [&] {
             // Only the receiving leg changes its account; the paying leg of the exchange stays
             // where it was.
             EXPECT_EQ(TBatchService(*dm).SetAccount(K::Incoming, {leg(K::Incoming, exchange)}, card).changed,
                       1);
         }},
        {"rows re-dated",
         [&] {
             // A new date must not touch any total. One of the two rows is a leg of a transfer and
             // counts as a single changed row.
             EXPECT_EQ(TBatchService(*dm)
                           .SetDate(K::Outcoming, {expense, leg(K::Outcoming, move)}, QDate(2023, 1, 1))
                           .changed,
                       2);
         }},
        {"rows repeated",
         [&] {
             EXPECT_EQ(TBatchService(*dm).RepeatRows(K::Outcoming, {expense, other}).changed, 2);
         }},
        {"income removed", [&] { EXPECT_TRUE(dm->DeleteIncoming(income)); }},
        {"transfer removed", [&] { EXPECT_TRUE(dm->DeleteTransfer(move)); }},
        {"the rest removed by the batch command",
         [&] {
             // The list holds two expenses and the paying leg of the exchange. Removing that leg
             // takes the whole exchange with it, yet it counts as one row, which gives 3.
             const TBatchResult removed =
                 TBatchService(*dm).DeleteRows(K::Outcoming, {expense, leg(K::Outcoming, exchange), other},
                                               [](const QString&) { return TDeleteAnswer::Remove; });
             EXPECT_EQ(removed.changed, 3);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        expectRecounted();
    }
    // What stays: the two repeated expenses, both on the spare account.
    EXPECT_EQ(count(QStringLiteral("TRANSFERS")), 0);
    // The copies of 12.3456 and 7 add up to 19.3456.
    EXPECT_EQ(total(spare, false), M("19.3456"));
    EXPECT_EQ(total(cash, true) + total(cash, false) + total(card, true) + total(card, false) +
                  total(dollars, true) + total(dollars, false) + total(spare, true),
              Money());
}

// Runs one batch through every kind of answer, a repeated ID and a row the database refuses to
// delete, and counts the writes to show that totals are lowered row by row and not recounted.
TEST_F(RunningTotalsTest, ABatchRemovalLowersTheTotalsOfItsRowsAndRecountsNothing) {
    using K = TOperationKind;
    const qint64 first = post(K::Outcoming, cash, "10");
    const qint64 kept = post(K::Outcoming, card, "20");
    const qint64 refused = post(K::Outcoming, dollars, "5");
    const qint64 last = post(K::Outcoming, cash, "30");
    const qint64 move = transfer(cash, card, "40");
    const qint64 outLeg = leg(K::Outcoming, move);
    // Fails for this one row only, so the rows before and after it can still be removed.
    exec(QStringLiteral("CREATE TEMP TRIGGER REFUSE_ONE BEFORE DELETE ON OUTCOMINGS WHEN OLD.ID = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
             .arg(refused));
    countAccountWrites();

    // Remove, remove (the leg takes its transfer), the same row again, keep, remove (the
    // database refuses), stop before the last.
    QStringList asked;
    QList<qint64> toldRefused;
    // One answer for each question in order. The repeated ID gets no question of its own, so six
    // IDs need five answers.
    const TDeleteAnswer answers[] = {TDeleteAnswer::Remove, TDeleteAnswer::Remove, TDeleteAnswer::Keep,
                                     TDeleteAnswer::Remove, TDeleteAnswer::Stop};
    const TBatchResult result = TBatchService(*dm).DeleteRows(
        K::Outcoming, {first, outLeg, first, kept, refused, last},
        [&](const QString& question) {
            asked << question;
            // The question was appended just before, so the size less one is the index of its
            // answer.
            return answers[asked.size() - 1];
        },
        [&](qint64 id) { toldRefused << id; });

    EXPECT_EQ(asked.size(), 5);
    // Removing a leg takes the other one along, so the user is asked the transfer's question.
    EXPECT_EQ(asked[1], TransferDeleteQuestion);
    EXPECT_EQ(result.changed, 2);
    EXPECT_EQ(result.skipped, 2);
    // The repeated ID is not reported as missing, although its row is already gone by then.
    EXPECT_EQ(result.missing, 0);
    // A refused row is reported to the caller by its ID, and the batch still goes on to ask about
    // the next one.
    EXPECT_EQ(toldRefused, QList<qint64>{refused});
    // One write per removed row (the transfer's two legs): no account is recounted.
    EXPECT_EQ(accountWrites(), 3);
    // 10 + 30 + 40 were posted here; removing the 10 and the transfer's 40 leaves 30.
    EXPECT_EQ(total(cash, false), M("30"));
    EXPECT_EQ(total(card, true), Money());
    EXPECT_EQ(total(card, false), M("20"));
    EXPECT_EQ(total(dollars, false), M("5"));
    // The kept row, the refused row and the one at which the batch stopped.
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS")), 3);
    EXPECT_EQ(count(QStringLiteral("TRANSFERS")), 0);
    // The lists and the accounts were re-read at the end.
    EXPECT_EQ(dm->tbOutcomings().RowOfId(first), -1);
    EXPECT_EQ(dm->tbOutcomings().RowOfId(outLeg), -1);
    EXPECT_GE(dm->tbOutcomings().RowOfId(last), 0);
    EXPECT_EQ(accountField(cash, "O_BALANCE").value<Money>(), M("30"));
    exec(QStringLiteral("DROP TRIGGER REFUSE_ONE"));
    expectConsistent();

    // Nothing removed: nothing written, nothing re-read.
    exec(QStringLiteral("DELETE FROM ACCOUNT_WRITES"));
    // Taken just before the batch, so that any further read of the list would show.
    const quint64 reads = dm->tbOutcomings().ReadCount();
    const TBatchResult none = TBatchService(*dm).DeleteRows(
        K::Outcoming, {first, kept}, [](const QString&) { return TDeleteAnswer::Keep; });
    EXPECT_FALSE(none.Any());
    // The first row was removed by the batch above, so here its ID is found to be missing; the
    // other row is kept.
    EXPECT_EQ(none.missing, 1);
    EXPECT_EQ(accountWrites(), 0);
    EXPECT_EQ(dm->tbOutcomings().ReadCount(), reads);
}

TEST_F(RunningTotalsTest, ASingleRemovalWritesOnlyItsAccounts) {
    using K = TOperationKind;
    const qint64 income = post(K::Incoming, card, "15");
    const qint64 move = transfer(cash, spare, "8");
    // Started after the postings, so the log holds the writes of the removals only.
    countAccountWrites();
    EXPECT_TRUE(dm->DeleteIncoming(income));
    EXPECT_EQ(accountWrites(), 1);
    EXPECT_TRUE(dm->DeleteTransfer(move));
    // The transfer adds two writes to the one above: one for the account that paid and one for the
    // account that received.
    EXPECT_EQ(accountWrites(), 3);
    EXPECT_EQ(accountField(card, "I_BALANCE").value<Money>(), Money());
    EXPECT_EQ(accountField(cash, "O_BALANCE").value<Money>(), Money());
    // Kept for the end because the recount inside writes the accounts and would spoil the counts
    // above.
    expectRecounted();
}
