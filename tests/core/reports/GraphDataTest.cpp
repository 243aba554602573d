// Graph definitions, the graph period, the points a statement gives, and the graphs shipped
// beside the program checked against sums computed in SQL.
#include "../BooksFixture.h"
#include "core/data/TDemoDataGenerator.h"
#include "core/reports/TGraphInfo.h"
#include "core/support/Windows1251.h"

#include <QDir>
#include <QFile>

#include <set>

namespace {

// ASSERT_TRUE leaves only this function, so after a failed open the caller still runs on, with the
// test marked as failed. Opening with WriteOnly empties an existing file, and the QFile destructor
// closes it, so the bytes can be read back as soon as this returns.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

// GoogleTest builds a new fixture for each test, so files written by one test are not in the
// sandbox object of the next. The count of loaded definitions below relies on that.
class GraphDefinitionTest : public ::testing::Test {
protected:
    // The text must fit Windows-1251, since the encoded result is dereferenced without a test.
    // Returns the bare name, as TGraphInfo::Read takes folder and name apart.
    QString Write(const QString& name, const QString& text) {
        WriteBytes(sandbox.path(name), *Windows1251::Encode(text));
        return name;
    }
    TestSupport::Sandbox sandbox;
};

// Case and spaces both count. "bar" and "BAR " with its trailing space fall back to Pie, as do an
// empty and an unknown type, so a misspelt type gives a pie and no error.
TEST_F(GraphDefinitionTest, KindIsChosenByTheExactTypeText) {
    struct Case {
        const char* type;
        TGraphKind kind;
    };
    // clang-format off
    const Case cases[] = {
        {"PIE", TGraphKind::Pie}, {"BAR", TGraphKind::Bar}, {"LINE", TGraphKind::Line},
        {"POINT", TGraphKind::Point}, {"AREA", TGraphKind::Area},
        {"bar", TGraphKind::Pie}, {"Area", TGraphKind::Pie}, {"BAR ", TGraphKind::Pie},
        {"", TGraphKind::Pie}, {"COLUMNS", TGraphKind::Pie},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each round overwrites the same g.gr, and Read is called anew to see the new type.
        Write(QStringLiteral("g.gr"), QStringLiteral("TYPE=%1\n").arg(QString::fromLatin1(c.type)));
        EXPECT_EQ(TGraphInfo::Read(sandbox.path(QString()), QStringLiteral("g.gr")).Kind(), c.kind) << c.type;
    }
}

TEST_F(GraphDefinitionTest, ReadByTheDefinitionFileRules) {
    // The key must touch the equals sign, so "TITLE = " sets nothing and the lower-case "title="
    // becomes the first title that counts. The later TITLE does not replace it, and the line
    // without an equals sign is passed over.
    Write(QStringLiteral("a.gr"),
          QStringLiteral("TITLE = не заголовок\r\ntitle=Расходы по дням\r\nTITLE=второй\r\n"
                         "Sql=days.sql\r\nbroken line\r\nTYPE=LINE\r\nGROUP=OUTCOMINGS\r\n"));
    const TGraphInfo a = TGraphInfo::Read(sandbox.path(QString()), QStringLiteral("a.gr"));
    EXPECT_EQ(a.Title, QStringLiteral("Расходы по дням"));  // Windows-1251, first line counts
    EXPECT_EQ(a.SqlFile, QStringLiteral("days.sql"));
    EXPECT_EQ(a.Kind(), TGraphKind::Line);
    EXPECT_EQ(a.Group, QStringLiteral("OUTCOMINGS"));
    EXPECT_EQ(a.FileName, QStringLiteral("a.gr"));

    // UTF-8 with its mark; no TITLE at all gives a graph without title.
    WriteBytes(sandbox.path(QStringLiteral("b.gr")), QByteArray("\xEF\xBB\xBFSQL=ё.sql\nSELECT_USER=yes\n"));
    const TGraphInfo b = TGraphInfo::Read(sandbox.path(QString()), QStringLiteral("b.gr"));
    EXPECT_TRUE(b.Title.isEmpty());
    // The bytes of this letter are UTF-8. Read as Windows-1251 they would give two other
    // characters, so the match proves that the mark at the start was obeyed.
    EXPECT_EQ(b.SqlFile, QStringLiteral("ё.sql"));
    EXPECT_TRUE(b.Selectors.SelectUser);

    const QList<TGraphInfo> all = TGraphData::Load(sandbox.path(QString()));
    ASSERT_EQ(all.size(), 2);
    // b.gr comes second although its title is empty, so the list is not in ascending order of
    // titles.
    EXPECT_EQ(TGraphData::FindByFile(all, QStringLiteral("b.gr")), 1);
    EXPECT_EQ(TGraphData::FindByFile(all, QStringLiteral("c.gr")), -1);
    // A missing definition throws, whereas a name missing from a loaded list only gives -1.
    EXPECT_THROW(TGraphInfo::Read(sandbox.path(QString()), QStringLiteral("c.gr")), TReportError);
}

// A null date means that the bound was not chosen. Each one is filled in separately, the start
// from the earliest day and the end from the latest, so choosing one side must not change the
// other.
TEST(GraphPeriodTest, EachBoundOnItsOwn) {
    const QDate earliest(2019, 3, 4), latest(2026, 11, 30), from(2024, 1, 1), to(2024, 6, 30);
    struct Case {
        QDate from, to, expectedFrom, expectedTo;
    };
    // clang-format off
    const Case cases[] = {
        {QDate(), QDate(), earliest, latest},   // "Все время"
        {from, QDate(), from, latest},          // only the start chosen
        {QDate(), to, earliest, to},            // only the end chosen
        {from, to, from, to},
    };
    // clang-format on
    for (const Case& c : cases) {
        const TReportParameters p = TGraphData::Period(c.from, c.to, earliest, latest);
        EXPECT_EQ(p.minDate, c.expectedFrom);
        EXPECT_EQ(p.maxDate, c.expectedTo);
    }
}

// Runs statements written by the tests through the whole path: Graph puts a statement and its
// definition on disk and reads the definition back, then Points hands it to TGraphData::Points
// with the fixture's database.
class GraphPointsTest : public BooksFixture {
protected:
    GraphPointsTest() {
        folder = sandbox.path(QStringLiteral("graphs"));
        // WriteBytes creates files but not folders, so the folder has to exist before the first
        // Graph call.
        QDir().mkpath(folder);
        wallet = account(QStringLiteral("Кошелек"));
    }
    // Each call overwrites the same q.sql and q.gr. The definition holds only the name of the SQL
    // file, so one kept from an earlier call would give the points of the newest statement.
    TGraphInfo Graph(const QString& sql, const QString& type = QStringLiteral("BAR")) {
        WriteBytes(folder + QStringLiteral("/q.sql"), *Windows1251::Encode(sql));
        WriteBytes(folder + QStringLiteral("/q.gr"),
                   *Windows1251::Encode(QStringLiteral("TITLE=Проба\nSQL=q.sql\nTYPE=") + type));
        return TGraphInfo::Read(folder, QStringLiteral("q.gr"));
    }
    std::vector<TGraphPoint> Points(const QString& sql, const TReportParameters& p = {}) {
        return TGraphData::Points(db(), folder, Graph(sql), p);
    }
    QString folder;
    qint64 wallet = 0;
};

TEST_F(GraphPointsTest, ParametersInAnyCaseAndStatementsWithoutThem) {
    // Parameter and column names match in any case. The start date is bound as the first second of
    // its day and the end date as the last, so the whole of 29 February is inside. The value is 7
    // + 10 * 1 = 17, which shows the user and the administrator flag both bound.
    const std::vector<TGraphPoint> points = Points(
        QStringLiteral("SELECT :mindate || ' ' || :MAXDATE AS RNAME, :UserID + 10 * :isAdmin AS rvalue"),
        {QDate(2024, 2, 1), QDate(2024, 2, 29), 7, true});
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].name, QStringLiteral("2024-02-01 00:00:00 2024-02-29 23:59:59"));
    EXPECT_EQ(points[0].value, 17);
    // A statement without an RSERIES column is valid and leaves the series empty.
    EXPECT_TRUE(points[0].series.isEmpty());

    row(false, wallet, M("12.5"), Day(2024, 2, 10));
    row(false, wallet, M("0.25"), Day(2024, 3, 10));
    // Amounts are stored in ten-thousandths, so 0.25 is 2500. Dividing by 10000.0 rather than
    // 10000 matters, as SQLite's integer division would turn it into 0.
    const std::vector<TGraphPoint> plain =
        Points(QStringLiteral("SELECT SUBSTR(CDATE, 1, 7) AS RNAME, CVALUE / 10000.0 AS RVALUE, 'x' AS "
                              "RSERIES FROM OUTCOMINGS ORDER BY CDATE"));
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].name, QStringLiteral("2024-02"));
    EXPECT_DOUBLE_EQ(plain[0].value, 12.5);
    EXPECT_DOUBLE_EQ(plain[1].value, 0.25);
    EXPECT_EQ(plain[1].series, QStringLiteral("x"));

    // A period that holds no operation: no points, and no error.
    EXPECT_TRUE(Points(QStringLiteral("SELECT CDATE AS RNAME, CVALUE AS RVALUE FROM OUTCOMINGS "
                                      "WHERE CDATE BETWEEN :MinDate AND :MaxDate"),
                       {QDate(2025, 1, 1), QDate(2025, 1, 31), 1, true})
                    .empty());
}

TEST_F(GraphPointsTest, FaultsAreErrorsForTheUser) {
    row(false, wallet, M("1"), Day(2024, 2, 10));
    // Count and sum joined in one text, here "1/10000", serve as a fingerprint of the table. It is
    // compared again after the faulty statements, one of which is a DELETE.
    const QString before =
        scalar(QStringLiteral("SELECT COUNT(*) || '/' || SUM(CVALUE) FROM OUTCOMINGS")).toString();
    struct Case {
        const char* sql;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {"SELECT 1 AS RVALUE", "RNAME"},
        {"SELECT 'a' AS RNAME", "RVALUE"},
        {"SELECT 'a' AS RNAME, 'много' AS RVALUE", "не число"},
        {"DELETE FROM OUTCOMINGS", "Запрос графика изменяет данные"},
        {"", "Запрос графика пуст"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Written out instead of EXPECT_THROW because the message is checked too. It has to name
        // the missing column or the cause. An exception of another type is not caught here and
        // fails the test.
        try {
            Points(QString::fromUtf8(c.sql));
            // Reached only when the statement was accepted without an error.
            ADD_FAILURE() << c.sql;
        } catch (const TReportError& error) {
            EXPECT_TRUE(error.Message().contains(QString::fromUtf8(c.message)))
                << error.Message().toStdString();
        }
    }
    // Broken SQL surfaces as the database's own DbError, not as TReportError, so a caller of
    // Points has to be ready for both.
    EXPECT_THROW(Points(QStringLiteral("SELECT FROM nothing")), DbError);
    // An error alone would not prove that the DELETE was stopped in time; the unchanged
    // fingerprint does.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) || '/' || SUM(CVALUE) FROM OUTCOMINGS")).toString(),
              before);

    // Only the definition in memory is changed, while q.sql stays on disk. The error therefore
    // comes from the name in SqlFile, first one that does not exist, then an empty one.
    TGraphInfo missing = Graph(QStringLiteral("SELECT 1"));
    missing.SqlFile = QStringLiteral("none.sql");
    EXPECT_THROW(TGraphData::Points(db(), folder, missing, {}), TReportError);
    missing.SqlFile.clear();
    EXPECT_THROW(TGraphData::Points(db(), folder, missing, {}), TReportError);
}

TEST_F(GraphPointsTest, CsvHoldsThePoints) {
    const QString path = sandbox.path(QStringLiteral("p.csv"));
    // The first name contains the separator and so must be quoted, while the second stays bare.
    // Values get four decimals with a point, whatever the separator is.
    TGraphData::WriteCsv(
        path, {{QStringLiteral("Еда; вода"), 1.5, QString()}, {QStringLiteral("Дом"), -2, QString()}});
    EXPECT_EQ(TestSupport::ReadAll(path),
              QStringLiteral("RNAME;RVALUE\r\n\"Еда; вода\";1.5000\r\nДом;-2.0000\r\n").toUtf8());
    // The RSERIES column appears once a point has a series; the two points above had none and got
    // two columns. Writing to the same path also shows that the old content is replaced.
    TGraphData::WriteCsv(path, {{QStringLiteral("01.2024"), 3, QStringLiteral("Доходы")}});
    EXPECT_EQ(TestSupport::ReadAll(path),
              QStringLiteral("RNAME;RVALUE;RSERIES\r\n01.2024;3.0000;Доходы\r\n").toUtf8());
}

// Fills the books with generated operations for three years, loads the graphs that lie beside the
// test program, and compares their points with sums taken straight from the tables. The statements
// under test are thus the shipped ones, not copies.
class ShippedGraphsTest : public BooksFixture {
protected:
    ShippedGraphsTest() {
        TDemoDataGenerator::Options options;
        options.operations = 3000;
        // These two days must equal first and last below, which tests use as the period that
        // covers every generated operation.
        options.firstDay = QDate(2023, 1, 1);
        options.lastDay = QDate(2025, 12, 31);
        TDemoDataGenerator::Fill(db(), options);
        open();
        graphs = TGraphData::Load(folder());
    }
    static QString folder() { return TestSupport::BinDir() + QStringLiteral("/graphs"); }

    // The defaults ask as an administrator, who sees the operations of all users.
    std::vector<TGraphPoint> Points(const char* definition, QDate from, QDate to, int userId = 1,
                                    bool admin = true) {
        const int index = TGraphData::FindByFile(graphs, QString::fromLatin1(definition));
        // EXPECT is used because ASSERT cannot leave a function that returns a value. With index
        // -1, value() gives an empty definition instead of reading outside the list.
        EXPECT_GE(index, 0) << definition;
        return TGraphData::Points(db(), folder(), graphs.value(index), {from, to, userId, admin});
    }
    // The statement must return a sum in ten-thousandths, as the tables store it: 125000 becomes
    // 12.5. A statement that already divides would come out 10000 times too small.
    double Sql(const QString& sql, const QVariantMap& values = {}) {
        return scalar(sql, values).toDouble() / 10000.0;
    }

    QList<TGraphInfo> graphs;
    const QDate first{2023, 1, 1};
    const QDate last{2025, 12, 31};
};

TEST_F(ShippedGraphsTest, EveryGraphHasPointsAndEveryKindIsUsed) {
    ASSERT_GE(graphs.size(), 7);
    std::set<TGraphKind> kinds;
    // Every definition in the folder is tried, so a newly added graph is covered without a change
    // here, but it must have a title and give points for 2024.
    for (const TGraphInfo& graph : graphs) {
        EXPECT_FALSE(graph.Title.isEmpty()) << graph.FileName.toStdString();
        EXPECT_FALSE(
            TGraphData::Points(db(), folder(), graph, {QDate(2024, 1, 1), QDate(2024, 12, 31), 1, true})
                .empty())
            << graph.FileName.toStdString();
        kinds.insert(graph.Kind());
    }
    // The five are Pie, Bar, Line, Point and Area. Since an unknown type silently becomes Pie, a
    // misspelt TYPE can show up here as a missing kind.
    EXPECT_EQ(kinds.size(), 5u);
    for (const char* name : {"incomings.gr", "outcomings.gr", "accounts.gr"})
        EXPECT_GE(TGraphData::FindByFile(graphs, QString::fromLatin1(name)), 0) << name;
}

TEST_F(ShippedGraphsTest, IncomeAndExpenseSlicesAreTheSumsOfTheirCategories) {
    // %1 is the table, %2 the article type and %3 an optional further condition. Each amount is
    // multiplied by the SCALE of its account's currency, so that accounts in different currencies
    // can be added up.
    const QString byArticle = QStringLiteral(
        "SELECT SUM(O.CVALUE * C.SCALE) FROM %1 O JOIN ACCOUNTS A ON A.ID = O.ACCOUNT_ID "
        "JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID JOIN ARTICLES R ON R.ID = O.ARTICLE_ID "
        "WHERE R.OP_TYPE = %2 AND O.CDATE BETWEEN '2024-03-01 00:00:00' AND '2024-08-31 23:59:59' %3");
    for (const bool income : {true, false}) {
        const QString table = income ? QStringLiteral("INCOMINGS") : QStringLiteral("OUTCOMINGS");
        const QString type = income ? QStringLiteral("1") : QStringLiteral("2");
        const std::vector<TGraphPoint> points =
            Points(income ? "incomings.gr" : "outcomings.gr", QDate(2024, 3, 1), QDate(2024, 8, 31));
        ASSERT_GT(points.size(), 1u);
        double sum = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            sum += points[i].value;
            if (i > 0) {
                // Equal neighbours are allowed; only a rise is an error.
                EXPECT_GE(points[i - 1].value, points[i].value) << "largest first";
            }
            // The name of a slice is the title of its article and is bound as :T, so titles have
            // to be unique within a type for this comparison to hold.
            EXPECT_NEAR(points[i].value,
                        Sql(byArticle.arg(table, type, QStringLiteral("AND R.TITLE = :T")),
                            {{QStringLiteral("T"), points[i].name}}),
                        0.005)
                << points[i].name.toStdString();
        }
        // The checks in the loop cannot notice a category that has no slice at all. Comparing the
        // total with a sum over all articles does.
        EXPECT_NEAR(sum, Sql(byArticle.arg(table, type, QString())), 0.01);
    }
    // A user who is not an administrator sees only own operations.
    const std::vector<TGraphPoint> own = Points("outcomings.gr", first, last, 2, false);
    double ownSum = 0;
    for (const TGraphPoint& p : own)
        ownSum += p.value;
    // The template's dates are widened to the whole generated period to match first and last. Only
    // the day parts are replaced, so the times 00:00:00 and 23:59:59 stay. The condition on
    // USER_ID repeats by hand what the graph must do itself for user 2.
    EXPECT_NEAR(
        ownSum,
        Sql(byArticle
                .arg(QStringLiteral("OUTCOMINGS"), QStringLiteral("2"), QStringLiteral("AND O.USER_ID = 2"))
                .replace(QStringLiteral("2024-03-01"), QStringLiteral("2023-01-01"))
                .replace(QStringLiteral("2024-08-31"), QStringLiteral("2025-12-31"))),
        0.01);
}

TEST_F(ShippedGraphsTest, AccountsAndMonthEndBalancesMeetTheRunningTotals) {
    const std::vector<TGraphPoint> accounts = Points("accounts.gr", first, last);
    // Each account gives one point, even one that has no operations.
    ASSERT_EQ(qint64(accounts.size()), count(QStringLiteral("ACCOUNTS")));
    // Takes the totals kept in the account rows and has no date condition. It can be compared
    // because the period asked for reaches the last generated day.
    const QString end = QStringLiteral(
        "SELECT (A.START_BALANCE + A.I_BALANCE - A.O_BALANCE) * C.SCALE FROM ACCOUNTS A "
        "JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID");
    double total = 0;
    for (const TGraphPoint& p : accounts) {
        EXPECT_NEAR(p.value,
                    Sql(end + QStringLiteral(" WHERE A.TITLE = :T"), {{QStringLiteral("T"), p.name}}), 0.005)
            << p.name.toStdString();
        total += p.value;
    }

    // The period starts in the middle of June, yet June gets its point: 7 months of 2023 and 12
    // each of 2024 and 2025 make 31.
    const std::vector<TGraphPoint> months = Points("balance.gr", QDate(2023, 6, 15), last);
    ASSERT_EQ(months.size(), 31u);  // June 2023 to December 2025
    EXPECT_EQ(months.front().name, QStringLiteral("06.2023"));
    EXPECT_EQ(months.back().name, QStringLiteral("12.2025"));
    // No operation is later than the last day, so the balance at the end of the last month must
    // equal the sum of all accounts.
    EXPECT_NEAR(months.back().value, total, 0.01);
    // Any month end: every account's start balance plus everything up to that moment.
    const QString upTo = QStringLiteral(
        "SELECT (SELECT SUM(A.START_BALANCE * C.SCALE) FROM ACCOUNTS A JOIN CURRENCIES C ON C.ID = "
        "A.CURRENCY_ID) "
        "+ IFNULL((SELECT SUM(I.CVALUE * C.SCALE) FROM INCOMINGS I JOIN ACCOUNTS A ON A.ID = I.ACCOUNT_ID "
        "JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID WHERE I.CDATE < :D), 0) "
        "- IFNULL((SELECT SUM(O.CVALUE * C.SCALE) FROM OUTCOMINGS O JOIN ACCOUNTS A ON A.ID = O.ACCOUNT_ID "
        "JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID WHERE O.CDATE < :D), 0)");
    // Month 0 is June 2023, so everything before 1 July counts, including operations before the
    // period began. Dates compare as text: "2023-06-30 23:59:59" is below "2023-07-01", while
    // "2023-07-01 00:00:00" is longer and so above it. IFNULL is needed because a SUM over no rows
    // is NULL and would make the whole balance NULL.
    EXPECT_NEAR(months[0].value, Sql(upTo, {{QStringLiteral("D"), QStringLiteral("2023-07-01")}}), 0.01);
    // Twelve places on is June 2024, hence the bound of 1 July 2024.
    EXPECT_NEAR(months[12].value, Sql(upTo, {{QStringLiteral("D"), QStringLiteral("2024-07-01")}}), 0.01);
}

TEST_F(ShippedGraphsTest, MonthlyContractorAndGoodsPointsAgreeWithTheRows) {
    const std::vector<TGraphPoint> months = Points("months.gr", QDate(2024, 1, 1), QDate(2024, 12, 31));
    double income = 0, expense = 0;
    for (const TGraphPoint& p : months) {
        // The sum below puts whatever is not income under expenses, so a series with another name
        // has to stop the test first.
        ASSERT_TRUE(p.series == QStringLiteral("Доходы") || p.series == QStringLiteral("Расходы"));
        (p.series == QStringLiteral("Доходы") ? income : expense) += p.value;
    }
    // The start has no time part and still includes midnight, since the longer text "2024-01-01
    // 00:00:00" sorts after "2024-01-01". The end needs its time, or the last day would be lost.
    const QString year = QStringLiteral(
        "SELECT SUM(O.CVALUE * O.SCALE) FROM %1 O WHERE O.ARTICLE_TYPE = %2 AND O.CDATE BETWEEN '2024-01-01' "
        "AND "
        "'2024-12-31 23:59:59' %3");
    EXPECT_NEAR(income, Sql(year.arg(QStringLiteral("INCOMINGS_V"), QStringLiteral("1"), QString())), 0.01);
    // The graph gives expenses as negative values and the table holds them as positive, hence the
    // minus.
    EXPECT_NEAR(expense, -Sql(year.arg(QStringLiteral("OUTCOMINGS_V"), QStringLiteral("2"), QString())),
                0.01);
    EXPECT_LT(expense, 0) << "expenses point down";

    // The contractors must add up to all expenses, so operations without a contractor have to be
    // in some point too. The goods graph counts only operations that name an item, which its
    // filter repeats.
    for (const auto& [name, filter] : {std::pair{"contractors.gr", QString()},
                                       std::pair{"items.gr", QStringLiteral("AND O.ITEM_ID IS NOT NULL")}}) {
        double sum = 0;
        for (const TGraphPoint& p : Points(name, QDate(2024, 1, 1), QDate(2024, 12, 31)))
            sum += p.value;
        EXPECT_NEAR(sum, Sql(year.arg(QStringLiteral("OUTCOMINGS_V"), QStringLiteral("2"), filter)), 0.01)
            << name;
    }
    double days = 0;
    for (const TGraphPoint& p : Points("days.gr", QDate(2024, 1, 1), QDate(2024, 12, 31)))
        days += p.value;
    // Ties two graphs together: the daily expenses are positive and must cancel the negative
    // monthly ones.
    EXPECT_NEAR(days, -expense, 0.01);
}

// At a million operations a graph that sorts every operation for its GROUP BY takes seconds:
// each shipped graph reads the operations only from an index that holds every column it
// needs, in the order it groups by (no sorting of them), for an administrator and a user alike.
TEST_F(ShippedGraphsTest, OperationsAreReadFromIndexesThatHoldTheirColumns) {
    for (const TGraphInfo& graph : graphs) {
        const QString sql = TReportQuery::ReadText(QDir(folder()).filePath(graph.SqlFile), QString());
        for (const bool admin : {true, false}) {
            // EXPLAIN QUERY PLAN returns the steps SQLite would take and does not run the
            // statement, so the check depends on neither the amount of data nor the speed of the
            // machine.
            DbStatement plan = db().prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            // A statement need not use every parameter, so each is bound only if its name occurs
            // in the text, in any case.
            for (const char* name : {"MinDate", "MaxDate"})
                if (sql.contains(QLatin1Char(':') + QLatin1String(name), Qt::CaseInsensitive))
                    plan.bindText(QString::fromLatin1(name), QStringLiteral("2024-01-01 00:00:00"));
            if (sql.contains(QStringLiteral(":UserId"), Qt::CaseInsensitive))
                plan.bindInt(QStringLiteral("UserId"), 1);
            if (sql.contains(QStringLiteral(":IsAdmin"), Qt::CaseInsensitive))
                plan.bindInt(QStringLiteral("IsAdmin"), admin ? 1 : 0);
            int reads = 0;
            std::set<qint64> reading;  // the selects that read operations
            std::set<qint64> sorting;  // the selects that sort their rows
            while (plan.next()) {
                // Column 3 holds the readable description of the step. The tests on it rely on
                // SQLite's wording.
                const QString detail = plan.text(3);
                if (detail.startsWith(QStringLiteral("USE TEMP B-TREE")))
                    sorting.insert(plan.int64(0));
                if (!detail.contains(QStringLiteral("TABLE INCOMINGS")) &&
                    !detail.contains(QStringLiteral("TABLE OUTCOMINGS")))
                    continue;
                ++reads;
                reading.insert(plan.int64(0));
                EXPECT_TRUE(detail.contains(QStringLiteral("COVERING INDEX")))
                    << graph.FileName.toStdString() << ": " << detail.toStdString();
            }
            for (const qint64 select : reading)
                EXPECT_FALSE(sorting.count(select))
                    << graph.FileName.toStdString() << " sorts the operations";
            // Guards the checks above: if no step were recognised as reading operations, they
            // would all pass without having looked at anything.
            EXPECT_GT(reads, 0) << graph.FileName.toStdString();
        }
    }
}
