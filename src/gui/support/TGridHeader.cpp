/*
 * A horizontal header that can carry a row of filter boxes under its captions and lets a column be
 * dragged out of it. The boxes sit in a list indexed by logical column: SyncEditors fits the list
 * to the number of sections, and PlaceEditors lines the boxes up whenever sections are resized,
 * moved or laid out. Typing restarts a timer that emits FilterEdited once the user pauses, and
 * Enter emits it at once; the texts are then read with FilterText. The mouse handlers share the
 * pressed column, which becomes a drag when the pointer leaves the header upwards or downwards.
 */
#include "gui/support/TGridHeader.h"

#include <QApplication>
#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>

TGridHeader::TGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(true);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextElideMode(Qt::ElideRight);
    m_pause = new QTimer(this);
    m_pause->setSingleShot(true);
    // Every edit starts the wait anew: keys at 0, 200 and 350 ms give one FilterEdited at 750 ms.
    m_pause->setInterval(400);
    connect(m_pause, &QTimer::timeout, this, &TGridHeader::FilterEdited);
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { SyncEditors(); });
    connect(this, &QHeaderView::sectionResized, this, [this] { PlaceEditors(); });
    connect(this, &QHeaderView::sectionMoved, this, [this] { PlaceEditors(); });
}

// Asks the base class by name, because this class's own sizeHint adds the filter row and calls
// here for no part of the captions.
int TGridHeader::CaptionHeight() const {
    return QHeaderView::sizeHint().height();
}

// A temporary edit box gives the height, so it follows the current style and font. Zero while the
// row is hidden, which lets sizeHint add it unconditionally.
int TGridHeader::FilterHeight() const {
    return m_filterVisible ? QLineEdit().sizeHint().height() + 2 : 0;
}

QSize TGridHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(size.height() + FilterHeight());
    return size;
}

void TGridHeader::SetFilterRowVisible(bool visible) {
    if (m_filterVisible == visible)
        return;
    // Set before the calls below, since FilterHeight and PlaceEditors both read it.
    m_filterVisible = visible;
    SyncEditors();
    // This alone does not make an item view lay out its header again, so the view's own slot is
    // called as well, by name because it is protected.
    updateGeometry();
    // The view lays out its header again from the new height.
    if (QWidget* view = parentWidget())
        QMetaObject::invokeMethod(view, "updateGeometries", Qt::DirectConnection);
    PlaceEditors();
}

void TGridHeader::SyncEditors() {
    if (m_syncing)
        return;  // hiding an editor may bring the header here again
    m_syncing = true;
    // Only the number of boxes is matched. They are removed and added at the end, so the remaining
    // ones keep their logical index and their text.
    while (!m_editors.isEmpty() && m_editors.size() > count()) {
        // Not deleted at once: the header may be walking its children (while it is hidden).
        if (QLineEdit* editor = m_editors.takeLast()) {
            // Hidden now, because deleteLater leaves the box alive until control returns to the
            // event loop.
            editor->hide();
            editor->deleteLater();
        }
    }
    while (m_editors.size() < count()) {
        auto* editor = new QLineEdit(this);
        editor->setObjectName(QStringLiteral("editFilter%1").arg(m_editors.size()));
        editor->setPlaceholderText(QStringLiteral("фильтр"));
        editor->setClearButtonEnabled(true);
        editor->setFrame(true);
        // textEdited reports the user's typing only, so SetFilterText and ClearFilters do not
        // start the timer.
        connect(editor, &QLineEdit::textEdited, m_pause, qOverload<>(&QTimer::start));
        connect(editor, &QLineEdit::returnPressed, this, [this] {
            // Without this, Enter pressed within the pause would be followed by a second
            // FilterEdited from the timer.
            m_pause->stop();
            emit FilterEdited();
        });
        m_editors << editor;
    }
    m_syncing = false;
    PlaceEditors();
}

void TGridHeader::PlaceEditors() {
    const int top = CaptionHeight();
    const int height = FilterHeight();
    for (int logical = 0; logical < m_editors.size(); ++logical) {
        QLineEdit* editor = m_editors.at(logical);
        if (!editor)
            continue;
        // The box of a hidden column is hidden too but keeps its text, so FilterText still returns
        // it.
        const bool shown = m_filterVisible && !isSectionHidden(logical);
        editor->setVisible(shown);
        if (shown)
            editor->setGeometry(sectionViewportPosition(logical), top, sectionSize(logical), height);
    }
}

void TGridHeader::updateGeometries() {
    // The base class goes first, so the boxes are placed by the updated layout.
    QHeaderView::updateGeometries();
    PlaceEditors();
}

// Null for an index out of range, including the -1 that logicalIndexAt gives for no section, and
// for a box that no longer exists.
QLineEdit* TGridHeader::FilterEditor(int logicalIndex) const {
    return logicalIndex >= 0 && logicalIndex < m_editors.size() ? m_editors.at(logicalIndex).data() : nullptr;
}

QString TGridHeader::FilterText(int logicalIndex) const {
    QLineEdit* editor = FilterEditor(logicalIndex);
    return editor ? editor->text() : QString();
}

// Does not emit FilterEdited; a caller that wants the new text applied has to do that itself.
void TGridHeader::SetFilterText(int logicalIndex, const QString& text) {
    if (QLineEdit* editor = FilterEditor(logicalIndex))
        editor->setText(text);
}

void TGridHeader::ClearFilters() {
    for (QLineEdit* editor : m_editors)
        if (editor)
            editor->clear();
    // Drops a signal still pending from earlier typing; clearing the boxes does not send one
    // either.
    m_pause->stop();
}

// Each call replaces the earlier marks: boxes not in the set go back to the normal style, and an
// empty set clears them all.
void TGridHeader::MarkUnreadable(const QSet<int>& logicalIndexes) {
    for (int logical = 0; logical < m_editors.size(); ++logical)
        if (QLineEdit* editor = m_editors.at(logical))
            editor->setStyleSheet(logicalIndexes.contains(logical)
                                      ? QStringLiteral("QLineEdit { color: #b00000; }")
                                      : QString());
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The captions keep their own height; the filter row lies below them.
    const QRect caption(rect.x(), rect.y(), rect.width(), CaptionHeight());
    // Without a model there is no caption to shorten, so the base class paints the section, still
    // limited to the caption's height.
    if (!model() || !caption.isValid()) {
        QHeaderView::paintSection(painter, caption, logicalIndex);
        return;
    }
    // As QHeaderView paints it, with a caption too long for its column cut with an ellipsis
    // (not every style heeds the header's textElideMode).
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = caption;
    // The style tells how much room the label really has within the section, and the text is cut
    // to that width rather than to the column's.
    const QRect text = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    option.text = option.fontMetrics.elidedText(option.text, textElideMode(), text.width());
    // The painter is shared with the other sections, so its brush origin is put back afterwards.
    const QPointF origin = painter->brushOrigin();
    painter->setBrushOrigin(caption.topLeft());
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->setBrushOrigin(origin);
}

// Measures the full caption against the same label rectangle paintSection cuts it to, so the
// tooltip and the ellipsis go by the same width.
bool TGridHeader::CaptionCut(int logicalIndex) const {
    if (!model() || logicalIndex < 0 || logicalIndex >= count() || isSectionHidden(logicalIndex))
        return false;
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), CaptionHeight());
    const QRect text = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    return option.fontMetrics.horizontalAdvance(option.text) > text.width();
}

bool TGridHeader::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && model()) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int logical = logicalIndexAt(help->pos());
        // Pointing at the filter row or at a caption that fits leaves the event to the base class.
        if (help->pos().y() < CaptionHeight() && CaptionCut(logical)) {
            QToolTip::showText(help->globalPos(), model()->headerData(logical, orientation()).toString(),
                               viewport());
            return true;
        }
    }
    return QHeaderView::viewportEvent(event);
}

void TGridHeader::mousePressEvent(QMouseEvent* event) {
    // Cleared first, so a press with another button or in the filter row cannot start a column
    // drag later.
    m_pressed = -1;
    if (event->button() == Qt::LeftButton && event->position().y() < CaptionHeight()) {
        m_pressed = logicalIndexAt(event->position().toPoint());
        m_pressPoint = event->position().toPoint();
    }
    QHeaderView::mousePressEvent(event);
}

void TGridHeader::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Sideways movement stays with the base class, which moves the section within the header. With
    // a height of 50 and a drag distance of 10, a drag begins at y = 61 or y = -11. When
    // m_groupable is not set, any column may be dragged out.
    if (m_pressed >= 0 && (event->buttons() & Qt::LeftButton) && (!m_groupable || m_groupable(m_pressed)) &&
        (at.y() < -QApplication::startDragDistance() ||
         at.y() > height() + QApplication::startDragDistance())) {
        const int column = m_pressed;
        // Cleared before the drag runs, so further mouse moves do not start a second one.
        m_pressed = -1;
        // End the header's own move of the section before the column leaves it.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(m_pressPoint), event->globalPosition(),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // The release carries the point of the press, not the pointer's present place. Naming the
        // base class bypasses this class's own release handler and its handling of the sort arrow.
        QHeaderView::mouseReleaseEvent(&release);
        auto* mime = new QMimeData;
        // The data reads "address:column", for example "94012:3" for logical column 3. The address
        // identifies this header object and means something only inside this process.
        mime->setData(QString::fromLatin1(kColumnMimeType),
                      QByteArray::number(quintptr(this)) + ':' + QByteArray::number(column));
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        QRect section(sectionViewportPosition(column), 0, sectionSize(column), CaptionHeight());
        // A column scrolled partly out of sight is pictured only as far as it is visible.
        drag->setPixmap(viewport()->grab(section.intersected(viewport()->rect())));
        // Blocks until the drop or cancel. The base class has already had its release, so the
        // handler returns without passing the move on.
        drag->exec(Qt::MoveAction);
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void TGridHeader::mouseReleaseEvent(QMouseEvent* event) {
    m_pressed = -1;
    // The header turns its arrow on every click; a column the rows cannot be sorted by gets
    // the arrow back where it was.
    const int section = sortIndicatorSection();
    const Qt::SortOrder order = sortIndicatorOrder();
    // Section and order are read before this call, because it may already move or turn the arrow.
    QHeaderView::mouseReleaseEvent(event);
    const int released = logicalIndexAt(event->position().toPoint());
    // If the arrow is ascending on column 1 and column 3 cannot be sorted by, a click on 3 ends
    // with the arrow ascending on 1 again. When m_sortable is not set, the base class's result
    // stands.
    if (m_sortable && released >= 0 && !m_sortable(released))
        setSortIndicator(section, order);
}
