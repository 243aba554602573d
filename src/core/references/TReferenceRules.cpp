/*
 * Holds checks and SQL for editing the reference lists: which columns point at a record, where an
 * item may be moved, and how an account is deleted. The usage lists are pairs of table and column,
 * built on first call and then shared; RemoveAccount hands the account list to FindUsage and
 * deletes only when that finds nothing. ItemMoveRefusal only answers, with a text to show or with
 * nothing when the move is allowed, and changes no data.
 */
#include "core/references/TReferenceRules.h"

#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/references/TArticlesTree.h"

namespace TReferenceRules {

namespace {

// The four tables use the same column name for a given reference, so one name yields one pair per
// table.
TUsageTests OperationTests(const QString& column) {
    return {{QStringLiteral("INCOMINGS"), column},
            {QStringLiteral("OUTCOMINGS"), column},
            {QStringLiteral("INCOMINGS_REFERENCE"), column},
            {QStringLiteral("OUTCOMINGS_REFERENCE"), column}};
}

}  // namespace

const TUsageTests& ItemUsageTests() {
    static const TUsageTests tests = OperationTests(QStringLiteral("ITEM_ID"));
    return tests;
}

const TUsageTests& MeasureUsageTests() {
    static const TUsageTests tests = OperationTests(QStringLiteral("MEASURE_ID")) +
                                     TUsageTests{{QStringLiteral("ITEMS"), QStringLiteral("MEASURE_ID")}};
    return tests;
}

const TUsageTests& ContractorUsageTests() {
    static const TUsageTests tests = OperationTests(QStringLiteral("CONTRACTOR_ID"));
    return tests;
}

const TUsageTests& AccountUsageTests() {
    // A transfer points at accounts through two columns, so TRANSFERS is listed once for each.
    // With one left out, an account used only on that side would pass as unused.
    static const TUsageTests tests =
        OperationTests(QStringLiteral("ACCOUNT_ID")) +
        TUsageTests{{QStringLiteral("TRANSFERS"), QStringLiteral("SRC_ACCNT_ID")},
                    {QStringLiteral("TRANSFERS"), QStringLiteral("DST_ACCNT_ID")}};
    return tests;
}

QVariant NewItemParent(qint64 currentId, bool currentIsGroup, const QVariant& currentParentId) {
    return TArticlesTree::NewNodeParent(currentId, currentIsGroup, currentParentId);
}

qint64 InsertItemGroup(DbConnection& db, const QVariant& parentId) {
    DbStatement insert = db.prepare(
        QStringLiteral("INSERT INTO ITEMS (PARENT_ID, TITLE, IS_GROUP) VALUES (:PARENT, :TITLE, 1)"));
    insert.bind(QStringLiteral("PARENT"), parentId)
        .bindText(QStringLiteral("TITLE"), kNewItemGroupTitle)
        .exec();
    // Read right after the insert, because another insert on this connection would replace the
    // value.
    return db.lastInsertId();
}

std::optional<QString> ItemMoveRefusal(DbConnection& db, qint64 id, qint64 newParentId) {
    if (id == newParentId)
        return QStringLiteral("Группу нельзя перенести в неё саму или в её подгруппу.");
    DbStatement q = db.prepare(QStringLiteral("SELECT IS_GROUP, PARENT_ID FROM ITEMS WHERE ID = :ID"));
    // A group never goes below itself: walk up from the target.
    bool targetIsGroup = false;
    // Moving 5 into 9, whose parent is 5, visits 9 and then 5 and is refused. A negative target
    // skips the loop and is refused below as not being a group.
    for (qint64 at = newParentId, steps = 0; at >= 0; ++steps) {
        q.bindInt(QStringLiteral("ID"), at);
        if (!q.next()) {
            q.reset();
            return QStringLiteral(
                "Запись не найдена: возможно, её удалил другой пользователь. Обновите список.");
        }
        if (at == newParentId)
            targetIsGroup = q.value(0).toBool();
        const QVariant up = q.value(1);
        // Both values are taken before the reset, which frees the statement for the next id.
        q.reset();
        // The step limit ends the walk if the stored parents form a ring that does not contain id.
        if (at == id || steps > 100000)
            return QStringLiteral("Группу нельзя перенести в неё саму или в её подгруппу.");
        at = up.isValid() && !up.isNull() ? up.toLongLong() : -1;
    }
    // Tested after the walk, so a target inside the moved record's own branch gets the more exact
    // message.
    if (!targetIsGroup)
        return QStringLiteral("Перенести запись можно только в группу.");
    return std::nullopt;
}

QString AccountInUseText(const QString& title) {
    return QStringLiteral("Счет [") + title +
           QStringLiteral("] не может быть удален, так как используется другой таблицей");
}

QString AccountDeleteQuestion(const QString& title) {
    return QStringLiteral("Вы уверены, что хотите удалить счет [") + title + QStringLiteral("]?");
}

std::optional<QString> AccountTitle(DbConnection& db, qint64 id) {
    DbStatement q = db.prepare(QStringLiteral("SELECT TITLE FROM ACCOUNTS WHERE ID = :ID"));
    q.bindInt(QStringLiteral("ID"), id);
    std::optional<QString> title;
    // A missing account gives no value, which differs from an account with an empty title.
    if (q.next())
        title = q.text(0);
    q.reset();
    return title;
}

bool RemoveAccount(TdmDataManager& data, qint64 id) {
    if (FindUsage(data, AccountUsageTests(), id))
        return false;
    DbStatement remove = data.Connection().prepare(QStringLiteral("DELETE FROM ACCOUNTS WHERE ID = :ID"));
    remove.bindInt(QStringLiteral("ID"), id).exec();
    // False therefore means either that the account is in use or that no row with this id was
    // there to delete.
    return data.Connection().changes() > 0;
}

void RequeryLists(TdmDataManager& data, bool accounts) {
    if (!data.IsOpen())
        return;
    QList<TQueryModel*> lists = {&data.tbIncomings(), &data.tbOutcomings()};
    if (accounts)
        lists << &data.tbAccounts();
    for (TQueryModel* list : lists) {
        try {
            list->Requery();
        } catch (const DbError&) {
            // The list shows what it had; the next refresh of the main window reads it.
        }
    }
}

}  // namespace TReferenceRules
