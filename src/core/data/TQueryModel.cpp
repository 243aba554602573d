/*
 * Serves the rows of a table, view or SELECT to Qt views. A listing fetches the keys in order (or
 * just a count when there is no key), and the rows are read later, a window at a time, when a
 * value is asked for. Where a key table is known, the keys are ordered in memory from columns held
 * in the scan cache, and SQL does the ordering when that cannot be done. After a listing a timer
 * fills the same cache in short steps for the next ordering. The connection's change stamp and
 * ScanSource() tell whether what was read earlier still holds. Setters for the source, filter and
 * order do not list the rows again themselves.
 */
#include "core/data/TQueryModel.h"

#include "core/data/TKeyOrder.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <numeric>
#include <stdexcept>

namespace {

// How many windows of rows stay in memory. FetchWindow() drops the one used longest ago beyond
// this, and with it the vectors that RowValues() hands out pointers to.
constexpr int kMaxWindows = 32;

// Inner quotes are doubled, so a name such as a"b becomes "a""b" and stays one identifier.
QString Quoted(const QString& identifier) {
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

bool IsIdentifierStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}

bool IsIdentifierPart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Words that Identifiers() must not take for columns. A keyword absent from this list does no harm
// to the result: it is not found among the key table's columns, and RowsFrom() falls back to the
// full source, which is slower.
const QSet<QString>& Keywords() {
    static const QSet<QString> words = {
        QStringLiteral("AND"),     QStringLiteral("OR"),       QStringLiteral("NOT"),
        QStringLiteral("IS"),      QStringLiteral("NULL"),     QStringLiteral("IN"),
        QStringLiteral("LIKE"),    QStringLiteral("GLOB"),     QStringLiteral("BETWEEN"),
        QStringLiteral("ESCAPE"),  QStringLiteral("COLLATE"),  QStringLiteral("NOCASE"),
        QStringLiteral("RTRIM"),   QStringLiteral("BINARY"),   QStringLiteral("CASE"),
        QStringLiteral("WHEN"),    QStringLiteral("THEN"),     QStringLiteral("ELSE"),
        QStringLiteral("END"),     QStringLiteral("ASC"),      QStringLiteral("DESC"),
        QStringLiteral("TRUE"),    QStringLiteral("FALSE"),    QStringLiteral("AS"),
        QStringLiteral("INTEGER"), QStringLiteral("REAL"),     QStringLiteral("TEXT"),
        QStringLiteral("NUMERIC"), QStringLiteral("DISTINCT"), QStringLiteral("ALL"),
        QStringLiteral("BY"),      QStringLiteral("NULLS"),    QStringLiteral("ORDER"),
        QStringLiteral("GROUP"),   QStringLiteral("HAVING"),
    };
    return words;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Row

QVariant TQueryModel::Row::value(const QString& field) const {
    // While Complete() fills a row, the vector holds the source columns and the computed ones
    // before the present one. A computed column that asks for a later one therefore gets an
    // invalid value, so the order of AddComputedColumn() calls matters.
    int column = m_model.FieldIndex(field);
    if (column < 0 || size_t(column) >= m_values.size())
        return QVariant();
    return m_values[size_t(column)];
}

// A null field counts as a default Money, so computed columns can add it up without testing for
// null.
Money TQueryModel::Row::money(const QString& field) const {
    QVariant v = value(field);
    return v.isValid() ? v.value<Money>() : Money();
}

// ---------------------------------------------------------------------------------------
// TQueryModel

// A reading ahead under way: the columns missing when it started, read in the order of the
// key a few milliseconds at a time, each step checking that the data is still the same.
struct TQueryModel::ReadAhead {
    // The source and the stamp the reading began under. ReadAheadStep() drops the whole reading
    // when either differs from the present one, since rows from two states of the data must not be
    // mixed.
    TScanCache::Source source;
    DbConnection::ChangeStamp stamp;
    std::vector<TScanCache::ColumnName> columns;
    // The keys read so far, rising; the last one is where the next step goes on.
    std::vector<qint64> keys;
    // One entry for each of the columns above, each with one cell per key.
    std::vector<TScanCache::Column> read;
};

TQueryModel::TQueryModel(DbConnection& connection, QObject* parent)
    : QAbstractTableModel(parent), m_connection(connection) {}

// Defined here, where ReadAhead is a complete type, as the unique_ptr holding it needs in order to
// destroy it.
TQueryModel::~TQueryModel() = default;

// The table and the SELECT exclude each other, so setting one clears the other. The columns are
// read by Open(), not by Requery(), so a new source needs an Open().
void TQueryModel::SetTable(const QString& tableOrView) {
    m_table = tableOrView;
    m_sql.clear();
}

void TQueryModel::SetSql(const QString& select) {
    m_sql = select;
    m_table.clear();
}

void TQueryModel::SetParameter(const QString& name, const QVariant& value) {
    // The name is kept without its colon, so ":FROM" and "FROM" set the same parameter.
    QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    m_parameters.insert(key, value);
}

void TQueryModel::SetKeyField(const QString& name) {
    m_keyField = name;
}

void TQueryModel::SetKeyTable(const QString& table) {
    m_keyTable = table;
    // The column names were read from the former table; when the set is empty, RowsFrom() reads
    // them again.
    m_keyTableColumns.clear();
}

void TQueryModel::SetFieldKind(const QString& field, DbTypes::ColumnKind kind) {
    // ReadShape() looks the kind up by upper-case name, so an override has to be set before Open()
    // to have an effect.
    m_kindOverrides.insert(field.toUpper(), kind);
}

void TQueryModel::AddComputedColumn(const QString& name, DbTypes::ColumnKind kind, Compute compute,
                                    const QString& sqlExpression) {
    Field f;
    f.name = name;
    f.kind = kind;
    f.compute = std::move(compute);
    f.sqlExpression = sqlExpression;
    // Kept apart from the fields of the source, since ReadShape() rebuilds the field list and
    // appends these after it. Without an SQL expression the column can be ordered only by reading
    // the rows into memory.
    m_computed.push_back(std::move(f));
}

void TQueryModel::SetLookup(const QString& field, const QString& keyColumn, const QString& valuesSql) {
    m_lookups.insert(field.toUpper(), {keyColumn, valuesSql});
}

QString TQueryModel::LookupKeyColumn(const QString& field) const {
    return m_lookups.value(field.toUpper()).keyColumn;
}

QVariant TQueryModel::LookupValue(const QString& field, qint64 key) const {
    const QString name = field.toUpper();
    const auto lookup = m_lookups.constFind(name);
    if (lookup == m_lookups.cend())
        return QVariant();
    auto values = m_lookupValues.find(name);
    // The first question about a field reads its whole lookup, and later ones are answered from
    // the map. ListRows() and Close() empty the maps, so titles are read anew after a requery. A
    // key without an entry gives an invalid value.
    if (values == m_lookupValues.end()) {
        values = m_lookupValues.insert(name, {});
        DbStatement read =
            m_connection.prepare(QStringLiteral("SELECT K, V FROM (") + lookup->valuesSql + QLatin1Char(')'));
        while (read.next())
            if (!read.isNull(0))
                values->insert(read.int64(0), read.value(1));
    }
    return values->value(key);
}

void TQueryModel::SetRunsWanted(bool wanted, const std::vector<RunSumRequest>& sums) {
    m_runsWanted = wanted;
    // The requests take effect with the next listing; until then the sums held are still those of
    // the last one.
    m_runSumRequests = wanted ? sums : std::vector<RunSumRequest>();
}

const TQueryModel::RunSums* TQueryModel::RunSumsOf(const QString& value, const QString& by) const {
    if (!m_hasRuns)
        return nullptr;
    // Both sizes bound the loop because the requests may have been changed since the sums were
    // made. The pointer returned is good until the next listing, which rebuilds the sums.
    for (size_t r = 0; r < m_runSumRequests.size() && r < m_runSums.size(); ++r)
        if (m_runSumRequests[r].value.compare(value, Qt::CaseInsensitive) == 0 &&
            m_runSumRequests[r].by.compare(by, Qt::CaseInsensitive) == 0)
            return &m_runSums[r];
    return nullptr;
}

void TQueryModel::SetCaption(const QString& field, const QString& caption) {
    // Remembered even when no such field exists yet; ReadShape() then applies it on opening. For a
    // field that is there, the header is changed at once.
    m_captions.insert(field.toUpper(), caption);
    int column = FieldIndex(field);
    if (column >= 0) {
        m_fields[size_t(column)].caption = caption;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
}

void TQueryModel::SetFilter(const QString& condition, const QVariantMap& values) {
    // The base filter and the narrowing are stored apart, so either can be replaced without
    // knowing the other. The rows are not listed again here: the caller has to follow with
    // Requery() or Open().
    m_base = {condition.trimmed(), values};
    ComposeFilter();
}

void TQueryModel::SetNarrowing(const QString& condition, const QVariantMap& values) {
    m_narrowing = {condition.trimmed(), values};
    ComposeFilter();
}

void TQueryModel::ComposeFilter() {
    m_filter.clear();
    m_filterValues.clear();
    for (const Condition* part : {&m_base, &m_narrowing}) {
        if (part->sql.isEmpty())
            continue;
        // The brackets keep an OR inside one part from swallowing the other: "A = 1 OR A = 2" with
        // "B > 5" gives (A = 1 OR A = 2) AND (B > 5). With a single part the condition is left as
        // it is, and WhereClause() adds the brackets.
        m_filter = m_filter.isEmpty() ? part->sql
                                      : QStringLiteral("(") + m_filter + QStringLiteral(") AND (") +
                                            part->sql + QLatin1Char(')');
        // The narrowing comes second, so where both parts name the same value, the narrowing's is
        // the one bound for both.
        for (auto it = part->values.cbegin(); it != part->values.cend(); ++it) {
            QString key = it.key().startsWith(QLatin1Char(':')) ? it.key().mid(1) : it.key();
            m_filterValues.insert(key, it.value());
        }
    }
}

void TQueryModel::SetOrder(const QString& field, Qt::SortOrder order, const QString& thenBy,
                           Qt::SortOrder thenOrder) {
    m_orderField = field;
    m_sortOrder = order;
    // Ordering by the same field a second time cannot break a tie, so it is dropped.
    m_thenField = thenBy.compare(field, Qt::CaseInsensitive) == 0 ? QString() : thenBy;
    m_thenOrder = thenOrder;
}

QString TQueryModel::SourceFrom() const {
    if (!m_table.isEmpty())
        return Quoted(m_table);
    return QStringLiteral("(") + m_sql + QStringLiteral(")");
}

QString TQueryModel::RowsFrom(const QStringList& fragments) const {
    if (m_keyTable.isEmpty())
        return SourceFrom();
    // The columns of the key table are read once and kept until SetKeyTable() is called again.
    if (m_keyTableColumns.isEmpty()) {
        DbStatement info =
            m_connection.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(m_keyTable)));
        while (info.next())
            m_keyTableColumns.insert(info.text(1).toUpper());
    }
    // The key table may stand in for the source only when it has every name the fragments use; one
    // name known to the view alone brings the whole source back. This spares the view's joins, and
    // it relies on the view showing the same rows as the key table, once each.
    for (const QString& fragment : fragments)
        for (const QString& name : Identifiers(fragment))
            if (!m_keyTableColumns.contains(name))
                return SourceFrom();
    return Quoted(m_keyTable);
}

QString TQueryModel::WhereClause() const {
    return m_filter.isEmpty() ? QString() : QStringLiteral(" WHERE (") + m_filter + QStringLiteral(")");
}

QString TQueryModel::OrderClause() const {
    const QString direction =
        m_sortOrder == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    QStringList terms;
    // A computed column without an SQL expression adds no term; OrderRowsInMemory() sees to it
    // afterwards. An unknown field adds none either.
    auto addTerm = [&](const QString& field, const QString& how) {
        const int column = field.isEmpty() ? -1 : FieldIndex(field);
        if (column >= 0 && column < m_sourceColumns)
            terms << Quoted(m_fields[size_t(column)].name) + how;
        else if (column >= 0 && !m_fields[size_t(column)].sqlExpression.isEmpty())
            terms << QStringLiteral("(") + m_fields[size_t(column)].sqlExpression + QStringLiteral(")") + how;
    };
    addTerm(m_orderField, direction);
    // The second field counts only as a tie-breaker, so it is left out when the first gave no
    // term.
    if (!terms.isEmpty())
        addTerm(m_thenField,
                m_thenOrder == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    // The key comes last and makes the order complete, so equal values do not change places
    // between two readings. It follows the direction of the first field: ordering by DATE
    // descending, then SUM ascending with key ID gives "DATE" DESC, "SUM" ASC, "ID" DESC. With no
    // other term the keys go up.
    if (HasKey())
        terms << Quoted(m_fields[size_t(m_keyColumn)].name) +
                     (terms.isEmpty() ? QStringLiteral(" ASC") : direction);
    return terms.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

// An empty text means that SQL cannot work the column out: it does not exist, or it is computed in
// the program alone.
QString TQueryModel::SqlExpression(int column) const {
    if (column < 0 || size_t(column) >= m_fields.size())
        return QString();
    if (column < m_sourceColumns)
        return Quoted(m_fields[size_t(column)].name);
    const QString& expression = m_fields[size_t(column)].sqlExpression;
    return expression.isEmpty() ? QString() : QStringLiteral("(") + expression + QLatin1Char(')');
}

bool TQueryModel::CanOrderBy(int column) const {
    if (column < 0 || size_t(column) >= m_fields.size())
        return false;
    // What SQL can express can be ordered over any number of rows; only the columns below this
    // line depend on the row count. Before opening the count is not known, and the answer is then
    // yes.
    if (!SqlExpression(column).isEmpty())
        return true;
    // Computed in the program: the rows are read and ordered in memory.
    return HasKey() && m_fields[size_t(column)].compute && (!m_open || m_rowCount <= m_rowsOrderedInMemory);
}

bool TQueryModel::NeedsOrderInMemory() const {
    for (const QString& field : {m_orderField, m_thenField}) {
        const int column = field.isEmpty() ? -1 : FieldIndex(field);
        // True when the order or its tie-breaker is a computed column SQL cannot express, so the
        // SQL listing leaves that part of the order undone.
        if (column >= m_sourceColumns && SqlExpression(column).isEmpty())
            return true;
    }
    return false;
}

namespace {

// The order of two values as SQLite orders them: null first, then by value.
int CompareValues(const QVariant& a, const QVariant& b) {
    const bool nullA = !a.isValid() || a.isNull();
    const bool nullB = !b.isValid() || b.isNull();
    // Two nulls are equal, which leaves the decision to the next field or the key.
    if (nullA || nullB)
        return nullA == nullB ? 0 : (nullA ? -1 : 1);
    if (a.metaType() == QMetaType::fromType<Money>() && b.metaType() == QMetaType::fromType<Money>()) {
        const Money x = a.value<Money>();
        const Money y = b.value<Money>();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // One text is enough for both sides to be compared as texts, case included.
    if (a.metaType().id() == QMetaType::QString || b.metaType().id() == QMetaType::QString) {
        const int c = a.toString().compare(b.toString(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.metaType().id() == QMetaType::QDateTime && b.metaType().id() == QMetaType::QDateTime)
        return a.toDateTime() < b.toDateTime() ? -1 : (b.toDateTime() < a.toDateTime() ? 1 : 0);
    // A pair that cannot be ordered falls through to 0 and counts as equal, so the later
    // tie-breakers decide.
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    return 0;
}

}  // namespace

// Adds units to the part of the current run that belongs to this `by` value. Only the parts from
// the last start on are searched, so a run must have been started first. In a run with 100 and 50
// for currency 1 and 30 for currency 2, two parts result: 150 and 30. The search is linear, which
// suits a few parts per run.
void TQueryModel::RunSums::Add(std::optional<qint64> by, qint64 units) {
    auto part = std::find_if(m_parts.begin() + qsizetype(m_starts.back()), m_parts.end(),
                             [&](const PartSum& p) { return p.by == by; });
    if (part == m_parts.end())
        part = m_parts.insert(m_parts.end(), PartSum{by, Money(), false});
    // Once a part has overflowed it takes nothing more, so the flag cannot be hidden by later
    // amounts that would bring the sum back into range.
    if (part->overflow)
        return;
    try {
        part->sum += Money::fromUnits(units);
    } catch (const std::overflow_error&) {
        part->overflow = true;
    }
}

namespace {

// The rank of a looked-up key: a direct table when the keys are few and small (as the keys of
// accounts or categories are), otherwise a hash.
class TRankOfKey {
public:
    // Picks the form from the keys themselves. With 100 ranked keys the direct table is used while
    // the highest key is below 100 * 4 + 65536 = 65936; one larger or one negative key moves all
    // of them to the hash. With no keys the table is simply empty.
    explicit TRankOfKey(const std::vector<std::pair<qint64, qint64>>& ranked) {
        qint64 highest = -1;
        bool negative = false;
        for (const auto& [key, rank] : ranked) {
            highest = std::max(highest, key);
            negative = negative || key < 0;
        }
        if (!negative && highest < qint64(ranked.size()) * 4 + 65536) {
            // Gaps between the keys hold 0, which means "no rank", so real ranks have to start at
            // 1.
            m_direct.assign(size_t(highest + 1), 0);
            for (const auto& [key, rank] : ranked)
                m_direct[size_t(key)] = rank;
        } else {
            for (const auto& [key, rank] : ranked)
                m_hashed.insert(key, rank);
        }
    }

    qint64 operator()(qint64 key) const {
        // An empty hash means the direct table is in use. Keys outside it, negative ones included,
        // give 0 just as unknown keys do in the hash.
        if (m_hashed.isEmpty())
            return key >= 0 && quint64(key) < m_direct.size() ? m_direct[size_t(key)] : 0;
        return m_hashed.value(key, 0);
    }

private:
    std::vector<qint64> m_direct;
    QHash<qint64, qint64> m_hashed;
};

}  // namespace

bool TQueryModel::InKeyTable(const QStringList& fragments) const {
    return !m_keyTable.isEmpty() && RowsFrom(fragments) == Quoted(m_keyTable);
}

QStringList TQueryModel::RunSumColumns() const {
    QStringList columns;
    if (!m_runsWanted)
        return columns;
    // Two columns per request, with NULL in place of a missing `by`, so that request r is found at
    // the fixed places 2r and 2r + 1 of this list. NULL is among the keywords Identifiers() skips,
    // so it does not spoil the check against the key table.
    for (const RunSumRequest& request : m_runSumRequests)
        columns << Quoted(request.value)
                << (request.by.isEmpty() ? QStringLiteral("NULL") : Quoted(request.by));
    return columns;
}

namespace {

// "yyyy-MM-dd hh:mm:ss" orders as the number its digits make; none for a text of another
// shape.
std::optional<qint64> MomentDigits(QByteArrayView text) {
    // "2008-03-05 14:30:00" becomes 20080305143000. The parts run from year to second with fixed
    // widths, so the numbers compare as the texts do; 14 digits fit a qint64 with ease.
    if (text.size() != 19)
        return std::nullopt;
    qint64 digits = 0;
    for (qsizetype i = 0; i < 19; ++i) {
        const char c = text[i];
        // The separators must stand in their exact places: dashes at 4 and 7, a space at 10,
        // colons at 13 and 16. Only the shape is checked, not whether such a day exists.
        if (i == 4 || i == 7 ? c != '-' : i == 10 ? c != ' ' : i == 13 || i == 16 ? c != ':' : false)
            return std::nullopt;
        if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16)
            continue;
        if (c < '0' || c > '9')
            return std::nullopt;
        digits = digits * 10 + (c - '0');
    }
    return digits;
}

// A cell of a scanned row as the scan cache keeps it.
std::pair<qint64, quint8> CachedCell(const DbStatement& row, int column, TScanCache::Form form) {
    const DbStatement::Storage storage = row.storage(column);
    // A null has the cell 0, so the flag has to be looked at before the number is used.
    if (storage == DbStatement::Storage::Null)
        return {0, quint8(storage)};
    // The number is taken whatever the storage is; the flag beside it records that storage, and
    // ReadCached() uses it to turn down a cell that was not a whole number.
    if (form == TScanCache::Form::Stored)
        return {row.int64(column), quint8(storage)};
    const std::optional<qint64> digits =
        storage == DbStatement::Storage::Text ? MomentDigits(row.bytesView(column)) : std::nullopt;
    // A text of another shape gets a flag of its own rather than ending the scan. The column can
    // still be kept, and the reader refuses it only if an order needs it.
    return digits ? std::pair<qint64, quint8>(*digits, quint8(DbStatement::Storage::Text))
                  : std::pair<qint64, quint8>(0, TScanCache::kNotMoment);
}

// "SELECT key, columns..., more... FROM table".
QString ScanSelect(const QString& table, const QString& key,
                   const std::vector<TScanCache::ColumnName>& columns, const QStringList& more = {}) {
    // Callers rely on the places: the key is column 0, the named columns follow from 1, and the
    // extra terms come after them.
    QStringList terms{Quoted(key)};
    for (const TScanCache::ColumnName& column : columns)
        terms << Quoted(column.first);
    terms << more;
    return QStringLiteral("SELECT ") + terms.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
           Quoted(table);
}

// " WHERE condition AND (filter)", either one alone, or nothing.
QString WhereBoth(const QString& condition, const QString& filter) {
    QStringList both;
    if (!condition.isEmpty())
        both << condition;
    // The filter may hold an OR and is put in brackets. The condition goes in as it is, so callers
    // pass a plain comparison or an IN list.
    if (!filter.isEmpty())
        both << QLatin1Char('(') + filter + QLatin1Char(')');
    return both.isEmpty() ? QString() : QStringLiteral(" WHERE ") + both.join(QStringLiteral(" AND "));
}

// Appends the cells of a scanned row, from column `first` on, to the columns read.
void AppendCells(const DbStatement& row, int first, const std::vector<TScanCache::ColumnName>& names,
                 std::vector<TScanCache::Column>& into) {
    for (size_t c = 0; c < names.size(); ++c) {
        const auto [cell, flag] = CachedCell(row, first + int(c), names[c].second);
        // Cells and flags grow together, one of each per scanned row, so one row number fits the
        // keys and all the columns read.
        into[c].cells.push_back(cell);
        into[c].flags.push_back(flag);
    }
}

TScanCache::Form CachedForm(TOrderRead read) {
    // For a looked-up column the cache holds the key as stored, not its rank: ranks are worked out
    // again for each listing by OrderSourceOf().
    return read == TOrderRead::Moment ? TScanCache::Form::Moment : TScanCache::Form::Stored;
}

// Reads one column of each scanned row as a whole number that orders as SQL orders the
// column: a looked-up key as the rank of its title, a whole number as it is, a text (dates
// too) as its rank among the texts read. A value stored otherwise than the column's kind
// promises (a fraction in a whole-number column, say) fails the reading.
class TOrderValueReader {
public:
    using Mode = TOrderRead;

    // The same reading from a cell the scan cache kept (any mode but Text).
    bool ReadCached(quint8 flag, qint64 cell, std::vector<std::optional<qint64>>& into) const {
        if (flag == quint8(DbStatement::Storage::Null)) {
            into.emplace_back();
            return true;
        }
        switch (m_mode) {
            case Mode::Rank:
                if (flag != quint8(DbStatement::Storage::Integer))
                    return false;
                // A key without a title is put among the nulls, where SQL would put the NULL that
                // a join yields for it.
                if (const qint64 rank = m_ranks(cell); rank != 0)
                    into.emplace_back(rank);
                else
                    into.emplace_back();
                return true;
            case Mode::Integer:
                if (flag != quint8(DbStatement::Storage::Integer))
                    return false;
                into.emplace_back(cell);
                return true;
            case Mode::Moment:
                if (flag != quint8(DbStatement::Storage::Text))
                    return false;
                into.emplace_back(cell);
                return true;
            case Mode::Text:
                // Texts are not kept in the cache: their ranks depend on the whole set of texts
                // read, so each listing reads and ranks them again.
                return false;
        }
        return false;
    }

    TOrderValueReader(Mode mode, std::vector<std::pair<qint64, qint64>> ranked = {})
        : m_mode(mode), m_ranks(ranked) {}

    // Appends one value for the row, or returns false without appending when the storage does not
    // fit the mode. The caller then gives up the whole listing, since part of it cannot be ordered
    // as SQL would.
    bool Read(const DbStatement& row, int column, std::vector<std::optional<qint64>>& into) {
        const DbStatement::Storage storage = row.storage(column);
        if (storage == DbStatement::Storage::Null) {
            into.emplace_back();
            return true;
        }
        switch (m_mode) {
            case Mode::Rank:
                if (storage != DbStatement::Storage::Integer)
                    return false;
                if (const qint64 rank = m_ranks(row.int64(column)); rank != 0)
                    into.emplace_back(rank);
                else
                    into.emplace_back();
                return true;
            case Mode::Integer:
                if (storage != DbStatement::Storage::Integer)
                    return false;
                into.emplace_back(row.int64(column));
                return true;
            case Mode::Moment: {
                if (storage != DbStatement::Storage::Text)
                    return false;
                const std::optional<qint64> digits = MomentDigits(row.bytesView(column));
                if (!digits)
                    return false;
                into.emplace_back(*digits);
                return true;
            }
            case Mode::Text: {
                if (storage != DbStatement::Storage::Text)
                    return false;
                // Each distinct text is stored once and numbered as it first appears; rows with
                // the same text share the number. These numbers say nothing yet about the order:
                // Finish() has to be called after the last row.
                const auto found = m_interned.constFind(row.bytes(column));
                if (found != m_interned.cend()) {
                    into.emplace_back(*found);
                } else {
                    const qint64 id = qint64(m_texts.size());
                    m_texts.push_back(row.bytes(column));
                    m_interned.insert(m_texts.back(), id);
                    into.emplace_back(id);
                }
                return true;
            }
        }
        return false;
    }

    // Texts were read as the order they came in; they become their ranks (byte order, as
    // SQL compares texts).
    void Finish(std::vector<std::optional<qint64>>& values) {
        if (m_mode != Mode::Text)
            return;
        // For the texts b, a, b the rows hold 0, 1, 0. Sorting the numbers by their texts gives 1,
        // 0, so number 1 gets rank 0 and number 0 gets rank 1, and the rows become 1, 0, 1. Nulls
        // stay null.
        std::vector<qint64> byText(m_texts.size());
        std::iota(byText.begin(), byText.end(), 0);
        std::sort(byText.begin(), byText.end(),
                  [this](qint64 a, qint64 b) { return m_texts[size_t(a)] < m_texts[size_t(b)]; });
        std::vector<qint64> rankOf(m_texts.size());
        for (size_t i = 0; i < byText.size(); ++i)
            rankOf[size_t(byText[i])] = qint64(i);
        for (std::optional<qint64>& value : values)
            if (value)
                value = rankOf[size_t(*value)];
    }

private:
    Mode m_mode;
    TRankOfKey m_ranks;
    QHash<QByteArray, qint64> m_interned;
    // The place of a text here is the number that the map above gives for it.
    std::vector<QByteArray> m_texts;
};

}  // namespace

// Tells which column of the key table to read for this field and how to turn it into whole
// numbers. No answer means the in-memory ordering is not open to this field, and the listing goes
// to SQL. The order by the key itself is also left to SQL.
std::optional<TQueryModel::OrderSource> TQueryModel::OrderSourceOf(int column) {
    if (column < 0 || column == m_keyColumn)
        return std::nullopt;
    const auto lookup = m_lookups.constFind(m_fields[size_t(column)].name.toUpper());
    if (lookup != m_lookups.cend()) {
        // The rank of each key among the lookup's values as SQL orders them; equal values
        // share a rank (0: the key has no value).
        std::vector<std::pair<qint64, qint64>> ranked;
        DbStatement values = m_connection.prepare(QStringLiteral("SELECT K, V FROM (") + lookup->valuesSql +
                                                  QStringLiteral(") ORDER BY V"));
        // The same reading fills the map used by LookupValue(), so the titles shown are the ones
        // the rows were ordered by.
        QHash<qint64, QVariant>& cache = m_lookupValues[lookup.key()];
        cache.clear();
        qint64 rank = 0;
        QByteArray previous;
        while (values.next()) {
            if (values.isNull(0))
                continue;
            cache.insert(values.int64(0), values.value(1));
            // A null title is kept in the map but gets no rank, so its rows go with the nulls.
            if (values.isNull(1))
                continue;
            const QByteArray value = values.bytes(1);
            // Equal neighbours share a rank, which SQL's sort by title makes possible: A, A, B get
            // 1, 1, 2. Without this, rows with the same title under two keys would fall into
            // separate runs.
            if (rank == 0 || value != previous)
                ++rank;
            previous = value;
            ranked.emplace_back(values.int64(0), rank);
        }
        // The column to scan is the one that holds the key, not the title field itself, which the
        // key table need not have.
        return OrderSource{lookup->keyColumn, TOrderRead::Rank, std::move(ranked)};
    }
    // What is left beyond the source columns is computed and has no column of the table to read.
    if (column >= m_sourceColumns)
        return std::nullopt;
    switch (m_fields[size_t(column)].kind) {
        case DbTypes::ColumnKind::Money:
        case DbTypes::ColumnKind::Integer:
        case DbTypes::ColumnKind::Boolean:
            return OrderSource{m_fields[size_t(column)].name, TOrderRead::Integer, {}};
        case DbTypes::ColumnKind::Text:
        case DbTypes::ColumnKind::DateTime:
            // Texts only when their runs are wanted or as the second order: alone, an index
            // (the date's) lists them faster.
            if (!m_runsWanted && column != FieldIndex(m_thenField))
                return std::nullopt;
            return OrderSource{m_fields[size_t(column)].name,
                               m_fields[size_t(column)].kind == DbTypes::ColumnKind::DateTime
                                   ? TOrderRead::Moment
                                   : TOrderRead::Text,
                               {}};
        default:
            return std::nullopt;
    }
}

// Lists the keys by reading the key table and ordering in memory. The listing's own members (keys,
// runs, sums) are set only at the end, after the last way out with false, so ListRows() can try
// the next method as if this one had not run. Needs the key column to be known.
bool TQueryModel::ListKeysByValueInMemory() {
    const int column = m_orderField.isEmpty() ? -1 : FieldIndex(m_orderField);
    if (m_keyTable.isEmpty() || column < 0 || column == m_keyColumn)
        return false;
    int then = m_thenField.isEmpty() ? -1 : FieldIndex(m_thenField);
    if (then == m_keyColumn)
        then = -1;
    if (!m_thenField.isEmpty() && then < 0 && FieldIndex(m_thenField) < 0)
        return false;
    // Only the key table is read: every column named must be its own.
    std::optional<OrderSource> first = OrderSourceOf(column);
    std::optional<OrderSource> second = then >= 0 ? OrderSourceOf(then) : std::nullopt;
    if (!first || (then >= 0 && !second))
        return false;
    if (!InKeyTable({m_filter, first->column, second ? second->column : QString(),
                     RunSumColumns().join(QLatin1Char(','))}))
        return false;
    const QString key = Quoted(m_fields[size_t(m_keyColumn)].name);
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    const bool firstText = first->read == TOrderRead::Text;
    const bool secondText = second && second->read == TOrderRead::Text;
    auto readerOf = [](OrderSource& source) {
        return TOrderValueReader(source.read, std::move(source.ranked));
    };
    TOrderValueReader firstReader = readerOf(*first);
    std::optional<TOrderValueReader> secondReader;
    if (second)
        secondReader.emplace(readerOf(*second));

    // The columns kept between listings: the order's (texts are ranked anew by each listing)
    // and the sums'.
    std::vector<TScanCache::ColumnName> needed;
    // Names are put in upper case, the spelling the cache is asked with. A column that serves both
    // the order and a sum in the same form is listed once and read once.
    auto need = [&needed](const QString& name, TScanCache::Form form) {
        const TScanCache::ColumnName wanted(name.toUpper(), form);
        if (std::find(needed.begin(), needed.end(), wanted) == needed.end())
            needed.push_back(wanted);
    };
    if (!firstText)
        need(first->column, CachedForm(first->read));
    if (second && !secondText)
        need(second->column, CachedForm(second->read));
    if (m_runsWanted)
        for (const RunSumRequest& request : m_runSumRequests) {
            need(request.value, TScanCache::Form::Stored);
            if (!request.by.isEmpty())
                need(request.by, TScanCache::Form::Stored);
        }
    // The cache is checked against the present source and change stamp before anything is looked
    // up in it, and rows reported as pending are read again first. Looking for the missing columns
    // earlier could count on columns that are about to go.
    m_scanCache.Validate(ScanSource(), m_connection.changeStamp());
    if (!m_scanCache.PendingKeys().empty())
        ReadPendingRows();

    // One scan reads what is not kept: the keys the first time, the columns not read yet,
    // the texts.
    std::vector<TScanCache::ColumnName> missing;
    for (const TScanCache::ColumnName& name : needed)
        if (!m_scanCache.Find(name.first, name.second))
            missing.push_back(name);
    std::vector<std::optional<qint64>> firstTexts;
    std::vector<std::optional<qint64>> secondTexts;
    // Texts force a scan every time, even when the keys and the other columns are kept. If just
    // some columns are missing, the scan reads those and leaves the rest.
    if (!m_scanCache.Filled() || !missing.empty() || firstText || secondText) {
        QStringList texts;
        if (firstText)
            texts << Quoted(first->column);
        if (secondText)
            texts << Quoted(second->column);
        // The texts come after the key and the missing columns. With two columns missing and both
        // orders being texts they stand at 3 and 4; if only the second order is a text, it stands
        // at 3.
        const int firstTextColumn = firstText ? 1 + int(missing.size()) : -1;
        const int secondTextColumn = secondText ? 1 + int(missing.size()) + (firstText ? 1 : 0) : -1;
        // Every row: the table itself, in the order of its key. Its pages are the ones the
        // listing and the reading ahead have just read, where SQL would pick a covering index
        // that nothing else reads (the contractor's, the user's, the comment's) and take it
        // from the file.
        const QString every = m_filter.isEmpty() ? QStringLiteral(" NOT INDEXED") : QString();
        DbStatement scan =
            m_connection.prepare(ScanSelect(m_keyTable, m_fields[size_t(m_keyColumn)].name, missing, texts) +
                                 every + WhereBoth(QString(), m_filter));
        BindAll(scan);
        std::vector<qint64> keys;
        // The size of the last listing serves as a guess, which spares the vectors repeated
        // growth; a wrong guess does no harm.
        keys.reserve(m_lastListed);
        std::vector<TScanCache::Column> read(missing.size());
        for (TScanCache::Column& cells : read) {
            cells.cells.reserve(m_lastListed);
            cells.flags.reserve(m_lastListed);
        }
        while (scan.next()) {
            keys.push_back(scan.int64(0));
            AppendCells(scan, 1, missing, read);
            if ((firstText && !firstReader.Read(scan, firstTextColumn, firstTexts)) ||
                (secondText && !secondReader->Read(scan, secondTextColumn, secondTexts))) {
                scan.reset();
                return false;  // a value SQL orders otherwise: SQL lists the rows
            }
        }
        m_lastListed = keys.size();
        m_rowsScanned += keys.size();
        if (firstText)
            firstReader.Finish(firstTexts);
        if (secondText)
            secondReader->Finish(secondTexts);
        // Kept in the order of the keys, whatever order the scan took (an index's).
        const std::vector<int> ascending = TScanCache::AscendingOrder(keys);
        // Keys, texts and cells go through the same permutation, so a row number means the same
        // row in each of them, whether it was read now or kept from before.
        TScanCache::Permute(keys, ascending);
        TScanCache::Permute(firstTexts, ascending);
        TScanCache::Permute(secondTexts, ascending);
        // The first scan sets the keys that later columns are matched to by position. A later scan
        // has to find exactly the same keys, or its cells would be joined to the wrong rows.
        if (!m_scanCache.Filled()) {
            m_scanCache.SetKeys(std::move(keys));
        } else if (keys != m_scanCache.Keys()) {
            m_scanCache.Clear();  // not the rows kept: SQL lists them
            return false;
        }
        for (size_t m = 0; m < missing.size(); ++m) {
            TScanCache::Permute(read[m].cells, ascending);
            TScanCache::Permute(read[m].flags, ascending);
            m_scanCache.Add(missing[m].first, missing[m].second, std::move(read[m]));
        }
    }
    const std::vector<qint64>& keys = m_scanCache.Keys();

    auto valuesOf = [&](const OrderSource& source, const TOrderValueReader& reader,
                        std::vector<std::optional<qint64>>& texts, std::vector<std::optional<qint64>>& into) {
        if (source.read == TOrderRead::Text) {
            into.assign(texts.begin(), texts.end());  // into keeps its room
            return true;
        }
        // The column was either found in the cache or added by the scan above, as it is in the
        // list of needed ones.
        const TScanCache::Column* cached = m_scanCache.Find(source.column.toUpper(), CachedForm(source.read));
        into.reserve(keys.size());
        for (size_t row = 0; row < keys.size(); ++row)
            if (!reader.ReadCached(cached->flags[row], cached->cells[row], into))
                return false;  // a value SQL orders otherwise: SQL lists the rows
        return true;
    };
    // The values are built in the workspace itself, whose memory the reading ahead may have
    // touched already, so that the first ordering does not have to wait for it.
    std::vector<std::optional<qint64>>& firstValues = m_orderSpace.values;
    std::vector<std::optional<qint64>>& thenValues = m_orderSpace.thenValues;
    firstValues.clear();
    thenValues.clear();
    const bool read = valuesOf(*first, firstReader, firstTexts, firstValues) &&
                      (!second || valuesOf(*second, *secondReader, secondTexts, thenValues));
    std::optional<TKeyOrder::Result> ordered;
    if (read)
        ordered = TKeyOrder::Order(keys, firstValues, second ? &thenValues : nullptr, descending,
                                   m_thenOrder == Qt::DescendingOrder, m_orderSpace);
    firstValues.clear();  // the room stays for the next ordering
    thenValues.clear();
    if (!ordered)
        return false;
    TKeyOrder::Result& order = *ordered;
    // From here on the listing is certain to succeed, and the members may be changed. The runs
    // come out of the ordering at no cost, so they are kept even if nobody asked for them.
    m_ids = std::move(order.keys);
    m_runs = std::move(order.runs);
    m_hasRuns = true;
    if (m_runsWanted) {
        struct SumSource {
            const TScanCache::Column* value;
            const TScanCache::Column* by;
        };
        std::vector<SumSource> sources;
        for (const RunSumRequest& request : m_runSumRequests)
            sources.push_back({m_scanCache.Find(request.value.toUpper(), TScanCache::Form::Stored),
                               request.by.isEmpty()
                                   ? nullptr
                                   : m_scanCache.Find(request.by.toUpper(), TScanCache::Form::Stored)});
        constexpr quint8 kNull = quint8(DbStatement::Storage::Null);
        m_runSums.assign(m_runSumRequests.size(), RunSums());
        // Walks the rows in their new order, run by run: for runs of 2 and 3 rows, positions 0 and
        // 1 belong to the first and 2 to 4 to the second. The cache is in key order, so
        // rows[position] leads back to the cell.
        size_t position = 0;
        for (int count : m_runs) {
            for (RunSums& sumsOfRequest : m_runSums)
                sumsOfRequest.StartRun();
            for (const size_t end = position + size_t(count); position < end; ++position) {
                const size_t row = size_t(order.rows[position]);
                for (size_t r = 0; r < sources.size(); ++r) {
                    const SumSource& source = sources[r];
                    if (source.value->flags[row] == kNull)
                        continue;
                    // A row whose `by` is null, or a request without one, is added up in a part of
                    // its own with no value.
                    std::optional<qint64> by;
                    if (source.by && source.by->flags[row] != kNull)
                        by = source.by->cells[row];
                    m_runSums[r].Add(by, source.value->cells[row]);
                }
            }
        }
    }
    // Comes last, as the sums above read through pointers into the cache. At least as many columns
    // as this listing needed are allowed to stay, so the next listing by the same field can find
    // them.
    m_scanCache.Trim(std::max(kColumnsKept, needed.size()), m_readAheadColumns);
    return true;
}

// Reads again the rows the cache marks as pending, instead of scanning the table. Past the limit
// the cache is emptied, and the caller's scan fills it afresh.
void TQueryModel::ReadPendingRows() {
    const std::vector<qint64>& pending = m_scanCache.PendingKeys();
    if (pending.size() > kPendingRowsRead) {
        m_scanCache.Clear();  // a whole scan is as quick
        return;
    }
    const std::vector<TScanCache::ColumnName> names = m_scanCache.Names();
    // The keys are whole numbers, so they are written straight into the SQL and need no
    // parameters.
    QStringList keys;
    for (const qint64 id : pending)
        keys << QString::number(id);
    const QString key = m_fields[size_t(m_keyColumn)].name;
    DbStatement read = m_connection.prepare(
        ScanSelect(m_keyTable, key, names) +
        WhereBoth(Quoted(key) + QStringLiteral(" IN (") + keys.join(QLatin1Char(',')) + QLatin1Char(')'),
                  m_filter));
    // The filter applies here too: a row that was deleted or no longer passes it does not come
    // back, and the cache is given only those that do.
    BindAll(read);
    std::vector<TScanCache::Row> rows;
    while (read.next()) {
        TScanCache::Row row;
        row.key = read.int64(0);
        for (size_t c = 0; c < names.size(); ++c) {
            const auto [cell, flag] = CachedCell(read, 1 + int(c), names[c].second);
            row.cells.push_back(cell);
            row.flags.push_back(flag);
        }
        rows.push_back(std::move(row));
    }
    m_rowsScanned += rows.size();
    m_scanCache.ApplyPending(rows);
}

TScanCache::Source TQueryModel::ScanSource() const {
    // Everything the kept rows depend on apart from the data: the table and key, the filter and
    // the bound values. The filter's values replace parameters of the same name, as in BindAll(),
    // so two equal sources mean the same rows.
    QVariantMap values = m_parameters;
    values.insert(m_filterValues);
    return {m_keyTable + QLatin1Char('.') + m_fields[size_t(m_keyColumn)].name, m_filter, values};
}

void TQueryModel::SetColumnsReadAhead(const QStringList& columns) {
    m_readAheadColumns.clear();
    for (const QString& column : columns)
        m_readAheadColumns << column.toUpper();
    // A reading under way was set up for the old columns. The new ones are taken up after the next
    // Open() or Requery().
    StopReadAhead();
}

bool TQueryModel::ReadingAhead() const {
    return m_readAheadTimer && m_readAheadTimer->isActive();
}

void TQueryModel::StartReadAhead() {
    if (m_readAheadColumns.isEmpty() || !m_open || !HasKey() || m_keyTable.isEmpty())
        return;
    if (!m_readAheadTimer) {
        m_readAheadTimer = new QTimer(this);
        // Fires once; each step decides whether to start it again, so steps cannot pile up behind
        // a slow one.
        m_readAheadTimer->setSingleShot(true);
        connect(m_readAheadTimer, &QTimer::timeout, this, &TQueryModel::ReadAheadStep);
    }
    // A moment after the listing: what the user does next comes first.
    m_readAheadTimer->start(kReadAheadDelayMs);
}

void TQueryModel::StopReadAhead() {
    m_readAhead.reset();
    if (m_readAheadTimer)
        m_readAheadTimer->stop();
}

void TQueryModel::ReadAheadStep() {
    if (!m_open || !HasKey() || m_keyTable.isEmpty()) {
        StopReadAhead();
        return;
    }
    const DbConnection::ChangeStamp now = m_connection.changeStamp();
    // The comparison is made at each step because the program goes on between two of them and may
    // write or change the filter.
    if (m_readAhead && (m_readAhead->stamp != now || m_readAhead->source != ScanSource()))
        m_readAhead.reset();  // the data changed: start again from what is kept now
    if (!m_readAhead) {
        m_scanCache.Validate(ScanSource(), now);
        if (!m_scanCache.PendingKeys().empty())
            ReadPendingRows();
        auto ahead = std::make_unique<ReadAhead>();
        ahead->source = ScanSource();
        ahead->stamp = now;  // the rows read again above changed nothing
        for (const QString& column : m_readAheadColumns) {
            const int field = FieldIndex(column);
            // The form has to be the one an ordering will ask for: CachedForm() wants dates as
            // moments. A column kept in the other form would not be found.
            const TScanCache::Form form = field >= 0 && FieldKind(field) == DbTypes::ColumnKind::DateTime
                                              ? TScanCache::Form::Moment
                                              : TScanCache::Form::Stored;
            if (!m_scanCache.Find(column, form))
                ahead->columns.emplace_back(column, form);
        }
        if (ahead->columns.empty() && m_scanCache.Filled()) {
            // All kept: the memory of the first grouping is made ready, a step at a time.
            if (!m_orderSpace.Prepare(m_scanCache.Keys().size(), kOrderSpaceStepBytes))
                m_readAheadTimer->start(0);
            // If Prepare() had nothing more to do, the timer is not started again, and the reading
            // ahead ends here until the next listing.
            return;
        }
        ahead->read.resize(ahead->columns.size());
        m_readAhead = std::move(ahead);
    }

    ReadAhead& ahead = *m_readAhead;
    // Each step prepares its own statement and goes on after the last key, say with "ID" > 7000,
    // so no statement stays open while the program handles other events. This works because the
    // rows come in rising order of a key that does not repeat.
    const QString key = m_fields[size_t(m_keyColumn)].name;
    // The rows after the last one read, in the order of the key (a table's own order).
    DbStatement step =
        m_connection.prepare(ScanSelect(m_keyTable, key, ahead.columns) +
                             WhereBoth(ahead.keys.empty() ? QString()
                                                          : Quoted(key) + QStringLiteral(" > ") +
                                                                QString::number(ahead.keys.back()),
                                       m_filter) +
                             QStringLiteral(" ORDER BY ") + Quoted(key));
    BindAll(step);
    QElapsedTimer spent;
    spent.start();
    bool done = true;
    quint64 rows = 0;
    while (step.next()) {
        ahead.keys.push_back(step.int64(0));
        AppendCells(step, 1, ahead.columns, ahead.read);
        // The clock is read once in 512 rows, as asking it for each row would cost time. A step
        // therefore gets through at least 512 rows, unless the rows run out, however short its
        // time is.
        if (++rows % 512 == 0 && spent.elapsed() >= kReadAheadStepMs) {
            done = false;
            break;
        }
    }
    step.reset();
    m_rowsScanned += rows;
    if (!done) {
        // A delay of zero lets waiting events go first and then takes up the next step.
        m_readAheadTimer->start(0);
        return;
    }
    // Taken out of the member, so the next tick starts from the cache and not from this finished
    // reading.
    std::unique_ptr<ReadAhead> finished = std::move(m_readAhead);
    if (!m_scanCache.Filled())
        m_scanCache.SetKeys(std::move(finished->keys));
    else if (finished->keys != m_scanCache.Keys())
        return;  // not the rows kept (cannot be while the stamp stays): the scans read them
    for (size_t c = 0; c < finished->columns.size(); ++c)
        m_scanCache.Add(finished->columns[c].first, finished->columns[c].second,
                        std::move(finished->read[c]));
    m_scanCache.Trim(kColumnsKept, m_readAheadColumns);
    m_readAheadTimer->start(0);  // then the memory of the orderings
}

void TQueryModel::RowsWritten(const std::vector<qint64>& keys, const DbConnection::ChangeStamp& before,
                              const DbConnection::ChangeStamp& after) {
    // The cache is told which rows were written between the two stamps. Those it then reports as
    // pending are read again singly by ReadPendingRows().
    m_scanCache.Written(keys, before, after);
}

// Lists the keys in SQL's order and finds the runs on the way: the ordering field is read beside
// the key, and a run ends where its value changes. It is tried after the in-memory listing and
// needs a field of the source. The ways out with false come before a key is stored, so the plain
// listing can follow.
bool TQueryModel::ListKeysWithRuns() {
    const int column = m_orderField.isEmpty() ? -1 : FieldIndex(m_orderField);
    if (!m_runsWanted || m_keyTable.isEmpty() || column < 0 || column >= m_sourceColumns)
        return false;
    const QString order = OrderClause();
    const QString field = Quoted(m_fields[size_t(column)].name);
    const QStringList sums = RunSumColumns();
    if (!InKeyTable({m_filter, order, field, sums.join(QLatin1Char(','))}))
        return false;
    const QString key = Quoted(m_fields[size_t(m_keyColumn)].name);
    DbStatement list = m_connection.prepare(
        QStringLiteral("SELECT ") + key + QStringLiteral(", ") + field +
        (sums.isEmpty() ? QString() : QStringLiteral(", ") + sums.join(QStringLiteral(", "))) +
        QStringLiteral(" FROM ") + Quoted(m_keyTable) + WhereClause() + order);
    BindAll(list);
    m_runSums.assign(m_runSumRequests.size(), RunSums());
    bool previousNull = false;
    QByteArray previous;
    while (list.next()) {
        m_ids.push_back(list.int64(0));
        const bool null = list.isNull(1);
        // Values are compared as bytes, whatever their kind. Null is noted separately, since both
        // a null and an empty text give empty bytes and must not share a run.
        const QByteArray value = null ? QByteArray() : list.bytes(1);
        if (m_runs.empty() || null != previousNull || value != previous) {
            m_runs.push_back(0);
            for (RunSums& runSums : m_runSums)
                runSums.StartRun();
            previousNull = null;
            previous = value;
        }
        ++m_runs.back();
        for (size_t r = 0; r < m_runSumRequests.size(); ++r) {
            // The key is column 0 and the ordering field column 1, so request r has its value at 2
            // + 2r and its `by` right after: request 1 uses columns 4 and 5.
            const int valueColumn = 2 + int(r) * 2;
            if (list.isNull(valueColumn))
                continue;
            std::optional<qint64> by;
            if (!list.isNull(valueColumn + 1))
                by = list.int64(valueColumn + 1);
            m_runSums[r].Add(by, list.int64(valueColumn));
        }
    }
    m_hasRuns = true;
    return true;
}

// The keys are listed in the SQL part of the order; the rows are read once and put in the
// whole order (field, then field, key) here.
void TQueryModel::OrderRowsInMemory() {
    const int orderColumn = m_orderField.isEmpty() ? -1 : FieldIndex(m_orderField);
    const int thenColumn = m_thenField.isEmpty() ? -1 : FieldIndex(m_thenField);
    struct Entry {
        qint64 id;
        QVariant first;
        QVariant then;
    };
    // The values are copied out of the windows: only a limited number of windows stay in memory,
    // so pointers to earlier rows would not last through the loop.
    std::vector<Entry> entries;
    entries.reserve(m_ids.size());
    // Goes through the windows in turn, which also works out the computed columns. The keys must
    // keep their listed places until the loop ends, as FetchWindow() finds the rows by them.
    for (int row = 0; row < m_rowCount; ++row) {
        const std::vector<QVariant>* values = RowValues(row);
        auto at = [values](int column) {
            return values && column >= 0 && size_t(column) < values->size() ? (*values)[size_t(column)]
                                                                            : QVariant();
        };
        entries.push_back({m_ids[size_t(row)], at(orderColumn), at(thenColumn)});
    }
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    const bool thenDescending = m_thenOrder == Qt::DescendingOrder;
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        int c = CompareValues(a.first, b.first);
        if (c != 0)
            return descending ? c > 0 : c < 0;
        c = CompareValues(a.then, b.then);
        if (c != 0)
            return thenDescending ? c > 0 : c < 0;
        // The key settles the last ties in the direction of the first field, as OrderClause() has
        // it.
        return descending ? a.id > b.id : a.id < b.id;
    });
    for (size_t i = 0; i < entries.size(); ++i)
        m_ids[i] = entries[i].id;
    // The windows were filled by the old places and would show the wrong rows under the new ones.
    ClearCache();
    m_orderedInMemory = true;
}

void TQueryModel::BindAll(DbStatement& statement) const {
    // The same two maps serve all the statements of the model, so names a statement does not have
    // are passed over. Filter values are bound second and win over a parameter of the same name.
    for (const QVariantMap* map : {&m_parameters, &m_filterValues})
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            if (statement.hasParameter(it.key()))
                statement.bind(it.key(), it.value());
}

// Prepares the source without fetching a row, as the statement alone gives the names and kinds of
// its columns.
void TQueryModel::ReadShape() {
    m_fields.clear();
    m_keyColumn = -1;
    DbStatement shape =
        m_connection.prepare(m_table.isEmpty() ? m_sql : QStringLiteral("SELECT * FROM ") + Quoted(m_table));
    for (int c = 0; c < shape.columnCount(); ++c) {
        Field f;
        f.name = shape.columnName(c);
        f.kind = m_kindOverrides.value(f.name.toUpper(), shape.columnKind(c));
        m_fields.push_back(f);
        if (!m_keyField.isEmpty() && m_keyColumn < 0 && f.name.compare(m_keyField, Qt::CaseInsensitive) == 0)
            m_keyColumn = c;
    }
    // The border used throughout: columns below this number come from SQL, those from it on are
    // computed by the program.
    m_sourceColumns = int(m_fields.size());
    for (const Field& f : m_computed)
        m_fields.push_back(f);
    for (Field& f : m_fields)
        f.caption = m_captions.value(f.name.toUpper());
}

// Tries the ways of listing from the quickest to the most general: by value in memory, by SQL with
// runs, by SQL alone. A source without a key is only counted here.
void TQueryModel::ListRows() {
    StopReadAhead();
    ++m_reads;
    m_orderedInMemory = false;
    // The prepared statement holds the old filter and order when there is no key, so it has to be
    // built anew.
    m_fetch.reset();
    ClearCache();
    m_ids.clear();
    m_rowCount = 0;
    m_hasRuns = false;
    m_runs.clear();
    m_runSums.clear();
    m_lookupValues.clear();
    if (HasKey() && (ListKeysByValueInMemory() || ListKeysWithRuns())) {
        m_rowCount = int(m_ids.size());
    } else if (HasKey()) {
        const QString order = OrderClause();
        const QString key = Quoted(m_fields[size_t(m_keyColumn)].name);
        DbStatement list = m_connection.prepare(QStringLiteral("SELECT ") + key + QStringLiteral(" FROM ") +
                                                RowsFrom({m_filter, order}) + WhereClause() + order);
        BindAll(list);
        while (list.next())
            m_ids.push_back(list.int64(0));
        m_rowCount = int(m_ids.size());
        m_orderedInMemory = false;
        // Over the limit the rows keep the part of the order SQL could give. sort() refuses such a
        // column beforehand through CanOrderBy().
        if (NeedsOrderInMemory() && m_rowCount <= m_rowsOrderedInMemory)
            OrderRowsInMemory();
    } else {
        // Without a key the rows are fetched later by LIMIT and OFFSET, so their number is all
        // that is needed.
        DbStatement count =
            m_connection.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + SourceFrom() + WhereClause());
        BindAll(count);
        if (count.next())
            m_rowCount = int(count.int64(0));
        count.reset();
    }
}

void TQueryModel::Open() {
    Close();
    beginResetModel();
    // The reset has begun, so it must also be ended when reading fails; views would otherwise wait
    // for its end. The fields and rows are cleared first, which leaves a closed, empty model, and
    // the error goes on to the caller.
    try {
        ReadShape();
        ListRows();
    } catch (...) {
        m_fields.clear();
        m_ids.clear();
        m_rowCount = 0;
        m_keyColumn = -1;
        endResetModel();
        throw;
    }
    m_open = true;
    m_current = m_rowCount > 0 ? 0 : -1;
    endResetModel();
    // Started after the reset has ended and the model is marked open, which StartReadAhead()
    // requires.
    StartReadAhead();
    emit CurrentRowChanged(m_current);
}

void TQueryModel::Close() {
    // A model that is closed already sends no signals. Open() calls this first, so it makes no
    // difference whether the model was open.
    if (!m_open && m_fields.empty())
        return;
    beginResetModel();
    m_open = false;
    StopReadAhead();
    m_scanCache.Clear();
    // A new workspace in place of the old one gives its memory back, where clearing the vectors
    // would keep it.
    m_orderSpace = TKeyOrder::Workspace();
    m_orderedInMemory = false;
    m_fetch.reset();
    ClearCache();
    m_ids.clear();
    m_hasRuns = false;
    m_runs.clear();
    m_runSums.clear();
    m_lookupValues.clear();
    m_fields.clear();
    m_rowCount = 0;
    m_sourceColumns = 0;
    m_keyColumn = -1;
    m_current = -1;
    endResetModel();
    emit CurrentRowChanged(-1);
}

void TQueryModel::Requery() {
    if (!m_open)
        return;
    // The current row is remembered by key and by place. The key finds it wherever the new order
    // puts it; the place serves when the row is gone.
    const qint64 id = CurrentId();
    const int position = m_current;
    beginResetModel();
    try {
        ListRows();
    } catch (...) {
        // On failure the model stays open with its columns but without rows, so Requery() can be
        // tried again.
        m_ids.clear();
        m_rowCount = 0;
        m_current = -1;
        endResetModel();
        emit CurrentRowChanged(-1);
        throw;
    }
    int row = id >= 0 ? RowOfId(id) : -1;
    // With row 5 of six current and deleted, five rows are left and the place is brought down to
    // 4, the new last row.
    if (row < 0 && m_rowCount > 0)
        row = std::clamp(position, 0, m_rowCount - 1);
    m_current = row;
    endResetModel();
    StartReadAhead();
    emit CurrentRowChanged(m_current);
}

void TQueryModel::Recalculate() {
    if (m_open && NeedsOrderInMemory()) {
        // New values may change the order itself, so redrawing the cells would not be enough.
        Requery();  // the values the rows are ordered by changed
        return;
    }
    ClearCache();
    if (m_rowCount > 0 && !m_fields.empty())
        emit dataChanged(index(0, 0), index(m_rowCount - 1, int(m_fields.size()) - 1));
}

void TQueryModel::ClearCache() {
    // Both are emptied together: RowValues() expects each window held to be in the list of recent
    // ones.
    m_windows.clear();
    m_recent.clear();
}

qint64 TQueryModel::IdAt(int row) const {
    if (!HasKey() || row < 0 || row >= m_rowCount)
        return -1;
    // Holds for any way of listing, as the count is set from the number of keys when there is a
    // key.
    return m_ids[size_t(row)];
}

int TQueryModel::RowOfId(qint64 id) const {
    if (!HasKey())
        return -1;
    // The current row is tried first, as it is the likeliest to be asked for. Otherwise all the
    // keys are searched one after another, for they are in the order shown and not in their own.
    if (m_current >= 0 && m_current < m_rowCount && m_ids[size_t(m_current)] == id)
        return m_current;
    auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : int(it - m_ids.begin());
}

bool TQueryModel::Contains(qint64 id) {
    if (m_keyField.isEmpty())
        return false;
    // Asks the database and not the listed keys, so it also sees a row written since the listing
    // and tells whether the filter lets it through. It needs just the key field's name and works
    // on a model that is not open.
    DbStatement q = m_connection.prepare(
        QStringLiteral("SELECT 1 FROM ") + RowsFrom({m_filter}) + QStringLiteral(" WHERE ") +
        Quoted(m_keyField) + QStringLiteral(" = :VL_ID") +
        (m_filter.isEmpty() ? QString() : QStringLiteral(" AND (") + m_filter + QLatin1Char(')')) +
        QStringLiteral(" LIMIT 1"));
    BindAll(q);
    q.bindInt(QStringLiteral("VL_ID"), id);
    bool found = q.next();
    q.reset();
    return found;
}

int TQueryModel::FieldIndex(const QString& name) const {
    // Names are matched without regard to case, and the first of two equal ones is taken.
    for (size_t c = 0; c < m_fields.size(); ++c)
        if (m_fields[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

QString TQueryModel::FieldName(int column) const {
    return column >= 0 && size_t(column) < m_fields.size() ? m_fields[size_t(column)].name : QString();
}

DbTypes::ColumnKind TQueryModel::FieldKind(int column) const {
    return column >= 0 && size_t(column) < m_fields.size() ? m_fields[size_t(column)].kind
                                                           : DbTypes::ColumnKind::Unknown;
}

void TQueryModel::FetchWindow(int window) const {
    auto fresh = std::make_shared<Window>();
    const int first = window * WindowSize;
    // The last window is usually shorter: 250 rows in windows of 100 would leave 50 for window 2.
    const int count = std::min(WindowSize, m_rowCount - first);
    const size_t width = m_fields.size();
    fresh->rows.assign(size_t(std::max(count, 0)), std::vector<QVariant>());
    try {
        // Prepared once and then bound anew for each window until ListRows() or Close() drops it.
        // The IN list therefore has the full number of places every time.
        if (!m_fetch) {
            QString sql = QStringLiteral("SELECT * FROM ") + SourceFrom();
            if (HasKey()) {
                QStringList keys;
                for (int i = 0; i < WindowSize; ++i)
                    keys << QStringLiteral(":VL_K%1").arg(i);
                sql += QStringLiteral(" WHERE ") + Quoted(m_fields[size_t(m_keyColumn)].name) +
                       QStringLiteral(" IN (") + keys.join(QLatin1Char(',')) + QLatin1Char(')');
            } else {
                sql += WhereClause() + OrderClause() + QStringLiteral(" LIMIT :VL_LIMIT OFFSET :VL_OFFSET");
            }
            m_fetch = std::make_unique<DbStatement>(m_connection.prepare(sql));
        }
        DbStatement& q = *m_fetch;
        BindAll(q);
        // SQL returns the rows of an IN list in an order of its own, so each row is put in its
        // slot by key.
        QHash<qint64, int> slotOf;
        if (HasKey()) {
            for (int i = 0; i < WindowSize; ++i) {
                if (i < count) {
                    qint64 id = m_ids[size_t(first + i)];
                    q.bindInt(QStringLiteral("VL_K%1").arg(i), id);
                    slotOf.insert(id, i);
                } else {
                    // The places a short window leaves over are bound to NULL, which matches no
                    // key. Left alone they would still hold the keys of the window before.
                    q.bindNull(QStringLiteral("VL_K%1").arg(i));
                }
            }
        } else {
            q.bindInt(QStringLiteral("VL_LIMIT"), count);
            q.bindInt(QStringLiteral("VL_OFFSET"), first);
        }
        int sequential = 0;
        while (q.next()) {
            std::vector<QVariant> values;
            values.reserve(width);
            for (int c = 0; c < m_sourceColumns; ++c) {
                if (q.isNull(c)) {
                    values.emplace_back();
                    continue;
                }
                switch (m_fields[size_t(c)].kind) {
                    case DbTypes::ColumnKind::Money:
                        values.emplace_back(QVariant::fromValue(q.money(c)));
                        break;
                    case DbTypes::ColumnKind::DateTime:
                        values.emplace_back(q.dateTime(c));
                        break;
                    case DbTypes::ColumnKind::Boolean:
                        values.emplace_back(q.boolean(c));
                        break;
                    case DbTypes::ColumnKind::Integer:
                        values.emplace_back(qlonglong(q.int64(c)));
                        break;
                    case DbTypes::ColumnKind::Real:
                        values.emplace_back(q.real(c));
                        break;
                    case DbTypes::ColumnKind::Text:
                        values.emplace_back(q.text(c));
                        break;
                    default:
                        values.emplace_back(q.value(c));
                        break;
                }
            }
            // With a key the slot comes from the map, and a key that is not in it is dropped.
            // Without one the rows arrive in the order of the statement and are counted through.
            int slot = HasKey() ? slotOf.value(q.int64(m_keyColumn), -1) : sequential++;
            if (slot >= 0 && slot < count)
                fresh->rows[size_t(slot)] = std::move(values);
        }
    } catch (const DbError& e) {
        // Rows read before the failure are thrown away too, so the window is either whole or
        // empty. It is still kept below, so views that go on asking do not repeat the failing
        // query until the cache is cleared.
        fresh->rows.assign(size_t(std::max(count, 0)), std::vector<QVariant>());
        emit const_cast<TQueryModel*>(this)->FetchFailed(e.userMessage() + QStringLiteral(" [") +
                                                         e.engineMessage() + QLatin1Char(']'));
    }
    for (auto& values : fresh->rows) {
        if (values.empty()) {
            // The row stays in the list with empty values, so the row count given to the views
            // still holds until the next listing.
            values.assign(width, QVariant());  // gone since the keys were listed
            continue;
        }
        Complete(values);
    }
    m_windows.insert(window, fresh);
    ++m_windowsRead;
    // The new window goes to the front and the oldest leaves from the back, so the one just read
    // cannot be the one dropped.
    m_recent.push_front(window);
    while (int(m_recent.size()) > kMaxWindows) {
        m_windows.remove(m_recent.back());
        m_recent.pop_back();
    }
}

void TQueryModel::Complete(std::vector<QVariant>& values) const {
    values.reserve(m_fields.size());
    for (size_t c = size_t(m_sourceColumns); c < m_fields.size(); ++c) {
        QVariant computed;
        if (m_fields[c].compute) {
            try {
                Row row(*this, values);
                computed = m_fields[c].compute(row);
            } catch (const std::exception&) {
                computed = QVariant();  // a value beyond any amount: shown empty, never thrown at a view
            }
        }
        // A value is added even when the computation failed, so the place in the vector goes on
        // matching the column number.
        values.push_back(computed);
    }
}

// Reads the window on demand. The pointer lasts only until the window is dropped or the cache
// cleared, so it must be used before more rows are read. With windows of 100, row 250 would be
// entry 50 of window 2.
const std::vector<QVariant>* TQueryModel::RowValues(int row) const {
    if (row < 0 || row >= m_rowCount)
        return nullptr;
    const int window = row / WindowSize;
    auto it = m_windows.constFind(window);
    if (it == m_windows.constEnd()) {
        FetchWindow(window);
        it = m_windows.constFind(window);
    } else if (m_recent.front() != window) {
        // A window in use moves to the front, so the ones dropped are those not looked at for
        // longest.
        m_recent.remove(window);
        m_recent.push_front(window);
    }
    return &it.value()->rows[size_t(row - window * WindowSize)];
}

QVariant TQueryModel::Value(int row, int column) const {
    if (column < 0 || size_t(column) >= m_fields.size())
        return QVariant();
    const std::vector<QVariant>* values = RowValues(row);
    if (!values || size_t(column) >= values->size())
        return QVariant();
    return (*values)[size_t(column)];
}

QVariant TQueryModel::Value(int row, const QString& field) const {
    return Value(row, FieldIndex(field));
}

void TQueryModel::SetCurrentRow(int row) {
    // An empty model has no current row (-1); otherwise a number out of range is brought to the
    // nearest row, so -1 cannot clear the choice while there are rows.
    if (m_rowCount == 0)
        row = -1;
    else
        row = std::clamp(row, 0, m_rowCount - 1);
    if (row == m_current)
        return;
    m_current = row;
    emit CurrentRowChanged(m_current);
}

bool TQueryModel::LocateById(qint64 id) {
    int row = RowOfId(id);
    // When the key is not in the list, the current row stays where it is.
    if (row < 0)
        return false;
    SetCurrentRow(row);
    return true;
}

Money TQueryModel::Sum(const QString& field) {
    const QString column = Quoted(field);
    // Added up by SQL over all the rows that pass the filter, not just those held in windows. If
    // the key table has the field and the filter's names, the view's joins are spared.
    DbStatement q = m_connection.prepare(QStringLiteral("SELECT SUM(") + column + QStringLiteral(") FROM ") +
                                         RowsFrom({m_filter, column}) + WhereClause());
    BindAll(q);
    Money total;
    if (q.next())
        total = q.money(0);
    q.reset();
    return total;
}

QList<QVariantList> TQueryModel::Aggregate(const QString& selectList, const QString& groupBy) {
    // The select list and the grouping go into the SQL as given, so callers quote names
    // themselves. Both are also searched for names, and function names are left out, so SUM(A)
    // asks the key table for A alone.
    DbStatement q =
        m_connection.prepare(QStringLiteral("SELECT ") + selectList + QStringLiteral(" FROM ") +
                             RowsFrom({m_filter, selectList, groupBy}) + WhereClause() +
                             (groupBy.isEmpty() ? QString() : QStringLiteral(" GROUP BY ") + groupBy));
    BindAll(q);
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        for (int c = 0; c < q.columnCount(); ++c)
            row << q.value(c);
        rows << row;
    }
    return rows;
}

int TQueryModel::rowCount(const QModelIndex& parent) const {
    // The rows form a flat table, so an item has no children.
    return parent.isValid() ? 0 : m_rowCount;
}

int TQueryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

QString TQueryModel::DisplayText(const QVariant& value, DbTypes::ColumnKind kind) const {
    if (!value.isValid())
        return QString();
    QLocale locale;
    switch (kind) {
        case DbTypes::ColumnKind::Money:
            return value.value<Money>().format(locale, 2);
        case DbTypes::ColumnKind::DateTime: {
            // The program's date form, whatever the locale: 05.03.2008 (with the time when
            // there is one).
            QDateTime dt = value.toDateTime();
            // A moment at exactly midnight cannot be told from a date without a time, so it is
            // shown as a date.
            if (dt.time() == QTime(0, 0))
                return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
            return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        }
        case DbTypes::ColumnKind::Boolean:
            return value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
        case DbTypes::ColumnKind::Real:
            return locale.toString(value.toDouble(), 'g', 15);
        default:
            // A computed value may be a Money although its column was given another kind; it is
            // then still written as an amount.
            if (value.metaType() == QMetaType::fromType<Money>())
                return value.value<Money>().format(locale, 2);
            return value.toString();
    }
}

QVariant TQueryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rowCount || index.column() >= int(m_fields.size()))
        return QVariant();
    const DbTypes::ColumnKind kind = m_fields[size_t(index.column())].kind;
    switch (role) {
        case Qt::DisplayRole:
            return DisplayText(Value(index.row(), index.column()), kind);
        case Qt::EditRole:
        // The value itself, not its text, for callers that reckon with it or compare it.
        case ValueRole:
            return Value(index.row(), index.column());
        case Qt::TextAlignmentRole:
            if (kind == DbTypes::ColumnKind::Money || kind == DbTypes::ColumnKind::Real ||
                kind == DbTypes::ColumnKind::Integer)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            return QVariant();
        default:
            return QVariant();
    }
}

QVariant TQueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        size_t(section) < m_fields.size()) {
        const Field& f = m_fields[size_t(section)];
        // A field without a caption shows its own name.
        return f.caption.isEmpty() ? f.name : f.caption;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TQueryModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void TQueryModel::sort(int column, Qt::SortOrder order) {
    if (column >= int(m_fields.size()))
        return;
    if (column >= 0 && !CanOrderBy(column))
        return;  // computed in the program only, over more rows than are ordered in memory
    // A negative column takes the order away, and the rows are then listed by rising key.
    SetOrder(column < 0 ? QString() : m_fields[size_t(column)].name, order);
    Requery();
}

// Collects the names an SQL fragment may use as columns, in upper case. From A = :X AND UPPER(B)
// LIKE 'it''s' it takes A and B: the parameter, the keywords, the function and the text are passed
// over. It is no parser. A name too many merely sends RowsFrom() to the full source, while a name
// missed could send it to a table without that column.
QSet<QString> TQueryModel::Identifiers(const QString& sql) {
    QSet<QString> names;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            ++i;
            while (i < n) {
                if (sql.at(i) == QLatin1Char('\'')) {
                    // A doubled quote stands for one inside the text and does not end it.
                    if (i + 1 < n && sql.at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
            QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int start = ++i;
            while (i < n && sql.at(i) != close)
                ++i;
            // A quoted name is taken even if it spells a keyword, since the quotes make it a name.
            names.insert(sql.mid(start, i - start).toUpper());
            ++i;
        } else if (c == QLatin1Char(':') || c == QLatin1Char('@') || c == QLatin1Char('$') ||
                   c == QLatin1Char('?')) {
            ++i;
            while (i < n && IsIdentifierPart(sql.at(i)))
                ++i;
        } else if (c.isDigit()) {
            // Takes the whole number with its letters, so the e3 of 1.5e3 is not read as a name.
            while (i < n && (IsIdentifierPart(sql.at(i)) || sql.at(i) == QLatin1Char('.')))
                ++i;
        } else if (IsIdentifierStart(c)) {
            int start = i;
            while (i < n && IsIdentifierPart(sql.at(i)))
                ++i;
            QString word = sql.mid(start, i - start).toUpper();
            // Looks past spaces for an opening bracket, which marks the word as a function. The
            // position itself does not move, so the bracket is read next as usual.
            int j = i;
            while (j < n && sql.at(j).isSpace())
                ++j;
            bool function = j < n && sql.at(j) == QLatin1Char('(');
            if (!function && !Keywords().contains(word))
                names.insert(word);
        } else {
            // Operators, brackets, commas and dots just separate names. T.A therefore gives both T
            // and A, and as T is normally no column of the key table, a qualified name leads to
            // the full source.
            ++i;
        }
    }
    return names;
}
