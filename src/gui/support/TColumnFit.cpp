/*
 * Fits column widths to the available room: spare room goes to the first stretching column, a
 * shortage beyond all minimums cuts each column to its minimum, and a smaller one is shared out.
 */
#include "gui/support/TColumnFit.h"

#include <algorithm>
#include <numeric>

QList<int> TColumnFit::Fit(const QList<Column>& columns, int available) {
    QList<int> widths;
    qint64 total = 0;
    for (const Column& column : columns) {
        widths << std::max(column.width, 0);
        total += widths.last();
    }
    if (total <= available) {
        const auto stretch =
            std::find_if(columns.begin(), columns.end(), [](const Column& c) { return c.stretch; });
        if (stretch != columns.end())
            widths[int(stretch - columns.begin())] += int(available - total);
        return widths;
    }
    // Too wide: each column gives in proportion to its room above its minimum.
    QList<int> room;
    qint64 totalRoom = 0;
    for (int i = 0; i < columns.size(); ++i) {
        // A minimum above the width is clamped to it and leaves no room.
        room << std::max(0, widths.at(i) - std::clamp(columns.at(i).minimum, 0, widths.at(i)));
        totalRoom += room.last();
    }
    const qint64 excess = total - available;
    if (totalRoom <= excess) {
        for (int i = 0; i < columns.size(); ++i)
            widths[i] -= room.at(i);
        return widths;
    }
    qint64 taken = 0;
    for (int i = 0; i < columns.size(); ++i) {
        // Division rounds down: an excess of 10 over three rooms of 50 takes 3 from each, leaving
        // 1.
        const int give = int(excess * room.at(i) / totalRoom);
        widths[i] -= give;
        room[i] -= give;
        taken += give;
    }
    // What rounding left over comes off the columns with the most room left, a pixel each.
    QList<int> order(columns.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return room.at(a) > room.at(b); });
    // Ends because totalRoom exceeds excess here, so enough pixels remain to take.
    for (int i = 0; taken < excess; i = (i + 1) % int(order.size())) {
        if (room.at(order.at(i)) > 0) {
            --widths[order.at(i)];
            --room[order.at(i)];
            ++taken;
        }
    }
    return widths;
}
