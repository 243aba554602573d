// The category summary, report statements, and the reports shipped beside the program,
// built on real databases.
#include "../BooksFixture.h"
#include "core/data/TDemoDataGenerator.h"
#include "core/reports/TArticlesSummary.h"
#include "core/reports/TReportBuilder.h"
#include "core/reports/TReportQuery.h"

#include <map>

namespace {

// One line of the summary. "own" is empty when the category has no operations of its own, and
// "below" sums its descendants without its own amount.
struct SummaryRow {
    std::optional<Money> own;
    Money below;
    int order = 0;
    int level = 0;
};

}  // namespace

class ArticlesSummaryTest : public BooksFixture {
protected:
    ArticlesSummaryTest() {
        // With a scale of 100, the operation of 2 in this currency counts as 200 in the totals.
        exec(QStringLiteral("UPDATE CURRENCIES SET SCALE = 100 WHERE ID = 2"));
        rub = account(QStringLiteral("Кошелек"));
        usd = account(QStringLiteral("Доллары"), kUsd);
        ya = article(QStringLiteral("Я"), 1, std::nullopt);
        qint64 parent = ya;
        // chain[0] lies directly under "Я" and chain[11] twelve levels below it, so chain[k] is
        // expected at level k + 2.
        for (int depth = 1; depth <= 12; ++depth) {  // deeper than any walk that stops at ten
            chain.push_back(article(QStringLiteral("Глубина %1").arg(depth), 1, parent));
            parent = chain.back();
        }
        b = article(QStringLiteral("Б"), 2, std::nullopt);
        b1 = article(QStringLiteral("Б1"), 2, b);
        b2 = article(QStringLiteral("Б2"), 2, b);
        second = user(QStringLiteral("Маша"));

        // The period includes both its first and its last second. The two operations that lie just
        // outside it, 1 after and 5 before, must not show up in any total.
        op(true, chain[11], rub, M("10"), QDateTime(from, QTime(0, 0)), 1);                  // first moment
        op(true, chain[4], usd, M("2"), QDateTime(to, QTime(23, 59, 59)), second);           // last moment
        op(true, chain[0], rub, M("1"), QDateTime(to.addDays(1), QTime(0, 0)), 1);           // after
        op(true, chain[0], rub, M("5"), QDateTime(from.addDays(-1), QTime(23, 59, 59)), 1);  // before
        op(true, ya, rub, M("3"), QDateTime(from.addDays(3), QTime(12, 0)), 1);
        op(false, b1, rub, M("7"), QDateTime(from.addDays(3), QTime(12, 0)), 1);
        // 100 and -100 in the same category give 0, which tests that a category without a
        // remaining amount is dropped.
        op(false, b2, rub, M("100"), QDateTime(from.addDays(4), QTime(12, 0)), 1);  // cancel out
        op(false, b2, rub, M("-100"), QDateTime(from.addDays(5), QTime(12, 0)), 1);
    }

    // A parent of nullopt is stored as null and makes a top-level category. The id that exec
    // returns is used as the parent of further categories.
    qint64 article(const QString& title, int opType, std::optional<qint64> parent) {
        return exec(QStringLiteral(
                        "INSERT INTO ARTICLES (TITLE, PARENT_ID, OP_TYPE, IS_GROUP) VALUES (:T, :P, :O, 1)"),
                    {{QStringLiteral("T"), title},
                     {QStringLiteral("P"), parent ? QVariant(*parent) : QVariant()},
                     {QStringLiteral("O"), opType}});
    }

    // The flag chooses the table alone; the caller has to pass a category of the matching type, 1
    // for income and 2 for expense.
    void op(bool income, qint64 articleId, qint64 accountId, Money value, const QDateTime& at,
            qint64 userId) {
        exec(
            QStringLiteral(
                "INSERT INTO %1 (USER_ID, CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID) VALUES (:U, :D, :V, :A, :R)")
                .arg(income ? QStringLiteral("INCOMINGS") : QStringLiteral("OUTCOMINGS")),
            {{QStringLiteral("U"), userId},
             {QStringLiteral("D"), at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
             {QStringLiteral("V"), QVariant::fromValue(value)},
             {QStringLiteral("A"), accountId},
             {QStringLiteral("R"), articleId}});
    }

    // The table name has no schema in front, so SQLite looks among the temporary tables first.
    // That is where the summary's rows are, as the main table of the same name is expected to stay
    // empty.
    std::map<qint64, SummaryRow> Read() {
        std::map<qint64, SummaryRow> rows;
        DbStatement s = db().prepare(
            QStringLiteral("SELECT ID, CVALUE, SUB_VALUE, LIST_ORDER, ALEVEL FROM REP_ARTICLES"));
        while (s.next())
            rows[s.int64(0)] = {s.isNull(1) ? std::nullopt : std::optional<Money>(s.money(1)), s.money(2),
                                int(s.int64(3)), int(s.int64(4))};
        return rows;
    }

    QDate from{2026, 3, 1};
    QDate to{2026, 3, 31};
    qint64 rub = 0, usd = 0, ya = 0, b = 0, b1 = 0, b2 = 0, second = 0;
    std::vector<qint64> chain;
};

TEST_F(ArticlesSummaryTest, TreeTotalsOrderAndDepthForAnAdministrator) {
    // Taken after the fixture's inserts and before the build, so a difference at the end can only
    // come from building the summary.
    const TestSupport::FileState before = TestSupport::StateOf(file);
    TArticlesSummary summary(db());
    ASSERT_TRUE(summary.Build({1, true, from, to}));
    const std::map<qint64, SummaryRow> rows = Read();

    ASSERT_TRUE(rows.count(ya));
    EXPECT_EQ(rows.at(ya).own, M("3"));
    EXPECT_EQ(rows.at(ya).below, M("210"));  // 10 and 2 $ at 100
    EXPECT_EQ(rows.at(ya).level, 1);
    // Going down the chain, "below" is 210 while chain[4] with its 200 is still underneath (k
    // below 4), then 10 up to chain[10], and zero at the deepest one. A category's own amount is
    // not in its "below": chain[4] has 200 of its own and 10 below.
    for (size_t k = 0; k < chain.size(); ++k) {
        const SummaryRow& row = rows.at(chain[k]);
        EXPECT_EQ(row.level, int(k) + 2) << k;
        // Order numbers run through the tree with parents before children, so in an unbranched
        // chain each step down adds exactly 1.
        EXPECT_EQ(row.order, rows.at(ya).order + int(k) + 1) << k;
        EXPECT_EQ(row.below, k < 4 ? M("210") : k < 11 ? M("10") : Money()) << k;
        EXPECT_EQ(row.own, k == 4    ? std::optional<Money>(M("200"))
                           : k == 11 ? std::optional<Money>(M("10"))
                                     : std::nullopt)
            << k;
    }
    EXPECT_EQ(rows.at(b).own, std::nullopt);
    EXPECT_EQ(rows.at(b).below, M("7"));
    EXPECT_EQ(rows.at(b1).order, rows.at(b).order + 1);
    // "Я" was inserted first but sorts after "Б", so the order follows the titles and not the ids.
    EXPECT_LT(rows.at(b1).order, rows.at(ya).order);  // all of "Б" before "Я"
    EXPECT_FALSE(rows.count(b2)) << "a category whose amounts cancel out is left out";
    // The file's own table is untouched, and so are the file's bytes.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM main.REP_ARTICLES")).toInt(), 0);
    EXPECT_TRUE(TestSupport::StateOf(file) == before);
}

TEST_F(ArticlesSummaryTest, AUserSeesOwnOperationsAnAdministratorEveryones) {
    TArticlesSummary summary(db());
    // This user made a single operation, the 2 at scale 100, hence 200 under "Я" and nothing under
    // "Б".
    ASSERT_TRUE(summary.Build({int(second), false, from, to}));
    std::map<qint64, SummaryRow> rows = Read();
    EXPECT_EQ(rows.at(ya).own, std::nullopt);
    EXPECT_EQ(rows.at(ya).below, M("200"));
    EXPECT_FALSE(rows.count(b));
    // The same user and period with the administrator flag set must not reuse the table built a
    // moment ago: everyone's operations now count, giving 210 and 7.
    ASSERT_TRUE(summary.Build({int(second), true, from, to}));
    rows = Read();
    EXPECT_EQ(rows.at(ya).below, M("210"));
    EXPECT_EQ(rows.at(b).below, M("7"));
}

TEST_F(ArticlesSummaryTest, BuiltAgainWhenRowsChangeHereOrInAnotherCopy) {
    TArticlesSummary summary(db());
    const TArticlesSummary::Request request{1, true, from, to};
    ASSERT_TRUE(summary.Build(request));
    ASSERT_TRUE(summary.Build(request));
    // The flag describes the latest Build call, so it is read right after the second one.
    EXPECT_FALSE(summary.Rebuilt()) << "nothing changed: the table is current";

    // A change through the same connection: the 10 already there plus 1 makes 11.
    op(true, chain[11], rub, M("1"), QDateTime(from, QTime(9, 0)), 1);
    ASSERT_TRUE(summary.Build(request));
    EXPECT_TRUE(summary.Rebuilt());
    EXPECT_EQ(Read().at(chain[11]).own, M("11"));

    // A second connection to the same file plays the other copy of the program, so its change has
    // to be noticed although nothing was written through the first.
    DbConnection other;
    other.open(file, vars().DBPassword());
    // The amount is given in stored units, ten-thousandths: 10000 is 1, which takes 11 to 12.
    DbStatement insert =
        other.prepare(QStringLiteral("INSERT INTO INCOMINGS (USER_ID, CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID) "
                                     "VALUES (1, '2026-03-10 10:00:00', "
                                     "10000, :A, :R)"));
    insert.bindInt(QStringLiteral("A"), rub).bindInt(QStringLiteral("R"), chain[11]).exec();
    ASSERT_TRUE(summary.Build(request));
    EXPECT_TRUE(summary.Rebuilt());
    EXPECT_EQ(Read().at(chain[11]).own, M("12"));

    // Moving the end by one day brings in the operation of 1 at midnight after the old period.
    ASSERT_TRUE(summary.Build({1, true, from, to.addDays(1)}));
    EXPECT_TRUE(summary.Rebuilt()) << "another period";
    EXPECT_EQ(Read().at(chain[0]).own, M("1"));
}

TEST_F(ArticlesSummaryTest, CancelledBuildLeavesNoRows) {
    TArticlesSummary summary(db());
    // A progress callback that returns false stops the build. The same request must then build in
    // full, so a cancelled run may not be remembered as current.
    EXPECT_FALSE(summary.Build({1, true, from, to}, [](qsizetype, qsizetype) { return false; }));
    EXPECT_TRUE(Read().empty());
    EXPECT_TRUE(summary.Build({1, true, from, to}));
    EXPECT_FALSE(Read().empty());
}

// ---------------------------------------------------------------------------------------
// Statements of definition files

class ReportQueryTest : public BooksFixture {};

TEST_F(ReportQueryTest, AStatementThatWouldWriteIsRefusedBeforeItRuns) {
    const qint64 wallet = account(QStringLiteral("Кошелек"));
    // With a row in the table, a DELETE that got through would change the dump.
    row(true, wallet, M("5"), Day(2026, 1, 1));
    const QString before = dump();
    for (const char* sql : {"DELETE FROM INCOMINGS", "UPDATE ACCOUNTS SET TITLE = 'x'",
                            "INSERT INTO REP_ARTICLES (ID) VALUES (1)", "DROP TABLE INCOMINGS"}) {
        EXPECT_THROW(TReportQuery::Run(db(), QString::fromLatin1(sql), {}), TReportError) << sql;
    }
    // Text with a second statement after the first is refused too, but by the database layer,
    // hence the other exception type.
    EXPECT_THROW(TReportQuery::Run(db(), QStringLiteral("SELECT 1; DELETE FROM INCOMINGS"), {}), DbError);
    EXPECT_EQ(dump(), before);
}

// Names are matched without regard to case. The first day is bound as its start and the last day
// as 23:59:59, so BETWEEN covers the whole of both days.
TEST_F(ReportQueryTest, ParametersInAnyCaseAndTheRangeAsAValue) {
    const std::optional<TReportRows> values = TReportQuery::Run(
        db(), QStringLiteral("SELECT :mindate AS A, :MAXDATE AS B, :UserID AS C, :isAdmin AS D, :Other AS E"),
        {QDate(2026, 1, 1), QDate(2026, 1, 31), 7, true});
    ASSERT_TRUE(values && values->rows.size() == 1);
    const QVariantList& row = values->rows.front();
    EXPECT_EQ(row.at(0).toString(), QStringLiteral("2026-01-01 00:00:00"));
    EXPECT_EQ(row.at(1).toString(), QStringLiteral("2026-01-31 23:59:59"));
    EXPECT_EQ(row.at(2).toLongLong(), 7);
    EXPECT_EQ(row.at(3).toLongLong(), 1);
    EXPECT_FALSE(row.at(4).isValid()) << "other parameters stay unbound";

    // Titles with quotes and a trailing space: each must be compared as a plain value and select
    // exactly its own row, with the space kept and the quotes not read as SQL.
    for (const char* title : {"Кошелек «Маши»", "Карта 'Visa' ", "Кошелек", "A' OR '1'='1"})
        account(QString::fromUtf8(title));
    const QString sql = QStringLiteral("SELECT TITLE FROM ACCOUNTS ORDER BY ID");
    for (const char* entry : {"Карта 'Visa' ", "Кошелек «Маши»", "A' OR '1'='1"}) {
        // The range column is given in lower case although the query returns TITLE, so this name
        // is matched without regard to case as well.
        const std::optional<TReportRows> kept =
            TReportQuery::Run(db(), sql, {}, QStringLiteral("title"), QString::fromUtf8(entry));
        ASSERT_TRUE(kept);
        ASSERT_EQ(kept->rows.size(), 1u) << entry;
        EXPECT_EQ(kept->rows.front().at(0).toString(), QString::fromUtf8(entry));
    }
    EXPECT_EQ(TReportQuery::Run(db(), sql, {})->rows.size(), 4u);
    // A range on a column the query does not return is an error and not an empty or unfiltered
    // result.
    EXPECT_THROW(TReportQuery::Run(db(), sql, {}, QStringLiteral("NO_SUCH"), QStringLiteral("x")),
                 TReportError);
}

// Entries come in the order the accounts were added, not by title, and equal titles are kept
// twice. The filter text counts only once RangeListSourceFiltered is set, which is why the first
// call still lists "Б".
TEST_F(ReportQueryTest, RangeListAsTheDefinitionAsksForIt) {
    account(QStringLiteral("Б"));
    account(QStringLiteral("А"));
    account(QStringLiteral("А"));
    TReportInfo report;
    report.RangeListField = QStringLiteral("TITLE");
    report.RangeKeyField = QStringLiteral("ID");
    report.RangeListSource = QStringLiteral("ACCOUNTS");
    report.RangeListSourceFilter = QStringLiteral("TITLE <> 'Б'");
    EXPECT_EQ(TReportQuery::RangeEntries(db(), report),
              QStringList({QStringLiteral("Б"), QStringLiteral("А"), QStringLiteral("А")}));
    report.RangeListSourceFiltered = true;
    EXPECT_EQ(TReportQuery::RangeEntries(db(), report),
              QStringList({QStringLiteral("А"), QStringLiteral("А")}));
    // The filter closes a bracket early and adds a second statement. The call has to fail, and the
    // count below shows that the three accounts are still there.
    report.RangeListSourceFilter = QStringLiteral("1); DELETE FROM ACCOUNTS; --");
    EXPECT_ANY_THROW(TReportQuery::RangeEntries(db(), report));
    EXPECT_EQ(count(QStringLiteral("ACCOUNTS")), 3);
}

// ---------------------------------------------------------------------------------------
// The shipped reports on a generated household

class ShippedReportsTest : public BooksFixture {
protected:
    ShippedReportsTest() {
        TDemoDataGenerator::Options options;
        options.operations = 3000;
        options.firstDay = QDate(2023, 1, 1);
        options.lastDay = QDate(2025, 12, 31);
        TDemoDataGenerator::Fill(db(), options);
        open();
        reports = TReportDefinitions::Load(folder());
    }

    static QString folder() { return TestSupport::BinDir() + QStringLiteral("/reports"); }

    TBuiltReport Build(const QString& title, QDate minDate, QDate maxDate, int userId = 1, bool admin = true,
                       std::optional<QString> range = std::nullopt) {
        // If the title is not found, the failure is recorded and value() then yields an empty
        // definition, so the index of -1 does no harm here.
        const int index = TReportDefinitions::FindReport(reports, title);
        EXPECT_GE(index, 0) << title.toStdString();
        TReportRequest request;
        request.folder = folder();
        request.report = reports.value(index);
        request.parameters = {minDate, maxDate, userId, admin};
        request.workDate = maxDate;
        request.mainCurrency = QStringLiteral("руб.");
        request.range = range;
        // Each call has its own summary object, so a report does not rely on what an earlier one
        // built.
        TArticlesSummary summary(db());
        std::optional<TBuiltReport> built = TReportBuilder::Build(db(), summary, request);
        EXPECT_TRUE(built);
        return built ? *built : TBuiltReport();
    }

    // The sum of a column the way the page totals it.
    Money Sum(const TBuiltReport& built, const char* column,
              const std::function<bool(const QVariantList&)>& keep = {}) {
        // Cells without an amount count as zero. A missing column is recorded as a failure, and
        // value() then gives an empty cell for each row.
        const int c = built.rows.ColumnIndex(QString::fromLatin1(column));
        EXPECT_GE(c, 0) << column;
        Money sum;
        for (const QVariantList& row : built.rows.rows)
            if (!keep || keep(row))
                sum += TReportFormat::AsMoney(row.value(c)).value_or(Money());
        return sum;
    }

    // The query must return stored units, not a decimal amount; an empty result counts as 0.
    Money SqlMoney(const QString& sql) { return Money::fromUnits(scalar(sql).toLongLong()); }

    QList<TReportInfo> reports;
    const QDate first{2023, 1, 1};
    const QDate last{2025, 12, 31};
};

TEST_F(ShippedReportsTest, EveryReportBuildsAndEverySelectorIsUsed) {
    ASSERT_GE(reports.size(), 8);
    // Collected over all reports, so the test fails if one of the four selectors is not used by
    // any shipped definition.
    bool date = false, period = false, user = false, range = false;
    for (const TReportInfo& report : reports) {
        const TBuiltReport built = Build(report.Title, QDate(2024, 1, 1), QDate(2024, 12, 31));
        EXPECT_FALSE(built.Empty()) << report.Title.toStdString();
        EXPECT_TRUE(built.html.contains(report.Title.toHtmlEscaped())) << report.Title.toStdString();
        // Left-over double braces would mean that a placeholder of the layout was not filled in.
        EXPECT_FALSE(built.html.contains(QStringLiteral("{{"))) << report.Title.toStdString();
        date |= report.SelectDate;
        period |= report.SelectPeriod;
        user |= report.SelectUser;
        range |= report.SelectRange;
    }
    EXPECT_TRUE(date && period && user && range);
    for (const char* title : {"Доходы", "Расходы", "Счета"})
        EXPECT_GE(TReportDefinitions::FindReport(reports, QString::fromUtf8(title)), 0) << title;
}

TEST_F(ShippedReportsTest, IncomesAndExpensesAddUpInTheMainCurrency) {
    for (const bool income : {true, false}) {
        const QString table = income ? QStringLiteral("INCOMINGS") : QStringLiteral("OUTCOMINGS");
        const TBuiltReport built = Build(income ? QStringLiteral("Доходы") : QStringLiteral("Расходы"),
                                         QDate(2024, 3, 1), QDate(2024, 5, 31));
        // Shared by the sum and the counts, so both are taken over the same rows. Its date limits
        // match the whole days that the report binds for its period.
        const QString where =
            QStringLiteral(
                " FROM %1 O JOIN ARTICLES R ON R.ID = O.ARTICLE_ID JOIN ACCOUNTS A ON A.ID = O.ACCOUNT_ID "
                "JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID WHERE R.OP_TYPE = %2 AND O.CDATE BETWEEN "
                "'2024-03-01 00:00:00' AND '2024-05-31 23:59:59'")
                .arg(table)
                .arg(income ? 1 : 2);
        // Here each row is converted and rounded on its own before summing, so the expected value
        // has to round per row as well; rounding the total once could differ in the last digit.
        EXPECT_EQ(Sum(built, "MVALUE"),
                  SqlMoney(QStringLiteral("SELECT SUM(ROUND(O.CVALUE * C.SCALE))") + where));
        EXPECT_EQ(qint64(built.rows.rows.size()),
                  scalar(QStringLiteral("SELECT COUNT(*)") + where).toLongLong());

        // One account of the range list: only its rows.
        const QString wallet =
            scalar(QStringLiteral("SELECT TITLE FROM ACCOUNTS ORDER BY ID LIMIT 1")).toString();
        const TBuiltReport one = Build(income ? QStringLiteral("Доходы") : QStringLiteral("Расходы"),
                                       QDate(2024, 3, 1), QDate(2024, 5, 31), 1, true, wallet);
        EXPECT_EQ(qint64(one.rows.rows.size()),
                  scalar(QStringLiteral("SELECT COUNT(*)") + where + QStringLiteral(" AND A.TITLE = :T"),
                         {{QStringLiteral("T"), wallet}})
                      .toLongLong());
    }
}

TEST_F(ShippedReportsTest, AccountsEndWhereTheirBalancesStand) {
    // The period covers all the generated days, so the closing balance must equal the start
    // balance plus income minus expense kept in the account itself.
    const TBuiltReport built = Build(QStringLiteral("Счета"), first, last);
    ASSERT_EQ(qint64(built.rows.rows.size()), count(QStringLiteral("ACCOUNTS")));
    const int account = built.rows.ColumnIndex(QStringLiteral("ACCOUNT"));
    const int end = built.rows.ColumnIndex(QStringLiteral("END_VALUE"));
    for (const QVariantList& row : built.rows.rows) {
        // The title is put into the SQL text, so a quote inside it has to be doubled.
        const Money expected = SqlMoney(
            QStringLiteral("SELECT START_BALANCE + I_BALANCE - O_BALANCE FROM ACCOUNTS WHERE TITLE = '%1'")
                .arg(row.at(account).toString().replace(QLatin1Char('\''), QStringLiteral("''"))));
        EXPECT_EQ(TReportFormat::AsMoney(row.at(end)), expected) << row.at(account).toString().toStdString();
    }
}

TEST_F(ShippedReportsTest, CategoryTreeTotalIsTheExactSumOfTheYear) {
    for (const bool income : {true, false}) {
        const TBuiltReport built =
            Build(income ? QStringLiteral("Доходы по статьям") : QStringLiteral("Расходы по статьям"),
                  QDate(2024, 1, 1), QDate(2024, 12, 31));
        // Exact per currency, converted once per currency.
        Money expected;
        DbStatement perCurrency = db().prepare(
            QStringLiteral(
                "SELECT C.SCALE, SUM(O.CVALUE) FROM %1 O JOIN ARTICLES R ON R.ID = O.ARTICLE_ID "
                "JOIN ACCOUNTS A ON A.ID = O.ACCOUNT_ID JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID "
                "WHERE R.OP_TYPE = %2 AND O.CDATE BETWEEN '2024-01-01 00:00:00' AND '2024-12-31 23:59:59' "
                "GROUP BY A.CURRENCY_ID")
                .arg(income ? QStringLiteral("INCOMINGS") : QStringLiteral("OUTCOMINGS"))
                .arg(income ? 1 : 2));
        while (perCurrency.next())
            expected += *Money::fromUnits(perCurrency.int64(1)).tryScaled(perCurrency.real(0));
        // TOTAL of a category includes its descendants, so just the top level is added; taking the
        // deeper levels too would count their amounts more than once. CVALUE holds own amounts and
        // is summed over all rows instead.
        const Money roots = Sum(built, "TOTAL", [&](const QVariantList& row) {
            return row.at(built.rows.ColumnIndex(QStringLiteral("ALEVEL"))).toInt() == 1;
        });
        EXPECT_EQ(roots, expected);
        EXPECT_EQ(Sum(built, "CVALUE"), expected) << "own totals add up to the same";
    }
}

TEST_F(ShippedReportsTest, ContractorsGoodsAndDebtsAgreeWithTheRows) {
    // Built for an administrator, yet the query below counts user 1 alone: this report follows the
    // selected user even when the flag is set.
    const TBuiltReport contractors = Build(QStringLiteral("Расходы по контрагентам"), first, last, 1, true);
    qint64 operations = 0;
    for (const QVariantList& row : contractors.rows.rows)
        operations += row.at(contractors.rows.ColumnIndex(QStringLiteral("OPERATIONS"))).toLongLong();
    EXPECT_EQ(
        operations,
        scalar(QStringLiteral("SELECT COUNT(*) FROM OUTCOMINGS O JOIN ARTICLES R ON R.ID = O.ARTICLE_ID "
                              "WHERE R.OP_TYPE = 2 AND O.USER_ID = 1"))
            .toLongLong());

    const TBuiltReport goods = Build(QStringLiteral("Расходы по товарам"), first, last);
    // Expenses without an item are not part of this report, so the query leaves them out too.
    EXPECT_EQ(Sum(goods, "MVALUE"),
              SqlMoney(QStringLiteral(
                  "SELECT SUM(ROUND(O.CVALUE * C.SCALE)) FROM OUTCOMINGS O JOIN ARTICLES R ON R.ID = "
                  "O.ARTICLE_ID JOIN ACCOUNTS A ON A.ID = O.ACCOUNT_ID JOIN CURRENCIES C ON C.ID = "
                  "A.CURRENCY_ID WHERE R.OP_TYPE = 2 AND O.ITEM_ID IS NOT NULL")));

    const TBuiltReport debts = Build(QStringLiteral("Долги"), first, last);
    // Over an empty report the checks below would compare zero with zero and pass, so it has to
    // have rows first.
    ASSERT_FALSE(debts.Empty());
    // What is still owed is what was given less what came back; the next line checks the same for
    // borrowed money.
    EXPECT_EQ(Sum(debts, "OWED_TO_US"), Sum(debts, "GIVEN") - Sum(debts, "RETURNED"));
    EXPECT_EQ(Sum(debts, "WE_OWE"), Sum(debts, "RECEIVED") - Sum(debts, "REPAID"));
    // No currency scale is applied here: this column adds the amounts as they are stored, unlike
    // the sums for goods above.
    EXPECT_EQ(Sum(debts, "GIVEN"),
              SqlMoney(QStringLiteral("SELECT SUM(O.CVALUE) FROM OUTCOMINGS O JOIN ARTICLES R ON R.ID = "
                                      "O.ARTICLE_ID WHERE R.UID = '") +
                       BuiltinArticles::kDebtOutcoming + QStringLiteral("'")));
}

TEST_F(ShippedReportsTest, MissingLayoutIsAnErrorNotTheLastOne) {
    TReportRequest request;
    request.folder = folder();
    request.report = reports.value(0);
    // The rest of the definition stays a working one, so the missing layout is the one reason for
    // the build to fail.
    request.report.FrfFile = QStringLiteral("no-such-layout.html");
    request.parameters = {first, last, 1, true};
    TArticlesSummary summary(db());
    try {
        TReportBuilder::Build(db(), summary, request);
        FAIL() << "a missing layout was accepted";
    } catch (const TReportError& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("no-such-layout.html")));
    }
}
