#pragma once

#include <QKeyCombination>

class QAction;
class TfrmMain;

// The main window's own commands as a table, one row each: the member that holds the
// command, its name, caption, picture, shortcut, hint, category and kind. The actions are
// children of the window, which owns them, so that they are found by name within it like
// every other part of it. What a command does is the window's business; when it is enabled
// is TMainActionRules'.
class TMainActions {
public:
    enum Flag {
        kCheckable = 1,  // a switch ("Без переводов")
        kDisabled = 2,   // shown, never enabled: its work is not part of this version yet
    };
    struct Row {
        QAction* TfrmMain::*member;
        const char* name;
        const char* caption;
        const char* picture;       // a name of MainIcon, or none
        QKeyCombination shortcut;  // works in every window of the program
        const char* hint;          // tooltip and status line, or none
        const char* category;      // the list the command works on, or none
        int flags;
    };

    // Creates the command of every row into its member of the window.
    static void Create(TfrmMain& window);
};
