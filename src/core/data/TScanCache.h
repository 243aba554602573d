#pragma once

#include "core/db/DbConnection.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <utility>
#include <vector>

// Columns of a table read for the rows a filter passes, kept between listings in the order of
// the rows' keys. A list grouped or ordered again by a column it has read, or listed again
// after the program stored a row, reads only what it does not hold yet: the scan of a
// million rows is most of a listing's time.
//
// What it holds is dropped when the table, the filter or its values change, and when the
// data may have changed otherwise than by the rows a writer named (Written): another copy
// of the program, a batch, any other write of this connection.
// Memory of the columns kept: large blocks are mapped pages of their own, handed back to the
// system when a column is dropped, so that the kept columns never sit among the short-lived
// blocks of a listing and keep the heap from shrinking.
template <typename T>
struct TOwnPagesAllocator {
    using value_type = T;
    static constexpr size_t kOwnPagesFrom = 1 << 20;
    TOwnPagesAllocator() = default;
    template <typename U>
    TOwnPagesAllocator(const TOwnPagesAllocator<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t n);
    template <typename U>
    bool operator==(const TOwnPagesAllocator<U>&) const {
        return true;
    }
};

class TScanCache {
public:
    // How a column is kept: a whole number with the storage class it had, or a moment
    // ("yyyy-MM-dd hh:mm:ss") as the number its digits make.
    enum class Form : quint8 { Stored, Moment };
    // The flag of a Moment cell that holds no moment (a text of another shape, a number).
    static constexpr quint8 kNotMoment = 0xFF;

    template <typename T>
    using Cells = std::vector<T, TOwnPagesAllocator<T>>;
    struct Column {
        Cells<qint64> cells;
        // Stored: the DbStatement::Storage of each cell; Moment: Null, Text (a moment) or
        // kNotMoment.
        Cells<quint8> flags;
        quint64 used = 0;  // when it was last asked for
    };
    using ColumnName = std::pair<QString, Form>;

    // The rows' source: its table and the condition they pass with the values bound to it.
    struct Source {
        QString table;
        QString filter;
        QVariantMap values;
        bool operator==(const Source&) const = default;
    };

    // Keeps what the cache holds when it holds rows of this source and the data is the same
    // as when they were read (now: the connection's stamp); otherwise empties it for them.
    void Validate(const Source& source, const DbConnection::ChangeStamp& now);
    void Clear();

    // Whether the keys of the rows are known (a first scan was taken).
    bool Filled() const { return m_filled; }
    const std::vector<qint64>& Keys() const { return m_keys; }
    // The column kept in that form, or null; marks it as used.
    const Column* Find(const QString& name, Form form);
    std::vector<ColumnName> Names() const;

    // The positions of keys in ascending order of the keys; empty when they are in that
    // order already.
    static std::vector<int> AscendingOrder(const std::vector<qint64>& keys);
    // Puts values read in the order of a scan in the order AscendingOrder gave (an empty
    // vector stays empty: a column not read).
    template <typename Vector>
    static void Permute(Vector& values, const std::vector<int>& order) {
        if (order.empty() || values.empty())
            return;
        Vector permuted;
        permuted.reserve(values.size());
        for (int position : order)
            permuted.push_back(std::move(values[size_t(position)]));
        values.swap(permuted);
    }
    // Takes the keys of a first scan, in ascending order.
    void SetKeys(std::vector<qint64> keys);
    // Takes a column read in the order of Keys().
    void Add(const QString& name, Form form, Column column);
    // Keeps the columns most recently asked for, at most `columns` of them besides the
    // columns named in `kept`, which stay.
    void Trim(size_t columns, const QStringList& kept = {});

    // A writer's note: between the stamps before and after, the table's rows changed only
    // by the rows of these keys (stored, changed or deleted). When the cache held the data
    // as it was before, those rows are read again at the next listing; otherwise the note
    // changes nothing (the stamps differ and the cache is dropped).
    void Written(const std::vector<qint64>& keys, const DbConnection::ChangeStamp& before,
                 const DbConnection::ChangeStamp& after);
    const std::vector<qint64>& PendingKeys() const { return m_pending; }
    // One row read again for the pending keys: a cell and a flag per column of Names().
    struct Row {
        qint64 key = 0;
        std::vector<qint64> cells;
        std::vector<quint8> flags;
    };
    // Puts the rows read again in place; pending keys without a row (deleted, or no longer
    // passing the filter) leave.
    void ApplyPending(const std::vector<Row>& rows);

private:
    Source m_source;
    DbConnection::ChangeStamp m_stamp;
    bool m_filled = false;
    std::vector<qint64> m_keys;
    std::map<ColumnName, Column> m_columns;
    std::vector<qint64> m_pending;
    quint64 m_clock = 0;
};
