#pragma once

class QColor;
class QString;
class QToolBar;
class QToolButton;
class QWidget;
class TDataGrid;
class TMainReportMenus;
class TdmActionManager;
class TfrmMain;

// The main window's three panels: incomes beside expenses above the accounts, each a
// toolbar of its commands (with its report button and help) over its grid, and the
// splitters between them as the window's central widget.
class TMainPanels {
public:
    static void Build(TfrmMain& window, TdmActionManager& actions, const TMainReportMenus& reports);

private:
    static QWidget* MakePanel(TfrmMain& window, const QString& name, const QString& title,
                              const QColor& color, QToolBar*& toolbar, TDataGrid*& grid);
    static void FillToolbars(TfrmMain& window, TdmActionManager& actions);
    static void BuildSplitters(TfrmMain& window);
};
