/*
 * Copies operations into template tables, reads a template back as starting values, and checks and
 * carries out deletions. The incoming flag picks the table in each database call, so a template ID
 * has meaning only together with the flag it was stored under. Columns is the shared list that
 * ties storing and reading together. Delete does not look at the user's rights; DeleteRefusal is
 * the separate question to ask before it.
 */
#include "core/references/TOperationTemplates.h"

#include "core/app/TVariables.h"
#include "core/data/TRunningTotals.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/db/DbTypes.h"

namespace OperationTemplates {

// These names go into the SQL for operations and for templates alike, so a column added here must
// exist in the operation tables and in both template tables.
const QStringList& Columns() {
    static const QStringList columns{
        QStringLiteral("COMMENTS"),   QStringLiteral("CVALUE"),     QStringLiteral("ACCOUNT_ID"),
        QStringLiteral("ARTICLE_ID"), QStringLiteral("ITEM_ID"),    QStringLiteral("CONTRACTOR_ID"),
        QStringLiteral("QUANTITY"),   QStringLiteral("MEASURE_ID"), QStringLiteral("PRICE")};
    return columns;
}

QString TableName(bool incoming) {
    return incoming ? QStringLiteral("INCOMINGS_REFERENCE") : QStringLiteral("OUTCOMINGS_REFERENCE");
}

std::optional<qint64> AddFromOperation(DbConnection& db, bool incoming, qint64 operationId, qint64 userId) {
    const QString columns = Columns().join(QStringLiteral(", "));
    DbStatement source = db.prepare(QStringLiteral("SELECT TRANSFER_ID FROM %1 WHERE ID = :ID")
                                        .arg(TRunningTotals::Table(TRunningTotals::KindOf(incoming))));
    source.bindInt(QStringLiteral("ID"), operationId);
    // A missing operation is an error, whereas a transfer leg below is an ordinary empty result.
    if (!source.next())
        throw DbError(DbError::Kind::Engine, 0, QStringLiteral("operation %1 is gone").arg(operationId),
                      QStringLiteral("Операция не найдена: её удалил другой пользователь. Обновите список."));
    // The answer is taken out before the reset, because the row can no longer be read after it.
    const bool leg = !source.isNull(0);
    source.reset();
    if (leg)
        return std::nullopt;
    // The same list fills both sides of the statement, so each column lands in its namesake. The
    // owner is the one exception: it comes from userId, not from the operation's row.
    DbStatement insert = db.prepare(
        QStringLiteral("INSERT INTO %1 (USER_ID, %2) SELECT :USER, %2 FROM %3 "
                       "WHERE ID = :ID")
            .arg(TableName(incoming), columns, TRunningTotals::Table(TRunningTotals::KindOf(incoming))));
    insert.bindInt(QStringLiteral("USER"), userId).bindInt(QStringLiteral("ID"), operationId).exec();
    return db.lastInsertId();
}

QVariantMap Preset(DbConnection& db, bool incoming, qint64 templateId, QDate workDate) {
    DbStatement q = db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE ID = :ID")
                                   .arg(Columns().join(QStringLiteral(", ")), TableName(incoming)));
    q.bindInt(QStringLiteral("ID"), templateId);
    QVariantMap preset;
    // A template that is gone gives a map without even CDATE, so an existing template with no
    // filled-in columns can still be told apart.
    if (!q.next())
        return preset;
    for (int c = 0; c < q.columnCount(); ++c)
        if (!q.isNull(c))
            preset.insert(q.columnName(c).toUpper(), q.value(c));
    q.reset();
    preset.insert(QStringLiteral("CDATE"), DbTypes::wallClock(workDate));
    return preset;
}

std::optional<QString> DeleteRefusal(DbConnection& db, bool incoming, const QList<qint64>& ids,
                                     const TSession& session) {
    if (session.IsAdmin())
        return std::nullopt;
    DbStatement q =
        db.prepare(QStringLiteral("SELECT USER_ID FROM %1 WHERE ID = :ID").arg(TableName(incoming)));
    // The first ID that fails decides the text. With the right to delete only own records, the
    // list 4 (own), 9 (another user's) passes 4 and is refused at 9. IDs whose row is already gone
    // are passed over.
    for (qint64 id : ids) {
        q.bindInt(QStringLiteral("ID"), id);
        if (q.next()) {
            // A template without an owner counts as another user's.
            const bool own = !q.isNull(0) && q.int64(0) == session.UserId();
            if (own && !session.CanDeleteOwn())
                return QStringLiteral(
                    "У вас нет права удалять собственные записи. "
                    "Обратитесь к администратору.");
            if (!own && !session.CanDeleteOth())
                return QStringLiteral(
                    "Среди выбранных есть шаблоны других пользователей, а у вас нет права "
                    "удалять чужие записи. Выберите только свои шаблоны.");
        }
        q.reset();
    }
    return std::nullopt;
}

int Delete(DbConnection& db, bool incoming, const QList<qint64>& ids) {
    DbTransaction transaction(db);
    DbStatement remove = db.prepare(QStringLiteral("DELETE FROM %1 WHERE ID = :ID").arg(TableName(incoming)));
    int removed = 0;
    for (qint64 id : ids) {
        remove.bindInt(QStringLiteral("ID"), id).exec();
        // The count is taken after each single delete, so a row already gone adds 0: IDs 7, 7, 8
        // with both rows present return 2.
        removed += db.changes();
        remove.reset();
    }
    // The commit comes after the last ID, so a failure on the way does not leave part of the list
    // committed.
    transaction.commit();
    return removed;
}

}  // namespace OperationTemplates
