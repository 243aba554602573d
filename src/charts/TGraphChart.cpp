/*
 * Turns a graph's points into a styled QChart and writes charts, or anything else that can be
 * painted, to PNG, SVG or PDF. Build makes the bare titled chart first and hands it to a helper
 * chosen by the graph's kind, which adds the series and whatever axes and legend it needs.
 * WriteChart lays a chart out in a scene of its own and passes the rendering to WritePicture as a
 * callback, so the file formats are dealt with in one place. No state is kept between calls.
 */
#include "charts/TGraphChart.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPieSlice>
#include <QSaveFile>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QSvgGenerator>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

const QString kOther = QStringLiteral("Прочее");
// A pie keeps at most this many slices of its own; the smaller ones, and any below the
// share, go into "Прочее".
constexpr int kPieSlices = 12;
// A fraction of the positive total, compared inclusively: of 1000, a slice of 20 still stands
// alone and one of 19 is small.
constexpr double kPieSmallShare = 0.02;

const QColor kPieColors[] = {QColor(0xE0, 0x30, 0x30), QColor(0x30, 0x80, 0xE0), QColor(0x40, 0xB0, 0x40),
                             QColor(0xF0, 0xB0, 0x20), QColor(0x90, 0x50, 0xC0), QColor(0x20, 0xB0, 0xB0),
                             QColor(0xF0, 0x70, 0x20), QColor(0xA0, 0x70, 0x40), QColor(0xE0, 0x60, 0xA0),
                             QColor(0x60, 0x70, 0x80), QColor(0xB0, 0xC0, 0x30), QColor(0x30, 0x50, 0x90)};
const QColor kBarColors[] = {QColor(0x2E, 0xA0, 0x3C), QColor(0xD0, 0x40, 0x30), QColor(0x30, 0x70, 0xD0)};

// A fresh chart in the designed look: silver-to-white background, pale yellow plot area.
QChart* NewChart(const QString& title) {
    // Created without a parent, so it belongs to whoever receives it.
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
    // The title is shown as rich text. Escaping has to come first: done after the replacement, it
    // would turn the line-break tags into visible text.
    chart->setTitle(title.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    chart->legend()->setVisible(false);
    // Axis numbers and bar labels as the rest of the program writes them: 1 234 567,5.
    chart->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // The locale set above affects the numbers only while this is on.
    chart->setLocalizeNumbers(true);
    return chart;
}

// Sorts the positive points by falling value, keeps the leading ones and sums the tail into one
// slice. If no point is positive, the series stays empty.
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
    // Because the values fall, the first one below the share ends the kept part. For 50, 30, 15,
    // 3, 1, 1 the limit is 2, so four are kept and the last two become a remainder of 2.
    double other = 0;
    qsizetype kept = 0;
    while (kept < qsizetype(slices.size()) && kept < kPieSlices &&
           slices[size_t(kept)].value >= total * kPieSmallShare)
        ++kept;
    // For 60, 39, 1 this keeps all three. It also applies past the count limit: 13 equal slices
    // stop at 12 and are lifted to 13, the last one reusing the first colour.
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
        // The remainder was appended last, so its address tells it from a real category that
        // happens to have the same name.
        const bool rest = other > 0 && &point == &slices.back();
        slice->setColor(rest ? QColor(0xA0, 0xA0, 0xA0) : kPieColors[colour++ % std::size(kPieColors)]);
        slice->setBorderColor(Qt::white);
        slice->setLabelVisible(true);
        slice->setLabelArmLengthFactor(0.12);
    }
    // A second pass, because a slice's percentage is final only once all slices are in the series.
    // Until then each label holds the bare name, which is read back here.
    for (QPieSlice* slice : series->slices())
        slice->setLabel(
            QStringLiteral("%1: %2 %")
                .arg(slice->label(), QLocale(QLocale::Russian).toString(slice->percentage() * 100, 'f', 1)));
    chart->addSeries(series);
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignRight);
    // The legend names the categories alone, the labels give the percent.
    int i = 0;
    // Markers exist only after addSeries and come in slice order, so the index matches slices.
    // They would otherwise repeat the percent labels.
    for (QLegendMarker* marker : chart->legend()->markers(series))
        marker->setLabel(slices[size_t(i++)].name);
}

// Labels of the horizontal axis for points in order: about a dozen shown for long series.
QCategoryAxis* PointAxis(const std::vector<TGraphPoint>& points) {
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Integer division: up to 23 points give step 1 and every label, 30 give step 2 and 15 labels,
    // 100 give step 8 and 13 labels.
    const int step = std::max(1, int(points.size() / 12));
    for (size_t i = 0; i < points.size(); i += size_t(step))
        axis->append(points[i].name, double(i));
    // A single point would give a range of zero width, hence the minimum of 1. The points must not
    // be empty, or size() - 1 would wrap around; Build returns before that.
    axis->setRange(0, std::max(1.0, double(points.size() - 1)));
    axis->setLabelsAngle(points.size() > 12 ? -45 : 0);
    return axis;
}

QValueAxis* ValueAxis() {
    auto* axis = new QValueAxis;
    axis->setLabelFormat(QStringLiteral("%.0f"));
    return axis;
}

// Draws one stacked bar per distinct name and one set per distinct series, both in order of first
// appearance. Points sharing name and series are added together.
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
    // Decided by each set's total, with zero counting as up; the order of first appearance
    // survives within both halves.
    std::stable_partition(setNames.begin(), setNames.end(),
                          [&setTotals](const QString& name) { return setTotals[name] >= 0; });
    auto* series = new QStackedBarSeries(chart);
    series->setObjectName(QStringLiteral("BarSeries"));
    series->setBarWidth(0.8);
    series->setLabelsVisible(categories.size() <= 40);
    series->setLabelsFormat(QStringLiteral("@value"));
    // Counts significant digits; the default of 6 is too few for sums in the millions.
    series->setLabelsPrecision(12);
    // A label says whole roubles once sums run into thousands (kopecks would only crowd the
    // bars), roubles and kopecks below that.
    double largest = 0;
    for (const TGraphPoint& point : points)
        largest = std::max(largest, std::abs(point.value));
    // Rounding factor for the values below: with 1, 1234.56 becomes 1235; with 100, 99.456 becomes
    // 99.46. The largest single point decides, not the summed bars.
    const double unit = largest >= 1000 ? 1 : 100;
    for (qsizetype s = 0; s < setNames.size(); ++s) {
        // An unnamed series takes the chart's title as its name.
        auto* set = new QBarSet(setNames.at(s).isEmpty() ? chart->title() : setNames.at(s));
        // Every set needs a value for each category, in the same order, since bars are matched by
        // position; a missing pair stays 0.
        QList<qreal> values(categories.size(), 0.0);
        for (const TGraphPoint& point : points)
            if (point.series == setNames.at(s))
                values[categoryIndex[point.name]] += point.value;
        for (qreal& value : values)
            value = std::round(value * unit) / unit;
        set->append(values);
        // The colour follows the position after the partition and starts over at the fourth set.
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
    // Comes after the series is attached, because it rounds the range the axis has by then.
    y->applyNiceNumbers();
    chart->legend()->setVisible(setNames.size() > 1);  // several sets need their names
    chart->legend()->setAlignment(Qt::AlignBottom);
}

// Plots values against their index, so points stand evenly spaced whatever their names say. Any
// kind other than Line and Point is drawn as an area.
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
        // The line only outlines the area and is not added to the chart itself, so its parent is
        // what frees it.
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
    // Starting both at 0 keeps the zero line in view: values 200 to 500 give 0 to 500, and -50 to
    // -10 give -50 to 0. If all are zero, the range becomes 0 to 1.
    double low = 0, high = 0;
    for (const TGraphPoint& point : points) {
        low = std::min(low, point.value);
        high = std::max(high, point.value);
    }
    y->setRange(low, high > low ? high : low + 1);
    y->applyNiceNumbers();
    // Points stand clear of the edges; so does a line or area of one point alone.
    if (kind == TGraphKind::Point || points.size() == 1)
        x->setRange(-0.5, double(points.size()) - 0.5);
}

}  // namespace

namespace TGraphChart {

QChart* Empty(const QString& title) {
    return NewChart(title);
}

// The caller owns the returned chart. Without points it has a title but no series or axes.
QChart* Build(const TGraphInfo& graph, const std::vector<TGraphPoint>& points) {
    QChart* chart = NewChart(graph.Title);
    if (points.empty())
        return chart;
    switch (graph.Kind()) {
        case TGraphKind::Pie:
            AddPie(chart, points);
            break;
        case TGraphKind::Bar:
            AddBars(chart, points);
            break;
        default:
            AddXY(chart, points, graph.Kind());
            break;
    }
    return chart;
}

// Goes by the last suffix in any letter case, so "plan.PNG" passes and a name without a suffix
// does not.
bool IsPictureFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("png") || suffix == QLatin1String("svg") || suffix == QLatin1String("pdf");
}

// Calls paint with a painter and the rectangle to fill, whose units differ by format. Returns
// false for another suffix or on a failure to open, paint or save.
bool WritePicture(const QString& path, const QSize& size, const QString& title,
                  const std::function<void(QPainter&, const QRectF&)>& paint) {
    if (!IsPictureFile(path))
        return false;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Writes go to a temporary file that replaces the target only on commit, so a failed attempt
    // leaves an existing picture as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool saved = false;
    if (suffix == QLatin1String("png")) {
        // Twice the size each way for sharpness: 800 by 600 gives 1600 by 1200 pixels, and paint
        // gets that larger rectangle.
        QImage image(size * 2, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, QRectF(QPointF(0, 0), QSizeF(size * 2)));
        painter.end();
        saved = image.save(&file, "PNG");
    } else if (suffix == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(title);
        QPainter painter;
        saved = painter.begin(&svg);
        if (saved) {
            painter.setRenderHint(QPainter::Antialiasing);
            paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
            saved = painter.end();
        }
    } else {
        QPdfWriter pdf(&file);
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setTitle(title);
        QPainter painter;
        saved = painter.begin(&pdf);
        if (saved) {
            painter.setRenderHint(QPainter::Antialiasing);
            // The size argument plays no part here: the page decides, and its width and height are
            // read after the orientation is set.
            paint(painter, QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())));
            saved = painter.end();
        }
    }
    return saved && file.commit();
}

// Resizes the chart and takes it out of any scene it was in; afterwards it belongs to no scene and
// the caller owns it.
bool WriteChart(QChart* chart, const QString& path, const QSize& size, const QString& title) {
    QGraphicsScene scene;
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    scene.setSceneRect(chart->geometry());
    const bool saved = WritePicture(path, size, title, [&scene](QPainter& painter, const QRectF& target) {
        scene.render(&painter, target, scene.sceneRect());
    });
    // The scene deletes the items it still holds when it goes out of scope, so the chart has to
    // leave it first.
    scene.removeItem(chart);
    return saved;
}

}  // namespace TGraphChart
