/*
 * Turns the chosen report and selector values into a document, shows its sheets while later ones
 * are still being laid out, and saves or prints it. BuildReport gathers the selectors into a
 * request, keeps the result in m_built, makes m_document from it and hands over to ShowPages. That
 * lays out the first sheets into m_pages at once; a timer then calls LayOutMorePages for the rest.
 * The view works on m_pages and m_pages is made from m_document, so StopPages has to run before
 * the document is dropped. Code that sets selectors does so under m_quiet, or each change would
 * start a build.
 */
#include "gui/reports/TfrmReportPreview.h"

#include "core/app/AppInfo.h"
#include "core/app/TRegistryKey.h"
#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbError.h"
#include "gui/reports/TReportPageView.h"
#include "gui/support/TBarsLayout.h"
#include "gui/support/TErrorHandler.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TWaitCursor.h"
#include "gui/widgets/TDateEdit.h"
#include "gui/widgets/TLookupCombo.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

TfrmReportPreview* frmReportPreview = nullptr;

namespace {

// Where the tool bars' places are kept.
const QString kBarsKey = QStringLiteral("TfrmReportPreview/frmReportPreview/bmReports");

// From this many rows a report is laid out only when the user asks for it.
constexpr size_t kLongReportRows = 20000;

// The preview lays its pages out at the resolution of a saved PDF: the same sheets.
constexpr int kPagesDpi = 300;

// Kept as UTF-8 bytes, so it has to go through QString::fromUtf8 before it is shown.
const char kNoData[] = "Данные для формирования отчета отсутствуют! Возможно, неверно указан период времени.";

// Returns the separator's action so that it can join a selector group and be hidden together with
// the fields beside it.
QAction* Separator(QToolBar* bar) {
    return bar->addSeparator();
}

}  // namespace

// The order matters. The view and the timer must exist before CreateToolbars, which connects
// buttons to the view and ends in UpdatePageActions, and the bars must exist before RestoreLayout
// can put them in their places.
TfrmReportPreview::TfrmReportPreview(TVariables& variables, TdmDataManager& dataManager, QWidget* parent)
    : TtplOkCancelForm(parent), m_variables(variables), m_data(dataManager) {
    setObjectName(QStringLiteral("frmReportPreview"));
    setWindowTitle(QStringLiteral("Просмотр"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    OkButton()->hide();
    resize(1040, 740);

    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    m_bars = new QMainWindow(ClientArea());
    m_bars->setWindowFlags(Qt::Widget);  // a main window is made a window of its own: here it is a part
    m_bars->setObjectName(QStringLiteral("bmReports"));
    layout->addWidget(m_bars);
    m_preview = new TReportPageView(m_bars);
    m_preview->setObjectName(QStringLiteral("pvReport"));
    m_bars->setCentralWidget(m_preview);
    connect(m_preview, &TReportPageView::CurrentPageChanged, this, &TfrmReportPreview::UpdatePageActions);
    m_pagesTimer = new QTimer(this);
    // An interval of 0 makes the timer fire whenever the event loop has dealt with what is
    // waiting, so layout goes on in the gaps between user input.
    m_pagesTimer->setInterval(0);
    connect(m_pagesTimer, &QTimer::timeout, this, &TfrmReportPreview::LayOutMorePages);
    CreateToolbars();
    RestoreLayout();
    LoadReports();
}

// The view is a child widget and is destroyed by the base class after m_pages has gone, so
// StopPages takes the sheets away from it first. The layout is saved while the bars still exist.
// The global pointer is cleared only if it points to this form.
TfrmReportPreview::~TfrmReportPreview() {
    StopPages();
    SaveLayout();
    if (frmReportPreview == this)
        frmReportPreview = nullptr;
}

void TfrmReportPreview::CreateToolbars() {
    m_reportBar = m_bars->addToolBar(QStringLiteral("Отчет"));
    m_reportBar->setObjectName(QStringLiteral("tbReport"));
    aSaveReport =
        m_reportBar->addAction(QIcon(QStringLiteral(":/icons/save.svg")), QStringLiteral("Сохранить..."));
    aSaveReport->setObjectName(QStringLiteral("aSaveReport"));
    aSaveReport->setShortcut(QKeySequence::Save);
    aPrintReport = m_reportBar->addAction(
        QIcon::fromTheme(QStringLiteral("document-print"), QIcon(QStringLiteral(":/main/report.svg"))),
        QStringLiteral("Печать..."));
    aPrintReport->setObjectName(QStringLiteral("aPrintReport"));
    aPrintReport->setShortcut(QKeySequence::Print);
    // A tool button drops the "..." of an action's text: the buttons say it, as the menus do.
    aSaveReport->setIconText(aSaveReport->text());
    aPrintReport->setIconText(aPrintReport->text());
    m_reportBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(aSaveReport, &QAction::triggered, this, &TfrmReportPreview::SaveReport);
    connect(aPrintReport, &QAction::triggered, this, &TfrmReportPreview::PrintReport);
    Separator(m_reportBar);
    m_reportBar->addWidget(new QLabel(QStringLiteral("Тип отчета "), m_reportBar));
    cbReportType = new QComboBox(m_reportBar);
    cbReportType->setObjectName(QStringLiteral("cbReportType"));
    cbReportType->setFixedWidth(245);
    m_reportBar->addWidget(cbReportType);
    // The combo reports index -1 when it is cleared, hence the check. SelectReport runs before
    // BuildReport because it sets m_current and puts the range list back to its unfiltered entry,
    // and the build reads both.
    connect(cbReportType, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_quiet || index < 0)
            return;
        SelectReport(index);
        BuildReport();
    });
    // The groups hold actions, not widgets: a widget placed on a tool bar is shown or hidden
    // through the action that addWidget returns. SelectReport switches a whole group at once,
    // separator and caption included.
    m_rangeGroup.append(Separator(m_reportBar));
    lblRange = new QLabel(QStringLiteral("Диапазон "), m_reportBar);
    lblRange->setObjectName(QStringLiteral("lblRange"));
    m_rangeGroup.append(m_reportBar->addWidget(lblRange));
    cbRange = new QComboBox(m_reportBar);
    cbRange->setObjectName(QStringLiteral("cbRange"));
    cbRange->setMinimumWidth(160);
    cbRange->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_rangeGroup.append(m_reportBar->addWidget(cbRange));
    connect(cbRange, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_quiet)
            BuildReport();
    });

    // Pages: first, previous, "Страница N из M", next, last, zoom (placed after the filters).
    m_pageBar = new QToolBar(QStringLiteral("Страницы"), m_bars);
    m_pageBar->setObjectName(QStringLiteral("tbPages"));
    aFirstPage = m_pageBar->addAction(style()->standardIcon(QStyle::SP_MediaSkipBackward), QString());
    aFirstPage->setObjectName(QStringLiteral("aFirstPage"));
    aFirstPage->setToolTip(QStringLiteral("Первая страница"));
    aPrevPage = m_pageBar->addAction(style()->standardIcon(QStyle::SP_MediaSeekBackward), QString());
    aPrevPage->setObjectName(QStringLiteral("aPrevPage"));
    aPrevPage->setToolTip(QStringLiteral("Предыдущая страница"));
    // UpdatePageActions disables this action on the first page, and a disabled action's shortcut
    // does not fire, so the key cannot ask for page 0.
    aPrevPage->setShortcut(QKeySequence(Qt::Key_PageUp));
    lblPage = new QLabel(m_pageBar);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    lblPage->setContentsMargins(6, 0, 6, 0);
    // As wide as its longest text: the buttons after it do not move under the mouse.
    lblPage->setMinimumWidth(
        lblPage->fontMetrics().horizontalAdvance(QStringLiteral("Страница 8888 из 8888…")) + 12);
    lblPage->setAlignment(Qt::AlignCenter);
    m_pageBar->addWidget(lblPage);
    aNextPage = m_pageBar->addAction(style()->standardIcon(QStyle::SP_MediaSeekForward), QString());
    aNextPage->setObjectName(QStringLiteral("aNextPage"));
    aNextPage->setToolTip(QStringLiteral("Следующая страница"));
    aNextPage->setShortcut(QKeySequence(Qt::Key_PageDown));
    aLastPage = m_pageBar->addAction(style()->standardIcon(QStyle::SP_MediaSkipForward), QString());
    aLastPage->setObjectName(QStringLiteral("aLastPage"));
    aLastPage->setToolTip(QStringLiteral("Последняя страница"));
    aZoomOut = m_pageBar->addAction(QStringLiteral("−"));
    aZoomOut->setObjectName(QStringLiteral("aZoomOut"));
    aZoomOut->setToolTip(QStringLiteral("Уменьшить"));
    aZoomOut->setShortcut(QKeySequence::ZoomOut);
    aZoomIn = m_pageBar->addAction(QStringLiteral("+"));
    aZoomIn->setObjectName(QStringLiteral("aZoomIn"));
    aZoomIn->setToolTip(QStringLiteral("Увеличить"));
    aZoomIn->setShortcut(QKeySequence::ZoomIn);
    aFitWidth = m_pageBar->addAction(QStringLiteral("По ширине"));
    aFitWidth->setObjectName(QStringLiteral("aFitWidth"));
    aFitPage = m_pageBar->addAction(QStringLiteral("Целиком"));
    aFitPage->setToolTip(QStringLiteral("Страница целиком"));
    aFitPage->setObjectName(QStringLiteral("aFitPage"));
    // How far the later sheets are laid out, while they are (last: nothing moves when it goes).
    m_pagesProgress = new QProgressBar(m_pageBar);
    m_pagesProgress->setObjectName(QStringLiteral("pbPages"));
    m_pagesProgress->setMaximumWidth(90);
    m_pagesProgress->setMaximumHeight(14);
    m_pagesProgress->setTextVisible(false);
    m_pagesProgress->setToolTip(QStringLiteral("Подсчет страниц отчета"));
    m_pagesProgressShown = m_pageBar->addWidget(m_pagesProgress);
    m_pagesProgressShown->setVisible(false);
    connect(aFirstPage, &QAction::triggered, this, [this] { m_preview->SetCurrentPage(1); });
    connect(aPrevPage, &QAction::triggered, this,
            [this] { m_preview->SetCurrentPage(m_preview->CurrentPage() - 1); });
    connect(aNextPage, &QAction::triggered, this,
            [this] { m_preview->SetCurrentPage(m_preview->CurrentPage() + 1); });
    // While sheets are still being laid out, this goes to the last one ready so far, not to the
    // end of the report.
    connect(aLastPage, &QAction::triggered, this,
            [this] { m_preview->SetCurrentPage(m_preview->PageCount()); });
    connect(aZoomIn, &QAction::triggered, m_preview, &TReportPageView::ZoomIn);
    connect(aZoomOut, &QAction::triggered, m_preview, &TReportPageView::ZoomOut);
    connect(aFitWidth, &QAction::triggered, m_preview, &TReportPageView::FitToWidth);
    connect(aFitPage, &QAction::triggered, m_preview, &TReportPageView::FitInView);

    // The break starts a second row. The filter bar is added to it first and the page bar after
    // it, which is why m_pageBar is created above but added only further down.
    m_bars->addToolBarBreak();
    m_filterBar = m_bars->addToolBar(QStringLiteral("Фильтр"));
    m_filterBar->setObjectName(QStringLiteral("tbFilter"));
    m_dateGroup.append(m_filterBar->addWidget(new QLabel(QStringLiteral("Дата "), m_filterBar)));
    deDate = new TDateEdit(m_filterBar);
    deDate->setObjectName(QStringLiteral("deDate"));
    m_dateGroup.append(m_filterBar->addWidget(deDate));
    m_periodGroup.append(Separator(m_filterBar));
    m_periodGroup.append(m_filterBar->addWidget(new QLabel(QStringLiteral(" с "), m_filterBar)));
    deFrom = new TDateEdit(m_filterBar);
    deFrom->setObjectName(QStringLiteral("deFrom"));
    m_periodGroup.append(m_filterBar->addWidget(deFrom));
    m_periodGroup.append(m_filterBar->addWidget(new QLabel(QStringLiteral(" по "), m_filterBar)));
    deTo = new TDateEdit(m_filterBar);
    deTo->setObjectName(QStringLiteral("deTo"));
    m_periodGroup.append(m_filterBar->addWidget(deTo));
    for (TDateEdit* edit : {deDate, deFrom, deTo})
        connect(edit, &TDateEdit::dateEdited, this, [this] {
            if (!m_quiet)
                BuildReport();
        });
    m_userGroup.append(Separator(m_filterBar));
    m_userGroup.append(m_filterBar->addWidget(new QLabel(QStringLiteral(" Пользователь "), m_filterBar)));
    cbUser = new TLookupCombo(m_filterBar);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    cbUser->setMaxVisibleItems(7);
    cbUser->setMinimumWidth(140);
    m_userGroup.append(m_filterBar->addWidget(cbUser));
    m_bars->addToolBar(m_pageBar);
    connect(cbUser, &TLookupCombo::keyEdited, this, [this] {
        if (!m_quiet)
            BuildReport();
    });
    // Sets the starting state: with no document and no sheets, the page label is empty and the
    // page, save and print buttons are disabled.
    UpdatePageActions();
}

// If reading fails, the list is left empty and the user is warned; ShowReport and BuildReport then
// do nothing. The choice goes back to the first report, and value(0) gives a default TReportInfo
// for an empty list. The type combo is not refilled here but in FillSelectors, at the next
// showing.
void TfrmReportPreview::LoadReports() {
    try {
        m_reports = TReportDefinitions::Load(m_variables.AppPath() + QStringLiteral("reports"));
    } catch (const std::exception& error) {
        m_reports.clear();
        TMessageBox::Warning(QString::fromStdString(error.what()), kApplicationTitle, this);
    }
    m_index = 0;
    m_current = m_reports.value(0);
}

int TfrmReportPreview::FindReport(const QString& title) const {
    return TReportDefinitions::FindReport(m_reports, title);
}

// The report is selected before exec because showEvent fills the type combo from m_index and
// queues the build, which uses m_current. A title that is not found gives a negative index and so
// falls back to report 0.
void TfrmReportPreview::ShowReport(const QString& title) {
    if (m_reports.isEmpty() || !m_data.IsOpen())
        return;
    const int found = FindReport(title);
    SelectReport(found < 0 ? 0 : found);
    exec();
}

// Restores the earlier value of m_quiet rather than setting false, so a nested call does not
// switch the handlers back on while an outer one is still setting fields.
void TfrmReportPreview::SetSelectorsQuietly(const std::function<void()>& set) {
    const bool quiet = m_quiet;
    m_quiet = true;
    set();
    m_quiet = quiet;
}

// Sets up the selectors for one definition but builds nothing; the caller does that or leaves it
// to showEvent. An index outside the list is ignored and the current report stays.
void TfrmReportPreview::SelectReport(int index) {
    if (index < 0 || index >= m_reports.size())
        return;
    m_index = index;
    m_current = m_reports.at(index);
    auto showGroup = [](const QList<QAction*>& group, bool shown) {
        for (QAction* action : group) {
            action->setVisible(shown);
            action->setEnabled(shown);
        }
    };
    showGroup(m_dateGroup, m_current.SelectDate);
    showGroup(m_periodGroup, m_current.SelectPeriod);
    showGroup(m_rangeGroup, m_current.SelectRange);
    // The user selector needs both a report that asks for it and an administrator. BuildReport
    // checks for the administrator again when it picks the user id, so hiding the field is not the
    // only guard.
    showGroup(m_userGroup, m_current.SelectUser && m_variables.Session().IsAdmin());
    lblRange->setText((m_current.RangeTitle.isEmpty() ? QStringLiteral("Диапазон") : m_current.RangeTitle) +
                      QLatin1Char(' '));
    SetSelectorsQuietly([this] {
        cbRange->clear();
        // A report without a range leaves the combo empty with index -1, which BuildReport reads
        // as no range, just like index 0.
        if (!m_current.SelectRange)
            return;
        cbRange->addItem(QStringLiteral("(все)"));
        // If the entries cannot be read, the user is told and the combo keeps just its "(все)"
        // entry, so the report can still be built unfiltered.
        try {
            cbRange->addItems(TReportQuery::RangeEntries(m_data.Connection(), m_current));
        } catch (const TReportError& error) {
            TMessageBox::Warning(error.Message(), kApplicationTitle, this);
        } catch (...) {
            TErrorHandler::Instance()->HandleException();
        }
        cbRange->setCurrentIndex(0);  // unfiltered until the user chooses an entry
    });
    SetSelectorsQuietly([this] {
        // Before the first showing the combo is still empty and has no entry to select;
        // FillSelectors sets the index later. The counts also differ when LoadReports has since
        // read a list of another length.
        if (cbReportType->count() == m_reports.size())
            cbReportType->setCurrentIndex(m_index);
    });
}

// Runs once per showing and takes the values of the main session afresh, so selector changes made
// in an earlier showing are not kept.
void TfrmReportPreview::FillSelectors() {
    SetSelectorsQuietly([this] {
        cbReportType->clear();
        for (const TReportInfo& report : std::as_const(m_reports))
            cbReportType->addItem(report.Title);
        cbReportType->setCurrentIndex(m_index);
        const TSession& session = m_variables.Session();
        deDate->setNullableDate(session.WorkDate());
        QDate from = session.PeriodFrom();
        QDate to = session.PeriodTo();
        // One missing bound replaces both. With a start of 1 March and no end, the period runs
        // from the earliest to the latest date in the data, not from 1 March.
        if (!from.isValid() || !to.isValid()) {
            from = m_data.GetMinDate();
            to = m_data.GetMaxDate();
        }
        deFrom->setNullableDate(from);
        deTo->setNullableDate(to);
        cbUser->setQuery(&m_data.Connection(), QStringLiteral("SELECT ID, NAME FROM USERS ORDER BY NAME"));
        cbUser->reload();
        cbUser->setCurrentKey(session.UserId());
        cbUser->setEnabled(session.IsAdmin());
    });
}

void TfrmReportPreview::showEvent(QShowEvent* event) {
    TtplOkCancelForm::showEvent(event);
    // A show event can come again while the dialog is open, for instance when its window is
    // restored. m_showing keeps that from resetting the selectors and building again; done clears
    // it for the next showing.
    if (m_showing)
        return;
    m_showing = true;
    if (!m_summary)
        m_summary = std::make_unique<TArticlesSummary>(m_data.Connection());
    FillSelectors();
    // Built once the window is on the screen, so that the progress has a window to stand over.
    QTimer::singleShot(0, this, [this] {
        // The dialog may have been closed before the queued call runs; building then would fill
        // memory that done has just released.
        if (isVisible())
            BuildReport();
    });
}

void TfrmReportPreview::done(int result) {
    m_showing = false;
    // The report is built again when the preview is shown again: its memory goes now.
    StopPages();
    m_document.reset();
    m_built.reset();
    SaveLayout();
    TtplOkCancelForm::done(result);
}

// The request is filled and its period checked before anything shown is dropped, so a wrong period
// leaves the earlier report on the screen. After that point the old report is gone, and a
// cancelled or failed build leaves the preview empty.
void TfrmReportPreview::BuildReport() {
    if (m_reports.isEmpty() || !m_data.IsOpen())
        return;
    // Needed here as well as in showEvent, because BuildReport is public and can be called before
    // the preview is shown.
    if (!m_summary)
        m_summary = std::make_unique<TArticlesSummary>(m_data.Connection());
    const TSession& session = m_variables.Session();
    TReportRequest request;
    request.folder = m_variables.AppPath() + QStringLiteral("reports");
    request.report = m_current;
    request.parameters.minDate = deFrom->nullableDate();
    request.parameters.maxDate = deTo->nullableDate();
    request.parameters.isAdmin = session.IsAdmin();
    const QVariant chosenUser = cbUser->currentKey();
    // An administrator gets the user chosen in the combo, or their own id when none is chosen.
    // Anyone else gets their own id whatever the combo holds.
    request.parameters.userId =
        session.IsAdmin() && chosenUser.isValid() ? chosenUser.toInt() : session.UserId();
    request.workDate = deDate->nullableDate().isValid() ? deDate->nullableDate() : session.WorkDate();
    request.mainCurrency = m_data.GetMainCurrency().ShortTitle;
    request.userName = cbUser->currentText().isEmpty() ? session.UserName() : cbUser->currentText();
    // Index 0 is "(все)" and -1 an empty list, so both leave the range unset. With the entries
    // "(все)", "A", "B", index 1 sends "A".
    if (m_current.SelectRange && cbRange->currentIndex() > 0)
        request.range = cbRange->currentText();
    // Both dates are required even when the report hides the period fields: the hidden fields
    // still hold the values from FillSelectors or a later edit, and those go into the request.
    if (!request.parameters.minDate.isValid() || !request.parameters.maxDate.isValid()) {
        TMessageBox::Warning(QStringLiteral("Укажите обе даты периода отчета («с» и «по»)."),
                             kApplicationTitle, this);
        return;
    }
    if (request.parameters.minDate > request.parameters.maxDate) {
        TMessageBox::Warning(QStringLiteral("Дата «с» позже даты «по». Исправьте период отчета."),
                             kApplicationTitle, this);
        return;
    }

    StopPages();
    m_built.reset();
    m_document.reset();
    // A range of 0 to 0 shows a busy bar until the builder reports a total.
    QProgressDialog progress(QStringLiteral("Подготовка данных..."), QStringLiteral("Отмена"), 0, 0, this);
    progress.setWindowTitle(QStringLiteral("Отчет"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    // With automatic reset and close, the dialog would hide itself as soon as the value reached
    // the maximum, even if the builder had more to do and another message to show.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    try {
        TWaitCursor wait;
        std::optional<TBuiltReport> built =
            TReportBuilder::Build(m_data.Connection(), *m_summary, request,
                                  [&progress](qsizetype done, qsizetype total, const QString& message) {
                                      if (progress.labelText() != message)
                                          progress.setLabelText(message);
                                      // The dialog counts in int, so a total of 3,000,000,000
                                      // becomes INT_MAX, 2,147,483,647. A total of 0 keeps the
                                      // busy bar and sets no value.
                                      progress.setMaximum(int(std::min<qsizetype>(total, INT_MAX)));
                                      if (total > 0)
                                          progress.setValue(int(std::min<qsizetype>(done, total)));
                                      // Lets the dialog repaint without taking clicks or keys
                                      // here. As the dialog is modal, its setValue handles events
                                      // too, and a click on "Отмена" can arrive there.
                                      QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                      return !progress.wasCanceled();
                                  });
        progress.close();
        // An empty result ends the build without a message. StopPages and the resets above have
        // already emptied the preview, so only the buttons and the label need refreshing.
        if (!built) {
            UpdatePageActions();
            return;
        }
        m_built = std::move(built);
        m_document =
            std::make_unique<TReportDocument>(m_built->html, m_built->layout.PageLayout(), m_current.Title);
    } catch (const TReportError& error) {
        progress.close();
        UpdatePageActions();
        TMessageBox::Warning(error.Message(), kApplicationTitle, this);
        return;
    } catch (...) {
        progress.close();
        UpdatePageActions();
        TErrorHandler::Instance()->HandleException();
        return;
    }
    if (m_built->Empty())
        TMessageBox::Warning(QString::fromUtf8(kNoData), kApplicationTitle, this);
    // Exactly 20,000 rows pass without a question; 20,001 ask. By now the rows are built and just
    // the layout is still to come. On refusal both results are dropped, and ShowPages finds no
    // document and merely updates the buttons.
    if (m_built->rows.rows.size() > kLongReportRows &&
        !TMessageBox::Confirm(
            QStringLiteral("В отчете %1 строк: это сотни страниц. Первые появятся сразу, остальные "
                           "будут готовы через несколько минут. Подготовить отчет? Чтобы он был "
                           "короче, выберите период поменьше или диапазон.")
                .arg(QLocale(QLocale::Russian).toString(qlonglong(m_built->rows.rows.size()))),
            kApplicationTitle, this)) {
        m_built.reset();
        m_document.reset();
    }
    ShowPages();
}

// Expects that StopPages has run, as BuildReport does, so that the view holds no earlier sheets
// when m_pages is replaced.
void TfrmReportPreview::ShowPages() {
    if (!m_document) {
        UpdatePageActions();
        return;
    }
    // The first sheets are laid out at once and shown at the top; the rest follow while the
    // user reads them.
    {
        TWaitCursor wait;
        m_pages = std::make_unique<TReportPages>(*m_document, kPagesDpi);
        // One part need not complete a sheet, so the loop goes on until there is a first sheet or
        // no part is left.
        while (m_pages->Count() == 0 && m_pages->LayOutNext()) {
        }
    }
    m_preview->SetPages(m_pages.get());
    if (m_preview->isVisible())
        m_preview->viewport()->repaint();  // on the screen before the rest is laid out
    if (!m_pages->Complete())
        m_pagesTimer->start();
    UpdatePageActions();
}

// The time is checked after a part is done, so each call handles at least one if any is left, and
// a slow part can overrun the 40 ms. With parts of 15 ms it stops after the third, at 45 ms.
void TfrmReportPreview::LayOutMorePages() {
    // Parts are laid out for a moment at a time: the user's clicks and keys are answered
    // in between.
    QElapsedTimer moment;
    moment.start();
    bool more = false;
    while (m_pages && m_pages->LayOutNext()) {
        more = true;
        if (moment.elapsed() >= 40)
            break;
    }
    if (!more) {
        m_pagesTimer->stop();
        return;
    }
    // Stopping here saves one more timer call that would find nothing to do. The view is told of
    // the new sheets first, then the label and buttons are brought up to date.
    if (m_pages->Complete())
        m_pagesTimer->stop();
    m_preview->PagesChanged();
    UpdatePageActions();
}

// The view lets go of the sheets before they are destroyed, and the timer is stopped so that it
// does not keep firing with nothing to lay out. Calling it with no sheets does no harm.
void TfrmReportPreview::StopPages() {
    m_pagesTimer->stop();
    m_preview->SetPages(nullptr);
    m_pages.reset();
}

int TfrmReportPreview::PageCount() const {
    return m_pages ? m_pages->Count() : 0;
}

// Having no sheets counts as complete. UpdatePageActions relies on this: it uses m_pages without a
// null check only when the answer is false.
bool TfrmReportPreview::PagesComplete() const {
    return !m_pages || m_pages->Complete();
}

void TfrmReportPreview::UpdatePageActions() {
    const int pages = PageCount();
    const int page = m_preview->CurrentPage();
    const bool counting = !PagesComplete();
    // While the later sheets are laid out, the count is of those so far.
    lblPage->setText(pages == 0 ? QString()
                     : counting ? QStringLiteral("Страница %1 из %2…").arg(page).arg(pages)
                                : QStringLiteral("Страница %1 из %2").arg(page).arg(pages));
    m_pagesProgressShown->setVisible(counting);
    if (counting) {
        m_pagesProgress->setMaximum(int(m_pages->Parts()));
        m_pagesProgress->setValue(int(m_pages->PartsLaidOut()));
    }
    // On page 5 of 5 the next and last buttons are off. If layout is still running and a sixth
    // sheet arrives, LayOutMorePages calls this again and they come back on.
    aFirstPage->setEnabled(pages > 1 && page > 1);
    aPrevPage->setEnabled(pages > 1 && page > 1);
    aNextPage->setEnabled(pages > 1 && page < pages);
    aLastPage->setEnabled(pages > 1 && page < pages);
    // Saving and printing work from m_document, not from m_pages, so they are available while
    // later sheets are still being laid out.
    aSaveReport->setEnabled(m_document != nullptr);
    aPrintReport->setEnabled(m_document != nullptr);
}

// Without a built report it returns false and shows no message. The format is settled from the
// file name before anything is written, so an unknown extension creates no file. Save is given the
// rows and layout from m_built besides the document, which is why both must exist.
bool TfrmReportPreview::SaveTo(const QString& path) {
    if (!m_document || !m_built)
        return false;
    const std::optional<TReportDocument::Format> format = TReportDocument::FormatOf(path);
    if (!format) {
        TMessageBox::Warning(
            QStringLiteral("Отчет можно сохранить в PDF, HTML, ODT, XLSX или CSV: укажите имя файла "
                           "с одним из этих расширений."),
            kApplicationTitle, this);
        return false;
    }
    try {
        TWaitCursor wait;
        m_document->Save(path, *format, &m_built->rows, &m_built->layout);
        return true;
    } catch (const TReportError& error) {
        TMessageBox::Warning(error.Message(), kApplicationTitle, this);
    } catch (...) {
        TErrorHandler::Instance()->HandleException();
    }
    return false;
}

void TfrmReportPreview::SaveReport() {
    if (!m_document)
        return;
    TFileDialog::Options options;
    options.caption = QStringLiteral("Сохранить отчет");
    options.filter = QStringLiteral(
        "Документ PDF (*.pdf);;Веб-страница (*.html);;Документ OpenDocument (*.odt);;Книга Excel (*.xlsx);;"
        "Таблица CSV (*.csv)");
    options.defaultSuffix = QStringLiteral("pdf");
    options.suffixFromFilter = true;
    const QString path = TFileDialog::ChooseSaveFile(options, this).fileName;
    // An empty path means that no file was chosen, and nothing is saved. SaveTo tells the user
    // about failures itself, so its result is not needed here.
    if (!path.isEmpty())
        SaveTo(path);
}

void TfrmReportPreview::PrintReport() {
    if (!m_document)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_current.Title);
    // Set before the dialog opens, so that it starts with the report's own paper size, orientation
    // and margins.
    printer.setPageLayout(m_document->PageLayout());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать отчета"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    TWaitCursor wait;
    m_document->Print(printer);
}

// Goes through the global Variables, not m_variables, and does nothing when that is null. It runs
// both when the dialog closes and when the form is destroyed, under the same key that
// RestoreLayout reads.
void TfrmReportPreview::SaveLayout() {
    if (Variables)
        TBarsLayout::Save(*m_bars, Variables->UserKey().subKey(kBarsKey));
}

void TfrmReportPreview::RestoreLayout() {
    if (Variables)
        TBarsLayout::Restore(*m_bars, Variables->UserKey().subKey(kBarsKey));
}
