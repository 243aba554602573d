// The users list and the user dialog: the rights boxes, passwords stored as hashes and
// never shown, and the refusals that keep the database administrable.
#include "FrameworkSamples.h"
#include "core/app/TVariables.h"
#include "core/users/PasswordHash.h"
#include "core/users/TLoginSession.h"
#include "gui/references/ServiceBooks.h"
#include "gui/references/TfrmUserEdit.h"
#include "gui/references/TfrmUsers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The tests count on two users being there from the start: 1, an administrator, and 2, who is not.
// Keys and row counts below depend on that.
class UsersBook : public FrameworkFixture {
protected:
    std::unique_ptr<TfrmUsers> Open(qint64 recordId = 0) { return ShowBook<TfrmUsers>(recordId); }

    // setText() alone does not emit textEdited, which Qt reserves for changes made by the user, so
    // the signal is sent by hand for the dialog to take the text as typed.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->textEdited(text);
    }

    // The user dialog of the current row (or of a new user), driven by action.
    void EditUser(TfrmUsers& book, bool newUser, std::function<void(TfrmUserEdit*)> action) {
        auto shown = Drive<TfrmUserEdit>(std::move(action));
        (newUser ? book.aInsert : book.aEdit)->trigger();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(*shown);
    }

    // Reads the column as stored, so a test can compare the exact hash and make sure the typed
    // text is not in it.
    QString Passwd(qint64 id) {
        return scalar(QStringLiteral("SELECT PASSWD FROM USERS WHERE ID = :ID"), {{QStringLiteral("ID"), id}})
            .toString();
    }

    // Logs in with a connection of its own, as the login dialog does.
    TLoginSession::Outcome LogIn(const QString& name, const QString& password) {
        // Each attempt gets a fresh session object, but all of them work on the sandbox's shared
        // variables: after a successful login the current user there is the one who logged in.
        TLoginSession session(sandbox.variables());
        return session.Submit(name, password, false);
    }
};

}  // namespace

TEST_F(UsersBook, OnlyAnAdministratorOpensTheList) {
    Login(2, false);
    // Armed although no window is expected: the flag staying false shows that the list was refused
    // and not just closed quickly.
    auto opened = Drive<TfrmUsers>([](TfrmUsers*) {});
    ShowUsersBook(nullptr);
    EXPECT_FALSE(*opened);
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("Операция недоступна"));
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(
        QStringLiteral("Список пользователей доступен только администратору.")));

    Login(1, true);
    boxes.Clear();
    // The callback has to close the window, otherwise the call below would not come back.
    opened = Drive<TfrmUsers>([](TfrmUsers* book) { book->reject(); });
    ShowUsersBook(nullptr);
    EXPECT_TRUE(*opened);
    EXPECT_EQ(boxes.Texts(), QStringList());
}

TEST_F(UsersBook, ANewUserGetsTheDefaultRightsWhichAnAdministratorDoesNotNeed) {
    auto book = Open();
    EXPECT_FALSE(book->aInsertCopy->isEnabled());
    EditUser(*book, true, [&](TfrmUserEdit* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Пользователь - добавление"));
        EXPECT_FALSE(d->findChild<QCheckBox*>(QStringLiteral("cbAdmin"))->isChecked());
        // The first three boxes are on, the last three off. This agrees with the row stored below,
        // where the three OWN rights are 1 and CAN_MODIFY_REF is 1 only because its box gets
        // clicked.
        const QList<bool> defaults = {true, true, true, false, false, false};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(d->RightBoxes()[i]->isChecked(), defaults[i])
                << d->RightBoxes()[i]->text().toStdString();
            EXPECT_TRUE(d->RightBoxes()[i]->isEnabled());
        }
        QTest::mouseClick(d->findChild<QCheckBox*>(QStringLiteral("cbAdmin")), Qt::LeftButton);
        for (QCheckBox* box : d->RightBoxes())
            EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();
        EXPECT_TRUE(d->findChild<QCheckBox*>(QStringLiteral("cbCreateOwn"))
                        ->isChecked());  // values stay as they were
        // The mark is taken off again before the rights are touched, since a disabled check box
        // ignores clicks.
        QTest::mouseClick(d->findChild<QCheckBox*>(QStringLiteral("cbAdmin")), Qt::LeftButton);
        EXPECT_TRUE(d->findChild<QCheckBox*>(QStringLiteral("cbModifyRef"))->isEnabled());
        QTest::mouseClick(d->findChild<QCheckBox*>(QStringLiteral("cbModifyRef")), Qt::LeftButton);
        Type(d->findChild<QLineEdit*>(QStringLiteral("editName")), QStringLiteral("Маша"));
        Type(d->findChild<QLineEdit*>(QStringLiteral("editPassword")), QStringLiteral("секрет"));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    // All conditions sit in one count, so 1 means that a single row matches in every column. A
    // wrong right shows up as 0, without telling which one.
    EXPECT_EQ(
        count(QStringLiteral("USERS"),
              QStringLiteral("NAME = 'Маша' AND IS_ADMIN = 0 AND IS_ENCODED = 1 AND CAN_CREATE_OWN = 1 AND "
                             "CAN_MODIFY_OWN = 1 AND CAN_DELETE_OWN = 1 AND CAN_MODIFY_OTH = 0 AND "
                             "CAN_DELETE_OTH = 0 AND CAN_MODIFY_REF = 1")),
        1);
    const qint64 masha = scalar(QStringLiteral("SELECT ID FROM USERS WHERE NAME = 'Маша'")).toLongLong();
    EXPECT_TRUE(IsPasswordHash(Passwd(masha)));
    EXPECT_FALSE(Passwd(masha).contains(QStringLiteral("секрет")));

    // An existing administrator: the rights are shown but not offered.
    book->Refresh();
    // The list is re-read first and then moved to user 1, because the edit command works on the
    // current row.
    ASSERT_TRUE(book->qDocsList().LocateById(1));
    EditUser(*book, false, [](TfrmUserEdit* d) {
        EXPECT_TRUE(d->findChild<QCheckBox*>(QStringLiteral("cbAdmin"))->isChecked());
        for (QCheckBox* box : d->RightBoxes())
            EXPECT_FALSE(box->isEnabled());
    });

    // The wrong password is tried first: the successful login that follows changes the current
    // user, which the last check then reads.
    EXPECT_EQ(LogIn(QStringLiteral("Маша"), QStringLiteral("не тот")), TLoginSession::Outcome::WrongPassword);
    EXPECT_EQ(LogIn(QStringLiteral("Маша"), QStringLiteral("секрет")), TLoginSession::Outcome::LoggedIn);
    EXPECT_EQ(sandbox.variables().Session().UserId(), masha);
}

TEST_F(UsersBook, AnEmptyPasswordBoxKeepsThePasswordAndATypedOneReplacesIt) {
    // The hash is stored directly by SQL, so the test knows the exact string that a rename must
    // leave untouched.
    const QString hash = HashPassword(QStringLiteral("старый"));
    exec(QStringLiteral("UPDATE USERS SET PASSWD = :P, IS_ENCODED = 1 WHERE ID = 2"),
         {{QStringLiteral("P"), hash}});
    auto book = Open(2);

    // Renamed only: the password stays as it was, and is never shown.
    EditUser(*book, false, [](TfrmUserEdit* d) {
        EXPECT_TRUE(d->findChild<QLineEdit*>(QStringLiteral("editPassword"))->text().isEmpty());
        // With nothing changed there is no OK button; it can be clicked only after the name has
        // been edited.
        EXPECT_FALSE(d->OkButton()->isVisible());
        Type(d->findChild<QLineEdit*>(QStringLiteral("editName")), QStringLiteral("Пётр"));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(Passwd(2), hash);
    // The new name with the old password proves both halves: the rename was saved and the password
    // survived it.
    EXPECT_EQ(LogIn(QStringLiteral("Пётр"), QStringLiteral("старый")), TLoginSession::Outcome::LoggedIn);

    // A typed password alone is a change: OK appears and the new password counts.
    EditUser(*book, false, [](TfrmUserEdit* d) {
        Type(d->findChild<QLineEdit*>(QStringLiteral("editPassword")), QStringLiteral("новый"));
        EXPECT_TRUE(d->OkButton()->isVisible());
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    // The stored value must differ and still be a hash. The two logins below then show that the
    // old password has stopped working and the new one is accepted.
    EXPECT_NE(Passwd(2), hash);
    EXPECT_TRUE(IsPasswordHash(Passwd(2)));
    EXPECT_EQ(LogIn(QStringLiteral("Пётр"), QStringLiteral("старый")), TLoginSession::Outcome::WrongPassword);
    EXPECT_EQ(LogIn(QStringLiteral("Пётр"), QStringLiteral("новый")), TLoginSession::Outcome::LoggedIn);
    EXPECT_EQ(boxes.Texts(), QStringList());
}

TEST_F(UsersBook, TheLoggedInUserAndTheLastAdministratorStay) {
    // Logged in as administrator 1; user 2 is no administrator.
    auto book = Open(1);
    // User 1 is both the one logged in and the last administrator. The expected text shows that
    // the first reason is reported, and no answer is queued because no question is asked.
    book->aDelete->trigger();
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(
        boxes.Boxes()[0].text.startsWith(QStringLiteral("Нельзя удалить пользователя, под именем которого")));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("Удаление записи"));

    // The last administrator cannot lose the mark either.
    boxes.Clear();
    EditUser(*book, false, [](TfrmUserEdit* d) {
        QTest::mouseClick(d->findChild<QCheckBox*>(QStringLiteral("cbAdmin")), Qt::LeftButton);
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        // Checked inside the callback, right after OK: the refusal keeps the dialog open instead
        // of closing it with the change lost.
        EXPECT_TRUE(d->isVisible());
    });
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(
        boxes.Boxes()[0].text.startsWith(QStringLiteral("Нельзя снять отметку «Является администратором»")));
    EXPECT_EQ(count(QStringLiteral("USERS"), QStringLiteral("ID = 1 AND IS_ADMIN = 1")), 1);

    // Another administrator logged in (with the mark taken away after the login): the
    // last administrator row is refused, a plain user goes after the question.
    book.reset();
    // Only the session gets the administrator mark; the row of user 2 stays as it was, so user 1
    // is still the last administrator in the database. Now that someone else is logged in, the
    // second refusal can be reached.
    Login(2, true);
    book = Open(1);
    boxes.Clear();
    book->aDelete->trigger();
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(
        boxes.Boxes()[0].text.startsWith(QStringLiteral("Нельзя удалить последнего администратора.")));
    EXPECT_EQ(count(QStringLiteral("USERS")), 2);

    const qint64 vasya = exec(QStringLiteral("INSERT INTO USERS (NAME, PASSWD) VALUES ('Вася', '')"));
    // The user was added by SQL, so the book must re-read its rows before the key can be found.
    book->Refresh();
    ASSERT_TRUE(book->qDocsList().LocateById(vasya));
    boxes.Clear();
    boxes.QueueAnswer(QMessageBox::Yes);
    book->aDelete->trigger();
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Удалить выбранную запись?")});
    EXPECT_EQ(count(QStringLiteral("USERS"), QStringLiteral("ID = %1").arg(vasya)), 0);
}

TEST_F(UsersBook, TwoUsersNeverShareAName) {
    auto book = Open();
    EditUser(*book, true, [](TfrmUserEdit* d) {
        // This name is already taken by one of the existing users, so OK has to be refused.
        Type(d->findChild<QLineEdit*>(QStringLiteral("editName")), QStringLiteral("Петя"));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        // The dialog stays open for another name to be entered, and the count below confirms that
        // no third user was added.
        EXPECT_TRUE(d->isVisible());
    });
    EXPECT_EQ(boxes.Texts(),
              QStringList{QStringLiteral("Пользователь с именем «Петя» уже есть. Выберите другое имя.")});
    EXPECT_EQ(count(QStringLiteral("USERS")), 2);
}
