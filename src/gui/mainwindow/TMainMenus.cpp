/*
 * Assembles the menu bar, two window-wide shortcuts and the grids' popup menus from actions that
 * already exist in the window and the action module. AddGroups lays out the items, while items of
 * a grid's own are made by small local helpers. BuildMenuBar also creates the report submenus,
 * which the panels' report buttons need, so it comes before the panels are built; BuildPopupMenus
 * works on the grids and comes after them.
 */
#include "gui/mainwindow/TMainMenus.h"

#include "gui/mainwindow/TMainIcons.h"
#include "gui/mainwindow/TMainReportMenus.h"
#include "gui/mainwindow/TdmActionManager.h"
#include "gui/mainwindow/TfrmMain.h"
#include "gui/support/TDataGrid.h"
#include "gui/support/THelp.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <initializer_list>

namespace {

// Adds the groups of items to a menu, a separator line between two groups.
void AddGroups(QMenu* menu, std::initializer_list<QList<QAction*>> groups) {
    // A separator goes before each group but the first, even when the group is empty. {{A, B},
    // {C}, {}} gives A, B, line, C, line, so a closing empty group sets off whatever the caller
    // adds next. No line is drawn before the first group, which joins the items already in the
    // menu.
    bool first = true;
    for (const QList<QAction*>& group : groups) {
        if (!first)
            menu->addSeparator();
        first = false;
        menu->addActions(group);
    }
}

}  // namespace

void TMainMenus::BuildMenuBar(TMainReportMenus& reports) {
    TfrmMain& w = m_window;
    TdmActionManager& am = m_am;
    QMenuBar* bar = w.menuBar();
    bar->setObjectName(QStringLiteral("bmMainFormBar1"));
    bar->setWindowTitle(QStringLiteral("Главное меню"));

    // The menus are created as children of the bar and appear on it in the order of the calls
    // below.
    auto menu = [bar](const char* name, const QString& title) {
        QMenu* m = bar->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        // Qt menus do not show the tooltips of their actions unless told to, and the hints of the
        // commands would stay unseen here.
        m->setToolTipsVisible(true);
        return m;
    };
    w.menuService = menu("menuService", QStringLiteral("Сервис"));
    w.menuReferences = menu("menuReferences", QStringLiteral("Справочники"));
    w.menuAccounts = menu("menuAccounts", QStringLiteral("Счета"));
    w.menuIncomings = menu("menuIncomings", QStringLiteral("Доходы"));
    w.menuOutcomings = menu("menuOutcomings", QStringLiteral("Расходы"));
    // The object name differs from the member name here, unlike the other menus of the bar, so a
    // search by name must use "bsiReports".
    w.menuReports = menu("bsiReports", QStringLiteral("Отчеты"));
    w.menuHelp = menu("menuHelp", QStringLiteral("Справка"));

    // The closing empty group draws the line above the submenu for switching databases, which is
    // added separately because AddGroups takes only actions.
    AddGroups(w.menuService, {{am.actEditSettings, am.aUsers},
                              {w.aCreateNewDB, am.actCompactDB, am.actBackupDB, am.actRecoveryDB,
                               am.actChangeDBPassword, am.actClearDB},
                              {w.aFillDBFrom_VLN_1_0, am.actExport, am.actImportStatement},
                              {}});
    w.menuSwitchDB = w.menuService->addMenu(QStringLiteral("Переключиться на другую БД"));
    w.menuSwitchDB->setObjectName(QStringLiteral("menuSwitchDB"));
    w.menuSwitchDB->addAction(w.aOpenDB);
    w.menuService->addSeparator();
    w.menuService->addActions({w.aRelogin, w.aExit});

    AddGroups(w.menuReferences, {{am.actEditCurrencies, w.aMeasures, w.aArticles, w.aContractors, w.aItems},
                                 {am.actIncomingsReference, am.actOutcomingReference}});

    // This must come before the first use of Accounts(), Incomings() and Outcomings() below, as it
    // creates the submenus they return.
    reports.Create(&w);
    AddGroups(w.menuAccounts, {{w.aCurrencyExchange, w.aTransfer},
                               {am.actAddAccount, am.actEditAccount, w.aDeleteAccount, am.actRecalc},
                               {am.actAccountsReport, am.aAccountsGraph}});
    // The same submenu also hangs on the panel's report button. Adding an existing menu does not
    // pass its ownership to this one, so both places can show it.
    w.menuAccounts->addMenu(reports.Accounts());
    // Repeating the selected rows and changing their date or account are left out here; those
    // commands are in the grid's popup menu. The expenses menu below follows the same pattern.
    AddGroups(w.menuIncomings, {{w.aAddIncoming, w.aAddCopyIncoming, w.aEditIncoming, w.aDeleteIncoming},
                                {w.aAddDebtIncoming, w.aAddRetDebtIncoming},
                                {am.actAddIncomingFromReference, am.actAddIncomingToReference},
                                {am.actIncomingsReport, am.aIncomingsGraph}});
    w.menuIncomings->addMenu(reports.Incomings());
    AddGroups(w.menuOutcomings, {{w.aAddOutcoming, w.aAddCopyOutcoming, w.aEditOutcoming, w.aDeleteOutcoming},
                                 {w.aAddDebtOutcoming, w.aAddRetDebtOutcoming},
                                 {am.actAddOutcomingFromReference, am.actAddOutcomingToReference},
                                 {am.actOutcomingsReport, am.aOutcomingsGraph}});
    w.menuOutcomings->addMenu(reports.Outcomings());
    AddGroups(w.menuHelp,
              {{am.actContents}, {am.aShowHint}, {am.actCheckUpdate, am.actProductSite}, {am.actAbout}});

    // F1: the topic of the panel that has the focus, otherwise the contents.
    auto* contextHelp = new QAction(&w);
    contextHelp->setObjectName(QStringLiteral("aContextHelp"));
    contextHelp->setShortcut(QKeySequence::HelpContents);
    // The key works while this window is the active one, so a separate dialog does not trigger it.
    contextHelp->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(contextHelp, &QAction::triggered, &w,
                     [window = &w] { ShowHelpTopic(HelpContextOf(QApplication::focusWidget()), window); });
    // The action is in no menu or toolbar, so it has to be added to the window itself for its
    // shortcut to work.
    w.addAction(contextHelp);

    // Ctrl+F: shows or hides the filter row of the grid that has the focus.
    auto* filterRow = new QAction(&w);
    filterRow->setObjectName(QStringLiteral("aFocusedFilterRow"));
    filterRow->setShortcut(QKeySequence::Find);
    filterRow->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(filterRow, &QAction::triggered, &w, [] {
        // The focus is usually on a widget inside the grid, such as its view, so the search climbs
        // through the parents until it meets a TDataGrid. If none is found, the key does nothing.
        for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
            if (auto* grid = qobject_cast<TDataGrid*>(widget)) {
                grid->SetFilterRowVisible(!grid->FilterRowVisible());
                // Stops at the innermost grid, so one key press switches one filter row.
                return;
            }
    });
    w.addAction(filterRow);
}

// The handlers below copy the grid pointers at the moment they are connected, so the grids must
// already have been created.
void TMainMenus::BuildPopupMenus() {
    TfrmMain& w = m_window;
    TdmActionManager& am = m_am;
    auto grouping = [](QMenu* menu, TDataGrid* grid, const char* name) {
        QAction* item = menu->addAction(QStringLiteral("Группировка"));
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        // The item and the grid's group panel follow each other. Ticking the item shows the panel,
        // and the panel's signal sets the same tick again; QAction reports toggled only on a
        // change, so the exchange ends there. A panel switched by other means updates the tick
        // through the second connection.
        QObject::connect(item, &QAction::toggled, grid, &TDataGrid::SetGroupPanelVisible);
        QObject::connect(grid, &TDataGrid::GroupPanelVisibilityChanged, item, &QAction::setChecked);
        return item;
    };
    // The title is copied into the handler, since the reference passed in belongs to a temporary
    // string that is gone by the time the item is chosen.
    auto saveAs = [&w](QMenu* menu, TDataGrid* grid, const char* name, const QString& title) {
        QAction* item = menu->addAction(MainIcon("save"), QStringLiteral("Сохранить как..."));
        item->setObjectName(QString::fromLatin1(name));
        QObject::connect(item, &QAction::triggered, &w,
                         [window = &w, grid, title] { grid->SaveAs(window, title); });
        return item;
    };
    // The menu is a child of the window and is only created here. The grids' views use the custom
    // context menu policy, so a right click arrives as a signal and does not open a menu by
    // itself.
    auto popup = [&w](const char* name) {
        auto* menu = new QMenu(&w);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };

    w.pmIncomings = popup("pmIncomings");
    w.pmIncomings->addActions(
        {w.aAddIncoming, w.aAddCopyIncoming, w.aRepeatSelectedIncomings, w.aEditIncoming});
    w.pmIncomings->addSeparator();
    w.miIncomingsCopy = w.pmIncomings->addAction(MainIcon("copy"), QStringLiteral("Копировать"));
    w.miIncomingsCopy->setObjectName(QStringLiteral("miIncomingsCopy"));
    QObject::connect(w.miIncomingsCopy, &QAction::triggered, &w,
                     [grid = w.dbgIncomings] { grid->CopySelectedRows(); });
    // The delete command follows the copy item without a line, because AddGroups draws none before
    // its first group. The empty group at the end separates the save item.
    AddGroups(w.pmIncomings, {{w.aDeleteIncoming},
                              {w.aAddDebtIncoming, w.aAddRetDebtIncoming},
                              {w.aSetIncomingsAccount, w.aSetIncomingsDate},
                              {am.actAddIncomingFromReference, am.actAddIncomingToReference},
                              {am.actImportStatement},
                              {}});
    w.miIncomingsSaveAs = saveAs(w.pmIncomings, w.dbgIncomings, "btnIncomingsSaveAs",
                                 QStringLiteral("Сохранить доходы как..."));
    w.pmIncomings->addSeparator();
    w.miIncomingsGrouping = grouping(w.pmIncomings, w.dbgIncomings, "miIncomingsGrouping");

    w.pmOutcomings = popup("pmOutcomings");
    // The whole menu up to the save item fits one call here, as no item of the grid's own stands
    // between the commands.
    AddGroups(w.pmOutcomings, {{w.aAddOutcoming, w.aAddCopyOutcoming, w.aRepeatSelectedOutcomings,
                                w.aEditOutcoming, w.aDeleteOutcoming},
                               {w.aAddDebtOutcoming, w.aAddRetDebtOutcoming},
                               {w.aSetOutcomingsAccount, w.aSetOutcomingsDate},
                               {am.actAddOutcomingFromReference, am.actAddOutcomingToReference},
                               {am.actImportStatement},
                               {}});
    w.miOutcomingsSaveAs = saveAs(w.pmOutcomings, w.dbgOutcomings, "btnOutcomingsSaveAs",
                                  QStringLiteral("Сохранить расходы как..."));
    w.pmOutcomings->addSeparator();
    w.miOutcomingsGrouping = grouping(w.pmOutcomings, w.dbgOutcomings, "miOutcomingsGrouping");

    w.pmAccounts = popup("pmAccounts");
    // The empty second group only draws the line between the account commands and the save item.
    AddGroups(w.pmAccounts, {{am.actAddAccount, am.actEditAccount, w.aDeleteAccount, am.actRecalc}, {}});
    w.miAccountsSaveAs =
        saveAs(w.pmAccounts, w.dbgAccounts, "btnAccountsSaveAs", QStringLiteral("Сохранить счета как..."));
    w.pmAccounts->addSeparator();
    w.miAccountsGrouping = grouping(w.pmAccounts, w.dbgAccounts, "miAccountsGrouping");
}
