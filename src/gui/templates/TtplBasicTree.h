#pragma once

#include "core/references/TTreeModel.h"
#include "gui/support/TDataGrid.h"
#include "gui/templates/TtplBasicReference.h"

#include <QPointer>
#include <QSet>

#include <optional>

class QTreeView;
#include "gui/support/TfrmColumnChooser.h"

// A reference book that shows its rows as a tree (tlDocsList): a row hangs under the row its
// PARENT_ID names. The row filter of the opener (e.g. "OP_TYPE = 1") limits the rows; a row
// whose parent is filtered out stands at the top. A node is moved by dragging it onto
// another node of the same tree, which becomes its parent (MoveRefusal may object). Nodes
// with child nodes can be neither edited through aEdit nor deleted. "Вид" offers the column
// chooser. Re-reading the rows keeps the expanded nodes and the current node.
class TtplBasicTree : public TtplBasicReference {
    Q_OBJECT
public:
    explicit TtplBasicTree(const TReferenceArgs& args);

    QTreeView* tlDocsList() const { return m_view; }
    TTreeModel& Tree() { return m_tree; }
    const TTreeModel& Tree() const { return m_tree; }

    QAction* aInsertGroup = nullptr;  // "Создать группу"
    QAction* aColumns = nullptr;      // "Настроить колонки"

    // Stands on the node (expanding its parents) and shows it.
    void LocateNode(qint64 id);
    bool IsNodeFocused() const;
    qint64 FocusedId() const;  // -1 when no node is focused
    bool FocusedHasChildren() const;
    // The template's rule of aEdit and aDelete: a focused node without child nodes, in a
    // book where rows may be changed.
    bool FocusedLeaf() const;

protected:
    void SetColumns(const QList<TGridColumn>& columns);
    void SetSortField(const QString& field);
    // Which cells may be typed into in place (none by default).
    void SetInPlaceRule(std::function<bool(qint64 id, const QString& field)> rule);

    virtual void aInsertGroupExecute() {}
    virtual bool aInsertGroupEnabled() const;
    bool aEditEnabled() const override;
    bool aDeleteEnabled() const override;

    // Why the node may not hang under the new parent (shown to the user), or nothing; here a
    // node may not go below itself.
    virtual std::optional<QString> MoveRefusal(qint64 id, qint64 newParentId);
    // Hangs the node under the new parent in the book's table.
    virtual void StoreMove(qint64 id, qint64 newParentId);

    QAbstractItemView* ItemView() const override;
    void BeforeRowsRead() override;
    void AfterRowsRead() override;
    bool EditCell(const QString& field) override;
    QString FieldOfColumn(int column) const override;

private:
    void MoveNode(qint64 id, qint64 newParentId);
    void ShowColumnChooser();
    void ApplyColumnLayout();

    TTreeModel m_tree;
    QTreeView* m_view = nullptr;
    QPointer<TfrmColumnChooser> m_chooser;
    QList<TGridColumn> m_columns;
    QSet<qint64> m_expanded;
    QByteArray m_headerState;
    bool m_firstRead = true;
    bool m_syncing = false;
};
