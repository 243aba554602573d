/*
 * Shows ITEMS as a tree in which IS_GROUP separates folders from items, and that flag decides the
 * icon, the way of editing and whether a copy is allowed. The constructor hands the base class the
 * query, columns and rules; the rules are lambdas that read the tree when they are called. Groups
 * are inserted straight through TReferenceRules and items through the dialog, both taking their
 * parent from NewNodeParent, except a copy, which takes the parent of its source.
 */
#include "gui/references/TfrmItemsRef.h"

#include "core/data/TdmDataManager.h"
#include "core/references/TReferenceRules.h"
#include "core/support/PlaceTags.h"
#include "gui/references/TfrmItemEdit.h"
#include "gui/support/TErrorHandler.h"
#include "gui/widgets/TReferenceDelegate.h"

#include <QAction>
#include <QIcon>
#include <QTreeView>

namespace {

const QString kTitle = QStringLiteral("TITLE");
const QString kIsGroup = QStringLiteral("IS_GROUP");

}  // namespace

TfrmItemsRef::TfrmItemsRef(const TReferenceArgs& args) : TtplBasicTree(args) {
    setObjectName(QStringLiteral("frmItemsRef"));
    setWindowTitle(QStringLiteral("Товары / виды работ"));
    SetHelpContext(13000);
    // The LEFT JOINs keep rows that have no currency or unit; with inner joins such nodes would
    // drop out of the tree.
    SetListQuery(QStringLiteral(
        "SELECT I.*,\r\n C.SHORT_TITLE as CURRENCY_TITLE,\r\n M.SHORT_TITLE as MEASURE_TITLE\r\n"
        "FROM (ITEMS as I\r\n LEFT JOIN CURRENCIES as C\r\n  ON (I.CURRENCY_ID = C.ID))\r\n"
        " LEFT JOIN MEASURES as M\r\n  ON (I.MEASURE_ID = M.ID)\r\n"));
    SetTableName(QStringLiteral("ITEMS"));
    SetColumns({{kTitle, QStringLiteral("Название"), 240},
                {QStringLiteral("MEASURE_TITLE"), QStringLiteral("Единица измерения"), 130},
                {QStringLiteral("PRICE"), QStringLiteral("Цена"), 90},
                {QStringLiteral("CURRENCY_TITLE"), QStringLiteral("Валюта"), 60}});
    SetSortField(kTitle);
    SetMaxLength(kTitle, 100);
    SetRequired(kTitle, QStringLiteral("Название"));
    SetEditDialog<TfrmItemEdit>();
    SetUsageTests(TReferenceRules::ItemUsageTests());
    // Only a group's title is typed in place; items are changed in their dialog.
    SetInPlaceRule([this](qint64 id, const QString& field) {
        return field.compare(kTitle, Qt::CaseInsensitive) == 0 && IsGroup(id);
    });
    Delegate()->SetBoldParents(true);
    // The flag decides the icon, not the presence of children: an empty group still shows a
    // folder.
    Delegate()->SetPictureRule([this](const QModelIndex& index, bool expanded) {
        if (!IsGroup(Tree().IdOf(index)))
            return QIcon(QStringLiteral(":/icons/article.svg"));
        return QIcon(expanded ? QStringLiteral(":/icons/folder-open.svg")
                              : QStringLiteral(":/icons/folder.svg"));
    });
    // The comments as the hint of each node.
    Delegate()->SetHintRule([this](const QModelIndex& index) {
        return Tree().Value(Tree().IdOf(index), QStringLiteral("COMMENTS")).toString();
    });
    SetToolBarItems({aInsertGroup, aInsert, aInsertCopy, aEdit, nullptr, aRefresh, nullptr, aDelete}, false);
    resize(620, 520);
}

bool TfrmItemsRef::IsGroup(qint64 id) const {
    return Tree().Value(id, kIsGroup).toBool();
}

// Serves both new groups and, through DialogOpenParam, new items. With group 3 focused the parent
// is 3; with an item whose PARENT_ID is 3 focused it is 3 as well.
QVariant TfrmItemsRef::NewNodeParent() const {
    const qint64 current = FocusedId();
    if (current < 0)
        return QVariant();  // an empty tree: the top level
    return TReferenceRules::NewItemParent(current, IsGroup(current),
                                          Tree().Value(current, QStringLiteral("PARENT_ID")));
}

void TfrmItemsRef::aInsertGroupExecute() {
    if (!dmDataManager || !aInsertGroupEnabled())
        return;
    qint64 id = -1;
    try {
        id = TReferenceRules::InsertItemGroup(dmDataManager->Connection(), NewNodeParent());
    } catch (...) {
        ReportError(QStringLiteral("Группа не создана."), std::current_exception());
        return;
    }
    // The group was written to the database behind the tree's back, so the tree must be re-read
    // before the new id can be found and focused. A failed insert has returned above and leaves
    // the tree as it was.
    AfterRowStored();
    Refresh();
    LocateNode(id);
}

// Editing a group in place relies on the in-place rule set in the constructor, which admits TITLE
// for groups only.
void TfrmItemsRef::aEditExecute() {
    if (!aEditEnabled())
        return;
    if (IsGroup(FocusedId()))
        EditInPlace(FocusedId(), kTitle);  // a group is retitled in the tree
    else
        TtplBasicTree::aEditExecute();
}

void TfrmItemsRef::aInsertCopyExecute() {
    if (!aInsertCopyEnabled())
        return;
    // The copy lands beside its source. The focused node is an item here, since aInsertCopyEnabled
    // turns groups away.
    const QVariant parent = Tree().Value(FocusedId(), QStringLiteral("PARENT_ID"));
    OpenDialog(-1, FocusedId(), !CanEdit(), parent);
}

bool TfrmItemsRef::aInsertEnabled() const {
    // On an empty tree the first group or item starts at the top.
    return CanModify() && IsListOpen() && (IsListEmpty() || IsNodeFocused());
}

bool TfrmItemsRef::aInsertGroupEnabled() const {
    return aInsertEnabled();
}

bool TfrmItemsRef::aEditEnabled() const {
    return CanModify() && IsListOpen() && !IsListEmpty() && IsNodeFocused();
}

bool TfrmItemsRef::aInsertCopyEnabled() const {
    return aEditEnabled() && !IsGroup(FocusedId());
}

QString TfrmItemsRef::DeletePlaceTag() const {
    return PlaceTags::kItemDelete;
}

// A refusal of the base class comes first and spares the database check; an empty result from both
// lets the move go ahead.
std::optional<QString> TfrmItemsRef::MoveRefusal(qint64 id, qint64 newParentId) {
    if (std::optional<QString> refusal = TtplBasicTree::MoveRefusal(id, newParentId))
        return refusal;
    return TReferenceRules::ItemMoveRefusal(dmDataManager->Connection(), id, newParentId);
}

void TfrmItemsRef::AfterRowStored() {
    RequeryOperationLists();
}
