#pragma once

#include <QList>

// Widths of a grid's shown columns that fit the room the grid has, made from the widths the
// columns ask for: when they are too wide together, every column that may shrink gives up
// room in proportion to what it has above its minimum (a column stays at least at its
// minimum, and the grid scrolls sideways only when all are there); when there is room
// left, the first stretching column takes it.
class TColumnFit {
public:
    struct Column {
        int width = 0;    // the width asked for
        int minimum = 0;  // the narrowest it may become (a fixed column: its width)
        bool stretch = false;
    };

    // The widths in the columns' order; their sum is available whenever the minimums
    // allow it (and no column stretches while there is room to spare and none may).
    static QList<int> Fit(const QList<Column>& columns, int available);
};
