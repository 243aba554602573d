#pragma once

#include "core/reports/TArticlesSummary.h"
#include "core/reports/TReportBuilder.h"
#include "core/reports/TReportDocument.h"
#include "core/reports/TReportInfo.h"
#include "gui/templates/TtplOkCancelForm.h"

#include <QDate>

#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QMainWindow;
class QPrinter;
class QProgressBar;
class QTimer;
class QToolBar;
class TDateEdit;
class TLookupCombo;
class TReportPageView;
class TReportPages;
class TVariables;
class TdmDataManager;

// The report preview "Просмотр": the report type and its selectors (date, period, user,
// range) in two toolbars above the prepared pages, which can be saved and printed. Any
// change of a selector builds the report again.
class TfrmReportPreview : public TtplOkCancelForm {
    Q_OBJECT
public:
    TfrmReportPreview(TVariables& variables, TdmDataManager& dataManager, QWidget* parent = nullptr);
    ~TfrmReportPreview() override;

    // Reads the definitions of the reports folder (again).
    void LoadReports();
    const QList<TReportInfo>& Reports() const { return m_reports; }
    int FindReport(const QString& title) const;
    // Opens the preview on the report with this title (the first one when none has it) and
    // shows it modally. Nothing happens when there are no reports.
    void ShowReport(const QString& title);
    // Makes the definition current: its selectors and range list.
    void SelectReport(int index);
    // Builds the current report with the selectors' values and shows it.
    void BuildReport();

    int CurrentIndex() const { return m_index; }
    const std::optional<TBuiltReport>& Built() const { return m_built; }
    // The sheets shown so far, and whether all are (the later ones are laid out while the
    // first are read).
    int PageCount() const;
    bool PagesComplete() const;
    // Whether the last build brought the category summary up to date (rather than finding
    // it current).
    bool SummaryRebuilt() const { return m_summary && m_summary->Rebuilt(); }

    // Saves the shown report to the file in the format its extension names; false (the user
    // was told why) when it failed.
    bool SaveTo(const QString& path);

    // Stores the toolbars' layout and closes (public as in QDialog).
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateToolbars();
    void FillSelectors();
    void SetSelectorsQuietly(const std::function<void()>& set);
    void SaveReport();
    void PrintReport();
    void ShowPages();
    void LayOutMorePages();
    void StopPages();
    void UpdatePageActions();
    void SaveLayout();
    void RestoreLayout();

    TVariables& m_variables;
    TdmDataManager& m_data;
    QList<TReportInfo> m_reports;
    int m_index = 0;
    TReportInfo m_current;
    std::unique_ptr<TArticlesSummary> m_summary;
    std::optional<TBuiltReport> m_built;
    std::unique_ptr<TReportDocument> m_document;
    std::unique_ptr<TReportPages> m_pages;  // the document's sheets shown, laid out as they are read
    QTimer* m_pagesTimer = nullptr;
    bool m_quiet = false;
    bool m_showing = false;

    QMainWindow* m_bars = nullptr;  // holds the two toolbars and the pages (bmReports)
    QToolBar* m_reportBar = nullptr;
    QToolBar* m_filterBar = nullptr;
    QToolBar* m_pageBar = nullptr;
    QAction* aSaveReport = nullptr;
    QAction* aPrintReport = nullptr;
    QComboBox* cbReportType = nullptr;
    QLabel* lblRange = nullptr;
    QComboBox* cbRange = nullptr;
    QList<QAction*> m_rangeGroup;
    TDateEdit* deDate = nullptr;
    QList<QAction*> m_dateGroup;
    TDateEdit* deFrom = nullptr;
    TDateEdit* deTo = nullptr;
    QList<QAction*> m_periodGroup;
    TLookupCombo* cbUser = nullptr;
    QList<QAction*> m_userGroup;
    TReportPageView* m_preview = nullptr;
    QAction* aFirstPage = nullptr;
    QAction* aPrevPage = nullptr;
    QAction* aNextPage = nullptr;
    QAction* aLastPage = nullptr;
    QLabel* lblPage = nullptr;
    QProgressBar* m_pagesProgress = nullptr;
    QAction* m_pagesProgressShown = nullptr;  // the bar's place on the tool bar
    QAction* aZoomIn = nullptr;
    QAction* aZoomOut = nullptr;
    QAction* aFitWidth = nullptr;
    QAction* aFitPage = nullptr;
};

// The one report preview of the program (created with the main window), or null.
extern TfrmReportPreview* frmReportPreview;
