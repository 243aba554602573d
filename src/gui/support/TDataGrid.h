#pragma once

#include <QByteArray>
#include <QFontMetrics>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class DbConnection;
class QFrame;
class QLabel;
class QToolButton;
class QTreeView;
class TGridHeader;
class TRegistryKey;
#include "core/data/TQueryModel.h"
#include "gui/support/TGridExport.h"
#include "gui/support/TGroupingModel.h"
#include "gui/support/TfrmColumnChooser.h"

#include <QColor>
#include <QHash>
#include <QIcon>

// A column a grid shows: the field, its caption, its width at first (0: as wide as its
// contents need) and whether it is shown at first. Columns of the query that are not
// declared stay hidden.
struct TGridColumn {
    QString field;
    QString caption;
    int width = 0;
    bool visible = true;
    // A fixed column keeps its width and place and cannot be sorted or grouped by.
    bool fixed = false;
    // The column that takes the room the others leave (a text column: title, comment).
    bool stretch = false;
    // The narrowest the column becomes when the grid is narrower than the widths asked
    // for (0: a narrow default).
    int minWidth = 0;
};

// The program's data grid over a query model: whole-row selection, sorting by a click on a
// caption, columns the user may move, resize, hide and show again ("Настроить колонки"),
// an optional filter row under the captions ("Фильтрация"), and an optional group panel
// above the grid ("Группировка") onto which a caption is dragged to group the rows by that
// column. The model's current row and the grid's current row follow each other; re-reading
// the rows keeps the layout the user made and the current row.
class TDataGrid : public QWidget {
    Q_OBJECT
public:
    explicit TDataGrid(QWidget* parent = nullptr);
    ~TDataGrid() override;

    // The rows shown. The filter row narrows the model's own filter (TQueryModel::SetNarrowing).
    void SetModel(TQueryModel* model);
    TQueryModel* Model() const { return m_source; }
    TGroupingModel* GridModel() const { return m_model; }
    QTreeView* View() const { return m_view; }
    TGridHeader* Header() const { return m_header; }
    // The connection whose SQL functions the filter row needs (by default the data module's).
    void SetConnection(DbConnection* connection) { m_connection = connection; }

    void SetColumns(const QList<TGridColumn>& columns);
    bool IsColumnVisible(const QString& field) const;
    void SetColumnVisible(const QString& field, bool visible);

    // --- filter row ---
    void SetFilterRowVisible(bool visible);
    bool FilterRowVisible() const;
    void SetFilterText(const QString& field, const QString& text);
    QString FilterText(const QString& field) const;
    // Filters the rows by what the filter row holds (also after Enter or a pause in typing).
    void ApplyFilter();

    // --- grouping ---
    void SetGroupPanelVisible(bool visible);  // hiding the panel ends the grouping
    bool GroupPanelVisible() const;
    bool GroupBy(const QString& field);  // empty: no grouping
    QString GroupField() const;
    // Whether the grid offers grouping by the column (menu, drag to the group panel) and
    // sorting by a click on its caption.
    bool CanGroupBy(int logical) const;
    bool CanSortBy(int logical) const;

    // --- column chooser ---
    void ShowColumnChooser();
    TfrmColumnChooser* ColumnChooser() const { return m_chooser; }

    // The model's current row is shown as the grid's current row again.
    void ShowCurrentRow();

    // --- look ---
    // Background of even and odd rows (even rows and the empty area take the first).
    void SetRowColors(const QColor& even, const QColor& odd);
    // Numbers below zero drawn in red.
    void SetNegativeInRed(bool on);
    // The field shown as a gray line under each row instead of as a column.
    void SetPreviewField(const QString& field);
    QString PreviewField() const;
    // Icons drawn instead of the values of a field (integer value -> icon). A saved copy of
    // the grid names the column by caption and writes each value as its text.
    void SetIconColumn(const QString& field, const QHash<int, QIcon>& icons,
                       const QString& caption = QString(), const QHash<int, QString>& texts = {});
    // What a saved copy of the grid writes beyond the cells (see SaveGridAs).
    TGridExportColumns ExportColumns() const { return m_exportColumns; }
    // "Сохранить как...": the grid's rows into a file the user chooses.
    void SaveAs(QWidget* parent, const QString& title);

    // --- selection ---
    // Several rows may be selected (Ctrl, Shift).
    void SetMultiSelect(bool on);
    // The source rows of the selected rows, in list order.
    QList<int> SelectedSourceRows() const;
    // The selected rows as text, the shown columns separated by tabs, captions first; and
    // the same put on the clipboard.
    QString SelectedRowsText() const;
    void CopySelectedRows() const;

    // --- footers (a row under the grid; group sums in the group rows) ---
    void SetFooter(const QString& field, const TGroupingModel::Footer& footer);
    void SetFooterFormat(const QString& format);
    QWidget* FooterBar() const;
    // The footer text under a field, as shown.
    QString FooterText(const QString& field) const;
    // A footer sum as it fits into width pixels: whole, then without the currency title
    // after the number, otherwise the number cut on the right with an ellipsis. A sum is
    // never shown with digits cut away on the left.
    static QString FitFooterText(const QString& text, const QFontMetrics& metrics, int width);

    // --- layout the user made: columns (order, widths, visibility), sorting, grouping ---
    void SaveLayout(TRegistryKey& key) const;
    // Leaves the declared layout when the key holds none.
    void RestoreLayout(const TRegistryKey& key);

signals:
    void RowDoubleClicked();
    void SelectionChanged();
    void FilterRowVisibilityChanged(bool visible);
    void GroupPanelVisibilityChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AfterReset();
    void KeepCurrentRowInSight();
    // Whether the row is among those shown in the top `height` pixels of the grid.
    bool RowInSight(const QModelIndex& index, int height) const;
    void ApplyDeclaredLayout();
    void UpdateGroupPanel();
    void FillChooser();
    void ShowHeaderMenu(const QPoint& at);
    int FirstVisibleColumn() const;
    void FollowFirstColumn();
    int Logical(const QString& field) const;
    bool IsFixed(int logical) const;
    void KeepFixedColumns();
    // Until the user sizes columns (or a stored layout applies), the declared widths are
    // fitted to the grid's width whenever it changes.
    void FitDeclaredColumns();

    QFrame* m_groupPanel = nullptr;
    QLabel* m_groupHint = nullptr;
    QToolButton* m_groupButton = nullptr;
    QTreeView* m_view = nullptr;
    QWidget* m_footer = nullptr;
    class TGridDelegate* m_delegate = nullptr;
    TGridHeader* m_header = nullptr;
    TGroupingModel* m_model = nullptr;
    QPointer<TQueryModel> m_source;
    QPointer<TfrmColumnChooser> m_chooser;
    DbConnection* m_connection = nullptr;
    QList<TGridColumn> m_columns;
    TGridExportColumns m_exportColumns;
    QString m_sortField;  // the column the user sorted by (empty: the model's own order)
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QByteArray m_savedLayout;
    int m_savedColumns = -1;
    bool m_syncing = false;
    bool m_laidOut = false;
    bool m_fitColumns = false;
    bool m_fitting = false;
    int m_sizing = 0;  // the grid itself is sizing columns
    bool m_resetting = false;
    quint64 m_resetsLaidOut = 0;       // AfterReset calls, so a caller knows whether a reset came
    QHash<int, int> m_declaredWidths;  // logical index -> width declared (or of the contents)
};
