#pragma once

#include "core/app/TVariables.h"

#include <QString>

#include <functional>

class TPasswordStore;
class TfrmMain;

// How the program is started. The executable uses the defaults; tests run the same
// start-up in their own process with settings in a temporary folder.
struct TStartupOptions {
    TVariablesPaths paths = TVariablesPaths::Default();
    // A database file named on the command line: opened without the selection dialog when
    // it exists, otherwise preselected in it.
    QString databaseFile;
    // Where the remembered password goes; null = the system keychain.
    TPasswordStore* passwordStore = nullptr;
    // Called once the main window is shown, before the message loop runs.
    std::function<void(TfrmMain&)> onMainWindowShown;
};

// Exit codes of the program.
constexpr int kExitOk = 0;
constexpr int kExitCancelled = 1;  // database choice or login cancelled at start-up

// Runs the program in the existing QApplication: creates the global objects in order, asks
// for the database and the login (a cancel ends the run at once with kExitCancelled,
// before the splash, without writing the recent list or the closing log entry), loads
// behind the splash window, shows the main window and runs the message loop until it
// closes, then shuts down in reverse order.
int RunVelunor(const TStartupOptions& options = TStartupOptions());
