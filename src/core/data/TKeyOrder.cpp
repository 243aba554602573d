#include "core/data/TKeyOrder.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

using Item = std::pair<quint64, int>;  // (sort key, row)
using Buffers = TKeyOrder::Workspace;

// Grows v towards `rows` elements, touching at most `budget` bytes; true when it has them.
template <typename T>
bool Touch(std::vector<T>& v, size_t rows, size_t& budget) {
    if (v.capacity() < rows) {
        v.clear();
        v.shrink_to_fit();
        v.reserve(rows);
    }
    if (v.size() < rows && budget > 0) {
        const size_t more = std::min(rows - v.size(), std::max<size_t>(1, budget / sizeof(T)));
        v.resize(v.size() + more);
        budget -= std::min(budget, more * sizeof(T));
    }
    return v.size() >= rows;
}

// Sorts positions by their 64-bit sort keys, stably (positions with equal keys keep the order
// they come in): a radix sort by 16 bits at a time, skipping the digits all keys share. A
// million rows take a few passes over memory instead of a comparison sort.
void RadixSort(std::vector<Item>& items, Buffers& buffers) {
    constexpr int kBits = 16;
    constexpr size_t kBuckets = size_t(1) << kBits;
    std::vector<Item>& other = buffers.other;
    other.resize(items.size());
    std::vector<size_t>& counts = buffers.counts;
    counts.resize(kBuckets);
    for (int shift = 0; shift < 64; shift += kBits) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const auto& item : items)
            ++counts[size_t(item.first >> shift) & (kBuckets - 1)];
        if (items.empty() || counts[size_t(items.front().first >> shift) & (kBuckets - 1)] == items.size())
            continue;  // every key has this digit: the order stays
        size_t total = 0;
        for (size_t& count : counts)
            total += std::exchange(count, total);
        for (const auto& item : items)
            other[counts[size_t(item.first >> shift) & (kBuckets - 1)]++] = item;
        items.swap(other);
    }
}

// An unsigned key that orders as the signed value does (or the reverse).
quint64 SortKey(qint64 value, bool descending) {
    const quint64 ascending = quint64(value) ^ (quint64(1) << 63);
    return descending ? ~ascending : ascending;
}

// Puts rows (already in the order that breaks ties) in the order of their values, stably:
// nulls first (last when descending), the others by value.
void StableOrder(std::vector<int>& rows, const std::vector<std::optional<qint64>>& values, bool descending,
                 Buffers& buffers) {
    std::vector<Item>& valued = buffers.items;
    std::vector<int>& nulls = buffers.nulls;
    valued.clear();
    nulls.clear();
    for (int row : rows) {
        const std::optional<qint64>& value = values[size_t(row)];
        if (value)
            valued.emplace_back(SortKey(*value, descending), row);
        else
            nulls.push_back(row);
    }
    RadixSort(valued, buffers);
    auto out = rows.begin();
    if (!descending)
        out = std::copy(nulls.begin(), nulls.end(), out);
    for (const auto& item : valued)
        *out++ = item.second;
    if (descending)
        std::copy(nulls.begin(), nulls.end(), out);
}

}  // namespace

bool TKeyOrder::Workspace::Prepare(size_t rows, size_t bytes) {
    if (values.capacity() >= rows && thenValues.capacity() >= rows && items.capacity() >= rows &&
        other.capacity() >= rows && values.empty() && thenValues.empty() && items.empty() && other.empty())
        return true;  // ready since the last time
    size_t budget = bytes;
    bool ready = true;
    for (auto* v : {&values, &thenValues})
        ready = Touch(*v, rows, budget) && ready;
    for (auto* v : {&items, &other})
        ready = Touch(*v, rows, budget) && ready;
    if (ready) {
        values.clear();
        thenValues.clear();
        items.clear();
        other.clear();
    }
    return ready;
}

TKeyOrder::Result TKeyOrder::Order(const std::vector<qint64>& keys,
                                   const std::vector<std::optional<qint64>>& values,
                                   const std::vector<std::optional<qint64>>* thenValues, bool descending,
                                   bool thenDescending, Workspace& buffers) {
    // The rows by key (the last tie-breaker, in the direction of the values), then by the
    // second value, then by the value: each stable step keeps the order of the one before.
    buffers.items.clear();
    buffers.items.reserve(keys.size());
    std::vector<int> rows(keys.size());
    std::iota(rows.begin(), rows.end(), 0);
    if (!std::is_sorted(keys.begin(), keys.end())) {  // a scan along the key needs no sort
        std::vector<Item>& byKey = buffers.items;
        for (size_t i = 0; i < keys.size(); ++i)
            byKey.emplace_back(SortKey(keys[i], false), int(i));
        RadixSort(byKey, buffers);
        for (size_t i = 0; i < byKey.size(); ++i)
            rows[i] = byKey[i].second;
    }
    if (descending)
        std::reverse(rows.begin(), rows.end());
    if (thenValues)
        StableOrder(rows, *thenValues, thenDescending, buffers);
    StableOrder(rows, values, descending, buffers);
    buffers.items.clear();
    buffers.other.clear();
    buffers.nulls.clear();

    Result result;
    result.keys.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const size_t row = size_t(rows[i]);
        if (i == 0 || values[row] != values[size_t(rows[i - 1])])
            result.runs.push_back(0);
        ++result.runs.back();
        result.keys.push_back(keys[row]);
    }
    result.rows = std::move(rows);
    return result;
}

TKeyOrder::Result TKeyOrder::Order(const std::vector<qint64>& keys,
                                   const std::vector<std::optional<qint64>>& values,
                                   const std::vector<std::optional<qint64>>* thenValues, bool descending,
                                   bool thenDescending) {
    Workspace workspace;
    return Order(keys, values, thenValues, descending, thenDescending, workspace);
}
