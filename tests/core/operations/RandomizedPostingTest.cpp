// Random sequences of posts, changes, transfers, exchanges, debts and removals: after every
// step the database passes the consistency check and the accounts show what the records
// say.
#include "../BooksFixture.h"
#include "core/operations/TPostingService.h"

#include <random>

namespace {

// Runs once per seed. All choices come from the one generator below, so a failing seed can be
// repeated with the same build, and an added or dropped draw changes the rest of the sequence. The
// records are the reference: balances and period sums shown by the accounts list are compared with
// sums taken directly from the rows.
class RandomizedPostingTest : public BooksFixture, public ::testing::WithParamInterface<unsigned> {
protected:
    std::mt19937 random{GetParam()};

    // Returns 0 to n - 1. For n of 1 or less it returns 0 without drawing, which also avoids a
    // division by zero when pick() finds an empty table.
    int below(int n) { return n <= 1 ? 0 : int(random() % unsigned(n)); }
    // In units of 0.0001, so 0 to 499.9999. About one amount in ten is lowered by 10 and may turn
    // negative: 40000 - 100000 units is -6.
    Money amount() { return Money::fromUnits(qint64(random() % 5000000) - (below(10) == 0 ? 100000 : 0)); }
    // Days stop at 28 so that the date exists in February too.
    QDateTime date() { return Day(2024, 1 + below(12), 1 + below(28)); }

    // A random row of a table, or -1.
    qint64 pick(const QString& table, const QString& where) {
        // Counts the matching rows and reads the one at a random offset. ORDER BY makes the choice
        // depend on the draw alone. With no match the offset is 0, the query yields nothing and
        // the result is -1.
        QVariant id = scalar(
            QStringLiteral("SELECT ID FROM %1 WHERE %2 ORDER BY ID LIMIT 1 OFFSET :N").arg(table, where),
            {{QStringLiteral("N"), below(int(count(table, where)))}});
        return id.isValid() ? id.toLongLong() : -1;
    }

    // The balances the accounts list shows against sums computed from the records.
    void expectBalancesMatchTheRecords() {
        // Uses the rows and not the running totals kept in ACCOUNTS. COALESCE matters for an
        // account without records, where SUM is NULL and would make the whole balance NULL.
        DbStatement q = db().prepare(QStringLiteral(
            "SELECT A.ID, A.START_BALANCE "
            "+ COALESCE((SELECT SUM(CVALUE) FROM INCOMINGS WHERE ACCOUNT_ID = A.ID), 0) "
            "- COALESCE((SELECT SUM(CVALUE) FROM OUTCOMINGS WHERE ACCOUNT_ID = A.ID), 0) FROM ACCOUNTS A"));
        while (q.next())
            EXPECT_EQ(accountField(q.int64(0), "CUR_BALANCE").value<Money>(), q.money(1))
                << "account " << q.int64(0);
        // The period statistics: the plain sums of the records before and within the period.
        const QDate from = dm->PeriodFrom(), to = dm->PeriodTo();
        // An invalid date means an open bound. Without a start nothing can lie before the period,
        // and the query below gets the condition 0, which matches no row.
        const QString before =
            from.isValid() ? QStringLiteral("CDATE < '%1'").arg(DbTypes::dateToSql(from)) : QString();
        // The leading 1 keeps the joined condition valid when both bounds are open.
        QStringList within{QStringLiteral("1")};
        if (from.isValid())
            within << QStringLiteral("CDATE >= '%1'").arg(DbTypes::dateToSql(from));
        // Uses the day after, exclusive, because CDATE carries a time: a period up to 30 June
        // becomes CDATE < 1 July and keeps an entry made at 09:30 on the 30th.
        if (to.isValid())
            within << QStringLiteral("CDATE < '%1'").arg(DbTypes::dateToSql(to.addDays(1)));
        for (const char* table : {"INCOMINGS", "OUTCOMINGS"}) {
            const bool income = QLatin1String(table) == QLatin1String("INCOMINGS");
            DbStatement sums = db().prepare(
                QStringLiteral("SELECT A.ID, (SELECT SUM(CVALUE) FROM %1 WHERE ACCOUNT_ID = A.ID AND %2), "
                               "(SELECT SUM(CVALUE) FROM %1 WHERE ACCOUNT_ID = A.ID AND %3) FROM ACCOUNTS A")
                    .arg(QString::fromLatin1(table), before.isEmpty() ? QStringLiteral("0") : before,
                         within.join(QStringLiteral(" AND "))));
            while (sums.next()) {
                const qint64 a = sums.int64(0);
                QVariant first = accountField(a, income ? "IN1" : "OUT1");
                QVariant second = accountField(a, income ? "IN2" : "OUT2");
                // With an open start the value must read as zero, and an empty field passes as
                // well. Otherwise an account without rows must show null and not 0, which is why
                // the two are compared as text.
                if (before.isEmpty())
                    EXPECT_EQ(first.value<Money>(), Money()) << table << " account " << a;
                else
                    EXPECT_EQ(first.isValid() ? first.value<Money>().toString() : QStringLiteral("null"),
                              sums.isNull(1) ? QStringLiteral("null") : sums.money(1).toString())
                        << table << " account " << a;
                EXPECT_EQ(second.isValid() ? second.value<Money>().toString() : QStringLiteral("null"),
                          sums.isNull(2) ? QStringLiteral("null") : sums.money(2).toString())
                    << table << " account " << a;
            }
        }
    }
};

}  // namespace

// Makes 250 random steps over four rouble accounts, two dollar accounts and a euro account, and
// checks the books after each one, including those that were refused or had nothing to act on.
TEST_P(RandomizedPostingTest, EveryStepKeepsTheBooksConsistent) {
    std::vector<qint64> accounts;
    for (int i = 0; i < 4; ++i)
        accounts.push_back(
            account(QStringLiteral("Рубли %1").arg(i), kRub, Money::fromUnits(below(1000000))));
    for (int i = 0; i < 2; ++i)
        accounts.push_back(account(QStringLiteral("Доллары %1").arg(i), kUsd));
    accounts.push_back(account(QStringLiteral("Евро"), kEur));
    const qint64 contractor = exec(QStringLiteral("INSERT INTO CONTRACTORS (TITLE) VALUES ('Сосед')"));
    open();
    TPostingService posting(*dm);
    auto anyAccount = [&] { return accounts[size_t(below(int(accounts.size())))]; };
    // Relies on ids growing in the order of creation: up to accounts[3] are roubles, accounts[6]
    // is the euro and the rest are dollars. It may return the account itself, and for the euro it
    // has no other choice.
    auto sameCurrency = [&](qint64 a) {
        return a <= accounts[3]   ? accounts[size_t(below(4))]
               : a == accounts[6] ? a
                                  : accounts[size_t(4 + below(2))];
    };

    const QString plain = QStringLiteral("TRANSFER_ID IS NULL");
    int removed = 0, refused = 0;
    for (int step = 0; step < 250; ++step) {
        const int what = below(12);
        SCOPED_TRACE("step " + std::to_string(step) + ", action " + std::to_string(what));
        try {
            switch (what) {
                case 0:
                case 1: {  // a new income or expense
                    TOperation op;
                    op.UserId = 1;
                    op.Date = date();
                    op.AccountId = anyAccount();
                    op.ArticleId = category(what == 0 ? 1 : 2);
                    op.Value = amount();
                    posting.StoreOperation(what == 0 ? TOperationKind::Incoming : TOperationKind::Outcoming,
                                           op);
                    break;
                }
                case 2: {  // a changed income or expense
                    const bool income = below(2) == 0;
                    const QString table = income ? QStringLiteral("INCOMINGS") : QStringLiteral("OUTCOMINGS");
                    TOperation op;
                    op.Id = pick(table,
                                 plain + QStringLiteral(" AND ARTICLE_ID IN (SELECT ID FROM ARTICLES WHERE "
                                                        "OP_TYPE <> 0)"));
                    // Early in a run there may be no row to change; the step then passes without a
                    // store.
                    if (op.Id < 0)
                        break;
                    op.UserId = 1;
                    op.Date = date();
                    op.AccountId = anyAccount();
                    op.ArticleId = category(income ? 1 : 2);
                    op.Value = amount();
                    posting.StoreOperation(income ? TOperationKind::Incoming : TOperationKind::Outcoming, op);
                    break;
                }
                case 3:
                case 4: {  // a new or changed transfer
                    TTransfer t;
                    // TRANSFERS holds the headers of exchanges too, so the category of the income
                    // leg is used to find real transfers.
                    if (what == 4)
                        t.Id = pick(QStringLiteral("TRANSFERS"),
                                    QStringLiteral("SRC_DST_RATIO = 1 AND ID IN (SELECT "
                                                   "TRANSFER_ID FROM INCOMINGS I JOIN "
                                                   "ARTICLES A ON A.ID = I.ARTICLE_ID "
                                                   "WHERE A.UID = '%1')")
                                        .arg(BuiltinArticles::kTransfer));
                    t.UserId = 1;
                    t.Date = date();
                    t.SrcAccountId = anyAccount();
                    t.DstAccountId = sameCurrency(t.SrcAccountId);
                    // DstValue is not set, since a transfer puts on what it takes off.
                    t.SrcValue = amount();
                    posting.StoreTransfer(t);
                    break;
                }
                case 5:
                case 6: {  // a new or changed exchange
                    TTransfer e;
                    if (what == 6)
                        e.Id = pick(QStringLiteral("TRANSFERS"),
                                    QStringLiteral("ID IN (SELECT TRANSFER_ID FROM "
                                                   "INCOMINGS I JOIN ARTICLES A ON A.ID "
                                                   "= I.ARTICLE_ID WHERE A.UID = '%1')")
                                        .arg(BuiltinArticles::kExchange));
                    e.UserId = 1;
                    e.Date = date();
                    e.SrcAccountId = anyAccount();
                    e.DstAccountId = anyAccount();
                    e.SrcValue = amount();
                    // Gives rates from 0.5 to 100.4, so neither zero nor a negative rate occurs.
                    e.Ratio = 0.5 + below(1000) / 10.0;
                    // For example 61 at a rate of 30.5 gives 2. A tiny amount at a high rate can
                    // come to 0, which the store refuses.
                    e.DstValue = e.SrcValue.dividedByRate(e.Ratio).value_or(Money());
                    posting.StoreExchange(e);
                    break;
                }
                case 7: {  // a debt
                    TOperation op;
                    op.UserId = 1;
                    op.Date = date();
                    op.AccountId = anyAccount();
                    op.ContractorId = contractor;
                    op.Value = amount();
                    // The cast relies on the four kinds having the values 0 to 3.
                    posting.StoreDebt(TDebtKind(below(4)), op);
                    break;
                }
                case 8:
                case 9: {  // removals
                    const bool income = what == 8;
                    const qint64 id =
                        pick(income ? QStringLiteral("INCOMINGS") : QStringLiteral("OUTCOMINGS"), plain);
                    // Legs are left out by the condition in plain; they disappear with their
                    // transfer in the next case. A removal is counted when the call reports
                    // success.
                    if (id >= 0 && (income ? dm->DeleteIncoming(id) : dm->DeleteOutcoming(id)))
                        ++removed;
                    break;
                }
                case 10: {
                    const qint64 id = pick(QStringLiteral("TRANSFERS"), QStringLiteral("1"));
                    if (id >= 0 && dm->DeleteTransfer(id))
                        ++removed;
                    break;
                }
                case 11: {  // another period or main currency
                    if (below(2) == 0) {
                        // Short and long periods, and open bounds.
                        QDate from = date().date();
                        dm->SetPeriod(below(3) ? from : QDate(),
                                      below(3) ? from.addDays(below(300)) : QDate());
                    } else {
                        const char* codes[] = {"RUB", "USD", "EUR"};
                        EXPECT_TRUE(dm->SetMainCurrency(QString::fromLatin1(codes[below(3)])));
                        dm->tbAccounts().Requery();
                    }
                    break;
                }
            }
        } catch (const TOperationRefused&) {
            ++refused;  // e.g. a changed transfer that happens to pick a now different account pair
        }
        // Stops at the first inconsistent step, because later steps would build on damaged books
        // and hide which action caused it.
        ASSERT_EQ(InvariantCheck::Run(db()), QStringList());
        expectBalancesMatchTheRecords();
        ASSERT_FALSE(db().inTransaction());
    }
    // Guards against a run that proves little: enough removals must have succeeded, few stores may
    // have been refused, and transfers or exchanges must be left at the end.
    EXPECT_GT(removed, 10);
    EXPECT_LT(refused, 5);
    EXPECT_GT(count(QStringLiteral("TRANSFERS")), 5);
}

// Fixed seeds keep the runs repeatable. A seed added here must also meet the three limits at the
// end of the test.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomizedPostingTest, ::testing::Values(7u, 2024u, 31337u));
