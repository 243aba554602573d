#pragma once

#include "core/users/TLoginSession.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class DbConnection;
class TSession;

// What the users list and the user dialog may and may not do. A database must always keep
// an administrator who can log in: without one nobody could manage its users again.
namespace UserRules {

// Only administrators keep the users.
bool MayManageUsers(const TSession& session);
// The refusal shown instead of the users list to anybody else.
QString ManageUsersRefusal();

// Whether the session may add, change and delete rows of the shared reference books
// (categories, contractors, goods, units, currencies): administrators, and users given the
// right "Может редактировать справочники". Anybody may look them up and pick from them.
bool MayEditReferenceBooks(const TSession& session);

// Accounts: an account without an owner (USER_ID null) is everybody's; one with an owner
// is used only by its owner and the administrators.
bool MayUseAccount(const TSession& session, const QVariant& accountOwner);
// The accounts the session may use, as an SQL condition over the owner column with the
// parameter :name bound to the user's ID (UsableAccountsValues); empty for administrators.
QString UsableAccountsCondition(const TSession& session, const QString& ownerColumn,
                                const QString& parameter = QStringLiteral("F_USER"));
QVariantMap UsableAccountsValues(const TSession& session,
                                 const QString& parameter = QStringLiteral("F_USER"));
// "Счет «Карта» принадлежит другому пользователю: ..."
QString AccountNotUsableText(const QString& title);

// The values a new USERS row starts with (column → value).
QVariantMap NewUserDefaults();

// Why the user must not be deleted now, or nothing: the user who is logged in, and the last
// administrator, stay.
std::optional<QString> DeleteRefusal(DbConnection& db, qint64 userId, qint64 loggedInUserId);

// Why the row must not be stored with this name and administrator mark, or nothing: a
// name another user already has (the login finds users by name), and the last
// administrator losing the mark. userId is -1 for a new row.
std::optional<QString> StoreRefusal(DbConnection& db, qint64 userId, const QString& name, bool isAdmin);

// What PASSWD and IS_ENCODED become for the text of the password box: a new row always gets
// the hash of what was typed (an empty password included); for an existing row an empty box
// means "unchanged" (nothing).
std::optional<TStoredPassword> PasswordToStore(bool newRow, const QString& typed);

}  // namespace UserRules
