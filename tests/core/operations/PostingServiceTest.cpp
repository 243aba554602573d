// Storing incomes, expenses, transfers, exchanges and debts with their running totals.
#include "../BooksFixture.h"
#include "core/operations/TPostingService.h"

namespace {

// Gives the tests three accounts in one currency, a dollar account, a contractor and builders for
// valid requests. A test takes such a request, changes the fields it is about, stores it through
// posting() and compares running totals, raw rows or a dump of the database. An id returned by a
// store goes back into the request when the same row is to be changed.
class PostingTest : public BooksFixture {
protected:
    PostingTest() {
        x = account(QStringLiteral("Наличные"));
        y = account(QStringLiteral("Карта"));
        z = account(QStringLiteral("Вклад"));
        usd = account(QStringLiteral("Доллары"), kUsd);
        contractor = exec(QStringLiteral("INSERT INTO CONTRACTORS (TITLE) VALUES ('Иван Петрович')"));
        open();  // the lists see the accounts
    }

    // Dates the operation 1 June 2024 and picks a category that fits opType: 1 for an income, 2
    // for an expense. An expense category in an income is refused, so callers that store incomes
    // pass 1. Id is left alone, which makes the store insert a new row.
    TOperation operation(qint64 accountId, const char* amount, int opType = 2) {
        TOperation op;
        op.UserId = 1;
        op.Date = Day(2024, 6, 1);
        op.AccountId = accountId;
        op.ArticleId = category(opType);
        op.Value = M(amount);
        return op;
    }

    // Both amounts start equal, as the two legs of a transfer must be. Exchange tests put their
    // own DstValue and Ratio over these where the two sides have to differ.
    TTransfer transfer(qint64 from, qint64 to, const char* amount) {
        TTransfer t;
        t.UserId = 1;
        t.Date = Day(2024, 6, 2);
        t.SrcAccountId = from;
        t.DstAccountId = to;
        t.SrcValue = M(amount);
        t.DstValue = t.SrcValue;
        return t;
    }

    // The refusal's message, or "stored" when the call went through.
    template <typename F>
    QString refusal(F store) {
        // Catches the service's own refusal and nothing else, so a database failure such as
        // DbError still escapes and fails the test. The word "stored" cannot be mistaken for a
        // refusal, whose messages are Russian sentences.
        try {
            store();
        } catch (const TOperationRefused& e) {
            return e.Message();
        }
        return QStringLiteral("stored");
    }

    // Builds a service from whatever dm is at the moment of the call. Tests call open() again or
    // reset dm halfway, and would otherwise carry on with a service made for the earlier session.
    TPostingService posting() { return TPostingService(*dm); }

    qint64 x = 0, y = 0, z = 0, usd = 0, contractor = 0;
};

}  // namespace

// Takes one expense through an insert and three changes, each touching a different field, and
// checks after every store that the old amount left the old account and the new amount reached the
// new one.
TEST_F(PostingTest, NewAndChangedRowsMoveTheRunningTotalsExactly) {
    // A new income of 0 is stored and moves nothing.
    const qint64 zero = posting().StoreOperation(TOperationKind::Incoming, operation(x, "0", 1));
    // The row itself has to be counted: a total of 0 looks the same whether an income of 0 was
    // stored or dropped.
    EXPECT_EQ(count(QStringLiteral("INCOMINGS"), QStringLiteral("ID = %1").arg(zero)), 1);
    EXPECT_EQ(total(x, true), Money());

    TOperation expense = operation(x, "100.25");
    expense.Comments = QStringLiteral("Продукты на неделю");
    // The returned id turns the later stores of this object into changes of the same row; without
    // it each would insert another expense.
    expense.Id = posting().StoreOperation(TOperationKind::Outcoming, expense);
    EXPECT_EQ(total(x, false), M("100.25"));
    // Only the date changes: the old amount comes off and goes back on.
    expense.Date = Day(2024, 6, 9);
    posting().StoreOperation(TOperationKind::Outcoming, expense);
    // Taking the old amount off without putting the new one on would leave 0 here, and the reverse
    // would leave 200.50.
    EXPECT_EQ(total(x, false), M("100.25"));
    // Moved to another account.
    expense.AccountId = y;
    posting().StoreOperation(TOperationKind::Outcoming, expense);
    // A move has to correct two accounts: x drops from 100.25 to 0 while y rises from 0 to 100.25.
    EXPECT_EQ(total(x, false), Money());
    EXPECT_EQ(total(y, false), M("100.25"));
    // A new amount on the same account.
    expense.Value = M("0.0001");
    // One unit of the stored money, so y goes 100.25 - 100.25 + 0.0001. A total kept in rounded
    // arithmetic would not come out exactly.
    posting().StoreOperation(TOperationKind::Outcoming, expense);
    EXPECT_EQ(total(y, false), M("0.0001"));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COMMENTS FROM OUTCOMINGS WHERE ID = %1").arg(expense.Id)).toString(),
        QStringLiteral("Продукты на неделю"));
    expectConsistent();
}

// Fills the optional fields too and reads the row back with plain SQL, so a field lost or swapped
// on the way to its column shows here even if the lists would hide it.
TEST_F(PostingTest, StoresEveryFieldOfAnOperation) {
    const qint64 item = exec(QStringLiteral("INSERT INTO ITEMS (TITLE, IS_GROUP) VALUES ('Молоко', 0)"));
    // Amount, quantity and price agree with each other: 3 × 80 = 240.
    TOperation op = operation(x, "240");
    op.ItemId = item;
    op.ContractorId = contractor;
    op.MeasureId = 3;
    op.Quantity = M("3");
    op.Price = M("80");
    // The apostrophe and the dashes would end or cut short a statement that had this text pasted
    // into it. Passed as a value, it must come back letter for letter.
    op.Comments = QStringLiteral("в «Пятёрочке»; ' OR 1=1 --");
    const qint64 id = posting().StoreOperation(TOperationKind::Outcoming, op);
    DbStatement q =
        db().prepare(QStringLiteral("SELECT USER_ID, CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID, ITEM_ID, "
                                    "CONTRACTOR_ID, QUANTITY, MEASURE_ID, PRICE, "
                                    "TRANSFER_ID, COMMENTS FROM OUTCOMINGS WHERE ID = :ID"));
    q.bindInt(QStringLiteral("ID"), id);
    ASSERT_TRUE(q.next());
    // The indexes follow the column order of the SELECT above, so a column added in the middle
    // shifts the checks after it.
    EXPECT_EQ(q.int64(0), 1);
    EXPECT_EQ(q.text(1), QStringLiteral("2024-06-01 00:00:00"));
    EXPECT_EQ(q.money(2), M("240"));
    EXPECT_EQ(q.int64(3), x);
    EXPECT_EQ(q.int64(4), op.ArticleId);
    EXPECT_EQ(q.int64(5), item);
    EXPECT_EQ(q.int64(6), contractor);
    EXPECT_EQ(q.money(7), M("3"));
    EXPECT_EQ(q.int64(8), 3);
    EXPECT_EQ(q.money(9), M("80"));
    // An empty TRANSFER_ID is what tells an operation of its own from a leg of a transfer or
    // exchange; a row with the field filled can't be changed through StoreOperation.
    EXPECT_TRUE(q.isNull(10));
    EXPECT_EQ(q.text(11), op.Comments);
    q.reset();
}

// Follows what a store does to the session around it: the position of the lists, the period
// statistics and the preset accounts.
TEST_F(PostingTest, AfterStoringTheListsStandOnTheRowAndTheStatisticsFollow) {
    // June holds the date that operation() gives its rows, so the amounts below count as movements
    // within the period.
    dm->SetPeriod(QDate(2024, 6, 1), QDate(2024, 6, 30));
    // z takes part in none of the stores below, so a list that jumped to the posted account would
    // be noticed.
    ASSERT_TRUE(dm->tbAccounts().LocateById(z));
    posting().StoreOperation(TOperationKind::Incoming, operation(y, "5", 1));
    const qint64 id = posting().StoreOperation(TOperationKind::Incoming, operation(x, "700", 1));
    EXPECT_EQ(dm->tbIncomings().CurrentId(), id);
    EXPECT_EQ(dm->tbAccounts().CurrentId(), z);  // the accounts keep their row
    EXPECT_EQ(accountField(x, "IN2").value<Money>(), M("700"));
    EXPECT_EQ(accountField(x, "CUR_BALANCE").value<Money>(), M("700"));
    // The total spans the accounts: 5 on y and 700 on x.
    EXPECT_EQ(dm->IncomingsTotal(), M("705"));
    // The preset account of the next income, also after a restart of the session.
    EXPECT_EQ(vars().DefIncomingAccountId(), x);
    // Expenses have a preset of their own. This one goes to y, and the income preset must still be
    // x at the end.
    posting().StoreOperation(TOperationKind::Outcoming, operation(y, "1"));
    EXPECT_EQ(vars().DefOutcomingAccountId(), y);
    // With the session and the variables both dropped, the last two checks cannot lean on values
    // held by the objects used so far.
    dm.reset();
    sandbox.resetVariables();
    EXPECT_EQ(vars().DefIncomingAccountId(), x);
    EXPECT_EQ(vars().DefOutcomingAccountId(), y);
}

// Each case spoils a valid request in one respect and expects the exact message. The requests are
// built inside the lambdas and run in the loop at the end, where a refusal must also leave no
// transaction open and, over the whole table, no trace in the database.
TEST_F(PostingTest, RefusesWhatCannotBeStored) {
    // Stores a real transfer to get an income row that is one of its legs. It is the newest income
    // at this point, so MAX(ID) finds it.
    const qint64 leg = [&] {
        posting().StoreTransfer(transfer(x, y, "5"));
        return scalar(QStringLiteral("SELECT MAX(ID) FROM INCOMINGS")).toLongLong();
    }();
    // Taken after the transfer above, whose rows belong to the state that the refusals must leave
    // untouched.
    const QString before = dump();
    // Hands each case a fresh income of 10 on x and lets it alter a copy, so one case cannot
    // affect the next.
    auto op = [&](auto change) {
        TOperation o = operation(x, "10", 1);
        change(o);
        return o;
    };
    // The calls are kept as functions because they have to run inside refusal(); called while the
    // table is being built, the first exception would end the test.
    struct Case {
        QString expected;
        std::function<void()> store;
    } cases[] = {
        {QStringLiteral("Необходимо заполнить поле Счет."),
         [&] {
             // -1 stands for an account not chosen and is reported as an empty field. The id 999
             // further down is filled in but has no row, and gets a different message.
             posting().StoreOperation(TOperationKind::Incoming, op([](TOperation& o) { o.AccountId = -1; }));
         }},
        {QStringLiteral("Необходимо заполнить поле Статья."),
         [&] {
             posting().StoreOperation(TOperationKind::Incoming, op([](TOperation& o) { o.ArticleId = -1; }));
         }},
        {QStringLiteral("Необходимо заполнить поле Дата."),
         [&] {
             posting().StoreOperation(TOperationKind::Incoming,
                                      op([](TOperation& o) { o.Date = QDateTime(); }));
         }},
        {QStringLiteral("Необходимо заполнить поле Контрагент."),
         [&] { posting().StoreDebt(TDebtKind::Received, op([](TOperation&) {})); }},
        {QStringLiteral("Необходимо заполнить поле Со счета."),
         [&] {
             TTransfer t = transfer(x, y, "1");
             t.SrcAccountId = -1;
             posting().StoreTransfer(t);
         }},
        {QStringLiteral("Необходимо заполнить поле На счет."),
         [&] {
             // The missing target is tried through StoreExchange, while the missing source above
             // goes through StoreTransfer.
             TTransfer t = transfer(x, y, "1");
             t.DstAccountId = -1;
             posting().StoreExchange(t);
         }},
        // An expense category in an income, the transfer category in an expense.
        {QStringLiteral("Статья «Продукты питания» не относится к доходам."),
         [&] {
             posting().StoreOperation(TOperationKind::Incoming, op([&](TOperation& o) {
                                          o.ArticleId = category(2, "Продукты питания");
                                      }));
         }},
        {QStringLiteral("Статья «Перевод между счетами» не относится к расходам."),
         [&] {
             // An ordinary expense can't take the category that marks the legs of transfers.
             posting().StoreOperation(TOperationKind::Outcoming, op([&](TOperation& o) {
                                          o.ArticleId = special(BuiltinArticles::kTransfer);
                                      }));
         }},
        {QStringLiteral("Счет с кодом 999 не найден в базе данных."),
         [&] {
             posting().StoreOperation(TOperationKind::Incoming, op([](TOperation& o) { o.AccountId = 999; }));
         }},
        {QStringLiteral("Указанная запись не существует"),
         [&] { posting().StoreOperation(TOperationKind::Incoming, op([](TOperation& o) { o.Id = 999; })); }},
        {QStringLiteral(
             "Эта запись — часть переноса средств или обмена валюты. Измените саму операцию целиком."),
         [&] { posting().StoreOperation(TOperationKind::Incoming, op([&](TOperation& o) { o.Id = leg; })); }},
        {QStringLiteral(
             "Перенос средств возможен только между счетами в одной валюте. Для счетов в разных валютах "
             "воспользуйтесь обменом валюты."),
         [&] { posting().StoreTransfer(transfer(x, usd, "1")); }},
        {QStringLiteral("Курс обмена не может быть равен нулю."),
         [&] {
             TTransfer t = transfer(x, usd, "1");
             t.Ratio = 0;
             posting().StoreExchange(t);
         }},
        {QStringLiteral("Курс обмена должен быть больше нуля, а указан отрицательный."),
         [&] {
             // The amounts are valid and not zero, which leaves the sign of the rate as the reason
             // for the refusal.
             TTransfer t = transfer(x, usd, "100");
             t.Ratio = -1;
             t.DstValue = M("100");
             posting().StoreExchange(t);
         }},
        {QStringLiteral("Сумма получения не может быть равна нулю, когда сумма обмена не равна нулю."),
         [&] {
             // The rate is positive and passes the checks on the rate itself, but 100 divided by
             // 1e300 is far below 0.0001, so the received amount is 0 while the paid one is not.
             TTransfer t = transfer(x, usd, "100");
             t.Ratio = 1e300;
             t.DstValue = Money();
             posting().StoreExchange(t);
         }},
        {QStringLiteral(
             "Цена, умноженная на количество, превышает 922 337 203 685 477,5807. Уменьшите цену или "
             "количество."),
         [&] {
             // Price times quantity is 10^12 × 10^6 = 10^18, over the limit of about 9.2 × 10^14.
             // The operation's own value is still 10, so the product alone causes the refusal.
             posting().StoreOperation(TOperationKind::Outcoming, op([](TOperation& o) {
                                          o.Price = M("1000000000000");
                                          o.Quantity = M("1000000");
                                      }));
         }},
        // Dollars at 90 roubles: the value in the main currency does not fit.
        {QStringLiteral("Сумма в основной валюте по счету «Доллары» превысила бы 922 337 203 685 477,5807. "
                        "Операцию сохранить нельзя: уменьшите сумму или проверьте курс валюты счета."),
         [&] {
             // 10^14 dollars fit as an amount, but at 90 roubles they make 9 × 10^15, about ten
             // times the limit.
             posting().StoreOperation(TOperationKind::Incoming, op([&](TOperation& o) {
                                          o.AccountId = usd;
                                          o.Value = M("100000000000000");
                                      }));
         }},
    };
    // The transaction is checked after each case, since one left open would change the conditions
    // for the cases after it.
    for (const Case& k : cases) {
        EXPECT_EQ(refusal(k.store), k.expected);
        EXPECT_FALSE(db().inTransaction());
    }
    EXPECT_EQ(dump(), before);
}

// Each account's totals and balance stay amounts: what would carry them past the largest
// amount is refused, whichever way the amount arrives, and nothing of it is stored.
TEST_F(PostingTest, RefusesWhatWouldCarryARunningTotalPastTheLargestAmount) {
    // The largest 64-bit signed integer, 9223372036854775807, counted in units of 0.0001.
    const QString max = QStringLiteral("922337203685477.5807");
    TOperation full = operation(x, "0", 1);
    full.Value = *Money::parse(max);
    posting().StoreOperation(TOperationKind::Incoming, full);
    // Fills two accounts at once: the expenses of y and the incomes of z both reach the limit.
    posting().StoreTransfer(transfer(y, z, "922337203685477.5807"));
    // Brings the balance of x down to the limit minus 5, so the first case below would fit as a
    // balance. It is refused because the income total of x is full on its own. The id is kept for
    // the last case.
    const qint64 small = posting().StoreOperation(TOperationKind::Outcoming, operation(x, "5"));
    const QString before = dump();
    // One wording serves incomes, expenses and transfers; the account named is the one that has no
    // room, which for the transfer from x to z is the target.
    const QString overflow = QStringLiteral(
        "Остаток счета «%1» превысил бы 922 337 203 685 477,5807 по модулю. "
        "Операцию сохранить нельзя: уменьшите сумму.");
    struct Case {
        QString expected;
        std::function<void()> store;
    } cases[] = {
        {overflow.arg(QStringLiteral("Наличные")),
         [&] { posting().StoreOperation(TOperationKind::Incoming, operation(x, "0.0001", 1)); }},
        // The balance of Карта is −max: one more expense cannot be held.
        {overflow.arg(QStringLiteral("Карта")),
         [&] { posting().StoreOperation(TOperationKind::Outcoming, operation(y, "0.0001")); }},
        {overflow.arg(QStringLiteral("Вклад")), [&] { posting().StoreTransfer(transfer(x, z, "1")); }},
        // A changed expense moved to the account whose expenses are full.
        {overflow.arg(QStringLiteral("Карта")),
         [&] {
             // Under the id of the expense of 5 on x, this moves it to y with an amount of 1.
             // Although x would be relieved, y has no room left, and the old row must stay as it
             // was.
             TOperation changed = operation(y, "1");
             changed.Id = small;
             posting().StoreOperation(TOperationKind::Outcoming, changed);
         }},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(refusal(k.store), k.expected);
        EXPECT_FALSE(db().inTransaction());
    }
    EXPECT_EQ(dump(), before);
    // The check returns a list of problems; an empty one shows that the books still add up with
    // totals standing at the limit.
    EXPECT_EQ(InvariantCheck::Run(db()), QStringList());
}

// Breaks off stores at three depths: by an outer transaction that is not committed, by a failing
// total and by a failing second leg. The database must look the same after all of them.
TEST_F(PostingTest, AFailureRollsBackTheRowWithItsTotals) {
    // The dialog's own transaction: a cancelled dialog leaves nothing behind.
    const QString before = dump();
    {
        // Leaving the block without a commit rolls everything back. That works because the stores
        // join this transaction and do not commit on their own.
        DbTransaction dialog(db());
        posting().StoreOperation(TOperationKind::Outcoming, operation(x, "15"));
        posting().StoreTransfer(transfer(x, y, "3"));
        // Both stores are visible inside the transaction: 15 for the expense and 3 for the
        // transfer's expense leg.
        EXPECT_EQ(total(x, false), M("18"));
    }
    EXPECT_EQ(dump(), before);

    // The running total refuses to move: the row is not stored either; also for a
    // transfer whose header was already written when its second leg failed.
    exec(QStringLiteral(
        "CREATE TEMP TRIGGER no_totals BEFORE UPDATE ON ACCOUNTS WHEN NEW.O_BALANCE <> OLD.O_BALANCE "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // The trigger lets through updates that leave O_BALANCE alone and stops those that move it.
    // The failure arrives as DbError, not as a refusal, so callers can tell the two apart.
    EXPECT_THROW(posting().StoreOperation(TOperationKind::Outcoming, operation(x, "15")), DbError);
    // Has to go before the next part: a transfer also moves the expense total of x and would fail
    // there instead of at its income leg.
    exec(QStringLiteral("DROP TRIGGER no_totals"));
    exec(QStringLiteral(
        "CREATE TEMP TRIGGER no_legs BEFORE INSERT ON INCOMINGS BEGIN SELECT RAISE(ABORT, 'disk full'); "
        "END"));
    EXPECT_THROW(posting().StoreTransfer(transfer(x, y, "3")), DbError);
    EXPECT_THROW(posting().StoreExchange(transfer(x, usd, "3")), DbError);
    exec(QStringLiteral("DROP TRIGGER no_legs"));
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(db().inTransaction());
    expectConsistent();
}

// Follows one transfer from its insert through a change of amount, target, owner and date to the
// loss of a leg, comparing the header, both legs and the totals at each stage.
TEST_F(PostingTest, ATransferIsAHeaderWithTwoAgreeingLegs) {
    TTransfer t = transfer(x, y, "50");
    t.DstValue = M("49");  // a transfer always puts on what it takes off
    // Overruled like the target amount: the header is expected to hold a ratio of 1.
    t.Ratio = 3;
    t.Comments = QStringLiteral("Пополнение карты");
    t.Id = posting().StoreTransfer(t);
    DbStatement h = db().prepare(
        QStringLiteral("SELECT SRC_VALUE, DST_VALUE, SRC_DST_RATIO FROM TRANSFERS WHERE ID = :ID"));
    h.bindInt(QStringLiteral("ID"), t.Id);
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.money(0), M("50"));
    EXPECT_EQ(h.money(1), M("50"));
    EXPECT_EQ(h.real(2), 1.0);
    h.reset();
    const qint64 article = special(BuiltinArticles::kTransfer);
    // CVALUE is compared as stored, in units of 0.0001, so 50 is 500000.
    EXPECT_EQ(
        count(QStringLiteral("OUTCOMINGS"),
              QStringLiteral("TRANSFER_ID = %1 AND ACCOUNT_ID = %2 AND CVALUE = 500000 AND ARTICLE_ID = %3")
                  .arg(t.Id)
                  .arg(x)
                  .arg(article)),
        1);
    EXPECT_EQ(count(QStringLiteral("INCOMINGS"),
                    QStringLiteral("TRANSFER_ID = %1 AND ACCOUNT_ID = %2 AND ARTICLE_ID = %3")
                        .arg(t.Id)
                        .arg(y)
                        .arg(article)),
              1);
    EXPECT_EQ(total(x, false), M("50"));
    EXPECT_EQ(total(y, true), M("50"));
    // The lists stand on the legs.
    EXPECT_EQ(dm->tbIncomings().CurrentValue(QStringLiteral("TRANSFER_ID")).toLongLong(), t.Id);
    EXPECT_EQ(dm->tbOutcomings().CurrentValue(QStringLiteral("TRANSFER_ID")).toLongLong(), t.Id);
    expectConsistent();

    // Changed: 70.55 to Z, another date and owner; both legs follow the transfer.
    const qint64 masha = user(QStringLiteral("masha"));
    // DstValue in t is still 49 here, yet both legs must come out at 70.55, because a transfer
    // takes its amount from the source side.
    t.SrcValue = M("70.55");
    t.DstAccountId = z;
    t.UserId = masha;
    t.Date = DbTypes::wallClock(QDate(2024, 7, 1), QTime(9, 30));
    // The same id comes back: the header is changed in place and not replaced by a new one.
    EXPECT_EQ(posting().StoreTransfer(t), t.Id);
    EXPECT_EQ(total(x, false), M("70.55"));
    // The former target loses its 50 although the request no longer mentions y; the store has to
    // learn it from the old leg.
    EXPECT_EQ(total(y, true), Money());
    EXPECT_EQ(total(z, true), M("70.55"));
    EXPECT_EQ(
        count(QStringLiteral("INCOMINGS"),
              QStringLiteral("TRANSFER_ID = %1 AND ACCOUNT_ID = %2 AND CVALUE = 705500 AND USER_ID = %3 AND "
                             "CDATE = '2024-07-01 09:30:00'")
                  .arg(t.Id)
                  .arg(z)
                  .arg(masha)),
        1);
    expectConsistent();

    // A transfer of 0 stores both legs and moves nothing.
    posting().StoreTransfer(transfer(y, z, "0"));
    // One income leg belongs to the changed transfer and one to the transfer of 0. A third would
    // mean that the change had inserted a new leg.
    EXPECT_EQ(count(QStringLiteral("INCOMINGS"), QStringLiteral("TRANSFER_ID IS NOT NULL")), 2);
    EXPECT_EQ(total(z, true), M("70.55"));
    expectConsistent();

    // A transfer that lost a leg is not patched up silently.
    exec(QStringLiteral("DELETE FROM INCOMINGS WHERE TRANSFER_ID = %1").arg(t.Id));
    EXPECT_EQ(refusal([&] { posting().StoreTransfer(t); }),
              QStringLiteral(
                  "Операция повреждена: у нее не две части (расход и доход), как должно быть. Удалите ее "
                  "и введите заново."));
}

// Unlike a transfer, an exchange stores the two amounts and the rate as given.
TEST_F(PostingTest, AnExchangeKeepsItsTwoAmounts) {
    // The figures agree at first: 6100 / 30.5 = 200.
    TTransfer e = transfer(x, usd, "6100");
    e.DstValue = M("200");
    e.Ratio = 30.5;
    e.Id = posting().StoreExchange(e);
    EXPECT_EQ(total(x, false), M("6100"));
    EXPECT_EQ(total(usd, true), M("200"));
    const qint64 article = special(BuiltinArticles::kExchange);
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS"),
                    QStringLiteral("TRANSFER_ID = %1 AND ARTICLE_ID = %2 AND CVALUE = "
                                   "61000000")
                        .arg(e.Id)
                        .arg(article)),
              1);
    EXPECT_EQ(count(QStringLiteral("INCOMINGS"),
                    QStringLiteral("TRANSFER_ID = %1 AND ARTICLE_ID = %2 AND CVALUE = 2000000")
                        .arg(e.Id)
                        .arg(article)),
              1);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT SRC_DST_RATIO FROM TRANSFERS WHERE ID = %1").arg(e.Id)).toDouble(),
        30.5);
    // To the same account, or between two accounts of one currency: accepted.
    posting().StoreExchange(transfer(x, x, "10"));
    posting().StoreExchange(transfer(x, y, "10"));
    // Changed: the legs keep their category.
    e.DstValue = M("199.99");
    posting().StoreExchange(e);
    EXPECT_EQ(total(usd, true), M("199.99"));
    // Three exchanges were made, and the changed one still has its single income leg.
    EXPECT_EQ(count(QStringLiteral("INCOMINGS"), QStringLiteral("ARTICLE_ID = %1").arg(article)), 3);
    expectConsistent();
}

TEST_F(PostingTest, WithoutTheSpecialCategoriesNothingIsStored) {
    // Takes away the categories of transfers, exchanges and given debts, and leaves those of the
    // other three debt kinds.
    exec(QStringLiteral("DELETE FROM ARTICLES WHERE UID IN (:T, :X, :D)"),
         {{QStringLiteral("T"), BuiltinArticles::kTransfer},
          {QStringLiteral("X"), BuiltinArticles::kExchange},
          {QStringLiteral("D"), BuiltinArticles::kDebtOutcoming}});
    // Opened again so that the session works from the reduced table of categories.
    open();
    const QString before = dump();
    EXPECT_EQ(refusal([&] { posting().StoreTransfer(transfer(x, y, "1")); }),
              QStringLiteral(
                  "В базе данных нет статьи «Перевод между счетами» (%1). Перенос средств сохранить нельзя.")
                  .arg(BuiltinArticles::kTransfer));
    EXPECT_EQ(refusal([&] { posting().StoreExchange(transfer(x, usd, "1")); }),
              QStringLiteral("В базе данных нет статьи «Обмен валюты» (%1). Обмен валюты сохранить нельзя.")
                  .arg(BuiltinArticles::kExchange));
    TOperation debt = operation(x, "1");
    // Without a contractor the debt would be refused for that field, before or instead of the
    // missing category.
    debt.ContractorId = contractor;
    EXPECT_EQ(refusal([&] { posting().StoreDebt(TDebtKind::Given, debt); }),
              QStringLiteral("В базе данных нет статьи «Выданный займ». Операцию сохранить нельзя."));
    // Compared before the last store, which succeeds and therefore changes the dump.
    EXPECT_EQ(dump(), before);
    // The other debts still work.
    EXPECT_EQ(refusal([&] { posting().StoreDebt(TDebtKind::Received, debt); }), QStringLiteral("stored"));
}

TEST_F(PostingTest, DebtsAreIncomesAndExpensesWithTheirCategory) {
    // Direction follows the money: received and returned sums come in and are incomes, repaid and
    // given ones go out and are expenses.
    struct Case {
        TDebtKind kind;
        const QString& uid;
        bool income;
    } cases[] = {
        {TDebtKind::Received, BuiltinArticles::kDebtIncoming, true},
        {TDebtKind::Repaid, BuiltinArticles::kRetDebtIncoming, false},
        {TDebtKind::Given, BuiltinArticles::kDebtOutcoming, false},
        {TDebtKind::Returned, BuiltinArticles::kRetDebtOutcoming, true},
    };
    for (const Case& k : cases) {
        // A new account for each kind lets the totals start at 0. The this-> is needed because the
        // variable being declared already hides the method of the same name.
        const qint64 account = this->account(QStringLiteral("Счёт для займа"));
        TOperation op = operation(account, "1000");
        // Deliberately a category of the opposite direction, which StoreOperation would refuse.
        // StoreDebt has to replace it by the one that belongs to the kind.
        op.ArticleId = category(k.income ? 2 : 1);  // ignored: the debt decides
        op.ContractorId = contractor;
        // Debts carry no quantity: the 5 given here must end up as NULL in the row.
        op.Quantity = M("5");
        const qint64 id = posting().StoreDebt(k.kind, op);
        const QString table = k.income ? QStringLiteral("INCOMINGS") : QStringLiteral("OUTCOMINGS");
        EXPECT_EQ(count(table, QStringLiteral(
                                   "ID = %1 AND ARTICLE_ID = %2 AND CONTRACTOR_ID = %3 AND QUANTITY IS NULL")
                                   .arg(id)
                                   .arg(special(k.uid))
                                   .arg(contractor)),
                  1)
            << k.uid.toStdString();
        EXPECT_EQ(total(account, k.income), M("1000"));
        EXPECT_EQ(k.income ? vars().DefIncomingAccountId() : vars().DefOutcomingAccountId(), account);
        EXPECT_EQ(TPostingService::KindOf(k.kind),
                  k.income ? TOperationKind::Incoming : TOperationKind::Outcoming);
        // A stored debt is an ordinary row of its table: the income or expense dialog changes it.
        op.Id = id;
        // Here the category given does count, so the debt's own one is set explicitly; the
        // opposite one from above would be refused.
        op.ArticleId = special(k.uid);
        op.Quantity.reset();
        op.Value = M("999.99");
        posting().StoreOperation(TPostingService::KindOf(k.kind), op);
        EXPECT_EQ(total(account, k.income), M("999.99"));
    }
    expectConsistent();
}

// Tries own, shared and foreign accounts as an ordinary user, then a foreign pair as
// administrator.
TEST_F(PostingTest, AUserPostsOnlyToOwnAndSharedAccountsAnAdministratorToAny) {
    const qint64 masha = user(QStringLiteral("masha"));
    const qint64 petya = user(QStringLiteral("petya"));
    const qint64 mashas = account(QStringLiteral("Карта Маши"), kRub, Money(), masha);
    const qint64 petyas = account(QStringLiteral("Карта Пети"), kRub, Money(), petya);
    const QString foreign = QStringLiteral(
        "Счет «Карта Пети» принадлежит другому пользователю: операции по нему "
        "может вводить только его владелец или администратор.");
    open(masha, false);
    // operation() files its rows under user 1; this puts the acting user in as the owner of the
    // row.
    auto as = [&](qint64 owner, TOperation op) {
        op.UserId = owner;
        return op;
    };
    EXPECT_EQ(refusal([&] {
                  posting().StoreOperation(TOperationKind::Outcoming, as(masha, operation(mashas, "10")));
              }),
              "stored");
    EXPECT_EQ(
        refusal([&] { posting().StoreOperation(TOperationKind::Outcoming, as(masha, operation(x, "1"))); }),
        "stored")
        << "an account without an owner is everybody's";
    // Counted after the two permitted expenses, so that what follows must add nothing to them.
    const qint64 before = count(QStringLiteral("OUTCOMINGS"));
    EXPECT_EQ(refusal([&] {
                  posting().StoreOperation(TOperationKind::Outcoming, as(masha, operation(petyas, "5")));
              }),
              foreign);
    TTransfer t = transfer(mashas, petyas, "3");
    t.UserId = masha;
    EXPECT_EQ(refusal([&] { posting().StoreTransfer(t); }), foreign);
    // Puts the foreign account on the paying side. Together with the call before, both ends are
    // checked, once as a transfer and once as an exchange.
    std::swap(t.SrcAccountId, t.DstAccountId);
    EXPECT_EQ(refusal([&] { posting().StoreExchange(t); }), foreign);
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS")), before);
    EXPECT_EQ(count(QStringLiteral("TRANSFERS")), 0);
    EXPECT_EQ(total(petyas, false), Money());
    // Her list of accounts shows what she may use.
    QList<qint64> listed;
    for (int r = 0; r < dm->tbAccounts().RowCount(); ++r)
        listed << dm->tbAccounts().IdAt(r);
    EXPECT_TRUE(listed.contains(mashas) && listed.contains(x));
    EXPECT_FALSE(listed.contains(petyas));

    // The same pair of accounts that was refused to Masha goes through for an administrator.
    open(1, true);
    EXPECT_EQ(refusal([&] { posting().StoreTransfer(transfer(mashas, petyas, "3")); }), "stored");
}
