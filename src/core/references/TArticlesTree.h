#pragma once

#include "core/references/TReferenceUsage.h"

#include <QString>
#include <QVariant>

#include <optional>

class DbConnection;

// The rules of the category tree (table ARTICLES): where a new node goes, how nodes are
// created, retitled and moved, which nodes may be deleted, and the picture of a node.
namespace TArticlesTree {

inline const QString kNewArticleTitle = QStringLiteral("Новая статья");
inline const QString kNewGroupTitle = QStringLiteral("Новая группа");

// The node a new node hangs under when it is started from `current`: the current node
// itself when it is a group, otherwise the current node's parent.
QVariant NewNodeParent(qint64 currentId, bool currentIsGroup, const QVariant& currentParentId);

// Stores a new node of the operation kind under the parent (null: top level) with an empty
// UID and returns its ID.
qint64 Insert(DbConnection& db, const QVariant& parentId, int opType, const QString& title, bool isGroup);

// Gives a node another title. Built-in nodes (with a UID) keep theirs: false then.
bool Retitle(DbConnection& db, qint64 id, const QString& title);

// Why the node may not hang under the new parent, or nothing when it may: a node stays
// with the nodes of its operation kind (incomes or expenses), and no node goes below itself.
std::optional<QString> MoveRefusal(DbConnection& db, qint64 id, qint64 newParentId);
// Hangs the node under the new parent; throws when MoveRefusal has an objection.
void Move(DbConnection& db, qint64 id, qint64 newParentId);

// The tables whose rows name a category, in the order they are asked.
const TUsageTests& UsageTests();

// A node with a UID is built in: it can be neither retitled nor deleted.
bool IsBuiltin(const QVariant& uid);

// Pictures of the tree's image list: a group (0, expanded 1), a category (2), a built-in
// group (3, expanded 4). "Expanded" counts only for a node that shows child nodes.
enum Picture { kGroup = 0, kGroupOpen = 1, kArticle = 2, kBuiltinGroup = 3, kBuiltinGroupOpen = 4 };
int PictureIndex(bool isGroup, bool builtin, bool expandedWithChildren);

}  // namespace TArticlesTree
