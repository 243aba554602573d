#pragma once

#include <QAbstractScrollArea>
#include <QPixmap>

#include <functional>
#include <map>

class TReportPages;

// The sheets of a report one under another on a grey ground, fitted to the width, to the
// view, or at a zoom of the user's. Only the sheets in sight are painted, and their pictures
// are kept while they stay in sight; sheets laid out later join the end as they come.
class TReportPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { FitToWidth, FitInView, Custom };

    explicit TReportPageView(QWidget* parent = nullptr);
    ~TReportPageView() override;

    // The pages shown (not owned; null shows none), from the first sheet.
    void SetPages(TReportPages* pages);
    // The pages have more sheets laid out, or their footers now give the count.
    void PagesChanged();

    // Sheets shown; the current one from 1 (0 when none): the sheet at the top of the view.
    int PageCount() const;
    int CurrentPage() const { return m_current; }
    void SetCurrentPage(int page);

    ZoomMode Mode() const { return m_mode; }
    // View pixels per pixel of the pages' device.
    qreal Scale() const;
    void ZoomIn();
    void ZoomOut();
    void FitToWidth();
    void FitInView();

    // Sheets painted afresh since the pages were set (those in sight, and only once while
    // they stay in sight at one zoom).
    int SheetsPainted() const { return m_sheetsPainted; }

signals:
    void CurrentPageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSizeF SheetSize() const;  // in view pixels
    qreal SheetTop(int sheet) const;
    QPixmap Picture(int sheet);
    void SetZoom(ZoomMode mode, qreal scale);
    // Makes a change of the zoom or the view's size with the current sheet kept in place.
    void KeepingPlace(const std::function<void()>& change);
    void UpdateScrollBars();
    void UpdateCurrent();

    TReportPages* m_pages = nullptr;
    ZoomMode m_mode = ZoomMode::FitToWidth;
    qreal m_scale = 0.3;  // for Custom
    int m_current = 0;
    int m_shownCount = 0;      // sheets laid out when last told
    bool m_scrolling = false;  // the view scrolls to a sheet of its own accord
    std::map<int, QPixmap> m_pictures;
    qreal m_picturesScale = 0;
    bool m_picturesComplete = false;  // painted with the footers' count
    int m_sheetsPainted = 0;
};
