/*
 * Finds the password a database file opens with and puts it into the session, asking the user only
 * as a last resort. Resolve tries the session's current password, then the configured one, then
 * the one kept in the keychain for this file, and each candidate is proved by opening the file
 * with it. The dialog applies the same proof before it closes with OK, so its caller can use
 * Password() without another check.
 */
#include "gui/session/TfrmDBPassword.h"

#include "core/app/TVariables.h"
#include "core/data/TDatabaseMaintenance.h"
#include "core/users/TPasswordStore.h"
#include "gui/support/TMessageBox.h"
#include "ui_TfrmDBPassword.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <optional>

namespace {

// The password every file has unless its household gave it another: the setting as the
// session first read it.
QString ConfiguredPassword(const TVariables& variables) {
    // The static is filled by the first call and ignores the argument afterwards. That first call
    // must therefore come before SetDBPassword replaces the session's password, or a file's own
    // password would be taken for the shared one.
    static const QString configured = variables.DBPassword();
    return configured;
}

// The keychain entry of one file.
std::unique_ptr<TPasswordStore> FileStore(const QString& path) {
    // The absolute path is the entry's key, so "a.vdb" and "/home/u/a.vdb" share one entry when
    // the working directory is /home/u. A moved or renamed file gets a different key and has to be
    // asked for again.
    return std::make_unique<TKeychainStore>(QStringLiteral("Velunor Lite database"),
                                            QFileInfo(path).absoluteFilePath());
}

}  // namespace

TfrmDBPassword::TfrmDBPassword(const QString& path, TPasswordStore* store, QWidget* parent)
    : TtplOkCancelForm(parent), ui(std::make_unique<Ui::TfrmDBPassword>()), m_path(path), m_store(store) {
    ui->setupUi(ClientArea());
    setObjectName(QStringLiteral("frmDBPassword"));
    setWindowTitle(QStringLiteral("Пароль базы данных"));
    ui->lbFile->setText(QStringLiteral("Файл «%1» защищён собственным паролем. Введите пароль базы данных.")
                            .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
    const bool canRemember = m_store && m_store->IsAvailable();
    ui->cbRememberPassword->setEnabled(canRemember);
    if (!canRemember) {
        const QString reason =
            m_store ? m_store->UnavailableReason()
                    : QStringLiteral("Пароль нельзя запомнить: системное хранилище паролей недоступно.");
        ui->lbRememberHint->setText(reason);
        ui->lbRememberHint->setEnabled(false);
        ui->lbRememberHint->setVisible(true);
    }
    ui->editPassword->setFocus();
    FixSize(QSize(420, 0));
}

TfrmDBPassword::~TfrmDBPassword() = default;

QString TfrmDBPassword::Password() const {
    return ui->editPassword->text();
}

QLineEdit* TfrmDBPassword::editPassword() const {
    return ui->editPassword;
}

QCheckBox* TfrmDBPassword::cbRememberPassword() const {
    return ui->cbRememberPassword;
}

void TfrmDBPassword::done(int result) {
    if (result == QDialog::Accepted) {
        // Returning without calling the base done() keeps the dialog open for another try.
        // Cancelling skips this branch and closes without any check.
        if (!TDatabaseMaintenance::OpensWithPassword(m_path, Password())) {
            TMessageBox::Error(
                QStringLiteral("Файл не открывается с этим паролем. Проверьте раскладку клавиатуры "
                               "и введите пароль ещё раз."),
                this);
            ui->editPassword->selectAll();
            ui->editPassword->setFocus();
            return;
        }
        // The password has already opened the file, so a failed write costs only the remembering:
        // the user is warned and the dialog still closes as accepted.
        if (m_store && ui->cbRememberPassword->isChecked() && !m_store->Write(Password()))
            TMessageBox::Warning(
                QStringLiteral("Пароль не удалось сохранить в системном хранилище паролей: при "
                               "следующем открытии файла его придётся ввести снова."),
                windowTitle(), this);
    }
    TtplOkCancelForm::done(result);
}

bool TfrmDBPassword::Resolve(TVariables& variables, QWidget* parent) {
    const QString path = variables.DBName();
    // Read before any SetDBPassword below, so the first Resolve of the session records the
    // original setting.
    const QString configured = ConfiguredPassword(variables);
    const QString current = variables.DBPassword();
    // Without a chosen file there is nothing to test, so the session's password stays as it is.
    if (path.isEmpty() || TDatabaseMaintenance::OpensWithPassword(path, current))
        return true;
    // Back from a file with a password of its own to one with the shared password.
    if (configured != current && TDatabaseMaintenance::OpensWithPassword(path, configured)) {
        variables.SetDBPassword(configured);
        return true;
    }
    std::unique_ptr<TPasswordStore> store = FileStore(path);
    if (store->IsAvailable()) {
        const std::optional<QString> remembered = store->Read();
        // A remembered password can be out of date, so it is tried like the others; if it fails,
        // the user is asked.
        if (remembered && TDatabaseMaintenance::OpensWithPassword(path, *remembered)) {
            variables.SetDBPassword(*remembered);
            return true;
        }
    }
    TfrmDBPassword dialog(path, store.get(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    variables.SetDBPassword(dialog.Password());
    return true;
}
