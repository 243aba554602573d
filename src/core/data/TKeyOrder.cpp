#include "TKeyOrder.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// Finds the scanned row of a key: a direct table when the keys are dense (the usual case of
// an autoincrement key), otherwise a binary search over the sorted keys.
class RowOfKey {
public:
    explicit RowOfKey(const std::vector<qint64>& keys) {
        if (keys.empty())
            return;
        const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
        m_low = *low;
        const quint64 span = quint64(*high) - quint64(*low) + 1;
        if (span <= quint64(keys.size()) * 4 + 1024) {
            m_direct.assign(size_t(span), -1);
            for (size_t i = 0; i < keys.size(); ++i)
                m_direct[size_t(keys[i] - m_low)] = int(i);
        } else {
            m_sorted.reserve(keys.size());
            for (size_t i = 0; i < keys.size(); ++i)
                m_sorted.emplace_back(keys[i], int(i));
            std::sort(m_sorted.begin(), m_sorted.end());
        }
    }

    int operator()(qint64 key) const {
        if (!m_direct.empty()) {
            if (key < m_low || quint64(key) - quint64(m_low) >= m_direct.size())
                return -1;
            return m_direct[size_t(key - m_low)];
        }
        auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), std::pair<qint64, int>(key, -1));
        return it != m_sorted.end() && it->first == key ? it->second : -1;
    }

private:
    qint64 m_low = 0;
    std::vector<int> m_direct;
    std::vector<std::pair<qint64, int>> m_sorted;
};

}  // namespace

TKeyOrder::Result TKeyOrder::Order(const std::vector<qint64>& keys, const std::vector<std::optional<qint64>>& values,
                                   const std::vector<qint64>* tieOrder, bool descending) {
    Result result;
    result.runOfRow.assign(keys.size(), -1);
    // The scanned rows in the order that breaks ties.
    std::vector<int> rows;
    if (tieOrder) {
        const RowOfKey rowOf(keys);
        rows.reserve(tieOrder->size());
        for (qint64 key : *tieOrder)
            if (const int row = rowOf(key); row >= 0)
                rows.push_back(row);
    } else {
        rows.resize(keys.size());
        std::iota(rows.begin(), rows.end(), 0);
        std::sort(rows.begin(), rows.end(), [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
        if (descending)
            std::reverse(rows.begin(), rows.end());
    }
    // (null last when descending, value, position in the tie order): a total order, so an
    // unstable sort gives the stable result.
    struct Entry {
        bool null;
        qint64 value;
        int position;
    };
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (size_t p = 0; p < rows.size(); ++p) {
        const std::optional<qint64>& value = values[size_t(rows[p])];
        entries.push_back({!value.has_value(), value.value_or(0), int(p)});
    }
    std::sort(entries.begin(), entries.end(), [descending](const Entry& a, const Entry& b) {
        if (a.null != b.null)
            return descending ? b.null : a.null;
        if (a.value != b.value)
            return descending ? a.value > b.value : a.value < b.value;
        return a.position < b.position;
    });
    result.keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (i == 0 || e.null != entries[i - 1].null || e.value != entries[i - 1].value)
            result.runs.push_back(0);
        ++result.runs.back();
        const int row = rows[size_t(e.position)];
        result.keys.push_back(keys[size_t(row)]);
        result.runOfRow[size_t(row)] = int(result.runs.size()) - 1;
    }
    return result;
}
