/*
 * Shows a reference book's rows in a grid and, when in-place fields are set, lets rows be typed
 * there. Typed values go through StoreTyped into the one row buffer, which StoreEditedRow posts
 * when the current row changes, before another row is typed into, or when a command ends the
 * editing. Until it is posted, a new row exists only in the buffer and as the grid model's pending
 * row. Grid and buffer are matched by row identity: a key, -1 for the pending row, -2 for an index
 * without a row, -3 when nothing is being typed.
 */
#include "gui/templates/TtplBasicList.h"

#include "core/db/DbError.h"
#include "gui/support/TErrorHandler.h"
#include "gui/support/TGridExport.h"
#include "gui/support/TGroupingModel.h"
#include "gui/widgets/TReferenceDelegate.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

TtplBasicList::TtplBasicList(const TReferenceArgs& args) : TtplBasicReference(args) {
    m_grid = new TDataGrid(ClientArea());
    m_grid->setObjectName(QStringLiteral("grdDocsList"));
    m_grid->View()->setObjectName(QStringLiteral("grdDocsListView"));
    m_grid->SetModel(&qDocsList());
    // The grid's own delegate is handed over before it is replaced, since itemDelegate() would
    // return the new one afterwards.
    Delegate()->SetLookDelegate(m_grid->View()->itemDelegate());
    m_grid->View()->setItemDelegate(Delegate());
    SetView(m_grid);

    // Ctrl+F, the desktop's key for finding, shows and hides the filter row.
    aFilterRow = MakeAction(QStringLiteral("aFilterRow"), QStringLiteral("Фильтрация"), QString(),
                            QKeySequence(QKeySequence::Find));
    aFilterRow->setCheckable(true);
    addAction(aFilterRow);
    aGroupPanel = MakeAction(QStringLiteral("aGroupPanel"), QStringLiteral("Группировка"), QString());
    aGroupPanel->setCheckable(true);
    aColumns =
        MakeAction(QStringLiteral("aColumns"), QStringLiteral("Настроить колонки"), QStringLiteral("view"));
    ViewMenu()->addAction(aFilterRow);
    ViewMenu()->addAction(aGroupPanel);
    ViewMenu()->addAction(aColumns);
    connect(aFilterRow, &QAction::toggled, m_grid, &TDataGrid::SetFilterRowVisible);
    connect(aGroupPanel, &QAction::toggled, m_grid, &TDataGrid::SetGroupPanelVisible);
    connect(aColumns, &QAction::triggered, m_grid, &TDataGrid::ShowColumnChooser);
    // These two connections carry a change made in the grid itself back to the check marks.
    // QAction emits toggled only on a real change, so the two directions do not loop.
    connect(m_grid, &TDataGrid::FilterRowVisibilityChanged, aFilterRow, &QAction::setChecked);
    connect(m_grid, &TDataGrid::GroupPanelVisibilityChanged, aGroupPanel, &QAction::setChecked);

    connect(m_grid, &TDataGrid::RowDoubleClicked, this, [this] {
        if (SelectMode()) {
            // The state of aOk depends on the current row, so the rules run again before it is
            // read.
            UpdateActions();
            if (aOk->isEnabled())
                aOk->trigger();
        } else if (aEdit->isEnabled()) {
            aEdit->trigger();
        }
    });

    m_grid->GridModel()->SetEditing(
        [this](qint64, const QString& field) {
            return CanModify() && m_inPlaceFields.contains(field, Qt::CaseInsensitive);
        },
        [this](qint64 id, const QString& field, const QVariant& value) {
            return StoreTyped(id, field, value);
        });
    // The row being typed shows what was typed into it.
    Delegate()->SetValueRule([this](const QModelIndex& index) -> std::optional<QVariant> {
        TRowBuffer* buffer = RowBuffer();
        const QString field = FieldOfColumn(index.column());
        // Only a cell of the row being typed, in a field the buffer has, takes its value from
        // here.
        if (!buffer || !buffer->isEditing() || !buffer->hasField(field) ||
            RowIdentity(index) != EditedRowIdentity())
            return std::nullopt;
        return buffer->value(field);
    });
    // Tab goes on to the next cell of the row that may be typed into.
    Delegate()->SetTabRule([this](const QModelIndex& from, bool back) {
        QHeaderView* header = m_grid->View()->header();
        QList<int> columns;  // the cells to type, in the order the grid shows them
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical) &&
                m_inPlaceFields.contains(FieldOfColumn(logical), Qt::CaseInsensitive))
                columns << logical;
        }
        // With typable columns 2, 0, 5 in screen order, Tab from column 0 gives 1 + 1 = 2, which
        // is column 5, and going back gives column 2. Past either end the index fails the range
        // test and nothing opens. A column not in the list gives -1, so Tab from it goes to the
        // first typable cell.
        const int next = columns.indexOf(from.column()) + (back ? -1 : 1);
        if (next >= 0 && next < columns.size() &&
            RowIdentity(from) == RowIdentity(m_grid->View()->currentIndex()))
            EditCell(FieldOfColumn(columns.at(next)));
    });
    // Leaving the row being typed stores it, once the view has finished moving.
    connect(m_grid->View()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (!current.isValid() || !previous.isValid() || RowIdentity(current) == EditedRowIdentity())
                    return;
                QTimer::singleShot(0, this, [this] {
                    // The identities are compared again because the current row can change before
                    // the timer fires, for instance when ReturnToEditedRow has put it back on the
                    // edited row.
                    if (RowIdentity(m_grid->View()->currentIndex()) != EditedRowIdentity())
                        StoreEditedRow(false);
                });
            });

    SetToolBarItems({aInsert, aInsertCopy, aEdit, nullptr, aRefresh, nullptr, aDelete, nullptr, aSaveAs});
    resize(640, 460);
}

void TtplBasicList::SetColumns(const QList<TGridColumn>& columns) {
    m_grid->SetColumns(columns);
}

QString TtplBasicList::FieldOfColumn(int column) const {
    return qDocsList().FieldName(column);
}

void TtplBasicList::SetInPlaceFields(const QStringList& fields) {
    m_inPlaceFields = fields;
    // Typing or F2 opens the cell.
    m_grid->View()->setEditTriggers(fields.isEmpty() ? QAbstractItemView::NoEditTriggers
                                                     : QAbstractItemView::EditKeyPressed |
                                                           QAbstractItemView::AnyKeyPressed);
}

QString TtplBasicList::FirstInPlaceField() const {
    for (const QString& field : m_inPlaceFields)
        if (m_grid->IsColumnVisible(field))
            return field;
    // When no in-place column is visible the first one listed is taken, or an empty string when
    // none is set.
    return m_inPlaceFields.value(0);
}

bool TtplBasicList::HasPendingRow() const {
    return m_grid->GridModel()->HasPendingRow();
}

qint64 TtplBasicList::RowIdentity(const QModelIndex& index) const {
    if (m_grid->GridModel()->IsPendingRow(index))
        return -1;
    // A view index is first mapped to a row of the list; a negative result means it stands for
    // none of them.
    const int row = m_grid->GridModel()->SourceRowOf(index);
    return row >= 0 ? qDocsList().IdAt(row) : -2;
}

// The value -3 differs from the -1 and -2 of RowIdentity, so an index without a row is not taken
// for the edited row while nothing is being typed.
qint64 TtplBasicList::EditedRowIdentity() {
    TRowBuffer* buffer = RowBuffer();
    if (!buffer || !buffer->isEditing())
        return -3;
    // An inserting buffer counts as the pending row only once AppendRow has set one in the model;
    // between insert() and SetPendingRow the answer is still -3.
    if (buffer->state() == TRowBuffer::State::Insert)
        return HasPendingRow() ? -1 : -3;
    return buffer->key().toLongLong();
}

// ---------------------------------------------------------------------------------------
// Typing rows

void TtplBasicList::aInsertExecute() {
    // Rows are typed in the grid only in a book that has in-place fields and no edit dialog; a
    // dialog takes precedence.
    if (HasEditDialog() || m_inPlaceFields.isEmpty())
        TtplBasicReference::aInsertExecute();
    else
        AppendRow();
}

void TtplBasicList::aEditExecute() {
    if (HasEditDialog() || m_inPlaceFields.isEmpty())
        TtplBasicReference::aEditExecute();
    else if (CurrentKey() >= 0 && CanModify())
        EditInPlace(CurrentKey(), FirstInPlaceField());
}

bool TtplBasicList::AppendRow() {
    TRowBuffer* buffer = RowBuffer();
    // The one buffer holds one row, so the row typed before has to be stored first; if that fails,
    // no new row is started.
    if (m_inPlaceFields.isEmpty() || !buffer || !StoreEditedRow(false))
        return false;
    try {
        buffer->insert();
        // This hook can throw after insert() has begun the row. The handler then cancels the
        // buffer, which would otherwise stay in editing with no row in the grid to show for it.
        InitTypedRow(*buffer);
    } catch (...) {
        if (buffer->isEditing())
            buffer->cancel();
        ReportError(QStringLiteral("Запись не создана."), std::current_exception());
        return false;
    }
    if (m_grid->GridModel()->IsGrouped())
        m_grid->GroupBy(QString());  // the new row goes at the end of the flat grid
    // The pending row keeps no values of its own: the model asks this function, which reads the
    // buffer at each call and answers other roles and unknown fields with an invalid variant.
    m_grid->GridModel()->SetPendingRow([this](const QString& field, int role) -> QVariant {
        TRowBuffer* rows = RowBuffer();
        if ((role != Qt::DisplayRole && role != Qt::EditRole && role != TQueryModel::ValueRole) || !rows ||
            !rows->hasField(field))
            return QVariant();
        return rows->value(field);
    });
    return EditCell(FirstInPlaceField());
}

bool TtplBasicList::StoreTyped(qint64 id, const QString& field, const QVariant& value) {
    TRowBuffer* buffer = RowBuffer();
    if (!buffer)
        return false;
    // An emptied cell holds nothing.
    const QVariant typed =
        value.typeId() == QMetaType::QString && value.toString().isEmpty() ? QVariant() : value;
    try {
        // A negative id is the pending row, accepted only while the buffer is inserting. Another
        // key first stores the row typed so far: typing into row 8 while row 5 is being edited
        // posts 5, then opens 8. For the key already being edited the value is simply added, so
        // several cells gather in the buffer before one post.
        if (id < 0) {
            if (!HasPendingRow() || buffer->state() != TRowBuffer::State::Insert)
                return false;
        } else if (EditedRowIdentity() != id) {
            if (!StoreEditedRow(false))
                return false;
            if (!buffer->open(id))
                throw DbError(DbError::Kind::Engine, 0, QStringLiteral("row %1 is gone").arg(id),
                              QStringLiteral("Запись удалена другим пользователем."));
            buffer->edit();
        }
        buffer->setValue(field, typed);
    } catch (...) {
        ReportError(QStringLiteral("Изменение не сохранено."), std::current_exception());
        return false;
    }
    m_grid->GridModel()->PendingRowChanged();
    return true;
}

bool TtplBasicList::FinishRowEditing() {
    // Text in an open editor has not reached the buffer yet, so it is committed before the buffer
    // is judged and stored.
    CommitInPlaceEdit();
    return StoreEditedRow(true);
}

bool TtplBasicList::StoreEditedRow(bool standOnStored) {
    TRowBuffer* buffer = RowBuffer();
    if (!buffer || !buffer->isEditing()) {
        DropPendingRow();
        return true;
    }
    const bool isNew = buffer->state() == TRowBuffer::State::Insert;
    // InitTypedRow can fill fields before the user types, so being modified is not enough for a
    // new row: with every in-place field still null it is dropped.
    const bool typedNothing = std::none_of(m_inPlaceFields.cbegin(), m_inPlaceFields.cend(),
                                           [buffer](const QString& field) { return !buffer->isNull(field); });
    if (!buffer->isModified() || (isNew && typedNothing)) {  // nothing to store
        buffer->cancel();
        DropPendingRow();
        return true;
    }
    // PostRowBuffer has already told the user why; what is left is to bring the current cell back
    // to the row.
    if (!PostRowBuffer()) {
        ReturnToEditedRow();
        return false;
    }
    const qint64 id = buffer->key().toLongLong();
    // The pending row goes before the re-read, which brings the stored row in from the list;
    // otherwise both would stand in the grid.
    DropPendingRow();
    Refresh();
    // Refresh goes back to the key that was current, so a new row is looked up only on request.
    // The timer that stores a row just left passes false, because the user has already moved to
    // another one.
    if (isNew && standOnStored && qDocsList().LocateById(id))
        m_grid->ShowCurrentRow();
    return true;
}

void TtplBasicList::ReturnToEditedRow() {
    const int column = qDocsList().FieldIndex(FirstInPlaceField());
    const qint64 edited = EditedRowIdentity();
    const QModelIndex index =
        edited == -1 ? m_grid->GridModel()->PendingRowIndex(column)
                     : m_grid->GridModel()->IndexOfSourceRow(qDocsList().RowOfId(edited), column);
    if (index.isValid())
        m_grid->View()->setCurrentIndex(index);
}

void TtplBasicList::DropPendingRow() {
    m_grid->GridModel()->ClearPendingRow();
}

void TtplBasicList::InPlaceEditorClosed(QAbstractItemDelegate::EndEditHint hint) {
    // Esc drops what was typed into the row; otherwise the row waits until it is left.
    TRowBuffer* buffer = RowBuffer();
    if (hint != QAbstractItemDelegate::RevertModelCache || !buffer || !buffer->isEditing())
        return;
    // This undoes the whole row, not one cell: after two cells were typed, Esc in a third drops
    // all three, and a new row disappears. With other hints the buffer stays in editing, unlike in
    // the base class, which cancels on any close.
    buffer->cancel();
    DropPendingRow();
    m_grid->ShowCurrentRow();
}

QAbstractItemView* TtplBasicList::ItemView() const {
    return m_grid->View();
}

void TtplBasicList::AfterRowsRead() {
    m_grid->ShowCurrentRow();
}

bool TtplBasicList::EditCell(const QString& field) {
    const int column = qDocsList().FieldIndex(field);
    // A new row has no position in the list yet, so its cell is found through the pending row;
    // otherwise the cell of the current row is meant.
    const QModelIndex index = EditedRowIdentity() == -1
                                  ? m_grid->GridModel()->PendingRowIndex(column)
                                  : m_grid->GridModel()->IndexOfSourceRow(qDocsList().CurrentRow(), column);
    if (!index.isValid())
        return false;
    m_grid->View()->setCurrentIndex(index);
    m_grid->View()->scrollTo(index);
    m_grid->View()->edit(index);
    // This overload of edit() returns nothing, so success is read from the delegate having an
    // editor open.
    return Delegate()->OpenEditor() != nullptr;
}

void TtplBasicList::aSaveAsExecute() {
    m_grid->SaveAs(this, QStringLiteral("Сохранить таблицу как..."));
}
