/*
 * Keeps the scanned columns of one source as parallel arrays in ascending key order, so that one
 * position means the same row in m_keys and in every column. Validate comes first and empties the
 * cache when the source or the stamp differs. A first scan is then sorted with AscendingOrder and
 * handed over through SetKeys and Add. Later writes are noted by Written and merged by
 * ApplyPending once their rows have been read again.
 */
#include "core/data/TScanCache.h"

#include <algorithm>
#include <new>
#include <numeric>

#include <sys/mman.h>

template <typename T>
T* TOwnPagesAllocator<T>::allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    // Deallocate repeats this size test to choose between munmap and operator delete, so both must
    // use the same limit.
    if (bytes < kOwnPagesFrom)
        return static_cast<T*>(::operator new(bytes));
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<T*>(pages);
}

template <typename T>
void TOwnPagesAllocator<T>::deallocate(T* p, size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kOwnPagesFrom)
        ::operator delete(p);
    else
        munmap(p, bytes);
}

// The template bodies live in this file, so the element types used elsewhere must be instantiated
// here.
template struct TOwnPagesAllocator<qint64>;
template struct TOwnPagesAllocator<quint8>;

void TScanCache::Validate(const Source& source, const DbConnection::ChangeStamp& now) {
    if (m_source == source && m_stamp == now)
        return;
    Clear();
    m_source = source;
    m_stamp = now;
}

void TScanCache::Clear() {
    m_source = Source();
    m_stamp = DbConnection::ChangeStamp();
    m_filled = false;
    m_keys = {};
    m_columns.clear();
    m_pending.clear();
}

const TScanCache::Column* TScanCache::Find(const QString& name, Form form) {
    const auto found = m_columns.find(ColumnName(name, form));
    if (found == m_columns.end())
        return nullptr;
    found->second.used = ++m_clock;
    return &found->second;
}

std::vector<TScanCache::ColumnName> TScanCache::Names() const {
    std::vector<ColumnName> names;
    for (const auto& [name, column] : m_columns)
        names.push_back(name);
    return names;
}

std::vector<int> TScanCache::AscendingOrder(const std::vector<qint64>& keys) {
    // An empty list counts as sorted and leaves here, so the dereferences below have an element.
    if (std::is_sorted(keys.begin(), keys.end()))
        return {};
    std::vector<int> order;
    order.reserve(keys.size());
    const auto [lowest, highest] = std::minmax_element(keys.begin(), keys.end());
    // The unsigned difference stays right for negative keys and for any distance: from -5 to 3 it
    // is 8.
    const quint64 span = quint64(*highest) - quint64(*lowest);
    // For 1000 keys the slot table is used while the span is below 69536; sparser keys are sorted.
    if (span < quint64(keys.size()) * 4 + 65536) {
        // Keys of a table lie close together: a slot per possible key puts them in order
        // in two passes.
        std::vector<int> positionOfKey(size_t(span) + 1, -1);
        bool unique = true;
        for (size_t i = 0; i < keys.size() && unique; ++i) {
            int& slot = positionOfKey[size_t(quint64(keys[i]) - quint64(*lowest))];
            // A slot already taken means a repeated key, which one slot cannot hold; the stable
            // sort below then keeps equal keys in scan order.
            unique = slot < 0;
            slot = int(i);
        }
        if (unique) {
            for (int position : positionOfKey)
                if (position >= 0)
                    order.push_back(position);
            return order;
        }
        order.clear();
    }
    order.resize(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    return order;
}

void TScanCache::SetKeys(std::vector<qint64> keys) {
    m_keys = std::move(keys);
    m_filled = true;
}

void TScanCache::Add(const QString& name, Form form, Column column) {
    column.used = ++m_clock;
    m_columns[ColumnName(name, form)] = std::move(column);
}

void TScanCache::Trim(size_t columns, const QStringList& kept) {
    for (;;) {
        auto oldest = m_columns.end();
        size_t others = 0;
        for (auto it = m_columns.begin(); it != m_columns.end(); ++it) {
            if (kept.contains(it->first.first))
                continue;
            ++others;
            // A lower clock value means the column was asked for longer ago. One column goes per
            // round until few enough remain.
            if (oldest == m_columns.end() || it->second.used < oldest->second.used)
                oldest = it;
        }
        if (others <= columns)
            return;
        m_columns.erase(oldest);
    }
}

void TScanCache::Written(const std::vector<qint64>& keys, const DbConnection::ChangeStamp& before,
                         const DbConnection::ChangeStamp& after) {
    // A note that does not continue from the held stamp is ignored, and the stale stamp makes the
    // next Validate clear the cache.
    if (!m_filled || m_stamp != before)
        return;
    m_stamp = after;
    m_pending.insert(m_pending.end(), keys.begin(), keys.end());
}

void TScanCache::ApplyPending(const std::vector<Row>& rows) {
    std::vector<qint64> pending;
    pending.swap(m_pending);
    std::sort(pending.begin(), pending.end());
    // A row written twice between listings is pending twice but has to be merged once.
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    auto rowOf = [&rows](qint64 key) {
        return std::find_if(rows.begin(), rows.end(), [key](const Row& row) { return row.key == key; });
    };
    for (const qint64 key : pending) {
        const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), key);
        // Taken before m_keys changes, since erase and insert invalidate the iterator, while the
        // columns still need the position.
        const size_t position = size_t(at - m_keys.begin());
        const bool held = at != m_keys.end() && *at == key;
        const auto row = rowOf(key);
        if (row == rows.end()) {
            if (!held)
                continue;
            m_keys.erase(at);
            for (auto& [name, column] : m_columns) {
                column.cells.erase(column.cells.begin() + qsizetype(position));
                column.flags.erase(column.flags.begin() + qsizetype(position));
            }
            continue;
        }
        if (!held)
            m_keys.insert(at, key);
        // Counts the columns in map order, the order in which Names() lists them and a Row must
        // bring its cells.
        size_t c = 0;
        for (auto& [name, column] : m_columns) {
            const qint64 cell = c < row->cells.size() ? row->cells[c] : 0;
            const quint8 flag = c < row->flags.size() ? row->flags[c] : quint8(DbStatement::Storage::Null);
            if (held) {
                column.cells[position] = cell;
                column.flags[position] = flag;
            } else {
                column.cells.insert(column.cells.begin() + qsizetype(position), cell);
                column.flags.insert(column.flags.begin() + qsizetype(position), flag);
            }
            ++c;
        }
    }
}
