#pragma once

class TActionRules;
class TSession;
class TfrmMain;

// When the main window's own commands are enabled: by the rights of the session's user,
// whether a dialog can be used at all, and whether its list has a selected row.
class TMainActionRules {
public:
    static void Add(TActionRules& rules, const TfrmMain& window, const TSession& session);
};
