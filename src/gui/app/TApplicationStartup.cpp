#include "gui/app/TApplicationStartup.h"

#include "core/app/AppInfo.h"
#include "core/support/PlaceTags.h"
#ifdef VELUNOR_WITH_AUTOMATION
#include "gui/app/TAutomation.h"
#endif
#include "core/data/TdmDataManager.h"
#include "core/users/TPasswordStore.h"
#include "gui/app/TdmCommon.h"
#include "gui/app/TfrmSplash.h"
#include "gui/mainwindow/TAutoBackupRunner.h"
#include "gui/mainwindow/TUIManager.h"
#include "gui/mainwindow/TdmActionManager.h"
#include "gui/mainwindow/TfrmMain.h"
#include "gui/reports/TfrmGraphPreview.h"
#include "gui/reports/TfrmReportPreview.h"
#include "gui/session/TSessionDialogs.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TErrorHandler.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TVelunorApplication.h"
#include "gui/support/TfrmHint.h"
#include "gui/support/TfrmProcessIndicator.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>

#include <memory>

namespace {

// Runs one step of the loading; an error is reported and the start-up goes on.
template <typename Step>
void Guarded(Step&& step) {
    try {
        step();
    } catch (...) {
        if (TErrorHandler* handler = TErrorHandler::Instance())
            handler->HandleException(std::current_exception());
    }
}

// Clears a global pointer when the object it points to goes.
template <typename T>
struct GlobalSlot {
    T*& slot;
    explicit GlobalSlot(T*& s, T* value) : slot(s) { slot = value; }
    ~GlobalSlot() { slot = nullptr; }
};

}  // namespace

int RunVelunor(const TStartupOptions& options) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return kExitCancelled;

    // 1-2. Russian texts of Qt's own dialogs; the application title.
    TVelunorApplication::LocaliseBarTexts(QStringLiteral("ru"));
    TVelunorApplication::SetUpApplication(*app);

    // 3. The session object and UIManager.
    std::unique_ptr<TVariables> variables;
    try {
        variables = std::make_unique<TVariables>(options.paths);
    } catch (...) {
        TMessageBox::Error(QStringLiteral("Не удалось прочитать настройки программы (%1). Проверьте права "
                                          "на папку настроек и запустите программу снова.")
                               .arg(PlaceTags::kLoadSettings));
        return kExitCancelled;
    }
    GlobalSlot<TVariables> variablesSlot(Variables, variables.get());
    if (!options.databaseFile.isEmpty())
        variables->SetDBName(QFileInfo(options.databaseFile).absoluteFilePath());

    std::unique_ptr<TKeychainStore> keychain;
    TPasswordStore* store = options.passwordStore;
    if (!store) {
        keychain = std::make_unique<TKeychainStore>(QStringLiteral("Ostrel/") + kApplicationTitle);
        store = keychain.get();
    }
    AttachPasswordStore(*variables, *store);
    GlobalSlot<TPasswordStore> storeSlot(PasswordStore, store);

    auto uiManager = std::make_unique<TUIManager>();
    GlobalSlot<TUIManager> uiManagerSlot(UIManager, uiManager.get());

    // 4. dmCommon: log, error handler, machine-wide addresses.
    auto common = std::make_unique<TdmCommon>(*variables);
    GlobalSlot<TdmCommon> commonSlot(dmCommon, common.get());

#ifdef VELUNOR_WITH_AUTOMATION
    // A test-only driver, switched on by VELUNOR_AUTOMATION.
    std::unique_ptr<TAutomation> automation = TAutomation::FromEnvironment();
#endif

    // 5. The actions module.
    auto actions = std::make_unique<TdmActionManager>(*variables);
    GlobalSlot<TdmActionManager> actionsSlot(dmActionManager, actions.get());

    // 6. The main window; its creation asks for the database and the login.
    auto mainWindow = std::make_unique<TfrmMain>(*variables);
    GlobalSlot<TfrmMain> mainSlot(frmMain, mainWindow.get());
    // A file named on the command line (a double click in the file manager) is opened
    // without the selection dialog when it exists.
    const bool chooseFile = options.databaseFile.isEmpty() || !QFileInfo(options.databaseFile).isFile();
    if (!mainWindow->InitializeSession(chooseFile)) {
        // Ending early: the recent list of this run is not written, nor the closing entry.
        variables->DiscardRecentList();
        common->DiscardShutdownEntry();
        return kExitCancelled;
    }

    // 8. The splash window covers the loading.
    auto splash = std::make_unique<TfrmSplash>();
    splash->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    splash->repaint();

    // 10. (Pictures are compiled in.)
    splash->Advance();

    // 11. The data module opens the chosen database.
    splash->SetStatus(QStringLiteral("Открытие базы данных..."));
    auto dataManager = std::make_unique<TdmDataManager>(*variables);
    GlobalSlot<TdmDataManager> dataSlot(dmDataManager, dataManager.get());
    QObject::connect(
        dataManager.get(), &TdmDataManager::UpgradeStarted, splash.get(),
        [splash = splash.get()](const QString& version) {
            splash->SetStatus(QStringLiteral("Обновление базы данных до версии %1...").arg(version));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    Guarded([&] { dataManager->OpenDatabase(); });
    splash->Advance();

    // 12. The progress window.
    splash->SetStatus(QStringLiteral("Подготовка окон..."));
    auto processIndicator = std::make_unique<TfrmProcessIndicator>();
    GlobalSlot<TfrmProcessIndicator> indicatorSlot(frmProcessIndicator, processIndicator.get());
    // The report preview, reused by every report.
    auto reportPreview = std::make_unique<TfrmReportPreview>(*variables, *dataManager, mainWindow.get());
    GlobalSlot<TfrmReportPreview> previewSlot(frmReportPreview, reportPreview.get());
    // The graph preview, reused by every graph.
    auto graphPreview = std::make_unique<TfrmGraphPreview>(*variables, *dataManager, mainWindow.get());
    GlobalSlot<TfrmGraphPreview> graphSlot(frmGraphPreview, graphPreview.get());
    splash->Advance();

    // 13. The main window replaces the splash.
    splash->hide();
    splash.reset();
    mainWindow->show();
    // A file too large to be checked for damage while opening is checked now, in the
    // background; its first change waits for the check.
    QObject::connect(
        dataManager.get(), &TdmDataManager::FileDamaged, mainWindow.get(),
        [window = mainWindow.get()](const QString& message) { TMessageBox::Error(message, window); });
    QObject::connect(dataManager.get(), &TdmDataManager::DatabaseOpened, dataManager.get(),
                     &TdmDataManager::StartFileCheck);
    dataManager->StartFileCheck();
    // The day's automatic copy, in the background.
    TAutoBackupRunner autoBackup(*variables, *dataManager, mainWindow.get());
    autoBackup.Start();
    // The tips window; without a readable tips file the program goes on without tips.
    std::unique_ptr<TfrmHint> hints;
    Guarded(
        [&] { hints = TfrmHint::FromFile(*variables, variables->AppPath() + QStringLiteral("hints.xml")); });
    GlobalSlot<TfrmHint> hintSlot(frmHint, hints.get());
    actions->AttachHints(hints.get());
    actions->Rules().Update();
    if (hints && variables->ShowHintOnStartup())
        actions->aShowHint->trigger();
    if (options.onMainWindowShown)
        options.onMainWindowShown(*mainWindow);

    // 14. The message loop runs until the main window closes.
    int exitCode = kExitOk;
    QEventLoop loop;
    QObject::connect(mainWindow.get(), &TfrmMain::Closed, &loop, [&] { loop.exit(kExitOk); });
    QObject::connect(app, &QCoreApplication::aboutToQuit, &loop, [&] { loop.exit(kExitOk); });
    if (mainWindow->isVisible())
        exitCode = loop.exec();

    // Shutdown in reverse order; the session object, last, writes the recent list.
    hints.reset();
    graphPreview.reset();
    reportPreview.reset();
    processIndicator.reset();
    dataManager.reset();
    mainWindow.reset();
    actions.reset();
#ifdef VELUNOR_WITH_AUTOMATION
    automation.reset();
#endif
    common.reset();
    uiManager.reset();
    variables.reset();
    return exitCode;
}
