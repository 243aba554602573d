/*
 * Shows the sheets of a report one below another, with zoom, scrolling and a current page counted
 * from 1 (0 when there are none). Positions all derive from Scale, SheetSize and SheetTop, which
 * the scroll bars, the painting and the page tracking share. Sheets are drawn into pixmaps on
 * demand and kept while in sight. The flag m_scrolling marks scroll bar moves made by the code
 * itself, so that scrollContentsBy does not work out the current page from them.
 */
#include "gui/reports/TReportPageView.h"

#include "core/reports/TReportDocument.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kGap = 12;  // around and between the sheets
constexpr qreal kZoomStep = 1.25;
// A custom zoom is held between both limits; the fitting modes keep only the lower one, so a very
// wide view can show a sheet larger than 2.0.
constexpr qreal kMinScale = 0.05;
constexpr qreal kMaxScale = 2.0;

}  // namespace

TReportPageView::TReportPageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // paintEvent fills the whole exposed area itself, so Qt need not erase it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // The scroll bar stays: a report growing past the view as it is laid out does not narrow
    // the view and scale its sheets again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
}

TReportPageView::~TReportPageView() = default;

void TReportPageView::SetPages(TReportPages* pages) {
    m_pages = pages;
    // Pictures are kept by sheet number alone, so those of the former report would be shown for
    // the new one.
    m_pictures.clear();
    m_sheetsPainted = 0;
    m_shownCount = PageCount();
    m_current = m_shownCount > 0 ? 1 : 0;
    UpdateScrollBars();
    m_scrolling = true;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue((horizontalScrollBar()->maximum()) / 2);
    m_scrolling = false;
    viewport()->update();
    emit CurrentPageChanged();
}

void TReportPageView::PagesChanged() {
    const int before = m_shownCount;
    m_shownCount = PageCount();
    // Growth alone repaints only if the first new sheet starts above the bottom of the view. With
    // sheets 800 high and 3 before, it starts at 12 + 3 * 812 = 2448; a view 900 high scrolled to
    // 1000 ends at 1900 and is left alone.
    bool repaint = m_shownCount < before || before == 0;
    if (m_pages && m_pages->Complete() != m_picturesComplete) {
        m_pictures.clear();  // the footers now give the count of sheets
        repaint = true;
    }
    UpdateScrollBars();
    if (m_current == 0 && m_shownCount > 0)
        m_current = 1;
    // Sheets added after the last one in sight are not painted until they come into sight.
    if (repaint || SheetTop(before) < verticalScrollBar()->value() + viewport()->height())
        viewport()->update();
    emit CurrentPageChanged();
}

int TReportPageView::PageCount() const {
    return m_pages ? m_pages->Count() : 0;
}

qreal TReportPageView::Scale() const {
    // Empty paper would mean dividing by zero below.
    if (!m_pages || m_pages->Paper().isEmpty())
        return m_scale;
    const QSizeF paper = m_pages->Paper().size();
    // The fitting modes are worked out from the view at each call and leave m_scale untouched. A
    // view 1224 wide leaves 1200 between the gaps, which gives paper 800 wide a scale of 1.5.
    const QSize room = viewport()->size() - QSize(2 * kGap, 2 * kGap);
    switch (m_mode) {
        case ZoomMode::FitToWidth:
            return std::max(kMinScale, room.width() / paper.width());
        case ZoomMode::FitInView:
            return std::max(kMinScale,
                            std::min(room.width() / paper.width(), room.height() / paper.height()));
        case ZoomMode::Custom:
            break;
    }
    return m_scale;
}

QSizeF TReportPageView::SheetSize() const {
    return m_pages ? m_pages->Paper().size() * Scale() : QSizeF();
}

// The height is cut to whole pixels, as paintEvent does, so positions and drawn sheets agree. At
// 800.6 the step is 812: sheet 0 starts at 12 and sheet 2 at 1636.
qreal TReportPageView::SheetTop(int sheet) const {
    return kGap + sheet * (std::floor(SheetSize().height()) + kGap);
}

void TReportPageView::UpdateScrollBars() {
    const QSizeF sheet = SheetSize();
    const int count = PageCount();
    const int width = count > 0 ? int(std::floor(sheet.width())) + 2 * kGap : 0;
    // The top of the sheet after the last one is also the end of the contents, with the closing
    // gap included.
    const int height = count > 0 ? int(SheetTop(count)) : 0;
    const QSize room = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, width - room.width()));
    horizontalScrollBar()->setPageStep(room.width());
    verticalScrollBar()->setRange(0, std::max(0, height - room.height()));
    verticalScrollBar()->setPageStep(room.height());
}

void TReportPageView::KeepingPlace(const std::function<void()>& change) {
    // The sheet at the top stays there, as much of it above the view as before.
    const int current = m_current;
    // The place is kept as a share of the sheet's height. On page 2 with sheets 800 high, a value
    // of 1224 lies 400 below the top at 824, so 0.5; at height 1000 the top is 1024 and the new
    // value 1524.
    const qreal within = current > 0 && SheetSize().height() > 0
                             ? (verticalScrollBar()->value() - SheetTop(current - 1)) / SheetSize().height()
                             : 0;
    m_scrolling = true;
    change();
    // The new range must be set before the value, which the scroll bar would otherwise cut to the
    // old range.
    UpdateScrollBars();
    if (current > 0)
        verticalScrollBar()->setValue(int(SheetTop(current - 1) + within * SheetSize().height()));
    m_scrolling = false;
    viewport()->update();
}

void TReportPageView::SetZoom(ZoomMode mode, qreal scale) {
    KeepingPlace([&] {
        m_mode = mode;
        m_scale = std::clamp(scale, kMinScale, kMaxScale);
    });
}

void TReportPageView::ZoomIn() {
    // Starts from the scale now in use, so zooming out of a fitting mode goes on from what is
    // seen: 0.8 becomes 1.0. SetZoom clamps the result, so 1.8 becomes 2.0 and not 2.25.
    SetZoom(ZoomMode::Custom, Scale() * kZoomStep);
}

void TReportPageView::ZoomOut() {
    SetZoom(ZoomMode::Custom, Scale() / kZoomStep);
}

void TReportPageView::FitToWidth() {
    SetZoom(ZoomMode::FitToWidth, m_scale);
}

void TReportPageView::FitInView() {
    SetZoom(ZoomMode::FitInView, m_scale);
}

void TReportPageView::SetCurrentPage(int page) {
    const int count = PageCount();
    if (count == 0)
        return;
    m_current = std::clamp(page, 1, count);
    // Near the end the scroll bar may stop short of the wanted sheet; without the flag
    // UpdateCurrent would then replace the page just asked for.
    m_scrolling = true;
    verticalScrollBar()->setValue(int(SheetTop(m_current - 1)) - kGap);
    m_scrolling = false;
    emit CurrentPageChanged();
}

void TReportPageView::UpdateCurrent() {
    const int count = PageCount();
    if (count == 0)
        return;
    // The sheet at the top of the view, unless little of it is left in sight; the last one
    // when the view is at its end.
    const qreal stride = std::floor(SheetSize().height()) + kGap;
    const int value = verticalScrollBar()->value();
    // The next sheet takes over once two thirds of a step have gone by. With a step of 812 a value
    // of 541 still gives sheet 0, and 542 gives sheet 1.
    int sheet = int((value + stride / 3) / stride);
    // The last sheet may never reach the top of the view, hence this case. When everything fits,
    // value and maximum are both 0, and the first test keeps page 1.
    if (value > 0 && value == verticalScrollBar()->maximum())
        sheet = count - 1;
    sheet = std::clamp(sheet, 0, count - 1);
    if (sheet + 1 != m_current) {
        m_current = sheet + 1;
        emit CurrentPageChanged();
    }
}

void TReportPageView::scrollContentsBy(int dx, int dy) {
    QAbstractScrollArea::scrollContentsBy(dx, dy);
    if (!m_scrolling)
        UpdateCurrent();
}

void TReportPageView::resizeEvent(QResizeEvent* event) {
    // In a fitting mode the new view size changes the scale, so the place is measured before the
    // resize and restored after it.
    KeepingPlace([&] { QAbstractScrollArea::resizeEvent(event); });
}

// Needs m_pages set and a sheet within the count; paintEvent sees to both.
QPixmap TReportPageView::Picture(int sheet) {
    const qreal scale = Scale();
    if (scale != m_picturesScale) {
        m_pictures.clear();
        m_picturesScale = scale;
    }
    // Remembers the state the pictures were drawn in; PagesChanged compares it to drop pictures
    // with outdated footers.
    m_picturesComplete = m_pages->Complete();
    const auto found = m_pictures.find(sheet);
    if (found != m_pictures.end())
        return found->second;
    const qreal ratio = devicePixelRatioF();
    const QSizeF size = SheetSize();
    // The pixmap is sized in device pixels but drawn in logical ones: at a ratio of 2 a sheet of
    // 600 by 800 gets 1200 by 1600 pixels and stays sharp.
    QPixmap picture(QSize(int(std::floor(size.width())), int(std::floor(size.height()))) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    // Coming after the scaling, this shift is in paper units; it puts the painter's origin at the
    // corner of the print area.
    painter.translate(m_pages->PrintArea().topLeft());
    m_pages->PaintSheet(painter, sheet);
    painter.end();
    ++m_sheetsPainted;
    m_pictures.emplace(sheet, picture);
    return picture;
}

void TReportPageView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    const int count = PageCount();
    if (count == 0)
        return;
    const QSizeF size = SheetSize();
    const int width = int(std::floor(size.width()));
    const int height = int(std::floor(size.height()));
    // A narrow sheet is centred: 800 in a view of 1000 starts at 100. A wide one starts at the gap
    // and moves with the horizontal bar.
    const int left = std::max(kGap, (viewport()->width() - width) / 2) - horizontalScrollBar()->value();
    const int top = verticalScrollBar()->value();
    const qreal stride = height + kGap;
    // Only sheets that can be in sight are visited. With sheets 800 high, a view 900 high at 1000
    // gives first = 988 / 812 = 1 and last = 1900 / 812 = 2.
    const int first = std::clamp(int((top - kGap) / stride), 0, count - 1);
    const int last = std::clamp(int((top + viewport()->height()) / stride), 0, count - 1);
    for (int sheet = first; sheet <= last; ++sheet) {
        const QRect place(left, int(SheetTop(sheet)) - top, width, height);
        if (!place.intersects(event->rect()))
            continue;
        painter.fillRect(place.translated(3, 3), QColor(0, 0, 0, 60));  // a shadow
        painter.drawPixmap(place.topLeft(), Picture(sheet));
        painter.setPen(QColor(0x70, 0x70, 0x70));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is
        // drawn one smaller to stay on the sheet.
        painter.drawRect(place.adjusted(0, 0, -1, -1));
    }
    // Pictures of sheets out of sight are let go.
    for (auto it = m_pictures.begin(); it != m_pictures.end();)
        it = it->first < first || it->first > last ? m_pictures.erase(it) : std::next(it);
}

void TReportPageView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            ZoomIn();
        else if (event->angleDelta().y() < 0)
            ZoomOut();
        // With Ctrl held the event ends here even without vertical movement, so the view does not
        // scroll as well.
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void TReportPageView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Home:
            SetCurrentPage(1);
            return;
        case Qt::Key_End:
            // With no sheets this passes 0, and SetCurrentPage returns at once.
            SetCurrentPage(PageCount());
            return;
        default:
            QAbstractScrollArea::keyPressEvent(event);
    }
}
