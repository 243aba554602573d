// A file with a password of its own: the password is asked before the login, a wrong one is
// refused, the right one opens the file for the session; files with the shared password
// never ask.
#include "GuiTestSupport.h"
#include "core/app/TVariables.h"
#include "core/data/TDatabaseMaintenance.h"
#include "gui/session/TSessionDialogs.h"
#include "gui/session/TfrmDBPassword.h"
#include "gui/session/TfrmLogin.h"
#include "gui/support/TMessageBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kOwn = QStringLiteral("Наш пароль 7");

class DatabasePassword : public ::testing::Test {
protected:
    void SetUp() override {
        shared = sandbox.variables().DBPassword();
        path = GuiTest::MakeDatabase(sandbox, QStringLiteral("home.vdb"));
        GuiTest::SetUsers(path, {{QStringLiteral("admin"), QString(), false, true}});
        ASSERT_TRUE(TDatabaseMaintenance(shared).ChangePassword(path, kOwn).ok);
        sandbox.variables().SetDBName(path);
    }

    static void Type(TfrmDBPassword* dialog, const QString& password) {
        dialog->editPassword()->clear();
        GuiTest::TypeText(dialog->editPassword(), password);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    }

    TestSupport::Sandbox sandbox;
    QString path;
    QString shared;
    TMessageBox::TestHook boxes;
};

}  // namespace

TEST_F(DatabasePassword, TheFilesOwnPasswordIsAskedAndAWrongOneRefused) {
    bool stayedOpen = false;
    bool rememberOffered = true;
    auto asked = GuiTest::WhenShown<TfrmDBPassword>([&](TfrmDBPassword* dialog) {
        // The keychain is switched off in the tests: remembering is not offered.
        rememberOffered = dialog->cbRememberPassword()->isEnabled();
        Type(dialog, shared);
        stayedOpen = dialog->isVisible();
        Type(dialog, kOwn);
    });
    bool loginShown = false;
    auto login = GuiTest::WhenShown<TfrmLogin>([&](TfrmLogin* dialog) {
        loginShown = true;
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(ShowLoginDialog(sandbox.variables()));  // the login itself was cancelled
    EXPECT_TRUE(*asked);
    EXPECT_TRUE(stayedOpen) << "a wrong password closed the dialog";
    EXPECT_FALSE(rememberOffered);
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes().first().text.contains(QStringLiteral("не открывается с этим паролем")));
    EXPECT_TRUE(loginShown);
    EXPECT_EQ(sandbox.variables().DBPassword(), kOwn);

    // Back to a file with the shared password: nothing is asked, the shared one is used.
    const QString other = GuiTest::MakeDatabase(sandbox, QStringLiteral("other.vdb"));
    // (made while the session held the file's own password: give it the shared one)
    if (!TDatabaseMaintenance::OpensWithPassword(other, shared)) {
        ASSERT_TRUE(TDatabaseMaintenance(kOwn).ChangePassword(other, shared).ok);
    }
    sandbox.variables().SetDBName(other);
    auto notAsked = GuiTest::WhenShown<TfrmDBPassword>([](TfrmDBPassword* dialog) { dialog->reject(); });
    auto login2 = GuiTest::WhenShown<TfrmLogin>(
        [](TfrmLogin* dialog) { QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton); });
    ShowLoginDialog(sandbox.variables());
    EXPECT_FALSE(*notAsked);
    EXPECT_TRUE(*login2);
    EXPECT_EQ(sandbox.variables().DBPassword(), shared);
}

TEST_F(DatabasePassword, CancellingThePasswordCancelsTheLogin) {
    auto asked = GuiTest::WhenShown<TfrmDBPassword>(
        [](TfrmDBPassword* dialog) { QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton); });
    auto login = GuiTest::WhenShown<TfrmLogin>([](TfrmLogin* dialog) { dialog->reject(); });
    EXPECT_FALSE(ShowLoginDialog(sandbox.variables()));
    EXPECT_TRUE(*asked);
    EXPECT_FALSE(*login);
    EXPECT_EQ(sandbox.variables().DBPassword(), shared);
}
