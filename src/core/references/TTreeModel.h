#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TQueryModel;

// The rows of a query model shown as a tree: a row hangs under the row whose key its parent
// column names. A row whose parent is empty, missing or filtered out is a top-level node, and
// so is every row of a parent chain that loops (no row is ever lost from sight). Meant for
// reference tables, which are small: every row of the source is read when it is (re)read.
//
// The tree follows its source (which must outlive it): reopening or requerying the source
// rebuilds it. Cells show the source's cells. In-place editing and moving a node by drag and
// drop are offered through handlers; without them the tree is read-only.
class TTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int IdRole = Qt::UserRole + 100;           // qint64 key of the node
    static constexpr int HasChildrenRole = Qt::UserRole + 101;  // bool
    static constexpr const char* kNodeMimeType = "application/x-velunor-tree-node";

    explicit TTreeModel(TQueryModel& source, QObject* parent = nullptr);

    TQueryModel& Source() const { return m_source; }
    void SetParentField(const QString& field);
    // The source columns shown, in this order; every source column when empty.
    void SetColumns(const QStringList& fields);
    QStringList Columns() const;
    // Siblings are kept in the order of this field (locale-aware for text); the source's
    // order when empty.
    void SetSortField(const QString& field, Qt::SortOrder order = Qt::AscendingOrder);

    qint64 IdOf(const QModelIndex& index) const;      // -1 for none
    int SourceRowOf(const QModelIndex& index) const;  // -1 for none
    QModelIndex IndexOfId(qint64 id, int column = 0) const;
    QVariant Value(qint64 id, const QString& field) const;
    bool Contains(qint64 id) const { return NodeOf(id) >= 0; }
    bool HasChildren(qint64 id) const;
    // Whether node is ancestor itself or lies below it.
    bool IsWithin(qint64 node, qint64 ancestor) const;
    int ColumnOf(const QString& field) const;  // -1 when not shown

    // In-place editing: which cells may be edited, and what stores a typed value.
    using EditableRule = std::function<bool(qint64 id, const QString& field)>;
    using EditHandler = std::function<bool(qint64 id, const QString& field, const QVariant& value)>;
    void SetEditing(EditableRule editable, EditHandler store);
    // Dropping a node on another node calls the handler (after the drop has ended) with the
    // node and its new parent. Only nodes dragged from this same model are accepted.
    using MoveHandler = std::function<void(qint64 id, qint64 newParentId)>;
    void SetMoveHandler(MoveHandler move);

    // --- QAbstractItemModel ---
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    struct Node {
        qint64 id = -1;
        int sourceRow = -1;
        int parent = -1;  // node number, -1 for a top-level node
        int row = 0;      // position among its siblings
        std::vector<int> children;
    };

    void Rebuild();
    void SortSiblings(std::vector<int>& siblings) const;
    void Renumber(std::vector<int>& siblings);
    int NodeOf(qint64 id) const;
    int NodeOf(const QModelIndex& index) const;
    const std::vector<int>& ChildrenOf(int node) const;
    int SourceColumn(int column) const;
    qint64 DraggedId(const QMimeData* data) const;

    TQueryModel& m_source;
    QString m_parentField = QStringLiteral("PARENT_ID");
    QStringList m_columns;
    QString m_sortField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::vector<Node> m_nodes;
    std::vector<int> m_roots;
    QHash<qint64, int> m_nodeOfId;
    EditableRule m_editable;
    EditHandler m_store;
    MoveHandler m_move;
};
