/*
 * Reads and changes the rows of ARTICLES and answers what a tree view asks about its nodes. An
 * empty parent variant stands for the top level, so the result of NewNodeParent can go straight
 * into Insert. Move runs the checks of MoveRefusal itself before it writes, and a caller can also
 * ask MoveRefusal beforehand for the text to show. No node data is kept between calls; each check
 * reads the rows it needs from the database.
 */
#include "core/references/TArticlesTree.h"

#include "core/db/DbConnection.h"
#include "core/db/DbError.h"

#include <QSet>

namespace TArticlesTree {

namespace {

// found tells a missing row from a top-level one, since both leave parentId without a value. An
// opType of -1 also stands for a NULL OP_TYPE.
struct NodeInfo {
    bool found = false;
    QVariant parentId;
    int opType = -1;
};

NodeInfo Read(DbConnection& db, qint64 id) {
    DbStatement q = db.prepare(QStringLiteral("SELECT PARENT_ID, OP_TYPE FROM ARTICLES WHERE ID = :ID"));
    q.bindInt(QStringLiteral("ID"), id);
    NodeInfo info;
    if (q.next()) {
        info.found = true;
        info.parentId = q.value(0);
        info.opType = q.isNull(1) ? -1 : int(q.int64(1));
    }
    q.reset();
    return info;
}

}  // namespace

QVariant NewNodeParent(qint64 currentId, bool currentIsGroup, const QVariant& currentParentId) {
    if (currentIsGroup)
        return currentId;
    // An invalid and a null variant both come back as an empty one: an article under group 3 gives
    // 3, a top-level article gives the top level.
    return currentParentId.isValid() && !currentParentId.isNull() ? currentParentId : QVariant();
}

qint64 Insert(DbConnection& db, const QVariant& parentId, int opType, const QString& title, bool isGroup) {
    DbStatement insert =
        db.prepare(QStringLiteral("INSERT INTO ARTICLES (PARENT_ID, TITLE, IS_GROUP, OP_TYPE, UID) VALUES "
                                  "(:PARENT, :TITLE, :GRP, :OP, NULL)"));
    insert.bind(QStringLiteral("PARENT"), parentId)
        .bindText(QStringLiteral("TITLE"), title)
        .bindBool(QStringLiteral("GRP"), isGroup)
        .bindInt(QStringLiteral("OP"), opType)
        .exec();
    // The ID is that of the last insert on this connection, so no other insert may come between
    // exec and this call.
    return db.lastInsertId();
}

bool Retitle(DbConnection& db, qint64 id, const QString& title) {
    // The UID test is part of the update, so checking and writing are one step. The result is also
    // false when the ID no longer exists.
    DbStatement update =
        db.prepare(QStringLiteral("UPDATE ARTICLES SET TITLE = :TITLE WHERE ID = :ID AND UID IS NULL"));
    update.bindText(QStringLiteral("TITLE"), title).bindInt(QStringLiteral("ID"), id).exec();
    return db.changes() > 0;
}

std::optional<QString> MoveRefusal(DbConnection& db, qint64 id, qint64 newParentId) {
    const NodeInfo node = Read(db, id);
    const NodeInfo target = Read(db, newParentId);
    if (!node.found || !target.found)
        return QStringLiteral("Статья не найдена: возможно, её удалил другой пользователь. Обновите список.");
    if (node.opType != target.opType)
        return QStringLiteral(
            "Статью можно перенести только в группу того же вида: статью доходов — "
            "в группу доходов, статью расходов — в группу расходов.");
    // Walk up from the target: meeting the node means the node would hang below itself.
    QSet<qint64> seen;
    // Moving group 5 under 9, whose parent is 5, visits 9 and then 5 and is refused; moving 5
    // under itself is refused on the first pass. The walk ends at -1 above a top-level node, and
    // seen ends it when stored parents already form a loop.
    for (qint64 at = newParentId; at >= 0 && !seen.contains(at);) {
        if (at == id)
            return QStringLiteral("Группу нельзя перенести в неё саму или в её подгруппу.");
        seen.insert(at);
        const NodeInfo up = at == newParentId ? target : Read(db, at);
        at = up.parentId.isValid() && !up.parentId.isNull() ? up.parentId.toLongLong() : -1;
    }
    return std::nullopt;
}

void Move(DbConnection& db, qint64 id, qint64 newParentId) {
    // The refusal text travels in the exception, and the update below is not reached.
    if (auto refusal = MoveRefusal(db, id, newParentId))
        throw DbError(DbError::Kind::Constraint, 0, QStringLiteral("refused move of article %1").arg(id),
                      *refusal);
    DbStatement update = db.prepare(QStringLiteral("UPDATE ARTICLES SET PARENT_ID = :PARENT WHERE ID = :ID"));
    update.bindInt(QStringLiteral("PARENT"), newParentId).bindInt(QStringLiteral("ID"), id).exec();
}

const TUsageTests& UsageTests() {
    static const TUsageTests tests = {
        {QStringLiteral("INCOMINGS"), QStringLiteral("ARTICLE_ID")},
        {QStringLiteral("OUTCOMINGS"), QStringLiteral("ARTICLE_ID")},
        {QStringLiteral("INCOMINGS_REFERENCE"), QStringLiteral("ARTICLE_ID")},
        {QStringLiteral("OUTCOMINGS_REFERENCE"), QStringLiteral("ARTICLE_ID")},
    };
    return tests;
}

bool IsBuiltin(const QVariant& uid) {
    // A UID of nothing but spaces counts as no UID.
    return uid.isValid() && !uid.isNull() && !uid.toString().trimmed().isEmpty();
}

int PictureIndex(bool isGroup, bool builtin, bool expandedWithChildren) {
    // An article has one picture, whatever the other two flags say.
    if (!isGroup)
        return kArticle;
    if (builtin)
        return expandedWithChildren ? kBuiltinGroupOpen : kBuiltinGroup;
    return expandedWithChildren ? kGroupOpen : kGroup;
}

}  // namespace TArticlesTree
