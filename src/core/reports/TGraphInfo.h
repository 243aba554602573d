#pragma once

#include "core/reports/TReportInfo.h"
#include "core/reports/TReportQuery.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The five kinds of chart a graph definition may ask for.
enum class TGraphKind { Pie, Bar, Line, Point, Area };

// One graph definition (graphs/*.gr): its title, statement file, kind and panel group. The
// selector and range keys are read as for reports ("Диапазон" where SELECT_RANGE asks).
struct TGraphInfo {
    QString FileName;  // the definition's own file name, e.g. "incomings.gr"
    QString Title;
    QString SqlFile;
    QString Type;  // as written; see Kind()
    QString Group;
    TReportInfo Selectors;  // SELECT_* and RANGE_* keys

    // "AREA", "POINT", "BAR" or "LINE" exactly as written; anything else (also "bar") is a pie.
    TGraphKind Kind() const;

    // Reads folder/fileName. Throws TReportError when the file is missing or unreadable.
    static TGraphInfo Read(const QString& folder, const QString& fileName);
};

// One slice, bar or point: the statement's RNAME and RVALUE. A statement may also return
// RSERIES: bars of the same RNAME are then stacked, one bar set per RSERIES value.
struct TGraphPoint {
    QString name;
    double value = 0;
    QString series;
};

namespace TGraphData {

// Every definition of the folder in file-name order.
QList<TGraphInfo> Load(const QString& folder);
int FindByFile(const QList<TGraphInfo>& graphs, const QString& fileName);

// The graph period: each bound is the chosen one when set, else the earliest (or latest)
// operation date.
TReportParameters Period(const QDate& from, const QDate& to, const QDate& minDate, const QDate& maxDate);

// Runs the definition's statement read-only and returns its points in statement order.
// Throws TReportError for a missing statement file, a statement the database refuses or a
// result without RNAME or RVALUE.
std::vector<TGraphPoint> Points(DbConnection& connection, const QString& folder, const TGraphInfo& graph,
                                const TReportParameters& parameters,
                                const std::optional<QString>& rangeEntry = std::nullopt);

// The points as RNAME;RVALUE lines (RNAME;RVALUE;RSERIES when a point has a series): UTF-8,
// semicolons, CRLF, the value with a decimal point. Throws TReportError when the file cannot
// be written.
void WriteCsv(const QString& path, const std::vector<TGraphPoint>& points);

}  // namespace TGraphData
