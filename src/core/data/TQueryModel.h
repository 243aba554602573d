#pragma once

#include "core/data/TKeyOrder.h"
#include "core/data/TScanCache.h"
#include "core/db/DbTypes.h"
#include "core/support/Money.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class DbConnection;
class DbStatement;
class QTimer;

// A read-only table model over the rows of a table, a view or a SELECT statement of the
// database, used by the shared datasets, the reference books, pick lists and reports.
//
// Source and shape (set before Open):
//   SetTable("INCOMINGS_V") or SetSql("SELECT ... WHERE X = :P") with SetParameter("P", v);
//   the key column is "ID" unless SetKeyField says otherwise (an empty name, or a source
//   without that column, addresses rows by position only). Columns are typed from their
//   declared types (MONEY -> Money, DATETIME -> QDateTime, BOOLEAN -> bool, ...);
//   SetFieldKind overrides a column whose type SQLite cannot tell (an expression).
//   AddComputedColumn adds columns whose values the owner computes from the row (lookups,
//   converted amounts); they follow the source's columns.
// Rows (applied by Open and by every Requery):
//   SetFilter(condition, values): an SQL condition over the source's columns with named
//   parameters bound from values (never paste user text into it). SetOrder / sort(): the
//   order; the key always breaks ties, so the order is total. A column computed in the
//   program without an SQL expression orders the rows in memory, which only a source of
//   at most RowsOrderedInMemory rows allows (CanOrderBy); a larger one keeps the order of
//   the other fields.
// Speed: the model never reads every row. It lists the keys in their order (from the key
// table given to SetKeyTable when the filter and the order only name its columns, which
// avoids the view's joins), then fetches rows by key in windows of WindowSize rows and
// keeps the last few windows. Sums and other aggregates run in SQL over the same rows.
// Current row: one row is current (-1 when there are none); CurrentRowChanged tells when it
// moves. Requery keeps it on the same key; when that row is gone, the row now at its
// position (or the last row) becomes current.
// The source's rows must have unique keys. Rows deleted by someone else after the keys
// were listed show as empty rows until the next Requery.
class TQueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The typed value of a cell (Money, QDateTime, bool, qlonglong, double, QString);
    // Qt::EditRole gives the same. Qt::DisplayRole gives the text a grid shows.
    static constexpr int ValueRole = Qt::UserRole + 1;
    static constexpr int WindowSize = 128;

    // One row as a computed column sees it: the source's columns and the computed
    // columns before this one.
    class Row {
    public:
        QVariant value(const QString& field) const;
        bool isNull(const QString& field) const { return !value(field).isValid(); }
        // A money column; null reads as zero.
        Money money(const QString& field) const;

    private:
        friend class TQueryModel;
        Row(const TQueryModel& model, const std::vector<QVariant>& values)
            : m_model(model), m_values(values) {}
        const TQueryModel& m_model;
        const std::vector<QVariant>& m_values;
    };
    using Compute = std::function<QVariant(const Row&)>;

    explicit TQueryModel(DbConnection& connection, QObject* parent = nullptr);
    ~TQueryModel() override;

    // --- source ---
    void SetTable(const QString& tableOrView);
    void SetSql(const QString& select);
    void SetParameter(const QString& name, const QVariant& value);
    void SetKeyField(const QString& name);
    // A table whose rows are the source's rows one to one by key (the base table of a view
    // that only adds columns by outer joins).
    void SetKeyTable(const QString& table);
    void SetFieldKind(const QString& field, DbTypes::ColumnKind kind);
    // sqlExpression, when given, is the column's value in SQL, used to sort by it.
    void AddComputedColumn(const QString& name, DbTypes::ColumnKind kind, Compute compute,
                           const QString& sqlExpression = QString());
    void SetCaption(const QString& field, const QString& caption);
    // The source's column `field` is the value that valuesSql ("SELECT <key> AS K, <value>
    // AS V FROM ...", over a small table) gives for the key table's column keyColumn, and
    // null when that key is null or not listed, as the view's outer join gives it. Ordering
    // by such a column then lists the keys from the key table alone and orders them here
    // by the rank of their value, which is far cheaper than ordering the joined view. The
    // values are ranked as SQL orders them; two are the same value when their bytes are (a
    // column compared without regard to case is no lookup).
    void SetLookup(const QString& field, const QString& keyColumn, const QString& valuesSql);
    // The lookup's key column; empty when the field is not a lookup.
    QString LookupKeyColumn(const QString& field) const;
    // The lookup's value for a key (invalid when the key is not listed), read again after
    // each listing of the rows.
    QVariant LookupValue(const QString& field, qint64 key) const;

    // --- rows ---
    void SetFilter(const QString& condition, const QVariantMap& values = {});
    // A further condition that narrows the filter's rows (what a user typed into a grid's
    // filter row); its parameter names must differ from the filter's. Setting the filter
    // again keeps the narrowing.
    void SetNarrowing(const QString& condition, const QVariantMap& values = {});
    // The condition the rows pass: the filter and the narrowing.
    QString Filter() const { return m_filter; }
    QString BaseFilter() const { return m_base.sql; }
    // The rows in the order of field, then (optionally) of thenBy, then of the key.
    void SetOrder(const QString& field, Qt::SortOrder order = Qt::AscendingOrder,
                  const QString& thenBy = QString(), Qt::SortOrder thenOrder = Qt::AscendingOrder);
    QString OrderField() const { return m_orderField; }
    Qt::SortOrder OrderDirection() const { return m_sortOrder; }
    // Whether the rows can be put in the order of the column: a column of the source, a
    // computed one with an SQL expression, or one computed in the program while the rows
    // are few enough to be read and ordered in memory (always true while closed: the
    // rows are not known yet).
    bool CanOrderBy(int column) const;
    // The column's value in SQL (the quoted column, or the computed column's expression in
    // brackets); empty for a column computed in the program only.
    QString SqlExpression(int column) const;
    // Whether the rows as listed were put in order by the program (the order names a
    // column computed in the program only).
    bool OrdersInMemory() const { return m_orderedInMemory; }
    // How many rows at most are read to order them by a column computed in the program.
    void SetRowsOrderedInMemory(int rows) { m_rowsOrderedInMemory = rows; }
    int RowsOrderedInMemory() const { return m_rowsOrderedInMemory; }
    static constexpr int DefaultRowsOrderedInMemory = 20000;

    void Open();
    void Close();
    bool IsOpen() const { return m_open; }
    // Re-reads the rows (filter, order and parameters as they are now), keeping the
    // current row by key. Does nothing while closed.
    void Requery();
    // How many times the rows were listed (opened or re-read): a caller can tell whether a
    // command re-read them already.
    quint64 ReadCount() const { return m_reads; }
    // How many windows of rows were read from the view (the rows a view asked for), since
    // the model was made.
    quint64 WindowsRead() const { return m_windowsRead; }
    // Recomputes the computed columns of every row (their inputs changed); the rows
    // themselves are not listed again.
    void Recalculate();

    int RowCount() const { return m_rowCount; }
    bool HasKey() const { return m_keyColumn >= 0; }
    qint64 IdAt(int row) const;    // -1 when out of range or without a key
    int RowOfId(qint64 id) const;  // -1 when the row is not among the model's rows
    // Whether the source has a row with that key that passes the filter (asked of the
    // database, so it also works while closed).
    bool Contains(qint64 id);

    int FieldCount() const { return int(m_fields.size()); }
    int FieldIndex(const QString& name) const;  // without regard to case; -1 when absent
    QString FieldName(int column) const;
    DbTypes::ColumnKind FieldKind(int column) const;
    QVariant Value(int row, int column) const;
    QVariant Value(int row, const QString& field) const;

    // --- current row ---
    int CurrentRow() const { return m_current; }
    qint64 CurrentId() const { return IdAt(m_current); }
    QVariant CurrentValue(const QString& field) const { return Value(m_current, field); }
    void SetCurrentRow(int row);
    bool LocateById(qint64 id);
    void First() { SetCurrentRow(0); }
    void Last() { SetCurrentRow(m_rowCount - 1); }

    // --- runs of equal values ---
    // While wanted, listing the rows in the order of a column of the key table or of a
    // lookup column also tells how many rows each run of equal values of that column has
    // (the groups of a grid grouped by it) and reads the sums asked: per run, the exact sum
    // of a money column of the key table for each value of another of its columns (`by`,
    // say the account, so that each account's part can be converted at its own rate;
    // empty: one sum per run). Other orders read no runs.
    struct RunSumRequest {
        QString value;
        QString by;
    };
    struct PartSum {
        std::optional<qint64> by;  // empty: null
        Money sum;
        bool overflow = false;  // the exact sum does not fit in an amount
    };
    // The parts of each run's sum, held one after the other.
    class RunSums {
    public:
        size_t size() const { return m_starts.size(); }
        std::span<const PartSum> operator[](size_t run) const {
            const size_t end = run + 1 < m_starts.size() ? m_starts[run + 1] : m_parts.size();
            return std::span<const PartSum>(m_parts.data() + m_starts[run], end - m_starts[run]);
        }
        void StartRun() { m_starts.push_back(m_parts.size()); }
        // Adds an amount to the part of the last run's sum that has the same `by`.
        void Add(std::optional<qint64> by, qint64 units);

    private:
        std::vector<size_t> m_starts;
        std::vector<PartSum> m_parts;
    };
    void SetRunsWanted(bool wanted, const std::vector<RunSumRequest>& sums = {});
    // Whether the rows as listed came with their runs.
    bool HasOrderRuns() const { return m_hasRuns; }
    const std::vector<int>& OrderRuns() const { return m_runs; }
    // The sums read with the runs for that request; null when they were not read.
    const RunSums* RunSumsOf(const QString& value, const QString& by) const;

    // --- columns kept between listings ---
    // A listing in the order of a column of the key table (or of a lookup), and the sums of
    // its runs, keep the columns they read (see TScanCache): listing again by them reads no
    // rows while the data stays the same. A writer that changed only some rows of the key
    // table, between two stamps of this model's connection (taken under the write lock),
    // names them here: the next listing reads those rows again instead of every row.
    void RowsWritten(const std::vector<qint64>& keys, const DbConnection::ChangeStamp& before,
                     const DbConnection::ChangeStamp& after);
    // Columns of the key table read ahead once the rows are listed, a few milliseconds at a
    // time while the program waits for the user: the first grouping or ordering by them then
    // reads no rows. None unless set.
    void SetColumnsReadAhead(const QStringList& columns);
    // Whether a reading ahead is still to be done or under way.
    bool ReadingAhead() const;
    // How many rows the listings in the order of a column read from the key table (the
    // scans, the rows read again and the reading ahead), since the model was made.
    quint64 RowsScanned() const { return m_rowsScanned; }
    // How many columns are kept at most besides those read ahead and those of the last
    // listing (a million rows take 9 MB a column).
    static constexpr size_t kColumnsKept = 1;

    // --- aggregates over the filtered rows ---
    // Exact sum of a money column of the source (zero when there are no rows).
    Money Sum(const QString& field);
    // "SELECT selectList FROM source WHERE filter [GROUP BY groupBy]": one list per row.
    QList<QVariantList> Aggregate(const QString& selectList, const QString& groupBy = QString());

    // --- QAbstractItemModel ---
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The identifiers an SQL fragment names (upper case), leaving out parameters, string
    // literals, keywords and function names.
    static QSet<QString> Identifiers(const QString& sql);

signals:
    void CurrentRowChanged(int row);
    // A window of rows could not be read; its rows show empty.
    void FetchFailed(const QString& message);

private:
    struct Field {
        QString name;
        DbTypes::ColumnKind kind = DbTypes::ColumnKind::Unknown;
        QString caption;
        Compute compute;  // computed columns only
        QString sqlExpression;
    };
    struct Window {
        std::vector<std::vector<QVariant>> rows;
    };

    void ReadShape();
    void ListRows();
    // Whether the order names a column computed in the program only.
    bool NeedsOrderInMemory() const;
    void OrderRowsInMemory();
    // Lists the keys in the order of a lookup column or of a column of the key table (and
    // the same for the second order), ordering them here (see TKeyOrder: a scan and a sort in
    // memory beat SQL's sorter on a column without an index, and the view's joins); false
    // when the order is not of that kind.
    bool ListKeysByValueInMemory();
    // Reads again the rows a writer named, for the columns kept.
    void ReadPendingRows();
    // The rows the scans read: the key table and the filter with its values.
    TScanCache::Source ScanSource() const;
    void StartReadAhead();
    void StopReadAhead();
    void ReadAheadStep();
    struct ReadAhead;
    static constexpr int kReadAheadDelayMs = 300;
    static constexpr int kReadAheadStepMs = 12;
    // New memory made ready for the orderings in one step of the reading ahead.
    static constexpr size_t kOrderSpaceStepBytes = size_t(4) << 20;
    static constexpr size_t kPendingRowsRead = 1000;
    // Which column of the key table gives a column's order and how it is read; none when
    // the column cannot be ordered that way.
    struct OrderSource {
        QString column;
        TOrderRead read = TOrderRead::Integer;
        std::vector<std::pair<qint64, qint64>> ranked;  // by rank: (key, rank)
    };
    std::optional<OrderSource> OrderSourceOf(int column);
    // Lists the keys in an SQL order of a column of the key table, reading its values along
    // to find the runs; false when the order is not of that kind.
    bool ListKeysWithRuns();
    // Whether every column named is the key table's.
    bool InKeyTable(const QStringList& fragments) const;
    // The key table's columns of the sums asked, as "SELECT" terms (value, by per request).
    QStringList RunSumColumns() const;
    QString SourceFrom() const;  // "INCOMINGS_V" or "(SELECT ...)"
    QString RowsFrom(const QStringList& fragments) const;
    QString OrderClause() const;
    QString WhereClause() const;
    void BindAll(DbStatement& statement) const;
    const std::vector<QVariant>* RowValues(int row) const;
    void FetchWindow(int window) const;
    void Complete(std::vector<QVariant>& values) const;
    QString DisplayText(const QVariant& value, DbTypes::ColumnKind kind) const;
    void ClearCache();

    DbConnection& m_connection;
    QString m_table;
    QString m_sql;
    QVariantMap m_parameters;
    QString m_keyField = QStringLiteral("ID");
    QString m_keyTable;
    mutable QSet<QString> m_keyTableColumns;  // read when first needed
    QHash<QString, DbTypes::ColumnKind> m_kindOverrides;
    QHash<QString, QString> m_captions;
    std::vector<Field> m_computed;
    struct Condition {
        QString sql;
        QVariantMap values;
    };
    void ComposeFilter();
    Condition m_base;
    Condition m_narrowing;
    QString m_filter;  // both, as applied
    QVariantMap m_filterValues;
    QString m_orderField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QString m_thenField;
    Qt::SortOrder m_thenOrder = Qt::AscendingOrder;
    int m_rowsOrderedInMemory = DefaultRowsOrderedInMemory;
    bool m_orderedInMemory = false;

    struct Lookup {
        QString keyColumn;
        QString valuesSql;
    };
    QHash<QString, Lookup> m_lookups;  // by upper-case field name
    mutable QHash<QString, QHash<qint64, QVariant>> m_lookupValues;
    bool m_runsWanted = false;
    std::vector<RunSumRequest> m_runSumRequests;
    bool m_hasRuns = false;
    std::vector<int> m_runs;
    std::vector<RunSums> m_runSums;  // per request, when read
    TScanCache m_scanCache;
    // The memory the program's orderings work in, made ready after the reading ahead.
    TKeyOrder::Workspace m_orderSpace;
    quint64 m_rowsScanned = 0;
    QStringList m_readAheadColumns;
    std::unique_ptr<ReadAhead> m_readAhead;
    QTimer* m_readAheadTimer = nullptr;

    bool m_open = false;
    quint64 m_reads = 0;
    mutable quint64 m_windowsRead = 0;
    std::vector<Field> m_fields;  // source columns, then computed ones
    int m_sourceColumns = 0;
    int m_keyColumn = -1;
    std::vector<qint64> m_ids;
    size_t m_lastListed = 0;  // rows of the last listing: room reserved for the next
    int m_rowCount = 0;
    int m_current = -1;

    mutable QHash<int, std::shared_ptr<Window>> m_windows;
    mutable std::list<int> m_recent;  // most recently used window first
    mutable std::unique_ptr<DbStatement> m_fetch;
};
