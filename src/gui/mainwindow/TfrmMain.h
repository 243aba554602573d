#pragma once

#include "core/reports/TDefinitionIndex.h"
#include "gui/mainwindow/TMainReportMenus.h"

#include <QDate>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class TActionRules;
class TDataGrid;
class TDateEdit;
class TQueryModel;
class TVariables;
class TdmActionManager;
struct TOperationRowRef;

// The program's main window: the menu bar "Главное меню", the toolbars "Фильтр" (period)
// and "Умолчания" (work date, main currency), the incomes and expenses panels side by side
// and the accounts panel below them, each with its toolbar and grid over the data module's
// shared lists. Every command is an action; menus, toolbars, popup menus, double-clicks
// and the "+"/"-" keys only trigger them. The parts are made by TMainActions, TMainMenus,
// TMainToolbars and TMainPanels into the members below; the window keeps what they do.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(TVariables& variables, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The part of the window's creation that needs the user: the database choice and the
    // login, the recent-database submenu, AddToRecentDBFiles, and the registration with
    // UIManager. False when the choice or the login was cancelled: the program then ends.
    // Without chooseDatabase the session's DBName is taken as chosen (a file named on the
    // command line).
    bool InitializeSession(bool chooseDatabase = true);

    // Title alone while nobody is logged in, otherwise "title [file / user]".
    void UpdateCaption();
    // Makes DBName the first recent file (moving it, or adding it and dropping the oldest
    // entry when the list grows past MaxRecentDBFiles) and renews the caption and the
    // submenu.
    void AddToRecentDBFiles();
    // The paths of the submenu's entries, top to bottom (after "Выбрать БД...").
    QStringList RecentMenuPaths() const;
    QList<QAction*> RecentMenuEntries() const { return m_recentEntries; }

    // Session commands.
    void aOpenDBExecute();
    void aCreateNewDBExecute();
    void aReloginExecute();
    void aExitExecute();
    // Switches to another file: DBName, login, reopen; the old file stays when the login is
    // cancelled.
    void SwitchToDatabase(const QString& path);

    // Shows the session's work date in the work-date box (on TSession::WorkDateChanged).
    void ShowWorkDate();

    // Binds the grids to the data module's lists (done when the window is first shown).
    void BindData();
    // Evaluates the enabling rules of all commands now (they also run whenever idle).
    void UpdateActions();

    // --- period, work date, main currency ---
    void cbPeriodChange();
    void cbPeriodFromChange();
    void cbPeriodToChange();
    void cbWorkDateChange();
    void cbMainCurrencyChange();

    // Rebuilds the report entries of "Отчеты" and of the report buttons; does nothing
    // unless the bar is the main menu bar.
    void BuildReportMenu(QWidget* bar);
    const QList<TDefinitionIndex::Entry>& ReportIndex() const { return m_reports.Index(); }
    const QList<TDefinitionIndex::Entry>& GraphIndex() const { return m_graphIndex; }

    // The row references of a list (incomes true) for the list commands.
    std::optional<TOperationRowRef> CurrentOperation(bool incomings) const;
    QList<TOperationRowRef> SelectedOperations(bool incomings) const;

    // Width of the incomes panel out of the total for the stored ratio of incomes to
    // expenses width, rounded half to even.
    static int IncomingsWidth(int total, double ratio);

    // Menus of the main menu bar "Главное меню".
    QMenu* menuService = nullptr;     // "Сервис"
    QMenu* menuReferences = nullptr;  // "Справочники"
    QMenu* menuAccounts = nullptr;    // "Счета"
    QMenu* menuIncomings = nullptr;   // "Доходы"
    QMenu* menuOutcomings = nullptr;  // "Расходы"
    QMenu* menuReports = nullptr;     // "Отчеты" (bsiReports)
    QMenu* menuHelp = nullptr;        // "Справка"
    QMenu* menuSwitchDB = nullptr;    // "Переключиться на другую БД"

    // Popup menus of the grids.
    QMenu* pmIncomings = nullptr;
    QMenu* pmOutcomings = nullptr;
    QMenu* pmAccounts = nullptr;
    QAction* miIncomingsGrouping = nullptr;
    QAction* miOutcomingsGrouping = nullptr;
    QAction* miAccountsGrouping = nullptr;
    QAction* miIncomingsCopy = nullptr;
    QAction* miIncomingsSaveAs = nullptr;
    QAction* miOutcomingsSaveAs = nullptr;
    QAction* miAccountsSaveAs = nullptr;

    // ActionList1: database, reference-book and operation commands.
    QAction* aExit = nullptr;
    QAction* aOpenDB = nullptr;
    QAction* aCreateNewDB = nullptr;
    QAction* aRelogin = nullptr;
    QAction* aFillDBFrom_VLN_1_0 = nullptr;
    QAction* aArticles = nullptr;
    QAction* aContractors = nullptr;
    QAction* aMeasures = nullptr;
    QAction* aItems = nullptr;
    QAction* aCurrencyExchange = nullptr;
    QAction* aTransfer = nullptr;
    QAction* aAddIncoming = nullptr;
    QAction* aAddCopyIncoming = nullptr;
    QAction* aRepeatSelectedIncomings = nullptr;
    QAction* aEditIncoming = nullptr;
    QAction* aDeleteIncoming = nullptr;
    QAction* aSetIncomingsDate = nullptr;
    QAction* aSetIncomingsAccount = nullptr;
    QAction* aAddDebtIncoming = nullptr;
    QAction* aAddRetDebtIncoming = nullptr;
    QAction* aAddOutcoming = nullptr;
    QAction* aAddCopyOutcoming = nullptr;
    QAction* aRepeatSelectedOutcomings = nullptr;
    QAction* aEditOutcoming = nullptr;
    QAction* aDeleteOutcoming = nullptr;
    QAction* aSetOutcomingsDate = nullptr;
    QAction* aSetOutcomingsAccount = nullptr;
    QAction* aAddDebtOutcoming = nullptr;
    QAction* aAddRetDebtOutcoming = nullptr;
    QAction* aDeleteAccount = nullptr;
    // "Без переводов" of the incomes and the expenses toolbar (checkable).
    QAction* aHideInTransfers = nullptr;
    QAction* aHideOutTransfers = nullptr;

    // Layout.
    QToolBar* bmMainFormBar2 = nullptr;  // "Фильтр"
    QToolBar* bmMainFormBar3 = nullptr;  // "Умолчания"
    QWidget* plIncomings = nullptr;
    QWidget* plOutcomings = nullptr;
    QWidget* plAccounts = nullptr;
    QSplitter* Splitter = nullptr;   // between incomes and expenses
    QSplitter* Splitter1 = nullptr;  // above the accounts
    QToolBar* tbIncomings = nullptr;
    QToolBar* tbOutcomings = nullptr;
    QToolBar* tbAccounts = nullptr;
    QToolButton* btnInReport = nullptr;
    QToolButton* btnOutReport = nullptr;
    QToolButton* btnAccReport = nullptr;
    TDataGrid* dbgIncomings = nullptr;
    TDataGrid* dbgOutcomings = nullptr;
    TDataGrid* dbgAccounts = nullptr;

    // The "Фильтр" and "Умолчания" boxes.
    QComboBox* cbPeriod = nullptr;
    TDateEdit* cbPeriodFrom = nullptr;
    TDateEdit* cbPeriodTo = nullptr;
    TDateEdit* cbWorkDate = nullptr;
    QComboBox* cbMainCurrency = nullptr;

    TdmActionManager& Actions() const { return *m_actions; }
    TActionRules& Rules() const { return *m_rules; }

signals:
    // The window was closed: the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectCommands();
    void ConnectBoxes();
    void ConnectGrids();
    void ConnectPopupMenus();
    void ShowStoredPeriod();
    void ReadGraphIndex();
    void BuildRecentMenu();
    void RebuildRecentMenu();
    QAction* MakeRecentEntry(const QString& path);
    void SetUpOperationsGrid(TDataGrid* grid, TQueryModel& list, bool incomings);
    void SetUpAccountsGrid(TDataGrid* grid);
    void RestoreLayouts();
    void SaveGridLayouts();
    void ApplyStoredPanelSizes();
    void RememberPanelWidths();
    void ShowPeriodBoxes();
    void StorePeriodBoxes();
    void SetPeriodKind(int kind);
    void BoundTyped(bool start);
    void FillMainCurrencies();
    void ApplyFooterFormat(const QString& format);
    void RunListCommand(bool incomings, const std::function<bool()>& command);
    void MakeReportClick(const QString& title);

    TVariables& m_variables;
    TdmActionManager* m_actions = nullptr;
    bool m_ownActions = false;
    TActionRules* m_rules = nullptr;
    QList<QAction*> m_recentEntries;  // tied to the elements of RecentDBFiles, same order
    QList<TDefinitionIndex::Entry> m_graphIndex;
    TMainReportMenus m_reports;
    QList<TDefinitionIndex::Entry> m_graphLists[3];  // accounts, incomes, expenses
    bool m_placementRestored = false;
    bool m_bound = false;
    bool m_shown = false;
    bool m_periodHandlers = false;  // attached at the end of the creation
    bool m_fromDetached = false;
    bool m_toDetached = false;
    bool m_currencyHandler = false;
    int m_widthA = 0;  // panel widths after the last splitter move
    int m_widthB = 0;
};

extern TfrmMain* frmMain;
