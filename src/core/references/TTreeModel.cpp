/*
 * Turns the flat rows of a query model into a tree and serves it to views through the Qt item
 * model interface. Rebuild copies only keys and links into m_nodes, while cell contents are
 * fetched from the source on demand through each node's source row. A node is known by its number
 * in m_nodes, which every index carries as its internal id, so these numbers must not change
 * outside a model reset. Sorting therefore reorders only the child lists and row numbers. Edits
 * and drops pass through flags or canDropMimeData first and then go to the handlers; the tree
 * itself is not altered by them.
 */
#include "core/references/TTreeModel.h"

#include "core/data/TQueryModel.h"

#include <QMetaObject>
#include <QMimeData>

#include <algorithm>

namespace {

// Covers both a missing field (invalid variant) and a database NULL, which the callers treat
// alike.
bool IsNull(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

// Text in dictionary order whatever the system's collation: letter case ignored, Ё sorted
// with Е (and just after it when the texts differ in nothing else).
int CompareTexts(const QString& a, const QString& b) {
    // ё has code 0x0451, beyond я at 0x044F, so without this replacement a plain comparison would
    // put it after the whole alphabet.
    auto key = [](const QString& text) {
        QString folded = text.toCaseFolded();
        folded.replace(QChar(0x0451), QChar(0x0435));  // ё -> е
        return folded;
    };
    const int c = key(a).compare(key(b));
    if (c != 0)
        return c;
    // Reached only when the texts match apart from case and ё. "Еж" and "Ёж" have equal keys, and
    // here е (0x0435) comes before ё (0x0451). Texts differing only in case fall through to the
    // exact comparison, so 0 means identical strings.
    const int folded = a.toCaseFolded().compare(b.toCaseFolded());
    return folded != 0 ? folded : a.compare(b);
}

// Siblings in a stable order: empty values first, then numbers by value and text as a
// dictionary orders it.
int CompareValues(const QVariant& a, const QVariant& b) {
    // With one side empty the difference gives the order: a empty and b filled is 0 - 1 = -1, so a
    // comes first. Two empty values give 0.
    if (IsNull(a) || IsNull(b))
        return int(!IsNull(a)) - int(!IsNull(b));
    // One string is enough to compare both as text, so a column mixing numbers and text does not
    // depend on whether the text converts to a number.
    if (a.metaType().id() == QMetaType::QString || b.metaType().id() == QMetaType::QString)
        return CompareTexts(a.toString(), b.toString());
    // Values that cannot be ordered against each other come back as unordered and end as 0,
    // leaving the decision to the key in SortSiblings.
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    return 0;
}

}  // namespace

// The source's reset is mirrored as a reset of this model: begin is passed on before the source
// changes, and the nodes are rebuilt before the end is announced. Views thus never query node
// numbers that belong to the old rows.
TTreeModel::TTreeModel(TQueryModel& source, QObject* parent) : QAbstractItemModel(parent), m_source(source) {
    connect(&m_source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&m_source, &QAbstractItemModel::modelReset, this, [this] {
        Rebuild();
        endResetModel();
    });
    // The source's rows and columns do not map to one range here, since neighbours in the source
    // may sit under different parents. So each node announces its own full row; the pointer
    // difference recovers its node number.
    connect(&m_source, &QAbstractItemModel::dataChanged, this, [this] {
        // Computed values were recomputed: every cell may show something else now.
        for (const Node& node : m_nodes)
            emit dataChanged(createIndex(node.row, 0, quintptr(&node - m_nodes.data())),
                             createIndex(node.row, columnCount() - 1, quintptr(&node - m_nodes.data())));
    });
    // Source sections may be shown in another order or not at all, so all shown headers are
    // announced rather than translated one by one.
    connect(&m_source, &QAbstractItemModel::headerDataChanged, this,
            [this] { emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1)); });
    // The source may already be open, in which case no reset signal would come to fill the tree.
    Rebuild();
}

// A different parent field changes every link, so the nodes are rebuilt inside a reset. A name the
// source does not have makes all rows top-level nodes.
void TTreeModel::SetParentField(const QString& field) {
    beginResetModel();
    m_parentField = field;
    Rebuild();
    endResetModel();
}

// Nodes do not depend on the shown columns, so no rebuild is needed; the reset makes views ask
// again for the column count and headers.
void TTreeModel::SetColumns(const QStringList& fields) {
    beginResetModel();
    m_columns = fields;
    endResetModel();
}

QStringList TTreeModel::Columns() const {
    if (!m_columns.isEmpty())
        return m_columns;
    QStringList all;
    for (int c = 0; c < m_source.FieldCount(); ++c)
        all << m_source.FieldName(c);
    return all;
}

// A shown field goes through sort(), which keeps selections and expanded nodes of the views. A
// hidden or empty field has no column to sort by and takes a full reset instead. The rebuild
// matters for the empty field: it brings back the source's row order, which earlier sorting has
// overwritten in the child lists.
void TTreeModel::SetSortField(const QString& field, Qt::SortOrder order) {
    const int column = ColumnOf(field);
    if (column >= 0) {
        sort(column, order);
        return;
    }
    beginResetModel();
    m_sortField = field;
    m_sortOrder = order;
    Rebuild();
    endResetModel();
}

// ---------------------------------------------------------------------------------------
// Building

void TTreeModel::Rebuild() {
    // Runs inside a model reset, or in the constructor, because node numbers held by old indexes
    // lose their meaning here. A closed source or one without a key leaves an empty tree.
    m_nodes.clear();
    m_roots.clear();
    m_nodeOfId.clear();
    if (!m_source.IsOpen() || !m_source.HasKey())
        return;
    const int rows = m_source.RowCount();
    m_nodes.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        // Negative keys are skipped because -1 stands for "none" throughout this class. Of rows
        // sharing a key only the first is kept, since the key must lead to exactly one node.
        const qint64 id = m_source.IdAt(r);
        if (id < 0 || m_nodeOfId.contains(id))
            continue;
        Node node;
        node.id = id;
        node.sourceRow = r;
        m_nodeOfId.insert(id, int(m_nodes.size()));
        m_nodes.push_back(node);
    }
    // Links are made in a second pass, when all keys are known, because a child may come before
    // its parent in the source.
    const int parentColumn = m_source.FieldIndex(m_parentField);
    for (size_t n = 0; n < m_nodes.size(); ++n) {
        Node& node = m_nodes[n];
        const QVariant parentId =
            parentColumn >= 0 ? m_source.Value(node.sourceRow, parentColumn) : QVariant();
        const int parent = IsNull(parentId) ? -1 : m_nodeOfId.value(parentId.toLongLong(), -1);
        // A row naming itself as parent stays top-level; linking it would make a loop of one node.
        if (parent >= 0 && parent != int(n)) {
            node.parent = parent;
            m_nodes[size_t(parent)].children.push_back(int(n));
        }
    }
    // Rows that cannot be reached from a top-level node sit on a loop of parents: the first
    // of each loop becomes a top-level node so that nothing disappears.
    std::vector<bool> reached(m_nodes.size(), false);
    // Uses its own stack instead of recursion, so depth is not limited by the call stack, and
    // skips marked nodes, so a loop cannot run forever.
    auto mark = [&](int start) {
        std::vector<int> stack{start};
        while (!stack.empty()) {
            const int n = stack.back();
            stack.pop_back();
            if (reached[size_t(n)])
                continue;
            reached[size_t(n)] = true;
            for (int child : m_nodes[size_t(n)].children)
                stack.push_back(child);
        }
    };
    for (size_t n = 0; n < m_nodes.size(); ++n)
        if (m_nodes[n].parent < 0) {
            m_roots.push_back(int(n));
            mark(int(n));
        }
    // Any node still unmarked has a parent, as all others were marked from the roots. Example:
    // keys 1 and 2 name each other. Key 1 comes first, is taken out of the children of 2 and
    // becomes a root; marking from it then reaches 2, which stays its child. Cutting the link on
    // both sides keeps parent and children in agreement and makes every upward walk end.
    for (size_t n = 0; n < m_nodes.size(); ++n) {
        if (reached[n])
            continue;
        auto& siblings = m_nodes[size_t(m_nodes[n].parent)].children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), int(n)), siblings.end());
        m_nodes[n].parent = -1;
        m_roots.push_back(int(n));
        mark(int(n));
    }
    SortSiblings(m_roots);
    Renumber(m_roots);
    for (Node& node : m_nodes) {
        SortSiblings(node.children);
        Renumber(node.children);
    }
}

void TTreeModel::SortSiblings(std::vector<int>& siblings) const {
    const int column = m_sortField.isEmpty() ? -1 : m_source.FieldIndex(m_sortField);
    if (column < 0)
        return;
    // Equal values are ordered by rising key in both directions, so the result does not depend on
    // the previous order. Descending order turns the whole comparison round, which puts empty
    // values last.
    std::stable_sort(siblings.begin(), siblings.end(), [&](int a, int b) {
        const int c = CompareValues(m_source.Value(m_nodes[size_t(a)].sourceRow, column),
                                    m_source.Value(m_nodes[size_t(b)].sourceRow, column));
        if (c == 0)
            return m_nodes[size_t(a)].id < m_nodes[size_t(b)].id;
        return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
    });
}

// Must follow every change of a child list: parent() and IndexOfId() build indexes from the stored
// row, and it has to match the position that index() uses.
void TTreeModel::Renumber(std::vector<int>& siblings) {
    for (size_t i = 0; i < siblings.size(); ++i)
        m_nodes[size_t(siblings[i])].row = int(i);
}

// ---------------------------------------------------------------------------------------
// Lookups

int TTreeModel::NodeOf(qint64 id) const {
    return m_nodeOfId.value(id, -1);
}

// Rejects indexes of other models, whose internal ids mean something else, and numbers beyond the
// current nodes. All public lookups by index pass through here.
int TTreeModel::NodeOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return -1;
    const int node = int(index.internalId());
    return node >= 0 && size_t(node) < m_nodes.size() ? node : -1;
}

// A negative number stands for the invisible root, so top-level nodes are handled like any other
// children.
const std::vector<int>& TTreeModel::ChildrenOf(int node) const {
    return node < 0 ? m_roots : m_nodes[size_t(node)].children;
}

// Translates a shown column to the source's own column number, by field name; with columns {B, A}
// over a source A, B, column 0 becomes 1.
int TTreeModel::SourceColumn(int column) const {
    const QStringList fields = Columns();
    return column >= 0 && column < fields.size() ? m_source.FieldIndex(fields.at(column)) : -1;
}

int TTreeModel::ColumnOf(const QString& field) const {
    const QStringList fields = Columns();
    for (int c = 0; c < fields.size(); ++c)
        if (fields.at(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

qint64 TTreeModel::IdOf(const QModelIndex& index) const {
    const int node = NodeOf(index);
    return node < 0 ? -1 : m_nodes[size_t(node)].id;
}

int TTreeModel::SourceRowOf(const QModelIndex& index) const {
    const int node = NodeOf(index);
    return node < 0 ? -1 : m_nodes[size_t(node)].sourceRow;
}

QModelIndex TTreeModel::IndexOfId(qint64 id, int column) const {
    const int node = NodeOf(id);
    if (node < 0 || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(m_nodes[size_t(node)].row, column, quintptr(node));
}

QVariant TTreeModel::Value(qint64 id, const QString& field) const {
    const int node = NodeOf(id);
    return node < 0 ? QVariant() : m_source.Value(m_nodes[size_t(node)].sourceRow, field);
}

bool TTreeModel::HasChildren(qint64 id) const {
    const int node = NodeOf(id);
    return node >= 0 && !m_nodes[size_t(node)].children.empty();
}

// Climbs from the node to its root. It ends because Rebuild has broken all loops of parents; an
// unknown node gives false.
bool TTreeModel::IsWithin(qint64 nodeId, qint64 ancestorId) const {
    for (int n = NodeOf(nodeId); n >= 0; n = m_nodes[size_t(n)].parent)
        if (m_nodes[size_t(n)].id == ancestorId)
            return true;
    return false;
}

// Both parts are needed: flags() reports a cell as editable only when a rule and a store are set.
void TTreeModel::SetEditing(EditableRule editable, EditHandler store) {
    m_editable = std::move(editable);
    m_store = std::move(store);
}

void TTreeModel::SetMoveHandler(MoveHandler move) {
    m_move = std::move(move);
}

// ---------------------------------------------------------------------------------------
// QAbstractItemModel

QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 carries children, the usual Qt convention, and rowCount() applies the same
    // rule.
    if (column < 0 || column >= columnCount() || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    const int parentNode = parent.isValid() ? NodeOf(parent) : -1;
    if (parent.isValid() && parentNode < 0)
        return QModelIndex();
    const std::vector<int>& siblings = ChildrenOf(parentNode);
    if (row < 0 || size_t(row) >= siblings.size())
        return QModelIndex();
    return createIndex(row, column, quintptr(siblings[size_t(row)]));
}

QModelIndex TTreeModel::parent(const QModelIndex& child) const {
    const int node = NodeOf(child);
    if (node < 0)
        return QModelIndex();
    const int parentNode = m_nodes[size_t(node)].parent;
    if (parentNode < 0)
        return QModelIndex();
    // Parents are reported in column 0 to agree with index(), which accepts no other column as a
    // parent.
    return createIndex(m_nodes[size_t(parentNode)].row, 0, quintptr(parentNode));
}

int TTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(m_roots.size());
    if (parent.column() != 0)
        return 0;
    const int node = NodeOf(parent);
    return node < 0 ? 0 : int(m_nodes[size_t(node)].children.size());
}

int TTreeModel::columnCount(const QModelIndex&) const {
    // The parent is ignored: every level has the same columns.
    return m_source.IsOpen() ? int(Columns().size()) : 0;
}

bool TTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant TTreeModel::data(const QModelIndex& index, int role) const {
    const int node = NodeOf(index);
    if (node < 0)
        return QVariant();
    const Node& n = m_nodes[size_t(node)];
    // The two roles of the tree itself are answered from the node for any column; all other roles
    // go to the source cell, so its formatting carries over.
    if (role == IdRole)
        return n.id;
    if (role == HasChildrenRole)
        return !n.children.empty();
    const int column = SourceColumn(index.column());
    if (column < 0)
        return QVariant();
    return m_source.data(m_source.index(n.sourceRow, column), role);
}

bool TTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Asking flags() again applies the edit rule also to callers that are not views. The result is
    // the handler's, and no dataChanged is emitted here: a stored value shows once the source
    // announces it.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !m_store)
        return false;
    return m_store(IdOf(index), Columns().value(index.column()), value);
}

QVariant TTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        const int column = SourceColumn(section);
        return column < 0 ? QVariant() : m_source.headerData(column, orientation, role);
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags TTreeModel::flags(const QModelIndex& index) const {
    const int node = NodeOf(index);
    // The invalid index is the empty area of the view. It is marked as a drop target when moving
    // is on, but canDropMimeData still refuses a drop there.
    if (node < 0)
        return m_move ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (m_move)
        result |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (m_editable && m_store && m_editable(m_nodes[size_t(node)].id, Columns().value(index.column())))
        result |= Qt::ItemIsEditable;
    if (m_nodes[size_t(node)].children.empty())
        result |= Qt::ItemNeverHasChildren;
    return result;
}

void TTreeModel::sort(int column, Qt::SortOrder order) {
    const QStringList fields = Columns();
    if (column < 0 || column >= fields.size())
        return;
    // Saved indexes must be collected after this signal, because views and proxies may create
    // persistent ones in response to it.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    m_sortField = fields.at(column);
    m_sortOrder = order;
    SortSiblings(m_roots);
    Renumber(m_roots);
    for (Node& node : m_nodes) {
        SortSiblings(node.children);
        Renumber(node.children);
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        // Sorting leaves node numbers alone, so the internal id still finds the node and only its
        // row is new: node 4 moved from row 0 to row 2 gets an index with row 2 and id 4.
        const int node = int(index.internalId());
        after << createIndex(m_nodes[size_t(node)].row, index.column(), quintptr(node));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---------------------------------------------------------------------------------------
// Drag and drop

Qt::DropActions TTreeModel::supportedDropActions() const {
    return m_move ? Qt::MoveAction : Qt::IgnoreAction;
}

QStringList TTreeModel::mimeTypes() const {
    return {QString::fromLatin1(kNodeMimeType)};
}

QMimeData* TTreeModel::mimeData(const QModelIndexList& indexes) const {
    // Only the first valid index is carried, so a drag moves one node even when several cells or
    // rows are selected. The caller takes ownership of the returned object.
    for (const QModelIndex& index : indexes) {
        const qint64 id = IdOf(index);
        if (id < 0)
            continue;
        auto* data = new QMimeData;
        // The model's address tells a drag of this tree from one of another tree.
        data->setData(QString::fromLatin1(kNodeMimeType),
                      QByteArray::number(quintptr(this)) + ':' + QByteArray::number(id));
        return data;
    }
    return nullptr;
}

qint64 TTreeModel::DraggedId(const QMimeData* data) const {
    if (!data || !data->hasFormat(QString::fromLatin1(kNodeMimeType)))
        return -1;
    const QList<QByteArray> parts = data->data(QString::fromLatin1(kNodeMimeType)).split(':');
    // The payload reads "address:key", for example "4096:17". The key is accepted only if it is
    // still in the tree, as a rebuild may have dropped it during the drag.
    if (parts.size() != 2 || parts.at(0).toULongLong() != quintptr(this))
        return -1;
    bool ok = false;
    const qint64 id = parts.at(1).toLongLong(&ok);
    return ok && Contains(id) ? id : -1;
}

bool TTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent) const {
    if (!m_move || action != Qt::MoveAction || row != -1 || column != -1 || !parent.isValid())
        return false;  // only a drop right on a node
    const qint64 id = DraggedId(data);
    const qint64 target = IdOf(parent);
    // Dropping a node on itself or below itself would make a loop. Dragging 3 onto its child 7
    // climbs 7, 3, finds 3 and refuses.
    return id >= 0 && target >= 0 && !IsWithin(target, id);
}

bool TTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                              const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // Plain keys are captured rather than indexes or the mime data, which may be gone by the time
    // the queued call runs.
    const qint64 id = DraggedId(data);
    const qint64 target = IdOf(parent);
    // The move re-reads the tree and may ask the user: let the drop end first.
    QMetaObject::invokeMethod(
        this,
        [this, id, target] {
            // Tested again because the handler may have been replaced by an empty one while the
            // call was queued.
            if (m_move)
                m_move(id, target);
        },
        Qt::QueuedConnection);
    // The view must not remove anything itself: the tree is re-read after the move.
    return false;
}
