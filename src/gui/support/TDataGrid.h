#pragma once

#include <QByteArray>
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
class TGroupingModel;
#include "TQueryModel.h"
#include "TfrmColumnChooser.h"

// A column a grid shows: the field, its caption, its width at first (0: as wide as its
// contents need) and whether it is shown at first. Columns of the query that are not
// declared stay hidden.
struct TGridColumn {
    QString field;
    QString caption;
    int width = 0;
    bool visible = true;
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

    // The rows shown. The model's filter at this moment is the grid's base filter, which the
    // filter row narrows (see SetBaseFilter when it has parameters).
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
    void SetBaseFilter(const QString& condition, const QVariantMap& values = {});
    // Filters the rows by what the filter row holds (also after Enter or a pause in typing).
    void ApplyFilter();

    // --- grouping ---
    void SetGroupPanelVisible(bool visible);  // hiding the panel ends the grouping
    bool GroupPanelVisible() const;
    bool GroupBy(const QString& field);  // empty: no grouping
    QString GroupField() const;

    // --- column chooser ---
    void ShowColumnChooser();
    TfrmColumnChooser* ColumnChooser() const { return m_chooser; }

    // The model's current row is shown as the grid's current row again.
    void ShowCurrentRow();

signals:
    void RowDoubleClicked();
    void FilterRowVisibilityChanged(bool visible);
    void GroupPanelVisibilityChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AfterReset();
    void ApplyDeclaredLayout();
    void UpdateGroupPanel();
    void FillChooser();
    void ShowHeaderMenu(const QPoint& at);
    int FirstVisibleColumn() const;
    void FollowFirstColumn();
    int Logical(const QString& field) const;

    QFrame* m_groupPanel = nullptr;
    QLabel* m_groupHint = nullptr;
    QToolButton* m_groupButton = nullptr;
    QTreeView* m_view = nullptr;
    TGridHeader* m_header = nullptr;
    TGroupingModel* m_model = nullptr;
    QPointer<TQueryModel> m_source;
    QPointer<TfrmColumnChooser> m_chooser;
    DbConnection* m_connection = nullptr;
    QList<TGridColumn> m_columns;
    QString m_baseFilter;
    QVariantMap m_baseValues;
    QByteArray m_savedLayout;
    int m_savedColumns = -1;
    bool m_syncing = false;
    bool m_laidOut = false;
};
