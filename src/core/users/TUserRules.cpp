/*
 * Decides what a session may do with users, reference books and accounts, and supplies the texts
 * that explain a refusal. The permission checks look at the session alone, while DeleteRefusal and
 * StoreRefusal query the USERS table. Those two return the reason as text, or nothing when the
 * step may go ahead; they change no rows, so the caller has to ask before it deletes or stores.
 */
#include "core/users/TUserRules.h"

#include "core/app/TSession.h"
#include "core/db/DbConnection.h"

namespace UserRules {

namespace {

// Leaves the given user out of the count, so 0 means "last administrator" only if that user is
// one. Callers therefore test IsAdministrator as well.
qint64 OtherAdministrators(DbConnection& db, qint64 userId) {
    DbStatement q = db.prepare(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE IS_ADMIN = 1 AND ID <> :ID"));
    q.bindInt(QStringLiteral("ID"), userId);
    const qint64 n = q.next() ? q.int64(0) : 0;
    q.reset();
    return n;
}

bool IsAdministrator(DbConnection& db, qint64 userId) {
    DbStatement q = db.prepare(QStringLiteral("SELECT IS_ADMIN FROM USERS WHERE ID = :ID"));
    q.bindInt(QStringLiteral("ID"), userId);
    // A missing row and a NULL mark both count as not being an administrator.
    const bool admin = q.next() && !q.isNull(0) && q.boolean(0);
    q.reset();
    return admin;
}

const QString kKeepAdministrator = QStringLiteral(
    "Без администратора никто не сможет управлять пользователями базы данных. "
    "Сначала отметьте другого пользователя как администратора.");

}  // namespace

bool MayManageUsers(const TSession& session) {
    return session.IsAdmin();
}

QString ManageUsersRefusal() {
    return QStringLiteral(
        "Список пользователей доступен только администратору. "
        "Войдите в программу под именем администратора.");
}

bool MayEditReferenceBooks(const TSession& session) {
    return session.IsAdmin() || session.CanModifyRef();
}

// The null tests come before the number comparison, as a null owner would convert to 0. For a user
// with ID 3, owner 3 or no owner passes and owner 7 does not, unless the session is an
// administrator's.
bool MayUseAccount(const TSession& session, const QVariant& accountOwner) {
    return session.IsAdmin() || !accountOwner.isValid() || accountOwner.isNull() ||
           accountOwner.toLongLong() == session.UserId();
}

QString UsableAccountsCondition(const TSession& session, const QString& ownerColumn,
                                const QString& parameter) {
    // Administrators get no condition at all, so the caller must not append a bare AND.
    if (session.IsAdmin())
        return QString();
    // With the column A.USER_ID and the default parameter this gives "(A.USER_ID = :F_USER OR
    // A.USER_ID IS NULL)". The brackets keep the OR together when other conditions are joined with
    // AND.
    return QStringLiteral("(%1 = :%2 OR %1 IS NULL)").arg(ownerColumn, parameter);
}

// Must be given the same parameter name as UsableAccountsCondition. The map is empty exactly when
// that condition is, so no value is bound without its placeholder.
QVariantMap UsableAccountsValues(const TSession& session, const QString& parameter) {
    if (session.IsAdmin())
        return {};
    return {{parameter, session.UserId()}};
}

QString AccountNotUsableText(const QString& title) {
    return QStringLiteral(
               "Счет «%1» принадлежит другому пользователю: операции по нему может вводить только "
               "его владелец или администратор.")
        .arg(title);
}

QVariantMap NewUserDefaults() {
    return {{QStringLiteral("IS_ADMIN"), false},       {QStringLiteral("IS_ENCODED"), false},
            {QStringLiteral("CAN_CREATE_OWN"), true},  {QStringLiteral("CAN_MODIFY_OWN"), true},
            {QStringLiteral("CAN_DELETE_OWN"), true},  {QStringLiteral("CAN_MODIFY_OTH"), false},
            {QStringLiteral("CAN_DELETE_OTH"), false}, {QStringLiteral("CAN_MODIFY_REF"), false}};
}

std::optional<QString> DeleteRefusal(DbConnection& db, qint64 userId, qint64 loggedInUserId) {
    if (userId == loggedInUserId)
        return QStringLiteral(
            "Нельзя удалить пользователя, под именем которого выполнен вход в программу. "
            "Чтобы удалить его, войдите под именем другого администратора.");
    // With user 1 as the sole administrator, deleting 1 is refused, while deleting an ordinary
    // user 2 passes without the count being run.
    if (IsAdministrator(db, userId) && OtherAdministrators(db, userId) == 0)
        return QStringLiteral("Нельзя удалить последнего администратора. ") + kKeepAdministrator;
    return std::nullopt;
}

std::optional<QString> StoreRefusal(DbConnection& db, qint64 userId, const QString& name, bool isAdmin) {
    // An empty name skips the duplicate check and is not refused here.
    if (!name.isEmpty()) {
        DbStatement q =
            db.prepare(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE NAME = :NAME AND ID <> :ID"));
        // Leaving out the row's own ID lets a user be saved again under an unchanged name.
        q.bindText(QStringLiteral("NAME"), name).bindInt(QStringLiteral("ID"), userId);
        const bool taken = q.next() && q.int64(0) > 0;
        q.reset();
        if (taken)
            return QStringLiteral("Пользователь с именем «%1» уже есть. Выберите другое имя.").arg(name);
    }
    // Concerns existing rows that would lose the mark; a new row, with ID -1, has none to lose.
    if (!isAdmin && userId >= 0 && IsAdministrator(db, userId) && OtherAdministrators(db, userId) == 0)
        return QStringLiteral(
                   "Нельзя снять отметку «Является администратором» с последнего администратора. ") +
               kKeepAdministrator;
    return std::nullopt;
}

std::optional<TStoredPassword> PasswordToStore(bool newRow, const QString& typed) {
    if (!newRow && typed.isEmpty())
        return std::nullopt;
    return MakeStoredPassword(typed);
}

}  // namespace UserRules
