// Clearing chosen tables of the database by the user's deletion rights.
#include "../BooksFixture.h"
#include "core/operations/TDatabaseClearing.h"
#include "core/operations/TPostingService.h"

namespace {

const QString kIncomings = QStringLiteral("Доходы");

// Builds a small set of rows with different owners, so that a clearing by rights can be checked by
// counting what is left. It comes to 5 incomes (3 plain and 2 legs), 3 expenses (1 plain and 2
// legs) and 2 transfers.
class DatabaseClearingTest : public BooksFixture {
protected:
    // Two users besides the administrator; a shared account and one of Vanya's; per user a
    // plain income and a transfer, a shared income without owner, an expense of Vanya's.
    void SetUp() override {
        vanya = user(QStringLiteral("Ваня"));
        masha = user(QStringLiteral("Маша"));
        shared = account(QStringLiteral("Общий"));
        own = account(QStringLiteral("Ванин"), kRub, Money(), vanya);
        // No operation uses this account, which makes it the one that can be removed while the
        // operations stay.
        spare = account(QStringLiteral("Пустой"));
        row(true, shared, M("100"), Day(2024, 1, 1), vanya);
        row(true, shared, M("200"), Day(2024, 1, 2), masha);
        // Written directly in SQL to get a row with a NULL owner; 4000000 units of 1/10000 are
        // 400.
        exec(QStringLiteral("INSERT INTO INCOMINGS (USER_ID, CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID) "
                            "VALUES (NULL, '2024-01-03 00:00:00', 4000000, :A, :R)"),
             {{QStringLiteral("A"), shared}, {QStringLiteral("R"), category(1)}});
        row(false, own, M("5"), Day(2024, 1, 4), vanya);
        transfer(shared, own, M("10"), vanya);
        transfer(shared, own, M("20"), masha);
        // The direct insert above does not touch the running totals, so they are recounted before
        // the consistency check.
        dm->RecalcAccountBalances();
        expectConsistent();
    }

    // Only the amount sent is filled in. The destination is credited with the same amount, as the
    // totals checked further down show.
    qint64 transfer(qint64 from, qint64 to, Money amount, qint64 owner) {
        TTransfer t;
        t.UserId = owner;
        t.Date = Day(2024, 2, 1);
        t.SrcAccountId = from;
        t.DstAccountId = to;
        t.SrcValue = amount;
        return TPostingService(*dm).StoreTransfer(t);
    }

    TClearingResult clear(const QList<TExportObject>& objects, const TClearingRights& rights) {
        return TDatabaseClearing::Clear(db(), objects, rights);
    }
    // Both deletion rights are off, so what the administrator may clear rests on the first flag
    // alone.
    TClearingRights admin() const { return {true, 1, false, false}; }
    TClearingRights asVanya(bool delOwn, bool delOth) const { return {false, vanya, delOwn, delOth}; }

    qint64 vanya = 0, masha = 0, shared = 0, own = 0, spare = 0;
};

}  // namespace

// A transfer is removed whole, so clearing the incomes also takes the 2 expense legs and leaves
// the plain expense: 0, 1, 0. Either right alone removes one plain income and one transfer, which
// leaves 3, 2, 1. The income without an owner goes only when both rights are held or the user is
// an administrator.
TEST_F(DatabaseClearingTest, IncomesGoByTheRightsWithWholeTransfers) {
    struct Case {
        const char* name;
        TClearingRights rights;
        qint64 incomings, outcomings, transfers;
        const char* refusal;
    };
    const qint64 v = vanya;
    // clang-format off
    const Case cases[] = {
        // who                rights                         in  out  tr  refusal
        {"administrator",     {true,  1, false, false},       0,  1,  0, nullptr},
        {"both rights",       {false, v, true,  true},        0,  1,  0, nullptr},
        {"own only",          {false, v, true,  false},       3,  2,  1, nullptr},
        {"others' only",      {false, v, false, true},        3,  2,  1, nullptr},
        {"neither right",     {false, v, false, false},       5,  3,  2, "Текущий пользователь не может удалять записи!"},
        {"no current user",   {false, -1, true, true},        5,  3,  2, "Не установлен текущий пользователь!"},
    };
    // clang-format on
    const QString file0 = file;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing destroys the rows, so each case works on its own copy of the file that SetUp
        // filled.
        const QString copy = sandbox.path(QStringLiteral("copy.vdb"));
        // Lets go of the open database before files are touched: the original in the first round,
        // the previous copy in the later ones.
        dm.reset();
        // QFile::copy does not overwrite, so a copy left by the case before would make it fail.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(file0, copy));
        // The fixture opens whatever this member names, so it is switched before open() and set
        // back at the end of the round.
        file = copy;
        open();
        const TClearingResult result = clear({{kIncomings, QStringLiteral("INCOMINGS")}}, c.rights);
        EXPECT_EQ(count(QStringLiteral("INCOMINGS")), c.incomings);
        EXPECT_EQ(count(QStringLiteral("OUTCOMINGS")), c.outcomings);
        EXPECT_EQ(count(QStringLiteral("TRANSFERS")), c.transfers);
        // A refusal is one message in the result, not an exception, and the counts of such a case
        // are the untouched 5, 3 and 2.
        EXPECT_EQ(result.refusals, c.refusal ? QStringList{QString::fromUtf8(c.refusal)} : QStringList());
        // Nothing half: every transfer left keeps both legs, and each leg its transfer.
        EXPECT_EQ(count(QStringLiteral("INCOMINGS"), QStringLiteral("TRANSFER_ID IS NOT NULL")), c.transfers);
        EXPECT_EQ(count(QStringLiteral("OUTCOMINGS"), QStringLiteral("TRANSFER_ID IS NOT NULL")),
                  c.transfers);
        expectConsistent();
        file = file0;
    }
    // Leaves the last copy and opens the original again, which the member names once more.
    dm.reset();
    open();
}

TEST_F(DatabaseClearingTest, OwnOnlyKeepsSharedAndOthersRows) {
    clear({{kIncomings, QStringLiteral("INCOMINGS")}}, asVanya(true, false));
    EXPECT_EQ(count(QStringLiteral("INCOMINGS"), QStringLiteral("USER_ID = %1").arg(vanya)), 0);
    EXPECT_EQ(count(QStringLiteral("INCOMINGS"), QStringLiteral("USER_ID IS NULL")), 1);
    // Masha's plain income of 200 and the income leg of her transfer.
    EXPECT_EQ(count(QStringLiteral("INCOMINGS"), QStringLiteral("USER_ID = %1").arg(masha)), 2);
    // The totals follow the rows that stay: 200 + 400 + Masha's transfer of 20.
    EXPECT_EQ(total(shared, true), M("600"));
    // Vanya's transfer of 10 is gone from both accounts: 20 is left coming in here and 20 going
    // out of the shared account.
    EXPECT_EQ(total(own, true), M("20"));
    EXPECT_EQ(total(shared, false), M("20"));
    expectConsistent();
}

TEST_F(DatabaseClearingTest, AccountsStillUsedStayAndAreCounted) {
    const QString title = QStringLiteral("Счета");
    const TClearingResult result = clear({{title, QStringLiteral("ACCOUNTS")}}, admin());
    EXPECT_EQ(count(QStringLiteral("ACCOUNTS"), QStringLiteral("ID = %1").arg(spare)), 0);
    // The shared account and Vanya's, both used by operations that were not ticked.
    EXPECT_EQ(count(QStringLiteral("ACCOUNTS")), 2);
    ASSERT_EQ(result.kept.size(), 1);
    EXPECT_EQ(result.kept[0].title, title);
    EXPECT_EQ(result.kept[0].count, 2);
    // The unused account is the one row that goes; the kept rows are counted per table with its
    // title, so the summary can name them.
    EXPECT_EQ(result.removed, 1);
    EXPECT_TRUE(result.Summary().contains(QStringLiteral("«Счета»: оставлено записей: 2")));
    expectConsistent();

    // With the operations ticked too (in any order), nothing uses the accounts any more.
    const TClearingResult all = clear({{title, QStringLiteral("ACCOUNTS")},
                                       {QStringLiteral("Расходы"), QStringLiteral("OUTCOMINGS")},
                                       {kIncomings, QStringLiteral("INCOMINGS")}},
                                      admin());
    // Counts can't be negative, so a sum of 0 means that the four tables are all empty. The
    // accounts go although they are listed before the operations that use them, and the transfers
    // go although nobody ticked them.
    EXPECT_EQ(count(QStringLiteral("ACCOUNTS")) + count(QStringLiteral("INCOMINGS")) +
                  count(QStringLiteral("OUTCOMINGS")) + count(QStringLiteral("TRANSFERS")),
              0);
    EXPECT_TRUE(all.kept.isEmpty());
    expectConsistent();
}

TEST_F(DatabaseClearingTest, BuiltInCategoriesAndCategoriesInUseStay) {
    // A category with a UID is a built-in one; those of the user have none.
    const qint64 builtIn = count(QStringLiteral("ARTICLES"), QStringLiteral("UID IS NOT NULL"));
    const qint64 used = category(1);
    // The group of a used category has to stay as well, or the category would point to a parent
    // that is gone.
    const qint64 usedParent =
        scalar(QStringLiteral("SELECT PARENT_ID FROM ARTICLES WHERE ID = %1").arg(used)).toLongLong();
    // Makes sure that there is something to remove; with no unused categories the test would pass
    // without proving anything.
    ASSERT_GT(count(QStringLiteral("ARTICLES"), QStringLiteral("UID IS NULL")), 3);
    const TClearingResult result =
        clear({{QStringLiteral("Категории"), QStringLiteral("ARTICLES")}}, admin());
    EXPECT_EQ(count(QStringLiteral("ARTICLES"), QStringLiteral("UID IS NOT NULL")), builtIn);
    EXPECT_EQ(count(QStringLiteral("ARTICLES"), QStringLiteral("ID = %1").arg(used)), 1);
    EXPECT_EQ(count(QStringLiteral("ARTICLES"), QStringLiteral("ID = %1").arg(usedParent)), 1);
    // Only the categories the operations use (and their groups) are left of the user's.
    EXPECT_EQ(count(QStringLiteral("ARTICLES"), QStringLiteral("UID IS NULL")),
              result.kept.isEmpty() ? 0 : result.kept[0].count);
    EXPECT_GT(result.removed, 0);
    expectConsistent();
}

TEST_F(DatabaseClearingTest, NothingTickedOnlyRecounts) {
    // Sets the income total to 999, while the incomes of this account add up to 700.
    exec(QStringLiteral("UPDATE ACCOUNTS SET I_BALANCE = 9990000 WHERE ID = %1").arg(shared));
    // The damage has to be visible to the check first, or the consistency check at the end would
    // show nothing.
    ASSERT_FALSE(InvariantCheck::Run(db()).isEmpty());
    const TClearingResult result = clear({}, asVanya(true, true));
    EXPECT_EQ(result.removed, 0);
    // Both deletion rights are given, yet no row goes: the list of tables decides what is cleared.
    EXPECT_EQ(count(QStringLiteral("INCOMINGS")), 5);
    // 100 + 200 + 400; both transfers leave this account, so they add nothing to its incomes.
    EXPECT_EQ(total(shared, true), M("700"));
    expectConsistent();
}

TEST_F(DatabaseClearingTest, ListsOfferOnlyWhatTheUserMayClear) {
    const QString app = TestSupport::BinDir();
    // Reads the list that belongs to the role and passes it through the same filter as the
    // program. Sorting makes the comparison independent of the order in that list.
    const auto titles = [&](bool isAdmin) {
        QStringList tables;
        for (const TExportObject& o : TDatabaseClearing::Offered(
                 TObjectList::Read(TDatabaseClearing::ListPath(app, isAdmin)), db(), isAdmin))
            tables << o.table;
        tables.sort();
        return tables;
    };
    EXPECT_EQ(titles(false), (QStringList{"ACCOUNTS", "INCOMINGS", "INCOMINGS_REFERENCE", "OUTCOMINGS",
                                          "OUTCOMINGS_REFERENCE", "TRANSFERS"}));
    // The administrator gets four tables more: categories, contractors, items and measures.
    EXPECT_EQ(titles(true),
              (QStringList{"ACCOUNTS", "ARTICLES", "CONTRACTORS", "INCOMINGS", "INCOMINGS_REFERENCE", "ITEMS",
                           "MEASURES", "OUTCOMINGS", "OUTCOMINGS_REFERENCE", "TRANSFERS"}));
    // A table the database lacks, a view or a table nobody clears is not offered.
    const QList<TExportObject> odd{{QStringLiteral("Нет"), QStringLiteral("NO_SUCH")},
                                   {QStringLiteral("Вид"), QStringLiteral("INCOMINGS_V")},
                                   {QStringLiteral("Люди"), QStringLiteral("USERS")},
                                   {QStringLiteral("Валюты"), QStringLiteral("CURRENCIES")}};
    EXPECT_TRUE(TDatabaseClearing::Offered(odd, db(), true).isEmpty());
    // Handed one anyway, the clearing refuses it and removes nothing.
    const TClearingResult result = clear({odd[2]}, admin());
    // Clear() checks the table itself and does not rely on the list having been filtered by
    // Offered().
    EXPECT_EQ(result.refusals, QStringList{QStringLiteral("Объект «Люди» нельзя очистить.")});
    // The administrator, Vanya and Masha.
    EXPECT_EQ(count(QStringLiteral("USERS")), 3);
}

TEST_F(DatabaseClearingTest, ARefusedStatementRemovesNothing) {
    // The trigger waits on TRANSFERS although only the incomes are cleared: their transfers go
    // with them, so the failure strikes inside the work. Being temporary, it belongs to the
    // connection and is not stored in the database file.
    exec(
        QStringLiteral("CREATE TEMP TRIGGER injected_failure BEFORE DELETE ON TRANSFERS BEGIN "
                       "SELECT RAISE(ABORT, 'injected failure'); END"));
    const QString before = dump();
    EXPECT_THROW(clear({{kIncomings, QStringLiteral("INCOMINGS")}}, admin()), TClearingError);
    // The whole content is compared and not just counts, so a total or a leg changed before the
    // failure would be noticed too.
    EXPECT_EQ(dump(), before);
    expectConsistent();
}
