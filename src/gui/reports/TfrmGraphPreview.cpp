/*
 * Shows a chart built from a definition in the program's "graphs" folder, with a tool bar whose
 * selectors redraw it. ShowGraph reloads the definitions, SelectGraph fills the selectors,
 * BuildGraph reads them back, fetches the points and swaps the chart, and the window opens only if
 * there are points. A user's change of a selector leads to Rebuild, while changes made by the code
 * go through SetQuietly, whose m_quiet flag holds the handlers back. Saving and printing draw the
 * view as it stands and do nothing while m_points is empty.
 */
#include "gui/reports/TfrmGraphPreview.h"

#include "charts/TGraphChart.h"
#include "core/app/AppInfo.h"
#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbError.h"
#include "gui/support/TBarsLayout.h"
#include "gui/support/TErrorHandler.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TWaitCursor.h"
#include "gui/widgets/TDateEdit.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

TfrmGraphPreview* frmGraphPreview = nullptr;

namespace {

const char kNoData[] = "Данные для формирования графика отсутствуют!";
// Where the tool bar's place is kept.
const QString kBarsKey = QStringLiteral("TfrmGraphPreview/frmGraphPreview/bmGraphs");

// The chart's view: a chart first appears whole at once; zooming with the mouse (drag a
// rectangle, right click to zoom out) is animated.
class TGraphView : public QChartView {
public:
    using QChartView::QChartView;

protected:
    // The animation option belongs to the chart, not the view. BuildGraph puts in a new chart each
    // time, so the option is set on every press, before the base class starts the zoom.
    void mousePressEvent(QMouseEvent* event) override {
        if (chart())
            chart()->setAnimationOptions(QChart::GridAxisAnimations);
        QChartView::mousePressEvent(event);
    }
};

}  // namespace

// The order matters: TBarsLayout::Restore needs the tool bar to exist, and LoadGraphs fills
// cbGraphType, which CreateToolbar makes. No points are read here; the view starts with an empty
// chart.
TfrmGraphPreview::TfrmGraphPreview(TVariables& variables, TdmDataManager& dataManager, QWidget* parent)
    : TtplOkCancelForm(parent), m_variables(variables), m_data(dataManager) {
    setObjectName(QStringLiteral("frmGraphPreview"));
    setWindowTitle(QStringLiteral("Просмотр"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    OkButton()->hide();
    CancelButton()->setText(QStringLiteral("Закрыть"));
    resize(1000, 700);

    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    m_bars = new QMainWindow(ClientArea());
    m_bars->setWindowFlags(Qt::Widget);  // a main window is made a window of its own: here it is a part
    m_bars->setObjectName(QStringLiteral("bmGraphs"));
    layout->addWidget(m_bars);
    m_view = new TGraphView(TGraphChart::Empty(QString()), m_bars);
    m_view->setObjectName(QStringLiteral("dbcGraph"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setRubberBand(QChartView::RectangleRubberBand);  // drag to zoom in, right click to zoom out
    m_bars->setCentralWidget(m_view);
    CreateToolbar();
    TBarsLayout::Restore(*m_bars, m_variables.UserKey().subKey(kBarsKey));
    LoadGraphs();
}

// The layout is saved here as well as in done, for a window destroyed without being closed through
// it. m_bars is a child widget, deleted only by the base class destructor, so it is still alive;
// m_variables must outlive this window.
TfrmGraphPreview::~TfrmGraphPreview() {
    TBarsLayout::Save(*m_bars, m_variables.UserKey().subKey(kBarsKey));
    if (frmGraphPreview == this)
        frmGraphPreview = nullptr;
}

// The view owns the chart, and BuildGraph and done delete it when they put in another, so callers
// must not keep the pointer.
QChart* TfrmGraphPreview::Chart() const {
    return m_view->chart();
}

void TfrmGraphPreview::CreateToolbar() {
    m_graphBar = m_bars->addToolBar(QStringLiteral("График"));
    m_graphBar->setObjectName(QStringLiteral("tbGraph"));
    m_graphBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    aSaveGraph =
        m_graphBar->addAction(QIcon(QStringLiteral(":/icons/save.svg")), QStringLiteral("Сохранить..."));
    aSaveGraph->setObjectName(QStringLiteral("aSaveGraph"));
    aSaveGraph->setShortcut(QKeySequence::Save);
    aPrintGraph = m_graphBar->addAction(
        QIcon::fromTheme(QStringLiteral("document-print"), QIcon(QStringLiteral(":/main/report.svg"))),
        QStringLiteral("Печать..."));
    aPrintGraph->setObjectName(QStringLiteral("aPrintGraph"));
    aPrintGraph->setShortcut(QKeySequence::Print);
    // A tool button drops the "..." of an action's text: the buttons say it, as the menus do.
    aSaveGraph->setIconText(aSaveGraph->text());
    aPrintGraph->setIconText(aPrintGraph->text());
    connect(aSaveGraph, &QAction::triggered, this, &TfrmGraphPreview::SaveGraph);
    connect(aPrintGraph, &QAction::triggered, this, &TfrmGraphPreview::PrintGraph);
    m_graphBar->addSeparator();
    m_graphBar->addWidget(new QLabel(QStringLiteral("Тип "), m_graphBar));
    cbGraphType = new QComboBox(m_graphBar);
    cbGraphType->setObjectName(QStringLiteral("cbGraphType"));
    cbGraphType->setMinimumWidth(220);
    m_graphBar->addWidget(cbGraphType);
    connect(cbGraphType, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The combo box has one entry per element of m_graphs in the same order, so its index
        // serves for both. An index of -1 means no entry is selected.
        if (m_quiet || index < 0 || index >= m_graphs.size())
            return;
        // m_index goes first because ShowSelectors and Rebuild both look up the graph by it. The
        // period and the user chosen stay as they are; the range list is refilled for the new
        // graph.
        m_index = index;
        ShowSelectors();
        Rebuild();
    });
    m_graphBar->addSeparator();
    m_graphBar->addWidget(new QLabel(QStringLiteral(" с "), m_graphBar));
    deFrom = new TDateEdit(m_graphBar);
    deFrom->setObjectName(QStringLiteral("deFrom"));
    m_graphBar->addWidget(deFrom);
    m_graphBar->addWidget(new QLabel(QStringLiteral(" по "), m_graphBar));
    deTo = new TDateEdit(m_graphBar);
    deTo->setObjectName(QStringLiteral("deTo"));
    m_graphBar->addWidget(deTo);
    for (TDateEdit* edit : {deFrom, deTo})
        connect(edit, &TDateEdit::dateEdited, this, [this] {
            if (!m_quiet)
                Rebuild();
        });
    // A widget in a tool bar is shown or hidden through the action that addWidget returns, so
    // these are collected for ShowSelectors to switch as a group, separator and label included.
    m_userGroup.append(m_graphBar->addSeparator());
    m_userGroup.append(m_graphBar->addWidget(new QLabel(QStringLiteral(" Пользователь "), m_graphBar)));
    cbUser = new QComboBox(m_graphBar);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    cbUser->setMaxVisibleItems(7);
    cbUser->setMinimumWidth(140);
    m_userGroup.append(m_graphBar->addWidget(cbUser));
    connect(cbUser, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_quiet)
            Rebuild();
    });
    m_rangeGroup.append(m_graphBar->addSeparator());
    m_rangeGroup.append(m_graphBar->addWidget(new QLabel(QStringLiteral(" Диапазон "), m_graphBar)));
    cbRange = new QComboBox(m_graphBar);
    cbRange->setObjectName(QStringLiteral("cbRange"));
    cbRange->setMinimumWidth(160);
    cbRange->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_rangeGroup.append(m_graphBar->addWidget(cbRange));
    connect(cbRange, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_quiet)
            Rebuild();
    });
}

// On failure the list and the combo box end up empty. m_index is 0 even then, so code that uses it
// must first make sure that m_graphs has elements, as BuildGraph does.
void TfrmGraphPreview::LoadGraphs() {
    try {
        m_graphs = TGraphData::Load(m_variables.AppPath() + QStringLiteral("graphs"));
    } catch (const TReportError& error) {
        m_graphs.clear();
        TMessageBox::Warning(error.Message(), kApplicationTitle, this);
    }
    m_index = 0;
    SetQuietly([this] {
        cbGraphType->clear();
        // A graph without a title is listed by its file name rather than left out, which would
        // shift the indexes.
        for (const TGraphInfo& graph : std::as_const(m_graphs))
            cbGraphType->addItem(graph.Title.isEmpty() ? graph.FileName : graph.Title);
    });
}

// The former value is put back rather than false, so a quiet call within another does not let the
// handlers loose before the outer one ends.
void TfrmGraphPreview::SetQuietly(const std::function<void()>& set) {
    const bool quiet = m_quiet;
    m_quiet = true;
    set();
    m_quiet = quiet;
}

// Sets the period and refills the user list, which goes back to its first entry. All of it is done
// quietly, as each change would otherwise rebuild the chart.
void TfrmGraphPreview::FillPeriod() {
    // The earliest and latest dates as the operations stand now.
    m_data.RefreshOperationDates();
    const TSession& session = m_variables.Session();
    const TReportParameters period = TGraphData::Period(session.PeriodFrom(), session.PeriodTo(),
                                                        m_data.GetMinDate(), m_data.GetMaxDate());
    SetQuietly([&] {
        deFrom->setNullableDate(period.minDate);
        deTo->setNullableDate(period.maxDate);
        cbUser->clear();
        // The first entry carries no ID; the others keep theirs as item data. BuildGraph relies on
        // this, taking an index above 0 as one user.
        cbUser->addItem(QStringLiteral("(все)"));
        DbStatement users =
            m_data.Connection().prepare(QStringLiteral("SELECT ID, NAME FROM USERS ORDER BY NAME"));
        while (users.next())
            cbUser->addItem(users.text(1), users.int64(0));
        cbUser->setCurrentIndex(0);
    });
}

// m_index must be a valid index into m_graphs. The user group depends on the session, the range
// group on the graph's definition.
void TfrmGraphPreview::ShowSelectors() {
    const TGraphInfo& graph = m_graphs.at(m_index);
    for (QAction* action : std::as_const(m_userGroup))
        action->setVisible(m_variables.Session().IsAdmin());
    for (QAction* action : std::as_const(m_rangeGroup))
        action->setVisible(graph.Selectors.SelectRange);
    SetQuietly([&] {
        // Needed when the graph was chosen by SelectGraph and not in the combo box itself.
        cbGraphType->setCurrentIndex(m_index);
        cbRange->clear();
        // This leaves only the lambda, so SetQuietly still restores the flag.
        if (!graph.Selectors.SelectRange)
            return;
        // Added before the query, so if that fails the list still has this entry and the graph can
        // be built without a range.
        cbRange->addItem(QStringLiteral("(все)"));
        try {
            cbRange->addItems(TReportQuery::RangeEntries(m_data.Connection(), graph.Selectors));
        } catch (const TReportError& error) {
            TMessageBox::Warning(error.Message(), kApplicationTitle, this);
        } catch (...) {
            TErrorHandler::Instance()->HandleException();
        }
        cbRange->setCurrentIndex(0);
    });
}

// Prepares the selectors but does not build the chart; that is left to the caller. When it returns
// false, nothing has been changed.
bool TfrmGraphPreview::SelectGraph(int index) {
    if (index < 0 || index >= m_graphs.size() || !m_data.IsOpen())
        return false;
    m_index = index;
    FillPeriod();
    ShowSelectors();
    return true;
}

void TfrmGraphPreview::ShowGraph(const QString& fileName) {
    if (!m_data.IsOpen())
        return;
    LoadGraphs();  // definitions may have been added or changed beside the program
    const int index = TGraphData::FindByFile(m_graphs, fileName);
    if (index < 0) {
        TMessageBox::Warning(QStringLiteral("Не найдено описание графика «%1» в папке graphs программы. "
                                            "Переустановите программу.")
                                 .arg(fileName),
                             kApplicationTitle, this);
        return;
    }
    // When BuildGraph returns false after SelectGraph has succeeded, the user has already been
    // told why, so the window just does not open.
    if (SelectGraph(index) && BuildGraph())
        exec();
}

// The result is dropped: the window is open already, and stays open with an empty chart if the new
// choice has no points.
void TfrmGraphPreview::Rebuild() {
    BuildGraph();
}

// Returns true only when the chart has points. A refused period returns early and leaves the
// former chart and points in place; a failure after that, or an empty result, shows an empty chart
// and turns off saving and printing.
bool TfrmGraphPreview::BuildGraph() {
    if (m_graphs.isEmpty() || !m_data.IsOpen())
        return false;
    const TGraphInfo& graph = m_graphs.at(m_index);
    const TSession& session = m_variables.Session();
    TReportParameters parameters;
    parameters.minDate = deFrom->nullableDate();
    parameters.maxDate = deTo->nullableDate();
    parameters.userId = session.UserId();
    parameters.isAdmin = session.IsAdmin();
    // Index 0 leaves the administrator's own ID with isAdmin true. An entry with ID 7 gives userId
    // 7 and isAdmin false.
    if (session.IsAdmin() && cbUser->currentIndex() > 0) {
        // An administrator looking at one user's graph sees it as that user would.
        parameters.userId = cbUser->currentData().toInt();
        parameters.isAdmin = false;
    }
    if (!parameters.minDate.isValid() || !parameters.maxDate.isValid()) {
        TMessageBox::Warning(QStringLiteral("Укажите обе даты периода графика («с» и «по»)."),
                             kApplicationTitle, this);
        return false;
    }
    // Equal dates pass, making a period of one day.
    if (parameters.minDate > parameters.maxDate) {
        TMessageBox::Warning(QStringLiteral("Дата «с» позже даты «по». Исправьте период графика."),
                             kApplicationTitle, this);
        return false;
    }
    // No value means no restriction by range, which is kept apart from an entry whose text is
    // empty.
    std::optional<QString> range;
    if (graph.Selectors.SelectRange && cbRange->currentIndex() > 0)
        range = cbRange->currentText();

    // Cleared first, so that points of the former graph cannot remain beside a chart they do not
    // belong to.
    m_points.clear();
    QChart* chart = nullptr;
    bool failed = false;
    try {
        // Lives inside the try block, so the cursor is back to normal before a handler shows its
        // message.
        TWaitCursor wait;
        m_points = TGraphData::Points(m_data.Connection(), m_variables.AppPath() + QStringLiteral("graphs"),
                                      graph, parameters, range);
        chart = TGraphChart::Build(graph, m_points);
    } catch (const TReportError& error) {
        m_points.clear();
        failed = true;
        TMessageBox::Warning(error.Message(), kApplicationTitle, this);
    } catch (...) {
        m_points.clear();
        failed = true;
        TErrorHandler::Instance()->HandleException();
    }
    if (!chart)
        chart = TGraphChart::Empty(graph.Title);
    // The new chart replaces the old one whole: no series, axis or legend setting stays.
    QChart* old = m_view->chart();
    // setChart hands the former chart back to the caller, so it is deleted here, and only after
    // the view has let go of it.
    m_view->setChart(chart);
    delete old;
    aSaveGraph->setEnabled(!m_points.empty());
    aPrintGraph->setEnabled(!m_points.empty());
    if (m_points.empty()) {
        // After a failure the user has had a message already; a second one about missing data
        // would mislead.
        if (!failed)
            TMessageBox::Warning(QString::fromUtf8(kNoData), kApplicationTitle, this);
        return false;
    }
    return true;
}

// The window object can be shown again: the definitions and selectors stay, while the points and
// the chart are dropped. The view gets an empty chart, not none, so there is always one for the
// next BuildGraph to replace.
void TfrmGraphPreview::done(int result) {
    TBarsLayout::Save(*m_bars, m_variables.UserKey().subKey(kBarsKey));
    // The points go with the window; the next showing builds the chart again.
    m_points.clear();
    QChart* old = m_view->chart();
    m_view->setChart(TGraphChart::Empty(QString()));
    delete old;
    TtplOkCancelForm::done(result);
}

// Used for both files and paper. It draws what the viewport shows, zoom included, and keeps the
// proportions: a view of 1000 by 600 fills 3000 by 1800 of a target of 3000 by 3000.
void TfrmGraphPreview::Render(QPainter& painter, const QRectF& target) {
    painter.setRenderHint(QPainter::Antialiasing);
    m_view->render(&painter, target, m_view->viewport()->rect());
}

bool TfrmGraphPreview::SaveTo(const QString& path) {
    if (m_points.empty())
        return false;
    if (!TGraphChart::IsPictureFile(path)) {
        TMessageBox::Warning(QStringLiteral("График можно сохранить в PNG, SVG или PDF: укажите имя файла с "
                                            "одним из этих расширений."),
                             kApplicationTitle, this);
        return false;
    }
    // Each side is raised to its minimum separately: a view of 700 by 800 gives 900 by 800.
    const QSize size = m_view->viewport()->size().expandedTo(QSize(900, 600));
    bool saved = false;
    {
        // The inner block ends the wait cursor before the warning below can appear.
        TWaitCursor wait;
        saved = TGraphChart::WritePicture(
            path, size, m_graphs.value(m_index).Title,
            [this](QPainter& painter, const QRectF& target) { Render(painter, target); });
    }
    if (!saved)
        TMessageBox::Warning(
            QStringLiteral("Не удалось записать файл «%1». Выберите другую папку или имя файла.")
                .arg(QDir::toNativeSeparators(path)),
            kApplicationTitle, this);
    return saved;
}

void TfrmGraphPreview::SaveGraph() {
    if (m_points.empty())
        return;
    TFileDialog::Options options;
    options.caption = QStringLiteral("Сохранить график");
    options.filter = QStringLiteral("Рисунок PNG (*.png);;Рисунок SVG (*.svg);;Документ PDF (*.pdf)");
    options.defaultSuffix = QStringLiteral("png");
    options.suffixFromFilter = true;
    // An empty path means that no file was chosen. The extension is checked in SaveTo, which also
    // tells the user of a failure, so its result is not needed here.
    const QString path = TFileDialog::ChooseSaveFile(options, this).fileName;
    if (!path.isEmpty())
        SaveTo(path);
}

void TfrmGraphPreview::PrintGraph() {
    if (m_points.empty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_graphs.value(m_index).Title);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать графика"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Set only after the dialog has closed, so the user chooses a printer with the normal cursor.
    TWaitCursor wait;
    QPainter painter;
    if (!painter.begin(&printer)) {
        TMessageBox::Warning(QStringLiteral("Не удалось начать печать. Проверьте принтер."),
                             kApplicationTitle, this);
        return;
    }
    // The painter's origin is already the corner of the printable area, so the rectangle is moved
    // to start at zero. One at (100, 100) sized 6800 by 4700 becomes (0, 0) with the same size;
    // unmoved, the margins would count twice.
    Render(painter, printer.pageLayout()
                        .paintRectPixels(printer.resolution())
                        .translated(-printer.pageLayout().paintRectPixels(printer.resolution()).topLeft()));
    painter.end();
}
