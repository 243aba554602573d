/*
 * Runs TQueryModel over a database of 300 known rows and compares what it lists with a result
 * worked out another way: from the rows kept in memory, or from a second model that leaves the
 * sorting to SQL. The fixture fills the tables, viewModel() gives a test its model over the view,
 * and modelIds() reads the listed keys back. Several tests write to the tables between listings
 * and watch the current row, the number of rows scanned or the failure signal. Orders, filters and
 * parameters set on an open model are followed by Requery, while sort and Recalculate act at once.
 */
#include "TestSupport.h"
#include "core/data/TQueryModel.h"
#include "core/db/DbConnection.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace {

// Collects what QAbstractItemModelTester complains about.
class ModelTesterLog {
public:
    // A Qt message handler is a plain function, so the messages gather in a static list, emptied
    // here for the next test. Two logs alive together would share that list. Create the log before
    // the tester, so that it is destroyed after it and still catches what the tester reports last.
    ModelTesterLog() {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&ModelTesterLog::handle);
    }
    // Puts back the handler found at construction; without this, messages of later tests would go
    // on landing in the static list.
    ~ModelTesterLog() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // The tester in Warning mode reports under the category qt.modeltest. Messages of other
        // categories are dropped while the log lives: they are not passed on to the previous
        // handler.
        if (type != QtDebugMsg && context.category && QByteArray(context.category).startsWith("qt.modeltest"))
            s_messages << text;
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous;
};

// One row of T as the fixture inserted it. Expected results are computed from these, so they hold
// until a test changes the table; tests that do so compare with a second model or with single keys
// instead.
struct Item {
    qint64 id;
    QString name;
    Money amount;
    QDate day;
    bool flag;
    double rate;
    qint64 group;  // 0: none
};

// Group numbers have one digit, so comparing titles as text orders them as their numbers do. Group
// 0 gives a null string, matching the null title of the outer join.
QString GroupTitle(qint64 group) {
    return group == 0 ? QString() : QStringLiteral("Группа %1").arg(group);
}

class QueryModelTest : public ::testing::Test {
protected:
    static constexpr int kRows = 300;  // more than two windows

    QueryModelTest() {
        db.open(sandbox.path(QStringLiteral("model.db")), QString(), DbConnection::OpenMode::Create);
        db.execute(QStringLiteral(
            "CREATE TABLE G (ID INTEGER PRIMARY KEY, TITLE TEXT);"
            "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT, AMOUNT MONEY, DAY DATETIME, FLAG BOOLEAN, "
            "RATE REAL, GRP INTEGER REFERENCES G (ID));"
            "CREATE VIEW V AS SELECT T.ID AS ID, T.NAME AS NAME, T.AMOUNT AS AMOUNT, T.DAY AS DAY, T.FLAG AS "
            "FLAG, "
            "T.RATE AS RATE, T.GRP AS GRP, G.TITLE AS GROUP_TITLE FROM T LEFT JOIN G ON G.ID = T.GRP;"));
        // Groups come first, so that the GRP values stored below refer to rows that exist.
        for (int g = 1; g <= 4; ++g) {
            DbStatement s = db.prepare(QStringLiteral("INSERT INTO G (ID, TITLE) VALUES (:ID, :T)"));
            s.bindInt(QStringLiteral("ID"), g).bindText(QStringLiteral("T"), GroupTitle(g)).exec();
        }
        // One transaction around the 300 inserts spares a commit for each row.
        DbTransaction t(db);
        DbStatement insert = db.prepare(QStringLiteral(
            "INSERT INTO T (ID, NAME, AMOUNT, DAY, FLAG, RATE, GRP) VALUES (:ID, :N, :A, :D, :F, :R, :G)"));
        // Ids not in insertion order, repeated amounts and days so that ties need the key.
        for (int i = 0; i < kRows; ++i) {
            // 37 and 300 have no common factor, so the ids are 1000 to 1299 without repeats: i = 1
            // gives 1037, i = 9 gives 1033. Amounts take 50 values, from -100000 to 504905 units,
            // six rows to each. Days take 40 values. Names are padded to three digits, so their
            // text order is the order of insertion.
            Item it{qint64(1000 + (i * 37) % kRows),
                    QStringLiteral("Запись %1").arg(i, 3, 10, QLatin1Char('0')),
                    Money::fromUnits(qint64((i * 7919) % 50) * 12345 - 100000),
                    QDate(2020, 1, 1).addDays(i % 40),
                    i % 3 == 0,
                    0.5 + (i % 9),
                    qint64(i % 5)};
            items.push_back(it);
            insert.bindInt(QStringLiteral("ID"), it.id).bindText(QStringLiteral("N"), it.name);
            insert.bindMoney(QStringLiteral("A"), it.amount).bindDate(QStringLiteral("D"), it.day);
            insert.bindBool(QStringLiteral("F"), it.flag).bindDouble(QStringLiteral("R"), it.rate);
            // The statement is used again for the next row, so group 0 is bound as an explicit
            // null; the row's group then does not depend on what was bound for the row before.
            if (it.group)
                insert.bindInt(QStringLiteral("G"), it.group);
            else
                insert.bindNull(QStringLiteral("G"));
            insert.exec();
        }
        t.commit();
    }

    // The view model the way the data module sets up its lists.
    std::unique_ptr<TQueryModel> viewModel() {
        // Rows come from the view V while keys can be listed from the table T. Tests that want SQL
        // to do the ordering clear the key table again after this call.
        auto m = std::make_unique<TQueryModel>(db);
        m->SetTable(QStringLiteral("V"));
        m->SetKeyTable(QStringLiteral("T"));
        // The column is given twice, as a function for the cells and as an SQL expression for
        // ordering. Both must mean the same, or rows would be sorted by something other than what
        // they show. A null amount stays null in both.
        m->AddComputedColumn(
            QStringLiteral("DOUBLE_AMOUNT"), DbTypes::ColumnKind::Money,
            [](const TQueryModel::Row& r) {
                return r.isNull(QStringLiteral("AMOUNT"))
                           ? QVariant()
                           : QVariant::fromValue(r.money(QStringLiteral("AMOUNT")) +
                                                 r.money(QStringLiteral("AMOUNT")));
            },
            QStringLiteral("AMOUNT * 2"));
        return m;
    }

    // Reads the ID cell of each row from the top down, so the rows themselves are fetched, not
    // just the list of keys. A row deleted since the listing would come out as 0, the number an
    // invalid QVariant converts to.
    std::vector<qint64> modelIds(const TQueryModel& m) {
        std::vector<qint64> ids;
        for (int r = 0; r < m.RowCount(); ++r)
            ids.push_back(m.Value(r, QStringLiteral("ID")).toLongLong());
        return ids;
    }

    // Members are destroyed from the last to the first, so the connection goes before the sandbox
    // that holds its database file.
    TestSupport::Sandbox sandbox;
    DbConnection db;
    std::vector<Item> items;
};

}  // namespace

TEST_F(QueryModelTest, TypesColumnsAndFormatsCells) {
    ModelTesterLog log;
    auto m = viewModel();
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // The field is named in lower case on purpose: the caption must still reach AMOUNT. NAME gets
    // no caption, and its header falls back to the field name.
    m->SetCaption(QStringLiteral("amount"), QStringLiteral("Сумма"));
    m->Open();
    ASSERT_EQ(m->RowCount(), kRows);
    // Eight columns of the view and the computed DOUBLE_AMOUNT.
    EXPECT_EQ(m->columnCount(), 9);
    EXPECT_EQ(m->headerData(m->FieldIndex(QStringLiteral("AMOUNT")), Qt::Horizontal).toString(),
              QStringLiteral("Сумма"));
    EXPECT_EQ(m->headerData(m->FieldIndex(QStringLiteral("NAME")), Qt::Horizontal).toString(),
              QStringLiteral("NAME"));

    struct Case {
        const char* field;
        DbTypes::ColumnKind kind;
        QMetaType type;
    } cases[] = {
        {"ID", DbTypes::ColumnKind::Integer, QMetaType::fromType<qlonglong>()},
        {"NAME", DbTypes::ColumnKind::Text, QMetaType::fromType<QString>()},
        {"AMOUNT", DbTypes::ColumnKind::Money, QMetaType::fromType<Money>()},
        {"DAY", DbTypes::ColumnKind::DateTime, QMetaType::fromType<QDateTime>()},
        {"FLAG", DbTypes::ColumnKind::Boolean, QMetaType::fromType<bool>()},
        {"RATE", DbTypes::ColumnKind::Real, QMetaType::fromType<double>()},
        {"GROUP_TITLE", DbTypes::ColumnKind::Text, QMetaType::fromType<QString>()},
        {"DOUBLE_AMOUNT", DbTypes::ColumnKind::Money, QMetaType::fromType<Money>()},
    };
    // Item 4 has id 1000 + 4 * 37 = 1148 and group 4, so none of the cells checked below is null.
    // A null cell would hold an invalid QVariant, which carries no type to compare.
    const int row = m->RowOfId(items[4].id);  // a row with a group
    ASSERT_GE(row, 0);
    for (const Case& k : cases) {
        int column = m->FieldIndex(QString::fromLatin1(k.field));
        ASSERT_GE(column, 0) << k.field;
        EXPECT_EQ(m->FieldKind(column), k.kind) << k.field;
        EXPECT_EQ(m->data(m->index(row, column), TQueryModel::ValueRole).metaType(), k.type) << k.field;
    }
    const Item& it = items[4];
    QLocale locale;
    // Value gives the typed value and the display role gives text, so amount and day are checked
    // in both forms. The day comes back as a date and time, hence wallClock on the expected side,
    // yet it is shown as a date alone.
    EXPECT_EQ(m->Value(row, QStringLiteral("AMOUNT")).value<Money>(), it.amount);
    EXPECT_EQ(m->Value(row, QStringLiteral("DOUBLE_AMOUNT")).value<Money>(), it.amount + it.amount);
    EXPECT_EQ(m->Value(row, QStringLiteral("DAY")).toDateTime(), DbTypes::wallClock(it.day));
    EXPECT_EQ(m->data(m->index(row, m->FieldIndex(QStringLiteral("AMOUNT")))).toString(),
              it.amount.format(locale, 2));
    EXPECT_EQ(m->data(m->index(row, m->FieldIndex(QStringLiteral("DAY")))).toString(),
              it.day.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(m->data(m->index(row, m->FieldIndex(QStringLiteral("AMOUNT"))), Qt::TextAlignmentRole)
                  .value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    // A row without a group: the outer join gives null, shown as an empty cell.
    const int ungrouped = m->RowOfId(items[0].id);
    EXPECT_FALSE(m->Value(ungrouped, QStringLiteral("GROUP_TITLE")).isValid());
    EXPECT_EQ(m->data(m->index(ungrouped, m->FieldIndex(QStringLiteral("GROUP_TITLE")))).toString(),
              QString());

    // These calls check nothing themselves. They make the model announce a sort, a new listing and
    // a closing while the tester listens, and any complaint then fails the last line.
    m->sort(m->FieldIndex(QStringLiteral("AMOUNT")), Qt::DescendingOrder);
    m->Requery();
    m->Close();
    EXPECT_EQ(log.messages(), QStringList());
}

TEST_F(QueryModelTest, ListsEveryRowInOrderAcrossWindows) {
    using Less = std::function<bool(const Item&, const Item&)>;
    // The comparison is always written for ascending order; the loop turns it for descending.
    // DOUBLE_AMOUNT can be compared by amount, since doubling keeps the order.
    struct Case {
        const char* field;  // null: no order given
        Qt::SortOrder order;
        Less less;  // ascending order of the field; ties go by ID in the same direction
    } cases[] = {
        {nullptr, Qt::AscendingOrder, [](const Item&, const Item&) { return false; }},
        {"AMOUNT", Qt::AscendingOrder, [](const Item& a, const Item& b) { return a.amount < b.amount; }},
        {"AMOUNT", Qt::DescendingOrder, [](const Item& a, const Item& b) { return a.amount < b.amount; }},
        {"DAY", Qt::AscendingOrder, [](const Item& a, const Item& b) { return a.day < b.day; }},
        {"DOUBLE_AMOUNT", Qt::DescendingOrder,
         [](const Item& a, const Item& b) { return a.amount < b.amount; }},
        // Only the view has it: the keys are listed from the view.
        {"GROUP_TITLE", Qt::AscendingOrder,
         [](const Item& a, const Item& b) {
             // SQL orders null first, then the titles.
             return (a.group != 0) < (b.group != 0) ||
                    (a.group && b.group && GroupTitle(a.group) < GroupTitle(b.group));
         }},
    };
    for (const Case& k : cases) {
        auto m = viewModel();
        if (k.field)
            m->SetOrder(QString::fromLatin1(k.field), k.order);
        m->Open();
        std::vector<Item> expected = items;
        // Descending swaps the arguments and the direction of the key. Two rows of one amount with
        // ids 1003 and 1040 are listed 1003, 1040 ascending and 1040, 1003 descending. With no
        // field given less is false for each pair, which leaves the key alone.
        std::sort(expected.begin(), expected.end(), [&](const Item& a, const Item& b) {
            if (k.order == Qt::DescendingOrder)
                return k.less(b, a) || (!k.less(a, b) && a.id > b.id);
            return k.less(a, b) || (!k.less(b, a) && a.id < b.id);
        });
        std::vector<qint64> ids;
        for (const Item& it : expected)
            ids.push_back(it.id);
        EXPECT_EQ(modelIds(*m), ids) << (k.field ? k.field : "(key)") << " " << int(k.order);
        // Reading back to front (windows fetched in another order) gives the same rows.
        for (int r = m->RowCount() - 1; r >= 0; r -= 53)
            EXPECT_EQ(m->IdAt(r), ids[size_t(r)]);
        // Checks that key and cells belong together: the last row must carry the name of the item
        // whose key is listed last.
        EXPECT_EQ(m->Value(kRows - 1, QStringLiteral("NAME")).toString(), expected.back().name);
    }
}

TEST_F(QueryModelTest, OrdersByAColumnComputedInTheProgramInMemoryWhileTheRowsAreFew) {
    // The amount times a factor the owner may change, computed without SQL.
    int factor = -1;
    // Gives a model with a column that has no SQL expression, so SQL cannot sort by it.
    // rowsInMemory is the largest number of rows the model may read to sort them itself. The
    // function holds factor by reference, so a later change of factor alters what it returns for
    // the same row.
    auto make = [&](int rowsInMemory) {
        auto m = viewModel();
        m->AddComputedColumn(QStringLiteral("SCALED"), DbTypes::ColumnKind::Money,
                             [&factor](const TQueryModel::Row& r) {
                                 if (r.isNull(QStringLiteral("AMOUNT")))
                                     return QVariant();
                                 const Money amount = r.money(QStringLiteral("AMOUNT"));
                                 return QVariant::fromValue(factor < 0 ? -amount : amount);
                             });
        m->SetRowsOrderedInMemory(rowsInMemory);
        return m;
    };
    using Less = std::function<bool(const Item&, const Item&)>;
    auto byAmount = [](const Item& a, const Item& b) { return a.amount < b.amount; };
    auto byDay = [](const Item& a, const Item& b) { return a.day < b.day; };
    auto byTitle = [](const Item& a, const Item& b) {
        return (a.group != 0) < (b.group != 0) ||
               (a.group && b.group && GroupTitle(a.group) < GroupTitle(b.group));
    };
    struct Case {
        const char* field;
        Qt::SortOrder order;
        const char* thenBy;
        Qt::SortOrder thenOrder;
        // The expected order over the items: first, then, then the key in the direction of
        // the order asked first.
        Less first;
        bool firstDescending;
        Less then;
        bool thenDescending;
    } cases[] = {
        // SCALED ascending is the amounts descending (factor -1).
        {"SCALED", Qt::AscendingOrder, nullptr, Qt::AscendingOrder, byAmount, true, nullptr, false},
        {"SCALED", Qt::DescendingOrder, nullptr, Qt::AscendingOrder, byAmount, false, nullptr, false},
        {"SCALED", Qt::AscendingOrder, "DAY", Qt::DescendingOrder, byAmount, true, byDay, true},
        // An order SQL can give, then one only the program can.
        {"GROUP_TITLE", Qt::AscendingOrder, "SCALED", Qt::DescendingOrder, byTitle, false, byAmount, false},
    };
    for (const Case& k : cases) {
        // The limit equals the number of rows, which is still allowed; the models made further
        // down with one less are refused.
        auto m = make(kRows);
        m->SetOrder(QString::fromLatin1(k.field), k.order,
                    k.thenBy ? QString::fromLatin1(k.thenBy) : QString(), k.thenOrder);
        m->Open();
        EXPECT_TRUE(m->OrdersInMemory());
        std::vector<Item> expected = items;
        // The key goes by the direction asked for, not by firstDescending. SCALED ascending runs
        // through the amounts downwards, yet rows of equal amount keep ascending ids.
        const bool keyDescending = k.order == Qt::DescendingOrder;
        std::sort(expected.begin(), expected.end(), [&](const Item& a, const Item& b) {
            // An empty comparison counts as a tie, so a case without a second order goes straight
            // on to the key.
            auto cmp = [](const Less& less, bool descending, const Item& x, const Item& y) {
                if (!less)
                    return 0;
                const bool lt = descending ? less(y, x) : less(x, y);
                const bool gt = descending ? less(x, y) : less(y, x);
                return lt ? -1 : (gt ? 1 : 0);
            };
            if (int c = cmp(k.first, k.firstDescending, a, b))
                return c < 0;
            if (int c = cmp(k.then, k.thenDescending, a, b))
                return c < 0;
            return keyDescending ? a.id > b.id : a.id < b.id;
        });
        std::vector<qint64> ids;
        for (const Item& it : expected)
            ids.push_back(it.id);
        EXPECT_EQ(modelIds(*m), ids) << k.field << ' ' << int(k.order) << ' ' << (k.thenBy ? k.thenBy : "");
    }

    // The values changed (a new period, say): the rows take their new order, the current
    // row stays on its key.
    auto m = make(kRows);
    m->SetOrder(QStringLiteral("SCALED"));
    m->Open();
    // Any row but the first would do: row 17 cannot be confused with a current row that was simply
    // reset to the top.
    m->SetCurrentRow(17);
    const qint64 current = m->CurrentId();
    std::vector<qint64> before = modelIds(*m);
    factor = 1;
    // The model cannot see that factor changed, so it has to be told. No Requery follows:
    // Recalculate alone must both sort the rows again and find the current key at its new place.
    m->Recalculate();
    EXPECT_EQ(m->CurrentId(), current);
    // Neighbours may be equal, as six rows share each amount, hence LE and not LT.
    for (int r = 1; r < m->RowCount(); ++r)
        ASSERT_LE(m->Value(r - 1, QStringLiteral("AMOUNT")).value<Money>(),
                  m->Value(r, QStringLiteral("AMOUNT")).value<Money>())
            << r;
    EXPECT_NE(modelIds(*m), before);
    // Back to the starting value, since the function in each model made below reads this same
    // variable.
    factor = -1;

    // More rows than may be read: the column is not offered, a sort by it changes nothing,
    // and an order set before is left to the key.
    auto big = make(kRows - 1);
    big->Open();
    // The limit is 299 and there are 300 rows. AMOUNT and DOUBLE_AMOUNT stay available at this
    // size because SQL can sort by them, the second through its expression.
    const int scaled = big->FieldIndex(QStringLiteral("SCALED"));
    EXPECT_FALSE(big->CanOrderBy(scaled));
    EXPECT_TRUE(big->CanOrderBy(big->FieldIndex(QStringLiteral("AMOUNT"))));
    EXPECT_TRUE(big->CanOrderBy(big->FieldIndex(QStringLiteral("DOUBLE_AMOUNT"))));
    big->sort(big->FieldIndex(QStringLiteral("DAY")), Qt::AscendingOrder);
    const std::vector<qint64> byDate = modelIds(*big);
    // A refused sort must leave both the order field and the rows as they were, not fall back to
    // the key.
    big->sort(scaled, Qt::AscendingOrder);
    EXPECT_EQ(big->OrderField(), QStringLiteral("DAY"));
    EXPECT_EQ(modelIds(*big), byDate);
    auto preset = make(kRows - 1);
    // The order is set before Open, when the number of rows is not yet known, so it can be turned
    // down only while opening.
    preset->SetOrder(QStringLiteral("SCALED"));
    preset->Open();
    EXPECT_FALSE(preset->OrdersInMemory());
    std::vector<qint64> keys;
    for (const Item& it : items)
        keys.push_back(it.id);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(modelIds(*preset), keys);
}

TEST_F(QueryModelTest, AnOrderByANumberOfTheKeyTableIsTheOrderSqlGives) {
    // Some amounts missing, many equal: the keys sorted by the program must be those SQL
    // sorts over the view (no key table: ordered by SQL itself).
    db.execute(QStringLiteral("UPDATE T SET AMOUNT = NULL WHERE ID % 7 = 0"));
    // GRP and AMOUNT are plain columns of the key table and both hold nulls, so the place of the
    // nulls is checked in either direction. The filtered case makes sure that the rows left out do
    // not shift the order of the others.
    struct Case {
        const char* field;
        Qt::SortOrder order;
        const char* filter;
    } cases[] = {
        {"AMOUNT", Qt::AscendingOrder, nullptr},
        {"AMOUNT", Qt::DescendingOrder, nullptr},
        {"GRP", Qt::AscendingOrder, nullptr},
        {"AMOUNT", Qt::DescendingOrder, "FLAG = 1"},
    };
    for (const Case& k : cases) {
        auto fromKeys = viewModel();
        auto fromView = viewModel();
        // An empty key table makes this model the reference: its order comes from SQL over the
        // view.
        fromView->SetKeyTable(QString());
        for (TQueryModel* m : {fromKeys.get(), fromView.get()}) {
            m->SetOrder(QString::fromLatin1(k.field), k.order);
            if (k.filter)
                m->SetFilter(QString::fromLatin1(k.filter));
            m->Open();
        }
        // Without this, two empty lists would pass as equal.
        ASSERT_GT(fromView->RowCount(), 0);
        EXPECT_EQ(modelIds(*fromKeys), modelIds(*fromView)) << k.field << ' ' << int(k.order);
    }
}

// The updates overlap and the later one wins: id 1001 = 7 * 11 * 13 goes to group 5, then to group
// 6, and loses its amount. Groups 1 and 5 share a title, so they make one run with two sums by
// GRP. Group 6 has a null title and falls into the same run as the rows without a group.
TEST_F(QueryModelTest, OrdersByALookedUpTitleOrANumberWithItsRunsAndSumsAsSqlDoes) {
    // Two groups share a title (one run), one has none, some rows no group or no amount.
    db.execute(
        QStringLiteral("INSERT INTO G (ID, TITLE) VALUES (5, 'Группа 1'), (6, NULL);"
                       "UPDATE T SET GRP = 5 WHERE ID % 11 = 0;"
                       "UPDATE T SET GRP = 6 WHERE ID % 13 = 0;"
                       "UPDATE T SET AMOUNT = NULL WHERE ID % 7 = 0;"
                       "UPDATE T SET NAME = 'Повтор' WHERE ID % 5 = 0;"
                       "UPDATE T SET NAME = NULL WHERE ID % 17 = 0;"));
    struct Case {
        const char* field;
        Qt::SortOrder order;
        const char* then;
        Qt::SortOrder thenOrder;
        const char* filter;
    } cases[] = {
        // clang-format off
        {"GROUP_TITLE", Qt::AscendingOrder,  "DAY",  Qt::AscendingOrder,  nullptr},
        {"GROUP_TITLE", Qt::DescendingOrder, "DAY",  Qt::DescendingOrder, nullptr},
        {"GROUP_TITLE", Qt::AscendingOrder,  "DAY",  Qt::DescendingOrder, "FLAG = 1"},
        {"GROUP_TITLE", Qt::DescendingOrder, nullptr, Qt::AscendingOrder, nullptr},
        {"AMOUNT",      Qt::AscendingOrder,  "DAY",  Qt::AscendingOrder,  nullptr},
        {"AMOUNT",      Qt::DescendingOrder, "NAME", Qt::AscendingOrder,  "FLAG = 0"},
        {"DAY",         Qt::DescendingOrder, "NAME", Qt::DescendingOrder, nullptr},
        {"NAME",        Qt::AscendingOrder,  nullptr, Qt::AscendingOrder, nullptr},
        {"NAME",        Qt::DescendingOrder, "GROUP_TITLE", Qt::AscendingOrder, nullptr},
        {"AMOUNT",      Qt::AscendingOrder,  "GROUP_TITLE", Qt::DescendingOrder, "FLAG = 1"},
        {"GROUP_TITLE", Qt::AscendingOrder,  "AMOUNT", Qt::DescendingOrder, nullptr},
        // clang-format on
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2 then %3").arg(k.field).arg(int(k.order)).arg(k.then).toStdString());
        auto fromKeys = viewModel();
        // Tells the model that GROUP_TITLE can be had from GRP through a small list of keys K and
        // titles V, in place of the join in the view.
        fromKeys->SetLookup(QStringLiteral("GROUP_TITLE"), QStringLiteral("GRP"),
                            QStringLiteral("SELECT ID AS K, TITLE AS V FROM G"));
        // Each pair names the column to sum and the column to split the sum by; an empty second
        // name asks for one sum over the whole run.
        fromKeys->SetRunsWanted(
            true, {{QStringLiteral("AMOUNT"), QStringLiteral("GRP")}, {QStringLiteral("AMOUNT"), QString()}});
        auto fromView = viewModel();
        fromView->SetKeyTable(QString());
        for (TQueryModel* m : {fromKeys.get(), fromView.get()}) {
            // A null k.then becomes a null string, which stands for no second order.
            m->SetOrder(QString::fromLatin1(k.field), k.order, QString::fromLatin1(k.then), k.thenOrder);
            if (k.filter)
                m->SetFilter(QString::fromLatin1(k.filter));
            m->Open();
        }
        ASSERT_GT(fromView->RowCount(), 0);
        // This has to hold before anything else is compared: the runs below are counted along the
        // rows of fromView and mean nothing for fromKeys unless both list the same sequence.
        ASSERT_EQ(modelIds(*fromKeys), modelIds(*fromView));
        EXPECT_FALSE(fromView->HasOrderRuns());
        ASSERT_TRUE(fromKeys->HasOrderRuns());

        // The runs and their sums, from the view's own rows in the same order.
        std::vector<int> runs;
        std::vector<std::map<std::optional<qint64>, Money>> byGroup;
        std::vector<std::optional<Money>> totals;
        QVariant previous;
        for (int r = 0; r < fromView->RowCount(); ++r) {
            const QVariant value = fromView->Value(r, QString::fromLatin1(k.field));
            // Validity is compared apart from the value, so that a null never joins a run of zeros
            // or empty texts, while nulls next to each other form one run.
            if (r == 0 || value.isValid() != previous.isValid() || value != previous) {
                runs.push_back(0);
                byGroup.emplace_back();
                totals.emplace_back();
                previous = value;
            }
            // A row without an amount still counts towards the length of its run; it only adds
            // nothing to the sums.
            ++runs.back();
            if (fromView->Value(r, QStringLiteral("AMOUNT")).isValid()) {
                const QVariant group = fromView->Value(r, QStringLiteral("GRP"));
                // Rows without a group are summed under their own null key and not mixed with
                // those of a numbered group.
                const std::optional<qint64> by =
                    group.isValid() ? std::optional<qint64>(group.toLongLong()) : std::nullopt;
                const Money amount = fromView->Value(r, QStringLiteral("AMOUNT")).value<Money>();
                byGroup.back()[by] += amount;
                totals.back() = totals.back().value_or(Money()) + amount;
            }
        }
        EXPECT_EQ(fromKeys->OrderRuns(), runs);
        // Asked for in lower case although requested in upper case: field names match whatever
        // their case.
        const TQueryModel::RunSums* parts =
            fromKeys->RunSumsOf(QStringLiteral("amount"), QStringLiteral("grp"));
        const TQueryModel::RunSums* whole = fromKeys->RunSumsOf(QStringLiteral("AMOUNT"), QString());
        ASSERT_TRUE(parts && whole);
        ASSERT_EQ(parts->size(), runs.size());
        for (size_t g = 0; g < runs.size(); ++g) {
            std::map<std::optional<qint64>, Money> read;
            // Adding into a map makes the check independent of the order of the parts, and of one
            // group appearing in several of them.
            for (const TQueryModel::PartSum& part : (*parts)[g]) {
                EXPECT_FALSE(part.overflow);
                read[part.by] += part.sum;
            }
            EXPECT_EQ(read, byGroup[g]) << "run " << g;
            // A run in which no row has an amount has no entry at all, which keeps "nothing to
            // sum" apart from a sum of zero.
            ASSERT_EQ((*whole)[g].size(), totals[g] ? 1u : 0u) << "run " << g;
            if (totals[g]) {
                EXPECT_EQ((*whole)[g].front().sum, *totals[g]) << "run " << g;
            }
        }
        // AMOUNT split by ID was never requested, so there is no answer, not an empty one.
        EXPECT_EQ(fromKeys->RunSumsOf(QStringLiteral("AMOUNT"), QStringLiteral("ID")), nullptr);
    }

    // A number stored in a text column orders before every text in SQL: the rows keep SQL's
    // order.
    db.execute(QStringLiteral("UPDATE T SET NAME = 42 WHERE ID = 1010"));
    auto fromKeys = viewModel();
    // Runs are wanted but no sums, and no lookup is set, so the titles for the second order are
    // not available through GRP here.
    fromKeys->SetRunsWanted(true);
    auto fromView = viewModel();
    fromView->SetKeyTable(QString());
    for (TQueryModel* m : {fromKeys.get(), fromView.get()}) {
        m->SetOrder(QStringLiteral("NAME"), Qt::DescendingOrder, QStringLiteral("GROUP_TITLE"));
        m->Open();
    }
    EXPECT_EQ(modelIds(*fromKeys), modelIds(*fromView));

    // The lookup's values as read with the rows; no runs once they are not wanted.
    auto model = viewModel();
    model->SetLookup(QStringLiteral("GROUP_TITLE"), QStringLiteral("GRP"),
                     QStringLiteral("SELECT ID AS K, TITLE AS V FROM G"));
    model->SetOrder(QStringLiteral("DAY"));
    model->Open();
    // Group 5 was given the title of group 1 above. Key 99 is not in G and must give an invalid
    // value.
    EXPECT_EQ(model->LookupValue(QStringLiteral("group_title"), 5).toString(), GroupTitle(1));
    EXPECT_FALSE(model->LookupValue(QStringLiteral("GROUP_TITLE"), 99).isValid());
    EXPECT_EQ(model->LookupKeyColumn(QStringLiteral("GROUP_TITLE")), QStringLiteral("GRP"));
    EXPECT_FALSE(model->HasOrderRuns());
}

// RowsScanned is the measure here: it grows by the rows a listing had to read. The expected total
// runs 300, 600, 602, 902, 1202, 1302, and each step first checks that the listing is right, since
// reading few rows is worth nothing if the result is stale.
TEST_F(QueryModelTest, ListingAgainReadsOnlyTheRowsAWriterNamedAndEveryRowAfterAnyOtherChange) {
    auto model = viewModel();
    model->SetLookup(QStringLiteral("GROUP_TITLE"), QStringLiteral("GRP"),
                     QStringLiteral("SELECT ID AS K, TITLE AS V FROM G"));
    model->SetRunsWanted(true, {{QStringLiteral("AMOUNT"), QStringLiteral("GRP")}});
    // The order, runs and sums are those SQL gives for the rows as they are now.
    auto expectAsSql = [&](const char* step) {
        // A failing ASSERT leaves this lambda alone and the test goes on, so the trace is what
        // tells which step went wrong.
        SCOPED_TRACE(step);
        auto fromView = viewModel();
        fromView->SetKeyTable(QString());
        // The second order is written out because each order the test sets on the model uses DAY
        // descending; a step with another second order would need it changed here too.
        fromView->SetOrder(model->OrderField(), model->OrderDirection(), QStringLiteral("DAY"),
                           Qt::DescendingOrder);
        fromView->SetFilter(model->BaseFilter());
        fromView->Open();
        ASSERT_EQ(modelIds(*model), modelIds(*fromView));
        std::vector<int> runs;
        std::vector<Money> sums;
        QVariant previous;
        for (int r = 0; r < fromView->RowCount(); ++r) {
            const QVariant value = fromView->Value(r, model->OrderField());
            if (r == 0 || value.isValid() != previous.isValid() || value != previous) {
                runs.push_back(0);
                sums.emplace_back();
                previous = value;
            }
            ++runs.back();
            // A null amount converts to a default Money and adds nothing, so no check for null is
            // needed as it is where parts and totals are told apart.
            sums.back() += fromView->Value(r, QStringLiteral("AMOUNT")).value<Money>();
        }
        ASSERT_EQ(model->OrderRuns(), runs);
        const TQueryModel::RunSums* parts = model->RunSumsOf(QStringLiteral("AMOUNT"), QStringLiteral("GRP"));
        ASSERT_TRUE(parts);
        for (size_t g = 0; g < runs.size(); ++g) {
            Money read;
            for (const TQueryModel::PartSum& part : (*parts)[g])
                read += part.sum;
            EXPECT_EQ(read, sums[g]) << "run " << g;
        }
    };
    // Changes the first order and lists again; SetOrder on an open model is followed by Requery
    // before the result is looked at.
    auto orderBy = [&](const char* field) {
        model->SetOrder(QString::fromLatin1(field), Qt::AscendingOrder, QStringLiteral("DAY"),
                        Qt::DescendingOrder);
        model->Requery();
    };
    // Stores rows the way the posting does and tells the model which ones changed.
    auto told = [&](const QString& sql, const std::vector<qint64>& keys) {
        DbTransaction transaction(db);
        // The lock comes before the first stamp, so that no other writer can get in between the
        // stamp and the rows stored here. Taken the other way round, a foreign change could pass
        // for one of the named rows.
        db.takeWriteLock();
        const DbConnection::ChangeStamp before = db.changeStamp();
        db.execute(sql);
        transaction.commit();
        // The second stamp is read after the commit, so the pair encloses exactly this write. The
        // model can trust the named keys only if its own last listing matches the first stamp.
        model->RowsWritten(keys, before, db.changeStamp());
    };

    model->SetOrder(QStringLiteral("GROUP_TITLE"), Qt::AscendingOrder, QStringLiteral("DAY"),
                    Qt::DescendingOrder);
    model->Open();
    expectAsSql("first listing");
    quint64 scanned = model->RowsScanned();
    EXPECT_EQ(scanned, quint64(kRows));

    // The same order again, and the order of a column already read, read no rows.
    model->Requery();
    expectAsSql("again");
    // AMOUNT was already read for the sums, so sorting by it costs nothing, though it has never
    // been the order before.
    orderBy("AMOUNT");
    expectAsSql("by the amount, read with the sums");
    EXPECT_EQ(model->RowsScanned(), scanned);
    orderBy("NAME");  // texts are ranked anew each time
    expectAsSql("by the name");
    // The assignment inside the check moves the expected total on, here from 300 to 600; the
    // checks that follow build on it.
    EXPECT_EQ(model->RowsScanned(), scanned += kRows);

    // Rows stored, changed and deleted by a writer that names them: only they are read.
    orderBy("GROUP_TITLE");
    told(QStringLiteral("INSERT INTO T (ID, NAME, AMOUNT, DAY, GRP) VALUES (5000, 'Новая', 777, "
                        "'2020-01-05 00:00:00', 2);"
                        "UPDATE T SET GRP = 3, AMOUNT = 1 WHERE ID = 1010;"
                        "DELETE FROM T WHERE ID = 1020;"),
         {5000, 1010, 1020});
    model->Requery();
    expectAsSql("three rows written and named");
    // Three keys are named but two rows are read: 1020 is deleted and there is nothing to fetch
    // for it. The total is 602, which also shows that going back to GROUP_TITLE read no rows.
    EXPECT_EQ(model->RowsScanned(), scanned += 2);
    told(QString(), {});  // a write of other tables only
    model->Requery();
    EXPECT_EQ(model->RowsScanned(), scanned);

    // Any other change reads every row again: a write not named, another copy's commit
    // (even when this copy names its own rows after it), another filter.
    db.execute(QStringLiteral("UPDATE T SET GRP = 1 WHERE ID = 1030"));
    model->Requery();
    expectAsSql("a write not named");
    // One row came and one went, so the table again has 300 rows and a full reading adds exactly
    // kRows.
    EXPECT_EQ(model->RowsScanned(), scanned += kRows);
    DbConnection other;
    // A second connection to the same file stands for another copy of the program.
    other.open(sandbox.path(QStringLiteral("model.db")), QString());
    other.execute(QStringLiteral("UPDATE T SET AMOUNT = 5 WHERE ID = 1040"));
    // The other connection's commit comes before the first stamp of this write, so that stamp no
    // longer matches the last listing. Reading just 1050 would miss the change to 1040, hence a
    // full reading.
    told(QStringLiteral("UPDATE T SET AMOUNT = 6 WHERE ID = 1050"), {1050});
    model->Requery();
    expectAsSql("another copy's commit");
    EXPECT_EQ(model->RowsScanned(), scanned += kRows);
    model->SetFilter(QStringLiteral("FLAG = 1"));
    model->Requery();
    expectAsSql("another filter");
    // A third of the items have the flag, 100 rows. The deleted row 1020 had none and row 5000 has
    // a null there, so neither alters the number.
    EXPECT_EQ(model->RowsScanned(), scanned += kRows / 3);

    // A named row that no longer passes the filter leaves the list.
    told(QStringLiteral("UPDATE T SET FLAG = 0 WHERE ID = 1000"), {1000});
    // Row 1000 is item 0, which has the flag. Once changed it does not pass the filter, so looking
    // it up by key yields no row and the count stays.
    model->Requery();
    expectAsSql("a row out of the filter");
    EXPECT_EQ(model->RowOfId(1000), -1);
    EXPECT_EQ(model->RowsScanned(), scanned);
}

TEST_F(QueryModelTest, ColumnsReadAheadAfterAListingServeTheFirstGroupingAndStartAgainAfterAWrite) {
    auto model = viewModel();
    model->SetLookup(QStringLiteral("GROUP_TITLE"), QStringLiteral("GRP"),
                     QStringLiteral("SELECT ID AS K, TITLE AS V FROM G"));
    // The columns are those the grouping further down needs: GRP for the titles, DAY for the
    // second order, AMOUNT for the sums. One is given in lower case to check the matching of
    // names.
    model->SetColumnsReadAhead({QStringLiteral("grp"), QStringLiteral("DAY"), QStringLiteral("AMOUNT")});
    model->SetFilter(QStringLiteral("FLAG = 0"));
    model->SetOrder(QStringLiteral("DAY"));
    model->Open();
    auto waitForReadAhead = [&] {
        // qWait keeps the event loop running, which a plain sleep would not. The wait ends after
        // 100 rounds of 20 ms, about two seconds, and the check below then fails in place of
        // hanging.
        for (int i = 0; i < 100 && model->ReadingAhead(); ++i)
            QTest::qWait(20);
        ASSERT_FALSE(model->ReadingAhead());
    };
    // Asks for runs, sums and a new order in one Requery, as a first grouping of the list would,
    // and checks the result against SQL. Both models need the same filter, or their sums would
    // cover different rows.
    auto groupAsSql = [&] {
        model->SetRunsWanted(true, {{QStringLiteral("AMOUNT"), QStringLiteral("GRP")}});
        model->SetOrder(QStringLiteral("GROUP_TITLE"), Qt::AscendingOrder, QStringLiteral("DAY"));
        model->Requery();
        auto fromView = viewModel();
        fromView->SetKeyTable(QString());
        fromView->SetFilter(QStringLiteral("FLAG = 0"));
        fromView->SetOrder(QStringLiteral("GROUP_TITLE"), Qt::AscendingOrder, QStringLiteral("DAY"));
        fromView->Open();
        EXPECT_EQ(modelIds(*model), modelIds(*fromView));
        Money total;
        const TQueryModel::RunSums* parts = model->RunSumsOf(QStringLiteral("AMOUNT"), QStringLiteral("GRP"));
        // If the sums are missing the loop is skipped and the total stays at its starting value,
        // to be caught by the comparison with the sum over the view.
        for (size_t g = 0; parts && g < parts->size(); ++g)
            for (const TQueryModel::PartSum& part : (*parts)[g])
                total += part.sum;
        EXPECT_EQ(total, fromView->Sum(QStringLiteral("AMOUNT")));
    };
    EXPECT_TRUE(model->ReadingAhead());
    waitForReadAhead();
    const quint64 passing = quint64(kRows - kRows / 3);  // the rows with FLAG = 0
    // Three columns were read but each row counts once: 300 - 100 = 200, not 600.
    EXPECT_EQ(model->RowsScanned(), passing);
    groupAsSql();
    EXPECT_EQ(model->RowsScanned(), passing);  // grouped from the columns read ahead

    // A write the model was not told of: the next listing reads every row, then the reading
    // ahead has nothing left to read.
    db.execute(QStringLiteral("UPDATE T SET GRP = 4, AMOUNT = 3 WHERE ID = 1001"));
    groupAsSql();
    // Row 1001 has FLAG = 0 and so belongs to this list. Nobody named it, so what was read ahead
    // is of no use and the total goes from 200 to 400.
    EXPECT_EQ(model->RowsScanned(), 2 * passing);
    waitForReadAhead();
    // The listing itself has just read the columns, so reading ahead adds no rows.
    EXPECT_EQ(model->RowsScanned(), 2 * passing);
    // Nor is any column read ahead while the list is closed.
    model->Close();
    EXPECT_FALSE(model->ReadingAhead());
}

TEST_F(QueryModelTest, FiltersWithBoundValues) {
    using Pred = std::function<bool(const Item&)>;
    // Text holding a quote and a whole statement. Bound as a value it is merely compared with the
    // names and matches none; the check after the loop shows that T still exists.
    const QString hostile = QStringLiteral("O'Brien'); DROP TABLE T; --");
    // The date range leaves its upper end out: from the 5th up to but not including the 10th is
    // five days, each with 8 of the 300 rows, so 40 rows pass.
    struct Case {
        QString condition;
        QVariantMap values;
        Pred keep;
    } cases[] = {
        {QStringLiteral("AMOUNT >= :F_MIN AND FLAG = 1"),
         {{QStringLiteral("F_MIN"), QVariant::fromValue(Money::fromUnits(0))}},
         [](const Item& i) { return !i.amount.isNegative() && i.flag; }},
        {QStringLiteral("DAY >= :F_FROM AND DAY < :F_TO"),
         {{QStringLiteral("F_FROM"), QDate(2020, 1, 5)}, {QStringLiteral("F_TO"), QDate(2020, 1, 10)}},
         [](const Item& i) { return i.day >= QDate(2020, 1, 5) && i.day < QDate(2020, 1, 10); }},
        {QStringLiteral("GROUP_TITLE = :F_T OR GRP IS NULL"),
         {{QStringLiteral("F_T"), GroupTitle(2)}},
         [](const Item& i) { return i.group == 2 || i.group == 0; }},
        {QStringLiteral("NAME = :F_NAME"),
         {{QStringLiteral("F_NAME"), hostile}},
         [](const Item&) { return false; }},
        {QString(), {}, [](const Item&) { return true; }},
    };
    for (const Case& k : cases) {
        auto m = viewModel();
        // The values are named without the colon that marks them in the condition. An empty
        // condition lets all rows through.
        m->SetFilter(k.condition, k.values);
        m->Open();
        std::vector<Item> expected;
        std::copy_if(items.begin(), items.end(), std::back_inserter(expected), k.keep);
        std::sort(expected.begin(), expected.end(), [](const Item& a, const Item& b) { return a.id < b.id; });
        std::vector<qint64> ids;
        Money sum;
        for (const Item& it : expected) {
            ids.push_back(it.id);
            sum += it.amount;
        }
        EXPECT_EQ(modelIds(*m), ids) << k.condition.toStdString();
        // Aggregates run over the same rows, exactly.
        EXPECT_EQ(m->Sum(QStringLiteral("AMOUNT")), sum) << k.condition.toStdString();
        // COUNT and MIN without grouping return one row even when nothing passes the filter. MIN
        // is then null, which is why the smallest key is compared only for a list that is not
        // empty.
        auto counted = m->Aggregate(QStringLiteral("COUNT(*), MIN(ID)"));
        ASSERT_EQ(counted.size(), 1);
        EXPECT_EQ(counted[0][0].toLongLong(), qint64(ids.size()));
        if (!ids.empty()) {
            EXPECT_TRUE(m->Contains(ids.front()));
            EXPECT_EQ(counted[0][1].toLongLong(), ids.front());
        }
        // Item 1 has no flag, group 1 and the 2nd of January, so it passes only the empty filter;
        // the other cases check that Contains says no to a key that is in the table but not in the
        // list.
        EXPECT_EQ(m->Contains(items[1].id), k.keep(items[1])) << k.condition.toStdString();
    }
    EXPECT_TRUE(db.hasTable(QStringLiteral("T")));
}

TEST_F(QueryModelTest, RequeryKeepsTheCurrentRowByKey) {
    auto m = viewModel();
    m->SetOrder(QStringLiteral("NAME"));
    m->Open();
    QSignalSpy moved(m.get(), &TQueryModel::CurrentRowChanged);
    // Names sort in the order of insertion, so item 150 is at row 150, well away from both ends.
    ASSERT_TRUE(m->LocateById(items[150].id));
    EXPECT_EQ(moved.count(), 1);
    const int before = m->CurrentRow();
    EXPECT_EQ(m->CurrentValue(QStringLiteral("NAME")).toString(), items[150].name);

    // Rows sorting before it arrive: the same record stays current, one row further down.
    db.execute(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (5001, 'Аа'), (5002, 'Аб')"));
    // Both new names sort before those starting with the word for record, so the current row moves
    // from 150 to 152.
    m->Requery();
    EXPECT_EQ(m->CurrentId(), items[150].id);
    EXPECT_EQ(m->CurrentRow(), before + 2);
    EXPECT_EQ(m->RowCount(), kRows + 2);

    // The current row goes: the row now at its place becomes current.
    const qint64 next = m->IdAt(m->CurrentRow() + 1);
    DbStatement del = db.prepare(QStringLiteral("DELETE FROM T WHERE ID = :ID"));
    del.bindInt(QStringLiteral("ID"), items[150].id).exec();
    m->Requery();
    EXPECT_EQ(m->CurrentId(), next);
    // The signal carries the new row, and its last report must agree with the model even when the
    // row number itself did not change.
    EXPECT_EQ(moved.last().at(0).toInt(), m->CurrentRow());

    // There are 301 rows now. The delete removes names 201 to 299, which leaves 202, so the old
    // row number lies past the end and the current row must become the new last one, 201.
    m->Last();
    EXPECT_EQ(m->CurrentRow(), m->RowCount() - 1);
    db.execute(QStringLiteral("DELETE FROM T WHERE NAME > 'Запись 200'"));
    m->Requery();
    EXPECT_EQ(m->CurrentRow(), m->RowCount() - 1);
    // A key that is not listed gives false.
    EXPECT_FALSE(m->LocateById(424242));

    db.execute(QStringLiteral("DELETE FROM T"));
    // With no rows left both the row and the key are -1, and no earlier key lingers.
    m->Requery();
    EXPECT_EQ(m->CurrentRow(), -1);
    EXPECT_EQ(m->CurrentId(), -1);
}

TEST_F(QueryModelTest, ReadsAStatementWithParametersByPosition) {
    ModelTesterLog log;
    TQueryModel m(db);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
    // A grouped statement has no key column, so rows can be found again only by their place in the
    // result. Names are unique, so each group is one row and TOTAL equals that row's rate.
    m.SetSql(QStringLiteral(
        "SELECT NAME, AMOUNT, SUM(RATE) AS TOTAL FROM T WHERE GRP = :G GROUP BY NAME, AMOUNT"));
    // The parameter is set here with its colon and further down without; both forms must reach the
    // same one.
    m.SetParameter(QStringLiteral(":G"), 3);
    // A sum is an expression without a declared column type, so the kind is given by hand.
    m.SetFieldKind(QStringLiteral("TOTAL"), DbTypes::ColumnKind::Real);
    m.SetOrder(QStringLiteral("NAME"), Qt::DescendingOrder);
    m.Open();
    EXPECT_FALSE(m.HasKey());
    std::vector<Item> expected;
    std::copy_if(items.begin(), items.end(), std::back_inserter(expected),
                 [](const Item& i) { return i.group == 3; });
    std::sort(expected.begin(), expected.end(), [](const Item& a, const Item& b) { return a.name > b.name; });
    ASSERT_EQ(m.RowCount(), int(expected.size()));
    ASSERT_GT(m.RowCount(), 0);
    // Reads from the last row to the first, so the later windows are fetched before the earlier
    // ones.
    for (int r = m.RowCount() - 1; r >= 0; --r) {
        EXPECT_EQ(m.Value(r, QStringLiteral("NAME")).toString(), expected[size_t(r)].name);
        EXPECT_EQ(m.Value(r, QStringLiteral("AMOUNT")).value<Money>(), expected[size_t(r)].amount);
        EXPECT_EQ(m.Value(r, QStringLiteral("TOTAL")).toDouble(), expected[size_t(r)].rate);
    }
    // No row has group 99. An open model must cope with a result that shrinks to nothing, and the
    // tester must have no complaint about how it is announced.
    m.SetParameter(QStringLiteral("G"), 99);
    m.Requery();
    EXPECT_EQ(m.RowCount(), 0);
    EXPECT_EQ(m.CurrentRow(), -1);
    EXPECT_EQ(log.messages(), QStringList());
}

TEST_F(QueryModelTest, RowsGoneSinceListingShowEmptyAndFailuresAreSignalled) {
    auto m = viewModel();
    m->Open();
    QSignalSpy failed(m.get(), &TQueryModel::FetchFailed);
    // In key order row 1 is id 1001. The test has asked for no cell yet, so the row is first
    // looked for after it has been deleted.
    const qint64 gone = m->IdAt(1);
    db.execute(QStringLiteral("DELETE FROM T WHERE ID = ") + QString::number(gone));
    EXPECT_EQ(m->IdAt(1), gone);  // still listed until the next Requery
    EXPECT_FALSE(m->Value(1, QStringLiteral("ID")).isValid());
    EXPECT_FALSE(m->Value(1, QStringLiteral("NAME")).isValid());
    // The gap stays where it is: the row after it keeps its number and its values, and a missing
    // row does not count as a failure.
    EXPECT_TRUE(m->Value(2, QStringLiteral("NAME")).isValid());
    EXPECT_EQ(failed.count(), 0);

    // The source disappears under the model: a window that cannot be read is reported.
    db.execute(QStringLiteral("DROP VIEW V"));
    // The last row lies in a window not read so far, so it has to be fetched from the view that is
    // gone. A row near the top could be answered from what is already held and would signal
    // nothing.
    EXPECT_FALSE(m->Value(kRows - 1, QStringLiteral("NAME")).isValid());
    EXPECT_EQ(failed.count(), 1);
}

TEST(QueryModelIdentifiers, NamesWhatAConditionReads) {
    // Parameters, numbers, text in single quotes, function names and operators such as AND, LIKE
    // or IN are left out; names in double quotes are kept and letters are raised to upper case.
    // SELECT and FROM do come back as names, so a caller gets rather too many names than too few.
    struct Case {
        const char* sql;
        QStringList names;
    } cases[] = {
        {"CDATE >= :F_FROM AND CDATE < :F_AFTER", {"CDATE"}},
        {"USER_ID = :U OR USER_ID IS NULL", {"USER_ID"}},
        {"\"ARTICLE\" LIKE 'Прод%' ESCAPE '\\'", {"ARTICLE"}},
        {"upper(title) = 'IT''S A \"B\"' AND x.y = 1e5", {"TITLE", "X", "Y"}},
        {"ID IN (SELECT ID FROM OTHER)", {"ID", "SELECT", "FROM", "OTHER"}},
        {"OP_TYPE = 1", {"OP_TYPE"}},
        {"CVALUE * SCALE", {"CVALUE", "SCALE"}},
    };
    for (const Case& k : cases) {
        // The names come out in no fixed order, so both sides are sorted before they are compared.
        // One of the conditions holds Cyrillic text, hence fromUtf8 where the other tests use
        // fromLatin1.
        QStringList got = TQueryModel::Identifiers(QString::fromUtf8(k.sql)).values();
        got.sort();
        QStringList want = k.names;
        want.sort();
        EXPECT_EQ(got, want) << k.sql;
    }
}
