/*
 * Runs the main window: three grids show incomings, outcomings and accounts, and menu commands,
 * keys and box edits become calls on the global dmDataManager. The constructor builds and connects
 * the controls, InitializeSession() logs the user in, and the first showEvent() restores sizes and
 * calls BindData() to attach the grids. Commands on the two operation lists pass through
 * RunListCommand(), which re-reads what they changed. Settings travel through m_variables and its
 * user key, written partly on close and partly in the destructor. Flags such as m_periodHandlers,
 * m_currencyHandler and m_shown keep handlers quiet while the window itself sets values.
 */
#include "gui/mainwindow/TfrmMain.h"

#include "core/app/AppInfo.h"
#include "core/app/TVariables.h"
#include "core/data/TPeriodRules.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbError.h"
#include "core/operations/TBatchService.h"
#include "gui/mainwindow/TBatchCommands.h"
#include "gui/mainwindow/TFirstGenerationImportCommand.h"
#include "gui/mainwindow/TMainActionRules.h"
#include "gui/mainwindow/TMainActions.h"
#include "gui/mainwindow/TMainIcons.h"
#include "gui/mainwindow/TMainMenus.h"
#include "gui/mainwindow/TMainPanels.h"
#include "gui/mainwindow/TMainToolbars.h"
#include "gui/mainwindow/TUIManager.h"
#include "gui/mainwindow/TdmActionManager.h"
#include "gui/operations/OperationDialogs.h"
#include "gui/references/ReferenceBooks.h"
#include "gui/references/TfrmArticlesRef.h"
#include "gui/reports/TfrmGraphPreview.h"
#include "gui/reports/TfrmReportPreview.h"
#include "gui/session/TDatabaseFiles.h"
#include "gui/session/TSessionDialogs.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TDataGrid.h"
#include "gui/support/TErrorHandler.h"
#include "gui/support/TGridExport.h"
#include "gui/support/TWaitCursor.h"
#include "gui/support/TWindowPlacement.h"
#include "gui/templates/ShowReference.h"
#include "gui/widgets/TDateEdit.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <utility>

TfrmMain* frmMain = nullptr;

// Stands outside any namespace because Q_INIT_RESOURCE declares an initializer with global
// linkage. Calling it makes the icons available even when the resources are linked in from a
// static library.
static void InitMainWindowResources() {
    Q_INIT_RESOURCE(mainwindow);
}

namespace {

// A path as a menu caption: '&' would otherwise mark a mnemonic.
QString MenuCaption(const QString& path) {
    // For example, "C:\R&D\my.db" becomes "C:\R&&D\my.db" and is displayed with a single
    // ampersand. The result is for display only; MakeRecentEntry() keeps the raw path in the
    // action's data.
    QString caption = path;
    caption.replace(u'&', QStringLiteral("&&"));
    return caption;
}

// Height of the accounts panel when none is stored; ApplyStoredPanelSizes() also falls back to it
// when the stored height is zero or negative.
constexpr int kDesignAccountsHeight = 189;

// Root of the window's subkeys in the user's settings. "/bmMainForm" below it holds the toolbar
// state, and each grid adds its own object name, so renaming a grid object would lose its saved
// layout.
const QString kWindowKey = QStringLiteral("TfrmMain/frmMain");
// The window's size when it opens for the first time, where the screen has room for it.
constexpr QSize kFirstSize(1100, 760);

// Command handlers ask this at the moment they fire: the actions are connected before any database
// has to be open, and dmDataManager itself may be null.
bool DataOpen() {
    return dmDataManager && dmDataManager->IsOpen();
}

}  // namespace

TfrmMain::TfrmMain(TVariables& variables, QWidget* parent) : QMainWindow(parent), m_variables(variables) {
    InitMainWindowResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/velunor.svg")));
    setMinimumSize(640, 480);
    resize(kFirstSize);
    // An action manager that exists already is shared. Otherwise the window creates one as its
    // child, so Qt destroys it together with the window, and m_ownActions records that case.
    m_actions = dmActionManager;
    if (!m_actions) {
        m_actions = new TdmActionManager(m_variables, this);
        m_ownActions = true;
    }
    m_rules = new TActionRules(this);
    TMainActions::Create(*this);
    ConnectCommands();
    TMainMenus menus(*this, *m_actions);
    menus.BuildMenuBar(m_reports);
    TMainToolbars::Build(*this);
    ConnectBoxes();
    TMainPanels::Build(*this, *m_actions, m_reports);
    // ConnectGrids() and ConnectPopupMenus() dereference the grids, so the grids must exist by
    // this point.
    ConnectGrids();
    menus.BuildPopupMenus();
    ConnectPopupMenus();
    TMainActionRules::Add(*m_rules, *this, m_variables.Session());

    // Loading the boxes changes their values while m_periodHandlers is still false, so the stored
    // dates are shown without being recalculated or written back.
    ShowStoredPeriod();
    ShowWorkDate();
    BuildReportMenu(menuBar());
    ReadGraphIndex();

    connect(&m_variables.Session(), &TSession::UserChanged, this, &TfrmMain::UpdateCaption);
    connect(&m_variables.Session(), &TSession::WorkDateChanged, this, &TfrmMain::ShowWorkDate);
    UpdateCaption();
    // Last: the handlers of the period boxes.
    m_periodHandlers = true;
}

TfrmMain::~TfrmMain() {
    // Splitter sizes mean something only after the first show has laid the window out. A window
    // that was created but never shown leaves the stored values alone.
    if (m_shown) {
        TRegistryKey& key = m_variables.UserKey();
        const QList<int> widths = Splitter->sizes();
        // The ratio is left width over right width: 300 and 600 give 0.5, which IncomingsWidth()
        // turns back into widths. When the right panel is collapsed to 0 the previous ratio stays
        // stored, which also avoids a division by zero.
        if (widths.value(1) > 0)
            key.writeDouble(QStringLiteral("WidthRatio"), double(widths.value(0)) / double(widths.value(1)));
        key.writeInt(QStringLiteral("AccountPanelHeight"), plAccounts->height());
        key.subKey(kWindowKey + QStringLiteral("/bmMainForm"))
            .writeString(QStringLiteral("State"), QString::fromLatin1(saveState().toBase64()));
    }
    // Only the window that the global points to clears it, so destroying another instance leaves
    // the pointer intact.
    if (frmMain == this)
        frmMain = nullptr;
}

// The period boxes as stored, without applying them (the data module opens with them).
void TfrmMain::ShowStoredPeriod() {
    const int kind = m_variables.Period();
    // An unknown stored kind selects nothing (index -1); the first showEvent() notices this and
    // switches to all time.
    cbPeriod->setCurrentIndex(TPeriodRules::IsValidKind(kind) ? kind : -1);
    cbPeriodFrom->setNullableDate(m_variables.PeriodFrom());
    cbPeriodTo->setNullableDate(m_variables.PeriodTo());
    // StorePeriodBoxes() saves whatever dates the boxes hold, even when the kind makes no use of
    // them. A valid date is therefore not enough to enable a box: the all-time kind keeps both
    // disabled.
    cbPeriodFrom->setEnabled(m_variables.PeriodFrom().isValid() && kind != TPeriodRules::kAllTime);
    cbPeriodTo->setEnabled(m_variables.PeriodTo().isValid() && kind != TPeriodRules::kAllTime);
}

// The graph definitions, and those of each list.
void TfrmMain::ReadGraphIndex() {
    m_graphIndex =
        TDefinitionIndex::Read(m_variables.AppPath() + QStringLiteral("graphs"), QStringLiteral("*.gr"));
    for (const TDefinitionIndex::Entry& entry : m_graphIndex) {
        // The number is the position both in m_graphLists and in the panels table below, so the
        // two must keep the same order. An entry of some other group gets -1: it stays in
        // m_graphIndex but appears in no panel's menu.
        const int list = entry.group == QLatin1String("ACCOUNTS")     ? 0
                         : entry.group == QLatin1String("INCOMINGS")  ? 1
                         : entry.group == QLatin1String("OUTCOMINGS") ? 2
                                                                      : -1;
        if (list >= 0)
            m_graphLists[list].append(entry);
    }
    // Each panel: a "График" button beside its report button, its drop-down listing the
    // panel's graphs; the button itself shows the panel's standard graph.
    TdmActionManager& am = *m_actions;
    const std::tuple<QToolBar*, QToolButton*, QAction*, const char*> panels[] = {
        {tbAccounts, btnAccReport, am.aAccountsGraph, "btnAccGraph"},
        {tbIncomings, btnInReport, am.aIncomingsGraph, "btnInGraph"},
        {tbOutcomings, btnOutReport, am.aOutcomingsGraph, "btnOutGraph"}};
    for (int list = 0; list < 3; ++list) {
        const auto& [bar, reportButton, graph, name] = panels[list];
        if (!bar || !reportButton || !graph)
            continue;
        auto* button = new QToolButton(bar);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QStringLiteral("График"));
        button->setIcon(graph->icon());
        button->setToolTip(graph->toolTip());
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        // The click goes through the action, so the button does just what the command does
        // elsewhere, and nothing happens while the action is disabled.
        connect(button, &QToolButton::clicked, graph, &QAction::trigger);
        if (!m_graphLists[list].isEmpty()) {
            auto* menu = new QMenu(button);
            for (const TDefinitionIndex::Entry& entry : std::as_const(m_graphLists[list])) {
                QAction* item = menu->addAction(entry.title.isEmpty() ? entry.fileName : entry.title);
                // The handler gets its own copy of the file name and so does not depend on
                // m_graphLists after the menu is built.
                const QString fileName = entry.fileName;
                connect(item, &QAction::triggered, this, [fileName] {
                    if (frmGraphPreview && dmDataManager && dmDataManager->IsOpen())
                        frmGraphPreview->ShowGraph(fileName);
                });
            }
            button->setMenu(menu);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
        // The button is not a widget made by the action, so its enabled state has to be copied
        // over whenever the action changes.
        connect(graph, &QAction::changed, button,
                [button, graph] { button->setEnabled(graph->isEnabled()); });
        const QList<QAction*> actions = bar->actions();
        for (qsizetype i = 0; i < actions.size(); ++i)
            if (bar->widgetForAction(actions.at(i)) == reportButton) {
                // Inserting before the next action places the button right after the report
                // button: found at 2, it goes in front of 3. When the report button is last,
                // value() returns null and insertWidget() appends.
                bar->insertWidget(actions.value(i + 1), button);
                break;
            }
    }
}

// ---------------------------------------------------------------------------------------
// Commands

// What the window's own commands do; the window is the receiver of every command.
void TfrmMain::ConnectCommands() {
    connect(aExit, &QAction::triggered, this, &TfrmMain::aExitExecute);
    connect(aOpenDB, &QAction::triggered, this, &TfrmMain::aOpenDBExecute);
    connect(aCreateNewDB, &QAction::triggered, this, &TfrmMain::aCreateNewDBExecute);
    connect(aRelogin, &QAction::triggered, this, &TfrmMain::aReloginExecute);
    connect(aFillDBFrom_VLN_1_0, &QAction::triggered, this,
            [this] { FirstGenerationImportCommand::Run(this); });

    connect(aArticles, &QAction::triggered, this, [] {
        if (!DataOpen())
            return;
        // The book is opened just for browsing: this id is a local that nothing reads afterwards.
        qint64 recordId = 0;
        ShowReference<TfrmArticlesRef>(recordId);
    });
    const std::pair<QAction*, void (*)(QWidget*)> books[] = {
        {aContractors, &ShowContractorsBook}, {aMeasures, &ShowMeasuresBook}, {aItems, &ShowItemsBook}};
    for (const auto& [action, show] : books) {
        // The handler keeps a copy of the function pointer, because the loop variables are gone by
        // the time the action fires.
        connect(action, &QAction::triggered, this, [this, show] {
            if (DataOpen())
                show(this);
        });
    }
    const std::pair<QAction*, TOperationDialogKind> dialogs[] = {
        {aCurrencyExchange, TOperationDialogKind::CurrencyExchange},
        {aTransfer, TOperationDialogKind::Transfer},
        {aAddDebtIncoming, TOperationDialogKind::DebtIncoming},
        {aAddRetDebtIncoming, TOperationDialogKind::RetDebtIncoming},
        {aAddDebtOutcoming, TOperationDialogKind::DebtOutcoming},
        {aAddRetDebtOutcoming, TOperationDialogKind::RetDebtOutcoming}};
    for (const auto& [action, kind] : dialogs) {
        connect(action, &QAction::triggered, this, [this, kind] {
            if (DataOpen())
                OpenOperationDialog(kind, this);
        });
    }

    // The commands of the two lists: on the current row, or on the selected rows.
    using OnCurrent = bool (*)(QWidget*, bool, const TOperationRowRef*);
    using OnSelected = bool (*)(QWidget*, bool, const QList<TOperationRowRef>&);
    // One pass wires the incomings commands and the other the outcomings commands. Each handler
    // captures the flag by value and so stays tied to its own list.
    for (bool incomings : {true, false}) {
        connect(incomings ? aAddIncoming : aAddOutcoming, &QAction::triggered, this, [this, incomings] {
            RunListCommand(incomings, [this, incomings] { return TBatchCommands::New(this, incomings); });
        });
        const std::pair<QAction*, OnCurrent> onCurrent[] = {
            {incomings ? aEditIncoming : aEditOutcoming, &TBatchCommands::Edit},
            {incomings ? aAddCopyIncoming : aAddCopyOutcoming, &TBatchCommands::Repeat}};
        for (const auto& [action, command] : onCurrent) {
            connect(action, &QAction::triggered, this, [this, incomings, command] {
                RunListCommand(incomings, [this, incomings, command] {
                    // The row is looked up when the command runs, not when it is connected. The
                    // command gets a pointer to this local, valid only until it returns, or null
                    // when there is no current row; it must not keep the pointer.
                    const std::optional<TOperationRowRef> current = CurrentOperation(incomings);
                    return command(this, incomings, current ? &*current : nullptr);
                });
            });
        }
        const std::pair<QAction*, OnSelected> onSelected[] = {
            {incomings ? aRepeatSelectedIncomings : aRepeatSelectedOutcomings,
             &TBatchCommands::RepeatSelected},
            {incomings ? aDeleteIncoming : aDeleteOutcoming, &TBatchCommands::Delete},
            {incomings ? aSetIncomingsDate : aSetOutcomingsDate, &TBatchCommands::SetDate},
            {incomings ? aSetIncomingsAccount : aSetOutcomingsAccount, &TBatchCommands::SetAccount}};
        for (const auto& [action, command] : onSelected) {
            connect(action, &QAction::triggered, this, [this, incomings, command] {
                RunListCommand(incomings, [this, incomings, command] {
                    // The selection is also read at trigger time; with nothing selected the
                    // command receives an empty list.
                    return command(this, incomings, SelectedOperations(incomings));
                });
            });
        }
        connect(incomings ? aHideInTransfers : aHideOutTransfers, &QAction::toggled, this,
                [this, incomings](bool on) {
                    if (!dmDataManager)
                        return;
                    TWaitCursor wait;
                    // The choice reaches the data manager even when no database is open; only
                    // bringing the current row into view needs open data. RestoreLayouts() arrives
                    // here as well, since setChecked() emits toggled when the state changes.
                    dmDataManager->SetTransfersHidden(incomings, on);
                    if (DataOpen())
                        (incomings ? dbgIncomings : dbgOutcomings)->ShowCurrentRow();
                });
    }

    connect(aDeleteAccount, &QAction::triggered, this, [this] {
        if (!DataOpen())
            return;
        TQueryModel& accounts = dmDataManager->tbAccounts();
        const qint64 id = accounts.CurrentId();
        // An id of 0 or less is not passed on for deletion. The list is re-read only after
        // DeleteAccount() reports success, so a cancelled deletion costs no query.
        if (id > 0 && DeleteAccount(this, id))
            accounts.Requery();
    });
}

void TfrmMain::UpdateActions() {
    // Two rule sets decide the states: the window's own and the action manager's. Both have to
    // run, or the actions of one set would keep outdated states.
    m_rules->Update();
    m_actions->Rules().Update();
}

// ---------------------------------------------------------------------------------------
// Boxes, grids and popup menus

// The period boxes act once the window is made; each bound's box is detached while the
// other bound is being typed.
void TfrmMain::ConnectBoxes() {
    connect(cbPeriod, &QComboBox::currentIndexChanged, this, [this] {
        if (m_periodHandlers)
            cbPeriodChange();
    });
    connect(cbPeriodFrom, &TDateEdit::dateEdited, this, [this] {
        if (m_periodHandlers && !m_fromDetached)
            cbPeriodFromChange();
    });
    connect(cbPeriodTo, &TDateEdit::dateEdited, this, [this] {
        if (m_periodHandlers && !m_toDetached)
            cbPeriodToChange();
    });
    connect(cbWorkDate, &TDateEdit::dateEdited, this, &TfrmMain::cbWorkDateChange);
    // FillMainCurrencies() lowers m_currencyHandler while it refills the box, so the index changes
    // caused by clearing and adding do not switch the currency.
    connect(cbMainCurrency, &QComboBox::currentIndexChanged, this, [this] {
        if (m_currencyHandler)
            cbMainCurrencyChange();
    });
}

// The window watches the grids' keys and the splitter between the lists.
void TfrmMain::ConnectGrids() {
    // Dragging the handle emits splitterMoved, while setSizes() does not. The remembered widths
    // thus follow the user's drags and are not overwritten by the adjustments in resizeEvent().
    connect(Splitter, &QSplitter::splitterMoved, this, &TfrmMain::RememberPanelWidths);
    // The filter sits on the inner views because they receive the key presses while a grid has the
    // focus, ahead of keyPressEvent() of the window.
    for (TDataGrid* grid : {dbgIncomings, dbgOutcomings, dbgAccounts})
        grid->View()->installEventFilter(this);
}

// A grid's popup menu opens where it was asked for, its commands' states evaluated first.
void TfrmMain::ConnectPopupMenus() {
    for (auto [grid, menu] : {std::pair{dbgIncomings, pmIncomings}, std::pair{dbgOutcomings, pmOutcomings},
                              std::pair{dbgAccounts, pmAccounts}}) {
        // For a scroll area such as a tree view the signal's position is relative to the viewport.
        // Mapping it through the view itself would open the menu too high by the height of the
        // header.
        QTreeView* view = grid->View();
        QMenu* popup = menu;
        connect(view, &QWidget::customContextMenuRequested, this, [this, view, popup](const QPoint& at) {
            UpdateActions();
            popup->exec(view->viewport()->mapToGlobal(at));
        });
    }
}

// ---------------------------------------------------------------------------------------
// Reports

void TfrmMain::BuildReportMenu(QWidget* bar) {
    if (!bar || bar != menuBar())  // only the main menu bar "Главное меню" carries them
        return;
    // The callback hands over the chosen title, so each report item ends in MakeReportClick().
    m_reports.Rebuild(menuReports, m_variables.AppPath() + QStringLiteral("reports"),
                      [this](const QString& title) { MakeReportClick(title); });
}

void TfrmMain::MakeReportClick(const QString& title) {
    if (frmReportPreview && dmDataManager && dmDataManager->IsOpen())
        frmReportPreview->ShowReport(title);
}

// ---------------------------------------------------------------------------------------
// Grids

void TfrmMain::SetUpOperationsGrid(TDataGrid* grid, TQueryModel& list, bool incomings) {
    grid->SetModel(&list);
    grid->SetColumns({
        // field, caption, width, shown, fixed, stretches, narrowest
        {QStringLiteral("ARTICLE_TYPE"), QStringLiteral(" "), 24, true, true},
        {QStringLiteral("CDATE"), QString(), 112, true, false, false, 84},
        {QStringLiteral("COMMENTS"), QString(), 0, false, false, true, 100},
        {QStringLiteral("ARTICLE"), QString(), 150, true, false, true, 90},
        {QStringLiteral("ITEM"),
         incomings ? QStringLiteral("Товар/вид работы") : QStringLiteral("Товар/вид работ"), 120, false},
        {QStringLiteral("ACCOUNT"), QString(), 110, true, false, false, 70},
        {QStringLiteral("CVALUE"), QString(), 100, true, false, false, 84},
        {QStringLiteral("PRICE"), QString(), 90, false, false, false, 70},
        {QStringLiteral("CURR_TITLE"), QString(), 55, true, false, false, 44},
        {QStringLiteral("QUANTITY"), QString(), 80, false},
        {QStringLiteral("MEASURE"), QString(), 80, false},
        {QStringLiteral("CONTRACTOR"), QString(), 120, true, false, false, 70},
        {QStringLiteral("USER"), QString(), 90, false},
    });
    // The comments are displayed as a preview of the row, which is why their column above is
    // defined as not shown and with width 0.
    grid->SetPreviewField(QStringLiteral("COMMENTS"));
    grid->SetIconColumn(QStringLiteral("ARTICLE_TYPE"),
                        {{0, MainIcon("type-transfer")}, {1, MainIcon("type-in")}, {2, MainIcon("type-out")}},
                        QStringLiteral("Тип"),
                        {{0, QStringLiteral("Перевод, обмен или долг")},
                         {1, QStringLiteral("Доход")},
                         {2, QStringLiteral("Расход")}});
    // The footer asks for its total through this callback instead of holding a number, so
    // RefreshFooters() can pick up new data. The result is nothing without open data, the total,
    // or the kSumTooLarge text when the sum overflows; the exception must not escape into the
    // grid's code. Each branch returns a QVariant because a lambda needs a single return type.
    grid->SetFooter(QStringLiteral("CVALUE"),
                    {[incomings] {
                         if (!DataOpen())
                             return QVariant();
                         try {
                             return QVariant::fromValue(incomings ? dmDataManager->IncomingsTotal()
                                                                  : dmDataManager->OutcomingsTotal());
                         } catch (const std::overflow_error&) {
                             return QVariant(kSumTooLarge);
                         }
                     },
                     // Groups sum in the main currency, like the footer.
                     QStringLiteral("CVALUE"), QStringLiteral("SCALE")});
}

void TfrmMain::SetUpAccountsGrid(TDataGrid* grid) {
    // Dereferences dmDataManager without a test of its own; BindData() has made sure that it is
    // set.
    grid->SetModel(&dmDataManager->tbAccounts());
    grid->SetColumns({
        // field, caption, width, shown, fixed, stretches, narrowest
        {QStringLiteral("TITLE"), QString(), 140, true, false, true, 100},
        {QStringLiteral("COMMENTS"), QString(), 0, false, false, true, 100},
        {QStringLiteral("START_BALANCE"), QString(), 118, true, false, false, 96},
        {QStringLiteral("CURRENCY"), QString(), 90, true, false, false, 56},
        {QStringLiteral("START_PERIOD_BALANCE"), QString(), 118, true, false, false, 96},
        {QStringLiteral("END_PERIOD_BALANCE"), QString(), 118, true, false, false, 96},
        {QStringLiteral("IN1"), QString(), 118, true, false, false, 96},
        {QStringLiteral("IN2"), QString(), 118, true, false, false, 96},
        {QStringLiteral("OUT1"), QString(), 118, true, false, false, 96},
        {QStringLiteral("OUT2"), QString(), 118, true, false, false, 96},
        {QStringLiteral("CUR_BALANCE_MAIN"), QString(), 125, true, false, false, 100},
        {QStringLiteral("CUR_BALANCE"), QString(), 118, true, false, false, 96},
        {QStringLiteral("NAME"), QString(), 90, true, false, false, 56},
    });
    grid->SetPreviewField(QStringLiteral("COMMENTS"));
    // Footers add the amounts converted into the main currency.
    const std::pair<const char*, const char*> footers[] = {{"START_BALANCE", "START_BALANCE"},
                                                           {"START_PERIOD_BALANCE", "START_PERIOD_BALANCE"},
                                                           {"END_PERIOD_BALANCE", "END_PERIOD_BALANCE"},
                                                           {"IN1", "IN1"},
                                                           {"IN2", "IN2"},
                                                           {"OUT1", "OUT1"},
                                                           {"OUT2", "OUT2"},
                                                           {"CUR_BALANCE_MAIN", "CUR_BALANCE_MAIN"},
                                                           {"CUR_BALANCE", "CUR_BALANCE"}};
    // The loop gives all nine amount columns the same kind of footer. CUR_BALANCE_MAIN alone gets
    // no scale field and no currency field; the other eight name SCALE and CURR_SHORT_TITLE.
    for (const auto& [column, groupSum] : footers) {
        const QString field = QString::fromLatin1(column);
        const bool mainCurrency = field == QLatin1String("CUR_BALANCE_MAIN");
        grid->SetFooter(field, {[field] {
                                    if (!DataOpen())
                                        return QVariant();
                                    try {
                                        // AccountsTotal() may have no value to give; the footer
                                        // then stays blank and does not show a zero.
                                        const std::optional<Money> total =
                                            dmDataManager->AccountsTotal(field);
                                        return total ? QVariant::fromValue(*total) : QVariant();
                                    } catch (const std::overflow_error&) {
                                        return QVariant(kSumTooLarge);
                                    }
                                },
                                QString::fromLatin1(groupSum),
                                // Group sums in the main currency, as the footers, unless the
                                // group's accounts all have one currency.
                                mainCurrency ? QString() : QStringLiteral("SCALE"),
                                mainCurrency ? QString() : QStringLiteral("CURR_SHORT_TITLE")});
    }
}

void TfrmMain::BindData() {
    // Binding happens once. A second pass would connect DatabaseOpened again and run its handler
    // twice for each opening.
    if (m_bound || !dmDataManager)
        return;
    m_bound = true;
    SetUpOperationsGrid(dbgIncomings, dmDataManager->tbIncomings(), true);
    SetUpOperationsGrid(dbgOutcomings, dmDataManager->tbOutcomings(), false);
    SetUpAccountsGrid(dbgAccounts);
    // Stored layouts go onto columns that exist already, so this follows the three set-up calls.
    // FillMainCurrencies() comes later still, because selecting the stored currency formats the
    // footers through the grids' models.
    RestoreLayouts();
    FillMainCurrencies();
    UpdateCaption();
    connect(dmDataManager, &TdmDataManager::DatabaseOpened, this, [this] {
        UpdateCaption();
        // The newly opened file may have other currencies and another main one, so the box is
        // filled again before the footers are refreshed.
        FillMainCurrencies();
        for (TDataGrid* grid : {dbgIncomings, dbgOutcomings, dbgAccounts})
            grid->GridModel()->RefreshFooters();
    });
}

std::optional<TOperationRowRef> TfrmMain::CurrentOperation(bool incomings) const {
    if (!DataOpen())
        return std::nullopt;
    TQueryModel& list = incomings ? dmDataManager->tbIncomings() : dmDataManager->tbOutcomings();
    const int row = list.CurrentRow();
    // A current row outside the list, as in an empty list, counts as no operation, and Edit or
    // Repeat then receives a null pointer.
    if (row < 0 || row >= list.RowCount())
        return std::nullopt;
    return TOperationRowRef{list.IdAt(row), list.Value(row, QStringLiteral("TRANSFER_ID")),
                            list.Value(row, QStringLiteral("ARTICLE_UID")).toString()};
}

QList<TOperationRowRef> TfrmMain::SelectedOperations(bool incomings) const {
    QList<TOperationRowRef> rows;
    if (!DataOpen())
        return rows;
    TQueryModel& list = incomings ? dmDataManager->tbIncomings() : dmDataManager->tbOutcomings();
    // The numbers are rows of the list model, not positions in the grouped or sorted view, so
    // IdAt() and Value() can take them directly.
    for (int row : (incomings ? dbgIncomings : dbgOutcomings)->SelectedSourceRows())
        rows.append({list.IdAt(row), list.Value(row, QStringLiteral("TRANSFER_ID")),
                     list.Value(row, QStringLiteral("ARTICLE_UID")).toString()});
    return rows;
}

// Runs a command of a list; when it changed the database and did not re-read the lists
// itself (posting and removals re-read the lists they touch, put on the stored row), both
// lists are read again, each keeping its current row.
void TfrmMain::RunListCommand(bool incomings, const std::function<bool()>& command) {
    if (!DataOpen())
        return;
    TQueryModel* lists[] = {&dmDataManager->tbIncomings(), &dmDataManager->tbOutcomings()};
    // The sum of both counters shows whether the command re-read anything. With counts 3 and 5 the
    // sum is 8; a command that re-reads only the incomings leaves 9, and the extra Requery() calls
    // below are skipped.
    const quint64 reads = lists[0]->ReadCount() + lists[1]->ReadCount();
    if (!command())
        return;
    if (lists[0]->ReadCount() + lists[1]->ReadCount() == reads) {
        for (TQueryModel* list : lists)
            list->Requery();  // keeps the current row
    }
    // The statistics are refreshed before the accounts are read, so the rows fetched next are
    // those after the refresh. This happens for every command that returns true, whether or not
    // the lists were read again.
    dmDataManager->RefreshAccountStatistics();
    dmDataManager->tbAccounts().Requery();
    (incomings ? dbgIncomings : dbgOutcomings)->ShowCurrentRow();
}

void TfrmMain::RestoreLayouts() {
    TRegistryKey& key = m_variables.UserKey();
    for (TDataGrid* grid : {dbgIncomings, dbgOutcomings, dbgAccounts})
        grid->RestoreLayout(key.subKey(kWindowKey + QLatin1Char('/') + grid->objectName()));
    for (auto [grid, hide] :
         {std::pair{dbgIncomings, aHideInTransfers}, std::pair{dbgOutcomings, aHideOutTransfers}}) {
        const TRegistryKey gridKey = key.subKey(kWindowKey + QLatin1Char('/') + grid->objectName());
        // The stored flag is applied through the action, so the menu state and the data manager's
        // filter change together. If the action already has that state, toggled is not emitted and
        // nothing is filtered anew.
        hide->setChecked(gridKey.readBool(QStringLiteral("HideTransfers"), false));
    }
}

void TfrmMain::SaveGridLayouts() {
    // Until BindData() has run, the grids have neither their columns nor the restored layout, and
    // saving them would overwrite the user's stored layouts.
    if (!m_bound)
        return;
    TRegistryKey& key = m_variables.UserKey();
    for (TDataGrid* grid : {dbgIncomings, dbgOutcomings, dbgAccounts}) {
        TRegistryKey gridKey = key.subKey(kWindowKey + QLatin1Char('/') + grid->objectName());
        grid->SaveLayout(gridKey);
        if (grid != dbgAccounts)
            gridKey.writeBool(QStringLiteral("HideTransfers"),
                              (grid == dbgIncomings ? aHideInTransfers : aHideOutTransfers)->isChecked());
    }
}

// ---------------------------------------------------------------------------------------
// Panel sizes

int TfrmMain::IncomingsWidth(int total, double ratio) {
    // The negated comparison catches NaN as well as zero and negative values; infinity is tested
    // separately. All of them fall back to equal halves.
    if (!(ratio > 0.0) || !std::isfinite(ratio))
        ratio = 1.0;
    // With ratio r = left/right the left part is total / (1/r + 1): 900 pixels at 0.5 give 900 /
    // (2 + 1) = 300, leaving 600 for the right. At ratio 1 each side gets 450.
    return int(std::nearbyint(double(total) / (1.0 / ratio + 1.0)));
}

void TfrmMain::ApplyStoredPanelSizes() {
    TRegistryKey& key = m_variables.UserKey();
    const int height = key.readInt(QStringLiteral("AccountPanelHeight"), kDesignAccountsHeight);
    const QList<int> heights = Splitter1->sizes();
    const int allHeight = heights.value(0) + heights.value(1);
    // Each panel keeps at least 30 pixels. With 600 in all, a stored 700 becomes 570 and the upper
    // part keeps 30. The inner max() matters below 60 pixels: std::clamp requires that the upper
    // limit is not less than the lower one.
    const int accounts =
        std::clamp(height > 0 ? height : kDesignAccountsHeight, 30, std::max(30, allHeight - 30));
    Splitter1->setSizes({allHeight - accounts, accounts});

    const QList<int> widths = Splitter->sizes();
    const int total = widths.value(0) + widths.value(1);
    const int incomes = IncomingsWidth(total, key.readDouble(QStringLiteral("WidthRatio"), 1.0));
    Splitter->setSizes({incomes, total - incomes});
    // setSizes() does not emit splitterMoved, so the starting widths have to be recorded by hand
    // for resizeEvent().
    RememberPanelWidths();
}

void TfrmMain::RememberPanelWidths() {
    const QList<int> widths = Splitter->sizes();
    m_widthA = widths.value(0);
    m_widthB = widths.value(1);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Before the first show is finished there is no proportion to keep, and a remembered total of
    // zero would be a division by zero below.
    if (!m_shown || m_widthA + m_widthB == 0)
        return;
    // The panels keep the proportion of the last splitter position.
    const QList<int> widths = Splitter->sizes();
    const int c = widths.value(0) + widths.value(1);
    // Remembered widths of 300 and 600 with 1200 now available give 300 / 900 * 1200 = 400, and
    // the right side takes the other 800. Working from the remembered widths, not the current
    // ones, keeps rounding from adding up over many resizes.
    const int a = int(std::nearbyint(double(m_widthA) / double(m_widthA + m_widthB) * c));
    Splitter->setSizes({a, c - a});
}

// ---------------------------------------------------------------------------------------
// Period, work date, main currency

void TfrmMain::SetPeriodKind(int kind) {
    // A combo box emits no signal when it is set to the index it already has, so in that case the
    // handler is called directly and the period is applied either way.
    if (cbPeriod->currentIndex() == kind)
        cbPeriodChange();
    else
        cbPeriod->setCurrentIndex(kind);  // runs cbPeriodChange
}

void TfrmMain::ShowPeriodBoxes() {
    if (!dmDataManager)
        return;
    // An invalid bound leaves its box as it was, so the last dates stay visible when the new
    // period has no such bound, and StorePeriodBoxes() then saves them.
    if (dmDataManager->PeriodFrom().isValid())
        cbPeriodFrom->setNullableDate(dmDataManager->PeriodFrom());
    if (dmDataManager->PeriodTo().isValid())
        cbPeriodTo->setNullableDate(dmDataManager->PeriodTo());
}

void TfrmMain::StorePeriodBoxes() {
    m_variables.SetPeriodFrom(cbPeriodFrom->nullableDate());
    m_variables.SetPeriodTo(cbPeriodTo->nullableDate());
}

void TfrmMain::cbPeriodChange() {
    const int kind = cbPeriod->currentIndex();
    TPeriodRules::DateSource dates;
    if (dmDataManager) {
        // The first and last dates of the data are passed as functions, so the data manager is
        // asked only if the rules call for them. Without a data manager both remain unset.
        dates.minDate = [] { return dmDataManager->GetMinDate(); };
        dates.maxDate = [] { return dmDataManager->GetMaxDate(); };
    }
    const TPeriodRules::Bounds bounds =
        TPeriodRules::KindBounds(kind, m_variables.Session().WorkDate(), cbPeriodFrom->nullableDate(),
                                 cbPeriodTo->nullableDate(), dates);
    if (dmDataManager) {
        TWaitCursor wait;
        dmDataManager->SetPeriod(bounds.from, bounds.to);
    }
    ShowPeriodBoxes();
    // A box can be edited only when the chosen kind yields a date for it; an open bound disables
    // its box.
    cbPeriodFrom->setEnabled(bounds.from.isValid());
    cbPeriodTo->setEnabled(bounds.to.isValid());
    StorePeriodBoxes();
    m_variables.SetPeriod(kind);
}

void TfrmMain::cbPeriodFromChange() {
    BoundTyped(true);
}

void TfrmMain::cbPeriodToChange() {
    BoundTyped(false);
}

// A bound was typed or picked: the other bound follows the kind (its box's handler
// detached meanwhile), the period is applied when the bound differs from the data
// module's, and both dates are stored.
void TfrmMain::BoundTyped(bool start) {
    TDateEdit* typedBox = start ? cbPeriodFrom : cbPeriodTo;
    TDateEdit* otherBox = start ? cbPeriodTo : cbPeriodFrom;
    bool& otherDetached = start ? m_toDetached : m_fromDetached;
    const QDate typed = typedBox->nullableDate();
    if (!typed.isValid()) {  // an emptied box: the kind's own bounds again
        cbPeriodChange();
        return;
    }
    // Detached while the code below writes into the other box, because its handler would otherwise
    // run BoundTyped() for the opposite bound and work on a half-changed period.
    otherDetached = true;
    const QDate current =
        dmDataManager ? (start ? dmDataManager->PeriodFrom() : dmDataManager->PeriodTo()) : QDate();
    if (!dmDataManager || typed != current) {
        const int kind = cbPeriod->currentIndex();
        const TPeriodRules::Edit edit = start ? TPeriodRules::FromTyped(kind, typed, otherBox->nullableDate())
                                              : TPeriodRules::ToTyped(kind, typed, otherBox->nullableDate());
        // The other box is written before the kind is switched: changing the index runs
        // cbPeriodChange(), which reads both boxes to work out the bounds.
        otherBox->setNullableDate(start ? edit.bounds.to : edit.bounds.from);
        if (edit.kind != kind)
            cbPeriod->setCurrentIndex(edit.kind);
        // If switching the kind has already applied these bounds, they match here and a second
        // reload is avoided. If the kind stayed the same, this is the call that applies the typed
        // period.
        if (dmDataManager && (dmDataManager->PeriodFrom() != edit.bounds.from ||
                              dmDataManager->PeriodTo() != edit.bounds.to)) {
            TWaitCursor wait;
            dmDataManager->SetPeriod(edit.bounds.from, edit.bounds.to);
        }
    }
    StorePeriodBoxes();
    otherDetached = false;
}

void TfrmMain::cbWorkDateChange() {
    const QDate date = cbWorkDate->nullableDate();
    if (date.isValid())
        m_variables.Session().SetWorkDate(date);
    else
        ShowWorkDate();  // the work date cannot be empty
}

void TfrmMain::ShowWorkDate() {
    const QDate workDate = m_variables.Session().WorkDate();
    // An invalid session date is displayed as today's date; this changes only the box, not the
    // session.
    cbWorkDate->setNullableDate(workDate.isValid() ? workDate : QDate::currentDate());
}

void TfrmMain::FillMainCurrencies() {
    // Both clear() and the first addItem() move the current index, and with the handler active
    // each of those steps could switch the main currency of the file.
    m_currencyHandler = false;
    cbMainCurrency->clear();
    if (DataOpen()) {
        TQueryModel& currencies = dmDataManager->tbCurrencies();
        for (int row = 0; row < currencies.RowCount(); ++row)
            cbMainCurrency->addItem(currencies.Value(row, QStringLiteral("FULL_TITLE")).toString(),
                                    currencies.Value(row, QStringLiteral("CODE")));
    }
    // Starting from -1 makes the selection below a real change even when the match is at index 0,
    // so cbMainCurrencyChange() runs and sets up the footers. If no code matches, the box stays
    // without a selection and the handler does not run.
    cbMainCurrency->setCurrentIndex(-1);
    m_currencyHandler = true;
    // The stored main currency, found without regard to case; switching to it gives the
    // footers the currency's symbol from the start.
    const QString code = m_variables.MainCurrencyCode();
    for (int i = 0; i < cbMainCurrency->count(); ++i) {
        if (cbMainCurrency->itemData(i).toString().compare(code, Qt::CaseInsensitive) == 0) {
            cbMainCurrency->setCurrentIndex(i);
            break;
        }
    }
}

void TfrmMain::cbMainCurrencyChange() {
    const QString code = cbMainCurrency->currentData().toString();
    if (code.isEmpty() || !DataOpen())
        return;
    // Choosing the currency that is main already (the window's show step does) changes no
    // amount: nothing is written or re-read, the footers only take its symbol.
    const QString mainNow = dmDataManager->GetMainCurrency().Code;
    if (mainNow.compare(code, Qt::CaseInsensitive) == 0) {
        // The code is stored as the database spells it, since the match above ignores case and the
        // box may hold another spelling.
        m_variables.SetMainCurrencyCode(mainNow);
    } else {
        TWaitCursor wait;
        try {
            dmDataManager->SetMainCurrency(code);
        } catch (const DbError&) {
            // A file that cannot be written (read-only, damaged) keeps its main currency.
            if (TErrorHandler* handler = TErrorHandler::Instance())
                handler->HandleException(std::current_exception());
        }
        // The lists are read again even after a failed switch, so they show what the file holds
        // now.
        for (TQueryModel* list :
             {&dmDataManager->tbIncomings(), &dmDataManager->tbOutcomings(), &dmDataManager->tbAccounts()})
            list->Requery();  // keeps the current row
    }
    // The currency is asked for again and not taken from the box, because the switch may have
    // failed; the footers then keep the symbol of the currency that is really in force.
    MainCurrency = dmDataManager->GetMainCurrency();
    // One arg() call fills both %1 places, the part for positive and the part for negative
    // amounts: the symbol "$" gives ",0.00 $;-,0.00 $". Without a main currency the previous
    // format stays.
    if (!MainCurrency.Code.isEmpty())
        ApplyFooterFormat(QStringLiteral(",0.00 %1;-,0.00 %1").arg(MainCurrency.ShortTitle));
}

void TfrmMain::ApplyFooterFormat(const QString& format) {
    for (TDataGrid* grid : {dbgIncomings, dbgOutcomings, dbgAccounts}) {
        grid->SetFooterFormat(format);
        grid->GridModel()->RefreshFooters();
    }
}

// ---------------------------------------------------------------------------------------
// Keys

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // "+" and "-" are recognised by their text, so the number pad and the main keys both work.
    // Returning true keeps the key from the tree view, which would otherwise expand or collapse
    // the current row.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->text() == QLatin1String("+")) {
            aAddIncoming->trigger();
            return true;
        }
        if (key->text() == QLatin1String("-")) {
            aAddOutcoming->trigger();
            return true;
        }
        // Delete removes the selected rows of the grid, as its "Удалить" button does (a
        // disabled command does nothing).
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            // The key acts on the grid it was pressed in. For any other watched object this stays
            // null and the event goes on to the base class.
            QAction* remove = watched == dbgIncomings->View()    ? aDeleteIncoming
                              : watched == dbgOutcomings->View() ? aDeleteOutcoming
                              : watched == dbgAccounts->View()   ? aDeleteAccount
                                                                 : nullptr;
            if (remove) {
                remove->trigger();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Handles the same two keys when the focus is outside the grids. Only presses that the focused
// control ignored arrive here, so typing a minus into an edit box that accepts it adds no
// operation.
void TfrmMain::keyPressEvent(QKeyEvent* event) {
    if (event->text() == QLatin1String("+"))
        aAddIncoming->trigger();
    else if (event->text() == QLatin1String("-"))
        aAddOutcoming->trigger();
    else
        QMainWindow::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------
// Recent databases

QAction* TfrmMain::MakeRecentEntry(const QString& path) {
    auto* entry = new QAction(MenuCaption(path), this);
    entry->setData(path);
    // The path is read from the action when it fires, not from its caption, where ampersands are
    // doubled. The window is the parent of the entry, so entries still present when it closes are
    // destroyed with it.
    connect(entry, &QAction::triggered, this, [this, entry] { SwitchToDatabase(entry->data().toString()); });
    return entry;
}

// The entries of RecentDBFiles; a file that does not exist is shown disabled.
void TfrmMain::BuildRecentMenu() {
    // A destroyed QAction removes itself from the menus that show it, so no dangling items remain
    // in menuSwitchDB until RebuildRecentMenu() fills it again.
    qDeleteAll(m_recentEntries);
    m_recentEntries.clear();
    for (const QString& path : m_variables.RecentDBFiles()) {
        QAction* entry = MakeRecentEntry(path);
        entry->setEnabled(QFileInfo(path).isFile());
        m_recentEntries.append(entry);
    }
    RebuildRecentMenu();
}

// "Выбрать БД...", then the entries in list order, the first preceded by a separator.
void TfrmMain::RebuildRecentMenu() {
    const QList<QAction*> current = menuSwitchDB->actions();
    for (QAction* action : current) {
        // aOpenDB keeps its place at the top, and everything else is taken out and added back in
        // order.
        if (action == aOpenDB)
            continue;
        menuSwitchDB->removeAction(action);
        // Each rebuild adds a new separator, so the old one is deleted or they would pile up.
        // Recent entries are only removed from the menu, because m_recentEntries still holds them
        // and they are added again below.
        if (action->isSeparator() && !m_recentEntries.contains(action))
            action->deleteLater();
    }
    if (m_recentEntries.isEmpty())
        return;
    menuSwitchDB->addSeparator();
    menuSwitchDB->addActions(m_recentEntries);
}

QStringList TfrmMain::RecentMenuPaths() const {
    QStringList paths;
    for (QAction* action : menuSwitchDB->actions()) {
        if (action != aOpenDB && !action->isSeparator())
            paths.append(action->data().toString());
    }
    return paths;
}

void TfrmMain::AddToRecentDBFiles() {
    UpdateCaption();
    const QString dbName = m_variables.DBName();
    QStringList files = m_variables.RecentDBFiles();
    // Keep the entries tied to the list even if it was changed behind the menu's back.
    if (files.size() != m_recentEntries.size()) {
        m_variables.SetRecentDBFiles(files);
        BuildRecentMenu();
    }
    const qsizetype position = files.indexOf(dbName);
    if (position >= 0) {
        // The paths and their actions are moved in step, so index i means the same file in both
        // lists. Reopening the third of A, B, C gives C, A, B in each.
        files.move(position, 0);
        m_recentEntries.move(position, 0);
    } else {
        files.prepend(dbName);
        m_recentEntries.prepend(MakeRecentEntry(dbName));
        // One new entry can exceed the limit by one at most if the list was within it before, so
        // dropping one is enough: with a limit of 5, the sixth goes. The matching action is
        // deleted as well, which takes it out of the menu.
        if (files.size() > m_variables.MaxRecentDBFiles()) {
            files.removeLast();
            delete m_recentEntries.takeLast();
        }
    }
    m_variables.SetRecentDBFiles(files);
    RebuildRecentMenu();
}

void TfrmMain::UpdateCaption() {
    const QString userName = m_variables.Session().UserName();
    if (userName.isEmpty()) {
        setWindowTitle(kApplicationTitle);
        return;
    }
    // For the file /data/home.db and the user admin the brackets read "[home.db / admin]". Passing
    // all three values in one arg() call matters: a "%2" inside a file name is then left as it is
    // and not replaced.
    setWindowTitle(QStringLiteral("%1 [%2 / %3]")
                       .arg(kApplicationTitle, QFileInfo(m_variables.DBName()).fileName(), userName) +
                   // A file that cannot be written says so where the user looks first.
                   (dmDataManager && dmDataManager->IsOpen() && dmDataManager->IsReadOnly()
                        ? QStringLiteral(" — только чтение")
                        : QString()));
}

// ---------------------------------------------------------------------------------------
// Creation, showing and closing

bool TfrmMain::InitializeSession(bool chooseDatabase) {
    // Cancelling either dialog ends here with false, before the recent files or the UI manager
    // have been touched.
    if (chooseDatabase && !ShowSelectDBDialog(m_variables, this))
        return false;
    if (!ShowLoginDialog(m_variables, this))
        return false;
    // The entries are built first, because AddToRecentDBFiles() moves the current database to the
    // front of both the list and the actions that belong to it.
    BuildRecentMenu();
    AddToRecentDBFiles();
    if (UIManager)
        UIManager->SetMainForm(this);
    return true;
}

void TfrmMain::showEvent(QShowEvent* event) {
    // A window gets a show event each time it is shown again after being hidden. Only the first
    // one restores the placement and binds the data; later ones just refresh the caption and the
    // work date.
    const bool first = !m_placementRestored;
    if (first) {
        m_placementRestored = true;
        // Without a stored placement the window is fitted to the screen and centred. This precedes
        // restoreState(), so the toolbars are arranged in a window of its final size.
        if (!TWindowPlacement::Restore(*this, m_variables.UserKey())) {
            TWindowPlacement::FitToScreen(*this, kFirstSize);
            TWindowPlacement::CenterOnScreen(*this);
        }
        const QString state = m_variables.UserKey()
                                  .subKey(kWindowKey + QStringLiteral("/bmMainForm"))
                                  .readString(QStringLiteral("State"));
        if (!state.isEmpty())
            restoreState(QByteArray::fromBase64(state.toLatin1()));
    }
    UpdateCaption();
    ShowWorkDate();
    QMainWindow::showEvent(event);
    if (!first)
        return;
    // Forces the pending layout now, because ApplyStoredPanelSizes() divides the splitters' actual
    // sizes, which are not settled before the layout has run.
    if (layout())
        layout()->activate();
    ApplyStoredPanelSizes();
    // Raised only after the stored sizes are in place. Until then resizeEvent() must not rescale
    // the panels, and the destructor must not save their sizes.
    m_shown = true;
    BindData();
    // No kind is selected when the stored one was not valid; the period then becomes all time,
    // applied through the usual handler now that the grids are bound.
    if (!TPeriodRules::IsValidKind(cbPeriod->currentIndex()))
        SetPeriodKind(TPeriodRules::kAllTime);
    dbgOutcomings->View()->setFocus();
    dbgIncomings->View()->setFocus();
    dbgAccounts->View()->setFocus();
    // The menu checks are copied from the grids only now, because BindData() has just restored the
    // layouts that decide whether the group panels are visible.
    miIncomingsGrouping->setChecked(dbgIncomings->GroupPanelVisible());
    miOutcomingsGrouping->setChecked(dbgOutcomings->GroupPanelVisible());
    miAccountsGrouping->setChecked(dbgAccounts->GroupPanelVisible());
    UpdateActions();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    SaveGridLayouts();
    // A window that never restored its placement has nothing worth saving and would replace the
    // user's stored position.
    if (m_placementRestored)
        TWindowPlacement::Save(*this, m_variables.UserKey());
    QMainWindow::closeEvent(event);
    // Listeners hear of the closing only when the base class has let the event through; a refused
    // close emits nothing.
    if (event->isAccepted())
        emit Closed();
}

// ---------------------------------------------------------------------------------------
// Session commands

void TfrmMain::SwitchToDatabase(const QString& path) {
    const QString previous = m_variables.DBName();
    // The name is set before the login because the dialog learns which database to use from
    // m_variables. If the login is cancelled, the previous name is put back and the database that
    // is open stays in use.
    m_variables.SetDBName(path);
    if (!ShowLoginDialog(m_variables, this)) {
        m_variables.SetDBName(previous);
        UpdateCaption();
        return;
    }
    if (dmDataManager)
        dmDataManager->ReopenDatabase();
    // Comes after the successful login, so a file that the user failed to enter does not move to
    // the front of the recent list.
    AddToRecentDBFiles();
}

void TfrmMain::aOpenDBExecute() {
    const QString path = TDatabaseFiles::ChooseExisting(m_variables, this);
    if (path.isEmpty())
        return;
    SwitchToDatabase(path);
}

void TfrmMain::aReloginExecute() {
    if (!ShowLoginDialog(m_variables, this))
        return;
    if (dmDataManager)
        dmDataManager->ReopenDatabase();
    AddToRecentDBFiles();
}

void TfrmMain::aCreateNewDBExecute() {
    const QString path = TDatabaseFiles::ChooseNew(m_variables, this);
    if (path.isEmpty())
        return;
    // The file is created while the current database is still open, so if creation fails the user
    // goes on working with the old one.
    if (!TDatabaseFiles::Create(m_variables, path))
        return;
    if (dmDataManager)
        dmDataManager->CloseDatabase();
    // OpenDatabase() takes no path, so the new name has to be in m_variables before it is called.
    m_variables.SetDBName(path);
    if (dmDataManager) {
        dmDataManager->OpenDatabase();
        // The new file is used by its creator, the file's administrator, without a login.
        StartSessionAs(m_variables.Session(), dmDataManager->Connection(), kDatabaseCreatorId);
        // The lists were opened before the session changed to the new user, so the filters are
        // applied once more afterwards.
        dmDataManager->ApplyFilters();
    }
    AddToRecentDBFiles();
}

void TfrmMain::aExitExecute() {
    // Leaving through close() runs closeEvent(), so the grid layouts and the window placement are
    // saved just as with the title bar button.
    close();
}
