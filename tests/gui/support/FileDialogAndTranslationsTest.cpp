// Where the file dialogs open, and Qt's own texts in Russian after the program's setup.
#include "FrameworkSamples.h"
#include "core/app/TVariables.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TVelunorApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTranslator>

#include <memory>

namespace {

// Makes paths comparable as text: absolute, with no trailing slash and no "..". It does not need
// the folder to exist, as a canonical path would.
QString Clean(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

using FileDialogStart = FrameworkFixture;

TEST_F(FileDialogStart, OpensInTheDatabasesFolderOrHomeNeverInTheProgramsFolder) {
    const QString database = Clean(QFileInfo(Variables->DBName()).absolutePath());
    const QString program = QCoreApplication::applicationDirPath();
    // Created first, because a folder that does not exist would fall back to the database's folder
    // and the last case would fail.
    QDir(sandbox.path("")).mkpath(QStringLiteral("exports"));
    const QString exports = Clean(sandbox.path("exports"));
    // The path inside the program's folder is refused for where it lies, whether or not it exists.
    struct Case {
        const char* name;
        QString asked;
        QString expected;
    } cases[] = {
        {"nothing asked", QString(), database},
        {"the program's folder", program, database},
        {"a folder inside the program's folder", program + QStringLiteral("/data"), database},
        {"a folder that does not exist", sandbox.path("none/deeper"), database},
        {"a folder of the user's", exports, exports},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hook for each case, so that exactly one recorded dialog is expected every time.
        TFileDialog::TestHook hook;
        TFileDialog::Options options;
        options.directory = c.asked;
        TFileDialog::GetSaveFileName(options);
        ASSERT_EQ(hook.Dialogs().size(), 1);
        EXPECT_EQ(Clean(hook.Dialogs().first().startFolder), c.expected);
        // The rule is checked twice: through the dialog's options and by a direct call.
        EXPECT_EQ(Clean(TFileDialog::StartFolder(c.asked)), c.expected);
    }
    // Without a database: the home folder.
    const QString name = Variables->DBName();
    // With no database name the fallback itself moves to the home folder, also when the program's
    // folder is asked for. The name is put back at the end.
    Variables->SetDBName(QString());
    EXPECT_EQ(Clean(TFileDialog::StartFolder(QString())), Clean(QDir::homePath()));
    EXPECT_EQ(Clean(TFileDialog::StartFolder(program)), Clean(QDir::homePath()));
    Variables->SetDBName(name);
}

TEST(QtTranslations, TheProgramsSetupMakesQtsOwnTextsRussian) {
    // The setup changes these values for the whole process, so they are kept here and restored at
    // the end for the tests that follow.
    const QString name = QCoreApplication::applicationName();
    const QString organization = QCoreApplication::organizationName();
    const QString version = QCoreApplication::applicationVersion();
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();

    TVelunorApplication::SetUpApplication(*qApp);
    EXPECT_TRUE(QCoreApplication::translate("QLineEdit", "&Undo").startsWith(QStringLiteral("&Отменить")))
        << QCoreApplication::translate("QLineEdit", "&Undo").toStdString();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    // The context menu of a text box, as the user sees it.
    QLineEdit edit;
    // The caller owns the menu. Its first entry is Undo, and Qt can add the shortcut after the
    // text, so only the start is compared.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_TRUE(menu->actions().first()->text().startsWith(QStringLiteral("&Отменить")))
        << menu->actions().first()->text().toStdString();

    QCoreApplication::setApplicationName(name);
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationVersion(version);
    QApplication::setQuitOnLastWindowClosed(quitOnLast);
}
