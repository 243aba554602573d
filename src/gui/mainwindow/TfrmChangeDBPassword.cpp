/*
 * Asks for the current database password and a new one, and closes with OK only when the entries
 * pass its checks. The form changes nothing in the database: it compares against the password
 * handed to the constructor, and the caller fetches the new one through NewPassword() after
 * acceptance.
 */
#include "gui/mainwindow/TfrmChangeDBPassword.h"

#include "gui/support/TMessageBox.h"
#include "ui_TfrmChangeDBPassword.h"

TfrmChangeDBPassword::TfrmChangeDBPassword(const QString& currentPassword, QWidget* parent)
    : TtplOkCancelForm(parent), ui(std::make_unique<Ui::TfrmChangeDBPassword>()), m_current(currentPassword) {
    ui->setupUi(ClientArea());
    setObjectName(QStringLiteral("frmChangeDBPassword"));
    setWindowTitle(QStringLiteral("Смена пароля базы данных"));
    ui->editOldPassword->setFocus();
    FixSize(QSize(440, 0));
}

TfrmChangeDBPassword::~TfrmChangeDBPassword() = default;

QString TfrmChangeDBPassword::NewPassword() const {
    return ui->editNewPassword->text();
}

QLineEdit* TfrmChangeDBPassword::editOldPassword() const {
    return ui->editOldPassword;
}

QLineEdit* TfrmChangeDBPassword::editNewPassword() const {
    return ui->editNewPassword;
}

QLineEdit* TfrmChangeDBPassword::editNewPassword2() const {
    return ui->editNewPassword2;
}

// QDialog::accept ends here with Accepted, so returning without the base call keeps the dialog
// open. Cancelling skips the checks.
void TfrmChangeDBPassword::done(int result) {
    if (result == QDialog::Accepted) {
        QString problem;
        QLineEdit* back = nullptr;
        // The first failing check decides the message. With current "a", new "a" and repeat "b",
        // the mismatch is reported, not the unchanged password.
        if (ui->editOldPassword->text() != m_current) {
            problem = QStringLiteral("Текущий пароль базы данных введён неверно. Введите его ещё раз.");
            back = ui->editOldPassword;
        } else if (NewPassword().isEmpty()) {
            problem = QStringLiteral("Введите новый пароль.");
            back = ui->editNewPassword;
        } else if (NewPassword() != ui->editNewPassword2->text()) {
            problem = QStringLiteral("Новый пароль и его повтор не совпадают. Введите новый пароль дважды.");
            back = ui->editNewPassword2;
        } else if (NewPassword() == m_current) {
            problem = QStringLiteral("Новый пароль совпадает с текущим. Введите другой.");
            back = ui->editNewPassword;
        }
        // back is set together with problem, so it also tells whether a check failed.
        if (back) {
            TMessageBox::Error(problem, this);
            back->selectAll();
            back->setFocus();
            return;
        }
    }
    TtplOkCancelForm::done(result);
}
