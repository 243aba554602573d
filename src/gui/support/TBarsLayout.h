#pragma once

#include "core/app/TRegistryKey.h"

class QMainWindow;

// Where the user put the tool bars of a window's bar frame (a main window used as a part of a
// dialog): kept under the "State" value of a key and brought back when the window opens again.
namespace TBarsLayout {

void Save(const QMainWindow& bars, TRegistryKey key);
void Restore(QMainWindow& bars, const TRegistryKey& key);

}  // namespace TBarsLayout
