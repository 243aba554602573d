#include "TfrmMain.h"

#include "AppInfo.h"
#include "ShowReference.h"
#include "TDatabaseFiles.h"
#include "TSessionDialogs.h"
#include "TUIManager.h"
#include "TVariables.h"
#include "TWindowPlacement.h"
#include "TdmDataManager.h"
#include "TfrmArticlesRef.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

TfrmMain* frmMain = nullptr;

namespace {

// A path as a menu caption: '&' would otherwise mark a mnemonic.
QString MenuCaption(const QString& path) {
    QString caption = path;
    caption.replace(u'&', QStringLiteral("&&"));
    return caption;
}

}  // namespace

TfrmMain::TfrmMain(TVariables& variables, QWidget* parent) : QMainWindow(parent), m_variables(variables) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/velunor.svg")));
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("pClient"));
    setCentralWidget(client);
    setMinimumSize(640, 480);
    resize(1000, 700);
    BuildMenus();
    connect(&m_variables, &TVariables::UserNameChanged, this, &TfrmMain::UpdateCaption);
    UpdateCaption();
}

TfrmMain::~TfrmMain() {
    if (frmMain == this)
        frmMain = nullptr;
}

// ---------------------------------------------------------------------------------------
// Menus

void TfrmMain::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("bmMainFormBar1"));
    bar->setWindowTitle(QStringLiteral("Главное меню"));

    aExit = new QAction(QStringLiteral("Выход"), this);
    aExit->setObjectName(QStringLiteral("aExit"));
    aExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    aExit->setShortcutContext(Qt::ApplicationShortcut);
    connect(aExit, &QAction::triggered, this, &TfrmMain::aExitExecute);

    aOpenDB = new QAction(QStringLiteral("Выбрать БД..."), this);
    aOpenDB->setObjectName(QStringLiteral("aOpenDB"));
    aOpenDB->setToolTip(QStringLiteral("Открыть базу данных"));
    aOpenDB->setStatusTip(QStringLiteral("Открыть базу данных"));
    connect(aOpenDB, &QAction::triggered, this, &TfrmMain::aOpenDBExecute);

    aCreateNewDB = new QAction(QStringLiteral("Создать БД..."), this);
    aCreateNewDB->setObjectName(QStringLiteral("aCreateNewDB"));
    connect(aCreateNewDB, &QAction::triggered, this, &TfrmMain::aCreateNewDBExecute);

    aRelogin = new QAction(QStringLiteral("Войти под другим именем..."), this);
    aRelogin->setObjectName(QStringLiteral("aRelogin"));
    connect(aRelogin, &QAction::triggered, this, &TfrmMain::aReloginExecute);

    // The import of first-generation files is not part of this version yet.
    aFillDBFrom_VLN_1_0 = new QAction(QStringLiteral("Перенести данные из Velunor Lite 1.0..."), this);
    aFillDBFrom_VLN_1_0->setObjectName(QStringLiteral("aFillDBFrom_VLN_1_0"));
    aFillDBFrom_VLN_1_0->setEnabled(false);

    menuService = bar->addMenu(QStringLiteral("Сервис"));
    menuService->setObjectName(QStringLiteral("menuService"));
    menuReferences = bar->addMenu(QStringLiteral("Справочники"));
    menuReferences->setObjectName(QStringLiteral("menuReferences"));
    menuAccounts = bar->addMenu(QStringLiteral("Счета"));
    menuAccounts->setObjectName(QStringLiteral("menuAccounts"));
    menuIncomings = bar->addMenu(QStringLiteral("Доходы"));
    menuIncomings->setObjectName(QStringLiteral("menuIncomings"));
    menuOutcomings = bar->addMenu(QStringLiteral("Расходы"));
    menuOutcomings->setObjectName(QStringLiteral("menuOutcomings"));
    menuReports = bar->addMenu(QStringLiteral("Отчеты"));
    menuReports->setObjectName(QStringLiteral("menuReports"));
    menuHelp = bar->addMenu(QStringLiteral("Справка"));
    menuHelp->setObjectName(QStringLiteral("menuHelp"));

    menuService->addAction(aCreateNewDB);
    menuService->addSeparator();
    menuService->addAction(aFillDBFrom_VLN_1_0);
    menuService->addSeparator();
    menuSwitchDB = menuService->addMenu(QStringLiteral("Переключиться на другую БД"));
    menuSwitchDB->setObjectName(QStringLiteral("menuSwitchDB"));
    menuSwitchDB->addAction(aOpenDB);
    menuService->addSeparator();
    menuService->addAction(aRelogin);
    menuService->addAction(aExit);

    aArticles = new QAction(QStringLiteral("Статьи..."), this);
    aArticles->setObjectName(QStringLiteral("aArticles"));
    connect(aArticles, &QAction::triggered, this, &TfrmMain::aArticlesExecute);
    menuReferences->addAction(aArticles);

    UpdateMenuVisibility();
}

void TfrmMain::aArticlesExecute() {
    if (!dmDataManager || !dmDataManager->IsOpen())
        return;
    qint64 recordId = 0;
    ShowReference<TfrmArticlesRef>(recordId);
}

void TfrmMain::UpdateMenuVisibility() {
    for (QMenu* menu : {menuService, menuReferences, menuAccounts, menuIncomings, menuOutcomings, menuReports,
                        menuHelp}) {
        if (menu)
            menu->menuAction()->setVisible(!menu->actions().isEmpty());
    }
}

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
    if (m_variables.UserName().isEmpty()) {
        setWindowTitle(kApplicationTitle);
        return;
    }
    setWindowTitle(QStringLiteral("%1 [%2 / %3]")
                       .arg(kApplicationTitle, QFileInfo(m_variables.DBName()).fileName(), m_variables.UserName()));
}

// ---------------------------------------------------------------------------------------
// Creation and closing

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
    if (!m_placementRestored) {
        m_placementRestored = true;
        if (!TWindowPlacement::Restore(*this, m_variables.UserKey()))
            TWindowPlacement::CenterOnScreen(*this);
    }
    UpdateCaption();
    QMainWindow::showEvent(event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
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
    m_variables.SetUserName(QStringLiteral("admin"));
    m_variables.SetUserId(1);
    m_variables.SetIsAdmin(true);
    if (dmDataManager)
        dmDataManager->OpenDatabase();
    AddToRecentDBFiles();
}

void TfrmMain::aExitExecute() {
    close();
}
