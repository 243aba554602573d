/*
 * Creates the program's shared commands and carries them out. The constructor makes the actions,
 * connects each to a handler and then gives enabling rules to those that depend on the session's
 * rights or on the tips window. Handlers that work on the data test that the database is open and
 * otherwise return silently, because an action can be triggered while no data is there. Dialogs
 * get their parent from one place, looked up at the moment of the click. After a dialog has stored
 * an account, the handler reloads the shared account list and moves to the stored row.
 */
#include "gui/mainwindow/TdmActionManager.h"

#include "core/app/TProgramVersion.h"
#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/operations/TBatchService.h"
#include "core/reports/TDataExportError.h"
#include "core/users/TUserRules.h"
#include "gui/mainwindow/TDatabaseCommands.h"
#include "gui/mainwindow/TUIManager.h"
#include "gui/mainwindow/TfrmAbout.h"
#include "gui/mainwindow/TfrmClearDB.h"
#include "gui/mainwindow/TfrmMain.h"
#include "gui/mainwindow/TfrmSettings.h"
#include "gui/operations/TemplateBooks.h"
#include "gui/references/ReferenceBooks.h"
#include "gui/references/ServiceBooks.h"
#include "gui/reports/TfrmExport.h"
#include "gui/reports/TfrmGraphPreview.h"
#include "gui/reports/TfrmReportPreview.h"
#include "gui/statements/TfrmImportStatement.h"
#include "gui/support/TActionRules.h"
#include "gui/support/THelp.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TShell.h"
#include "gui/support/TfrmHint.h"
#include "gui/templates/ShowReference.h"

#include <QAction>
#include <QIcon>
#include <QSignalBlocker>

TdmActionManager* dmActionManager = nullptr;

namespace {

const char* kPlannedProperty = "planned";

// The guard of the handlers below: false both before the data manager exists and while its
// database is closed, so callers may use dmDataManager freely once it has returned true.
bool DataOpen() {
    return dmDataManager && dmDataManager->IsOpen();
}

}  // namespace

// Keeps a reference to variables, which must therefore outlive this object. The order inside
// matters: the actions are made first, because the connections and rules further down use the
// pointers. The global dmActionManager is not set here; whoever creates the manager assigns it.
TdmActionManager::TdmActionManager(TVariables& variables, QObject* parent)
    : QObject(parent), m_variables(variables), m_rules(new TActionRules(this)) {
    setObjectName(QStringLiteral("dmActionManager"));
    // Every main window works with an action manager made before it: from here on, reference
    // books opened without an owner belong to the main window (as long as there is one).
    SetReferenceFallbackOwner([] { return static_cast<QWidget*>(frmMain); });
    // The categories are stored on the actions as plain text, so code that groups commands by
    // category has to use exactly these strings.
    const QString refs = QStringLiteral("Справочники");
    const QString accounts = QStringLiteral("Сервис_Счета");
    const QString incomes = QStringLiteral("Сервис_Доходы");
    const QString expenses = QStringLiteral("Сервис_Расходы");
    const QString service = QStringLiteral("Сервис");
    const QString help = QStringLiteral("Справка");

    actEditCurrencies = Make("actEditCurrencies", refs, QStringLiteral("Валюты..."), "currency");
    actIncomingsReference = Make("actIncomingsReference", refs, QStringLiteral("Доходы..."), "template-in");
    actOutcomingReference = Make("actOutcomingReference", refs, QStringLiteral("Расходы..."), "template-out");
    actAddAccount = Make("actAddAccount", accounts, QStringLiteral("Новый..."), "account-add",
                         QStringLiteral("Добавить новый счет"));
    actEditAccount = Make("actEditAccount", accounts, QStringLiteral("Редактировать..."), "edit",
                          QStringLiteral("Редактировать выделенный счет"));
    actRecalc = Make("actRecalc", accounts, QStringLiteral("Пересчитать"), "refresh",
                     QStringLiteral("Пересчитать все счета"));
    actAccountsReport = Make("actAccountsReport", accounts, QStringLiteral("Отчет"), "report",
                             QStringLiteral("Распечатать отчет по счетам"));
    aAccountsGraph = Make("aAccountsGraph", accounts, QStringLiteral("График"), "graph");
    actIncomingsReport = Make("actIncomingsReport", incomes, QStringLiteral("Отчет"), "report",
                              QStringLiteral("Распечатать отчет по доходам"));
    aIncomingsGraph = Make("aIncomingsGraph", incomes, QStringLiteral("График"), "graph");
    actAddIncomingFromReference =
        Make("actAddIncomingFromReference", incomes, QStringLiteral("Из справочника..."), "template-in");
    actAddIncomingToReference =
        Make("actAddIncomingToReference", incomes, QStringLiteral("Добавить в справочник"));
    actOutcomingsReport = Make("actOutcomingsReport", expenses, QStringLiteral("Отчет"), "report",
                               QStringLiteral("Распечатать отчет по расходам"));
    aOutcomingsGraph = Make("aOutcomingsGraph", expenses, QStringLiteral("График"), "graph");
    actAddOutcomingFromReference =
        Make("actAddOutcomingFromReference", expenses, QStringLiteral("Из справочника...."), "template-out");
    actAddOutcomingToReference =
        Make("actAddOutcomingToReference", expenses, QStringLiteral("Добавить в справочник"));
    actEditSettings = Make("actEditSettings", service, QStringLiteral("Настройки..."), "settings");
    actClearDB = Make("actClearDB", service, QStringLiteral("Очистить БД..."), nullptr,
                      QStringLiteral("Очистка базы данных"));
    actBackupDB = Make("actBackupDB", service, QStringLiteral("Создать резервную копию БД..."), "backup",
                       QStringLiteral("Создание резервной копии базы данных"));
    actRecoveryDB = Make("actRecoveryDB", service, QStringLiteral("Восстановить БД из резервной копии..."),
                         nullptr, QStringLiteral("Восстановление базы данных из резервной копии"));
    actCompactDB = Make("actCompactDB", service, QStringLiteral("Сжать БД"));
    actChangeDBPassword =
        Make("actChangeDBPassword", service, QStringLiteral("Сменить пароль базы данных..."), nullptr,
             QStringLiteral("Зашифровать файл базы данных новым паролем"));
    actExport = Make("actExport", QString(), QStringLiteral("Экспорт данных..."));
    actImportStatement = Make("actImportStatement", service, QStringLiteral("Импорт выписки..."), nullptr,
                              QStringLiteral("Загрузить операции из выписки банка (CSV, OFX, QIF)"));
    aUsers = Make("aUsers", QStringLiteral("Администрирование"), QStringLiteral("Пользователи..."), "users");
    actContents = Make("actContents", help, QStringLiteral("Содержание..."), "help");
    aShowHint = Make("aShowHint", help, QStringLiteral("Показывать советы"), "hint");
    // Being checkable, the action flips its mark on a click before triggered is sent, and the
    // signal carries the new state to aShowHintExecute.
    aShowHint->setCheckable(true);
    actCheckUpdate = Make("actCheckUpdate", help, QStringLiteral("Обновление..."));
    actProductSite = Make("actProductSite", help, QStringLiteral("Страница программы..."));
    actAbout = Make("actAbout", help, QStringLiteral("О программе..."));

    connect(actEditCurrencies, &QAction::triggered, this, &TdmActionManager::actEditCurrenciesExecute);
    // The lambdas call Owner() when the command runs, not while connecting, since the main window
    // is made after this manager.
    connect(actIncomingsReference, &QAction::triggered, this, [this] { ShowTemplatesBook(Owner(), true); });
    connect(actOutcomingReference, &QAction::triggered, this, [this] { ShowTemplatesBook(Owner(), false); });
    connect(actAddAccount, &QAction::triggered, this, &TdmActionManager::actAddAccountExecute);
    connect(actEditAccount, &QAction::triggered, this, &TdmActionManager::actEditAccountExecute);
    connect(actRecalc, &QAction::triggered, this, &TdmActionManager::actRecalcExecute);
    connect(actAddIncomingFromReference, &QAction::triggered, this,
            [this] { actAddFromReferenceExecute(true); });
    connect(actAddOutcomingFromReference, &QAction::triggered, this,
            [this] { actAddFromReferenceExecute(false); });
    connect(actAddIncomingToReference, &QAction::triggered, this, [this] { actAddToReferenceExecute(true); });
    connect(actAddOutcomingToReference, &QAction::triggered, this,
            [this] { actAddToReferenceExecute(false); });
    connect(actEditSettings, &QAction::triggered, this, &TdmActionManager::actEditSettingsExecute);
    connect(aUsers, &QAction::triggered, this, &TdmActionManager::aUsersExecute);
    connect(actExport, &QAction::triggered, this, &TdmActionManager::actExportExecute);
    // The import starts with the account selected in the list. Without open data, or when the
    // current row gives no valid ID, it is passed -1 instead; this command does not stop on a
    // closed database itself.
    connect(actImportStatement, &QAction::triggered, this, [this] {
        const QVariant account =
            DataOpen() ? dmDataManager->tbAccounts().CurrentValue(QStringLiteral("ID")) : QVariant();
        ShowImportStatement(Owner(), account.isValid() ? account.toLongLong() : -1);
    });
    connect(actBackupDB, &QAction::triggered, this, [this] { DatabaseCommands::BackupDatabase(Owner()); });
    connect(actRecoveryDB, &QAction::triggered, this, [this] { DatabaseCommands::RestoreDatabase(Owner()); });
    connect(actCompactDB, &QAction::triggered, this, [this] { DatabaseCommands::CompactDatabase(Owner()); });
    connect(actChangeDBPassword, &QAction::triggered, this,
            [this] { DatabaseCommands::ChangeDatabasePassword(Owner()); });

    // Reports are asked for by title, here and from the report menus alike, so these three strings
    // have to stay equal to the titles the preview looks up.
    connect(actAccountsReport, &QAction::triggered, this, [this] { ShowReport(QStringLiteral("Счета")); });
    connect(actIncomingsReport, &QAction::triggered, this, [this] { ShowReport(QStringLiteral("Доходы")); });
    connect(actOutcomingsReport, &QAction::triggered, this,
            [this] { ShowReport(QStringLiteral("Расходы")); });

    // Graphs, unlike reports, are asked for by file name.
    connect(aAccountsGraph, &QAction::triggered, this, [this] { ShowGraph(QStringLiteral("accounts.gr")); });
    connect(aIncomingsGraph, &QAction::triggered, this,
            [this] { ShowGraph(QStringLiteral("incomings.gr")); });
    connect(aOutcomingsGraph, &QAction::triggered, this,
            [this] { ShowGraph(QStringLiteral("outcomings.gr")); });

    connect(actClearDB, &QAction::triggered, this, [this] { TfrmClearDB::Show(Owner()); });

    connect(actContents, &QAction::triggered, this, [this] { ShowHelpContents(Owner()); });
    connect(aShowHint, &QAction::triggered, this, &TdmActionManager::aShowHintExecute);
    connect(actCheckUpdate, &QAction::triggered, this, &TdmActionManager::actCheckUpdateExecute);
    connect(actProductSite, &QAction::triggered, this, &TdmActionManager::actProductSiteExecute);
    connect(actAbout, &QAction::triggered, this, [this] { ShowAboutBox(Owner()); });
    // The tips command is there when the tips file could be read.
    m_rules->Add(aShowHint, [] { return frmHint != nullptr; });

    // Enabling by the rights of the session.
    const TSession& v = m_variables.Session();
    // One rule serves all three commands, since each of them ends in new operations: they are
    // enabled exactly when the session may use the "new" command of a list.
    auto create = [&v] { return ListCommandAllowed(TListCommand::New, v); };
    for (QAction* action : {actAddIncomingFromReference, actAddOutcomingFromReference, actImportStatement})
        m_rules->Add(action, create);
    m_rules->Add(aUsers, [&v] { return UserRules::MayManageUsers(v); });
    m_rules->Add(actRecoveryDB, [&v] { return v.IsAdmin(); });
    // Either delete right is enough to open the clearing dialog: a user who may delete only their
    // own records gets the command, one with neither right and no administrator role does not.
    m_rules->Add(actClearDB, [&v] { return v.IsAdmin() || v.CanDeleteOwn() || v.CanDeleteOth(); });
    m_rules->Add(actChangeDBPassword, [&v] { return v.IsAdmin(); });
}

// The global is cleared only while it still points here, so destroying an older manager does not
// wipe out the pointer to a newer one.
TdmActionManager::~TdmActionManager() {
    if (dmActionManager == this)
        dmActionManager = nullptr;
}

// Makes an action owned by the manager and appends it to m_actions, so alMain() lists the commands
// in the order of the calls. The image is a bare name: "currency" becomes ":/main/currency.svg",
// and null leaves the action without an icon. With an empty hint the tooltip is not set, and Qt
// then derives one from the caption.
QAction* TdmActionManager::Make(const char* name, const QString& category, const QString& caption,
                                const char* image, const QString& hint) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setProperty("category", category);
    if (image)
        action->setIcon(QIcon(QStringLiteral(":/main/%1.svg").arg(QString::fromLatin1(image))));
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    m_actions.append(action);
    return action;
}

void TdmActionManager::Planned(QAction* action) {
    action->setProperty(kPlannedProperty, true);
    action->setEnabled(false);
    action->setToolTip(action->text().remove(QStringLiteral("...")) +
                       QStringLiteral(" — появится в следующей версии"));
}

// A null action and an action that never got the property both give false, as an invalid QVariant
// converts to false.
bool TdmActionManager::IsPlanned(const QAction* action) {
    return action && action->property(kPlannedProperty).toBool();
}

// Prefers the window registered with UIManager and falls back on frmMain, which covers the time
// before the registration. The result can be null, and a dialog made with it then has no parent.
QWidget* TdmActionManager::Owner() const {
    if (UIManager && UIManager->MainForm())
        return UIManager->MainForm();
    return frmMain;
}

void TdmActionManager::actEditCurrenciesExecute() {
    if (DataOpen())
        ShowCurrenciesBook(Owner());
}

// The id -1 asks EditAccount for a new account, and stored receives the id of the saved one. The
// list is queried again before the search, because the new row is not in the loaded rows yet. A
// cancelled dialog leaves the list and its current row alone.
void TdmActionManager::actAddAccountExecute() {
    if (!DataOpen())
        return;
    qint64 stored = -1;
    if (EditAccount(Owner(), -1, &stored) && stored > 0) {
        TQueryModel& accounts = dmDataManager->tbAccounts();
        accounts.Requery();
        accounts.LocateById(stored);
    }
}

void TdmActionManager::actEditAccountExecute() {
    if (!DataOpen())
        return;
    TQueryModel& accounts = dmDataManager->tbAccounts();
    // An empty list, or a row without a key, opens the dialog on a new account.
    qint64 id = accounts.RowCount() > 0 ? accounts.CurrentId() : -1;
    // Brings 0 and other negative ids to the one value that stands for a new account.
    if (id <= 0)
        id = -1;
    qint64 stored = -1;
    // The list is reloaded after every accepted edit, since the shown values may have changed; the
    // row is searched for only when a usable id came back.
    if (EditAccount(Owner(), id, &stored)) {
        accounts.Requery();
        if (stored > 0)
            accounts.LocateById(stored);
    }
}

// The model comes last, so that it recalculates after the data manager has renewed the balances
// and the statistics.
void TdmActionManager::actRecalcExecute() {
    if (!DataOpen())
        return;
    dmDataManager->RecalcAccountBalances();
    dmDataManager->RefreshAccountStatistics();
    dmDataManager->tbAccounts().Recalculate();
}

void TdmActionManager::actAddFromReferenceExecute(bool incoming) {
    if (DataOpen())
        AddOperationFromTemplate(Owner(), incoming);
}

// Works on the current row of the income or the expense list, as the flag says. An id that is not
// positive means there is no stored operation to copy, and the command does nothing.
void TdmActionManager::actAddToReferenceExecute(bool incoming) {
    if (!DataOpen())
        return;
    TQueryModel& list = incoming ? dmDataManager->tbIncomings() : dmDataManager->tbOutcomings();
    const qint64 id = list.CurrentId();
    if (id > 0)
        AddOperationToTemplates(Owner(), incoming, id);
}

// Needs no open database: the dialog is given only the variables.
void TdmActionManager::actEditSettingsExecute() {
    TfrmSettings dialog(m_variables, Owner());
    dialog.exec();
}

// Does nothing while the preview window has not been created; the same holds for ShowReport below.
void TdmActionManager::ShowGraph(const QString& fileName) {
    if (DataOpen() && frmGraphPreview)
        frmGraphPreview->ShowGraph(fileName);
}

void TdmActionManager::ShowReport(const QString& title) {
    if (DataOpen() && frmReportPreview)
        frmReportPreview->ShowReport(title);
}

void TdmActionManager::aUsersExecute() {
    if (DataOpen())
        ShowUsersBook(Owner());
}

void TdmActionManager::actExportExecute() {
    if (!DataOpen())
        return;
    // The try block takes in the wizard's construction too, so a TDataExportError thrown there
    // becomes a message and the wizard does not open.
    try {
        TfrmExport wizard(dmDataManager->Connection(), m_variables.AppPath(), Owner());
        wizard.exec();
    } catch (const TDataExportError& error) {
        TMessageBox::Error(error.userMessage(), Owner());
    }
}

// Receives the state after the click: checked shows the tips, unchecked hides them. The null test
// is still needed although a rule disables the command without a tips window, since this method is
// public and can be called directly.
void TdmActionManager::aShowHintExecute(bool checked) {
    if (!frmHint)
        return;
    if (checked)
        frmHint->ShowTips(0);
    else
        frmHint->HideTips();
}

// Call it once for a tips window: a second call with the same one would add a second connection.
// Null is accepted and leaves the mark unconnected.
void TdmActionManager::AttachHints(TfrmHint* hints) {
    if (!hints)
        return;
    // The check mark follows the window, whoever shows or hides it.
    connect(hints, &TfrmHint::VisibilityChanged, aShowHint, [this](bool visible) {
        // setChecked does not send triggered, so the tips command is not run again from here; the
        // blocker also keeps toggled and changed from reaching other listeners.
        const QSignalBlocker blocker(aShowHint);
        aShowHint->setChecked(visible);
    });
}

// Built anew at each call from the current setting, so a changed update address counts from the
// next click.
QString TdmActionManager::UpdateAddress() const {
    return ExpandVersionMarker(m_variables.CheckUpdateQuery(), ProgramVersion());
}

void TdmActionManager::actCheckUpdateExecute() {
    TShell::OpenUrl(UpdateAddress());
}

void TdmActionManager::actProductSiteExecute() {
    TShell::OpenUrl(m_variables.ProductSiteQuery());
}
