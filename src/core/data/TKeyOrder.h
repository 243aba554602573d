#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

// Puts the keys of rows in the order of one whole number per row (a value, or the rank of
// a looked-up title), as SQL's "ORDER BY value, second value, key" would: nulls first (last
// when descending), equal values in the order of the second value when given (its own
// direction), then by key in the direction of the value. The rows come from a plain scan
// in any order.
//
// Ordering a million rows this way takes a scan and a few passes over memory, where SQL
// would join a view and sort the joined rows.
// How a column's values become the whole numbers ordered: a looked-up key as the rank of
// its title, a whole number as it is, a moment ("yyyy-MM-dd hh:mm:ss") as its digits, a
// text as its rank among the texts.
enum class TOrderRead { Rank, Integer, Moment, Text };

class TKeyOrder {
public:
    struct Result {
        std::vector<qint64> keys;  // in order
        std::vector<int> runs;     // the sizes of the runs of equal values, in order
        std::vector<int> rows;     // the scanned rows, in order
    };

    // The memory an ordering works in: some 60 bytes a row, kept by a list between its
    // orderings. Fresh memory costs the first touch of each page, which at a million rows
    // is most of the first grouping's time; Prepare() touches it beforehand while the
    // program waits.
    struct Workspace {
        std::vector<std::optional<qint64>> values;      // the caller's: the order's values
        std::vector<std::optional<qint64>> thenValues;  // the caller's: the second order's
        std::vector<std::pair<quint64, int>> items;     // (sort key, row)
        std::vector<std::pair<quint64, int>> other;
        std::vector<size_t> counts;
        std::vector<int> nulls;

        // Makes the room for `rows` rows ready, touching at most `bytes` of new memory a
        // call; true once all of it is ready.
        bool Prepare(size_t rows, size_t bytes);
    };

    // keys[i], values[i] and (*thenValues)[i] describe the i-th scanned row; thenValues may
    // be null (ties go by key). The values may be the workspace's own.
    static Result Order(const std::vector<qint64>& keys, const std::vector<std::optional<qint64>>& values,
                        const std::vector<std::optional<qint64>>* thenValues, bool descending,
                        bool thenDescending, Workspace& workspace);
    static Result Order(const std::vector<qint64>& keys, const std::vector<std::optional<qint64>>& values,
                        const std::vector<std::optional<qint64>>* thenValues, bool descending,
                        bool thenDescending);
};
