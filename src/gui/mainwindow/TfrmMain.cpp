#include "gui/mainwindow/TfrmMain.h"

#include "core/app/AppInfo.h"
#include "core/app/TVariables.h"
#include "core/data/TPeriodRules.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbError.h"
#include "core/operations/TBatchService.h"
#include "gui/mainwindow/TBatchCommands.h"
#include "gui/mainwindow/TUIManager.h"
#include "gui/mainwindow/TdmActionManager.h"
#include "gui/operations/OperationDialogs.h"
#include "gui/references/ReferenceBooks.h"
#include "gui/references/TfrmArticlesRef.h"
#include "gui/session/TDatabaseFiles.h"
#include "gui/session/TSessionDialogs.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TDataGrid.h"
#include "gui/support/TErrorHandler.h"
#include "gui/support/TGridExport.h"
#include "gui/support/THelp.h"
#include "gui/support/TWaitCursor.h"
#include "gui/support/TWindowPlacement.h"
#include "gui/templates/ShowReference.h"
#include "gui/widgets/TDateEdit.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

TfrmMain* frmMain = nullptr;

static void InitMainWindowResources() {
    Q_INIT_RESOURCE(mainwindow);
}

namespace {

// A path as a menu caption: '&' would otherwise mark a mnemonic.
QString MenuCaption(const QString& path) {
    QString caption = path;
    caption.replace(u'&', QStringLiteral("&&"));
    return caption;
}

QIcon Image(const char* name) {
    return QIcon(QStringLiteral(":/main/%1.svg").arg(QString::fromLatin1(name)));
}

// Adds the groups of items to a menu, a separator line between two groups.
void AddGroups(QMenu* menu, std::initializer_list<QList<QAction*>> groups) {
    bool first = true;
    for (const QList<QAction*>& group : groups) {
        if (!first)
            menu->addSeparator();
        first = false;
        menu->addActions(group);
    }
}

constexpr int kDesignAccountsHeight = 189;
constexpr int kHelpAccounts = 1000;
constexpr int kHelpIncomings = 2000;
constexpr int kHelpOutcomings = 3000;

const QString kWindowKey = QStringLiteral("TfrmMain/frmMain");
// The window's size when it opens for the first time, where the screen has room for it.
constexpr QSize kFirstSize(1100, 760);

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
    m_actions = dmActionManager;
    if (!m_actions) {
        m_actions = new TdmActionManager(m_variables, this);
        m_ownActions = true;
    }
    m_rules = new TActionRules(this);
    BuildActions();
    BuildMenus();
    BuildToolbars();
    BuildPanels();
    BuildPopupMenus();
    BuildRules();

    // Period boxes as stored, without applying them (the data module opens with them).
    const int kind = m_variables.Period();
    cbPeriod->setCurrentIndex(TPeriodRules::IsValidKind(kind) ? kind : -1);
    cbPeriodFrom->setNullableDate(m_variables.PeriodFrom());
    cbPeriodTo->setNullableDate(m_variables.PeriodTo());
    cbPeriodFrom->setEnabled(m_variables.PeriodFrom().isValid() && kind != TPeriodRules::kAllTime);
    cbPeriodTo->setEnabled(m_variables.PeriodTo().isValid() && kind != TPeriodRules::kAllTime);
    ShowWorkDate();

    BuildReportMenu(menuBar());
    const QString appPath = m_variables.AppPath();
    m_graphIndex = TDefinitionIndex::Read(appPath + QStringLiteral("graphs"), QStringLiteral("*.gr"));
    for (const TDefinitionIndex::Entry& entry : m_graphIndex) {
        const int list = entry.group == QLatin1String("ACCOUNTS")    ? 0
                         : entry.group == QLatin1String("INCOMINGS")  ? 1
                         : entry.group == QLatin1String("OUTCOMINGS") ? 2
                                                                      : -1;
        if (list >= 0)
            m_graphLists[list].append(entry);
    }

    connect(&m_variables.Session(), &TSession::UserChanged, this, &TfrmMain::UpdateCaption);
    connect(&m_variables.Session(), &TSession::WorkDateChanged, this, &TfrmMain::ShowWorkDate);
    UpdateCaption();
    // Last: the handlers of the period boxes.
    m_periodHandlers = true;
}

TfrmMain::~TfrmMain() {
    if (m_shown) {
        TRegistryKey& key = m_variables.UserKey();
        const QList<int> widths = Splitter->sizes();
        if (widths.value(1) > 0)
            key.writeDouble(QStringLiteral("WidthRatio"), double(widths.value(0)) / double(widths.value(1)));
        key.writeInt(QStringLiteral("AccountPanelHeight"), plAccounts->height());
        key.subKey(kWindowKey + QStringLiteral("/bmMainForm"))
            .writeString(QStringLiteral("State"), QString::fromLatin1(saveState().toBase64()));
    }
    if (frmMain == this)
        frmMain = nullptr;
}

// ---------------------------------------------------------------------------------------
// Actions

QAction* TfrmMain::MakeAction(const char* name, const QString& caption, const char* image, const QString& hint) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (image)
        action->setIcon(Image(image));
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    return action;
}

void TfrmMain::BuildActions() {
    aExit = MakeAction("aExit", QStringLiteral("Выход"), "exit");
    aExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    aExit->setShortcutContext(Qt::ApplicationShortcut);
    connect(aExit, &QAction::triggered, this, &TfrmMain::aExitExecute);
    aOpenDB = MakeAction("aOpenDB", QStringLiteral("Выбрать БД..."), "folder-open", QStringLiteral("Открыть базу данных"));
    connect(aOpenDB, &QAction::triggered, this, &TfrmMain::aOpenDBExecute);
    aCreateNewDB = MakeAction("aCreateNewDB", QStringLiteral("Создать БД..."), "database");
    connect(aCreateNewDB, &QAction::triggered, this, &TfrmMain::aCreateNewDBExecute);
    aRelogin = MakeAction("aRelogin", QStringLiteral("Войти под другим именем..."), "users");
    connect(aRelogin, &QAction::triggered, this, &TfrmMain::aReloginExecute);
    // The import of first-generation files is not part of this version yet.
    aFillDBFrom_VLN_1_0 = MakeAction("aFillDBFrom_VLN_1_0", QStringLiteral("Перенести данные из Velunor Lite 1.0..."));
    aFillDBFrom_VLN_1_0->setEnabled(false);

    aArticles = MakeAction("aArticles", QStringLiteral("Статьи..."), "article");
    connect(aArticles, &QAction::triggered, this, [] {
        if (!DataOpen())
            return;
        qint64 recordId = 0;
        ShowReference<TfrmArticlesRef>(recordId);
    });
    aContractors = MakeAction("aContractors", QStringLiteral("Контрагенты..."), "contractor");
    connect(aContractors, &QAction::triggered, this, [this] {
        if (DataOpen())
            ShowContractorsBook(this);
    });
    aMeasures = MakeAction("aMeasures", QStringLiteral("Единицы измерений..."), "measure");
    connect(aMeasures, &QAction::triggered, this, [this] {
        if (DataOpen())
            ShowMeasuresBook(this);
    });
    aItems = MakeAction("aItems", QStringLiteral("Товары / виды работ"), "item");
    connect(aItems, &QAction::triggered, this, [this] {
        if (DataOpen())
            ShowItemsBook(this);
    });

    auto dialog = [this](QAction* action, TOperationDialogKind kind) {
        connect(action, &QAction::triggered, this, [this, kind] {
            if (DataOpen())
                OpenOperationDialog(kind, this);
        });
    };
    aCurrencyExchange = MakeAction("aCurrencyExchange", QStringLiteral("Обмен валюты..."), "exchange");
    dialog(aCurrencyExchange, TOperationDialogKind::CurrencyExchange);
    aTransfer = MakeAction("aTransfer", QStringLiteral("Перенос средств..."), "transfer");
    dialog(aTransfer, TOperationDialogKind::Transfer);

    // The commands of the two lists.
    struct ListActions {
        QAction** add;
        QAction** copy;
        QAction** repeat;
        QAction** edit;
        QAction** del;
        QAction** date;
        QAction** account;
        QAction** debt;
        QAction** retDebt;
    };
    for (bool incomings : {true, false}) {
        const ListActions a = incomings ? ListActions{&aAddIncoming, &aAddCopyIncoming, &aRepeatSelectedIncomings,
                                                      &aEditIncoming, &aDeleteIncoming, &aSetIncomingsDate,
                                                      &aSetIncomingsAccount, &aAddDebtIncoming, &aAddRetDebtIncoming}
                                        : ListActions{&aAddOutcoming, &aAddCopyOutcoming, &aRepeatSelectedOutcomings,
                                                      &aEditOutcoming, &aDeleteOutcoming, &aSetOutcomingsDate,
                                                      &aSetOutcomingsAccount, &aAddDebtOutcoming,
                                                      &aAddRetDebtOutcoming};
        const char* const names[] = {
            incomings ? "aAddIncoming" : "aAddOutcoming",
            incomings ? "aAddCopyIncoming" : "aAddCopyOutcoming",
            incomings ? "aRepeatSelectedIncomings" : "aRepeatSelectedOutcomings",
            incomings ? "aEditIncoming" : "aEditOutcoming",
            incomings ? "aDeleteIncoming" : "aDeleteOutcoming",
            incomings ? "aSetIncomingsDate" : "aSetOutcomingsDate",
            incomings ? "aSetIncomingsAccount" : "aSetOutcomingsAccount",
            incomings ? "aAddDebtIncoming" : "aAddDebtOutcoming",
            incomings ? "aAddRetDebtIncoming" : "aAddRetDebtOutcoming",
        };
        *a.add = MakeAction(names[0], incomings ? QStringLiteral("Новый доход...") : QStringLiteral("Новый расход..."),
                            incomings ? "income-add" : "outcome-add");
        *a.copy = MakeAction(names[1], QStringLiteral("Повторить..."), "repeat");
        *a.repeat = MakeAction(names[2], QStringLiteral("Повторить выделенное..."));
        *a.edit = MakeAction(names[3], QStringLiteral("Редактировать..."), "edit");
        *a.del = MakeAction(names[4], QStringLiteral("Удалить"), "delete");
        *a.date = MakeAction(names[5], QStringLiteral("Изменить дату..."), "date");
        *a.account = MakeAction(names[6], QStringLiteral("Изменить счет..."));
        *a.debt = MakeAction(names[7], QStringLiteral("Новый займ..."), incomings ? "debt-in" : "debt-out");
        *a.retDebt = MakeAction(names[8], QStringLiteral("Возврат займа..."));
        QAction*& hide = incomings ? aHideInTransfers : aHideOutTransfers;
        hide = MakeAction(incomings ? "aHideInTransfers" : "aHideOutTransfers", QStringLiteral("Без переводов"),
                          nullptr,
                          QStringLiteral("Не показывать переводы между счетами и обмен валют: ни в списке, ни в "
                                         "группах, ни в итоге"));
        hide->setCheckable(true);
        connect(hide, &QAction::toggled, this, [this, incomings](bool on) {
            if (!dmDataManager)
                return;
            TWaitCursor wait;
            dmDataManager->SetTransfersHidden(incomings, on);
            if (DataOpen())
                (incomings ? dbgIncomings : dbgOutcomings)->ShowCurrentRow();
        });
        const QString category = incomings ? QStringLiteral("Incomings") : QStringLiteral("Outcomings");
        for (QAction** action : {a.add, a.copy, a.repeat, a.edit, a.del, a.date, a.account, a.debt, a.retDebt})
            (*action)->setProperty("category", category);

        connect(*a.add, &QAction::triggered, this,
                [this, incomings] { RunListCommand(incomings, [this, incomings] { return TBatchCommands::New(this, incomings); }); });
        connect(*a.edit, &QAction::triggered, this, [this, incomings] {
            RunListCommand(incomings, [this, incomings] {
                const std::optional<TOperationRowRef> current = CurrentOperation(incomings);
                return TBatchCommands::Edit(this, incomings, current ? &*current : nullptr);
            });
        });
        connect(*a.copy, &QAction::triggered, this, [this, incomings] {
            RunListCommand(incomings, [this, incomings] {
                const std::optional<TOperationRowRef> current = CurrentOperation(incomings);
                return TBatchCommands::Repeat(this, incomings, current ? &*current : nullptr);
            });
        });
        connect(*a.repeat, &QAction::triggered, this, [this, incomings] {
            RunListCommand(incomings, [this, incomings] {
                return TBatchCommands::RepeatSelected(this, incomings, SelectedOperations(incomings));
            });
        });
        connect(*a.del, &QAction::triggered, this, [this, incomings] {
            RunListCommand(incomings,
                           [this, incomings] { return TBatchCommands::Delete(this, incomings, SelectedOperations(incomings)); });
        });
        connect(*a.date, &QAction::triggered, this, [this, incomings] {
            RunListCommand(incomings,
                           [this, incomings] { return TBatchCommands::SetDate(this, incomings, SelectedOperations(incomings)); });
        });
        connect(*a.account, &QAction::triggered, this, [this, incomings] {
            RunListCommand(incomings, [this, incomings] {
                return TBatchCommands::SetAccount(this, incomings, SelectedOperations(incomings));
            });
        });
        dialog(*a.debt, incomings ? TOperationDialogKind::DebtIncoming : TOperationDialogKind::DebtOutcoming);
        dialog(*a.retDebt, incomings ? TOperationDialogKind::RetDebtIncoming : TOperationDialogKind::RetDebtOutcoming);
    }

    aDeleteAccount = MakeAction("aDeleteAccount", QStringLiteral("Удалить"), "delete");
    aDeleteAccount->setProperty("category", QStringLiteral("Accounts"));
    connect(aDeleteAccount, &QAction::triggered, this, [this] {
        if (!DataOpen())
            return;
        TQueryModel& accounts = dmDataManager->tbAccounts();
        const qint64 id = accounts.CurrentId();
        if (id > 0 && DeleteAccount(this, id))
            accounts.Requery();
    });
}

// The enabling rules, evaluated whenever the program is idle.
void TfrmMain::BuildRules() {
    const TSession& v = m_variables.Session();
    auto create = [&v] { return ListCommandAllowed(TListCommand::New, v); };
    auto modify = [&v] { return ListCommandAllowed(TListCommand::Edit, v); };
    auto remove = [&v] { return ListCommandAllowed(TListCommand::Delete, v); };
    auto selected = [this](bool incomings) {
        TDataGrid* grid = incomings ? dbgIncomings : dbgOutcomings;
        return grid->View()->selectionModel() && grid->View()->selectionModel()->hasSelection();
    };
    auto available = [create](TOperationDialogKind kind) {
        return [create, kind] { return create() && OperationDialogAvailable(kind); };
    };
    for (QAction* action : {aAddIncoming, aAddOutcoming})
        m_rules->Add(action, create);
    m_rules->Add(aTransfer, available(TOperationDialogKind::Transfer));
    m_rules->Add(aCurrencyExchange, available(TOperationDialogKind::CurrencyExchange));
    m_rules->Add(aAddDebtIncoming, available(TOperationDialogKind::DebtIncoming));
    m_rules->Add(aAddRetDebtIncoming, available(TOperationDialogKind::RetDebtIncoming));
    m_rules->Add(aAddDebtOutcoming, available(TOperationDialogKind::DebtOutcoming));
    m_rules->Add(aAddRetDebtOutcoming, available(TOperationDialogKind::RetDebtOutcoming));
    for (bool incomings : {true, false}) {
        // Repeating and removing need a selected row.
        m_rules->Add(incomings ? aAddCopyIncoming : aAddCopyOutcoming,
                     [create, selected, incomings] { return create() && selected(incomings); });
        m_rules->Add(incomings ? aRepeatSelectedIncomings : aRepeatSelectedOutcomings,
                     [create, selected, incomings] { return create() && selected(incomings); });
        m_rules->Add(incomings ? aDeleteIncoming : aDeleteOutcoming,
                     [remove, selected, incomings] { return remove() && selected(incomings); });
    }
    for (QAction* action : {aEditIncoming, aEditOutcoming, aSetIncomingsDate, aSetOutcomingsDate,
                            aSetIncomingsAccount, aSetOutcomingsAccount})
        m_rules->Add(action, modify);
}

void TfrmMain::UpdateActions() {
    m_rules->Update();
    m_actions->Rules().Update();
}

// ---------------------------------------------------------------------------------------
// Menus and toolbars

void TfrmMain::BuildMenus() {
    TdmActionManager& am = *m_actions;
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("bmMainFormBar1"));
    bar->setWindowTitle(QStringLiteral("Главное меню"));

    auto menu = [bar](const char* name, const QString& title) {
        QMenu* m = bar->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        m->setToolTipsVisible(true);
        return m;
    };
    menuService = menu("menuService", QStringLiteral("Сервис"));
    menuReferences = menu("menuReferences", QStringLiteral("Справочники"));
    menuAccounts = menu("menuAccounts", QStringLiteral("Счета"));
    menuIncomings = menu("menuIncomings", QStringLiteral("Доходы"));
    menuOutcomings = menu("menuOutcomings", QStringLiteral("Расходы"));
    menuReports = menu("bsiReports", QStringLiteral("Отчеты"));
    menuHelp = menu("menuHelp", QStringLiteral("Справка"));

    menuService->addActions({am.actEditSettings, am.aUsers});
    menuService->addSeparator();
    menuService->addActions({aCreateNewDB, am.actCompactDB, am.actBackupDB, am.actRecoveryDB, am.actClearDB});
    menuService->addSeparator();
    menuService->addActions({aFillDBFrom_VLN_1_0, am.actExport});
    menuService->addSeparator();
    menuSwitchDB = menuService->addMenu(QStringLiteral("Переключиться на другую БД"));
    menuSwitchDB->setObjectName(QStringLiteral("menuSwitchDB"));
    menuSwitchDB->addAction(aOpenDB);
    menuService->addSeparator();
    menuService->addActions({aRelogin, aExit});

    AddGroups(menuReferences, {{am.actEditCurrencies, aMeasures, aArticles, aContractors, aItems},
                               {am.actIncomingsReference, am.actOutcomingReference}});

    m_accReports = new QMenu(QStringLiteral("Отчеты по счетам"), this);
    m_inReports = new QMenu(QStringLiteral("Отчеты по доходам"), this);
    m_outReports = new QMenu(QStringLiteral("Отчеты по расходам"), this);

    AddGroups(menuAccounts, {{aCurrencyExchange, aTransfer},
                             {am.actAddAccount, am.actEditAccount, aDeleteAccount, am.actRecalc},
                             {am.actAccountsReport, am.aAccountsGraph}});
    menuAccounts->addMenu(m_accReports);
    AddGroups(menuIncomings, {{aAddIncoming, aAddCopyIncoming, aEditIncoming, aDeleteIncoming},
                              {aAddDebtIncoming, aAddRetDebtIncoming},
                              {am.actAddIncomingFromReference, am.actAddIncomingToReference},
                              {am.actIncomingsReport, am.aIncomingsGraph}});
    menuIncomings->addMenu(m_inReports);
    AddGroups(menuOutcomings, {{aAddOutcoming, aAddCopyOutcoming, aEditOutcoming, aDeleteOutcoming},
                               {aAddDebtOutcoming, aAddRetDebtOutcoming},
                               {am.actAddOutcomingFromReference, am.actAddOutcomingToReference},
                               {am.actOutcomingsReport, am.aOutcomingsGraph}});
    menuOutcomings->addMenu(m_outReports);
    AddGroups(menuHelp, {{am.actContents}, {am.aShowHint}, {am.actCheckUpdate, am.actProductSite}, {am.actAbout}});
}

void TfrmMain::BuildToolbars() {
    bmMainFormBar2 = addToolBar(QStringLiteral("Фильтр"));
    bmMainFormBar2->setObjectName(QStringLiteral("bmMainFormBar2"));
    bmMainFormBar3 = addToolBar(QStringLiteral("Умолчания"));
    bmMainFormBar3->setObjectName(QStringLiteral("bmMainFormBar3"));
    for (QToolBar* bar : {bmMainFormBar2, bmMainFormBar3}) {
        bar->setIconSize(QSize(16, 16));
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    auto caption = [](const QString& text, QWidget* parent) {
        auto* label = new QLabel(text, parent);
        label->setContentsMargins(6, 0, 4, 0);
        return label;
    };
    auto dateBox = [](const char* name, QWidget* parent) {
        auto* box = new TDateEdit(parent);
        box->setObjectName(QString::fromLatin1(name));
        // A bound counts once it is typed whole or picked, not at every keystroke.
        box->setKeyboardTracking(false);
        box->setMinimumWidth(110);
        return box;
    };

    cbPeriod = new QComboBox(bmMainFormBar2);
    cbPeriod->setObjectName(QStringLiteral("cbPeriod"));
    cbPeriod->addItems({QStringLiteral("День"), QStringLiteral("Неделя"), QStringLiteral("Месяц"),
                        QStringLiteral("Год"), QStringLiteral("Произвольно"), QStringLiteral("Все время")});
    cbPeriod->setMinimumWidth(120);
    cbPeriodFrom = dateBox("cbPeriodFrom", bmMainFormBar2);
    cbPeriodTo = dateBox("cbPeriodTo", bmMainFormBar2);
    bmMainFormBar2->addWidget(caption(QStringLiteral("Период"), bmMainFormBar2));
    bmMainFormBar2->addWidget(cbPeriod);
    bmMainFormBar2->addWidget(caption(QStringLiteral("с"), bmMainFormBar2));
    bmMainFormBar2->addWidget(cbPeriodFrom);
    bmMainFormBar2->addWidget(caption(QStringLiteral("по"), bmMainFormBar2));
    bmMainFormBar2->addWidget(cbPeriodTo);

    cbWorkDate = dateBox("cbWorkDate", bmMainFormBar3);
    cbMainCurrency = new QComboBox(bmMainFormBar3);
    cbMainCurrency->setObjectName(QStringLiteral("cbMainCurrency"));
    // As wide as the longest currency name it lists.
    cbMainCurrency->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbMainCurrency->setMinimumContentsLength(16);
    cbMainCurrency->setMaxVisibleItems(7);
    bmMainFormBar3->addWidget(caption(QStringLiteral("Рабочая дата"), bmMainFormBar3));
    bmMainFormBar3->addWidget(cbWorkDate);
    bmMainFormBar3->addSeparator();
    bmMainFormBar3->addWidget(caption(QStringLiteral("Основная валюта"), bmMainFormBar3));
    bmMainFormBar3->addWidget(cbMainCurrency);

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
    connect(cbMainCurrency, &QComboBox::currentIndexChanged, this, [this] {
        if (m_currencyHandler)
            cbMainCurrencyChange();
    });
}

QToolButton* TfrmMain::MakeReportButton(const char* name, QAction* report) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QStringLiteral("Отчет"));
    button->setIcon(Image("report"));
    button->setToolTip(report->toolTip());
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, report, &QAction::trigger);
    return button;
}

QWidget* TfrmMain::MakePanel(const QString& name, const QString& title, const QColor& color, QToolBar*& toolbar,
                             TDataGrid*& grid) {
    auto* panel = new QWidget(this);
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
    layout->addWidget(grid, 1);
    return panel;
}

void TfrmMain::BuildPanels() {
    TdmActionManager& am = *m_actions;
    plIncomings = MakePanel(QStringLiteral("plIncomings"), QStringLiteral("Доходы"), QColor(0x40, 0x80, 0x40),
                            tbIncomings, dbgIncomings);
    plOutcomings = MakePanel(QStringLiteral("plOutcomings"), QStringLiteral("Расходы"), QColor(0x80, 0x40, 0x40),
                             tbOutcomings, dbgOutcomings);
    plAccounts = MakePanel(QStringLiteral("plAccounts"), QString(), QColor(), tbAccounts, dbgAccounts);
    tbIncomings->setObjectName(QStringLiteral("tbIncomings"));
    tbOutcomings->setObjectName(QStringLiteral("tbOutcomings"));
    tbAccounts->setObjectName(QStringLiteral("tbAccounts"));
    dbgIncomings->setObjectName(QStringLiteral("dbgIncomings"));
    dbgOutcomings->setObjectName(QStringLiteral("dbgOutcomings"));
    dbgAccounts->setObjectName(QStringLiteral("dbgAccounts"));

    btnAccReport = MakeReportButton("btnAccReport", am.actAccountsReport);
    btnInReport = MakeReportButton("btnInReport", am.actIncomingsReport);
    btnOutReport = MakeReportButton("btnOutReport", am.actOutcomingsReport);
    btnAccReport->setMenu(m_accReports);
    btnInReport->setMenu(m_inReports);
    btnOutReport->setMenu(m_outReports);

    auto finish = [this](QToolBar* bar, QToolButton* report, int helpContext) {
        bar->addWidget(report);
        auto* spacer = new QWidget(bar);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        bar->addWidget(spacer);
        QAction* help = bar->addAction(Image("help"), QStringLiteral("Справка"));
        connect(help, &QAction::triggered, this, [this, helpContext] { OpenHelp(helpContext); });
        return help;
    };
    // The lists' panels share the window's width: there the commands a picture says well
    // show only it (the tooltip names them), so every command stays on the bar.
    auto picturesOnly = [](QToolBar* bar, const QList<QAction*>& actions) {
        for (QAction* action : actions)
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
                button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    };
    tbAccounts->addActions({am.actAddAccount, am.actEditAccount, aDeleteAccount, am.actRecalc});
    finish(tbAccounts, btnAccReport, kHelpAccounts);
    tbIncomings->addActions({aAddIncoming, aEditIncoming, aDeleteIncoming});
    tbIncomings->addSeparator();
    tbIncomings->addAction(aHideInTransfers);
    picturesOnly(tbIncomings, {aEditIncoming, aDeleteIncoming, finish(tbIncomings, btnInReport, kHelpIncomings)});
    tbOutcomings->addActions({aAddOutcoming, aEditOutcoming, aDeleteOutcoming});
    tbOutcomings->addSeparator();
    tbOutcomings->addAction(aHideOutTransfers);
    picturesOnly(tbOutcomings, {aEditOutcoming, aDeleteOutcoming, finish(tbOutcomings, btnOutReport, kHelpOutcomings)});

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(5);
    Splitter->setChildrenCollapsible(false);
    Splitter->addWidget(plIncomings);
    Splitter->addWidget(plOutcomings);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(5);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(Splitter);
    Splitter1->addWidget(plAccounts);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    setCentralWidget(Splitter1);
    connect(Splitter, &QSplitter::splitterMoved, this, &TfrmMain::RememberPanelWidths);

    for (TDataGrid* grid : {dbgIncomings, dbgOutcomings, dbgAccounts}) {
        grid->View()->installEventFilter(this);
        grid->View()->setContextMenuPolicy(Qt::CustomContextMenu);
    }
    dbgIncomings->SetMultiSelect(true);
    dbgOutcomings->SetMultiSelect(true);
    dbgIncomings->SetRowColors(QColor(0xE0, 0xFF, 0xE0), QColor(0xD0, 0xFF, 0xD0));
    dbgOutcomings->SetRowColors(QColor(0xFF, 0xE0, 0xE0), QColor(0xFF, 0xD0, 0xD0));
    dbgAccounts->SetNegativeInRed(true);
    connect(dbgIncomings, &TDataGrid::RowDoubleClicked, aEditIncoming, &QAction::trigger);
    connect(dbgOutcomings, &TDataGrid::RowDoubleClicked, aEditOutcoming, &QAction::trigger);
    connect(dbgAccounts, &TDataGrid::RowDoubleClicked, am.actEditAccount, &QAction::trigger);
}

void TfrmMain::BuildPopupMenus() {
    TdmActionManager& am = *m_actions;
    auto grouping = [this](QMenu* menu, TDataGrid* grid, const char* name) {
        QAction* item = menu->addAction(QStringLiteral("Группировка"));
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        connect(item, &QAction::toggled, grid, &TDataGrid::SetGroupPanelVisible);
        connect(grid, &TDataGrid::GroupPanelVisibilityChanged, item, &QAction::setChecked);
        return item;
    };
    auto saveAs = [this](QMenu* menu, TDataGrid* grid, const char* name, const QString& title) {
        QAction* item = menu->addAction(Image("save"), QStringLiteral("Сохранить как..."));
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, [this, grid, title] { grid->SaveAs(this, title); });
        return item;
    };

    pmIncomings = new QMenu(this);
    pmIncomings->setObjectName(QStringLiteral("pmIncomings"));
    pmIncomings->addActions({aAddIncoming, aAddCopyIncoming, aRepeatSelectedIncomings, aEditIncoming});
    pmIncomings->addSeparator();
    miIncomingsCopy = pmIncomings->addAction(Image("copy"), QStringLiteral("Копировать"));
    miIncomingsCopy->setObjectName(QStringLiteral("miIncomingsCopy"));
    connect(miIncomingsCopy, &QAction::triggered, this, &TfrmMain::CopySelectedIncomings);
    AddGroups(pmIncomings, {{aDeleteIncoming},
                            {aAddDebtIncoming, aAddRetDebtIncoming},
                            {aSetIncomingsAccount, aSetIncomingsDate},
                            {am.actAddIncomingFromReference, am.actAddIncomingToReference},
                            {}});
    miIncomingsSaveAs = saveAs(pmIncomings, dbgIncomings, "btnIncomingsSaveAs", QStringLiteral("Сохранить доходы как..."));
    pmIncomings->addSeparator();
    miIncomingsGrouping = grouping(pmIncomings, dbgIncomings, "miIncomingsGrouping");

    pmOutcomings = new QMenu(this);
    pmOutcomings->setObjectName(QStringLiteral("pmOutcomings"));
    AddGroups(pmOutcomings, {{aAddOutcoming, aAddCopyOutcoming, aRepeatSelectedOutcomings, aEditOutcoming,
                              aDeleteOutcoming},
                             {aAddDebtOutcoming, aAddRetDebtOutcoming},
                             {aSetOutcomingsAccount, aSetOutcomingsDate},
                             {am.actAddOutcomingFromReference, am.actAddOutcomingToReference},
                             {}});
    miOutcomingsSaveAs =
        saveAs(pmOutcomings, dbgOutcomings, "btnOutcomingsSaveAs", QStringLiteral("Сохранить расходы как..."));
    pmOutcomings->addSeparator();
    miOutcomingsGrouping = grouping(pmOutcomings, dbgOutcomings, "miOutcomingsGrouping");

    pmAccounts = new QMenu(this);
    pmAccounts->setObjectName(QStringLiteral("pmAccounts"));
    AddGroups(pmAccounts, {{am.actAddAccount, am.actEditAccount, aDeleteAccount, am.actRecalc}, {}});
    miAccountsSaveAs = saveAs(pmAccounts, dbgAccounts, "btnAccountsSaveAs", QStringLiteral("Сохранить счета как..."));
    pmAccounts->addSeparator();
    miAccountsGrouping = grouping(pmAccounts, dbgAccounts, "miAccountsGrouping");

    for (auto [grid, menu] : {std::pair{dbgIncomings, pmIncomings}, std::pair{dbgOutcomings, pmOutcomings},
                              std::pair{dbgAccounts, pmAccounts}}) {
        QTreeView* view = grid->View();
        QMenu* popup = menu;
        connect(view, &QWidget::customContextMenuRequested, this, [this, view, popup](const QPoint& at) {
            UpdateActions();
            popup->exec(view->viewport()->mapToGlobal(at));
        });
    }
}

void TfrmMain::BuildReportMenu(QWidget* bar) {
    if (!bar || bar != menuBar())  // only the main menu bar "Главное меню" carries them
        return;
    m_reportIndex.clear();
    for (QAction* entry : std::as_const(m_reportEntries)) {
        menuReports->removeAction(entry);
        delete entry;
    }
    m_reportEntries.clear();
    menuReports->clear();
    m_accReports->clear();
    m_inReports->clear();
    m_outReports->clear();
    m_reportIndex = TDefinitionIndex::Read(m_variables.AppPath() + QStringLiteral("reports"), QStringLiteral("*.rep"));
    for (const TDefinitionIndex::Entry& report : std::as_const(m_reportIndex)) {
        auto* entry = new QAction(Image("report"), report.title, this);
        entry->setObjectName(QStringLiteral("miReport_") + QFileInfo(report.fileName).completeBaseName());
        // Reports are shown by the report preview, which comes with a later version.
        entry->setEnabled(false);
        const QString title = report.title;
        connect(entry, &QAction::triggered, this, [this, title] { MakeReportClick(title); });
        menuReports->addAction(entry);
        m_reportEntries.append(entry);
        if (report.group == QLatin1String("ACCOUNTS"))
            m_accReports->addAction(entry);
        else if (report.group == QLatin1String("INCOMINGS"))
            m_inReports->addAction(entry);
        else if (report.group == QLatin1String("OUTCOMINGS"))
            m_outReports->addAction(entry);
    }
    if (m_reportEntries.isEmpty()) {
        QAction* none = menuReports->addAction(QStringLiteral("(отчетов нет)"));
        none->setEnabled(false);
    }
    for (QMenu* list : {m_accReports, m_inReports, m_outReports})
        list->menuAction()->setVisible(!list->isEmpty());
}

void TfrmMain::MakeReportClick(const QString&) {
    // The report preview shows the report with this title (a later version).
}

void TfrmMain::OpenHelp(int context) {
    ShowHelpTopic(context, this);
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
        {QStringLiteral("ITEM"), incomings ? QStringLiteral("Товар/вид работы") : QStringLiteral("Товар/вид работ"), 120,
         false},
        {QStringLiteral("ACCOUNT"), QString(), 110, true, false, false, 70},
        {QStringLiteral("CVALUE"), QString(), 100, true, false, false, 84},
        {QStringLiteral("PRICE"), QString(), 90, false, false, false, 70},
        {QStringLiteral("CURR_TITLE"), QString(), 55, true, false, false, 44},
        {QStringLiteral("QUANTITY"), QString(), 80, false},
        {QStringLiteral("MEASURE"), QString(), 80, false},
        {QStringLiteral("CONTRACTOR"), QString(), 120, true, false, false, 70},
        {QStringLiteral("USER"), QString(), 90, false},
    });
    grid->SetPreviewField(QStringLiteral("COMMENTS"));
    grid->SetIconColumn(QStringLiteral("ARTICLE_TYPE"),
                        {{0, Image("type-transfer")}, {1, Image("type-in")}, {2, Image("type-out")}},
                        QStringLiteral("Тип"),
                        {{0, QStringLiteral("Перевод, обмен или долг")},
                         {1, QStringLiteral("Доход")},
                         {2, QStringLiteral("Расход")}});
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
    const std::pair<const char*, const char*> footers[] = {
        {"START_BALANCE", "START_BALANCE"}, {"START_PERIOD_BALANCE", "START_PERIOD_BALANCE"},
        {"END_PERIOD_BALANCE", "END_PERIOD_BALANCE"}, {"IN1", "IN1"}, {"IN2", "IN2"}, {"OUT1", "OUT1"},
        {"OUT2", "OUT2"}, {"CUR_BALANCE_MAIN", "CUR_BALANCE_MAIN"}, {"CUR_BALANCE", "CUR_BALANCE"}};
    for (const auto& [column, groupSum] : footers) {
        const QString field = QString::fromLatin1(column);
        const bool mainCurrency = field == QLatin1String("CUR_BALANCE_MAIN");
        grid->SetFooter(field, {[field] {
                                    if (!DataOpen())
                                        return QVariant();
                                    try {
                                        const std::optional<Money> total = dmDataManager->AccountsTotal(field);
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
    if (m_bound || !dmDataManager)
        return;
    m_bound = true;
    SetUpOperationsGrid(dbgIncomings, dmDataManager->tbIncomings(), true);
    SetUpOperationsGrid(dbgOutcomings, dmDataManager->tbOutcomings(), false);
    SetUpAccountsGrid(dbgAccounts);
    RestoreLayouts();
    FillMainCurrencies();
    UpdateCaption();
    connect(dmDataManager, &TdmDataManager::DatabaseOpened, this, [this] {
        UpdateCaption();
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
    const quint64 reads = lists[0]->ReadCount() + lists[1]->ReadCount();
    if (!command())
        return;
    if (lists[0]->ReadCount() + lists[1]->ReadCount() == reads) {
        for (TQueryModel* list : lists) {
            const qint64 id = list->CurrentId();
            list->Requery();
            if (id > 0)
                list->LocateById(id);
        }
    }
    dmDataManager->RefreshAccountStatistics();
    dmDataManager->tbAccounts().Requery();
    (incomings ? dbgIncomings : dbgOutcomings)->ShowCurrentRow();
}

void TfrmMain::CopySelectedIncomings() {
    dbgIncomings->CopySelectedRows();
}

void TfrmMain::RestoreLayouts() {
    TRegistryKey& key = m_variables.UserKey();
    for (TDataGrid* grid : {dbgIncomings, dbgOutcomings, dbgAccounts})
        grid->RestoreLayout(key.subKey(kWindowKey + QLatin1Char('/') + grid->objectName()));
    for (auto [grid, hide] : {std::pair{dbgIncomings, aHideInTransfers}, std::pair{dbgOutcomings, aHideOutTransfers}}) {
        const TRegistryKey gridKey = key.subKey(kWindowKey + QLatin1Char('/') + grid->objectName());
        hide->setChecked(gridKey.readBool(QStringLiteral("HideTransfers"), false));
    }
}

void TfrmMain::SaveGridLayouts() {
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
    if (!(ratio > 0.0) || !std::isfinite(ratio))
        ratio = 1.0;
    return int(std::nearbyint(double(total) / (1.0 / ratio + 1.0)));
}

void TfrmMain::ApplyStoredPanelSizes() {
    TRegistryKey& key = m_variables.UserKey();
    const int height = key.readInt(QStringLiteral("AccountPanelHeight"), kDesignAccountsHeight);
    const QList<int> heights = Splitter1->sizes();
    const int allHeight = heights.value(0) + heights.value(1);
    const int accounts = std::clamp(height > 0 ? height : kDesignAccountsHeight, 30, std::max(30, allHeight - 30));
    Splitter1->setSizes({allHeight - accounts, accounts});

    const QList<int> widths = Splitter->sizes();
    const int total = widths.value(0) + widths.value(1);
    const int incomes = IncomingsWidth(total, key.readDouble(QStringLiteral("WidthRatio"), 1.0));
    Splitter->setSizes({incomes, total - incomes});
    RememberPanelWidths();
}

void TfrmMain::RememberPanelWidths() {
    const QList<int> widths = Splitter->sizes();
    m_widthA = widths.value(0);
    m_widthB = widths.value(1);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!m_shown || m_widthA + m_widthB == 0)
        return;
    // The panels keep the proportion of the last splitter position.
    const QList<int> widths = Splitter->sizes();
    const int c = widths.value(0) + widths.value(1);
    const int a = int(std::nearbyint(double(m_widthA) / double(m_widthA + m_widthB) * c));
    Splitter->setSizes({a, c - a});
}

// ---------------------------------------------------------------------------------------
// Period, work date, main currency

void TfrmMain::SetPeriodKind(int kind) {
    if (cbPeriod->currentIndex() == kind)
        cbPeriodChange();
    else
        cbPeriod->setCurrentIndex(kind);  // runs cbPeriodChange
}

void TfrmMain::ShowPeriodBoxes() {
    if (!dmDataManager)
        return;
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
    otherDetached = true;
    const QDate current =
        dmDataManager ? (start ? dmDataManager->PeriodFrom() : dmDataManager->PeriodTo()) : QDate();
    if (!dmDataManager || typed != current) {
        const int kind = cbPeriod->currentIndex();
        const TPeriodRules::Edit edit = start ? TPeriodRules::FromTyped(kind, typed, otherBox->nullableDate())
                                              : TPeriodRules::ToTyped(kind, typed, otherBox->nullableDate());
        otherBox->setNullableDate(start ? edit.bounds.to : edit.bounds.from);
        if (edit.kind != kind)
            cbPeriod->setCurrentIndex(edit.kind);
        if (dmDataManager &&
            (dmDataManager->PeriodFrom() != edit.bounds.from || dmDataManager->PeriodTo() != edit.bounds.to)) {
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
    cbWorkDate->setNullableDate(workDate.isValid() ? workDate : QDate::currentDate());
}

void TfrmMain::FillMainCurrencies() {
    m_currencyHandler = false;
    cbMainCurrency->clear();
    if (DataOpen()) {
        TQueryModel& currencies = dmDataManager->tbCurrencies();
        for (int row = 0; row < currencies.RowCount(); ++row)
            cbMainCurrency->addItem(currencies.Value(row, QStringLiteral("FULL_TITLE")).toString(),
                                    currencies.Value(row, QStringLiteral("CODE")));
    }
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
        for (TQueryModel* list :
             {&dmDataManager->tbIncomings(), &dmDataManager->tbOutcomings(), &dmDataManager->tbAccounts()}) {
            if (list->RowCount() == 0) {
                list->Requery();
                continue;
            }
            const qint64 id = list->CurrentId();
            list->Requery();
            list->LocateById(id);
        }
    }
    MainCurrency = dmDataManager->GetMainCurrency();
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
    connect(entry, &QAction::triggered, this, [this, entry] { SwitchToDatabase(entry->data().toString()); });
    return entry;
}

// The entries of RecentDBFiles; a file that does not exist is shown disabled.
void TfrmMain::BuildRecentMenu() {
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
        if (action == aOpenDB)
            continue;
        menuSwitchDB->removeAction(action);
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
        files.move(position, 0);
        m_recentEntries.move(position, 0);
    } else {
        files.prepend(dbName);
        m_recentEntries.prepend(MakeRecentEntry(dbName));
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
    setWindowTitle(QStringLiteral("%1 [%2 / %3]")
                       .arg(kApplicationTitle, QFileInfo(m_variables.DBName()).fileName(), userName) +
                   // A file that cannot be written says so where the user looks first.
                   (dmDataManager && dmDataManager->IsOpen() && dmDataManager->IsReadOnly()
                        ? QStringLiteral(" — только чтение")
                        : QString()));
}

// ---------------------------------------------------------------------------------------
// Creation, showing and closing

bool TfrmMain::InitializeSession() {
    if (!ShowSelectDBDialog(m_variables, this))
        return false;
    if (!ShowLoginDialog(m_variables, this))
        return false;
    BuildRecentMenu();
    AddToRecentDBFiles();
    if (UIManager)
        UIManager->SetMainForm(this);
    return true;
}

void TfrmMain::showEvent(QShowEvent* event) {
    const bool first = !m_placementRestored;
    if (first) {
        m_placementRestored = true;
        if (!TWindowPlacement::Restore(*this, m_variables.UserKey())) {
            TWindowPlacement::FitToScreen(*this, kFirstSize);
            TWindowPlacement::CenterOnScreen(*this);
        }
        const QString state =
            m_variables.UserKey().subKey(kWindowKey + QStringLiteral("/bmMainForm")).readString(QStringLiteral("State"));
        if (!state.isEmpty())
            restoreState(QByteArray::fromBase64(state.toLatin1()));
    }
    UpdateCaption();
    ShowWorkDate();
    QMainWindow::showEvent(event);
    if (!first)
        return;
    if (layout())
        layout()->activate();
    ApplyStoredPanelSizes();
    m_shown = true;
    BindData();
    if (!TPeriodRules::IsValidKind(cbPeriod->currentIndex()))
        SetPeriodKind(TPeriodRules::kAllTime);
    dbgOutcomings->View()->setFocus();
    dbgIncomings->View()->setFocus();
    dbgAccounts->View()->setFocus();
    miIncomingsGrouping->setChecked(dbgIncomings->GroupPanelVisible());
    miOutcomingsGrouping->setChecked(dbgOutcomings->GroupPanelVisible());
    miAccountsGrouping->setChecked(dbgAccounts->GroupPanelVisible());
    UpdateActions();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    SaveGridLayouts();
    if (m_placementRestored)
        TWindowPlacement::Save(*this, m_variables.UserKey());
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit Closed();
}

// ---------------------------------------------------------------------------------------
// Session commands

void TfrmMain::SwitchToDatabase(const QString& path) {
    const QString previous = m_variables.DBName();
    m_variables.SetDBName(path);
    if (!ShowLoginDialog(m_variables, this)) {
        m_variables.SetDBName(previous);
        UpdateCaption();
        return;
    }
    if (dmDataManager)
        dmDataManager->ReopenDatabase();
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
    if (!TDatabaseFiles::Create(m_variables, path))
        return;
    if (dmDataManager)
        dmDataManager->CloseDatabase();
    m_variables.SetDBName(path);
    if (dmDataManager) {
        dmDataManager->OpenDatabase();
        // The new file is used by its creator, the file's administrator, without a login.
        StartSessionAs(m_variables.Session(), dmDataManager->Connection(), kDatabaseCreatorId);
        dmDataManager->ApplyFilters();
    }
    AddToRecentDBFiles();
}

void TfrmMain::aExitExecute() {
    close();
}
