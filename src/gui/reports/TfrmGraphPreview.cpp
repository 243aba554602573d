#include "gui/reports/TfrmGraphPreview.h"

#include "core/app/AppInfo.h"
#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbError.h"
#include "gui/support/TErrorHandler.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TWaitCursor.h"
#include "gui/widgets/TDateEdit.h"

#include <QAction>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QSvgGenerator>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <map>

TfrmGraphPreview* frmGraphPreview = nullptr;

namespace {

const char kNoData[] = "Данные для формирования графика отсутствуют!";
const QString kOther = QStringLiteral("Прочее");
// A pie keeps at most this many slices of its own; the smaller ones, and any below the
// share, go into "Прочее".
constexpr int kPieSlices = 12;
constexpr double kPieSmallShare = 0.02;

const QColor kPieColors[] = {QColor(0xE0, 0x30, 0x30), QColor(0x30, 0x80, 0xE0), QColor(0x40, 0xB0, 0x40),
                             QColor(0xF0, 0xB0, 0x20), QColor(0x90, 0x50, 0xC0), QColor(0x20, 0xB0, 0xB0),
                             QColor(0xF0, 0x70, 0x20), QColor(0xA0, 0x70, 0x40), QColor(0xE0, 0x60, 0xA0),
                             QColor(0x60, 0x70, 0x80), QColor(0xB0, 0xC0, 0x30), QColor(0x30, 0x50, 0x90)};
const QColor kBarColors[] = {QColor(0x2E, 0xA0, 0x3C), QColor(0xD0, 0x40, 0x30), QColor(0x30, 0x70, 0xD0)};

// A fresh chart in the designed look: silver-to-white background, pale yellow plot area.
QChart* NewChart(const QString& title) {
    auto* chart = new QChart;
    QLinearGradient background(0, 0, 0, 1);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, QColor(0xC0, 0xC0, 0xC0));
    background.setColorAt(1, Qt::white);
    chart->setBackgroundBrush(background);
    chart->setPlotAreaBackgroundBrush(QColor(0xFF, 0xFC, 0xC4));
    chart->setPlotAreaBackgroundVisible(true);
    QFont font = chart->titleFont();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    chart->setTitleFont(font);
    chart->setTitle(title.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    chart->legend()->setVisible(false);
    return chart;
}

void AddPie(QChart* chart, const std::vector<TGraphPoint>& points) {
    std::vector<TGraphPoint> slices;
    double total = 0;
    for (const TGraphPoint& point : points)
        if (point.value > 0) {  // a pie has no room for nothing or less
            slices.push_back(point);
            total += point.value;
        }
    std::stable_sort(slices.begin(), slices.end(),
                     [](const TGraphPoint& a, const TGraphPoint& b) { return a.value > b.value; });
    double other = 0;
    qsizetype kept = 0;
    while (kept < qsizetype(slices.size()) && kept < kPieSlices &&
           slices[size_t(kept)].value >= total * kPieSmallShare)
        ++kept;
    if (qsizetype(slices.size()) - kept == 1)
        ++kept;  // one small slice shows as itself
    for (size_t i = size_t(kept); i < slices.size(); ++i)
        other += slices[i].value;
    slices.resize(size_t(kept));
    if (other > 0)
        slices.push_back({kOther, other, QString()});

    auto* series = new QPieSeries(chart);
    series->setObjectName(QStringLiteral("PieSeries"));
    series->setPieSize(0.62);
    int colour = 0;
    for (const TGraphPoint& point : slices) {
        QPieSlice* slice = series->append(point.name, point.value);
        const bool rest = other > 0 && &point == &slices.back();
        slice->setColor(rest ? QColor(0xA0, 0xA0, 0xA0) : kPieColors[colour++ % std::size(kPieColors)]);
        slice->setBorderColor(Qt::white);
        slice->setLabelVisible(true);
        slice->setLabelArmLengthFactor(0.12);
    }
    for (QPieSlice* slice : series->slices())
        slice->setLabel(
            QStringLiteral("%1: %2 %")
                .arg(slice->label(), QLocale(QLocale::Russian).toString(slice->percentage() * 100, 'f', 1)));
    chart->addSeries(series);
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignRight);
    // The legend names the categories alone, the labels give the percent.
    int i = 0;
    for (QLegendMarker* marker : chart->legend()->markers(series))
        marker->setLabel(slices[size_t(i++)].name);
}

// Labels of the horizontal axis for points in order: about a dozen shown for long series.
QCategoryAxis* PointAxis(const std::vector<TGraphPoint>& points) {
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const int step = std::max(1, int(points.size() / 12));
    for (size_t i = 0; i < points.size(); i += size_t(step))
        axis->append(points[i].name, double(i));
    axis->setRange(0, std::max(1.0, double(points.size() - 1)));
    axis->setLabelsAngle(points.size() > 12 ? -45 : 0);
    return axis;
}

QValueAxis* ValueAxis() {
    auto* axis = new QValueAxis;
    axis->setLabelFormat(QStringLiteral("%.0f"));
    return axis;
}

void AddBars(QChart* chart, const std::vector<TGraphPoint>& points) {
    QStringList categories;
    std::map<QString, int> categoryIndex;
    QStringList setNames;
    for (const TGraphPoint& point : points) {
        if (categoryIndex.emplace(point.name, int(categories.size())).second)
            categories.append(point.name);
        if (!setNames.contains(point.series))
            setNames.append(point.series);
    }
    // Sets that go up first (green), then those that go down (red).
    std::map<QString, double> setTotals;
    for (const TGraphPoint& point : points)
        setTotals[point.series] += point.value;
    std::stable_partition(setNames.begin(), setNames.end(),
                          [&setTotals](const QString& name) { return setTotals[name] >= 0; });
    auto* series = new QStackedBarSeries(chart);
    series->setObjectName(QStringLiteral("BarSeries"));
    series->setBarWidth(0.8);
    series->setLabelsVisible(categories.size() <= 40);
    series->setLabelsFormat(QStringLiteral("@value"));
    series->setLabelsPrecision(12);
    for (qsizetype s = 0; s < setNames.size(); ++s) {
        auto* set = new QBarSet(setNames.at(s).isEmpty() ? chart->title() : setNames.at(s));
        QList<qreal> values(categories.size(), 0.0);
        for (const TGraphPoint& point : points)
            if (point.series == setNames.at(s))
                values[categoryIndex[point.name]] += point.value;
        for (qreal& value : values)
            value = std::round(value * 100) / 100;  // labels in roubles and kopecks
        set->append(values);
        const QColor colour = kBarColors[size_t(s) % std::size(kBarColors)];
        QLinearGradient gradient(0, 0, 1, 0);
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setColorAt(0, colour.lighter(140));
        gradient.setColorAt(1, colour.darker(110));
        set->setBrush(gradient);
        set->setBorderColor(colour.darker(140));
        set->setLabelColor(Qt::black);
        series->append(set);
    }
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    if (categories.size() > 40) {
        // Too many to read one by one (the period stands in "с" and "по").
        x->setLabelsVisible(false);
    } else {
        x->setLabelsAngle(categories.size() > 12 ? -90 : 0);
    }
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    QValueAxis* y = ValueAxis();
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    y->applyNiceNumbers();
    chart->legend()->setVisible(setNames.size() > 1);  // several sets need their names
    chart->legend()->setAlignment(Qt::AlignBottom);
}

void AddXY(QChart* chart, const std::vector<TGraphPoint>& points, TGraphKind kind) {
    QList<QPointF> xy;
    xy.reserve(qsizetype(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        xy.append(QPointF(double(i), points[i].value));
    QAbstractSeries* attached = nullptr;
    if (kind == TGraphKind::Line) {
        auto* line = new QLineSeries(chart);
        line->setObjectName(QStringLiteral("LineSeries"));
        line->append(xy);
        line->setPen(QPen(QColor(0x20, 0x40, 0xD0), 2));
        line->setPointsVisible(xy.size() < 2);  // one point alone draws no line: show it
        line->setPointLabelsVisible(false);
        attached = line;
    } else if (kind == TGraphKind::Point) {
        auto* scatter = new QScatterSeries(chart);
        scatter->setObjectName(QStringLiteral("PointSeries"));
        scatter->append(xy);
        scatter->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        scatter->setMarkerSize(9);
        scatter->setColor(Qt::white);
        scatter->setBorderColor(QColor(0x40, 0x40, 0x40));
        attached = scatter;
    } else {
        auto* upper = new QLineSeries(chart);
        upper->append(xy);
        auto* area = new QAreaSeries(upper);
        area->setObjectName(QStringLiteral("AreaSeries"));
        area->setColor(QColor(0xFF, 0xE0, 0x30));
        area->setBorderColor(QColor(0xB0, 0x90, 0x00));
        area->setPointsVisible(xy.size() < 2);  // one point alone spans no area: show it
        attached = area;
    }
    attached->setName(chart->title());
    chart->addSeries(attached);
    QCategoryAxis* x = PointAxis(points);
    chart->addAxis(x, Qt::AlignBottom);
    attached->attachAxis(x);
    QValueAxis* y = ValueAxis();
    chart->addAxis(y, Qt::AlignLeft);
    attached->attachAxis(y);
    double low = 0, high = 0;
    for (const TGraphPoint& point : points) {
        low = std::min(low, point.value);
        high = std::max(high, point.value);
    }
    y->setRange(low, high > low ? high : low + 1);
    y->applyNiceNumbers();
    if (kind == TGraphKind::Point)
        x->setRange(-0.5, double(points.size()) - 0.5);
}

// The chart's view: a chart first appears whole at once; zooming with the mouse (drag a
// rectangle, right click to zoom out) is animated.
class TGraphView : public QChartView {
public:
    using QChartView::QChartView;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (chart())
            chart()->setAnimationOptions(QChart::GridAxisAnimations);
        QChartView::mousePressEvent(event);
    }
};

}  // namespace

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
    m_view = new TGraphView(NewChart(QString()), m_bars);
    m_view->setObjectName(QStringLiteral("dbcGraph"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setRubberBand(QChartView::RectangleRubberBand);  // drag to zoom in, right click to zoom out
    m_bars->setCentralWidget(m_view);
    CreateToolbar();
    LoadGraphs();
}

TfrmGraphPreview::~TfrmGraphPreview() {
    if (frmGraphPreview == this)
        frmGraphPreview = nullptr;
}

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
        if (m_quiet || index < 0 || index >= m_graphs.size())
            return;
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
        for (const TGraphInfo& graph : std::as_const(m_graphs))
            cbGraphType->addItem(graph.Title.isEmpty() ? graph.FileName : graph.Title);
    });
}

void TfrmGraphPreview::SetQuietly(const std::function<void()>& set) {
    const bool quiet = m_quiet;
    m_quiet = true;
    set();
    m_quiet = quiet;
}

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
        cbUser->addItem(QStringLiteral("(все)"));
        DbStatement users =
            m_data.Connection().prepare(QStringLiteral("SELECT ID, NAME FROM USERS ORDER BY NAME"));
        while (users.next())
            cbUser->addItem(users.text(1), users.int64(0));
        cbUser->setCurrentIndex(0);
    });
}

void TfrmGraphPreview::ShowSelectors() {
    const TGraphInfo& graph = m_graphs.at(m_index);
    for (QAction* action : std::as_const(m_userGroup))
        action->setVisible(m_variables.Session().IsAdmin());
    for (QAction* action : std::as_const(m_rangeGroup))
        action->setVisible(graph.Selectors.SelectRange);
    SetQuietly([&] {
        cbGraphType->setCurrentIndex(m_index);
        cbRange->clear();
        if (!graph.Selectors.SelectRange)
            return;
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
    if (SelectGraph(index) && BuildGraph())
        exec();
}

void TfrmGraphPreview::Rebuild() {
    BuildGraph();
}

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
    if (parameters.minDate > parameters.maxDate) {
        TMessageBox::Warning(QStringLiteral("Дата «с» позже даты «по». Исправьте период графика."),
                             kApplicationTitle, this);
        return false;
    }
    std::optional<QString> range;
    if (graph.Selectors.SelectRange && cbRange->currentIndex() > 0)
        range = cbRange->currentText();

    m_points.clear();
    QChart* chart = NewChart(graph.Title);
    try {
        TWaitCursor wait;
        m_points = TGraphData::Points(m_data.Connection(), m_variables.AppPath() + QStringLiteral("graphs"),
                                      graph, parameters, range);
        if (!m_points.empty()) {
            switch (graph.Kind()) {
                case TGraphKind::Pie:
                    AddPie(chart, m_points);
                    break;
                case TGraphKind::Bar:
                    AddBars(chart, m_points);
                    break;
                default:
                    AddXY(chart, m_points, graph.Kind());
                    break;
            }
        }
    } catch (const TReportError& error) {
        m_points.clear();
        TMessageBox::Warning(error.Message(), kApplicationTitle, this);
    } catch (...) {
        m_points.clear();
        TErrorHandler::Instance()->HandleException();
    }
    // The new chart replaces the old one whole: no series, axis or legend setting stays.
    QChart* old = m_view->chart();
    m_view->setChart(chart);
    delete old;
    aSaveGraph->setEnabled(!m_points.empty());
    aPrintGraph->setEnabled(!m_points.empty());
    if (m_points.empty()) {
        if (chart->series().isEmpty() && !m_graphs.isEmpty())
            TMessageBox::Warning(QString::fromUtf8(kNoData), kApplicationTitle, this);
        return false;
    }
    return true;
}

void TfrmGraphPreview::done(int result) {
    // The points go with the window; the next showing builds the chart again.
    m_points.clear();
    QChart* old = m_view->chart();
    m_view->setChart(NewChart(QString()));
    delete old;
    TtplOkCancelForm::done(result);
}

void TfrmGraphPreview::Render(QPainter& painter, const QRectF& target) {
    painter.setRenderHint(QPainter::Antialiasing);
    m_view->render(&painter, target, m_view->viewport()->rect());
}

bool TfrmGraphPreview::SaveTo(const QString& path) {
    if (m_points.empty())
        return false;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") && suffix != QLatin1String("pdf")) {
        TMessageBox::Warning(QStringLiteral("График можно сохранить в PNG, SVG или PDF: укажите имя файла с "
                                            "одним из этих расширений."),
                             kApplicationTitle, this);
        return false;
    }
    const QSize size = m_view->viewport()->size().expandedTo(QSize(900, 600));
    // Written under a temporary name and put in place when complete.
    QSaveFile file(path);
    bool saved = file.open(QIODevice::WriteOnly);
    if (saved) {
        TWaitCursor wait;
        if (suffix == QLatin1String("png")) {
            QImage image(size * 2, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            Render(painter, QRectF(QPointF(0, 0), QSizeF(size * 2)));
            painter.end();
            saved = image.save(&file, "PNG");
        } else if (suffix == QLatin1String("svg")) {
            QSvgGenerator svg;
            svg.setOutputDevice(&file);
            svg.setSize(size);
            svg.setViewBox(QRect(QPoint(0, 0), size));
            svg.setTitle(m_graphs.value(m_index).Title);
            QPainter painter;
            saved = painter.begin(&svg);
            if (saved) {
                Render(painter, QRectF(QPointF(0, 0), QSizeF(size)));
                saved = painter.end();
            }
        } else {
            QPdfWriter pdf(&file);
            pdf.setPageOrientation(QPageLayout::Landscape);
            pdf.setTitle(m_graphs.value(m_index).Title);
            QPainter painter;
            saved = painter.begin(&pdf);
            if (saved) {
                Render(painter, QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())));
                saved = painter.end();
            }
        }
        saved = saved && file.commit();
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
    TWaitCursor wait;
    QPainter painter;
    if (!painter.begin(&printer)) {
        TMessageBox::Warning(QStringLiteral("Не удалось начать печать. Проверьте принтер."),
                             kApplicationTitle, this);
        return;
    }
    Render(painter, printer.pageLayout()
                        .paintRectPixels(printer.resolution())
                        .translated(-printer.pageLayout().paintRectPixels(printer.resolution()).topLeft()));
    painter.end();
}
