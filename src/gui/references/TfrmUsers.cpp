/*
 * Lists the rows of USERS, opens TfrmUserEdit for changes and guards deletion in two ways: usage
 * tests on the tables that name a user, and the user rules asked in ConfirmDelete before the base
 * class takes over.
 */
#include "gui/references/TfrmUsers.h"

#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/support/THelpTopics.h"
#include "core/users/TUserRules.h"
#include "gui/references/TCheckBoxDelegate.h"
#include "gui/references/TfrmUserEdit.h"
#include "gui/support/TErrorHandler.h"

#include <QAction>

TfrmUsers::TfrmUsers(const TReferenceArgs& args) : TtplBasicList(args) {
    setObjectName(QStringLiteral("frmUsers"));
    SetHelpContext(HelpTopics::kUsers);
    setWindowTitle(QStringLiteral("Пользователи"));
    SetListQuery(QStringLiteral("SELECT * \r\nFROM USERS"));
    SetTableName(QStringLiteral("USERS"));
    SetColumns({{QStringLiteral("NAME"), QStringLiteral("Имя"), 220},
                {QStringLiteral("IS_ADMIN"), QStringLiteral("Администратор"), 110},
                {QStringLiteral("IS_ENCODED"), QStringLiteral("Шифрованный пароль"), 130}});
    SetEditDialog<TfrmUserEdit>();
    // The database keeps the owner of every record: such a user cannot go.
    TUsageTests usage;
    // A new table with a USER_ID column has to be added here, or its rows will not be looked at
    // before a user is deleted.
    for (const char* table :
         {"ACCOUNTS", "TRANSFERS", "INCOMINGS", "OUTCOMINGS", "INCOMINGS_REFERENCE", "OUTCOMINGS_REFERENCE"})
        usage.append({QString::fromLatin1(table), QStringLiteral("USER_ID")});
    SetUsageTests(usage);
    m_checks = new TCheckBoxDelegate(this);
    SetToolBarItems({aInsert, aEdit, nullptr, aRefresh, aDelete}, false);
    resize(520, 340);
}

void TfrmUsers::AfterRowsRead() {
    TtplBasicList::AfterRowsRead();
    // Names the flag columns drawn by the check box delegate; a further flag column needs its name
    // here too.
    m_checks->ApplyTo(grdDocsList(), {QStringLiteral("IS_ADMIN"), QStringLiteral("IS_ENCODED")});
}

bool TfrmUsers::ConfirmDelete() {
    // Without Variables there is no session to ask, and -1 is passed as the logged-in user.
    const qint64 loggedIn = Variables ? Variables->Session().UserId() : -1;
    if (const std::optional<QString> refusal =
            UserRules::DeleteRefusal(dmDataManager->Connection(), CurrentKey(), loggedIn)) {
        ShowMessageBox(*refusal, QStringLiteral("Удаление записи"), QMessageBox::Warning);
        return false;
    }
    return TtplBasicList::ConfirmDelete();
}
