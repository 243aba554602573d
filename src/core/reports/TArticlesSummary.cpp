/*
 * Totals the operations of a period by income and expense category, in the main currency, and
 * leaves the result in the connection's temporary table REP_ARTICLES. Build first tries to reuse
 * the table from its last run. Otherwise it sums the operations by category and account, converts
 * the sums by the currency rates, walks the category tree to get order, level and subtotals, and
 * writes the rows under a savepoint. The remembered request and change stamp are set only at the
 * very end, so a cancelled or failed run is not taken for a finished one.
 */
#include "core/reports/TArticlesSummary.h"

#include "core/support/Money.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

// Progress is reported, and cancelling is possible, once per this many rows read from an
// operations table.
constexpr qsizetype kRowsPerStep = 65536;

struct Category {
    qint64 id = 0;
    std::optional<qint64> parent;
    QString title;
    int opType = 0;
    std::vector<size_t> children;  // income and expense categories only, ordered
    // The exact own total per rate of the accounts' currencies.
    std::map<double, Money> perRate;
    // Set as soon as one sum could be converted, even if that sum is zero; it tells "no
    // operations" from "operations that cancel out".
    bool hasOwn = false;
    std::optional<Money> own;  // in the main currency
    // The total of all descendants without the category's own amount.
    Money below;
    int order = 0;
    int level = 0;
    // Categories of other kinds still take part in the walk as roots, but get no row.
    bool inTable = false;
};

// The fixed-width form makes text order equal to time order: 2024-03-05 gives "2024-03-05
// 00:00:00" as the start and "2024-03-05 23:59:59" as the end, so both end days count in full.
QString Bound(QDate date, bool end) {
    return date.toString(QStringLiteral("yyyy-MM-dd")) +
           (end ? QStringLiteral(" 23:59:59") : QStringLiteral(" 00:00:00"));
}

}  // namespace

TArticlesSummary::TArticlesSummary(DbConnection& connection) : m_connection(connection) {}

// Leaves an existing but empty table in either case: IF NOT EXISTS keeps a table of an earlier run
// with its rows, which the DELETE then removes.
void TArticlesSummary::CreateTable() {
    m_connection
        .prepareScratch(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS REP_ARTICLES (ID INTEGER, PARENT_ID "
                                       "INTEGER, CVALUE MONEY, SUB_VALUE MONEY, LIST_ORDER INTEGER, "
                                       "ALEVEL INTEGER)"))
        .exec();
    m_connection.prepareScratch(QStringLiteral("DELETE FROM temp.REP_ARTICLES")).exec();
}

// Returns true when the table is ready, whether reused or filled anew (m_rebuilt tells which), and
// false when the progress callback cancelled. A total out of range and errors while writing leave
// by exception.
bool TArticlesSummary::Build(const Request& request, const Progress& progress) {
    m_rebuilt = false;
    // The table is the connection's own: a file opened again has none.
    if (m_built && *m_built == request && m_connection.changeStamp() == m_stamp &&
        m_connection
                .scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_temp_master WHERE name = 'REP_ARTICLES'"))
                .toInt() == 1)
        return true;
    // Forgotten before the table is emptied, so that leaving early by any path forces a new build
    // next time.
    m_built.reset();
    CreateTable();
    m_rebuilt = true;

    // The tree.
    std::vector<Category> categories;
    // Holds positions, not pointers, because the vector may move its elements while it grows.
    QHash<qint64, size_t> byId;
    {
        DbStatement read =
            m_connection.prepare(QStringLiteral("SELECT ID, PARENT_ID, TITLE, OP_TYPE FROM ARTICLES"));
        while (read.next()) {
            Category c;
            c.id = read.int64(0);
            if (!read.isNull(1))
                c.parent = read.int64(1);
            c.title = read.text(2);
            c.opType = int(read.int64(3));
            byId.insert(c.id, categories.size());
            categories.push_back(std::move(c));
        }
    }
    // The rate of each account's currency; an account without one has no value in the
    // main currency.
    std::unordered_map<qint64, std::optional<double>> rates;
    {
        // The LEFT JOIN keeps accounts without a currency; their rate reads as NULL and is stored
        // as an empty optional.
        DbStatement read = m_connection.prepare(QStringLiteral(
            "SELECT A.ID, C.SCALE FROM ACCOUNTS A LEFT JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID"));
        while (read.next())
            rates.emplace(read.int64(0), read.isNull(1) ? std::nullopt : std::optional<double>(read.real(1)));
    }

    // The operations: summed exactly per category and account.
    const QString from = Bound(request.from, false);
    const QString to = Bound(request.to, true);
    qsizetype total = 0;
    struct Table {
        QString name;
        int opType;
    };
    const Table tables[] = {{QStringLiteral("INCOMINGS"), 1}, {QStringLiteral("OUTCOMINGS"), 2}};
    // The highest row number serves as a quick estimate of the row count, without counting; an
    // empty table adds 0.
    for (const Table& table : tables)
        total += m_connection.scalar(QStringLiteral("SELECT MAX(ROWID) FROM ") + table.name).toLongLong();
    // The tail of the scale kept for the walk and the writing. With highest row numbers 200000 and
    // 50000 and 40 categories, the total is 250041 and reading ends at 250000.
    const qsizetype walkSteps = qsizetype(categories.size()) + 1;
    total += walkSteps;
    qsizetype done = 0;
    // Without a callback nothing can cancel; otherwise a false from it means stop.
    auto cancelled = [&] { return progress && !progress(done, total); };

    for (const Table& table : tables) {
        // A period that holds every operation reads the table straight through; a shorter
        // one goes by the date index.
        const QVariantList span = [&] {
            DbStatement read =
                m_connection.prepare(QStringLiteral("SELECT MIN(CDATE), MAX(CDATE) FROM ") + table.name);
            return read.next() ? QVariantList{read.text(0), read.text(1)} : QVariantList{};
        }();
        const bool whole = !span.isEmpty() && span.at(0).toString() >= from && span.at(1).toString() <= to;
        QString sql = QStringLiteral("SELECT ARTICLE_ID, ACCOUNT_ID, CVALUE FROM ") + table.name +
                      QStringLiteral(" WHERE (USER_ID = :UserId OR :IsAdmin <> 0)");
        if (!whole)
            sql += QStringLiteral(" AND CDATE BETWEEN :MinDate AND :MaxDate");
        // The text holds the date placeholders only for a partial period, so they are bound below
        // under the same condition.
        DbStatement read = m_connection.prepare(sql);
        read.bindInt(QStringLiteral("UserId"), request.userId);
        read.bindBool(QStringLiteral("IsAdmin"), request.isAdmin);
        if (!whole) {
            read.bindText(QStringLiteral("MinDate"), from);
            read.bindText(QStringLiteral("MaxDate"), to);
        }
        std::unordered_map<qint64, std::unordered_map<qint64, Money>> sums;  // category -> account -> sum
        qsizetype rows = 0;
        while (read.next()) {
            // Amounts are added in whole units, so no rounding enters before the conversion.
            sums[read.int64(0)][read.int64(1)] += Money::fromUnits(read.int64(2));
            if (++rows % kRowsPerStep == 0) {
                done += kRowsPerStep;
                if (cancelled()) {
                    // The statement is still in the middle of its rows; it is reset before other
                    // statements change the temporary table.
                    read.reset();
                    CreateTable();
                    return false;
                }
            }
        }
        for (const auto& [categoryId, perAccount] : sums) {
            const auto found = byId.constFind(categoryId);
            if (found == byId.cend() || categories[*found].opType != table.opType)
                continue;  // only the operations of the table's own kind of category
            Category& category = categories[*found];
            for (const auto& [accountId, sum] : perAccount) {
                const auto rate = rates.find(accountId);
                // An account with no rate is left out altogether: its sums neither add to a total
                // nor set hasOwn.
                if (rate == rates.end() || !rate->second)
                    continue;
                // Accounts sharing a rate are merged, so each category is converted once per rate:
                // 1.01 and 2.02 at the same rate are scaled as 3.03, not separately.
                category.perRate[*rate->second] += sum;
                category.hasOwn = true;
            }
        }
    }
    // The estimate and the rows really read seldom agree, so the position is set to the end of the
    // reading part.
    done = total - walkSteps;

    for (Category& category : categories) {
        if (!category.hasOwn)
            continue;
        Money own;
        for (const auto& [rate, sum] : category.perRate) {
            const std::optional<Money> converted = sum.tryScaled(rate);
            if (!converted)
                throw std::overflow_error("category total out of range");
            own += *converted;
        }
        category.own = own;
    }

    // The walk: roots of every kind by title, then the income and expense categories below.
    std::vector<size_t> roots;
    for (size_t i = 0; i < categories.size(); ++i) {
        Category& c = categories[i];
        c.inTable = c.opType == 1 || c.opType == 2;
        // A category whose parent is not in the table becomes neither a root nor a child, so the
        // walk does not reach it and it gets no row.
        if (!c.parent) {
            roots.push_back(i);
        } else if (c.inTable) {
            const auto parent = byId.constFind(*c.parent);
            if (parent != byId.cend())
                categories[*parent].children.push_back(i);
        }
    }
    // Equal titles are ordered by ID, so the list order is the same on every run.
    auto byTitle = [&categories](size_t a, size_t b) {
        const int order = QString::compare(categories[a].title, categories[b].title, Qt::CaseSensitive);
        return order != 0 ? order < 0 : categories[a].id < categories[b].id;
    };
    std::sort(roots.begin(), roots.end(), byTitle);
    for (Category& c : categories)
        std::sort(c.children.begin(), c.children.end(), byTitle);

    int counter = 0;
    std::vector<bool> visited(categories.size(), false);
    // Depth first without recursion: a deep tree cannot exhaust the stack, and a loop in
    // damaged data is walked once.
    struct Frame {
        size_t category;
        size_t next = 0;
    };
    for (size_t root : roots) {
        std::vector<Frame> stack;
        // Numbers a category when it is first entered, so parents precede their children. Root A
        // with children B and C gets 0, 1 and 2, and the next root 3.
        auto enter = [&](size_t i, int level) {
            visited[i] = true;
            categories[i].order = counter;
            categories[i].level = level;
            stack.push_back({i});
        };
        enter(root, 1);
        while (!stack.empty()) {
            Frame& top = stack.back();
            Category& c = categories[top.category];
            if (top.next < c.children.size()) {
                // The position is advanced before the child is entered, so the parent goes on with
                // the next child when it is on top again.
                const size_t child = c.children[top.next++];
                if (visited[child])
                    continue;
                ++counter;
                enter(child, c.level + 1);
                // Entering pushed a frame and may have moved the stack's storage, so the reference
                // top must not be used any more; the loop fetches it anew.
                continue;
            }
            // All children are finished here, so below is complete. A child with 30 of its own
            // adds 30 to its parent's below; a parent with 100 of its own then passes 130 further
            // up.
            const Money subtotal = c.below + c.own.value_or(Money());
            stack.pop_back();
            if (!stack.empty())
                categories[stack.back().category].below += subtotal;
        }
        ++counter;
        if (cancelled()) {
            CreateTable();
            return false;
        }
    }

    DbStatement insert = m_connection.prepareScratch(
        QStringLiteral("INSERT INTO temp.REP_ARTICLES (ID, PARENT_ID, CVALUE, SUB_VALUE, LIST_ORDER, ALEVEL) "
                       "VALUES (:Id, :ParentId, :Own, :Below, :ListOrder, :Level)"));
    // Makes the rows appear all or not at all, also when the caller already has a transaction
    // open.
    m_connection.prepareScratch(QStringLiteral("SAVEPOINT rep_articles")).exec();
    try {
        for (const Category& c : categories) {
            if (!c.inTable || !visited[&c - categories.data()])
                continue;
            if (c.own.value_or(Money()).isZero() && c.below.isZero())
                continue;  // nothing to show, even when its operations cancel out
            insert.bindInt(QStringLiteral("Id"), c.id);
            if (c.parent)
                insert.bindInt(QStringLiteral("ParentId"), *c.parent);
            else
                insert.bindNull(QStringLiteral("ParentId"));
            // The one statement serves all rows, so every parameter is set each time, NULL
            // included; a value of the previous row would otherwise stay bound. NULL here means no
            // converted operations, while 0 means they cancelled out.
            if (c.own)
                insert.bindMoney(QStringLiteral("Own"), *c.own);
            else
                insert.bindNull(QStringLiteral("Own"));
            insert.bindMoney(QStringLiteral("Below"), c.below);
            insert.bindInt(QStringLiteral("ListOrder"), c.order);
            insert.bindInt(QStringLiteral("Level"), c.level);
            insert.exec();
        }
        m_connection.prepareScratch(QStringLiteral("RELEASE rep_articles")).exec();
    } catch (...) {
        // In SQLite, ROLLBACK TO undoes the rows but keeps the savepoint open, so the RELEASE
        // after it is needed to close it.
        m_connection.prepareScratch(QStringLiteral("ROLLBACK TO rep_articles")).exec();
        m_connection.prepareScratch(QStringLiteral("RELEASE rep_articles")).exec();
        throw;
    }
    done = total;
    // The answer is ignored: the table is complete and there is nothing left to cancel.
    if (progress)
        progress(done, total);
    m_built = request;
    // Read after the inserts, so the stamp compared next time belongs to the state this run left
    // behind.
    m_stamp = m_connection.changeStamp();
    return true;
}
