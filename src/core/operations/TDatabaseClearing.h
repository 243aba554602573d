#pragma once

#include "core/reports/TObjectList.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

class DbConnection;
class TSession;

// Who clears, and what he may remove.
struct TClearingRights {
    bool isAdmin = false;
    qint64 userId = -1;
    bool canDeleteOwn = false;
    bool canDeleteOth = false;
    static TClearingRights Of(const TSession& session);
};

// What one clearing did.
struct TClearingResult {
    // One message per ticked object the user may not clear (his rights, no current user).
    QStringList refusals;
    // Rows left because rows that stay still refer to them, or because they belong to a
    // transfer whose other leg the user may not remove.
    struct Kept {
        QString title;
        qint64 count = 0;
        QString reason;
    };
    QList<Kept> kept;
    qint64 removed = 0;
    // The summary for the user: rows removed and every kept count with its reason.
    QString Summary() const;
};

// The clearing failed; nothing was removed.
class TClearingError : public std::runtime_error {
public:
    explicit TClearingError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

// Empties chosen tables of the open database for a new start in the same file. Which objects
// are offered comes from an object list beside the program: data/meta/admin_objects.dat for
// an administrator, data/meta/objects.dat (the export's list too) for anybody else. Only the
// tables this class knows how to clear are offered from either list: the operations,
// transfers, templates and accounts, which carry an owner, and for an administrator also the
// reference books (categories, goods, contractors, units), which have none. Views, users and
// currencies are never offered.
//
// Built-in rows (with a UID) always stay. A user who is not an administrator removes rows by
// his deletion rights: own rows only, other users' rows only, or every row with both; a row
// without an owner only with both. Clearing incomes, expenses or transfers removes whole
// transfers and exchanges (the header and both legs) and keeps those with a leg the user may
// not remove. A row that a staying row still refers to (an account with operations, a category
// in use, a group with children) stays and is counted. Everything runs in one transaction that
// ends with a recount of the running totals and the consistency check.
namespace TDatabaseClearing {

QString ListPath(const QString& appPath, bool isAdmin);

// The entries of the list that can be cleared in this database by such a user, sorted by
// display name, with the table spelled as the database spells it.
QList<TExportObject> Offered(const QList<TExportObject>& entries, DbConnection& connection, bool isAdmin);

// Clears the tables of the entries (the order is the program's, so that operations go
// before the accounts and categories they use). An entry that cannot be cleared is refused.
// Throws TClearingError (everything rolled back) when the database refuses.
TClearingResult Clear(DbConnection& connection, const QList<TExportObject>& entries,
                      const TClearingRights& rights);

}  // namespace TDatabaseClearing
