#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;
class TRegistryKey;

// Remembers where a window was and how big: one settings group per form class with a
// subgroup named after the form ("TfrmSelectDB/frmSelectDB"), values Left, Top, Width,
// Height and Maximized. Left and Top are the corner of the whole window, its frame and
// title bar included; Width and Height the size of its contents. A fixed-size window keeps
// only its position.
class TWindowPlacement {
public:
    // The group of a window in the user's settings.
    static QString GroupOf(const QWidget& window);

    // Restores the stored placement; false when there is none (or it lies off every
    // screen), and the window is then left where it is. May be called before the window is
    // shown or from its first showEvent.
    static bool Restore(QWidget& window, TRegistryKey& userKey);
    // Restores the stored placement (none without a key), else centres the window. Meant
    // for a window's first setVisible(true), before the base class makes the native window:
    // under X11 the window manager is told then, once for the window's life, whether its
    // position means the frame or the contents. Placed only after that (in showEvent), an
    // owned modal dialog came up with its contents where its frame had been, a title bar
    // higher at each opening.
    static void PlaceBeforeFirstShowing(QWidget& window, TRegistryKey* userKey);
    static void Save(const QWidget& window, TRegistryKey& userKey);

    // Centres the window, frame included, on the screen it belongs to (or the primary one).
    static void CenterOnScreen(QWidget& window);

    // Gives a window that opens for the first time the size wanted, made smaller where the
    // screen's free area is smaller, so that the whole window with its title bar fits.
    static void FitToScreen(QWidget& window, const QSize& wanted);
    // The contents size that fits wanted into the free area of a screen, leaving room for
    // the window's frame, and never below minimum.
    static QSize FittedSize(const QSize& wanted, const QRect& available, const QSize& minimum = QSize());

    // Moves the window so that its frame's top-left corner stands at position. Qt's move()
    // means the frame only where Qt knows it or the window is not created yet; between the
    // window's creation and its first appearance (showEvent) it would move the contents
    // there and the window would come up a title bar higher each time it is opened.
    static void MoveFrameTo(QWidget& window, const QPoint& position);
};
