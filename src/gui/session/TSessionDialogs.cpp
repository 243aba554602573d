/*
 * Runs the database selection and the login as modal dialogs and reduces each to a bool. The login
 * first settles the file's database password in the session, because building TfrmLogin already
 * reads the users from that file.
 */
#include "gui/session/TSessionDialogs.h"

#include "gui/session/TfrmDBPassword.h"
#include "gui/session/TfrmLogin.h"
#include "gui/session/TfrmSelectDB.h"
#include "gui/support/TErrorHandler.h"

#include <memory>

TPasswordStore* PasswordStore = nullptr;

bool ShowSelectDBDialog(TVariables& variables, QWidget* parent) {
    TfrmSelectDB dialog(variables, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool ShowLoginDialog(TVariables& variables, QWidget* parent) {
    // A file with a password of its own asks for it first.
    if (!TfrmDBPassword::Resolve(variables, parent))
        return false;
    std::unique_ptr<TfrmLogin> dialog;
    try {
        // Only the construction is guarded; the unique_ptr lets the dialog outlive the try block
        // so that exec() runs after it.
        dialog = std::make_unique<TfrmLogin>(variables, PasswordStore, parent);
    } catch (...) {
        if (TErrorHandler* handler = TErrorHandler::Instance())
            handler->HandleException(std::current_exception());
        else
            ReportError(QStringLiteral("Не удалось открыть базу данных."), std::current_exception());
        return false;
    }
    return dialog->exec() == QDialog::Accepted;
}
