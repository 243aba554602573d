/*
 * Runs the program's start-up function in the test's own process, then the built executable as a
 * child process, and checks exit codes, captions, the recent list and the tips window. An
 * in-process test first writes the settings and arms the answers to the dialogs, then calls
 * RunVelunor, which returns once a dialog has ended the start or the main window has closed. The
 * shared flags from WhenShown tell afterwards whether a dialog appeared. Consecutive runs in one
 * test share the settings in the sandbox folder. The executable tests steer the child through
 * environment variables and a script file, and read its exit code, settings and report file.
 */
#include "GuiTestSupport.h"
#include "core/data/TdmDataManager.h"
#include "core/support/THints.h"
#include "gui/app/TApplicationStartup.h"
#include "gui/app/TfrmSplash.h"
#include "gui/mainwindow/TdmActionManager.h"
#include "gui/mainwindow/TfrmMain.h"
#include "gui/session/TfrmLogin.h"
#include "gui/session/TfrmSelectDB.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TfrmHint.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The whole start-up of the program, run in the test's process with the settings in a
// temporary folder; the dialogs are answered as they appear.
class Startup : public ::testing::Test {
protected:
    // The empty password of "admin" is what lets LogIn("admin", {QString()}) succeed; "Ольга"
    // needs a real password, so the wrong-password tests use her.
    void SetUp() override {
        home = GuiTest::MakeDatabase(sandbox, QStringLiteral("home.vdb"));
        GuiTest::SetUsers(home, {{QStringLiteral("admin"), QString(), false, true},
                                 {QStringLiteral("Ольга"), QStringLiteral("olga2012"), false, false}});
    }

    // Points the run at the sandbox, the same place that WriteSettings fills and StoredRecentList
    // reads; each run needs these paths.
    TStartupOptions Options() const {
        TStartupOptions options;
        options.paths = sandbox.variablesPaths();
        return options;
    }
    // The settings as the next start of the program reads them.
    QStringList StoredRecentList() const {
        // Built anew from the paths, so that the list comes from what the finished run stored and
        // not from its memory. Call it after RunVelunor has returned.
        TVariables variables(sandbox.variablesPaths());
        variables.DiscardRecentList();
        return variables.RecentDBFiles();
    }
    // Takes the text of the whole file, so callers pass the [General] header together with every
    // key they need.
    void WriteSettings(const QByteArray& text) {
        TestSupport::WriteAll(sandbox.path(QStringLiteral("user.ini")), text);
    }

    // Picks the file in the selection dialog and confirms it.
    static std::shared_ptr<bool> ChooseDatabase(const QString& path) {
        // Only arms the answer: the dialog appears later, inside RunVelunor, so this must be
        // called first. The path is captured by value because the lambda outlives this call.
        return GuiTest::WhenShown<TfrmSelectDB>([path](TfrmSelectDB* dialog) {
            const int row = dialog->Lines().indexOf(path);
            // A path that is not offered leaves the current row alone and OK is still clicked, so
            // tests name the file in the settings beforehand.
            if (row >= 0)
                dialog->List()->setCurrentRow(row);
            dialog->OkButton()->click();
        });
    }
    // Answers the login dialog with the passwords in turn (one per showing of OK).
    static std::shared_ptr<bool> LogIn(const QString& name, const QStringList& passwords) {
        return GuiTest::WhenShown<TfrmLogin>([name, passwords](TfrmLogin* dialog) {
            for (const QString& password : passwords) {
                // The previous OK may have closed the dialog; the remaining passwords are then
                // dropped instead of being typed into a hidden window.
                if (!dialog->isVisible())
                    break;
                // Both fields are filled on each round, so nothing depends on what the dialog
                // keeps after a wrong password.
                dialog->UserBox()->setEditText(name);
                dialog->PasswordBox()->setText(password);
                dialog->OkButton()->click();
            }
        });
    }
    // Closes the main window once the event loop runs, after the given work.
    static void ThenClose(TfrmMain& window, std::function<void()> work = {}) {
        // A zero timer fires only when control is back in the event loop, after the
        // onMainWindowShown callback has returned. With the window as its context, the timer is
        // dropped if the window dies first.
        QTimer::singleShot(0, &window, [&window, work] {
            if (work)
                work();
            // Runs even if a fatal assertion cuts the work short, because that returns from the
            // work's own lambda only. Without the close RunVelunor would not return.
            window.close();
        });
    }

    // Declared first and therefore destroyed last, after the two hooks.
    TestSupport::Sandbox sandbox;
    // Records the texts of the message boxes, which would otherwise wait for a user.
    TMessageBox::TestHook messages;
    // Hands the queued names to the file dialogs of the create and open commands.
    TFileDialog::TestHook files;
    QString home;
};

TEST_F(Startup, CancelledSelectionEndsWithCodeOneBeforeTheSplashAndKeepsTheStoredList) {
    const QString other = sandbox.path(QStringLiteral("other.vdb"));
    // RecentDBFilesCount tells how many DBFile keys follow, numbered from 0; one entry is enough
    // to notice a lost list.
    WriteSettings(("[General]\nRecentDBFilesCount=1\nDBFile0=" + other + "\n").toUtf8());
    // An empty answer: only the flag matters, and it must stay false as the run ends at the
    // selection.
    auto splash = GuiTest::WhenShown<TfrmSplash>([](TfrmSplash*) {});
    auto selection = GuiTest::WhenShown<TfrmSelectDB>([](TfrmSelectDB* dialog) {
        dialog->RemoveDB();  // changes the list in memory only
        dialog->CancelButton()->click();
    });
    EXPECT_EQ(RunVelunor(Options()), 1);
    EXPECT_TRUE(*selection);
    EXPECT_FALSE(*splash);
    EXPECT_EQ(StoredRecentList(), QStringList{other});
}

TEST_F(Startup, ThreeWrongPasswordsEndWithCodeOne) {
    auto chosen = ChooseDatabase(home);
    // DBName gives the selection dialog a file to offer without making it an entry of the recent
    // list.
    WriteSettings(("[General]\nDBName=" + home + "\n").toUtf8());
    auto login =
        LogIn(QStringLiteral("Ольга"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    auto splash = GuiTest::WhenShown<TfrmSplash>([](TfrmSplash*) {});
    EXPECT_EQ(RunVelunor(Options()), 1);
    EXPECT_TRUE(*login);
    EXPECT_FALSE(*splash);
    // One message for each of the three attempts, the last included.
    EXPECT_EQ(messages.Texts(), QStringList(3, QStringLiteral("Неверный пароль!")));
    // The file would enter the stored list only after a successful login, which this run never
    // reaches.
    EXPECT_TRUE(StoredRecentList().isEmpty());
}

TEST_F(Startup, LoginShowsTheSplashThenTheMainWindowWithItsCaption) {
    WriteSettings(("[General]\nDBName=" + home + "\n").toUtf8());
    auto chosen = ChooseDatabase(home);
    auto login = LogIn(QStringLiteral("Ольга"), {QStringLiteral("olga2012")});
    int splashSteps = 0;
    // The bar is read while the splash is on screen; the variable keeps the value for the check
    // after the run.
    auto splash =
        GuiTest::WhenShown<TfrmSplash>([&](TfrmSplash* s) { splashSteps = s->ProgressBar()->maximum(); });
    QString caption;
    bool opened = false;
    TStartupOptions options = Options();
    // The values are copied out while the program is up, because frmMain and Variables are null
    // again once RunVelunor has returned.
    options.onMainWindowShown = [&](TfrmMain& window) {
        caption = window.windowTitle();
        opened = dmDataManager && dmDataManager->IsOpen();
        ThenClose(window);
    };
    EXPECT_EQ(RunVelunor(options), 0);
    EXPECT_EQ(caption, QStringLiteral("Velunor Lite 1.3 [home.vdb / Ольга]"));
    EXPECT_TRUE(opened);
    EXPECT_EQ(splashSteps, 35);
    EXPECT_EQ(StoredRecentList(), QStringList{home});
    // The globals must be cleared at the end, since further runs follow in the same process.
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(Variables, nullptr);
}

TEST_F(Startup, RecentListKeepsItsOrderAcrossRestarts) {
    // Ten files in the list (only their existence matters to the menu).
    QStringList ten;
    // The limit equals the number of stored files, so one more file is enough to push an entry
    // out.
    QByteArray settings = "[General]\nMaxRecentDBFiles=10\nRecentDBFilesCount=10\n";
    for (int i = 0; i < 10; ++i) {
        ten.append(sandbox.path(QStringLiteral("old%1.vdb").arg(i)));
        TestSupport::WriteAll(ten.last(), "x");
        settings += "DBFile" + QByteArray::number(i) + "=" + ten.last().toUtf8() + "\n";
    }
    // DBName continues the same [General] section; home is offered for selection but is not yet a
    // recent file.
    WriteSettings(settings + "DBName=" + home.toUtf8() + "\n");

    // An eleventh file drops the oldest one.
    QStringList menu;
    TStartupOptions options = Options();
    // The same options serve all three runs, and each run overwrites the menu variable with its
    // own list.
    options.onMainWindowShown = [&](TfrmMain& window) {
        menu = window.RecentMenuPaths();
        ThenClose(window);
    };
    // Answers are armed afresh before each run, one for the selection and one for the login.
    auto c1 = ChooseDatabase(home);
    auto l1 = LogIn(QStringLiteral("admin"), {QString()});
    ASSERT_EQ(RunVelunor(options), 0);
    // home comes first, followed by old0 to old8; old9 falls off, which keeps the list at ten
    // entries.
    QStringList expected = QStringList{home} + ten.mid(0, 9);
    EXPECT_EQ(menu, expected);
    EXPECT_EQ(StoredRecentList(), expected);

    // The first file again changes nothing; the menu follows the stored list.
    auto c2 = ChooseDatabase(home);
    auto l2 = LogIn(QStringLiteral("admin"), {QString()});
    ASSERT_EQ(RunVelunor(options), 0);
    EXPECT_EQ(menu, expected);
    EXPECT_EQ(StoredRecentList(), expected);

    // A file from the middle moves to the front, the others keep their order.
    const QString middle = GuiTest::MakeDatabase(sandbox, QStringLiteral("old4.vdb"));
    GuiTest::SetUsers(middle, {{QStringLiteral("admin"), QString(), false, true}});
    auto c3 = ChooseDatabase(middle);
    auto l3 = LogIn(QStringLiteral("admin"), {QString()});
    ASSERT_EQ(RunVelunor(options), 0);
    // The list was home, old0 to old8, so old4 moves from index 5 to 0 and gives old4, home, old0
    // to old3, old5 to old8.
    expected.move(expected.indexOf(middle), 0);
    EXPECT_EQ(menu, expected);
    EXPECT_EQ(StoredRecentList(), expected);
}

TEST_F(Startup, SessionCommandsCreateSwitchAndLogInAgain) {
    WriteSettings(("[General]\nDBName=" + home + "\n").toUtf8());
    auto chosen = ChooseDatabase(home);
    auto login = LogIn(QStringLiteral("Ольга"), {QStringLiteral("olga2012")});
    const QString created = sandbox.path(QStringLiteral("new.vdb"));

    // What the window and the session show after one command. The snapshots are compared only
    // after the run, when the window is gone.
    struct Step {
        QString caption;
        QStringList menu;
        bool admin = false;
        bool open = false;
    };
    std::vector<Step> steps;
    TStartupOptions options = Options();
    options.onMainWindowShown = [&](TfrmMain& window) {
        auto record = [&] {
            steps.push_back({window.windowTitle(), window.RecentMenuPaths(), Variables->Session().IsAdmin(),
                             dmDataManager->IsOpen()});
        };
        // The callback has returned by the time the timer fires, so its local record is captured
        // by copy. The window and steps that record refers to last until the run ends.
        ThenClose(window, [&, record] {
            // "Создать БД...": the new file, as its administrator, without a login.
            files.QueueFileName(sandbox.path(QStringLiteral("new")));
            // The queued name has no extension, yet the file opened is new.vdb, as the first
            // snapshot checks.
            window.aCreateNewDB->trigger();
            record();
            // A cancelled "Войти под другим именем..." keeps user and file.
            auto cancelled = GuiTest::WhenShown<TfrmLogin>([](TfrmLogin* d) { d->CancelButton()->click(); });
            // The command shows its dialog before trigger() returns, so the answer has to be armed
            // beforehand and the snapshot can follow at once.
            window.aRelogin->trigger();
            record();
            // Switching back through the submenu asks for the login of that file.
            auto again = LogIn(QStringLiteral("Ольга"), {QStringLiteral("olga2012")});
            QAction* entry = nullptr;
            // Entries are matched by the path in their data, so the test does not depend on how
            // the menu words them.
            for (QAction* a : window.RecentMenuEntries()) {
                if (a->data().toString() == home)
                    entry = a;
            }
            ASSERT_NE(entry, nullptr);
            entry->trigger();
            record();
            // A cancelled switch leaves the current file.
            files.QueueFileName(created);
            auto refused = GuiTest::WhenShown<TfrmLogin>([](TfrmLogin* d) { d->CancelButton()->click(); });
            window.aOpenDB->trigger();
            record();
        });
    };
    ASSERT_EQ(RunVelunor(options), 0);
    // Fatal, because the checks below index the four snapshots; a command sequence that stopped
    // early ends here.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].caption, QStringLiteral("Velunor Lite 1.3 [new.vdb / admin]"));
    EXPECT_EQ(steps[0].menu, (QStringList{created, home}));
    // The creator works as administrator of the new file, although the user who logged in at the
    // start is none in home.vdb.
    EXPECT_TRUE(steps[0].admin);
    EXPECT_TRUE(steps[0].open);
    EXPECT_EQ(steps[1].caption, steps[0].caption);
    EXPECT_EQ(steps[1].menu, steps[0].menu);
    EXPECT_EQ(steps[2].caption, QStringLiteral("Velunor Lite 1.3 [home.vdb / Ольга]"));
    // Switching back moves home to the front without adding it a second time.
    EXPECT_EQ(steps[2].menu, (QStringList{home, created}));
    EXPECT_FALSE(steps[2].admin);
    EXPECT_TRUE(steps[2].open);
    EXPECT_EQ(steps[3].caption, steps[2].caption);
    EXPECT_EQ(steps[3].menu, steps[2].menu);
    EXPECT_EQ(StoredRecentList(), (QStringList{home, created}));
}

// ---- The executable itself, driven by its automation script --------------------------

class Executable : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef VELUNOR_WITH_AUTOMATION
        // A skip in SetUp keeps the test body from running. Without the driver nobody would answer
        // the child's dialogs.
        GTEST_SKIP() << "the program is built without its automation driver (VELUNOR_AUTOMATION=OFF)";
#endif
    }

    // An exit code of -1 stands for a child that was killed or crashed, so it matches neither of
    // the expected codes 0 and 1.
    struct Result {
        int exitCode = -1;
        QString report;
        QString stderrText;
    };

    // Writes the script, runs the program to its end and collects what it left. Settings stay in
    // the sandbox, so a later call in the same test starts from them.
    Result Run(const QString& script) {
        const QString scriptFile = sandbox.path(QStringLiteral("script.txt"));
        TestSupport::WriteAll(scriptFile, script.toUtf8());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Keeps the child away from the user's own settings; SettingsFile builds its path on this
        // same folder.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), sandbox.path(QStringLiteral("config")));
        env.insert(QStringLiteral("VELUNOR_AUTOMATION"), scriptFile);
        env.insert(QStringLiteral("VELUNOR_NO_KEYCHAIN"), QStringLiteral("1"));
        // Qt's offscreen platform lets the child open its windows on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(TestSupport::BinDir() + QStringLiteral("/velunor"), {});
        Result result;
        // The child gets two minutes. After a kill the second wait lets the process really end
        // before its status and output are read.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.stderrText = QString::fromUtf8(process.readAllStandardError());
        // A fixed name: a script that wants its report returned must pass this same path to its
        // report command.
        result.report = QString::fromUtf8(TestSupport::ReadAll(sandbox.path(QStringLiteral("report.txt"))));
        return result;
    }
    QString SettingsFile() const {
        return sandbox.path(QStringLiteral("config/Ostrel/Velunor Lite 1.3.ini"));
    }
    void PresetDatabase(const QString& path) {
        // The folder is made first, so the settings can be written even if the program has not yet
        // run in this sandbox.
        QDir().mkpath(sandbox.path(QStringLiteral("config/Ostrel")));
        TestSupport::WriteAll(SettingsFile(), ("[General]\nDBName=" + path + "\n").toUtf8());
    }
    // Confirms the selection, then adds one group of user, password and OK for each password. All
    // groups act on the same login dialog, so there is a single wait for it.
    QString LoginScript(const QStringList& passwords) const {
        QString script = QStringLiteral("wait frmSelectDB\nclick btnOk\nwait frmLogin\n");
        for (const QString& password : passwords)
            script += QStringLiteral("type cbUser Ольга\ntype editPassword %1\nclick btnOk\n").arg(password);
        return script;
    }

    TestSupport::Sandbox sandbox;
};

TEST_F(Executable, StartUpScenariosEndWithTheirExitCodes) {
    const QString home = GuiTest::MakeDatabase(sandbox, QStringLiteral("home.vdb"));
    GuiTest::SetUsers(home, {{QStringLiteral("Ольга"), QStringLiteral("olga2012"), false, false}});

    // Cancel in the selection dialog.
    Result cancelled = Run(QStringLiteral("wait frmSelectDB\nclick btnCancel\n"));
    EXPECT_EQ(cancelled.exitCode, 1) << cancelled.stderrText.toStdString();

    // Three wrong passwords.
    PresetDatabase(home);
    Result wrong = Run(LoginScript({QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("x3")}));
    EXPECT_EQ(wrong.exitCode, 1) << wrong.stderrText.toStdString();
    EXPECT_FALSE(TestSupport::ReadAll(SettingsFile()).contains("DBFile0"));

    // Two wrong, then the right one: the main window with its caption; the recent list is
    // written at the end.
    const QString report = sandbox.path(QStringLiteral("report.txt"));
    // The settings are not preset again: this run starts from what the failed login left behind.
    Result ok = Run(LoginScript({QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("olga2012")}) +
                    QStringLiteral("wait frmMain\nreport %1\nclose\n").arg(report));
    EXPECT_EQ(ok.exitCode, 0) << ok.stderrText.toStdString();
    EXPECT_TRUE(ok.report.contains(QStringLiteral("caption=Velunor Lite 1.3 [home.vdb / Ольга]\n")))
        << ok.report.toStdString();
    EXPECT_TRUE(ok.report.contains(QStringLiteral("recent=") + home));
    EXPECT_TRUE(ok.report.contains(QStringLiteral("message=Неверный пароль!")));
    EXPECT_TRUE(
        QString::fromUtf8(TestSupport::ReadAll(SettingsFile())).contains(QStringLiteral("DBFile0=") + home));
}

}  // namespace

// Each case is a complete start and stop of the program with freshly written settings, so no case
// inherits the setting of the one before.
TEST_F(Startup, TipsAppearAtStartWhenTheSettingSaysSo) {
    // clang-format off
    const struct { const char* setting; bool shown; } cases[] = {
        {"", true},  // the default
        {"ShowHintOnStartup=1\n", true},
        {"ShowHintOnStartup=0\n", false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // The case's line lands in [General] after DBName; the empty one leaves the key out
        // altogether.
        WriteSettings(("[General]\nDBName=" + home + "\n" + c.setting).toUtf8());
        auto chosen = ChooseDatabase(home);
        auto login = LogIn(QStringLiteral("admin"), {QString()});
        bool visible = false;
        QString text;
        bool checked = false;
        TStartupOptions options = Options();
        options.onMainWindowShown = [&](TfrmMain& window) {
            // The tips window need not exist when the setting is off, hence the null checks here
            // and for the text.
            visible = frmHint && frmHint->isVisible();
            text = frmHint ? frmHint->Text() : QString();
            // The menu command has to agree with the window, whether the tips are shown or not.
            checked = dmActionManager->aShowHint->isChecked();
            ThenClose(window);
        };
        ASSERT_EQ(RunVelunor(options), 0);
        EXPECT_EQ(visible, c.shown);
        EXPECT_EQ(checked, c.shown);
        if (c.shown) {
            // The first start shows the first tip of the file that lies beside the program.
            EXPECT_EQ(text, THintFile::Load(QStringLiteral(VELUNOR_BIN_DIR "/hints.xml")).constFirst().text);
        }
        EXPECT_EQ(frmHint, nullptr);
    }
}

TEST_F(Startup, AFileNamedOnTheCommandLineOpensWithoutTheSelection) {
    // Expected not to fire. If the dialog did appear, it would be cancelled and the run would end
    // with code 1 instead of waiting for a user.
    auto selection =
        GuiTest::WhenShown<TfrmSelectDB>([](TfrmSelectDB* dialog) { dialog->CancelButton()->click(); });
    auto login = LogIn(QStringLiteral("admin"), {QString()});
    QString caption;
    TStartupOptions options = Options();
    options.databaseFile = home;
    options.onMainWindowShown = [&](TfrmMain& window) {
        caption = window.windowTitle();
        ThenClose(window);
    };
    ASSERT_EQ(RunVelunor(options), 0);
    EXPECT_FALSE(*selection);
    EXPECT_TRUE(*login);
    EXPECT_EQ(caption, QStringLiteral("Velunor Lite 1.3 [home.vdb / admin]"));
    EXPECT_EQ(StoredRecentList(), QStringList{home});

    // A name that is no file leaves the choice to the user, with the name in the list.
    selection.reset();
    QStringList offered;
    auto again = GuiTest::WhenShown<TfrmSelectDB>([&](TfrmSelectDB* dialog) {
        offered = dialog->Lines();
        dialog->CancelButton()->click();
    });
    // The other options are kept; the main window callback is not reached this time, as the
    // cancelled selection ends the run with code 1.
    options.databaseFile = sandbox.path(QStringLiteral("gone.vdb"));
    EXPECT_EQ(RunVelunor(options), 1);
    EXPECT_TRUE(*again);
    EXPECT_TRUE(offered.contains(sandbox.path(QStringLiteral("gone.vdb"))));
}
