#pragma once

#include "core/reports/TArticlesSummary.h"
#include "core/reports/TReportInfo.h"
#include "core/reports/TReportLayout.h"
#include "core/reports/TReportQuery.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

// Builds one report from its definition: brings the category summary up to date for the
// period and user, runs the statement with the period, user and rights bound, keeps the
// rows of the chosen range entry, and fills the layout.
struct TReportRequest {
    QString folder;  // the reports folder
    TReportInfo report;
    TReportParameters parameters;
    QDate workDate;
    QString mainCurrency;          // the main currency's short title
    std::optional<QString> range;  // nothing: every row ("(все)")
    QString userName;              // whose report, for the page
};

struct TBuiltReport {
    TReportRows rows;
    TReportLayout layout;
    QString html;
    bool Empty() const { return rows.rows.empty(); }
};

namespace TReportBuilder {

// What a report's page receives besides its rows.
TReportLayout::Variables Variables(const TReportRequest& request);

// Nothing when cancelled through progress (work done, whole, message). Throws TReportError
// (a message for the user) and DbError.
using Progress = std::function<bool(qsizetype done, qsizetype total, const QString& message)>;
std::optional<TBuiltReport> Build(DbConnection& connection, TArticlesSummary& summary,
                                  const TReportRequest& request, const Progress& progress = {});

}  // namespace TReportBuilder
