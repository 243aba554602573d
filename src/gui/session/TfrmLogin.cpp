/*
 * Asks for a user name and password and lets TLoginSession judge them. The constructor fills the
 * name list from the session, disables the input fields for a file without users, and restores the
 * remembered password when the store is available and the setting is on. On OK, accept() passes
 * the typed values to Submit, and the outcome decides whether the dialog closes as accepted, stays
 * open for another try or closes as cancelled.
 */
#include "gui/session/TfrmLogin.h"

#include "core/app/AppInfo.h"
#include "core/app/TVariables.h"
#include "core/users/TPasswordStore.h"
#include "gui/support/TMessageBox.h"
#include "ui_TfrmLogin.h"

#include <QCompleter>
#include <QPushButton>
#include <QStyle>

TfrmLogin::TfrmLogin(TVariables& variables, TPasswordStore* passwordStore, QWidget* parent)
    : TtplOkCancelForm(parent),
      ui(std::make_unique<Ui::TfrmLogin>()),
      m_variables(variables),
      m_session(variables) {
    ui->setupUi(ClientArea());
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(Caption());
    ui->imgUser->setPixmap(QIcon(QStringLiteral(":/icons/velunor.svg")).pixmap(48, 48));

    // Names are exact: the completion of the typed text keeps its letter case.
    ui->cbUser->completer()->setCaseSensitivity(Qt::CaseSensitive);
    ui->cbUser->addItems(m_session.UserNames());
    // A combo box selects its first item when items are added to an empty list. Clearing the index
    // and the text keeps that name from looking like a suggestion.
    ui->cbUser->setCurrentIndex(-1);
    ui->cbUser->setEditText(QString());

    const bool noUsers = m_session.NoUsersMode();
    ui->cbUser->setEnabled(!noUsers);
    ui->editPassword->setEnabled(!noUsers);
    ui->lbUser->setEnabled(!noUsers);
    ui->lbPassword->setEnabled(!noUsers);

    const bool canRemember = passwordStore && passwordStore->IsAvailable();
    // The box needs both a user to log in and a working store; the hint below explains only the
    // missing store.
    ui->cbRememberPassword->setEnabled(!noUsers && canRemember);
    if (!canRemember) {
        const QString reason = passwordStore ? passwordStore->UnavailableReason()
                                             : QStringLiteral(
                                                   "Пароль нельзя запомнить: системное хранилище "
                                                   "паролей недоступно.");
        ui->cbRememberPassword->setToolTip(reason);
        ui->lbRememberHint->setText(reason);
        ui->lbRememberHint->setEnabled(false);  // drawn in the muted colour of a hint
        ui->lbRememberHint->setVisible(true);
    }
    // An unavailable store overrides the saved setting, so the password is not filled in even when
    // RememberPassword() is true.
    const bool remember = canRemember && m_variables.RememberPassword();
    ui->cbRememberPassword->setChecked(remember);
    if (remember)
        ui->editPassword->setText(m_variables.Password());

    const QString userName = m_variables.UserName();
    // The last user is proposed only if this file knows the name, as another database may have
    // other users. Only the password is then left to type, so it gets the focus; otherwise the
    // focus goes to the name.
    if (!noUsers && !userName.isEmpty() && m_session.HasUser(userName)) {
        ui->cbUser->setCurrentIndex(
            ui->cbUser->findText(userName, Qt::MatchExactly | Qt::MatchCaseSensitive));
        ui->editPassword->setFocus();
    } else if (!noUsers) {
        ui->cbUser->setFocus();
    }
    FixSize(QSize(400, 0));
}

TfrmLogin::~TfrmLogin() = default;

QString TfrmLogin::Caption() {
    return kApplicationTitle + QStringLiteral(" - ") + QStringLiteral("Выбор пользователя");
}

QString TfrmLogin::UnknownUserMessage(const QString& name) {
    return QStringLiteral("Пользователь [%1] не зарегистрирован!").arg(name);
}

QComboBox* TfrmLogin::UserBox() const {
    return ui->cbUser;
}

QLineEdit* TfrmLogin::PasswordBox() const {
    return ui->editPassword;
}

QCheckBox* TfrmLogin::RememberBox() const {
    return ui->cbRememberPassword;
}

void TfrmLogin::accept() {
    const QString name = ui->cbUser->currentText();
    const QString password = ui->editPassword->text();
    // In no-users mode the box can be checked by the saved setting and yet disabled; testing
    // isEnabled() makes that count as "do not remember".
    const bool remember = ui->cbRememberPassword->isEnabled() && ui->cbRememberPassword->isChecked();

    // The base accept() is reached only for LoggedIn. The unknown name and the wrong password
    // return with the dialog still open.
    switch (m_session.Submit(name, password, remember)) {
        case TLoginSession::Outcome::LoggedIn:
            TtplOkCancelForm::accept();
            return;
        case TLoginSession::Outcome::UnknownUser:
            TMessageBox::Error(UnknownUserMessage(name), this);
            ui->cbUser->setFocus();
            return;
        case TLoginSession::Outcome::WrongPassword:
            TMessageBox::Error(WrongPasswordMessage(), this);
            // With the text selected, the next keystroke replaces the wrong password.
            ui->editPassword->selectAll();
            ui->editPassword->setFocus();
            return;
        case TLoginSession::Outcome::AttemptsExhausted:
            TMessageBox::Error(WrongPasswordMessage(), this);
            // The user sees the same message as for any wrong password, then the dialog closes as
            // rejected, which ShowLoginDialog returns as false.
            reject();
            return;
    }
}
