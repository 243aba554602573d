#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class DbConnection;
class TSession;

// Operation templates: stored copies of an income (INCOMINGS_REFERENCE) or an expense
// (OUTCOMINGS_REFERENCE) to start new operations from.
namespace OperationTemplates {

// The columns a template keeps of its operation, in the order of the table.
const QStringList& Columns();
QString TableName(bool incoming);

// Stores the income (incoming) or expense operationId as a template owned by userId: its
// amount, category, item, account, contractor, unit, price, quantity and comment. A leg of a
// transfer or an exchange is no template: nothing is stored. Returns the new template's ID,
// or nothing when no template was stored. Throws DbError (an operation that no longer
// exists included).
std::optional<qint64> AddFromOperation(DbConnection& db, bool incoming, qint64 operationId, qint64 userId);

// The values a new operation starts with when made from the template: the template's
// filled-in columns (an empty one leaves the operation's own default) and the work date as
// CDATE. Empty when the template no longer exists.
QVariantMap Preset(DbConnection& db, bool incoming, qint64 templateId, QDate workDate);

// Why the user must not delete these templates, or nothing: an administrator deletes any,
// others their own ones with the right to delete own records and other users' ones with
// the right to delete other users' records.
std::optional<QString> DeleteRefusal(DbConnection& db, bool incoming, const QList<qint64>& ids,
                                     const TSession& session);

// Deletes the templates in one transaction; returns how many rows went.
int Delete(DbConnection& db, bool incoming, const QList<qint64>& ids);

}  // namespace OperationTemplates
