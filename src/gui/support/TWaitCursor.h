#pragma once

#include <QApplication>

// Shows the wait cursor while work that may take a moment on a large file runs on the
// interface thread (a sort, a grouping, a period change); restored however the work ends.
class TWaitCursor {
public:
    explicit TWaitCursor(Qt::CursorShape shape = Qt::WaitCursor) { QApplication::setOverrideCursor(shape); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};
