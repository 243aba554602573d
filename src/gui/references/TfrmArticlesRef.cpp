/*
 * Manages the tree of articles, where a new row is stored first and named afterwards in the tree
 * itself. An insert derives the parent and the operation kind from the focused node, writes the
 * row, re-reads the tree, finds the new node and, for a category, opens its title for typing.
 * TArticlesTree supplies the rules for placement, pictures and moves, and this class feeds it
 * values read from the tree. IsBuiltinNode is the one test behind the limits on renaming and
 * deleting built-in nodes.
 */
#include "gui/references/TfrmArticlesRef.h"

#include "core/data/TdmDataManager.h"
#include "core/references/TArticlesTree.h"
#include "gui/support/TErrorHandler.h"
#include "gui/widgets/TReferenceDelegate.h"

#include <QAction>
#include <QIcon>

namespace {

const QString kTitle = QStringLiteral("TITLE");

// The pictures of the tree, by TArticlesTree::Picture.
QIcon Picture(int index) {
    // The order must match the values of TArticlesTree::PictureIndex, which index this array: 0
    // gives folder.svg and 2 gives article.svg.
    static const char* const files[] = {"folder", "folder-open", "article", "folder-builtin",
                                        "folder-builtin-open"};
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(files[index])));
}

}  // namespace

TfrmArticlesRef::TfrmArticlesRef(const TReferenceArgs& args) : TtplBasicTree(args) {
    setObjectName(QStringLiteral("frmArticlesRef"));
    setWindowTitle(QStringLiteral("Статьи"));
    SetHelpContext(12000);
    // Rows with OP_TYPE 0 stay out of the tree; a NULL OP_TYPE fails this SQL test as well.
    SetListQuery(QStringLiteral("SELECT * FROM ARTICLES\r\nWHERE OP_TYPE <> 0"));
    SetTableName(QStringLiteral("ARTICLES"));
    SetColumns({{kTitle, QStringLiteral("Название")}});
    SetSortField(kTitle);
    SetMaxLength(kTitle, 100);
    SetUsageTests(TArticlesTree::UsageTests());
    SetInPlaceRule([this](qint64 id, const QString& field) {
        return field.compare(kTitle, Qt::CaseInsensitive) == 0 && !IsBuiltinNode(id);
    });
    Delegate()->SetBoldParents(true);
    Delegate()->SetPictureRule([this](const QModelIndex& index, bool expanded) {
        const qint64 id = Tree().IdOf(index);
        return Picture(TArticlesTree::PictureIndex(Tree().Value(id, QStringLiteral("IS_GROUP")).toBool(),
                                                   IsBuiltinNode(id), expanded));
    });
    SetToolBarItems({aInsert, aInsertGroup, aEdit, nullptr, aRefresh, nullptr, aDelete}, false);
}

bool TfrmArticlesRef::IsBuiltinNode(qint64 id) const {
    return TArticlesTree::IsBuiltin(Tree().Value(id, QStringLiteral("UID")));
}

void TfrmArticlesRef::InsertNode(bool group) {
    const qint64 current = FocusedId();
    // Without a focused node there is nothing to take the parent and the operation kind from.
    if (current < 0 || !dmDataManager)
        return;
    // With category 12 of group 5 focused the parent is 5; with group 5 itself focused it is 5
    // too.
    const QVariant parent =
        TArticlesTree::NewNodeParent(current, Tree().Value(current, QStringLiteral("IS_GROUP")).toBool(),
                                     Tree().Value(current, QStringLiteral("PARENT_ID")));
    // Taking the kind from the current node keeps incomes and expenses in separate branches.
    const int opType = Tree().Value(current, QStringLiteral("OP_TYPE")).toInt();
    qint64 id = -1;
    // A failed insert is reported and ends the method, so the steps after the try block run only
    // with a stored row and a valid id.
    try {
        id = TArticlesTree::Insert(dmDataManager->Connection(), parent, opType,
                                   group ? TArticlesTree::kNewGroupTitle : TArticlesTree::kNewArticleTitle,
                                   group);
    } catch (...) {
        ReportError(group ? QStringLiteral("Группа не создана.") : QStringLiteral("Статья не создана."),
                    std::current_exception());
        return;
    }
    AfterRowStored();
    // The order matters: the new row appears in the tree only after this re-read, and it must be
    // there before it can be located and edited.
    Refresh();
    LocateNode(id);
    if (!group)
        EditInPlace(id, kTitle);  // the user types the title of the new category
}

void TfrmArticlesRef::aInsertExecute() {
    InsertNode(false);
}

void TfrmArticlesRef::aInsertGroupExecute() {
    InsertNode(true);
}

void TfrmArticlesRef::aEditExecute() {
    // Testing here keeps a built-in title closed to editing however the command is reached.
    if (aEditEnabled())
        EditInPlace(FocusedId(), kTitle);
}

bool TfrmArticlesRef::aInsertEnabled() const {
    // A new node always starts from an existing one.
    return CanModify() && IsListOpen() && !IsListEmpty() && IsNodeFocused();
}

bool TfrmArticlesRef::aInsertGroupEnabled() const {
    return aInsertEnabled();
}

bool TfrmArticlesRef::aEditEnabled() const {
    // aInsertEnabled already stands for an open, changeable list with a focused node, so only the
    // built-in test is added.
    return aInsertEnabled() && !IsBuiltinNode(FocusedId());
}

bool TfrmArticlesRef::IsInUse(qint64 key) {
    // Reporting a built-in node as in use is what bars its deletion, on top of the base class's
    // usage tests.
    return TtplBasicTree::IsInUse(key) || IsBuiltinNode(key);
}

std::optional<QString> TfrmArticlesRef::MoveRefusal(qint64 id, qint64 newParentId) {
    // The general tree rules answer first, and the article rules are asked only about moves those
    // let through. An empty result means that the move is allowed.
    if (std::optional<QString> refusal = TtplBasicTree::MoveRefusal(id, newParentId))
        return refusal;
    return TArticlesTree::MoveRefusal(dmDataManager->Connection(), id, newParentId);
}

void TfrmArticlesRef::AfterRowStored() {
    RequeryOperationLists();
}
