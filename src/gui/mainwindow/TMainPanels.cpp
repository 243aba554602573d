/*
 * Lays out the main window: builds the three panels, fills their toolbars, nests them in two
 * splitters and wires the grids to the edit commands. Build leads the work and stores the widgets
 * in the window's public members, where the later steps find them. The window's actions and the
 * report submenus must exist beforehand, since the toolbars and report buttons take them as they
 * are.
 */
#include "gui/mainwindow/TMainPanels.h"

#include "core/support/THelpTopics.h"
#include "gui/mainwindow/TMainIcons.h"
#include "gui/mainwindow/TMainReportMenus.h"
#include "gui/mainwindow/TdmActionManager.h"
#include "gui/mainwindow/TfrmMain.h"
#include "gui/support/TDataGrid.h"
#include "gui/support/THelp.h"

#include <QAction>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int kHelpAccounts = HelpTopics::kAccounts;
constexpr int kHelpIncomings = HelpTopics::kIncomings;
constexpr int kHelpOutcomings = HelpTopics::kOutcomings;

// The button is created under the window and moves into its toolbar when FinishToolbar adds it.
// The submenu stays with its own owner, as setMenu does not take it over.
QToolButton* MakeReportButton(QWidget* window, const char* name, QAction* report, QMenu* reports) {
    auto* button = new QToolButton(window);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QStringLiteral("Отчет"));
    button->setIcon(MainIcon("report"));
    // The tooltip is copied once; a later change to that of the action does not reach the button.
    button->setToolTip(report->toolTip());
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Splits the button in two: the main part runs the report action, the arrow opens the submenu
    // with the other reports.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setAutoRaise(true);
    QObject::connect(button, &QToolButton::clicked, report, &QAction::trigger);
    button->setMenu(reports);
    return button;
}

// Ends a panel's toolbar: its report button, a stretch, and the help on the panel's topic.
QAction* FinishToolbar(QWidget* window, QToolBar* bar, QToolButton* report, int helpContext) {
    bar->addWidget(report);
    auto* spacer = new QWidget(bar);
    // The empty widget takes up the free width and so pushes the help button, added after it, to
    // the far end of the bar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    // F1 anywhere in the panel opens the same topic.
    bar->parentWidget()->setProperty(kHelpContextProperty, helpContext);
    QAction* help = bar->addAction(MainIcon("help"), QStringLiteral("Справка"));
    QObject::connect(help, &QAction::triggered, window,
                     [window, helpContext] { ShowHelpTopic(helpContext, window); });
    // Returned so that the caller can have its button shown as a picture only.
    return help;
}

// The lists' panels share the window's width: there the commands a picture says well show
// only it (the tooltip names them), so every command stays on the bar.
void PicturesOnly(QToolBar* bar, const QList<QAction*>& actions) {
    // An action has a button only once it is on the bar, so this must run after the actions are
    // added. An action without a tool button is passed over.
    for (QAction* action : actions)
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// firstStretch is 0 or 1 and the second widget gets the other value, so exactly one side takes the
// growth. Both widgets become children of the splitter.
QSplitter* MakeSplitter(QWidget* window, Qt::Orientation orientation, const char* name, QWidget* first,
                        QWidget* second, int firstStretch) {
    auto* splitter = new QSplitter(orientation, window);
    splitter->setObjectName(QString::fromLatin1(name));
    splitter->setHandleWidth(5);
    // Dragging the handle cannot fold a panel away; it stops at the panel's minimum size, which
    // MakePanel sets to 30 by 30.
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(first);
    splitter->addWidget(second);
    splitter->setStretchFactor(0, firstStretch);
    splitter->setStretchFactor(1, 1 - firstStretch);
    return splitter;
}

}  // namespace

void TMainPanels::Build(TfrmMain& w, TdmActionManager& am, const TMainReportMenus& reports) {
    // MakePanel returns the panel and also fills the toolbar and grid members through its
    // reference parameters, so these pointers are valid only after the call.
    w.plIncomings = MakePanel(w, QStringLiteral("plIncomings"), QStringLiteral("Доходы"),
                              QColor(0x40, 0x80, 0x40), w.tbIncomings, w.dbgIncomings);
    w.plOutcomings = MakePanel(w, QStringLiteral("plOutcomings"), QStringLiteral("Расходы"),
                               QColor(0x80, 0x40, 0x40), w.tbOutcomings, w.dbgOutcomings);
    // With an empty title no strip is made, so the invalid colour passed here is not used.
    w.plAccounts =
        MakePanel(w, QStringLiteral("plAccounts"), QString(), QColor(), w.tbAccounts, w.dbgAccounts);
    w.tbIncomings->setObjectName(QStringLiteral("tbIncomings"));
    w.tbOutcomings->setObjectName(QStringLiteral("tbOutcomings"));
    w.tbAccounts->setObjectName(QStringLiteral("tbAccounts"));
    w.dbgIncomings->setObjectName(QStringLiteral("dbgIncomings"));
    w.dbgOutcomings->setObjectName(QStringLiteral("dbgOutcomings"));
    w.dbgAccounts->setObjectName(QStringLiteral("dbgAccounts"));

    // The buttons have to exist before FillToolbars, which puts them on the bars.
    w.btnAccReport = MakeReportButton(&w, "btnAccReport", am.actAccountsReport, reports.Accounts());
    w.btnInReport = MakeReportButton(&w, "btnInReport", am.actIncomingsReport, reports.Incomings());
    w.btnOutReport = MakeReportButton(&w, "btnOutReport", am.actOutcomingsReport, reports.Outcomings());
    FillToolbars(w, am);
    BuildSplitters(w);

    // With this policy the views signal a request for a menu and leave showing it to the receiver,
    // which can then open the popup menus built for the grids.
    for (TDataGrid* grid : {w.dbgIncomings, w.dbgOutcomings, w.dbgAccounts})
        grid->View()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Several rows can be selected in these two lists, which the commands for repeating and
    // changing the selected rows work on. The accounts grid is not switched over.
    w.dbgIncomings->SetMultiSelect(true);
    w.dbgOutcomings->SetMultiSelect(true);
    // Light green for incomes and light red for expenses, in two shades each, to match the header
    // strips of the panels.
    w.dbgIncomings->SetRowColors(QColor(0xE0, 0xFF, 0xE0), QColor(0xD0, 0xFF, 0xD0));
    w.dbgOutcomings->SetRowColors(QColor(0xFF, 0xE0, 0xE0), QColor(0xFF, 0xD0, 0xD0));
    w.dbgAccounts->SetNegativeInRed(true);
    // A double click goes through the same action as the menu and the toolbar, so editing has a
    // single way in.
    QObject::connect(w.dbgIncomings, &TDataGrid::RowDoubleClicked, w.aEditIncoming, &QAction::trigger);
    QObject::connect(w.dbgOutcomings, &TDataGrid::RowDoubleClicked, w.aEditOutcoming, &QAction::trigger);
    QObject::connect(w.dbgAccounts, &TDataGrid::RowDoubleClicked, am.actEditAccount, &QAction::trigger);
}

// The toolbar and the grid are passed as references to pointers so that the window's members are
// set directly. Everything is a child of the panel; FinishToolbar relies on this when it reaches
// the panel as the parent of its bar.
QWidget* TMainPanels::MakePanel(TfrmMain& window, const QString& name, const QString& title,
                                const QColor& color, QToolBar*& toolbar, TDataGrid*& grid) {
    auto* panel = new QWidget(&window);
    panel->setObjectName(name);
    panel->setMinimumSize(30, 30);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!title.isEmpty()) {
        auto* strip = new QLabel(title, panel);
        strip->setObjectName(name + QStringLiteral("Header"));
        strip->setFixedHeight(24);
        strip->setContentsMargins(8, 0, 8, 0);
        // The colour goes into the style sheet as text: QColor(0x40, 0x80, 0x40) becomes
        // "#408040".
        strip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; font-weight: bold; "
                                            "font-size: 13px; }")
                                 .arg(color.name()));
        layout->addWidget(strip);
    }
    toolbar = new QToolBar(panel);
    toolbar->setIconSize(QSize(16, 16));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(toolbar);
    grid = new TDataGrid(panel);
    // The stretch of 1 gives the grid all the height left over by the strip and the toolbar.
    layout->addWidget(grid, 1);
    return panel;
}

void TMainPanels::FillToolbars(TfrmMain& w, TdmActionManager& am) {
    // The accounts panel spans the full width, so its buttons keep their captions and PicturesOnly
    // is not applied.
    w.tbAccounts->addActions({am.actAddAccount, am.actEditAccount, w.aDeleteAccount, am.actRecalc});
    FinishToolbar(&w, w.tbAccounts, w.btnAccReport, kHelpAccounts);
    w.tbIncomings->addActions({w.aAddIncoming, w.aEditIncoming, w.aDeleteIncoming});
    w.tbIncomings->addSeparator();
    w.tbIncomings->addAction(w.aHideInTransfers);
    // FinishToolbar is evaluated as part of the argument, before PicturesOnly starts, so the
    // report button, the spacer and the help action are already on the bar when the buttons are
    // looked up. The expenses bar below depends on the same order.
    PicturesOnly(w.tbIncomings, {w.aEditIncoming, w.aDeleteIncoming,
                                 FinishToolbar(&w, w.tbIncomings, w.btnInReport, kHelpIncomings)});
    w.tbOutcomings->addActions({w.aAddOutcoming, w.aEditOutcoming, w.aDeleteOutcoming});
    w.tbOutcomings->addSeparator();
    w.tbOutcomings->addAction(w.aHideOutTransfers);
    PicturesOnly(w.tbOutcomings, {w.aEditOutcoming, w.aDeleteOutcoming,
                                  FinishToolbar(&w, w.tbOutcomings, w.btnOutReport, kHelpOutcomings)});
}

// Incomes beside expenses (the expenses take the growth), the accounts below both.
void TMainPanels::BuildSplitters(TfrmMain& w) {
    // Stretch 0 for the incomes leaves 1 for the expenses: when the window gets 200 pixels wider,
    // the expenses take them.
    w.Splitter = MakeSplitter(&w, Qt::Horizontal, "Splitter", w.plIncomings, w.plOutcomings, 0);
    // The first splitter is itself the upper widget of this one, so it must be made first. Here
    // the upper part has stretch 1, and the accounts keep their height as the window grows.
    w.Splitter1 = MakeSplitter(&w, Qt::Vertical, "Splitter1", w.Splitter, w.plAccounts, 1);
    w.setCentralWidget(w.Splitter1);
}
