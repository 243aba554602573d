#include "TDataGrid.h"

#include "DbError.h"
#include "TGridFilter.h"
#include "TGridHeader.h"
#include "TGroupingModel.h"
#include "TMessageBox.h"
#include "TQueryModel.h"
#include "TdmDataManager.h"
#include "TfrmColumnChooser.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The grid's view: a group row is drawn as one band across the whole width, with its
// expand button and its caption, whichever columns are shown.
class TGridView : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
        if (!index.data(TGroupingModel::GroupRowRole).toBool()) {
            QTreeView::drawRow(painter, option, index);
            return;
        }
        const QRect band(0, option.rect.y(), viewport()->width(), option.rect.height());
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        painter->fillRect(
            band, selected ? palette().brush(QPalette::Highlight) : palette().brush(QPalette::Button));
        const int left = columnViewportPosition(treePosition());
        drawBranches(painter, QRect(left, band.y(), indentation(), band.height()), index);
        QFont bold = font();
        bold.setBold(true);
        painter->save();
        painter->setFont(bold);
        painter->setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
        const QRect text = band.adjusted(left + indentation() + 2, 0, -4, 0);
        const QString caption = index.siblingAtColumn(treePosition()).data().toString();
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(bold).elidedText(caption, Qt::ElideRight, text.width()));
        painter->restore();
    }
};

const QString kGroupHint =
    QStringLiteral("Перетащите сюда заголовок колонки, чтобы сгруппировать по ней строки");
}  // namespace

TDataGrid::TDataGrid(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_groupPanel = new QFrame(this);
    m_groupPanel->setObjectName(QStringLiteral("pGroupPanel"));
    m_groupPanel->setFrameShape(QFrame::StyledPanel);
    m_groupPanel->setAutoFillBackground(true);
    m_groupPanel->setBackgroundRole(QPalette::Mid);
    m_groupPanel->setAcceptDrops(true);
    m_groupPanel->installEventFilter(this);
    m_groupPanel->setMinimumHeight(34);
    auto* panel = new QHBoxLayout(m_groupPanel);
    panel->setContentsMargins(8, 4, 8, 4);
    m_groupHint = new QLabel(kGroupHint, m_groupPanel);
    m_groupHint->setObjectName(QStringLiteral("lbGroupHint"));
    m_groupHint->setForegroundRole(QPalette::Light);
    m_groupButton = new QToolButton(m_groupPanel);
    m_groupButton->setObjectName(QStringLiteral("btnGroupField"));
    m_groupButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_groupButton->setToolTip(QStringLiteral("Убрать группировку"));
    connect(m_groupButton, &QToolButton::clicked, this, [this] { GroupBy(QString()); });
    panel->addWidget(m_groupHint);
    panel->addWidget(m_groupButton);
    panel->addStretch(1);
    m_groupPanel->hide();
    layout->addWidget(m_groupPanel);

    m_view = new TGridView(this);
    m_header = new TGridHeader(m_view);
    m_view->setHeader(m_header);
    m_model = new TGroupingModel(this);
    m_view->setModel(m_model);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setAlternatingRowColors(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setAllColumnsShowFocus(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setExpandsOnDoubleClick(true);
    m_header->setStretchLastSection(true);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_view, 1);

    connect(m_header, &TGridHeader::FilterEdited, this, &TDataGrid::ApplyFilter);
    connect(m_header, &QWidget::customContextMenuRequested, this, &TDataGrid::ShowHeaderMenu);
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (!m_source)
            return;
        Qt::SortOrder order = Qt::AscendingOrder;
        if (m_header->isSortIndicatorShown() && m_header->sortIndicatorSection() == logical &&
            m_header->sortIndicatorOrder() == Qt::AscendingOrder)
            order = Qt::DescendingOrder;
        if (m_model->IsGrouped() &&
            m_model->FieldOf(logical).compare(m_model->GroupField(), Qt::CaseInsensitive) != 0)
            return;  // within groups the rows keep their order
        m_model->sort(logical, order);
        m_header->setSortIndicator(logical, order);
    });
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (m_header->count() > 0 && m_laidOut) {
            m_savedLayout = m_header->saveState();
            m_savedColumns = m_header->count();
        }
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &TDataGrid::AfterReset);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (m_syncing || !m_source)
                    return;
                const int row = m_model->SourceRowOf(current);
                if (row >= 0) {
                    m_syncing = true;
                    m_source->SetCurrentRow(row);
                    m_syncing = false;
                }
            });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (m_model->SourceRowOf(index) >= 0)
            emit RowDoubleClicked();
    });
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_header, &TGridHeader::PlaceEditors);
    connect(m_header, &QHeaderView::sectionMoved, this, &TDataGrid::FollowFirstColumn);
}

TDataGrid::~TDataGrid() = default;

void TDataGrid::SetModel(TQueryModel* model) {
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = model;
    m_baseFilter = model ? model->Filter() : QString();
    m_baseValues.clear();
    m_laidOut = false;
    m_savedLayout.clear();
    m_model->SetSource(model);
    if (m_source)
        connect(m_source, &TQueryModel::CurrentRowChanged, this, [this] {
            if (!m_syncing)
                ShowCurrentRow();
        });
}

void TDataGrid::SetColumns(const QList<TGridColumn>& columns) {
    m_columns = columns;
    if (m_source)
        for (const TGridColumn& column : columns)
            if (!column.caption.isEmpty())
                m_source->SetCaption(column.field, column.caption);
    if (m_header->count() > 0)
        ApplyDeclaredLayout();
}

int TDataGrid::Logical(const QString& field) const {
    return m_source ? m_source->FieldIndex(field) : -1;
}

void TDataGrid::ApplyDeclaredLayout() {
    const int count = m_header->count();
    if (count == 0)
        return;
    m_laidOut = true;
    if (m_columns.isEmpty()) {
        for (int c = 0; c < count; ++c)
            m_header->setSectionHidden(c, false);
        m_header->resizeSections(QHeaderView::ResizeToContents);
        return;
    }
    for (int c = 0; c < count; ++c)
        m_header->setSectionHidden(c, true);
    int visual = 0;
    for (const TGridColumn& column : m_columns) {
        const int logical = Logical(column.field);
        if (logical < 0 || logical >= count)
            continue;
        m_header->moveSection(m_header->visualIndex(logical), visual++);
        m_header->setSectionHidden(logical, !column.visible);
        if (column.width > 0)
            m_header->resizeSection(logical, column.width);
        else
            m_view->resizeColumnToContents(logical);
    }
}

void TDataGrid::AfterReset() {
    if (!m_laidOut || m_savedColumns != m_header->count() || m_savedLayout.isEmpty())
        ApplyDeclaredLayout();
    else
        m_header->restoreState(m_savedLayout);
    FollowFirstColumn();
    const bool grouped = m_model->IsGrouped();
    m_view->setRootIsDecorated(grouped);
    if (grouped)
        m_view->expandAll();
    m_header->PlaceEditors();
    UpdateGroupPanel();
    ShowCurrentRow();
    if (m_chooser)
        FillChooser();
}

void TDataGrid::FollowFirstColumn() {
    // The tree's branches and the captions of the groups stand in the first shown column.
    const int first = FirstVisibleColumn();
    m_view->setTreePosition(first);
    m_model->SetCaptionColumn(first);
}

int TDataGrid::FirstVisibleColumn() const {
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (!m_header->isSectionHidden(logical))
            return logical;
    }
    return 0;
}

void TDataGrid::ShowCurrentRow() {
    if (!m_source)
        return;
    const QModelIndex index = m_model->IndexOfSourceRow(m_source->CurrentRow(), FirstVisibleColumn());
    m_syncing = true;
    if (index.isValid()) {
        if (index.parent().isValid())
            m_view->expand(index.parent());
        m_view->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->scrollTo(index);
    } else {
        m_view->selectionModel()->clear();
    }
    m_syncing = false;
}

bool TDataGrid::IsColumnVisible(const QString& field) const {
    const int logical = Logical(field);
    return logical >= 0 && logical < m_header->count() && !m_header->isSectionHidden(logical);
}

void TDataGrid::SetColumnVisible(const QString& field, bool visible) {
    const int logical = Logical(field);
    if (logical < 0 || logical >= m_header->count())
        return;
    if (!visible) {
        int shown = 0;
        for (int c = 0; c < m_header->count(); ++c)
            shown += m_header->isSectionHidden(c) ? 0 : 1;
        if (shown <= 1 && !m_header->isSectionHidden(logical)) {
            if (m_chooser)
                m_chooser->SetColumnVisible(logical, true);  // one column always stays
            return;
        }
    }
    m_header->setSectionHidden(logical, !visible);
    if (visible && m_header->sectionSize(logical) < 20)
        m_header->resizeSection(logical, std::max(80, m_header->sectionSizeHint(logical)));
    m_header->PlaceEditors();
    FollowFirstColumn();
}

// ---------------------------------------------------------------------------------------
// Filter row

void TDataGrid::SetFilterRowVisible(bool visible) {
    if (visible == m_header->FilterRowVisible())
        return;
    m_header->SetFilterRowVisible(visible);
    if (!visible) {
        // A hidden filter row filters nothing.
        m_header->ClearFilters();
        ApplyFilter();
    }
    emit FilterRowVisibilityChanged(visible);
}

bool TDataGrid::FilterRowVisible() const {
    return m_header->FilterRowVisible();
}

void TDataGrid::SetFilterText(const QString& field, const QString& text) {
    m_header->SetFilterText(Logical(field), text);
}

QString TDataGrid::FilterText(const QString& field) const {
    return m_header->FilterText(Logical(field));
}

void TDataGrid::SetBaseFilter(const QString& condition, const QVariantMap& values) {
    m_baseFilter = condition;
    m_baseValues = values;
}

void TDataGrid::ApplyFilter() {
    if (!m_source)
        return;
    QList<TGridFilter::Column> columns;
    for (int c = 0; c < m_source->FieldCount(); ++c) {
        const QString text = m_header->FilterText(c);
        if (!text.trimmed().isEmpty())
            columns << TGridFilter::Column{m_source->FieldName(c), m_source->FieldKind(c), text};
    }
    const TGridFilter::Condition condition = TGridFilter::Build(columns, m_baseFilter, m_baseValues);
    DbConnection* connection =
        m_connection ? m_connection : (dmDataManager ? &dmDataManager->Connection() : nullptr);
    if (connection)
        TGridFilter::RegisterFunctions(*connection);
    m_source->SetFilter(condition.sql, condition.values);
    try {
        m_source->Requery();
    } catch (const DbError& e) {
        TMessageBox::Error(e.userMessage(), this);
    }
    QSet<int> unreadable;
    for (const QString& field : condition.unreadable)
        unreadable.insert(Logical(field));
    m_header->MarkUnreadable(unreadable);
}

// ---------------------------------------------------------------------------------------
// Grouping

void TDataGrid::SetGroupPanelVisible(bool visible) {
    if (visible == !m_groupPanel->isHidden())
        return;
    m_groupPanel->setVisible(visible);
    if (!visible)
        GroupBy(QString());
    UpdateGroupPanel();
    emit GroupPanelVisibilityChanged(visible);
}

bool TDataGrid::GroupPanelVisible() const {
    return !m_groupPanel->isHidden();
}

bool TDataGrid::GroupBy(const QString& field) {
    if (!field.isEmpty() && !GroupPanelVisible()) {
        m_groupPanel->show();
        emit GroupPanelVisibilityChanged(true);
    }
    const bool done = m_model->GroupBy(field);
    if (!field.isEmpty())
        m_header->setSortIndicator(Logical(field), Qt::AscendingOrder);
    if (!done)
        TMessageBox::Warning(QStringLiteral("По этой колонке строки сгруппировать нельзя."),
                             QStringLiteral("Группировка"), this);
    AfterReset();
    return done;
}

QString TDataGrid::GroupField() const {
    return m_model->GroupField();
}

void TDataGrid::UpdateGroupPanel() {
    const QString field = m_model->GroupField();
    m_groupHint->setVisible(field.isEmpty());
    m_groupButton->setVisible(!field.isEmpty());
    if (!field.isEmpty() && m_source)
        m_groupButton->setText(m_source->headerData(Logical(field), Qt::Horizontal).toString() +
                               QStringLiteral("  ✕"));
}

bool TDataGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_groupPanel) {
        auto columnOf = [this](const QMimeData* data) {
            if (!data || !data->hasFormat(QString::fromLatin1(TGridHeader::kColumnMimeType)))
                return -1;
            const QList<QByteArray> parts =
                data->data(QString::fromLatin1(TGridHeader::kColumnMimeType)).split(':');
            if (parts.size() != 2 || parts.at(0).toULongLong() != quintptr(m_header))
                return -1;  // a column of another grid
            return parts.at(1).toInt();
        };
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (columnOf(drag->mimeData()) >= 0)
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const int column = columnOf(drop->mimeData());
            if (column >= 0 && m_source) {
                drop->acceptProposedAction();
                const QString field = m_source->FieldName(column);
                QMetaObject::invokeMethod(
                    this, [this, field] { GroupBy(field); }, Qt::QueuedConnection);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Column chooser, header menu

void TDataGrid::FillChooser() {
    if (!m_chooser || !m_source)
        return;
    QList<TfrmColumnChooser::Column> columns;
    if (m_columns.isEmpty()) {
        for (int c = 0; c < m_header->count(); ++c)
            columns << TfrmColumnChooser::Column{c, m_source->headerData(c, Qt::Horizontal).toString(),
                                                 !m_header->isSectionHidden(c)};
    } else {
        for (const TGridColumn& column : m_columns) {
            const int logical = Logical(column.field);
            if (logical >= 0 && logical < m_header->count())
                columns << TfrmColumnChooser::Column{logical,
                                                     m_source->headerData(logical, Qt::Horizontal).toString(),
                                                     !m_header->isSectionHidden(logical)};
        }
    }
    m_chooser->SetColumns(columns);
}

void TDataGrid::ShowColumnChooser() {
    if (!m_chooser) {
        m_chooser = new TfrmColumnChooser(this);
        connect(m_chooser, &TfrmColumnChooser::ColumnToggled, this, [this](int logical, bool visible) {
            if (m_source)
                SetColumnVisible(m_source->FieldName(logical), visible);
        });
        m_chooser->adjustSize();
        const QPoint corner = mapToGlobal(QPoint(width(), 0));
        m_chooser->move(corner.x() - m_chooser->width() - 8, corner.y() + 8);
    }
    FillChooser();
    m_chooser->show();
    m_chooser->raise();
}

void TDataGrid::ShowHeaderMenu(const QPoint& at) {
    const int logical = m_header->logicalIndexAt(at);
    QMenu menu(this);
    if (logical >= 0 && m_source) {
        const QString field = m_source->FieldName(logical);
        QAction* group = menu.addAction(QStringLiteral("Группировать по этой колонке"));
        connect(group, &QAction::triggered, this, [this, field] { GroupBy(field); });
    }
    if (m_model->IsGrouped()) {
        QAction* ungroup = menu.addAction(QStringLiteral("Убрать группировку"));
        connect(ungroup, &QAction::triggered, this, [this] { GroupBy(QString()); });
    }
    menu.addSeparator();
    QAction* filter = menu.addAction(QStringLiteral("Строка фильтра"));
    filter->setCheckable(true);
    filter->setChecked(FilterRowVisible());
    connect(filter, &QAction::toggled, this, &TDataGrid::SetFilterRowVisible);
    QAction* chooser = menu.addAction(QStringLiteral("Настроить колонки..."));
    connect(chooser, &QAction::triggered, this, &TDataGrid::ShowColumnChooser);
    menu.exec(m_header->mapToGlobal(at));
}
