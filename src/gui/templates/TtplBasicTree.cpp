/*
 * Shows the rows of a list query as a tree and keeps the list's current row and the focused node
 * on the same record. Two handlers pass a change from one side to the other, and m_syncing stops
 * the echo. Around a model reset the expanded nodes and the header layout are saved and put back.
 * A dropped node goes through MoveNode, which checks the move, writes the new parent to the table
 * and re-reads the rows. A concrete book declares its columns before its sort field, because the
 * sort indicator is looked up among the columns.
 */
#include "gui/templates/TtplBasicTree.h"

#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TErrorHandler.h"
#include "gui/support/TfrmColumnChooser.h"
#include "gui/widgets/TReferenceDelegate.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>

#include <functional>

TtplBasicTree::TtplBasicTree(const TReferenceArgs& args)
    : TtplBasicReference(args), m_tree(qDocsList(), this) {
    m_tree.setObjectName(QStringLiteral("trDocsList"));
    m_view = new QTreeView(ClientArea());
    m_view->setObjectName(QStringLiteral("tlDocsList"));
    // Has to precede the connections below: setModel creates the selection model they use, and the
    // view's own reset handler must run before the modelReset handler that expands nodes again.
    m_view->setModel(&m_tree);
    m_view->setItemDelegate(Delegate());
    m_view->setUniformRowHeights(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAllColumnsShowFocus(true);
    m_view->setDragEnabled(true);
    m_view->setAcceptDrops(true);
    m_view->setDropIndicatorShown(true);
    m_view->setDragDropMode(QAbstractItemView::InternalMove);
    m_view->setDefaultDropAction(Qt::MoveAction);
    m_view->header()->setStretchLastSection(true);
    m_view->header()->setSectionsMovable(false);
    SetView(m_view);

    m_tree.SetMoveHandler([this](qint64 id, qint64 parent) { MoveNode(id, parent); });

    aInsertGroup = MakeAction(QStringLiteral("aInsertGroup"), QStringLiteral("Создать группу"),
                              QStringLiteral("insert-group"), QKeySequence(Qt::SHIFT | Qt::Key_Insert));
    connect(aInsertGroup, &QAction::triggered, this, [this] { aInsertGroupExecute(); });
    Rules().Add(aInsertGroup, [this] { return aInsertGroupEnabled(); });
    aColumns =
        MakeAction(QStringLiteral("aColumns"), QStringLiteral("Настроить колонки"), QStringLiteral("view"));
    connect(aColumns, &QAction::triggered, this, &TtplBasicTree::ShowColumnChooser);
    ViewMenu()->addAction(aColumns);

    // The list's current row and the focused node follow each other.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Set while the other side is being moved; without it each change of the list row
                // would call LocateNode again, and the reverse.
                if (m_syncing)
                    return;
                const int row = m_tree.SourceRowOf(current);
                if (row >= 0) {
                    m_syncing = true;
                    qDocsList().SetCurrentRow(row);
                    m_syncing = false;
                }
            });
    connect(&qDocsList(), &TQueryModel::CurrentRowChanged, this, [this] {
        if (!m_syncing)
            LocateNode(qDocsList().CurrentId());
    });
    // The expanded nodes survive a re-reading of the rows.
    connect(&m_tree, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Ids are kept instead of indexes, which do not outlive the reset. Only expanded nodes are
        // descended into, so an expanded node below a collapsed one is not remembered.
        m_expanded.clear();
        std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& parent) {
            for (int r = 0; r < m_tree.rowCount(parent); ++r) {
                const QModelIndex index = m_tree.index(r, 0, parent);
                if (m_view->isExpanded(index)) {
                    m_expanded.insert(m_tree.IdOf(index));
                    collect(index);
                }
            }
        };
        collect(QModelIndex());
        if (m_tree.columnCount() > 0)
            m_headerState = m_view->header()->saveState();
    });
    connect(&m_tree, &QAbstractItemModel::modelReset, this, [this] {
        // With no saved state, or one the header rejects, the declared widths and visibility
        // apply; otherwise the user's own layout returns.
        if (m_headerState.isEmpty() || !m_view->header()->restoreState(m_headerState))
            ApplyColumnLayout();
        if (m_firstRead) {
            m_view->expandAll();
            // Stays true while the tree is empty, so the first reading that brings rows is the one
            // shown fully expanded.
            m_firstRead = m_tree.rowCount() == 0;
        } else {
            for (qint64 id : std::as_const(m_expanded))
                m_view->expand(m_tree.IndexOfId(id));
        }
    });

    SetToolBarItems({aInsert, aInsertGroup, aEdit, nullptr, aRefresh, nullptr, aDelete});
    resize(440, 540);
}

void TtplBasicTree::SetColumns(const QList<TGridColumn>& columns) {
    m_columns = columns;
    QStringList fields;
    for (const TGridColumn& column : columns) {
        fields << column.field;
        if (!column.caption.isEmpty())
            qDocsList().SetCaption(column.field, column.caption);
    }
    m_tree.SetColumns(fields);
    // Cleared after the model got its new columns, because a reset saves the header state again
    // and the old layout must not be restored onto them.
    m_headerState.clear();
    ApplyColumnLayout();
    // A single column without a caption needs no header; two columns, or one with a caption, show
    // it.
    m_view->header()->setVisible(columns.size() > 1 || !columns.value(0).caption.isEmpty());
}

void TtplBasicTree::ApplyColumnLayout() {
    // Also runs after a model reset, so both counts bound the loop. A width of 0 leaves the
    // section as it is.
    for (int c = 0; c < m_columns.size() && c < m_tree.columnCount(); ++c) {
        if (m_columns.at(c).width > 0)
            m_view->header()->resizeSection(c, m_columns.at(c).width);
        m_view->header()->setSectionHidden(c, !m_columns.at(c).visible);
    }
}

void TtplBasicTree::SetSortField(const QString& field) {
    m_tree.SetSortField(field);
    const int column = m_tree.ColumnOf(field);
    if (column >= 0) {
        // Set before sorting is enabled, since enabling it sorts at once by the column the
        // indicator stands on.
        m_view->header()->setSortIndicator(column, Qt::AscendingOrder);
        m_view->setSortingEnabled(true);
    }
}

void TtplBasicTree::SetInPlaceRule(std::function<bool(qint64 id, const QString& field)> rule) {
    auto allowed = [this, rule = std::move(rule)](qint64 id, const QString& field) {
        // CanModify is asked anew for each cell, so the book's rule is not consulted while the
        // book is read-only.
        return CanModify() && rule(id, field);
    };
    m_tree.SetEditing(std::move(allowed), [this](qint64 id, const QString& field, const QVariant& value) {
        return StoreInPlace(id, field, value);
    });
}

QAbstractItemView* TtplBasicTree::ItemView() const {
    return m_view;
}

QString TtplBasicTree::FieldOfColumn(int column) const {
    return m_tree.Columns().value(column);
}

void TtplBasicTree::BeforeRowsRead() {
    if (!RowFilter().trimmed().isEmpty())
        qDocsList().SetFilter(RowFilter());
}

void TtplBasicTree::AfterRowsRead() {
    LocateNode(qDocsList().CurrentId());
}

void TtplBasicTree::LocateNode(qint64 id) {
    const QModelIndex index = m_tree.IndexOfId(id);
    // Keeps both handlers quiet until the view and the list stand on the node. A return added
    // before the flag is cleared would leave them out of step from then on.
    m_syncing = true;
    if (index.isValid()) {
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            m_view->expand(up);
        m_view->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->scrollTo(index);
        qDocsList().LocateById(id);
    } else {
        // No such node: the focus goes too, which disables the commands that need a focused node,
        // while the list keeps its row.
        m_view->selectionModel()->clear();
    }
    m_syncing = false;
}

bool TtplBasicTree::IsNodeFocused() const {
    return m_view->currentIndex().isValid();
}

qint64 TtplBasicTree::FocusedId() const {
    return m_tree.IdOf(m_view->currentIndex());
}

bool TtplBasicTree::FocusedHasChildren() const {
    return m_tree.HasChildren(FocusedId());
}

bool TtplBasicTree::EditCell(const QString& field) {
    const QModelIndex index = m_tree.IndexOfId(CurrentKey(), m_tree.ColumnOf(field));
    if (!index.isValid())
        return false;
    m_view->scrollTo(index);
    m_view->edit(index);
    // edit() returns nothing, so the delegate's open editor tells whether editing really began.
    return Delegate()->OpenEditor() != nullptr;
}

// ---------------------------------------------------------------------------------------
// Rules

bool TtplBasicTree::aInsertGroupEnabled() const {
    return CanModify() && IsListOpen() && !IsListEmpty() && IsNodeFocused();
}

bool TtplBasicTree::FocusedLeaf() const {
    // The child test comes last, so it is only asked for a focused node.
    return CanModify() && IsListOpen() && !IsListEmpty() && IsNodeFocused() && !FocusedHasChildren();
}

bool TtplBasicTree::aEditEnabled() const {
    return FocusedLeaf();
}

bool TtplBasicTree::aDeleteEnabled() const {
    return FocusedLeaf();
}

// ---------------------------------------------------------------------------------------
// Moving

std::optional<QString> TtplBasicTree::MoveRefusal(qint64 id, qint64 newParentId) {
    // Either case would close a loop cut off from the top. If 5 holds 8 and 8 holds 12, moving 5
    // under 12 is refused because 12 lies within 5.
    if (id == newParentId || m_tree.IsWithin(newParentId, id))
        return QStringLiteral("Группу нельзя перенести в неё саму или в её подгруппу.");
    return std::nullopt;
}

void TtplBasicTree::StoreMove(qint64 id, qint64 newParentId) {
    // Table and field names cannot be bound as parameters, so the book's declared names go into
    // the text and only the two ids are bound.
    DbStatement update = dmDataManager->Connection().prepare(
        QStringLiteral("UPDATE %1 SET PARENT_ID = :PARENT WHERE %2 = :ID").arg(TableName(), KeyFieldName()));
    update.bindInt(QStringLiteral("PARENT"), newParentId).bindInt(QStringLiteral("ID"), id).exec();
}

void TtplBasicTree::MoveNode(qint64 id, qint64 newParentId) {
    if (!CanModify() || TableName().isEmpty() || !dmDataManager)
        return;
    // An invalid value converts to 0, so the isValid test keeps a node without a parent value from
    // counting as already hanging under 0.
    if (m_tree.Value(id, QStringLiteral("PARENT_ID")).toLongLong() == newParentId &&
        m_tree.Value(id, QStringLiteral("PARENT_ID")).isValid())
        return;  // it hangs there already
    // Covers the refusal check as well as the update, so an exception from an overridden
    // MoveRefusal is reported the same way.
    try {
        if (const std::optional<QString> refusal = MoveRefusal(id, newParentId)) {
            ShowMessageBox(*refusal, QStringLiteral("Перемещение"), QMessageBox::Warning);
            return;
        }
        StoreMove(id, newParentId);
    } catch (...) {
        ReportError(QStringLiteral("Запись не перенесена."), std::current_exception());
        return;
    }
    AfterRowStored();
    // The re-reading comes before the two calls below: they look nodes up by id and need the tree
    // with the new parent in place.
    Refresh();
    m_view->expand(m_tree.IndexOfId(newParentId));
    LocateNode(id);
}

// ---------------------------------------------------------------------------------------
// Column chooser

void TtplBasicTree::ShowColumnChooser() {
    // The chooser is made once and reused, so its signal is connected once; the QPointer turns
    // null if it is destroyed, and the next call builds another.
    if (!m_chooser) {
        m_chooser = new TfrmColumnChooser(this);
        connect(m_chooser, &TfrmColumnChooser::ColumnToggled, this, [this](int column, bool visible) {
            int shown = 0;
            for (int c = 0; c < m_tree.columnCount(); ++c)
                shown += m_view->header()->isSectionHidden(c) ? 0 : 1;
            // The count is taken before the change. With two columns shown, hiding one finds 2 and
            // passes; hiding the other finds 1, and its mark is set again.
            if (!visible && shown <= 1) {
                m_chooser->SetColumnVisible(column, true);  // one column always stays
                return;
            }
            m_view->header()->setSectionHidden(column, !visible);
        });
    }
    // Rebuilt at each opening, so the marks match what the header shows now.
    QList<TfrmColumnChooser::Column> columns;
    for (int c = 0; c < m_tree.columnCount(); ++c)
        columns << TfrmColumnChooser::Column{c, m_tree.headerData(c, Qt::Horizontal).toString(),
                                             !m_view->header()->isSectionHidden(c)};
    m_chooser->SetColumns(columns);
    m_chooser->show();
    m_chooser->raise();
}
