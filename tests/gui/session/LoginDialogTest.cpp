/*
 * Drives the login dialog through its widgets against a database made for each test, and checks
 * what a login leaves behind in the session, the settings, the file and the keychain. The fixture
 * prepares three users whose passwords are stored in different forms and makes that file the
 * current one; this has to come before a TfrmLogin is constructed, as the dialog takes its users
 * from it. Submit() then plays the user, while the message hook collects the refusals. The later
 * tests replace the file by one without users, an old one or one that is no database.
 */
#include "GuiTestSupport.h"
#include "core/data/TdmDataManager.h"
#include "core/users/PasswordHash.h"
#include "core/users/PasswordScrambler.h"
#include "core/users/TPasswordStore.h"
#include "gui/session/TSessionDialogs.h"
#include "gui/session/TfrmLogin.h"
#include "gui/support/TErrorHandler.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TfrmErrorrDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Keychain held in memory: it is always available and each write succeeds, so the dialog's
// remembering can be tested without touching the system's own store.
class FakeKeychain : public TPasswordStore {
public:
    bool IsAvailable() override { return true; }
    QString UnavailableReason() override { return QString(); }
    std::optional<QString> Read() override { return value; }
    bool Write(const QString& password) override {
        value = password;
        return true;
    }
    bool Remove() override {
        value.reset();
        return true;
    }
    // Empty means that nothing is remembered, which differs from a remembered empty password. It
    // is public so that a test can look at it after the dialog is gone.
    std::optional<QString> value;
};

class LoginDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The global pointer leads into this fixture's sandbox, so TearDown() clears it before the
        // sandbox is destroyed.
        Variables = &sandbox.variables();
        path = GuiTest::MakeDatabase(sandbox, QStringLiteral("home.vdb"));
        // The fields are the name, the password as stored, whether it is stored encoded, and
        // whether the user is an administrator. The order matters: the tests expect the ids 1, 2
        // and 3 in this sequence.
        GuiTest::SetUsers(
            path,
            {{QStringLiteral("admin"), QString(), false, true},
             {QStringLiteral("Ольга"), QStringLiteral("olga2012"), false, false},
             {QStringLiteral("Миша"),
              ScramblePassword(QStringLiteral("misha"), sandbox.variables().ScrambleKey()), true, false}});
        sandbox.variables().SetDBName(path);
    }
    void TearDown() override { Variables = nullptr; }

    // Types the name and the password and presses OK.
    static void Submit(TfrmLogin& dialog, const QString& name, const QString& password) {
        // The dialog may open with the last user's name or a remembered password filled in; both
        // fields are emptied first, or the typed text would be added to what is there.
        dialog.UserBox()->setEditText(QString());
        GuiTest::TypeText(dialog.UserBox()->lineEdit(), name);
        dialog.PasswordBox()->clear();
        GuiTest::TypeText(dialog.PasswordBox(), password);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    }

    TestSupport::Sandbox sandbox;
    TMessageBox::TestHook messages;
    QString path;
};

TEST_F(LoginDialog, OpensWithTheUsersAndTheLastUserName) {
    sandbox.variables().SetUserName(QStringLiteral("Ольга"));
    TfrmLogin dialog(sandbox.variables(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Velunor Lite 1.3 - Выбор пользователя"));
    EXPECT_FALSE(dialog.NoUsersMode());
    QStringList names;
    for (int i = 0; i < dialog.UserBox()->count(); ++i)
        names.append(dialog.UserBox()->itemText(i));
    EXPECT_EQ(names.size(), 3);
    EXPECT_TRUE(names.contains(QStringLiteral("Миша")));
    EXPECT_EQ(dialog.UserBox()->currentText(), QStringLiteral("Ольга"));
    EXPECT_EQ(dialog.PasswordBox()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.AttemptsLeft(), 3);

    // A last user name unknown to this file must not be offered, so the name box starts empty
    // instead.
    sandbox.variables().SetUserName(QStringLiteral("Петя"));  // not a user of this file
    TfrmLogin other(sandbox.variables(), nullptr);
    EXPECT_TRUE(other.UserBox()->currentText().isEmpty());
}

TEST_F(LoginDialog, WithoutKeychainRememberingIsOffAndExplained) {
    // Set before the store is made, so that the store is unavailable from the start. The variable
    // stays set for the rest of the process.
    qputenv("VELUNOR_NO_KEYCHAIN", "1");
    TKeychainStore keychain(QStringLiteral("unused"));
    // The saved wish to remember is on, yet the box must come up unchecked, because without a
    // keychain it could not be kept.
    sandbox.variables().SetRememberPassword(true);
    TfrmLogin dialog(sandbox.variables(), &keychain);
    EXPECT_FALSE(dialog.RememberBox()->isEnabled());
    EXPECT_FALSE(dialog.RememberBox()->isChecked());
    auto* hint = dialog.findChild<QLabel*>(QStringLiteral("lbRememberHint"));
    ASSERT_NE(hint, nullptr);
    // The dialog is never shown here, so isVisible() would be false in any case; isHidden() tells
    // whether the label itself was hidden.
    EXPECT_FALSE(hint->isHidden());
    EXPECT_FALSE(hint->text().isEmpty());
    EXPECT_EQ(dialog.RememberBox()->toolTip(), hint->text());
}

TEST_F(LoginDialog, NamesAreExactAndUnknownNamesCostNoAttempt) {
    TfrmLogin dialog(sandbox.variables(), nullptr);
    // Only the case of the first letter differs from the user "Ольга", and the password is right,
    // so the refusal can come from the name alone.
    Submit(dialog, QStringLiteral("ольга"), QStringLiteral("olga2012"));
    ASSERT_EQ(messages.Boxes().size(), 1);
    EXPECT_EQ(messages.Boxes()[0].text, QStringLiteral("Пользователь [ольга] не зарегистрирован!"));
    EXPECT_EQ(messages.Boxes()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(messages.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialog.AttemptsLeft(), 3);
    // 0 is both the initial result and QDialog::Rejected; it shows that the dialog was not
    // accepted.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(sandbox.variables().UserName().isEmpty());
}

TEST_F(LoginDialog, ThreeWrongPasswordsCloseAsCancelled) {
    // A recognisable id placed in the session beforehand: if it is still 7 at the end, the failed
    // login did not touch the session.
    TestSupport::SetSessionUserId(sandbox.variables().Session(), 7);
    TfrmLogin dialog(sandbox.variables(), nullptr);
    dialog.show();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // Checked before each try: the dialog has to survive the first and second wrong password
        // and close only after the third.
        ASSERT_TRUE(dialog.isVisible()) << attempt;
        Submit(dialog, QStringLiteral("Ольга"), QStringLiteral("OLGA2012"));
    }
    // This constructor makes a list of three equal strings, one for each refused attempt.
    EXPECT_EQ(messages.Texts(), QStringList(3, QStringLiteral("Неверный пароль!")));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(sandbox.variables().Session().UserId(), 7);
    EXPECT_TRUE(sandbox.variables().UserName().isEmpty());
}

TEST_F(LoginDialog, TwoWrongThenRightLogsInAndReplacesTheStoredFormByAHash) {
    struct Case {
        QString name;
        QString password;
        int id;
        bool admin;
    } cases[] = {
        {QStringLiteral("Ольга"), QStringLiteral("olga2012"), 2, false},  // clear in the file
        {QStringLiteral("Миша"), QStringLiteral("misha"), 3, false},      // scrambled in the file
        {QStringLiteral("admin"), QString(), 1, true},                    // empty password
    };
    // Each user gets a new dialog and with it three fresh attempts; two are spent on wrong
    // passwords and the last one has to succeed.
    for (const Case& c : cases) {
        messages.Clear();
        TfrmLogin dialog(sandbox.variables(), nullptr);
        dialog.show();
        Submit(dialog, c.name, QStringLiteral("wrong"));
        Submit(dialog, c.name, QStringLiteral("wrong"));
        Submit(dialog, c.name, c.password);
        EXPECT_EQ(messages.Boxes().size(), 2) << c.name.toStdString();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name.toStdString();
        EXPECT_EQ(sandbox.variables().UserName(), c.name);
        EXPECT_EQ(sandbox.variables().Session().UserId(), c.id);
        EXPECT_EQ(sandbox.variables().Session().IsAdmin(), c.admin);
        // Read back from the file itself. Whichever form the password had before, one successful
        // login must leave a hash marked as encoded, and that holds for the empty password too.
        const auto [stored, encoded] = GuiTest::StoredPassword(path, c.name);
        EXPECT_TRUE(IsPasswordHash(stored)) << stored.toStdString();
        EXPECT_TRUE(encoded);
        EXPECT_TRUE(VerifyPasswordHash(stored, c.password));
    }
    // The hashed password still opens the door, the wrong one still does not.
    messages.Clear();
    TfrmLogin again(sandbox.variables(), nullptr);
    // The user now has a hash from the loop above; a capital letter is enough to be refused, so
    // the comparison stays exact after the change of form.
    Submit(again, QStringLiteral("Миша"), QStringLiteral("Misha"));
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Неверный пароль!")});
    Submit(again, QStringLiteral("Миша"), QStringLiteral("misha"));
    EXPECT_EQ(again.result(), QDialog::Accepted);
}

TEST_F(LoginDialog, RememberedPasswordGoesToTheKeychainOnly) {
    FakeKeychain keychain;
    // The store is attached to the variables before the dialog is made, and the same object is
    // also given to the dialog.
    AttachPasswordStore(sandbox.variables(), keychain);
    {
        TfrmLogin dialog(sandbox.variables(), &keychain);
        ASSERT_TRUE(dialog.RememberBox()->isEnabled());
        dialog.RememberBox()->setChecked(true);
        Submit(dialog, QStringLiteral("Ольга"), QStringLiteral("olga2012"));
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(keychain.value, QStringLiteral("olga2012"));
    // The settings file may hold the name and the wish to remember, but the password must not be
    // found in it as plain text.
    EXPECT_FALSE(TestSupport::ReadAll(sandbox.path(QStringLiteral("user.ini"))).contains("olga2012"));

    TfrmLogin next(sandbox.variables(), &keychain);
    EXPECT_TRUE(next.RememberBox()->isChecked());
    EXPECT_EQ(next.UserBox()->currentText(), QStringLiteral("Ольга"));
    EXPECT_EQ(next.PasswordBox()->text(), QStringLiteral("olga2012"));
    // Logging in with the box unticked has to erase the password remembered earlier, not merely
    // stop saving new ones.
    next.RememberBox()->setChecked(false);
    Submit(next, QStringLiteral("Ольга"), QStringLiteral("olga2012"));
    EXPECT_FALSE(keychain.value.has_value());
}

TEST_F(LoginDialog, FileWithoutUsersLogsInTheSystemUserAsAdministrator) {
    GuiTest::DropUsers(path);
    TfrmLogin dialog(sandbox.variables(), nullptr);
    EXPECT_TRUE(dialog.NoUsersMode());
    EXPECT_FALSE(dialog.UserBox()->isEnabled());
    EXPECT_FALSE(dialog.PasswordBox()->isEnabled());
    EXPECT_FALSE(dialog.RememberBox()->isEnabled());
    // With no users there is no id to take over, so the 5 set here must survive the login,
    // although the name and the administrator right are set.
    TestSupport::SetSessionUserId(sandbox.variables().Session(), 5);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(sandbox.variables().UserName(), TVariables::GetWindowsUserName());
    EXPECT_TRUE(sandbox.variables().Session().IsAdmin());
    EXPECT_EQ(sandbox.variables().Session().UserId(), 5);
}

TEST_F(LoginDialog, OldFileWithoutUsersLogsInAndOpensWithTheAdministratorAdded) {
    const QString old = sandbox.copyFixture(QStringLiteral("v1_1_4.vdb"));
    GuiTest::DropUsers(old);
    sandbox.variables().SetDBName(old);
    TestSupport::SetSessionUserId(sandbox.variables().Session(), 1);
    {
        TfrmLogin dialog(sandbox.variables(), nullptr);
        ASSERT_TRUE(dialog.NoUsersMode());
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(messages.Boxes().isEmpty());
    }
    {
        // The login alone leaves the old file as it is; opening it here upgrades it. The data
        // manager lives in a block of its own, so it is gone before the next dialog reads the
        // file.
        TdmDataManager dm(sandbox.variables());
        ASSERT_NO_THROW(dm.OpenDatabase());
        EXPECT_EQ(sandbox.variables().DBVersion(), QStringLiteral("1.3.2"));
    }
    // Next time the dialog offers the user list the upgrade made.
    TfrmLogin next(sandbox.variables(), nullptr);
    EXPECT_FALSE(next.NoUsersMode());
    // The upgrade added a single user, the administrator, who gets in with an empty password.
    EXPECT_EQ(next.UserBox()->count(), 1);
    Submit(next, QStringLiteral("admin"), QString());
    EXPECT_EQ(next.result(), QDialog::Accepted);
    EXPECT_TRUE(sandbox.variables().Session().IsAdmin());
}

TEST_F(LoginDialog, UnreadableFileIsReportedAndCountsAsCancelled) {
    TestSupport::WriteAll(path, "not a database at all, just some bytes of text");
    TCommonLogger logger;
    TErrorHandler handler(&logger);
    QString shown;
    // Registered beforehand, because ShowLoginDialog() does not return until its dialogs are
    // closed. The text is copied out while the error dialog still exists, and reject() lets the
    // call go on.
    auto seen = GuiTest::WhenShown<TfrmErrorrDialog>([&](TfrmErrorrDialog* dialog) {
        shown = dialog->Text();
        dialog->reject();
    });
    EXPECT_FALSE(ShowLoginDialog(sandbox.variables()));
    EXPECT_TRUE(*seen);
    EXPECT_TRUE(shown.contains(QStringLiteral("не является базой данных"))) << shown.toStdString();
}

}  // namespace
