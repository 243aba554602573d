#pragma once

#include "core/reports/TGraphInfo.h"

#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QChart;
class QPainter;

// The chart of a graph definition in the program's look: pie, stacked bars, line, points or
// area, numbers written the Russian way (thousands apart, decimal comma).
namespace TGraphChart {

// A chart with a title and nothing drawn yet.
QChart* Empty(const QString& title);

// The chart of the points in the definition's kind. Without points it is Empty.
QChart* Build(const TGraphInfo& graph, const std::vector<TGraphPoint>& points);

// Whether a picture can be written under this name (.png, .svg or .pdf).
bool IsPictureFile(const QString& path);

// Writes a picture of the given size (in pixels; a PNG has twice as many, a PDF is a
// landscape page) by the file's extension, under a temporary name that takes the real one
// when complete. paint draws into the target rectangle. False when the file could not be
// written or the extension is none of the three.
bool WritePicture(const QString& path, const QSize& size, const QString& title,
                  const std::function<void(QPainter&, const QRectF&)>& paint);

// Writes the chart alone (no window shows it): the chart is laid out at the given size. The
// chart is left as it was given, owned by the caller.
bool WriteChart(QChart* chart, const QString& path, const QSize& size, const QString& title);

}  // namespace TGraphChart
