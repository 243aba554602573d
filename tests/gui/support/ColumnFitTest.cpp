/*
 * Checks two size calculations on plain numbers, with no window opened: how a grid's columns share
 * its width, and how large a window may be when first shown. The cases sit in tables, and their
 * names go into failure messages through SCOPED_TRACE. A separate sweep over many widths looks for
 * pixels lost in rounding.
 */
#include "gui/support/TColumnFit.h"
#include "gui/support/TWindowPlacement.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

int Sum(const QList<int>& widths) {
    return std::accumulate(widths.begin(), widths.end(), 0);
}

// A column is written as the width asked for, its minimum and whether it stretches.
struct FitCase {
    const char* name;
    QList<TColumnFit::Column> columns;
    int available;
    QList<int> expected;
};

}  // namespace

TEST(ColumnFit, WidthsFitTheRoomAsFarAsTheMinimumsAllow) {
    // In the first case the columns ask for 354 of 454, so the spare 100 turns 150 into 250, while
    // the second stretching column keeps its 80.
    const FitCase cases[] = {
        // clang-format off
        {"room to spare goes to the first stretching column",
         {{24, 24, false}, {100, 50, false}, {150, 90, true}, {80, 40, true}},
         454,
         {24, 100, 250, 80}},
        {"room to spare and nothing stretches: widths as asked",
         {{100, 50, false}, {80, 40, false}},
         400,
         {100, 80}},
        {"exactly the room: unchanged", {{100, 50, false}, {100, 50, true}}, 200, {100, 100}},
        {"too wide: each gives in proportion to its room above the minimum",
         {{24, 24, false}, {112, 84, false}, {150, 90, true}, {120, 70, false}},
         300,
         // rooms 0, 28, 60, 50 (138) give up 106: 21, 46, 38, with 1 more from the largest
         {24, 91, 103, 82}},
        {"narrower than the minimums: all at their minimum (the grid scrolls)",
         {{24, 24, false}, {112, 84, false}, {150, 90, true}},
         150,
         {24, 84, 90}},
        {"a minimum above the width asked for does not widen the column",
         {{60, 100, false}, {200, 50, true}},
         160,
         {60, 100}},
        // clang-format on
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<int> widths = TColumnFit::Fit(c.columns, c.available);
        EXPECT_EQ(widths, c.expected);
        for (int i = 0; i < widths.size(); ++i)
            EXPECT_GE(widths.at(i), std::min(c.columns.at(i).minimum, c.columns.at(i).width)) << i;
    }
}

TEST(ColumnFit, ShrunkWidthsAddUpToTheRoomExactly) {
    QList<TColumnFit::Column> columns;
    for (int i = 0; i < 13; ++i)
        columns << TColumnFit::Column{97 + 7 * i, 40 + i, i == 3};
    // The widths asked for add up to 1807, so each step has to shrink them. Shares rounded for 13
    // columns rarely add up by themselves, and the remainder must be handed out too.
    for (int available = 600; available < 1500; available += 37) {  // the minimums need 598
        SCOPED_TRACE(available);
        EXPECT_EQ(Sum(TColumnFit::Fit(columns, available)), available);
    }
}

TEST(WindowFirstSize, FitsTheFreeAreaOfTheScreenWithItsFrame) {
    struct Case {
        const char* name;
        QSize wanted;
        QRect available;
        QSize minimum;
        QSize expected;
    };
    // The expected sizes leave 16 across and 48 down for the frame: 740 - 48 = 692 and 1024 - 16 =
    // 1008. In the last case 600 - 16 = 584 is under the minimum, so 640 wins.
    const Case cases[] = {
        // clang-format off
        {"a large screen: as wanted", {1100, 760}, {0, 0, 1920, 1050}, {640, 480}, {1100, 760}},
        {"1366x768 with a panel: lower, title bar on the screen",
         {1100, 760},
         {0, 0, 1366, 740},
         {640, 480},
         {1100, 692}},
        {"a small screen: both ways", {1100, 760}, {0, 24, 1024, 576}, {640, 480}, {1008, 528}},
        {"never below the minimum", {1100, 760}, {0, 0, 600, 400}, {640, 480}, {640, 480}},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TWindowPlacement::FittedSize(c.wanted, c.available, c.minimum), c.expected);
    }
}
