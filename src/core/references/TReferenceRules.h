#pragma once

#include "core/references/TReferenceUsage.h"

#include <QString>
#include <QVariant>

#include <optional>

class DbConnection;
class TdmDataManager;

// The rules of the books of goods, units of measure, contractors and accounts: which
// tables still refer to a row (so that it must not be deleted), how item groups are made
// and where items may be moved, and the removal of an account.
namespace TReferenceRules {

// The tables whose rows name a row of the book, in the order they are asked.
const TUsageTests& ItemUsageTests();        // ITEM_ID
const TUsageTests& MeasureUsageTests();     // MEASURE_ID, also of the items
const TUsageTests& ContractorUsageTests();  // CONTRACTOR_ID
const TUsageTests& AccountUsageTests();     // ACCOUNT_ID, then both ends of a transfer

// --- items ---
inline const QString kNewItemGroupTitle = QStringLiteral("Новая группа");

// The group a new item or group goes into when it is started from the current node: the
// node itself when it is a group, otherwise the node's own group (null: the top level).
QVariant NewItemParent(qint64 currentId, bool currentIsGroup, const QVariant& currentParentId);
// Stores a new group "Новая группа" under the parent (null: the top level); its ID.
qint64 InsertItemGroup(DbConnection& db, const QVariant& parentId);
// Why the item or group may not go into the new parent, or nothing when it may: only a
// group takes nodes, and a group never goes below itself.
std::optional<QString> ItemMoveRefusal(DbConnection& db, qint64 id, qint64 newParentId);

// --- accounts ---
// "Счет [title] не может быть удален, так как используется другой таблицей"
QString AccountInUseText(const QString& title);
// "Вы уверены, что хотите удалить счет [title]?"
QString AccountDeleteQuestion(const QString& title);
// The account's title; nothing when there is no such account.
std::optional<QString> AccountTitle(DbConnection& db, qint64 id);
// Deletes an account that nothing refers to. False, and nothing deleted, while a table still
// refers to it or when it is gone already. An account without references has no
// operations, so the balances need no recount.
bool RemoveAccount(TdmDataManager& data, qint64 id);

// Re-reads the incomes and expenses (and with accounts, the accounts) of the data module,
// each keeping its current row, so that names changed in a book show there at once.
void RequeryLists(TdmDataManager& data, bool accounts);

}  // namespace TReferenceRules
