/*
 * Checks TKeyOrder::Order against a plain reference built with std::sort on the same random input.
 * The reference sorts row indexes by value, second value and key, then counts the runs of equal
 * first values. A table of cases varies the number of rows, the range of values, the order of the
 * keys and the directions. Each case is ordered twice, without a workspace and with one shared by
 * the whole table, so anything left over from a case of another size would show as a difference.
 */
#include "core/data/TKeyOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

// The order SQL gives for "ORDER BY value [DESC], then [DESC], key [DESC]" (nulls are the
// smallest values), the runs of equal values, computed plainly.
TKeyOrder::Result Expected(const std::vector<qint64>& keys, const std::vector<std::optional<qint64>>& values,
                           const std::vector<std::optional<qint64>>* thenValues, bool descending,
                           bool thenDescending) {
    // Gives -1, 0 or 1 in the wanted direction. Equal values, two nulls included, return early, so
    // after that a null a is the smaller one. With down set the sign turns: null against 3 gives
    // less = true, less != down is false, the result is 1 and the null goes last.
    auto compare = [](const std::optional<qint64>& a, const std::optional<qint64>& b, bool down) {
        if (a == b)
            return 0;
        const bool less = !a || (b && *a < *b);  // null first
        return (less != down) ? -1 : 1;
    };
    std::vector<int> rows(keys.size());
    std::iota(rows.begin(), rows.end(), 0);
    std::sort(rows.begin(), rows.end(), [&](int a, int b) {
        if (int c = compare(values[size_t(a)], values[size_t(b)], descending); c != 0)
            return c < 0;
        if (thenValues) {
            if (int c = compare((*thenValues)[size_t(a)], (*thenValues)[size_t(b)], thenDescending); c != 0)
                return c < 0;
        }
        // The key follows the direction of the first order, not of the second. Keys differ from
        // row to row, so no two rows compare equal and std::sort, which is not stable, has just
        // one possible result.
        return descending ? keys[size_t(a)] > keys[size_t(b)] : keys[size_t(a)] < keys[size_t(b)];
    });
    TKeyOrder::Result result;
    for (size_t i = 0; i < rows.size(); ++i) {
        // A run ends where the first value changes; the second order has no say in it. Values
        // null, 3, 3 give the runs 1 and 2.
        if (i == 0 || values[size_t(rows[i])] != values[size_t(rows[i - 1])])
            result.runs.push_back(0);
        ++result.runs.back();
        result.keys.push_back(keys[size_t(rows[i])]);
    }
    result.rows = rows;
    return result;
}

}  // namespace

TEST(KeyOrder, OrdersAsSqlWithNullsTiesAndASecondOrder) {
    struct Case {
        const char* what;
        int rows;
        qint64 spread;     // values drawn from [-spread, spread]
        bool keysInOrder;  // a scan along the key
        bool withThen;
        bool descending;
        bool thenDescending;
    } cases[] = {
        // clang-format off
        {"few values (ranks), keys scanned in order",   2000, 5,              true,  false, false, false},
        {"few values, descending",                      2000, 5,              true,  false, true,  false},
        {"keys scanned out of order",                   2000, 5,              false, false, false, false},
        {"wide values (several radix digits)",          3000, 1LL << 50,      false, false, false, false},
        {"the widest values",                           3000, (1LL << 62),    false, false, true,  false},
        {"a second order, both ascending",              3000, 7,              false, true,  false, false},
        {"a second order the other way",                3000, 7,              true,  true,  true,  false},
        {"a second order descending",                   3000, 1000,           false, true,  false, true},
        {"no rows",                                     0,    5,              true,  true,  false, false},
        {"one row",                                     1,    5,              true,  true,  true,  true},
        // clang-format on
    };
    std::mt19937_64 random(42);
    // A list's workspace serves every ordering after the other, whatever their sizes, and was
    // made ready (in part, then wholly) for another number of rows.
    TKeyOrder::Workspace workspace;
    EXPECT_FALSE(workspace.Prepare(2500, 4096));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // With spread 1 << 62 two values can lie 2^63 apart, one more than qint64 holds, so
        // comparing them by subtraction would overflow.
        std::uniform_int_distribution<qint64> value(-k.spread, k.spread);
        std::vector<qint64> keys(size_t(k.rows));
        std::iota(keys.begin(), keys.end(), qint64(-5));
        if (!k.keysInOrder)
            std::shuffle(keys.begin(), keys.end(), random);
        std::vector<std::optional<qint64>> values;
        std::vector<std::optional<qint64>> thenValues;
        for (int i = 0; i < k.rows; ++i) {
            // About one value in nine is null. Second values are null or 0 to 3, so with a small
            // spread many rows tie on both and the key decides.
            values.push_back(random() % 9 == 0 ? std::nullopt : std::optional<qint64>(value(random)));
            thenValues.push_back(random() % 5 == 0 ? std::nullopt
                                                   : std::optional<qint64>(qint64(random() % 4)));
        }
        const auto* then = k.withThen ? &thenValues : nullptr;
        const TKeyOrder::Result got = TKeyOrder::Order(keys, values, then, k.descending, k.thenDescending);
        const TKeyOrder::Result want = Expected(keys, values, then, k.descending, k.thenDescending);
        EXPECT_EQ(got.keys, want.keys);
        EXPECT_EQ(got.runs, want.runs);
        EXPECT_EQ(got.rows, want.rows);
        // The workspace's own vectors hold the values, as the lists use them.
        workspace.values = values;
        workspace.thenValues = thenValues;
        const auto* thenInSpace = k.withThen ? &workspace.thenValues : nullptr;
        const TKeyOrder::Result inSpace =
            TKeyOrder::Order(keys, workspace.values, thenInSpace, k.descending, k.thenDescending, workspace);
        EXPECT_EQ(inSpace.keys, want.keys);
        EXPECT_EQ(inSpace.runs, want.runs);
        EXPECT_EQ(inSpace.rows, want.rows);
        workspace.values.clear();
        workspace.thenValues.clear();
        // The cases of 2000 rows finish the preparing begun above: the first case runs on a partly
        // prepared workspace, the later ones on a ready one, and those of 3000 rows need more than
        // the 2500 prepared.
        if (k.rows == 2000)
            while (!workspace.Prepare(2500, 4096)) {
            }
    }
    EXPECT_TRUE(workspace.Prepare(2500, 0));  // ready: nothing more to touch
}
