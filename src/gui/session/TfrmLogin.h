#pragma once

#include "core/users/TLoginSession.h"
#include "gui/templates/TtplOkCancelForm.h"

#include <memory>

namespace Ui {
class TfrmLogin;
}
class QCheckBox;
class QComboBox;
class QLineEdit;
class TPasswordStore;
class TVariables;

// The login to the file in DBName: the user name (exact, letter case counts), the
// password, and "Запомнить пароль" (the password then goes to the system keychain). Three
// wrong passwords close the dialog as cancelled. A file without users is used by an
// administrator named after the operating-system user, without typing anything.
//
// Reading the users may fail (the file cannot be opened): the constructor then throws, and
// the caller reports the error and does not show the dialog.
class TfrmLogin : public TtplOkCancelForm {
    Q_OBJECT
public:
    // passwordStore: where a remembered password goes; null or unavailable disables
    // "Запомнить пароль" with a line that says why.
    TfrmLogin(TVariables& variables, TPasswordStore* passwordStore, QWidget* parent = nullptr);
    ~TfrmLogin() override;

    bool NoUsersMode() const { return m_session.NoUsersMode(); }
    int AttemptsLeft() const { return m_session.AttemptsLeft(); }
    QComboBox* UserBox() const;
    QLineEdit* PasswordBox() const;
    QCheckBox* RememberBox() const;

    // Caption: the application title, " - ", "Выбор пользователя".
    static QString Caption();
    static QString UnknownUserMessage(const QString& name);
    static QString WrongPasswordMessage() { return QStringLiteral("Неверный пароль!"); }

public slots:
    void accept() override;

private:
    std::unique_ptr<Ui::TfrmLogin> ui;
    TVariables& m_variables;
    TLoginSession m_session;
};
