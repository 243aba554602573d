/*
 * Stores the window's binary tool bar state as Base64 text under a string value; Restore decodes
 * it and changes nothing when none is stored.
 */
#include "gui/support/TBarsLayout.h"

#include <QMainWindow>

namespace TBarsLayout {

void Save(const QMainWindow& bars, TRegistryKey key) {
    key.writeString(QStringLiteral("State"), QString::fromLatin1(bars.saveState().toBase64()));
}

void Restore(QMainWindow& bars, const TRegistryKey& key) {
    const QString state = key.readString(QStringLiteral("State"));
    if (!state.isEmpty())
        bars.restoreState(QByteArray::fromBase64(state.toLatin1()));
}

}  // namespace TBarsLayout
