/*
 * Deletes rows from a fixed set of tables within one user's deletion rights and reports what had
 * to stay. The chosen list entries are matched to the fixed table list, which sets the order of
 * work, and each table passes through a worker that writes its counts into a shared result.
 * Operations and transfers go as plain rows or as whole transfers picked into a temporary table;
 * the other tables lose only rows that nothing refers to. Totals are recounted and consistency is
 * checked before the commit, so a failure on the way commits nothing.
 */
#include "core/operations/TDatabaseClearing.h"

#include "core/app/TSession.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TRunningTotals.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"

#include <QDir>
#include <QHash>

#include <array>

namespace {

// Selects the clearing method: the two leg tables need transfer handling, the transfer headers
// take their legs with them, and plain rows are tested against foreign keys.
enum class TableKind { Operations, Transfers, Rows };

struct Clearable {
    const char* table;
    TableKind kind;
    bool owned;          // has USER_ID: cleared by the deletion rights
    const char* reason;  // why rows of it may stay
};

const QString kInUse = QStringLiteral("они используются записями, которые остаются");
const QString kLegs = QStringLiteral("это части переводов и обменов, другую часть которых удалить нельзя");

// The tables that can be cleared, in the order they are cleared: what refers goes before
// what it refers to.
// clang-format off
constexpr std::array kClearable{
    Clearable{"INCOMINGS",            TableKind::Operations, true,  "legs"},
    Clearable{"OUTCOMINGS",           TableKind::Operations, true,  "legs"},
    Clearable{"TRANSFERS",            TableKind::Transfers,  true,  "legs"},
    Clearable{"INCOMINGS_REFERENCE",  TableKind::Rows,       true,  "use"},
    Clearable{"OUTCOMINGS_REFERENCE", TableKind::Rows,       true,  "use"},
    Clearable{"ACCOUNTS",             TableKind::Rows,       true,  "use"},
    Clearable{"ARTICLES",             TableKind::Rows,       false, "use"},
    Clearable{"ITEMS",                TableKind::Rows,       false, "use"},
    Clearable{"CONTRACTORS",          TableKind::Rows,       false, "use"},
    Clearable{"MEASURES",             TableKind::Rows,       false, "use"},
};
// clang-format on

const Clearable* FindClearable(const QString& table) {
    // The names come from list entries as well as from the database, so letter case must not
    // matter.
    for (const Clearable& c : kClearable)
        if (table.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0)
            return &c;
    // Callers read null as a table that cannot be cleared.
    return nullptr;
}

bool OfferedTo(const Clearable& c, bool isAdmin) {
    return isAdmin || c.owned;
}

QString Quoted(const QString& identifier) {
    QString q = identifier;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The rows of the owner column the user may remove, as an SQL condition with :USER.
QString OwnerCondition(const TClearingRights& rights, const QString& column) {
    // The constant lets through rows with a NULL owner too. Both comparisons below give NULL for
    // such rows, so a user with just one of the rights never matches them.
    if (rights.isAdmin || (rights.canDeleteOwn && rights.canDeleteOth))
        return QStringLiteral("1");
    if (rights.canDeleteOwn)
        return column + QStringLiteral(" = :USER");
    // A user with neither right would also end up here, so the caller must drop the work of such a
    // user beforehand.
    return QStringLiteral("(") + column + QStringLiteral(" <> :USER)");
}

// The condition may be the constant 1, which has no :USER, so the parameter is bound only where
// the statement has it.
void BindUser(DbStatement& s, const TClearingRights& rights) {
    if (s.hasParameter(QStringLiteral("USER")))
        s.bindInt(QStringLiteral("USER"), rights.userId);
}

qint64 Count(DbConnection& connection, const QString& sql, const TClearingRights& rights) {
    DbStatement s = connection.prepare(sql);
    BindUser(s, rights);
    qint64 n = 0;
    if (s.next())
        n = s.int64(0);
    // Steps the query to its end, so the read is finished before the deletes that follow.
    while (s.next()) {
    }
    return n;
}

qint64 Run(DbConnection& connection, const QString& sql, const TClearingRights& rights) {
    DbStatement s = connection.prepare(sql);
    BindUser(s, rights);
    s.exec();
    // The count belongs to the last change on the connection, so it is taken before another
    // statement runs.
    return connection.changes();
}

bool HasColumn(DbConnection& connection, const QString& table, const QString& column) {
    DbStatement s = connection.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(table)));
    bool found = false;
    // Column 1 of table_info is the column name. The loop goes through all rows instead of
    // stopping at the match, which finishes the statement.
    while (s.next())
        found = found || s.text(1).compare(column, Qt::CaseInsensitive) == 0;
    return found;
}

// Every (table, column, target column) of the database that refers to the table.
struct Reference {
    QString table;
    QString column;
    // The column of the cleared table that the reference points at.
    QString target;
};
// Asks every table for its foreign keys, so a newly added referring table is respected without a
// change here. The table itself is asked as well, which is how parent links inside a group tree
// are found.
QList<Reference> ReferencesTo(DbConnection& connection, const QString& table) {
    QList<Reference> refs;
    for (const QString& from : connection.tableNames()) {
        if (from.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive))
            continue;
        DbStatement s = connection.prepare(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(Quoted(from)));
        // In foreign_key_list, column 2 is the referenced table, 3 the referring column and 4 the
        // target column. The target is NULL when the key names no column and means the primary
        // key, taken here to be ID.
        while (s.next())
            if (s.text(2).compare(table, Qt::CaseInsensitive) == 0)
                refs.append({from, s.text(3), s.isNull(4) ? QStringLiteral("ID") : s.text(4)});
    }
    return refs;
}

class Clearing {
public:
    // Keeps references to all three arguments, so they must outlive the object.
    Clearing(DbConnection& connection, const TClearingRights& rights, TClearingResult& result)
        : m_connection(connection), m_rights(rights), m_result(result) {}

    void Clear(const Clearable& c, const QString& title) {
        const QString table = QString::fromLatin1(c.table);
        switch (c.kind) {
            case TableKind::Operations:
                ClearOperations(table, title);
                break;
            case TableKind::Transfers:
                ClearTransfers(title);
                break;
            case TableKind::Rows:
                ClearRows(c, table, title);
                break;
        }
    }

private:
    // A count of zero adds no entry, so a table cleared completely is not mentioned in the
    // summary.
    void Keep(const QString& title, qint64 count, const QString& reason) {
        if (count > 0)
            m_result.kept.append({title, count, reason});
    }

    // Picks the transfers the user may remove whole (the header and every leg his), among
    // those with a leg in the table when one is given.
    void PickWholeTransfers(const QString& withLegIn) {
        m_connection
            .prepareScratch(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS CLEARING_TRANSFERS "
                                           "(ID INTEGER PRIMARY KEY)"))
            .exec();
        // One clearing can pick up to three times on the same connection, so the picks of the
        // previous call have to go first.
        m_connection.prepareScratch(QStringLiteral("DELETE FROM temp.CLEARING_TRANSFERS")).exec();
        // COALESCE makes a leg with a NULL owner block its transfer; a bare NOT NULL would be NULL
        // and let it pass. For user 5 with the own right, legs owned by 5 and 7 give 1 and 0; the
        // second is negated to 1, so the transfer is not picked.
        QString sql = QStringLiteral(
                          "INSERT INTO temp.CLEARING_TRANSFERS (ID) SELECT T.ID FROM TRANSFERS T WHERE %1"
                          " AND NOT EXISTS (SELECT 1 FROM INCOMINGS L WHERE L.TRANSFER_ID = T.ID"
                          " AND NOT COALESCE(%2, 0))"
                          " AND NOT EXISTS (SELECT 1 FROM OUTCOMINGS L WHERE L.TRANSFER_ID = T.ID"
                          " AND NOT COALESCE(%2, 0))")
                          .arg(OwnerCondition(m_rights, QStringLiteral("T.USER_ID")),
                               OwnerCondition(m_rights, QStringLiteral("L.USER_ID")));
        // With no table given, headers without any leg are picked as well, since neither NOT
        // EXISTS finds a row.
        if (!withLegIn.isEmpty())
            sql +=
                QStringLiteral(" AND EXISTS (SELECT 1 FROM %1 L WHERE L.TRANSFER_ID = T.ID)").arg(withLegIn);
        DbStatement s = m_connection.prepareScratch(sql);
        BindUser(s, m_rights);
        s.exec();
    }

    struct Removed {
        qint64 incomings = 0;
        qint64 outcomings = 0;
        qint64 headers = 0;
    };
    // Deletes the legs before the headers because the legs refer to them through TRANSFER_ID. The
    // picked IDs stay in the temporary table meanwhile, so all three deletes work on the same set.
    Removed RemovePickedTransfers() {
        const QString picked =
            QStringLiteral(" WHERE TRANSFER_ID IN (SELECT ID FROM temp.CLEARING_TRANSFERS)");
        Removed r;
        r.incomings = Run(m_connection, QStringLiteral("DELETE FROM INCOMINGS") + picked, m_rights);
        r.outcomings = Run(m_connection, QStringLiteral("DELETE FROM OUTCOMINGS") + picked, m_rights);
        r.headers =
            Run(m_connection,
                QStringLiteral("DELETE FROM TRANSFERS WHERE ID IN (SELECT ID FROM temp.CLEARING_TRANSFERS)"),
                m_rights);
        m_result.removed += r.incomings + r.outcomings + r.headers;
        return r;
    }

    void ClearOperations(const QString& table, const QString& title) {
        const QString owner = OwnerCondition(m_rights, QStringLiteral("USER_ID"));
        // Counted before anything is deleted, as the kept number is the difference between this
        // and what went.
        const qint64 candidates = Count(
            m_connection, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, owner), m_rights);
        PickWholeTransfers(table);
        const Removed legs = RemovePickedTransfers();
        // Legs are excluded here: one that is left now belongs to a transfer that has to stay
        // whole.
        const qint64 plain = Run(
            m_connection, QStringLiteral("DELETE FROM %1 WHERE TRANSFER_ID IS NULL AND %2").arg(table, owner),
            m_rights);
        m_result.removed += plain;
        // Only legs from this table count against its candidates, though the total includes the
        // other side and the header. With 10 incomes, 6 plain and 3 in removable transfers, own is
        // 9 and 1 is reported as kept, while removed grows by 6 + 9 = 15.
        const qint64 own = plain + (table == QLatin1String("INCOMINGS") ? legs.incomings : legs.outcomings);
        Keep(title, candidates - own, kLegs);
    }

    void ClearTransfers(const QString& title) {
        const qint64 candidates = Count(m_connection,
                                        QStringLiteral("SELECT COUNT(*) FROM TRANSFERS WHERE %1")
                                            .arg(OwnerCondition(m_rights, QStringLiteral("USER_ID"))),
                                        m_rights);
        PickWholeTransfers({});
        const Removed removed = RemovePickedTransfers();
        // A header the user may remove still stays when one of its legs is not his, and is counted
        // here.
        Keep(title, candidates - removed.headers, kLegs);
    }

    void ClearRows(const Clearable& c, const QString& table, const QString& title) {
        // Tables without an owner column cannot take the owner condition.
        QString condition =
            c.owned ? OwnerCondition(m_rights, QStringLiteral("USER_ID")) : QStringLiteral("1");
        // Built-in rows are left out of the count as well as the delete, so they are not reported
        // as kept.
        if (HasColumn(m_connection, table, QStringLiteral("UID")))
            condition += QStringLiteral(" AND (UID IS NULL OR UID = '')");
        const qint64 candidates = Count(
            m_connection, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, condition), m_rights);
        QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, condition);
        // Each reference adds one condition. The alias R keeps the referring row apart from the
        // row being deleted when a table refers to itself.
        for (const Reference& ref : ReferencesTo(m_connection, table))
            sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM %1 R WHERE R.%2 = %3.%4)")
                       .arg(Quoted(ref.table), Quoted(ref.column), table, Quoted(ref.target));
        // A group goes once its children have gone: repeat until nothing more can go.
        qint64 removed = 0;
        // Every pass that continues has removed at least one row, so the loop ends. For a chain of
        // top group, group and item, the item frees the group and the group frees the top. Rows
        // that refer to each other in a circle stay and are counted as kept.
        for (qint64 step = Run(m_connection, sql, m_rights); step > 0;
             step = Run(m_connection, sql, m_rights))
            removed += step;
        m_result.removed += removed;
        Keep(title, candidates - removed, kInUse);
    }

    DbConnection& m_connection;
    const TClearingRights& m_rights;
    TClearingResult& m_result;
};

}  // namespace

TClearingRights TClearingRights::Of(const TSession& session) {
    // The values are matched by position, so their order must follow the field declarations; two
    // swapped flags would still compile.
    return {session.IsAdmin(), session.UserId(), session.CanDeleteOwn(), session.CanDeleteOth()};
}

// Refusals are not part of this text. A title appears here only if rows of its table were kept.
QString TClearingResult::Summary() const {
    QString text = QStringLiteral("Удалено записей: %1.").arg(removed);
    for (const Kept& k : kept)
        text += QStringLiteral("\n«%1»: оставлено записей: %2 — %3.").arg(k.title).arg(k.count).arg(k.reason);
    return text;
}

namespace TDatabaseClearing {

QString ListPath(const QString& appPath, bool isAdmin) {
    if (!isAdmin)
        return TObjectList::ExportListPath(appPath);
    return QDir(appPath).filePath(QStringLiteral("data/meta/admin_objects.dat"));
}

QList<TExportObject> Offered(const QList<TExportObject>& entries, DbConnection& connection, bool isAdmin) {
    QStringList tables;
    // Starting from the database's own names drops tables it does not have and gives its spelling
    // of the others.
    for (const QString& name : connection.tableNames()) {
        const Clearable* c = FindClearable(name);
        if (c && OfferedTo(*c, isAdmin))
            tables.append(name);
    }
    return TObjectList::Available(entries, tables);
}

TClearingResult Clear(DbConnection& connection, const QList<TExportObject>& entries,
                      const TClearingRights& rights) {
    TClearingResult result;
    // The ticked lines in the program's order, each table once.
    QList<std::pair<const Clearable*, QString>> work;
    // The outer loop sets the order and the break keeps the first matching entry, so two entries
    // for one table clear it once, under the first title.
    for (const Clearable& c : kClearable)
        for (const TExportObject& entry : entries)
            if (FindClearable(entry.table) == &c) {
                work.append({&c, entry.title});
                break;
            }
    for (const TExportObject& entry : entries) {
        const Clearable* c = FindClearable(entry.table);
        if (!c || !OfferedTo(*c, rights.isAdmin))
            result.refusals.append(QStringLiteral("Объект «%1» нельзя очистить.").arg(entry.title));
    }
    // An administrator needs no current user, because his condition never compares owners.
    const bool noUser = !rights.isAdmin && rights.userId <= 0;
    const bool noRight = !rights.isAdmin && !rights.canDeleteOwn && !rights.canDeleteOth;
    if (noUser || noRight) {
        for (int i = 0; i < work.size(); ++i)
            result.refusals.append(noUser ? QStringLiteral("Не установлен текущий пользователь!")
                                          : QStringLiteral("Текущий пользователь не может удалять записи!"));
        // Must happen before any clearing: without rights, the owner condition would select other
        // users' rows. The recount and the check below still run.
        work.clear();
    }

    try {
        DbTransaction transaction(connection);
        Clearing clearing(connection, rights, result);
        for (const auto& [c, title] : std::as_const(work)) {
            if (!c || !OfferedTo(*c, rights.isAdmin))
                continue;
            // A table this database lacks is passed over without a refusal.
            if (!connection.hasTable(QString::fromLatin1(c->table)))
                continue;
            clearing.Clear(*c, title);
        }
        // The deletes do not adjust the running totals, so they are rebuilt from the remaining
        // rows before the check looks at the data.
        TRunningTotals(connection).RecountAll();
        const QStringList problems = InvariantCheck::Run(connection);
        if (!problems.isEmpty())
            throw TClearingError(
                QStringLiteral("После очистки база данных оказалась бы несогласованной, поэтому "
                               "ничего не удалено:\n%1")
                    .arg(problems.join(QLatin1Char('\n'))));
        transaction.commit();
    } catch (const DbError& e) {
        // Only database errors are reworded here; the error thrown for failed consistency passes
        // through with its own list of problems.
        throw TClearingError(
            QStringLiteral("Очистка не выполнена, ничего не удалено: %1").arg(e.userMessage()));
    }
    // Runs after the commit. IF EXISTS is needed because clearing nothing but reference tables
    // never creates the temporary table.
    connection.prepareScratch(QStringLiteral("DROP TABLE IF EXISTS temp.CLEARING_TRANSFERS")).exec();
    return result;
}

}  // namespace TDatabaseClearing
