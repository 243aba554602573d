#include "gui/support/TDataGrid.h"

#include "core/app/TRegistryKey.h"
#include "core/data/TQueryModel.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbError.h"
#include "core/references/TGridFilter.h"
#include "core/reports/TDisplayFormat.h"
#include "core/reports/TGridRoles.h"
#include "gui/support/TColumnFit.h"
#include "gui/support/TGridHeader.h"
#include "gui/support/TGroupingModel.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TWaitCursor.h"
#include "gui/support/TfrmColumnChooser.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

// Draws the cells of a grid: the value in the row's first line (an icon for an icon
// column, red for a negative number when asked), the selection in the grid's colours, and
// room for the preview line under it.
class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(QTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

    int iconColumn = -1;
    QHash<int, QIcon> icons;
    bool negativeInRed = false;
    bool preview = false;
    int previewColumn = -1;

    int LineHeight() const { return m_view->fontMetrics().height() + 6; }

    // Only a row with something to preview has room for the preview line.
    bool HasPreview(const QModelIndex& index) const {
        return preview && previewColumn >= 0 &&
               !index.siblingAtColumn(previewColumn).data().toString().trimmed().isEmpty();
    }

    // Set while the view measures a column's width (fitting it to its contents).
    mutable bool measuringWidth = false;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int height = LineHeight() + (HasPreview(index) ? LineHeight() - 4 : 0);
        // The view adds up the heights of long runs of rows (to find where a row far away
        // is); a row's height needs no layout of its cells' texts, only its width does.
        if (!measuringWidth)
            return QSize(1, height);
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), height));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const bool focused = m_view->hasFocus();
        QColor text = option.palette.color(QPalette::Text);
        painter->save();
        if (selected) {
            if (focused) {
                painter->fillRect(option.rect, QColor(0x80, 0x80, 0x80));
                text = Qt::white;
            } else {
                text = QColor(0x80, 0x80, 0x80);
            }
        }
        const QVariant value = index.data(TQueryModel::ValueRole);
        if (negativeInRed && IsNegative(value))
            text = Qt::red;
        QRect line = option.rect;
        line.setHeight(std::min(option.rect.height(), LineHeight()));
        if (index.column() == iconColumn) {
            const QIcon icon = icons.value(value.toInt());
            if (!icon.isNull())
                icon.paint(painter, line.adjusted(2, 2, -2, -2), Qt::AlignCenter);
        } else {
            const QVariant font = index.data(Qt::FontRole);
            if (font.isValid())
                painter->setFont(font.value<QFont>());
            const QVariant align = index.data(Qt::TextAlignmentRole);
            const Qt::Alignment alignment = align.isValid() ? Qt::Alignment(align.toInt())
                                                            : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
            const QRect area = line.adjusted(4, 0, -4, 0);
            painter->setPen(text);
            painter->drawText(
                area, int(alignment),
                painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, area.width()));
        }
        painter->restore();
    }

    static bool IsNegative(const QVariant& value) {
        if (value.metaType() == QMetaType::fromType<Money>())
            return value.value<Money>().isNegative();
        if (value.metaType().id() == QMetaType::Double)
            return value.toDouble() < 0.0;
        return false;
    }

private:
    QTreeView* m_view;
};

namespace {

// More groups than this are shown closed.
constexpr int kGroupsOpenedAtOnce = 10000;

// The footer row under a grid: each footer value under its column, in the columns' widths.
class TGridFooter : public QWidget {
public:
    TGridFooter(TDataGrid* grid) : QWidget(grid), m_grid(grid) {
        setObjectName(QStringLiteral("pFooter"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }
    QSize sizeHint() const override { return QSize(100, fontMetrics().height() + 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width(), 0);
        QTreeView* view = m_grid->View();
        QHeaderView* header = view->header();
        const int offset = view->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x();
        painter.setPen(palette().color(QPalette::ButtonText));
        // A sum may also take the room of empty footer cells to its left.
        int freeLeft = offset;
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (header->isSectionHidden(logical))
                continue;
            const QString text =
                m_grid->FooterText(m_grid->Model() ? m_grid->Model()->FieldName(logical) : QString());
            const int left = offset + header->sectionViewportPosition(logical);
            const int right = left + header->sectionSize(logical);
            if (text.isEmpty())
                continue;
            const QRect area(freeLeft + 4, 1, right - freeLeft - 8, height() - 1);
            freeLeft = right;
            painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter,
                             TDataGrid::FitFooterText(text, painter.fontMetrics(), area.width()));
        }
    }

    bool event(QEvent* event) override {
        // The whole sum under the mouse, however narrow its column.
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            QTreeView* view = m_grid->View();
            const int offset = view->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x();
            const int logical = view->header()->logicalIndexAt(help->pos().x() - offset);
            const QString text = logical >= 0 && m_grid->Model()
                                     ? m_grid->FooterText(m_grid->Model()->FieldName(logical))
                                     : QString();
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
        return QWidget::event(event);
    }

private:
    TDataGrid* m_grid;
};

QString FooterFormatOf(const QAbstractItemModel& model, int column) {
    const QString format = model.headerData(column, Qt::Horizontal, TGridRoles::FooterFormatRole).toString();
    return format.isEmpty() ? QStringLiteral(",0.00;-,0.00") : format;
}

// A selected row fills its indent (the room before a grouped row) with the selection
// colour only in the focused grid, as its cells do; otherwise the indent keeps the row's
// colour.
class TGridStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_ItemView_ShowDecorationSelected && widget)
            return widget->hasFocus() ? 1 : 0;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

// The grid's view: a group row is drawn as one band across the whole width, with its
// expand button and its caption, whichever columns are shown.
class TGridView : public QTreeView {
public:
    using QTreeView::QTreeView;

    int previewColumn = -1;
    TGridDelegate* delegate = nullptr;

    // Scrolls to a row the grid itself chose (after a reset, a new period, a row stored).
    // The view would then look for the row under the mouse pointer and repaint the row it
    // had under it before: with rows of different heights that row's place is found by
    // adding up the heights of every row between it and the top one shown, which across a
    // list of hundreds of thousands of rows takes seconds. The pointer has not moved, so
    // the next real mouse move finds the row under it instead.
    void ScrollToChosen(const QModelIndex& index) {
        m_chosenScroll = true;
        scrollTo(index);
        m_chosenScroll = false;
    }

    // Whether a row of a flat list is out of sight (every row is at least a line high, so
    // its number alone tells).
    bool OutOfSight(int row) const {
        const int first = verticalScrollBar()->value();
        const int shown = viewport()->height() / std::max(1, delegate->LineHeight()) + 1;
        return row < first || row > first + shown;
    }
    // Whether finding where a row is would add up the heights of the rows between it and
    // the first one shown, reading them all (rows of a flat list with a preview line differ
    // in height).
    bool Measured() const {
        return !uniformRowHeights() && delegate && !rootIsDecorated() &&
               verticalScrollMode() == QAbstractItemView::ScrollPerItem;
    }
    // The part of a selection in sight.
    QItemSelection InSight(const QItemSelection& selection) const {
        if (!Measured())
            return selection;
        QItemSelection shown;
        const int first = verticalScrollBar()->value();
        const int last = first + viewport()->height() / std::max(1, delegate->LineHeight()) + 1;
        for (const QItemSelectionRange& range : selection) {
            if (range.parent().isValid()) {
                shown.append(range);
                continue;
            }
            const int top = std::max(range.top(), first);
            const int bottom = std::min(range.bottom(), last);
            if (top <= bottom)
                shown.append(QItemSelectionRange(model()->index(top, range.left()),
                                                 model()->index(bottom, range.right())));
        }
        return shown;
    }

    // Ctrl+Home and Ctrl+End go to the first and the last row and select it, as the grids of
    // the program always have; Qt's views would move the current row only, leaving the row
    // selected before as the one the commands act on.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        if (event && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (key->modifiers() == Qt::ControlModifier &&
                (key->key() == Qt::Key_Home || key->key() == Qt::Key_End))
                return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
        }
        return QTreeView::selectionCommand(index, event);
    }

    int sizeHintForColumn(int column) const override {
        if (!delegate)
            return QTreeView::sizeHintForColumn(column);
        delegate->measuringWidth = true;
        const int width = QTreeView::sizeHintForColumn(column);
        delegate->measuringWidth = false;
        return width;
    }

protected:
    // Rows that stop being current or selected are repainted; one out of sight needs no
    // paint, and finding where it is took seconds far down a long list (a click after
    // scrolling away from the current row).
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        const bool far =
            Measured() && previous.isValid() && !previous.parent().isValid() && OutOfSight(previous.row());
        QTreeView::currentChanged(current, far ? QModelIndex() : previous);
    }
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override {
        QTreeView::selectionChanged(InSight(selected), InSight(deselected));
    }

    // Where the rows shown start, in pixels, as the view keeps it while a mouse button is
    // held (to select the rows dragged over). With rows of different heights the view adds
    // up the height of every row above the first one shown, reading them all, at each
    // press: seconds on the first click far down a long list. Rows are counted a line
    // high instead: press and drag use the same reckoning.
    int verticalOffset() const override {
        if (uniformRowHeights() || !delegate || verticalScrollMode() != QAbstractItemView::ScrollPerItem)
            return QTreeView::verticalOffset();
        return verticalScrollBar()->value() * delegate->LineHeight();
    }

    void verticalScrollbarValueChanged(int value) override {
        if (!m_chosenScroll) {
            QTreeView::verticalScrollbarValueChanged(value);
            return;
        }
        if (verticalScrollBar()->maximum() == value && model() && model()->canFetchMore(rootIndex()))
            model()->fetchMore(rootIndex());
    }

    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
        if (!index.data(TGroupingModel::GroupRowRole).toBool()) {
            QTreeView::drawRow(painter, option, index);
            if (previewColumn >= 0 && delegate && delegate->preview)
                DrawPreview(painter, option, index);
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
        QRect text = band.adjusted(left + indentation() + 2, 0, -4, 0);
        // The group's sums stand under their columns; the caption takes the room before them.
        const QAbstractItemModel* m = model();
        for (int column = 0; column < m->columnCount(); ++column) {
            if (isColumnHidden(column))
                continue;
            const QVariant sum = index.siblingAtColumn(column).data(TGridRoles::FooterRole);
            if (!sum.isValid())
                continue;
            const QRect cell(columnViewportPosition(column), band.y(), columnWidth(column), band.height());
            // A sum wider than its column loses the currency title, then ends with an
            // ellipsis: never a number cut on the left.
            const QRect room = cell.adjusted(4, 0, -4, 0);
            // A group summed in a currency of its own says which.
            const QString own = index.siblingAtColumn(column).data(TGridRoles::FooterFormatRole).toString();
            const QString format = own.isEmpty() ? FooterFormatOf(*m, column) : own;
            painter->drawText(room, Qt::AlignVCenter | Qt::AlignRight,
                              TDataGrid::FitFooterText(TDisplayFormat::Text(sum, format, QLocale()),
                                                       QFontMetrics(bold), room.width()));
            if (cell.left() > text.left())
                text.setRight(std::min(text.right(), cell.left() - 4));
        }
        const QString caption = index.siblingAtColumn(treePosition()).data().toString();
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(bold).elidedText(caption, Qt::ElideRight, text.width()));
        painter->restore();
    }

private:
    bool m_chosenScroll = false;

    void DrawPreview(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
        const QString text = index.siblingAtColumn(previewColumn).data().toString().simplified();
        if (text.isEmpty())
            return;
        const int top = option.rect.y() + delegate->LineHeight() - 4;
        int left = 0;
        for (int visual = 0; visual < header()->count(); ++visual) {
            const int logical = header()->logicalIndex(visual);
            if (!header()->isSectionHidden(logical)) {
                left = columnViewportPosition(logical);
                break;
            }
        }
        const QRect area(left + indentation() * (rootIsDecorated() ? 1 : 0) + 8, top,
                         viewport()->width() - left - 12, option.rect.bottom() - top);
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        painter->save();
        painter->setPen(selected && hasFocus() ? QColor(0xE8, 0xE8, 0xE8) : QColor(0x80, 0x80, 0x80));
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
        painter->restore();
    }
};

// Marks the columns being sized by the grid itself while it lives.
class TSizing {
public:
    explicit TSizing(int& depth) : m_depth(depth) { ++m_depth; }
    ~TSizing() { --m_depth; }
    TSizing(const TSizing&) = delete;
    TSizing& operator=(const TSizing&) = delete;

private:
    int& m_depth;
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

    auto* view = new TGridView(this);
    m_view = view;
    QPalette palette = m_view->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, QColor(0x80, 0x80, 0x80));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    m_view->setPalette(palette);
    auto* style = new TGridStyle;
    style->setParent(m_view);
    m_view->setStyle(style);
    m_delegate = new TGridDelegate(m_view);
    view->delegate = m_delegate;
    m_view->setItemDelegate(m_delegate);
    m_header = new TGridHeader(m_view);
    m_view->setHeader(m_header);
    // The view turns sorting off on a header it is given (clicks and the arrow): the grid
    // sorts on its own when a caption is clicked.
    m_header->setSectionsClickable(true);
    m_header->setSortIndicatorShown(true);
    m_model = new TGroupingModel(this);
    m_view->setModel(m_model);
    m_header->SetGroupable([this](int logical) { return CanGroupBy(logical); });
    m_header->SetSortable([this](int logical) { return CanSortBy(logical); });
    m_view->setRootIsDecorated(false);
    m_view->setIndentation(14);
    m_view->setUniformRowHeights(true);
    m_view->setAlternatingRowColors(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Not "all columns show focus": the delegate paints the whole current row itself, and
    // with it the view would ask where the previous row is after scrolling away from it,
    // adding up the heights of every row in between.
    m_view->setAllColumnsShowFocus(false);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setExpandsOnDoubleClick(true);
    m_header->setStretchLastSection(true);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_view, 1);
    m_footer = new TGridFooter(this);
    m_footer->hide();
    layout->addWidget(m_footer);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    auto repaintFooter = [this] {
        if (m_footer->isVisible())
            m_footer->update();
    };
    connect(m_header, &QHeaderView::sectionResized, this, repaintFooter);
    connect(m_header, &QHeaderView::sectionMoved, this, repaintFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintFooter);
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, repaintFooter);
    connect(m_header, &QHeaderView::sectionMoved, this, &TDataGrid::KeepFixedColumns);
    // A column sized by the user (or by whoever sizes columns besides the grid itself) ends
    // the fitting of the declared widths; the header stretching its last column does not.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logical) {
        if (m_sizing > 0 || m_resetting || !m_fitColumns)
            return;
        int last = m_header->count() - 1;
        while (last > 0 && m_header->isSectionHidden(m_header->logicalIndex(last)))
            --last;
        if (!m_header->stretchLastSection() || m_header->visualIndex(logical) != last)
            m_fitColumns = false;
    });

    connect(m_header, &TGridHeader::FilterEdited, this, &TDataGrid::ApplyFilter);
    connect(m_header, &QWidget::customContextMenuRequested, this, &TDataGrid::ShowHeaderMenu);
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (!CanSortBy(logical))
            return;
        // A second click on the same caption reverses the order.
        Qt::SortOrder order = Qt::AscendingOrder;
        if (m_sortField.compare(m_source->FieldName(logical), Qt::CaseInsensitive) == 0 &&
            m_sortOrder == Qt::AscendingOrder)
            order = Qt::DescendingOrder;
        if (m_model->IsGrouped() &&
            m_model->FieldOf(logical).compare(m_model->GroupField(), Qt::CaseInsensitive) != 0)
            return;  // within groups the rows keep their order
        TWaitCursor wait;
        m_model->sort(logical, order);
        m_header->setSortIndicator(logical, order);
        m_sortField = m_source->FieldName(logical);
        m_sortOrder = order;
    });
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_resetting = true;  // the header sizes its sections anew, then AfterReset lays them out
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
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TDataGrid::SelectionChanged);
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
    const TSizing sizing(m_sizing);
    m_laidOut = true;
    m_fitColumns = false;
    m_declaredWidths.clear();
    if (m_columns.isEmpty()) {
        for (int c = 0; c < count; ++c)
            m_header->setSectionHidden(c, false);
        m_header->resizeSections(QHeaderView::ResizeToContents);
        return;
    }
    for (int c = 0; c < count; ++c)
        m_header->setSectionHidden(c, true);
    // Sections get their declared widths, not stretched as the last one shown so far.
    const bool stretchLast = m_header->stretchLastSection();
    m_header->setStretchLastSection(false);
    int visual = 0;
    for (const TGridColumn& column : m_columns) {
        const int logical = Logical(column.field);
        if (logical < 0 || logical >= count)
            continue;
        m_header->moveSection(m_header->visualIndex(logical), visual++);
        m_header->setSectionHidden(logical, !column.visible);
        m_header->setSectionResizeMode(logical, column.fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
        if (column.width > 0)
            m_header->resizeSection(logical, column.width);
        else
            m_view->resizeColumnToContents(logical);
        m_declaredWidths.insert(logical, m_header->sectionSize(logical));
    }
    if (m_delegate->preview) {
        const int preview = Logical(PreviewField());
        if (preview >= 0 && preview < count)
            m_header->setSectionHidden(preview, true);
    }
    m_header->setStretchLastSection(stretchLast);
    m_fitColumns = true;
    FitDeclaredColumns();
}

void TDataGrid::FitDeclaredColumns() {
    if (!m_fitColumns || m_fitting || !m_view->isVisible() || m_header->count() == 0)
        return;
    const TSizing sizing(m_sizing);
    // The room beside a vertical scroll bar, whether one is shown yet or not.
    const int available = m_view->width() - 2 * m_view->frameWidth() -
                          m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
    constexpr int kMinimum = 48;
    QList<int> shown;
    QList<TColumnFit::Column> wanted;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (m_header->isSectionHidden(logical))
            continue;
        const QString field = m_source ? m_source->FieldName(logical) : QString();
        const auto declared = std::find_if(m_columns.begin(), m_columns.end(), [&](const TGridColumn& c) {
            return c.field.compare(field, Qt::CaseInsensitive) == 0;
        });
        const int width = m_declaredWidths.value(logical, m_header->sectionSize(logical));
        TColumnFit::Column column{width, std::min(width, kMinimum), false};
        if (declared != m_columns.end()) {
            column.stretch = declared->stretch;
            if (declared->fixed)
                column.minimum = width;
            else if (declared->minWidth > 0)
                column.minimum = std::min(width, declared->minWidth);
        }
        shown << logical;
        wanted << column;
    }
    const QList<int> widths = TColumnFit::Fit(wanted, available);
    m_fitting = true;
    for (int i = 0; i < shown.size(); ++i)
        m_header->resizeSection(shown.at(i), widths.at(i));
    m_fitting = false;
}

bool TDataGrid::IsFixed(int logical) const {
    if (!m_source || logical < 0)
        return false;
    const QString field = m_source->FieldName(logical);
    for (const TGridColumn& column : m_columns)
        if (column.fixed && column.field.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A fixed column goes back to its declared place when another is moved over it.
void TDataGrid::KeepFixedColumns() {
    if (m_syncing)
        return;
    m_syncing = true;
    for (int i = 0; i < m_columns.size(); ++i) {
        const int logical = Logical(m_columns.at(i).field);
        if (m_columns.at(i).fixed && logical >= 0 && logical < m_header->count() &&
            m_header->visualIndex(logical) != i && i < m_header->count())
            m_header->moveSection(m_header->visualIndex(logical), i);
    }
    m_syncing = false;
}

void TDataGrid::AfterReset() {
    ++m_resetsLaidOut;
    m_resetting = false;
    // The preview field may only now be known (a list opened after the grid was set up).
    static_cast<TGridView*>(m_view)->previewColumn = Logical(PreviewField());
    m_delegate->previewColumn = Logical(PreviewField());
    if (!m_laidOut || m_savedColumns != m_header->count() || m_savedLayout.isEmpty()) {
        ApplyDeclaredLayout();
    } else {
        const TSizing sizing(m_sizing);
        m_header->restoreState(m_savedLayout);
    }
    // Ungrouped, the caption of the column the rows are in the order of shows it.
    if (!m_model->IsGrouped() && m_source && Logical(m_source->OrderField()) >= 0) {
        m_sortField = m_source->OrderField();
        m_sortOrder = m_source->OrderDirection();
    }
    if (!m_sortField.isEmpty() && !m_model->IsGrouped() && Logical(m_sortField) >= 0)
        m_header->setSortIndicator(Logical(m_sortField), m_sortOrder);
    FollowFirstColumn();
    const bool grouped = m_model->IsGrouped();
    m_view->setRootIsDecorated(grouped);
    // Groups open showing their rows; a great many small groups (grouped by amount, say)
    // stay closed: a list of their captions and sums reads better, and opening each costs
    // the view a persistent index per group.
    if (grouped && m_model->rowCount() <= kGroupsOpenedAtOnce)
        m_view->expandAll();
    m_header->PlaceEditors();
    UpdateGroupPanel();
    ShowCurrentRow();
    if (m_chooser)
        FillChooser();
    m_footer->update();
}

void TDataGrid::FollowFirstColumn() {
    // The tree's branches and the captions of the groups stand in the first shown column
    // (a fixed column such as an icon column keeps its content).
    int first = FirstVisibleColumn();
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (!m_header->isSectionHidden(logical) && !IsFixed(logical)) {
            first = logical;
            break;
        }
    }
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
        // Rows differ in height, so the view finds where a row is by adding up the heights
        // of the rows from the top one shown to it: across a long list that reads every
        // row. So the old row is let go while it is still in sight, and the grid scrolls to
        // the new one before it becomes current.
        m_view->selectionModel()->clear();
        static_cast<TGridView*>(m_view)->ScrollToChosen(index);
        m_view->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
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
    {
        const TSizing sizing(m_sizing);
        m_header->setSectionHidden(logical, !visible);
        if (visible && m_header->sectionSize(logical) < 20)
            m_header->resizeSection(logical, std::max(80, m_header->sectionSizeHint(logical)));
    }
    FitDeclaredColumns();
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

void TDataGrid::ApplyFilter() {
    if (!m_source)
        return;
    QList<TGridFilter::Column> columns;
    for (int c = 0; c < m_source->FieldCount(); ++c) {
        const QString text = m_header->FilterText(c);
        if (!text.trimmed().isEmpty())
            columns << TGridFilter::Column{m_source->FieldName(c), m_source->FieldKind(c), text};
    }
    // The typed texts narrow the rows the list's owner chose (period, user...), which may
    // change meanwhile.
    const TGridFilter::Condition condition = TGridFilter::Build(columns);
    DbConnection* connection =
        m_connection ? m_connection : (dmDataManager ? &dmDataManager->Connection() : nullptr);
    if (connection)
        TGridFilter::RegisterFunctions(*connection);
    m_source->SetNarrowing(condition.sql, condition.values);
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
    if (!field.isEmpty() && !CanGroupBy(Logical(field)))
        return false;  // not offered
    if (!field.isEmpty() && !GroupPanelVisible()) {
        m_groupPanel->show();
        emit GroupPanelVisibilityChanged(true);
    }
    bool done = false;
    const quint64 resets = m_resetsLaidOut;
    {
        TWaitCursor wait;
        done = m_model->GroupBy(field);
    }
    if (!field.isEmpty())
        m_header->setSortIndicator(Logical(field), Qt::AscendingOrder);
    if (!done)
        TMessageBox::Warning(QStringLiteral("По этой колонке строки сгруппировать нельзя."),
                             QStringLiteral("Группировка"), this);
    if (m_resetsLaidOut == resets)  // a reset of the rows has laid the grid out already
        AfterReset();
    return done;
}

QString TDataGrid::GroupField() const {
    return m_model->GroupField();
}

bool TDataGrid::CanGroupBy(int logical) const {
    return m_source && logical >= 0 && !IsFixed(logical) && m_model->CanGroupBy(logical);
}

bool TDataGrid::CanSortBy(int logical) const {
    return m_source && logical >= 0 && !IsFixed(logical) && m_model->CanSortBy(logical);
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
    if (watched == m_view && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_view->viewport()->update();  // the selection is drawn differently without the focus
    if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        FitDeclaredColumns();
    if (event->type() == QEvent::Resize && m_view && watched == m_view->viewport()) {
        // The current row in sight before the grid changed size (or put there before the
        // grid had a size, as when the window opens) stays in sight.
        const QSize old = static_cast<QResizeEvent*>(event)->oldSize();
        const QModelIndex current = m_view->currentIndex();
        if (current.isValid() && (old.height() <= 0 || RowInSight(current, old.height())))
            QMetaObject::invokeMethod(this, &TDataGrid::KeepCurrentRowInSight, Qt::QueuedConnection);
    }
    if (watched == m_groupPanel) {
        auto columnOf = [this](const QMimeData* mime) {
            if (!mime || !mime->hasFormat(QString::fromLatin1(TGridHeader::kColumnMimeType)))
                return -1;
            const QList<QByteArray> parts =
                mime->data(QString::fromLatin1(TGridHeader::kColumnMimeType)).split(':');
            if (parts.size() != 2 || parts.at(0).toULongLong() != quintptr(m_header))
                return -1;  // a column of another grid
            return CanGroupBy(parts.at(1).toInt()) ? parts.at(1).toInt() : -1;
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
    if (logical >= 0 && m_source && CanGroupBy(logical)) {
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

// ---------------------------------------------------------------------------------------
// Look

void TDataGrid::SetRowColors(const QColor& even, const QColor& odd) {
    QPalette palette = m_view->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, even);
        palette.setColor(group, QPalette::AlternateBase, odd);
    }
    m_view->setPalette(palette);
    m_view->setAlternatingRowColors(true);
}

void TDataGrid::SetNegativeInRed(bool on) {
    m_delegate->negativeInRed = on;
    m_view->viewport()->update();
}

void TDataGrid::SetPreviewField(const QString& field) {
    m_delegate->preview = !field.isEmpty();
    m_view->setProperty("previewField", field);
    static_cast<TGridView*>(m_view)->previewColumn = Logical(field);
    m_delegate->previewColumn = Logical(field);
    // Rows with and without a preview line differ in height.
    m_view->setUniformRowHeights(!m_delegate->preview);
    if (m_header->count() > 0)
        ApplyDeclaredLayout();
    m_view->doItemsLayout();
    // The rows changed height: the current row is brought back into sight.
    KeepCurrentRowInSight();
}

bool TDataGrid::RowInSight(const QModelIndex& index, int height) const {
    // Walks the rows shown from the top (never asks where a far row is: see ShowCurrentRow).
    const int column = FirstVisibleColumn();
    const QModelIndex row = index.siblingAtColumn(column);
    for (QModelIndex shown = m_view->indexAt(QPoint(0, 0)).siblingAtColumn(column); shown.isValid();
         shown = m_view->indexBelow(shown)) {
        const QRect rect = m_view->visualRect(shown);
        if (rect.top() >= height)
            return false;
        if (shown == row)
            return rect.bottom() >= 0;
    }
    return false;
}

void TDataGrid::KeepCurrentRowInSight() {
    if (!m_view->currentIndex().isValid())
        return;
    // Only up or down: the columns stay where the user scrolled them.
    const int across = m_view->horizontalScrollBar()->value();
    static_cast<TGridView*>(m_view)->ScrollToChosen(m_view->currentIndex());
    m_view->horizontalScrollBar()->setValue(across);
}

QString TDataGrid::PreviewField() const {
    return m_view->property("previewField").toString();
}

void TDataGrid::SetIconColumn(const QString& field, const QHash<int, QIcon>& icons, const QString& caption,
                              const QHash<int, QString>& texts) {
    const int logical = Logical(field);
    m_delegate->iconColumn = logical;
    m_delegate->icons = icons;
    if (logical >= 0 && (!caption.isEmpty() || !texts.isEmpty())) {
        TModelGridSource::Column column;
        column.section = logical;
        column.caption = caption;
        for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
            column.valueTexts.insert(it.key(), it.value());
        m_exportColumns.insert(logical, column);
    }
    m_view->viewport()->update();
}

void TDataGrid::SaveAs(QWidget* parent, const QString& title) {
    SaveGridAs(parent, title, m_view, m_exportColumns);
}

// ---------------------------------------------------------------------------------------
// Selection

void TDataGrid::SetMultiSelect(bool on) {
    m_view->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

QList<int> TDataGrid::SelectedSourceRows() const {
    QList<int> rows;
    const QItemSelection selection = m_view->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int r = range.top(); r <= range.bottom(); ++r) {
            const int row = m_model->SourceRowOf(m_model->index(r, 0, range.parent()));
            if (row >= 0)
                rows.append(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QString TDataGrid::SelectedRowsText() const {
    if (!m_source)
        return QString();
    QList<int> columns;
    QStringList line;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (m_header->isSectionHidden(logical) || logical == m_delegate->iconColumn)
            continue;
        columns << logical;
        line << m_source->headerData(logical, Qt::Horizontal).toString();
    }
    QStringList lines{line.join(QLatin1Char('\t'))};
    for (int row : SelectedSourceRows()) {
        line.clear();
        for (int column : columns)
            line << m_source->data(m_source->index(row, column)).toString().simplified();
        lines << line.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TDataGrid::CopySelectedRows() const {
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(SelectedRowsText());
}

// ---------------------------------------------------------------------------------------
// Footers

void TDataGrid::SetFooter(const QString& field, const TGroupingModel::Footer& footer) {
    m_model->SetFooter(field, footer);
    m_footer->show();
    m_footer->update();
}

void TDataGrid::SetFooterFormat(const QString& format) {
    m_model->SetFooterFormat(format);
    m_footer->update();
    m_view->viewport()->update();
}

QWidget* TDataGrid::FooterBar() const {
    return m_footer;
}

QString TDataGrid::FooterText(const QString& field) const {
    const int logical = Logical(field);
    if (logical < 0)
        return QString();
    const QVariant value = m_model->FooterValue(logical);
    if (!value.isValid())
        return QString();
    return TDisplayFormat::Text(value, FooterFormatOf(*m_model, logical), QLocale());
}

// ---------------------------------------------------------------------------------------
// Layout store: "Columns" lists field:width:shown in the order shown; "SortField",
// "SortOrder" (0 ascending, 1 descending), "GroupField" and "GroupPanel".

void TDataGrid::SaveLayout(TRegistryKey& key) const {
    if (!m_source || m_header->count() == 0)
        return;
    QStringList columns;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        columns << QStringLiteral("%1:%2:%3")
                       .arg(m_source->FieldName(logical))
                       .arg(m_header->sectionSize(logical))
                       .arg(m_header->isSectionHidden(logical) ? 0 : 1);
    }
    key.writeString(QStringLiteral("Columns"), columns.join(QLatin1Char(';')));
    key.writeString(QStringLiteral("SortField"), m_sortField);
    key.writeInt(QStringLiteral("SortOrder"), m_sortOrder == Qt::DescendingOrder ? 1 : 0);
    key.writeString(QStringLiteral("GroupField"), m_model->GroupField());
    key.writeBool(QStringLiteral("GroupPanel"), GroupPanelVisible());
}

void TDataGrid::RestoreLayout(const TRegistryKey& key) {
    if (!m_source)
        return;
    const std::optional<QString> stored = key.tryReadString(QStringLiteral("Columns"));
    if (stored && !stored->isEmpty() && m_header->count() > 0) {
        const TSizing sizing(m_sizing);
        int visual = 0;
        for (const QString& entry : stored->split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            const int logical = Logical(parts.value(0));
            if (logical < 0 || logical >= m_header->count() || parts.size() != 3)
                continue;
            m_header->moveSection(m_header->visualIndex(logical), visual++);
            const bool preview = m_delegate->preview && logical == Logical(PreviewField());
            m_header->setSectionHidden(logical, preview || parts.at(2) == QLatin1String("0"));
            const int width = parts.at(1).toInt();
            if (width > 0 && !IsFixed(logical))
                m_header->resizeSection(logical, width);
        }
        KeepFixedColumns();
        FollowFirstColumn();
        m_laidOut = true;
        m_fitColumns = false;  // the user's widths
    }
    const bool panel = key.readBool(QStringLiteral("GroupPanel"), false);
    const QString group = key.readString(QStringLiteral("GroupField"));
    if (!group.isEmpty() && Logical(group) >= 0) {
        GroupBy(group);
    } else {
        const QString sortField = key.readString(QStringLiteral("SortField"));
        const int sortColumn = Logical(sortField);
        if (CanSortBy(sortColumn)) {
            const Qt::SortOrder order =
                key.readInt(QStringLiteral("SortOrder"), 0) == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
            m_model->sort(sortColumn, order);
            m_header->setSortIndicator(sortColumn, order);
            m_sortField = m_source->FieldName(sortColumn);
            m_sortOrder = order;
        }
    }
    SetGroupPanelVisible(panel || !group.isEmpty());
}

QString TDataGrid::FitFooterText(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString trimmed = text.trimmed();
    const int space = trimmed.lastIndexOf(QLatin1Char(' '));
    if (space > 0) {
        const QString number = trimmed.left(space);
        if (metrics.horizontalAdvance(number) <= width)
            return number;
    }
    // Cut on the right, where the cut shows: never digits shifted or lost on the left.
    return metrics.elidedText(space > 0 ? trimmed.left(space) : trimmed, Qt::ElideRight, width);
}
