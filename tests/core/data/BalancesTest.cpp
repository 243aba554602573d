// Account balances, period statistics, filters and the shared datasets of the data module.
#include "../BooksFixture.h"

#include <QSignalSpy>

namespace {

// Checks the sums the data module shows: account fields, list footers, and the rows of the income
// and expense lists under different periods, users, currencies and hidden transfers. A test writes
// accounts and operations through the helpers of BooksFixture, usually recounts the running
// totals, sets a period and reads the results back. Account fields are compared as text through
// field(), list rows as Money through listed(). The footers test takes its expected sums from a
// separate SQL query instead of fixed numbers.
class BalancesTest : public BooksFixture {
protected:
    // A money field of tbAccounts as text, "null" for a null value.
    QString field(qint64 accountId, const char* name) {
        // An invalid variant stands for "no such records" and must stay apart from a zero sum,
        // which reads "0.00". Amounts are rounded to two decimals here, so a test that needs the
        // exact value takes accountField() instead.
        QVariant v = accountField(accountId, name);
        return v.isValid() ? v.value<Money>().toString(2) : QStringLiteral("null");
    }

    // Returns the amounts in the order of the rows, so a caller can check the sorting as well as
    // the contents.
    std::vector<Money> listed(TQueryModel& list) {
        std::vector<Money> values;
        for (int r = 0; r < list.RowCount(); ++r)
            values.push_back(list.Value(r, QStringLiteral("CVALUE")).value<Money>());
        return values;
    }
};

}  // namespace

TEST_F(BalancesTest, AccountFieldsFollowThePeriod) {
    // The example of the bookkeeping rules: 100.00 at the start, 50.00 earned before the
    // period, 20.00 earned and 30.00 spent within it.
    const qint64 a = account(QStringLiteral("Кошелёк"), kRub, M("100"));
    row(true, a, M("50"), Day(2024, 2, 10));
    row(true, a, M("20"), Day(2024, 3, 15));
    row(false, a, M("30"), Day(2024, 3, 20));
    dm->RecalcAccountBalances();
    // In the fields below, the suffix 1 means before the period and 2 means within it. Start: 100
    // + 50 = 150. Change: 20 - 30 = -10. End: 150 - 10 = 140.
    dm->SetPeriod(QDate(2024, 3, 1), QDate(2024, 3, 31));
    EXPECT_EQ(field(a, "IN1"), "50.00");
    // No expense lies before March, so the field is null and not zero; the balance at the start
    // still comes out as 150.00.
    EXPECT_EQ(field(a, "OUT1"), "null");
    EXPECT_EQ(field(a, "IN2"), "20.00");
    EXPECT_EQ(field(a, "OUT2"), "30.00");
    EXPECT_EQ(field(a, "START_PERIOD_BALANCE"), "150.00");
    EXPECT_EQ(field(a, "DIF"), "-10.00");
    EXPECT_EQ(field(a, "END_PERIOD_BALANCE"), "140.00");
    EXPECT_EQ(field(a, "CUR_BALANCE"), "140.00");
    EXPECT_EQ(field(a, "CUR_BALANCE_MAIN"), "140.00");
    // The fields with a leading underscore hold plain floating-point numbers in the main currency.
    // The account is in that currency, so the number equals IN1, and a missing sum stays invalid
    // here too.
    EXPECT_EQ(accountField(a, "_IN1").toDouble(), 50.0);
    EXPECT_FALSE(accountField(a, "_OUT1").isValid());
    EXPECT_EQ(accountField(a, "CURRENCY").toString(), QStringLiteral("Российский рубль"));
    EXPECT_EQ(accountField(a, "CURRENCY_SHORT").toString(), QStringLiteral("руб."));

    // The period is the session's: set there (as the windows do), the lists follow it once.
    QSignalSpy changed(&dm->Session(), &TSession::PeriodChanged);
    // February holds only the income of the 10th. It moves from IN1 to IN2, and IN1 becomes null
    // because nothing is earlier.
    dm->Session().SetPeriod(QDate(2024, 2, 1), QDate(2024, 2, 29));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(dm->PeriodFrom(), QDate(2024, 2, 1));
    EXPECT_EQ(field(a, "IN2"), "50.00");
    EXPECT_EQ(field(a, "IN1"), "null");
    EXPECT_EQ(dm->tbIncomings().RowCount(), 1);
    dm->SetPeriod(QDate(2024, 2, 1), QDate(2024, 2, 29));  // the same: read again, no change told
    EXPECT_EQ(changed.count(), 1);
    // Two invalid dates remove the period. That is a change, so the signal comes a second time and
    // both incomes are listed again.
    dm->SetPeriod(QDate(), QDate());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(dm->tbIncomings().RowCount(), 2);
}

TEST_F(BalancesTest, BoundsDecideWhatIsBeforeAndWithinThePeriod) {
    // Within March the account earns 20 and spends 30 + 7 = 37, so it goes from 100 + 50 = 150 to
    // 150 + 20 - 37 = 133. Over all the time it earns 50 + 20 + 1000 = 1070 and ends at 100 + 1070
    // - 37 = 1133.
    const qint64 a = account(QStringLiteral("Карта"), kRub, M("100"));
    // An account whose currency is gone: its records count nowhere.
    const qint64 orphan = account(QStringLiteral("Без валюты"), -1, M("5"));
    row(true, a, M("50"), Day(2024, 2, 10));
    row(true, a, M("20"), Day(2024, 3, 1));                                        // on the start bound
    row(false, a, M("30"), Day(2024, 3, 31));                                      // on the end bound
    // The end bound is a whole day: a record at 18:45 still belongs to the period, while the one
    // of 1 April does not.
    row(false, a, M("7"), DbTypes::wallClock(QDate(2024, 3, 31), QTime(18, 45)));  // the end day, later on
    row(true, a, M("1000"), Day(2024, 4, 1));
    // The lists show this record, which is why 3 stands among the expected incomes, but it adds
    // nothing to the sums of the other account.
    row(true, orphan, M("3"), Day(2024, 3, 10));
    dm->RecalcAccountBalances();

    // An invalid date is an open bound. "0.00" before the period goes with an open start, where
    // nothing can be earlier; "null" means that a lookup was made and found no record.
    struct Case {
        QDate from, to;
        const char *in1, *out1, *in2, *out2, *startBalance, *endBalance;
        std::vector<Money> incomes, expenses;  // what the lists show, by date
    } cases[] = {
        {QDate(2024, 3, 1),
         QDate(2024, 3, 31),
         "50.00",
         "null",
         "20.00",
         "37.00",
         "150.00",
         "133.00",
         {M("20"), M("3")},
         {M("30"), M("7")}},
        // All the time: nothing before, everything within.
        {QDate(),
         QDate(),
         "0.00",
         "0.00",
         "1070.00",
         "37.00",
         "100.00",
         "1133.00",
         {M("50"), M("20"), M("3"), M("1000")},
         {M("30"), M("7")}},
        // One bound only: the statistics honour it, the lists show everything.
        {QDate(2024, 3, 1),
         QDate(),
         "50.00",
         "null",
         "1020.00",
         "37.00",
         "150.00",
         "1133.00",
         {M("50"), M("20"), M("3"), M("1000")},
         {M("30"), M("7")}},
        {QDate(),
         QDate(2024, 3, 31),
         "0.00",
         "0.00",
         "70.00",
         "37.00",
         "100.00",
         "133.00",
         {M("50"), M("20"), M("3"), M("1000")},
         {M("30"), M("7")}},
        // A period after everything but one: the lookups find nothing.
        {QDate(2024, 4, 2),
         QDate(2024, 5, 1),
         "1070.00",
         "37.00",
         "null",
         "null",
         "1133.00",
         "1133.00",
         {},
         {}},
    };
    for (const Case& k : cases) {
        // Names the period in every failure message of this round. An open bound prints as
        // nothing, as in " .. 2024-03-31".
        SCOPED_TRACE(QStringLiteral("%1 .. %2")
                         .arg(k.from.toString(Qt::ISODate), k.to.toString(Qt::ISODate))
                         .toStdString());
        dm->SetPeriod(k.from, k.to);
        EXPECT_EQ(field(a, "IN1"), k.in1);
        EXPECT_EQ(field(a, "OUT1"), k.out1);
        EXPECT_EQ(field(a, "IN2"), k.in2);
        EXPECT_EQ(field(a, "OUT2"), k.out2);
        EXPECT_EQ(field(a, "START_PERIOD_BALANCE"), k.startBalance);
        EXPECT_EQ(field(a, "END_PERIOD_BALANCE"), k.endBalance);
        // The current balance takes in all records, so it is the same in every case, whatever the
        // period.
        EXPECT_EQ(field(a, "CUR_BALANCE"), "1133.00");
        // Without a currency nothing is looked up, nothing converted (an open start still
        // gives 0 before the period to every account).
        const bool openStart = !k.from.isValid();
        EXPECT_EQ(field(orphan, "IN1"), openStart ? "0.00" : "null");
        EXPECT_EQ(field(orphan, "IN2"), "null");
        // The running totals do not need a currency: 5 at the start plus 3 earned gives 8. Only
        // the fields in the main currency stay null, as there is no rate to convert with.
        EXPECT_EQ(field(orphan, "CUR_BALANCE"), "8.00");
        EXPECT_FALSE(accountField(orphan, "CUR_BALANCE_MAIN").isValid());
        EXPECT_FALSE(accountField(orphan, "_START_BALANCE").isValid());

        // Sorts a copy of both sides, so these checks compare which amounts are listed and not
        // their order.
        auto sorted = [](std::vector<Money> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(sorted(listed(dm->tbIncomings())), sorted(k.incomes));
        EXPECT_EQ(sorted(listed(dm->tbOutcomings())), sorted(k.expenses));
    }
}

TEST_F(BalancesTest, ConvertsIntoTheMainCurrency) {
    // SCALE is the factor from a currency into the main one: 1000 dollars become 1000 x 0.0345 =
    // 34.50.
    exec(QStringLiteral("UPDATE CURRENCIES SET SCALE = 0.0345 WHERE ID = 2"));
    const qint64 a = account(QStringLiteral("Доллары"), kUsd, M("1000"));
    const qint64 b = account(QStringLiteral("Рубли"), kRub, M("10.01"));
    // The income and the expense cancel out, so the current balance stays at 1000, while the sums
    // for income and expense are not empty.
    row(true, a, M("0.5"), Day(2024, 1, 1));
    row(false, a, M("0.5"), Day(2024, 1, 2));
    dm->RecalcAccountBalances();
    EXPECT_EQ(field(a, "CUR_BALANCE_MAIN"), "34.50");
    EXPECT_EQ(accountField(a, "CUR_BALANCE_MAIN").value<Money>(), M("34.5"));
    EXPECT_DOUBLE_EQ(accountField(a, "_START_BALANCE").toDouble(), 1000 * 0.0345);
    // The floating-point field keeps 0.01725 in full, where Money keeps four decimals.
    EXPECT_DOUBLE_EQ(accountField(a, "_I_BALANCE").toDouble(), 0.5 * 0.0345);
    // Footers add the converted amounts.
    EXPECT_EQ(dm->AccountsTotal(QStringLiteral("CUR_BALANCE")), M("44.51"));
    EXPECT_EQ(dm->AccountsTotal(QStringLiteral("CUR_BALANCE_MAIN")), M("44.51"));
    EXPECT_EQ(dm->AccountsTotal(QStringLiteral("START_BALANCE")), M("44.51"));
    EXPECT_EQ(dm->AccountsTotal(QStringLiteral("IN2")), M("0.0172"));  // 0.5 x 0.0345 = 0.01725, half to even
    (void)b;
    dm->SetPeriod(QDate(2030, 1, 1), QDate(2030, 12, 31));
    // No account has an income in 2030, so the footer has no value at all, which differs from a
    // total of zero.
    EXPECT_EQ(dm->AccountsTotal(QStringLiteral("IN2")), std::nullopt);
}

TEST_F(BalancesTest, UsersSeeTheirOwnRecordsWhateverThePeriod) {
    // Two incomes belong to her, 1 and 2, and two to the administrator, 40 and 80. The shared
    // account has one of each, so seeing an account and seeing its records are tested apart.
    const qint64 masha = user(QStringLiteral("masha"));
    const qint64 shared = account(QStringLiteral("Общий"));
    const qint64 hers = account(QStringLiteral("Её карта"), kRub, Money(), masha);
    const qint64 admins = account(QStringLiteral("Карта администратора"), kRub, Money(), 1);
    row(true, shared, M("1"), Day(2024, 1, 5), masha);
    row(true, hers, M("2"), Day(2024, 2, 5), masha);
    row(true, shared, M("40"), Day(2024, 1, 6), 1);
    row(true, admins, M("80"), Day(2024, 2, 6), 1);
    // One reference record for each of the two users, so that the filter by user has something to
    // leave out.
    exec(QStringLiteral("INSERT INTO INCOMINGS_REFERENCE (USER_ID, CVALUE) VALUES (1, 5), (:U, 6)"),
         {{QStringLiteral("U"), masha}});

    // Opens the books again as an ordinary user; the lists below are filtered by the user of the
    // session.
    open(masha, false);
    auto ids = [](TQueryModel& m) {
        std::vector<qint64> v;
        for (int r = 0; r < m.RowCount(); ++r)
            v.push_back(m.Value(r, QStringLiteral("USER_ID")).toLongLong());
        return v;
    };
    EXPECT_EQ(ids(dm->tbIncomings()), (std::vector<qint64>{masha, masha}));
    // The filter by user must outlive both setting and removing a period. The loop looks at owners
    // only; the number of rows for January is checked below.
    for (auto [from, to] : {std::pair{QDate(2024, 1, 1), QDate(2024, 1, 31)}, std::pair{QDate(), QDate()}}) {
        dm->SetPeriod(from, to);
        for (qint64 owner : ids(dm->tbIncomings()))
            EXPECT_EQ(owner, masha);
    }
    dm->SetPeriod(QDate(2024, 1, 1), QDate(2024, 1, 31));
    EXPECT_EQ(dm->tbIncomings().RowCount(), 1);
    // Own and shared accounts; the statistics count every user's records.
    EXPECT_EQ(dm->tbAccounts().RowCount(), 2);
    // RowOfId gives a negative number for a record that is not in the list.
    EXPECT_LT(dm->tbAccounts().RowOfId(admins), 0);
    // 1 + 40 = 41: the sum of the shared account includes the administrator's record, which her
    // list does not show.
    EXPECT_EQ(field(shared, "IN2"), "41.00");
    // This dataset has to be opened explicitly before it is read.
    dm->tbIncomingsRef().Open();
    EXPECT_EQ(ids(dm->tbIncomingsRef()), std::vector<qint64>{masha});
    // The expenses footer counts what she sees.
    EXPECT_EQ(dm->IncomingsTotal(), M("1"));

    // An administrator sees everyone's records. Four rows also mean that the January period no
    // longer applies after opening again, since two of them are from February.
    open(1, true);
    EXPECT_EQ(dm->tbIncomings().RowCount(), 4);
    EXPECT_EQ(dm->tbAccounts().RowCount(), 3);
}

TEST_F(BalancesTest, RecountRepairsTheRunningTotalsAndKeepsTheCurrentAccount) {
    const qint64 a = account(QStringLiteral("А"));
    const qint64 b = account(QStringLiteral("Б"));
    row(true, b, M("12.3456"), Day(2024, 1, 1));
    row(false, b, M("0.0001"), Day(2024, 1, 1));
    // Spoils the running totals of both accounts, also of the one without any records, whose right
    // totals are zero.
    exec(QStringLiteral("UPDATE ACCOUNTS SET I_BALANCE = 999, O_BALANCE = -5"));
    // Loads the spoiled totals into the list, so that the recount has to refresh it. The current
    // row is then set to the second account, because a list that fell back to its first row would
    // otherwise look right.
    dm->tbAccounts().Requery();
    ASSERT_TRUE(dm->tbAccounts().LocateById(b));
    QSignalSpy moved(&dm->tbAccounts(), &TQueryModel::CurrentRowChanged);
    dm->RecalcAccountBalances();
    EXPECT_EQ(total(b, true), M("12.3456"));
    EXPECT_EQ(total(b, false), M("0.0001"));
    EXPECT_EQ(total(a, true), Money());
    EXPECT_EQ(dm->tbAccounts().CurrentId(), b);
    // 12.3456 - 0.0001 = 12.3455, shown with two decimals as 12.35.
    EXPECT_EQ(field(b, "CUR_BALANCE"), "12.35");
    // The current record stays the same, yet the signal must come at least once, so that whoever
    // shows its fields reads the new values.
    EXPECT_GE(moved.count(), 1);
    expectConsistent();
}

TEST_F(BalancesTest, DatesOfTheOperations) {
    // The result carries its own quotes and a time of midnight, ready to be put into the text of a
    // query.
    EXPECT_EQ(TdmDataManager::DateToSQL(QDate(2009, 1, 5)), QStringLiteral("'2009-01-05 00:00:00'"));
    // With no operations both dates fall back to the work date. Fixing it makes the expected
    // values independent of the day the test runs.
    vars().Session().SetWorkDate(QDate(2026, 6, 1));
    EXPECT_EQ(dm->GetMinDate(), QDate(2026, 6, 1));
    EXPECT_EQ(dm->GetMaxDate(), QDate(2026, 6, 1));

    const qint64 a = account(QStringLiteral("А"));
    row(false, a, M("1"), Day(2020, 5, 5));
    row(false, a, M("1"), Day(2021, 5, 5));
    // Opening reads the dates anew. The expenses give 2020 to 2021 and the empty incomes give
    // 2026-06-01, so the earliest is 2020-05-05 and the latest is the work date.
    open();
    // Incomes are empty: they contribute the work date.
    EXPECT_EQ(dm->GetMinDate(), QDate(2020, 5, 5));
    EXPECT_EQ(dm->GetMaxDate(), QDate(2026, 6, 1));
    row(true, a, M("1"), Day(2019, 1, 1));
    EXPECT_EQ(dm->GetMinDate(), QDate(2020, 5, 5));  // as of the last reading
    dm->RefreshOperationDates();
    EXPECT_EQ(dm->GetMinDate(), QDate(2019, 1, 1));
}

TEST_F(BalancesTest, SharedDatasetsAreOpenAndWellFormed) {
    const qint64 a = account(QStringLiteral("А"), kUsd);
    // Rows are written from the latest date to the earliest: incomes on 10, 8 and 6 January,
    // expenses on 9 and 7 January. The last row is right only if the lists really sort by date.
    for (int i = 0; i < 5; ++i)
        row(i % 2 == 0, a, Money::fromUnits(10000 * (i + 1)), Day(2024, 1, 10 - i));
    open();
    TQueryModel* models[] = {&dm->tbAccounts(),     &dm->tbIncomings(),    &dm->tbOutcomings(),
                             &dm->tbCurrencies(),   &dm->tbIncomingsRef(), &dm->tbOutcomingsRef(),
                             &dm->qIncomingsStat(), &dm->qOutcomingsStat()};
    // The two reference datasets are opened by hand here; the loop expects every model in the
    // array to be open.
    dm->tbIncomingsRef().Open();
    dm->tbOutcomingsRef().Open();
    for (TQueryModel* m : models) {
        EXPECT_TRUE(m->IsOpen());
        // Fatal stops the test program at the first broken rule of the model interface. The tester
        // lives through the Requery below, so the signals of a reload are watched as well.
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        m->Requery();
    }
    // The lists stand on their last row (by date), as the main window wants them.
    EXPECT_EQ(dm->tbIncomings().CurrentRow(), dm->tbIncomings().RowCount() - 1);
    EXPECT_EQ(dm->tbIncomings().CurrentValue(QStringLiteral("CDATE")).toDateTime(), Day(2024, 1, 10));
    EXPECT_EQ(dm->tbOutcomings().CurrentValue(QStringLiteral("CDATE")).toDateTime(), Day(2024, 1, 9));
    EXPECT_EQ(dm->tbCurrencies().Value(0, QStringLiteral("FULL_TITLE")).toString(),
              QStringLiteral("Российский рубль (RUB)"));
    const int mvalue = dm->tbIncomings().FieldIndex(QStringLiteral("MVALUE"));
    // MVALUE is the amount in the main currency. The account is in dollars, so the amount is
    // multiplied by the rate of 90.
    EXPECT_EQ(dm->tbIncomings().Value(0, mvalue).value<Money>(),
              dm->tbIncomings().Value(0, QStringLiteral("CVALUE")).value<Money>().scaled(90.0));
    // The two lists have titles that differ in their last letter: "работы" for incomes, "работ"
    // for expenses. Both spellings are expected as they are.
    EXPECT_EQ(
        dm->tbIncomings().headerData(dm->tbIncomings().FieldIndex(QStringLiteral("ITEM")), Qt::Horizontal),
        QStringLiteral("Товар/вид работы"));
    EXPECT_EQ(
        dm->tbOutcomings().headerData(dm->tbOutcomings().FieldIndex(QStringLiteral("ITEM")), Qt::Horizontal),
        QStringLiteral("Товар/вид работ"));
    // Closing the database closes the datasets but keeps the objects, so the pointers can still be
    // used.
    dm->CloseDatabase();
    for (TQueryModel* m : models)
        EXPECT_FALSE(m->IsOpen());
}

TEST_F(BalancesTest, ListFootersEqualTheSumsOfTheRecords) {
    exec(QStringLiteral("UPDATE CURRENCIES SET SCALE = 91.3333 WHERE ID = 2"));
    const qint64 rub = account(QStringLiteral("Рубли"));
    const qint64 usd = account(QStringLiteral("Доллары"), kUsd);
    // A second dollar account makes a sum per currency differ from a sum per account. Two sums of
    // 0.0001 converted singly give 0.0091 + 0.0091 = 0.0182, while 0.0002 x 91.3333 rounds to
    // 0.0183.
    const qint64 usd2 = account(QStringLiteral("Ещё доллары"), kUsd);
    const qint64 masha = user(QStringLiteral("masha"));
    const char* amounts[] = {"0.0001", "10.05", "3.3333", "1000000.99", "7"};
    int n = 0;
    for (qint64 acc : {rub, usd, usd2}) {
        for (const char* v : amounts) {
            // Spreads the 15 records over three months and two users: record 0 is hers on 1
            // January, record 1 the administrator's on 2 February, record 2 hers on 3 March.
            row(true, acc, M(v), Day(2024, 1 + (n % 3), 1 + n), n % 2 ? 1 : masha);
            ++n;
        }
    }
    dm->RecalcAccountBalances();
    // What the records say: the amounts in the main currency, summed exactly per currency.
    auto expected = [&](const QString& where) {
        Money sum;
        DbStatement q = db().prepare(
            QStringLiteral(
                "SELECT C.SCALE, SUM(I.CVALUE) FROM INCOMINGS I JOIN ACCOUNTS A ON A.ID = I.ACCOUNT_ID "
                "JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID WHERE %1 GROUP BY C.ID")
                .arg(where));
        // Each row is one currency, already summed, so the conversion rounds once per currency.
        // The footer has to round at the same point to match to the last digit.
        while (q.next())
            sum += q.money(1).scaled(q.real(0));
        return sum;
    };
    EXPECT_EQ(dm->IncomingsTotal(), expected(QStringLiteral("1")));
    // There are no expenses at all, and this footer is then zero.
    EXPECT_EQ(dm->OutcomingsTotal(), Money());
    dm->SetPeriod(QDate(2024, 2, 1), QDate(2024, 2, 29));
    // The period ends on 29 February inclusive, which the query writes as "before 1 March".
    EXPECT_EQ(dm->IncomingsTotal(),
              expected(QStringLiteral("I.CDATE >= '2024-02-01' AND I.CDATE < '2024-03-01'")));
    open(masha, false);
    EXPECT_EQ(dm->IncomingsTotal(), expected(QStringLiteral("I.USER_ID = ") + QString::number(masha)));
}

TEST_F(BalancesTest, HiddenTransfersLeaveTheirListAndItsFooterAndSurviveThePeriod) {
    exec(QStringLiteral("UPDATE CURRENCIES SET SCALE = 91.3333 WHERE ID = 2"));
    const qint64 rub = account(QStringLiteral("Рубли"));
    const qint64 usd = account(QStringLiteral("Доллары"), kUsd);
    // Earned: 1000 руб. and 10 $; moved between the family's accounts: 500 руб. and 3 $.
    row(true, rub, M("1000"), Day(2024, 2, 1));
    row(true, usd, M("10"), Day(2024, 2, 2));
    row(false, rub, M("40"), Day(2024, 2, 3));
    // Writes a transfer with its two legs: an income on the target account and an expense on the
    // source account. Both legs carry the same number, so 500 from the dollar to the rouble
    // account is an income of 500 roubles and an expense of 500 dollars.
    auto transfer = [&](qint64 from, qint64 to, Money value, const QDateTime& date) {
        const qint64 id =
            exec(QStringLiteral("INSERT INTO TRANSFERS (USER_ID, TR_DATETIME, SRC_ACCNT_ID, DST_ACCNT_ID, "
                                "SRC_VALUE, DST_VALUE, SRC_DST_RATIO) VALUES (1, :D, :S, :T, :V, :V, 1)"),
                 {{QStringLiteral("D"), date},
                  {QStringLiteral("S"), from},
                  {QStringLiteral("T"), to},
                  {QStringLiteral("V"), QVariant::fromValue(value)}});
        for (bool income : {true, false}) {
            const qint64 leg = row(income, income ? to : from, value, date);
            // The link to the transfer is what makes a leg differ from an ordinary record; hiding
            // has to go by it.
            exec(QStringLiteral("UPDATE %1 SET TRANSFER_ID = :T WHERE ID = :ID")
                     .arg(income ? QStringLiteral("INCOMINGS") : QStringLiteral("OUTCOMINGS")),
                 {{QStringLiteral("T"), id}, {QStringLiteral("ID"), leg}});
        }
    };
    transfer(usd, rub, M("500"), Day(2024, 2, 5));
    transfer(rub, usd, M("3"), Day(2024, 3, 5));
    dm->RecalcAccountBalances();
    dm->SetPeriod(QDate(), QDate());
    // Converting 10 and 3 dollars apart is exact to four decimals: 913.3330 + 273.9999 =
    // 1187.3329, the same as 13 x 91.3333. So the sum can be compared with a footer that converts
    // once per currency.
    const Money earned = M("1000") + M("10").scaled(91.3333);
    const Money movedIn = M("500") + M("3").scaled(91.3333);
    ASSERT_EQ(dm->IncomingsTotal(), earned + movedIn);

    // The first argument picks the list, true for incomes; the second says whether to hide.
    dm->SetTransfersHidden(true, true);
    EXPECT_TRUE(dm->TransfersHidden(true));
    EXPECT_FALSE(dm->TransfersHidden(false));
    EXPECT_EQ(listed(dm->tbIncomings()), (std::vector<Money>{M("1000"), M("10")}));
    EXPECT_EQ(dm->IncomingsTotal(), earned);
    // The expenses still show their legs.
    EXPECT_EQ(dm->tbOutcomings().RowCount(), 3);
    EXPECT_EQ(dm->OutcomingsTotal(), M("40") + M("500").scaled(91.3333) + M("3"));

    // A period and a typed narrowing keep the hiding, and the hiding keeps the narrowing.
    dm->tbIncomings().SetNarrowing(QStringLiteral("CVALUE < :TYPED"),
                                   {{QStringLiteral("TYPED"), QVariant::fromValue(M("100"))}});
    dm->SetPeriod(QDate(2024, 2, 1), QDate(2024, 2, 29));
    // February without transfers leaves 1000 and 10, and the narrowing to less than 100 leaves
    // only 10.
    EXPECT_EQ(listed(dm->tbIncomings()), (std::vector<Money>{M("10")}));
    EXPECT_EQ(dm->IncomingsTotal(), M("10").scaled(91.3333));
    dm->SetTransfersHidden(true, false);
    // The transfer of 500 may be shown again but does not pass the narrowing, so the list stays
    // the same.
    EXPECT_EQ(listed(dm->tbIncomings()), (std::vector<Money>{M("10")}));
    // An empty condition takes the narrowing away. No change of the period follows this time, so
    // the list is read again explicitly.
    dm->tbIncomings().SetNarrowing(QString());
    dm->tbIncomings().Requery();
    // The period is still February, so the transfer of 3 from 5 March is missing from the list.
    EXPECT_EQ(listed(dm->tbIncomings()), (std::vector<Money>{M("1000"), M("10"), M("500")}));
}
