#pragma once

#include "core/db/DbConnection.h"
#include "core/db/DbTypes.h"
#include "core/reports/TReportInfo.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// A report that cannot be built, with the message the user sees (what is wrong and what to
// do about it).
struct TReportError : std::runtime_error {
    explicit TReportError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// The values a report's statement may name as :MinDate, :MaxDate, :UserId and :IsAdmin (in
// any case). Dates are passed as date-times: the first bound at the start of its day, the
// last at its end, so that "CDATE BETWEEN :MinDate AND :MaxDate" takes both whole days.
struct TReportParameters {
    QDate minDate;
    QDate maxDate;
    int userId = 0;
    bool isAdmin = false;
};

struct TReportColumn {
    QString name;
    DbTypes::ColumnKind kind = DbTypes::ColumnKind::Unknown;  // from the declared type
};

// The rows a report's statement returned, values typed as DbStatement::value gives them.
struct TReportRows {
    std::vector<TReportColumn> columns;
    std::vector<QVariantList> rows;
    int ColumnIndex(const QString& name) const;  // without regard to case; -1 when absent
};

// Whose statement runs: messages name a report or a graph.
enum class TQuerySource { Report, Graph };

namespace TReportQuery {

// The text of a statement or layout file beside the definitions: Windows-1251, or UTF-8
// when it starts with the UTF-8 mark.
QString ReadText(const QString& path, const QString& what);

// Runs a statement from a definition file. It must only read: a statement that would
// change the file is refused before it runs. When rangeEntry is given, only the rows whose
// rangeField equals it (as text) are kept. progress gets the rows read so far and may
// cancel (false): nothing is returned then.
std::optional<TReportRows> Run(DbConnection& connection, const QString& sql,
                               const TReportParameters& parameters, const QString& rangeField = QString(),
                               const std::optional<QString>& rangeEntry = std::nullopt,
                               const std::function<bool(qsizetype rows)>& progress = {},
                               TQuerySource source = TQuerySource::Report);

// The entries of a definition's range list, in the order its source gives them (duplicates
// kept), without the leading "(все)".
QStringList RangeEntries(DbConnection& connection, const TReportInfo& report);

// Prepares a statement of a definition file for reading only (see Run).
DbStatement PrepareReading(DbConnection& connection, const QString& sql,
                           TQuerySource source = TQuerySource::Report);

}  // namespace TReportQuery
