// The batch commands of the incomes and expenses lists on selected rows: repeat, new date,
// new account, removal, with the running totals and the transfers kept whole.
#include "../BooksFixture.h"
#include "core/operations/TBatchService.h"
#include "core/operations/TPostingService.h"

namespace {

// Gives the tests of the batch commands four accounts, two of them in foreign currencies, and
// short helpers that store operations and transfers and read single fields back. Rows go in
// through the posting service, so their running totals exist before a batch command touches them.
class BatchTest : public BooksFixture {
protected:
    // The accounts are added before open(), and the session gets its work date after it. That
    // date, 15 July 2024, is later than the June dates the helpers use, so a row repeated to the
    // work date can be told from its original.
    BatchTest() {
        cash = account(QStringLiteral("Наличные"));
        card = account(QStringLiteral("Карта"));
        dollars = account(QStringLiteral("Доллары"), kUsd);
        euros = account(QStringLiteral("Евро"), kEur);
        open();
        vars().Session().SetWorkDate(QDate(2024, 7, 15));
    }

    // An income (1) or expense (2) stored with its running totals.
    qint64 operation(TOperationKind kind, qint64 accountId, const char* amount, const QDateTime& date) {
        TOperation op;
        op.UserId = 1;
        op.Date = date;
        op.AccountId = accountId;
        // The category has to suit the kind of operation: 1 for an income, 2 for an expense.
        op.ArticleId = category(kind == TOperationKind::Incoming ? 1 : 2);
        op.Value = M(amount);
        return TPostingService(*dm).StoreOperation(kind, op);
    }
    // The fixed date, 1 June 2024 at midnight, is what later checks compare with to show that a
    // row was left alone.
    qint64 expense(qint64 accountId, const char* amount) {
        return operation(TOperationKind::Outcoming, accountId, amount, Day(2024, 6, 1));
    }

    // A transfer or an exchange; returns its ID.
    qint64 transfer(qint64 from, qint64 to, const char* amount, bool exchange = false,
                    const char* received = nullptr) {
        TTransfer t;
        t.UserId = 1;
        // The time of day is deliberately not midnight, so the test of the new date can see that
        // it is replaced along with the day.
        t.Date = DbTypes::wallClock(QDate(2024, 6, 2), QTime(14, 30));
        t.SrcAccountId = from;
        t.DstAccountId = to;
        t.SrcValue = M(amount);
        // Without a separate received amount both sides get the same value, as a transfer within
        // one currency needs.
        t.DstValue = M(received ? received : amount);
        return exchange ? TPostingService(*dm).StoreExchange(t) : TPostingService(*dm).StoreTransfer(t);
    }
    // Finds the row that a transfer has in one of the two lists. The batch commands are given row
    // IDs of a list and not transfer IDs, so the tests need this to select a transfer.
    qint64 leg(bool income, qint64 transferId) {
        return scalar(QStringLiteral("SELECT ID FROM %1 WHERE TRANSFER_ID = %2")
                          .arg(income ? QStringLiteral("INCOMINGS") : QStringLiteral("OUTCOMINGS"))
                          .arg(transferId))
            .toLongLong();
    }
    // Table and column names are put into the SQL text because a statement parameter can stand for
    // a value but not for a name.
    QVariant field(const char* table, qint64 id, const char* column) {
        return scalar(QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3")
                          .arg(QString::fromLatin1(column), QString::fromLatin1(table))
                          .arg(id));
    }

    // Returns a new service at each call, so no state of the service object passes from one
    // command to the next.
    TBatchService batch() { return TBatchService(*dm); }

    qint64 cash = 0, card = 0, dollars = 0, euros = 0;
};

}  // namespace

// The transfer ID decides first: without one the row is plain, even if its category is the one for
// transfers or exchanges. Only then does the category UID tell the kinds of leg apart, without
// regard to letter case. A leg whose UID is empty or belongs to neither category is still a leg,
// of the kind OtherLeg.
TEST(BatchRules, RowsAreClassifiedByTransferAndCategory) {
    const QString other = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    struct Case {
        const char* name;
        // Both an invalid QVariant and a typed null, such as an empty database column gives, have
        // to count as no transfer.
        QVariant transferId;
        QString uid;
        TRowKind kind;
    } cases[] = {
        {"no transfer", QVariant(), QString(), TRowKind::Plain},
        {"null transfer id", QVariant(QMetaType::fromType<qlonglong>()), BuiltinArticles::kTransfer,
         TRowKind::Plain},
        {"plain row of a special category", QVariant(), BuiltinArticles::kExchange, TRowKind::Plain},
        {"exchange leg", QVariant(7), BuiltinArticles::kExchange, TRowKind::ExchangeLeg},
        {"transfer leg", QVariant(7), BuiltinArticles::kTransfer, TRowKind::TransferLeg},
        {"transfer leg, lower-case UID", QVariant(7), BuiltinArticles::kTransfer.toLower(),
         TRowKind::TransferLeg},
        {"leg of another category", QVariant(7), other, TRowKind::OtherLeg},
        {"leg without category UID", QVariant(7), QString(), TRowKind::OtherLeg},
        {"debt category leg", QVariant(7), BuiltinArticles::kDebtIncoming, TRowKind::OtherLeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClassifyRow(c.transferId, c.uid), c.kind);
    }
}

// Repeating a row needs the right to create, since it adds rows; a new date or account needs the
// right to modify. An administrator gets the commands with none of these rights set.
TEST(BatchRules, EachCommandNeedsItsRightUnlessAdministrator) {
    TestSupport::Sandbox sandbox;
    TSession& session = sandbox.variables().Session();
    using C = TListCommand;
    struct Case {
        const char* name;
        bool admin, create, modify, remove;
        // Commands missing from this list are expected to be refused, so a right that allows too
        // much fails the test as well.
        std::vector<C> allowed;
    } cases[] = {
        {"administrator without rights",
         true,
         false,
         false,
         false,
         {C::New, C::Edit, C::Repeat, C::RepeatSelected, C::Delete, C::SetDate, C::SetAccount}},
        {"create only", false, true, false, false, {C::New, C::Repeat, C::RepeatSelected}},
        {"modify only", false, false, true, false, {C::Edit, C::SetDate, C::SetAccount}},
        {"delete only", false, false, false, true, {C::Delete}},
        {"no rights", false, false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One session serves all the cases, so the flag and the three rights are set anew each
        // time, also to false; otherwise the rights of an earlier case would stay in force.
        TestSupport::SetSessionAdmin(session, c.admin);
        TestSupport::SetSessionRight(session, &TUserRights::canCreateOwn, c.create);
        TestSupport::SetSessionRight(session, &TUserRights::canModifyOwn, c.modify);
        TestSupport::SetSessionRight(session, &TUserRights::canDeleteOwn, c.remove);
        // Rights that no list command consults change nothing.
        TestSupport::SetSessionRight(session, &TUserRights::canModifyOth, true);
        TestSupport::SetSessionRight(session, &TUserRights::canDeleteOth, true);
        for (C command :
             {C::New, C::Edit, C::Repeat, C::RepeatSelected, C::Delete, C::SetDate, C::SetAccount}) {
            const bool expected = std::find(c.allowed.begin(), c.allowed.end(), command) != c.allowed.end();
            EXPECT_EQ(ListCommandAllowed(command, session), expected) << int(command);
        }
    }
}

TEST(BatchRules, DeleteQuestionShowsDateAmountCurrencyAndAccount) {
    // The time 10:15 must not show up in the question, just the day. Amounts come out with two
    // decimals: 15.5 as 15,50 and 12345.678 as 12345.68.
    const QDateTime date = DbTypes::wallClock(QDate(2008, 3, 5), QTime(10, 15));
    EXPECT_EQ(DeleteQuestion(TOperationKind::Incoming, date, M("15.5"), QStringLiteral("USD"),
                             QStringLiteral("Наличные"), QLocale(QLocale::Russian, QLocale::Russia)),
              QStringLiteral("Удалить доход [05.03.2008 / 15,50 USD -> Наличные]?"));
    // No grouping of thousands; the program's own date form whatever the locale, the
    // locale's decimal separator.
    EXPECT_EQ(DeleteQuestion(TOperationKind::Outcoming, date, M("12345.678"), QStringLiteral("руб."),
                             QStringLiteral("Карта"), QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Удалить расход [05.03.2008 / 12345.68 руб. -> Карта]?"));
}

TEST_F(BatchTest, DeleteAsksAboutTheRowAndRemovesPlainRowsOrWholeTransfers) {
    const qint64 plain = expense(dollars, "15.5");
    const qint64 t = transfer(cash, card, "100");
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // The dollar sign in the expected text is a placeholder, replaced by the short title stored in
    // CURRENCIES, so the test does not depend on how the database names that currency.
    EXPECT_EQ(batch().DeleteQuestionFor(TOperationKind::Outcoming, plain, russian),
              QStringLiteral("Удалить расход [01.06.2024 / 15,50 $ -> Доллары]?")
                  .replace(QStringLiteral("$"), field("CURRENCIES", kUsd, "SHORT_TITLE").toString()));
    // For a leg the question is the fixed one about transfers, because deleting it removes more
    // than the row that was selected.
    EXPECT_EQ(batch().DeleteQuestionFor(TOperationKind::Incoming, leg(true, t)), TransferDeleteQuestion);
    // A row that does not exist gives an empty question.
    EXPECT_EQ(batch().DeleteQuestionFor(TOperationKind::Incoming, 999999), QString());

    // The income leg takes the transfer, both legs and their totals with it.
    EXPECT_TRUE(batch().DeleteRow(TOperationKind::Incoming, leg(true, t)));
    EXPECT_EQ(count(QStringLiteral("TRANSFERS")), 0);
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS"), QStringLiteral("TRANSFER_ID IS NOT NULL")), 0);
    // The row deleted was the income on the card, yet the expense total of cash returns to zero
    // too: the other end of the transfer was taken back with it.
    EXPECT_EQ(total(cash, false), Money());
    EXPECT_EQ(total(card, true), Money());
    EXPECT_TRUE(batch().DeleteRow(TOperationKind::Outcoming, plain));
    EXPECT_EQ(total(dollars, false), Money());
    EXPECT_FALSE(batch().DeleteRow(TOperationKind::Outcoming, plain));  // gone already
    expectConsistent();
}

TEST_F(BatchTest, RepeatCopiesPlainRowsOnceToTheWorkDateAndSkipsLegs) {
    const qint64 item = exec(QStringLiteral("INSERT INTO ITEMS (TITLE, IS_GROUP) VALUES ('Молоко', 0)"));
    const qint64 measure =
        exec(QStringLiteral("INSERT INTO MEASURES (TITLE, SHORT_TITLE) VALUES ('литр', 'л')"));
    const qint64 seller = exec(QStringLiteral("INSERT INTO CONTRACTORS (TITLE) VALUES ('Лавка')"));
    // The original belongs to another user than the session's, so the check of the copy's owner
    // can tell a new owner from a copied one.
    const qint64 peter = user(QStringLiteral("Петя"));
    const qint64 milk = expense(cash, "10.0001");
    // The posting helper leaves these columns out, so they are filled directly; otherwise the
    // comparison of the copy would only match empty fields. The amount stays as it was, so the
    // totals need no correction.
    exec(
        QStringLiteral("UPDATE OUTCOMINGS SET ITEM_ID = :I, MEASURE_ID = :M, CONTRACTOR_ID = :K, PRICE = :P, "
                       "QUANTITY = :Q, COMMENTS = 'Молоко на неделю', USER_ID = :U WHERE ID = :ID"),
        {{QStringLiteral("I"), item},
         {QStringLiteral("M"), measure},
         {QStringLiteral("K"), seller},
         {QStringLiteral("P"), QVariant::fromValue(M("5.00005"))},
         {QStringLiteral("Q"), QVariant::fromValue(M("2"))},
         {QStringLiteral("U"), peter},
         {QStringLiteral("ID"), milk}});
    // The amount lies below one hundredth, so a total that worked in two decimals would lose it.
    const qint64 bread = expense(card, "0.0099");
    const qint64 t = transfer(cash, card, "40");
    // Taken after the transfer, whose expense leg already adds 40 to cash; the checks below then
    // measure just what the repeat adds.
    const Money cashBefore = total(cash, false);
    const Money cardBefore = total(card, false);
    TestSupport::SetSessionUserId(vars().Session(), 1);

    int steps = 0;
    // The selection holds four entries but three different rows, as the first is given twice, and
    // one of them is the expense leg of a transfer.
    const TBatchResult result =
        batch().RepeatRows(TOperationKind::Outcoming, {milk, leg(false, t), bread, milk}, [&] { ++steps; });
    // Two copies, although the first row was selected twice; the leg is counted as skipped and not
    // as an error.
    EXPECT_EQ(result.changed, 2);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(steps, 3);  // once per distinct row
    // Three rows were there, the two plain expenses and the leg, and two copies were added.
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS")), 5);
    EXPECT_EQ(count(QStringLiteral("TRANSFERS")), 1);
    EXPECT_EQ(total(cash, false), cashBefore + M("10.0001"));
    EXPECT_EQ(total(card, false), cardBefore + M("0.0099"));

    // The copy of the first row: every field but owner and date, in selection order.
    const qint64 copy =
        scalar(QStringLiteral("SELECT MIN(ID) FROM OUTCOMINGS WHERE ID > %1").arg(leg(false, t)))
            .toLongLong();
    // The leg was the last expense stored before the batch, so the lowest ID above it is the first
    // copy made. That it turns out to be the copy of the first row shows that the order of the
    // selection is kept.
    DbStatement q =
        db().prepare(QStringLiteral("SELECT USER_ID, CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID, ITEM_ID, "
                                    "CONTRACTOR_ID, MEASURE_ID, PRICE, QUANTITY, "
                                    "COMMENTS, TRANSFER_ID FROM OUTCOMINGS WHERE ID = :ID"));
    q.bindInt(QStringLiteral("ID"), copy);
    ASSERT_TRUE(q.next());
    // The copy belongs to the user of the session, not to the owner of the original.
    EXPECT_EQ(q.int64(0), 1);
    // The work date is stored as midnight, whatever time the original had.
    EXPECT_EQ(q.dateTime(1), DbTypes::wallClock(QDate(2024, 7, 15)));
    EXPECT_EQ(q.money(2), M("10.0001"));
    EXPECT_EQ(q.int64(3), cash);
    EXPECT_EQ(q.int64(4), category(2));
    EXPECT_EQ(q.int64(5), item);
    EXPECT_EQ(q.int64(6), seller);
    EXPECT_EQ(q.int64(7), measure);
    EXPECT_EQ(q.money(8), M("5.00005"));
    EXPECT_EQ(q.money(9), M("2"));
    EXPECT_EQ(q.text(10), QStringLiteral("Молоко на неделю"));
    // The copy is a plain row of its own, tied to no transfer.
    EXPECT_TRUE(q.isNull(11));
    q.reset();
    // The expenses list stands on its last row.
    EXPECT_EQ(dm->tbOutcomings().CurrentRow(), dm->tbOutcomings().RowCount() - 1);
    expectConsistent();
}

TEST_F(BatchTest, NewDateGoesToPlainRowsAndToWholeTransfers) {
    const qint64 plain =
        operation(TOperationKind::Outcoming, cash, "7", DbTypes::wallClock(QDate(2024, 6, 3), QTime(9, 0)));
    // Never selected; it shows that the command does not reach beyond the rows it was given.
    const qint64 untouched = expense(cash, "8");
    const qint64 t = transfer(cash, card, "100");
    const qint64 x = transfer(cash, dollars, "300", true, "3.3");
    const QDate date(2025, 1, 31);
    // The selection mixes a plain row, given twice, with the expense legs of a transfer and of an
    // exchange.
    const TBatchResult result =
        batch().SetDate(TOperationKind::Outcoming, {plain, leg(false, t), leg(false, x), plain}, date);
    // One plain row and two transfers. The income legs that move along are not counted, nor is the
    // repeated ID.
    EXPECT_EQ(result.changed, 3);
    // The old times, 9:00 and 14:30, are lost: the new date replaces the whole timestamp.
    const QDateTime midnight = DbTypes::wallClock(date);
    EXPECT_EQ(field("OUTCOMINGS", plain, "CDATE").toDateTime(), midnight);
    EXPECT_EQ(field("OUTCOMINGS", untouched, "CDATE").toDateTime(), Day(2024, 6, 1));
    // A transfer keeps its date in three places, its own record and both legs, and they have to
    // stay equal.
    for (qint64 id : {t, x}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(field("TRANSFERS", id, "TR_DATETIME").toDateTime(), midnight);
        EXPECT_EQ(field("OUTCOMINGS", leg(false, id), "CDATE").toDateTime(), midnight);
        EXPECT_EQ(field("INCOMINGS", leg(true, id), "CDATE").toDateTime(), midnight);  // the other list too
    }
    expectConsistent();
}

TEST_F(BatchTest, NewAccountMovesRowsWithTheirTotalsAndTransferEnds) {
    const qint64 plain = expense(cash, "12.3456");
    const qint64 t = transfer(cash, card, "100");
    const qint64 x = transfer(cash, dollars, "300", true, "3.3");
    const qint64 savings = account(QStringLiteral("Копилка"));
    // This account was added after open(), so the account list is read again before the command is
    // given its ID.
    dm->tbAccounts().Requery();

    // The income leg of the transfer moves the destination; the expense leg stays.
    TBatchResult result = batch().SetAccount(TOperationKind::Incoming, {leg(true, t), leg(true, t)}, savings);
    // The same leg given twice is one change.
    EXPECT_EQ(result.changed, 1);
    // The account is stored in the transfer as well as in the leg, so both have to change; the
    // source end keeps its account.
    EXPECT_EQ(field("TRANSFERS", t, "DST_ACCNT_ID").toLongLong(), savings);
    EXPECT_EQ(field("TRANSFERS", t, "SRC_ACCNT_ID").toLongLong(), cash);
    EXPECT_EQ(field("OUTCOMINGS", leg(false, t), "ACCOUNT_ID").toLongLong(), cash);
    // The 100 leaves the income total of the card and turns up in that of the new account, so
    // nothing is lost or counted twice.
    EXPECT_EQ(total(card, true), Money());
    EXPECT_EQ(total(savings, true), M("100"));

    // A plain row and an exchange leg move, the exchange to another currency too.
    result = batch().SetAccount(TOperationKind::Outcoming, {plain, leg(false, x)}, euros);
    EXPECT_EQ(result.changed, 2);
    // Cash had 12.3456 + 100 + 300 in expenses; what remains is the leg of the transfer, which was
    // not selected.
    EXPECT_EQ(total(cash, false), M("100"));
    // 12.3456 + 300: the amounts move as they are, with no conversion between the currencies.
    EXPECT_EQ(total(euros, false), M("312.3456"));
    EXPECT_EQ(field("TRANSFERS", x, "SRC_ACCNT_ID").toLongLong(), euros);
    expectConsistent();
}

// A transfer has both its ends in one currency, so a leg can't follow to an account in another. An
// exchange can, as the test above shows, and so can a plain row.
TEST_F(BatchTest, NewAccountLeavesTransferLegsOutOfAnotherCurrencyAlone) {
    const qint64 plain = expense(cash, "5");
    const qint64 t = transfer(cash, card, "100");
    // The expense leg would join dollars to roubles: left alone; the plain row still moves.
    const TBatchResult result =
        batch().SetAccount(TOperationKind::Outcoming, {leg(false, t), plain}, dollars);
    // The refused leg comes first in the selection, so this also shows that the batch goes on
    // after a skipped row.
    EXPECT_EQ(result.changed, 1);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(field("OUTCOMINGS", leg(false, t), "ACCOUNT_ID").toLongLong(), cash);
    EXPECT_EQ(field("TRANSFERS", t, "SRC_ACCNT_ID").toLongLong(), cash);
    // The row takes the new account and keeps its number: 5 roubles become 5 dollars.
    EXPECT_EQ(field("OUTCOMINGS", plain, "ACCOUNT_ID").toLongLong(), dollars);
    EXPECT_EQ(total(dollars, false), M("5"));
    EXPECT_TRUE(TBatchService::TransferCurrencyMessage(1, QStringLiteral("Доллары"))
                    .contains(QStringLiteral("«Доллары»")));
    expectConsistent();
}

TEST_F(BatchTest, RowsGoneMeanwhileAreCountedAndSkipped) {
    const qint64 plain = expense(cash, "5");
    // No row has the ID 999999, as if it had been deleted after the list was shown. It stands
    // first, so the row after it proves that the batch carries on.
    const TBatchResult result =
        batch().SetDate(TOperationKind::Outcoming, {999999, plain}, QDate(2025, 2, 1));
    EXPECT_EQ(result.changed, 1);
    // Counted apart from the skipped rows, which exist but can't take the change.
    EXPECT_EQ(result.missing, 1);
    expectConsistent();
}

// Each command runs over three rows, of which the database rejects the second. The first must keep
// its change, the second must be as before, the third must not be reached, and the totals must be
// right at the end all the same.
TEST_F(BatchTest, AFailureMidBatchKeepsEarlierRowsAndRecountsTheTotals) {
    struct Case {
        const char* name;
        // Amounts are stored in units of 1/10000, so 20000 is the row worth 2.00. The texts differ
        // in the event they wait for: an insert for repeat, an update of one column for the
        // others.
        const char* trigger;  // fails on the row worth 2.00
        std::function<void(TBatchService&, const QList<qint64>&)> run;
        std::function<void(qint64 first, qint64 second, qint64 third)> check;
    } cases[] = {
        {"repeat", "BEFORE INSERT ON OUTCOMINGS WHEN NEW.CVALUE = 20000",
         [](TBatchService& b, const QList<qint64>& ids) { b.RepeatRows(TOperationKind::Outcoming, ids); },
         [this](qint64, qint64, qint64) {
             // The copies carry the work date, so counting that date finds them without the
             // originals. Exactly one means that the first copy was kept and that neither of the
             // others was made.
             EXPECT_EQ(count(QStringLiteral("OUTCOMINGS"), QStringLiteral("CDATE = '2024-07-15 00:00:00'")),
                       1);
         }},
        {"date", "BEFORE UPDATE OF CDATE ON OUTCOMINGS WHEN NEW.CVALUE = 20000",
         [](TBatchService& b, const QList<qint64>& ids) {
             b.SetDate(TOperationKind::Outcoming, ids, QDate(2025, 3, 1));
         },
         [this](qint64 first, qint64 second, qint64 third) {
             // The first row keeps its new date although the batch failed, so rows are not undone
             // together.
             EXPECT_EQ(field("OUTCOMINGS", first, "CDATE").toDateTime(), Day(2025, 3, 1));
             EXPECT_EQ(field("OUTCOMINGS", second, "CDATE").toDateTime(), Day(2024, 6, 1));
             EXPECT_EQ(field("OUTCOMINGS", third, "CDATE").toDateTime(), Day(2024, 6, 1));
         }},
        {"account", "BEFORE UPDATE OF ACCOUNT_ID ON OUTCOMINGS WHEN NEW.CVALUE = 20000",
         [this](TBatchService& b, const QList<qint64>& ids) {
             b.SetAccount(TOperationKind::Outcoming, ids, card);
         },
         [this](qint64 first, qint64 second, qint64 third) {
             // As with the date: changed, undone, not reached.
             EXPECT_EQ(field("OUTCOMINGS", first, "ACCOUNT_ID").toLongLong(), card);
             EXPECT_EQ(field("OUTCOMINGS", second, "ACCOUNT_ID").toLongLong(), cash);
             EXPECT_EQ(field("OUTCOMINGS", third, "ACCOUNT_ID").toLongLong(), cash);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the rows and copies of the case before, so that each case starts with exactly
        // three expenses.
        exec(QStringLiteral("DELETE FROM OUTCOMINGS"));
        const qint64 first = expense(cash, "1");
        const qint64 second = expense(cash, "2");
        const qint64 third = expense(cash, "3");
        // Created after the three rows are stored: the trigger of the first case rejects any
        // insert worth 2.00 and would already stop the second expense() above.
        exec(QStringLiteral("CREATE TRIGGER FAIL_ROW %1 BEGIN SELECT RAISE(ABORT, 'отказ базы данных'); END")
                 .arg(QString::fromLatin1(c.trigger)));
        exec(QStringLiteral("UPDATE ACCOUNTS SET O_BALANCE = 999"));  // wrong before the batch
        TBatchService service(*dm);
        try {
            c.run(service, {first, second, third});
            // ADD_FAILURE records the failure and lets the test go on, while FAIL would leave it
            // with the trigger still in place and the remaining cases untried.
            ADD_FAILURE() << "the batch did not fail";
        } catch (const TBatchFailed& failure) {
            // The message has to name the ID of the row that failed, and below how many of the
            // rows were done before it.
            EXPECT_TRUE(failure.Message().contains(QStringLiteral("с кодом %1.").arg(second)))
                << failure.what();
            EXPECT_TRUE(failure.Message().contains(QStringLiteral("1 из 3"))) << failure.what();
            // The database error travels inside the batch error; rethrowing it shows that its type
            // was kept.
            EXPECT_THROW(std::rethrow_exception(failure.Cause()), DbError);
        }
        c.check(first, second, third);
        // A transaction left open here would swallow the statements of the next case.
        EXPECT_EQ(db().transactionDepth(), 0);
        // The next case reuses the name and has to store a row worth 2.00 itself.
        exec(QStringLiteral("DROP TRIGGER FAIL_ROW"));
        expectConsistent();  // recounted, although the totals were wrong before
    }
}
