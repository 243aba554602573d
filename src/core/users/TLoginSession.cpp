/*
 * Decides whether a user may enter a database file and records who it is in the session. The
 * constructor reads the accounts once; Submit looks up the name in that copy, checks the password
 * in whichever form the row holds, and sets the session user on a match. A row still in an older
 * form is then rewritten as a hash through a separate connection. A file without a user table
 * skips all the checks.
 */
#include "core/users/TLoginSession.h"

#include "core/app/TVariables.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/db/OwnDatabase.h"
#include "core/users/PasswordHash.h"
#include "core/users/PasswordScrambler.h"

#include <algorithm>

TStoredPassword MakeStoredPassword(const QString& clearText) {
    return TStoredPassword{HashPassword(clearText), true};
}

bool StoredPasswordIsLegacy(const TUserAccount& account) {
    return !IsPasswordHash(account.passwd);
}

// The shape of the stored text is tested before the flag, because upgraded rows hold a hash and
// also have IS_ENCODED set to 1. Testing the flag first would compare a scrambled text with a hash
// and refuse the right password.
bool StoredPasswordMatches(const TUserAccount& account, const QString& typed, const QString& scrambleKey) {
    if (IsPasswordHash(account.passwd))
        return VerifyPasswordHash(account.passwd, typed);
    // The typed password is scrambled for the comparison instead of unscrambling the stored one.
    // Characters outside the code page become '?' on the way, just as they did when the row was
    // written.
    if (account.isEncoded)
        return ScramblePassword(typed, scrambleKey) == account.passwd;
    return typed == account.passwd;
}

std::optional<std::vector<TUserAccount>> ReadUserAccounts(const QString& path, const QString& dbPassword) {
    DbConnection connection;
    OpenOwnDatabase(connection, path, dbPassword);
    if (!connection.hasTable(QStringLiteral("USERS")))
        return std::nullopt;
    std::vector<TUserAccount> accounts;
    DbStatement query = connection.prepare(QStringLiteral("SELECT * FROM USERS ORDER BY NAME"));
    // Columns are found by name because older files lack some of them. A negative index marks a
    // missing column and is tested before the value is read.
    const int id = query.columnIndex(QStringLiteral("ID"));
    const int name = query.columnIndex(QStringLiteral("NAME"));
    const int passwd = query.columnIndex(QStringLiteral("PASSWD"));
    const int encoded = query.columnIndex(QStringLiteral("IS_ENCODED"));  // absent before 1.2
    const int admin = query.columnIndex(QStringLiteral("IS_ADMIN"));
    while (query.next()) {
        TUserAccount account;
        account.id = query.int64(id);
        account.name = query.isNull(name) ? QString() : query.text(name);
        // A missing column and a NULL both read as an empty password.
        account.passwd = passwd < 0 || query.isNull(passwd) ? QString() : query.text(passwd);
        account.isEncoded = encoded >= 0 && !query.isNull(encoded) && query.int64(encoded) != 0;
        account.isAdmin = admin >= 0 && !query.isNull(admin) && query.int64(admin) != 0;
        accounts.push_back(account);
    }
    return accounts;
}

bool UpgradeStoredPassword(const QString& path, const QString& dbPassword, const TUserAccount& account,
                           const QString& typed) {
    try {
        // The slow hash is computed before the transaction starts, so it does not lengthen it.
        const TStoredPassword stored = MakeStoredPassword(typed);
        DbConnection connection;
        OpenOwnDatabase(connection, path, dbPassword);
        // The condition 0 selects no rows; the statement just reveals which columns the table has.
        DbStatement probe = connection.prepare(QStringLiteral("SELECT * FROM USERS WHERE 0"));
        const bool hasEncodedColumn = probe.columnIndex(QStringLiteral("IS_ENCODED")) >= 0;
        DbTransaction transaction(connection);
        // In SQL a comparison with NULL is not true, so COALESCE turns a NULL password into an
        // empty string, and the bound old value is likewise made empty instead of null. Without
        // this, a row with no password would not be upgraded.
        DbStatement update = connection.prepare(
            hasEncodedColumn
                ? QStringLiteral("UPDATE USERS SET PASSWD = :NEW, IS_ENCODED = 1 "
                                 "WHERE ID = :ID AND COALESCE(PASSWD, '') = :OLD")
                : QStringLiteral(
                      "UPDATE USERS SET PASSWD = :NEW WHERE ID = :ID AND COALESCE(PASSWD, '') = :OLD"));
        update.bindText(QStringLiteral("NEW"), stored.passwd)
            .bindInt(QStringLiteral("ID"), account.id)
            .bindText(QStringLiteral("OLD"), account.passwd.isNull() ? QStringLiteral("") : account.passwd)
            .exec();
        // Zero when the row is gone or its password no longer equals the one read at the start.
        const bool changed = connection.changes() > 0;
        transaction.commit();
        return changed;
    } catch (const std::exception&) {
        // A failed hash ends here too, so the login that asked for the upgrade carries on.
        return false;
    }
}

// The accounts are a snapshot: changes made to the table later are not seen by this object.
TLoginSession::TLoginSession(TVariables& variables) : m_variables(variables), m_path(variables.DBName()) {
    m_accounts = ReadUserAccounts(m_path, variables.DBPassword());
}

QStringList TLoginSession::UserNames() const {
    QStringList names;
    if (m_accounts) {
        for (const TUserAccount& account : *m_accounts)
            names.append(account.name);
    }
    return names;
}

// The pointer leads into m_accounts and holds while that list is unchanged. Names are compared
// with letter case.
const TUserAccount* TLoginSession::Find(const QString& name) const {
    if (!m_accounts)
        return nullptr;
    auto it = std::find_if(m_accounts->begin(), m_accounts->end(),
                           [&](const TUserAccount& account) { return account.name == name; });
    return it == m_accounts->end() ? nullptr : &*it;
}

TLoginSession::Outcome TLoginSession::Submit(const QString& userName, const QString& password,
                                             bool rememberPassword) {
    if (NoUsersMode()) {
        TSession& session = m_variables.Session();
        // The user number already in the session is kept; the name comes from the operating system
        // and the administrator flag is set.
        session.SetUser({session.UserId(), TVariables::GetWindowsUserName(), true});
        return Outcome::LoggedIn;
    }
    // The flag goes before the password, which is kept only while remembering is on. Both are set
    // before the check, so a failed login changes them too.
    m_variables.SetRememberPassword(rememberPassword);
    m_variables.SetPassword(password);

    const TUserAccount* account = Find(userName);
    if (!account)
        return Outcome::UnknownUser;
    if (!StoredPasswordMatches(*account, password, m_variables.ScrambleKey())) {
        // Starting from 3, the first two wrong passwords leave 2 and 1 and return WrongPassword;
        // the third leaves 0 and returns AttemptsExhausted. An unknown name has returned earlier
        // and costs nothing.
        --m_attemptsLeft;
        return m_attemptsLeft <= 0 ? Outcome::AttemptsExhausted : Outcome::WrongPassword;
    }
    // The result is ignored because the password has already matched. The copy in m_accounts keeps
    // the old text, so a repeated Submit still matches, while its second update finds no row with
    // the old value.
    if (StoredPasswordIsLegacy(*account))
        UpgradeStoredPassword(m_path, m_variables.DBPassword(), *account, password);
    m_variables.Session().SetUser({int(account->id), account->name, account->isAdmin});
    return Outcome::LoggedIn;
}
