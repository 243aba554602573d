#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

// Puts the keys of rows in the order of one whole number per row (a value, or the rank of
// a looked-up title), as SQL's "ORDER BY value, <tie order>" would: nulls first (last when
// descending), rows with equal values in the order they were listed in. The rows come from
// a plain scan in any order; the tie order, when given, is the list of the same keys in the
// order SQL gave them (along an index, say), otherwise the keys themselves break ties.
//
// Ordering a million rows this way takes a scan and a sort in memory, where SQL would join
// a view and sort the joined rows.
class TKeyOrder {
public:
    struct Result {
        std::vector<qint64> keys;     // in order
        std::vector<int> runs;        // the sizes of the runs of equal values, in order
        std::vector<int> runOfRow;    // per scanned row, the run it fell in (-1: not listed)
    };

    // keys[i] and values[i] describe the i-th scanned row. tieOrder (may be null) lists the
    // keys in the order ties keep, taken as it is; a key it does not name is left out, and
    // so is a key it names that was not scanned. Without it ties go by the key, descending
    // when the values do. descending puts the largest value first and nulls last.
    static Result Order(const std::vector<qint64>& keys, const std::vector<std::optional<qint64>>& values,
                        const std::vector<qint64>* tieOrder, bool descending);
};
