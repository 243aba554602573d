#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TVariables;

// One row of USERS as the login sees it.
struct TUserAccount {
    qint64 id = 0;
    QString name;
    QString passwd;          // hash, scrambled or clear (see StoredPasswordMatches)
    bool isEncoded = false;  // PASSWD is not the clear password
    bool isAdmin = false;
};

// What is written to USERS.PASSWD and USERS.IS_ENCODED for a password: its salted hash.
struct TStoredPassword {
    QString passwd;
    bool isEncoded = true;
};
TStoredPassword MakeStoredPassword(const QString& clearText);

// Whether the typed password matches the stored one. A hash is checked as a hash; an older
// row is compared exactly (letter case counts) in the form IS_ENCODED names: scrambled with
// the key when set, clear otherwise.
bool StoredPasswordMatches(const TUserAccount& account, const QString& typed, const QString& scrambleKey);
// Whether the row still holds its password clear or scrambled.
bool StoredPasswordIsLegacy(const TUserAccount& account);

// The users of a database file, read through a connection of its own that is closed again
// before this returns; nothing when the file has no USERS table. Throws DbError when the
// file cannot be opened.
std::optional<std::vector<TUserAccount>> ReadUserAccounts(const QString& path, const QString& dbPassword);

// Replaces a clear or scrambled password of the row by the hash of the password that was
// just checked against it. The row is changed only while it still holds the old value, so
// that a password changed meanwhile by another copy of the program is kept. Returns whether
// the row was changed; failures are not errors for the caller (the next login tries again).
bool UpgradeStoredPassword(const QString& path, const QString& dbPassword, const TUserAccount& account,
                           const QString& typed);

// The rules of the login dialog without the dialog: the user list of the file in DBName,
// three attempts, exact names, and the session values a successful login sets.
class TLoginSession {
public:
    static constexpr int kAttempts = 3;

    enum class Outcome {
        LoggedIn,           // the session user is set; close with OK
        UnknownUser,        // no row of that name; no attempt used up
        WrongPassword,      // one attempt used up, others remain
        AttemptsExhausted,  // the third wrong password; close as cancelled
    };

    // Reads the users of the file in DBName. Throws DbError when it cannot be opened.
    explicit TLoginSession(TVariables& variables);

    // Without a USERS table the file is used by an administrator named after the
    // operating-system user, without a login.
    bool NoUsersMode() const { return !m_accounts.has_value(); }
    // Names in USERS, sorted.
    QStringList UserNames() const;
    bool HasUser(const QString& name) const { return Find(name) != nullptr; }
    int AttemptsLeft() const { return m_attemptsLeft; }

    // The OK button. rememberPassword and password go to the session's remembered password
    // first (it keeps the password only while remembering is on); then the row named
    // exactly so is looked up and the password checked. Only a match sets the session's user,
    // once; a legacy password is replaced by its hash on the way.
    Outcome Submit(const QString& userName, const QString& password, bool rememberPassword);

private:
    const TUserAccount* Find(const QString& name) const;

    TVariables& m_variables;
    QString m_path;
    std::optional<std::vector<TUserAccount>> m_accounts;
    int m_attemptsLeft = kAttempts;
};
