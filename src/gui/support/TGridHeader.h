#pragma once

#include <QHeaderView>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSet>

#include <functional>

class QLineEdit;
class QTimer;

// The column header of a data grid. Besides the captions (click: sort, drag sideways: move,
// edge: resize) it offers:
//  - the filter row: an editor under each caption; what is typed there filters the rows
//    (FilterEdited after Enter or a short pause in typing);
//  - dragging a caption up or down out of the header: the column is dropped on the grid's
//    group panel to group the rows by it (mime type kColumnMimeType).
class TGridHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr const char* kColumnMimeType = "application/x-velunor-grid-column";

    explicit TGridHeader(QWidget* parent = nullptr);

    void SetFilterRowVisible(bool visible);
    bool FilterRowVisible() const { return m_filterVisible; }
    // The editor above a column (by its logical index), or null.
    QLineEdit* FilterEditor(int logicalIndex) const;
    QString FilterText(int logicalIndex) const;
    void SetFilterText(int logicalIndex, const QString& text);
    void ClearFilters();
    // Shows the editors of these columns as holding text that could not be read.
    void MarkUnreadable(const QSet<int>& logicalIndexes);
    // Puts every editor where its column is (after scrolling, resizing, moving).
    void PlaceEditors();

    // Which columns may be dragged out to the group panel (all when not set).
    void SetGroupable(std::function<bool(int logicalIndex)> groupable) { m_groupable = std::move(groupable); }
    // Which columns a click sorts by (all when not set): a click on another leaves the sort
    // arrow where it was.
    void SetSortable(std::function<bool(int logicalIndex)> sortable) { m_sortable = std::move(sortable); }

    QSize sizeHint() const override;

    // The caption of a column does not fit its width and is shown cut with an ellipsis;
    // pointing at it shows the whole caption as a tooltip.
    bool CaptionCut(int logicalIndex) const;

signals:
    void FilterEdited();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void updateGeometries() override;
    bool viewportEvent(QEvent* event) override;

private:
    void SyncEditors();
    int CaptionHeight() const;
    int FilterHeight() const;

    QList<QPointer<QLineEdit>> m_editors;
    bool m_filterVisible = false;
    bool m_syncing = false;
    QTimer* m_pause = nullptr;
    std::function<bool(int)> m_groupable;
    std::function<bool(int)> m_sortable;
    int m_pressed = -1;
    QPoint m_pressPoint;
};
