/*
 * Puts the rows of a reference book into a TDataGrid and ties the grid to the actions and editing
 * hooks of TtplBasicReference. The constructor builds the grid and the view actions first, so a
 * derived constructor can already set columns, in-place fields and tool bar items. Cell edits come
 * back from the grid model through two callbacks, one asking whether a field may be typed into and
 * one storing the value.
 */
#include "TtplBasicList.h"

#include "TGridExport.h"
#include "TGroupingModel.h"
#include "TReferenceDelegate.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>

TtplBasicList::TtplBasicList(const TReferenceArgs& args) : TtplBasicReference(args) {
    m_grid = new TDataGrid(ClientArea());
    m_grid->setObjectName(QStringLiteral("grdDocsList"));
    m_grid->View()->setObjectName(QStringLiteral("grdDocsListView"));
    m_grid->SetModel(&qDocsList());
    m_grid->View()->setItemDelegate(Delegate());
    SetView(m_grid);

    aFilterRow = MakeAction(QStringLiteral("aFilterRow"), QStringLiteral("Фильтрация"), QString());
    aFilterRow->setCheckable(true);
    aGroupPanel = MakeAction(QStringLiteral("aGroupPanel"), QStringLiteral("Группировка"), QString());
    aGroupPanel->setCheckable(true);
    aColumns =
        MakeAction(QStringLiteral("aColumns"), QStringLiteral("Настроить колонки"), QStringLiteral("view"));
    ViewMenu()->addAction(aFilterRow);
    ViewMenu()->addAction(aGroupPanel);
    ViewMenu()->addAction(aColumns);
    // Menu and grid follow each other in both directions. This does not loop, because QAction
    // emits toggled only when its checked state really changes.
    connect(aFilterRow, &QAction::toggled, m_grid, &TDataGrid::SetFilterRowVisible);
    connect(aGroupPanel, &QAction::toggled, m_grid, &TDataGrid::SetGroupPanelVisible);
    connect(aColumns, &QAction::triggered, m_grid, &TDataGrid::ShowColumnChooser);
    connect(m_grid, &TDataGrid::FilterRowVisibilityChanged, aFilterRow, &QAction::setChecked);
    connect(m_grid, &TDataGrid::GroupPanelVisibilityChanged, aGroupPanel, &QAction::setChecked);

    connect(m_grid, &TDataGrid::RowDoubleClicked, this, [this] {
        if (SelectMode()) {
            // The actions are brought up to date first, so that aOk is judged by the row just
            // clicked.
            UpdateActions();
            if (aOk->isEnabled())
                aOk->trigger();
        } else if (aEdit->isEnabled()) {
            aEdit->trigger();
        }
    });

    // The list of fields is looked up at each call, so fields set later by a derived constructor
    // count; until then every cell is read-only.
    m_grid->GridModel()->SetEditing(
        [this](qint64, const QString& field) { return m_inPlaceFields.contains(field, Qt::CaseInsensitive); },
        [this](qint64 id, const QString& field, const QVariant& value) {
            return StoreInPlace(id, field, value);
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
}

QAbstractItemView* TtplBasicList::ItemView() const {
    return m_grid->View();
}

void TtplBasicList::AfterRowsRead() {
    m_grid->ShowCurrentRow();
}

bool TtplBasicList::EditCell(const QString& field) {
    // The current row is known by its place in the source list, while filtering or grouping can
    // put it elsewhere in the grid, so its index is mapped. No valid index, no editing.
    const QModelIndex index =
        m_grid->GridModel()->IndexOfSourceRow(qDocsList().CurrentRow(), qDocsList().FieldIndex(field));
    if (!index.isValid())
        return false;
    m_grid->View()->scrollTo(index);
    m_grid->View()->edit(index);
    // The result tells whether an editor really opened, not merely that it was asked for.
    return Delegate()->OpenEditor() != nullptr;
}

void TtplBasicList::aSaveAsExecute() {
    SaveGridAs(this, QStringLiteral("Сохранить таблицу как..."), m_grid->View());
}
