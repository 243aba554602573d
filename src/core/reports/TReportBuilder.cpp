/*
 * Turns a report request into rows and finished HTML. Build reads the statement and the layout,
 * has the summary made for the same user and period, and then runs the statement and renders its
 * rows. The stages share one progress callback, and a false answer from it ends Build with
 * nothing. Variables supplies the named values the layout gets beside the rows.
 */
#include "core/reports/TReportBuilder.h"

#include <QDir>

namespace TReportBuilder {

namespace {
// An invalid date gives an empty string, so the page shows a blank there.
QString Date(QDate date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}
}  // namespace

// Dates go in as finished text: 1 to 31 January 2024 makes PERIOD "с 01.01.2024 по 31.01.2024".
// PRINTED takes the clock at the call, so two builds of one request can differ.
TReportLayout::Variables Variables(const TReportRequest& request) {
    const TReportParameters& p = request.parameters;
    return {
        {QStringLiteral("TITLE"), request.report.Title},
        {QStringLiteral("MAINCURRENCY"), request.mainCurrency},
        {QStringLiteral("MINDATE"), Date(p.minDate)},
        {QStringLiteral("MAXDATE"), Date(p.maxDate)},
        {QStringLiteral("WORKDATE"), Date(request.workDate)},
        {QStringLiteral("ISADMIN"), p.isAdmin},
        {QStringLiteral("PERIOD"), QStringLiteral("с %1 по %2").arg(Date(p.minDate), Date(p.maxDate))},
        {QStringLiteral("RANGE"), request.range.value_or(QStringLiteral("(все)"))},
        {QStringLiteral("RANGE_TITLE"),
         request.report.RangeTitle.isEmpty() ? QStringLiteral("Диапазон") : request.report.RangeTitle},
        {QStringLiteral("USERNAME"), request.userName},
        {QStringLiteral("PRINTED"),
         QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"))},
    };
}

std::optional<TBuiltReport> Build(DbConnection& connection, TArticlesSummary& summary,
                                  const TReportRequest& request, const Progress& progress) {
    const QDir folder(request.folder);
    if (request.report.SqlFile.isEmpty())
        throw TReportError(QStringLiteral("В описании отчета «%1» не указан файл запроса (SQL=).")
                               .arg(request.report.Title));
    if (request.report.FrfFile.isEmpty())
        throw TReportError(
            QStringLiteral("В описании отчета «%1» не указан файл макета (FRF=).").arg(request.report.Title));
    // Read both files first: a report without its layout is refused before any work.
    const QString sql =
        TReportQuery::ReadText(folder.filePath(request.report.SqlFile), QStringLiteral("запроса отчета"));
    TBuiltReport built{{}, TReportLayout::Read(folder.filePath(request.report.FrfFile)), {}};

    const TArticlesSummary::Request totals{request.parameters.userId, request.parameters.isAdmin,
                                           request.parameters.minDate, request.parameters.maxDate};
    const QString preparing = QStringLiteral("Подготовка данных...");
    // A missing progress function counts as consent: !progress is true and the work goes on.
    if (!summary.Build(totals, [&](qsizetype done, qsizetype total) {
            return !progress || progress(done, total, preparing);
        }))
        return std::nullopt;

    const QString reading = QStringLiteral("Чтение данных отчета...");
    // Unless the report selects by range, both the field and the chosen value are withheld, so a
    // range left in the request filters nothing. Progress gets a total of 0 because only the rows
    // read so far are known.
    std::optional<TReportRows> rows =
        TReportQuery::Run(connection, sql, request.parameters,
                          request.report.SelectRange ? request.report.RangeField : QString(),
                          request.report.SelectRange ? request.range : std::nullopt,
                          [&](qsizetype read) { return !progress || progress(read, 0, reading); });
    if (!rows)
        return std::nullopt;
    built.rows = std::move(*rows);
    // The last point at which the user can cancel, since Render is given no callback.
    if (progress && !progress(0, 0, QStringLiteral("Формирование отчета...")))
        return std::nullopt;
    built.html = built.layout.Render(built.rows, Variables(request));
    return built;
}

}  // namespace TReportBuilder
