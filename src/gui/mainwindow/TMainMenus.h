#pragma once

class TMainReportMenus;
class TdmActionManager;
class TfrmMain;

// The main window's menus from its commands and the action module's: the menu bar
// "Главное меню" with the recent-database and report submenus, and the popup menus of the
// three grids with their own items (copy, save as, grouping).
class TMainMenus {
public:
    TMainMenus(TfrmMain& window, TdmActionManager& actions) : m_window(window), m_am(actions) {}

    // Fills the window's menu bar and creates the report submenus.
    void BuildMenuBar(TMainReportMenus& reports);
    // The popup menus of the grids; needs the panels.
    void BuildPopupMenus();

private:
    TfrmMain& m_window;
    TdmActionManager& m_am;
};
