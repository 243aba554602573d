#pragma once

#include <QList>
#include <QMainWindow>

class QAction;
class QMenu;
class TVariables;

// The program's main window. This frame carries the menu bar with the session commands of
// "Сервис" (choose, create and switch databases, log in again, exit), the caption, and the
// recent-database submenu; the grids, the period and currency boxes and the rest of the
// command set are built around it.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(TVariables& variables, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The part of the window's creation that needs the user: the database choice and the
    // login, the recent-database submenu, AddToRecentDBFiles, and the registration with
    // UIManager. False when the choice or the login was cancelled: the program then ends.
    bool InitializeSession();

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

    // Shows WorkDate in the work-date box (UIManager::WorkDateChanged).
    virtual void ShowWorkDate() {}

    // Menus of the main menu bar "Главное меню".
    QMenu* menuService = nullptr;      // "Сервис"
    QMenu* menuReferences = nullptr;   // "Справочники"
    QMenu* menuAccounts = nullptr;     // "Счета"
    QMenu* menuIncomings = nullptr;    // "Доходы"
    QMenu* menuOutcomings = nullptr;   // "Расходы"
    QMenu* menuReports = nullptr;      // "Отчеты"
    QMenu* menuHelp = nullptr;         // "Справка"
    QMenu* menuSwitchDB = nullptr;     // "Переключиться на другую БД"

    QAction* aExit = nullptr;
    QAction* aOpenDB = nullptr;
    QAction* aCreateNewDB = nullptr;
    QAction* aRelogin = nullptr;
    QAction* aFillDBFrom_VLN_1_0 = nullptr;
    QAction* aArticles = nullptr;  // "Статьи..."

    // The categories tree.
    void aArticlesExecute();

    // Hides the menus of the bar that have no items yet.
    void UpdateMenuVisibility();

signals:
    // The window was closed: the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildRecentMenu();
    void RebuildRecentMenu();
    QAction* MakeRecentEntry(const QString& path);

    TVariables& m_variables;
    QList<QAction*> m_recentEntries;  // tied to the elements of RecentDBFiles, same order
    bool m_placementRestored = false;
};

extern TfrmMain* frmMain;
