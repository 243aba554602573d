#pragma once

#include "core/reports/TGraphInfo.h"
#include "gui/templates/TtplOkCancelForm.h"

#include <QList>

#include <vector>

class QAction;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QMainWindow;
class QPainter;
class QToolBar;
class TDateEdit;
class TVariables;
class TdmDataManager;

// The graph preview "Просмотр": the chart of one graph definition for a period and user,
// with a toolbar to save or print it and to choose another graph, period, user or range.
// Every showing builds a new chart, so nothing of an earlier graph stays behind.
class TfrmGraphPreview : public TtplOkCancelForm {
    Q_OBJECT
public:
    TfrmGraphPreview(TVariables& variables, TdmDataManager& dataManager, QWidget* parent = nullptr);
    ~TfrmGraphPreview() override;

    // Reads the definitions of the graphs folder (again).
    void LoadGraphs();
    const QList<TGraphInfo>& Graphs() const { return m_graphs; }

    // Shows the graph of this definition file ("incomings.gr") for the main window's period
    // modally, or says why it cannot: no data, a missing file, a faulty statement.
    void ShowGraph(const QString& fileName);
    // Makes the definition current and sets the selectors for it (the period as the main
    // window has it, each unset bound the earliest or latest operation date).
    bool SelectGraph(int index);
    // Runs the current graph with the selectors' values and draws it; false (the user was
    // told why) when there is nothing to draw.
    bool BuildGraph();

    int CurrentIndex() const { return m_index; }
    const std::vector<TGraphPoint>& Points() const { return m_points; }
    QChart* Chart() const;

    // Saves the chart as PNG, SVG or PDF by the extension; false (the user was told why) when
    // it failed.
    bool SaveTo(const QString& path);

    void done(int result) override;

private:
    void CreateToolbar();
    void FillPeriod();
    void ShowSelectors();
    void SetQuietly(const std::function<void()>& set);
    void Rebuild();
    void SaveGraph();
    void PrintGraph();
    void Render(QPainter& painter, const QRectF& target);

    TVariables& m_variables;
    TdmDataManager& m_data;
    QList<TGraphInfo> m_graphs;
    int m_index = 0;
    std::vector<TGraphPoint> m_points;
    bool m_quiet = false;

    QMainWindow* m_bars = nullptr;
    QToolBar* m_graphBar = nullptr;
    QChartView* m_view = nullptr;
    QAction* aSaveGraph = nullptr;
    QAction* aPrintGraph = nullptr;
    QComboBox* cbGraphType = nullptr;
    TDateEdit* deFrom = nullptr;
    TDateEdit* deTo = nullptr;
    QComboBox* cbUser = nullptr;
    QList<QAction*> m_userGroup;
    QComboBox* cbRange = nullptr;
    QList<QAction*> m_rangeGroup;
};

// The one graph preview of the program (created with the main window), or null.
extern TfrmGraphPreview* frmGraphPreview;
