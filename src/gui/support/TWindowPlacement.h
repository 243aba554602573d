#pragma once

#include <QString>

class QWidget;
class TRegistryKey;

// Remembers where a window was and how big: one settings group per form class with a
// subgroup named after the form ("TfrmSelectDB/frmSelectDB"), values Left, Top, Width,
// Height and Maximized. A fixed-size window keeps only its position.
class TWindowPlacement {
public:
    // The group of a window in the user's settings.
    static QString GroupOf(const QWidget& window);

    // Restores the stored placement; false when there is none (or it lies off every
    // screen), and the window is then left where it is.
    static bool Restore(QWidget& window, TRegistryKey& userKey);
    static void Save(const QWidget& window, TRegistryKey& userKey);

    // Centres the window on the screen it belongs to (or the primary one).
    static void CenterOnScreen(QWidget& window);
};
