/*
 * Opens the currencies book and the users list for browsing and editing, the latter only for a
 * session allowed to manage users.
 */
#include "gui/references/ServiceBooks.h"

#include "core/app/TVariables.h"
#include "core/users/TUserRules.h"
#include "gui/references/TfrmCurrenciesRef.h"
#include "gui/references/TfrmUsers.h"
#include "gui/support/TErrorHandler.h"
#include "gui/templates/ShowReference.h"

void ShowCurrenciesBook(QWidget* owner) {
    qint64 id = 0;
    ShowReference<TfrmCurrenciesRef>(id, QString(), false, true, owner);
}

void ShowUsersBook(QWidget* owner) {
    // Without Variables there is no session to test, so that case is refused as well.
    if (!Variables || !UserRules::MayManageUsers(Variables->Session())) {
        ShowMessageBox(UserRules::ManageUsersRefusal(), QStringLiteral("Операция недоступна"),
                       QMessageBox::Warning);
        return;
    }
    qint64 id = 0;
    ShowReference<TfrmUsers>(id, QString(), false, true, owner);
}
