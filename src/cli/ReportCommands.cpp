// Reports without a window: the list of report titles, and one report written to a file.
#include "cli/CliCommand.h"
#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/reports/TReportBuilder.h"
#include "core/reports/TReportDocument.h"

#include <QDir>

namespace {

// As with the graphs folder, AppPath() has to end with a separator for this to name a subfolder.
QString ReportsFolder(const CliContext& ctx) {
    return ctx.variables->AppPath() + QStringLiteral("reports");
}

// Works on the arguments alone. Whether the title exists is found out in Report, which loads the
// definitions.
void CheckReport(const CliContext& ctx) {
    if (ctx.args.positional.size() > 1)
        throw CliFailure(QStringLiteral("report takes no argument after FILE"));
    if (ctx.args.value(QStringLiteral("title")).isEmpty())
        throw CliFailure(QStringLiteral("option --title is required"));
    const QString out = ctx.args.value(QStringLiteral("out"));
    if (out.isEmpty())
        throw CliFailure(QStringLiteral("option --out is required"));
    // Report dereferences FormatOf(out) without a test of its own, so this refusal is what
    // guarantees that a format is there.
    if (!TReportDocument::FormatOf(out))
        throw CliFailure(QStringLiteral("--out must end in .pdf, .html, .odt, .xlsx or .csv"));
    const QDate from = OptionDate(ctx, QStringLiteral("from"));
    const QDate to = OptionDate(ctx, QStringLiteral("to"));
    if (from.isValid() && to.isValid() && from > to)
        throw CliFailure(QStringLiteral("--from is after --to"));
    // The date itself is not needed here; the call lets OptionDate refuse a bad value within the
    // check.
    OptionDate(ctx, QStringLiteral("date"));
}

// Finds the report by title, fills a request from the options with the database and session as
// fallbacks, builds the report and saves it in the format the extension names.
int Report(CliContext& ctx) {
    const QList<TReportInfo> reports = TReportDefinitions::Load(ReportsFolder(ctx));
    const QString title = ctx.args.value(QStringLiteral("title"));
    // A negative index means no such title and must be ruled out before at(index) below.
    const int index = TReportDefinitions::FindReport(reports, title);
    if (index < 0)
        throw CliFailure(
            QStringLiteral("no report titled \"%1\" (velunor-cli reports FILE lists them)").arg(title));
    const TSession& session = ctx.variables->Session();
    TReportRequest request;
    request.folder = ReportsFolder(ctx);
    request.report = reports.at(index);
    // The period: as given, else the whole span of the operations.
    request.parameters.minDate = OptionDate(ctx, QStringLiteral("from"));
    request.parameters.maxDate = OptionDate(ctx, QStringLiteral("to"));
    // The bounds are filled one by one, so --from 2024-03-01 alone runs from that day to the last
    // operation.
    if (!request.parameters.minDate.isValid())
        request.parameters.minDate = ctx.data->GetMinDate();
    if (!request.parameters.maxDate.isValid())
        request.parameters.maxDate = ctx.data->GetMaxDate();
    // CheckReport compares the dates only when both are given. A lone --from 2025-01-01 with the
    // last operation on 2024-12-31 is caught here.
    if (request.parameters.minDate > request.parameters.maxDate)
        throw CliFailure(QStringLiteral("the period ends before it starts"));
    // Without --user the command runs as an administrator; a report for one user is then
    // the first user's.
    request.parameters.userId =
        ctx.args.has(QStringLiteral("user"))
            ? session.UserId()
            : ctx.data->Connection().scalar(QStringLiteral("SELECT MIN(ID) FROM USERS")).toInt();
    request.parameters.isAdmin = session.IsAdmin();
    const QDate date = OptionDate(ctx, QStringLiteral("date"));
    // --date replaces the session's work date for this report only; the session is not changed.
    request.workDate = date.isValid() ? date : session.WorkDate();
    request.mainCurrency = ctx.data->GetMainCurrency().ShortTitle;
    request.userName = session.UserName();
    // A range goes into the request only if the report has SelectRange; for other reports the
    // option has no effect.
    if (ctx.args.has(QStringLiteral("range")) && request.report.SelectRange)
        request.range = ctx.args.value(QStringLiteral("range"));

    TArticlesSummary summary(ctx.data->Connection());
    try {
        const std::optional<TBuiltReport> built =
            TReportBuilder::Build(ctx.data->Connection(), summary, request);
        const QString out = ctx.args.value(QStringLiteral("out"));
        const TReportDocument document(built->html, built->layout.PageLayout(), request.report.Title);
        // Save gets pointers into built, which therefore has to outlive the call.
        document.Save(out, *TReportDocument::FormatOf(out), &built->rows, &built->layout);
        // Tested after Save, so an empty report leaves its file behind and the command still
        // fails. The graph command does the opposite and writes nothing when there are no points.
        if (built->Empty())
            throw CliFailure(QStringLiteral("the report has no rows for this period (the file was written)"));
        *ctx.out << built->rows.rows.size() << " rows\n";
    } catch (const TReportError& error) {
        throw CliFailure(error.Message());
    }
    return 0;
}

// The titles come from the same list that Report searches, so a printed line can be given to
// --title as it stands.
int Reports(CliContext& ctx) {
    for (const TReportInfo& report : TReportDefinitions::Load(ReportsFolder(ctx)))
        *ctx.out << report.Title << '\n';
    return 0;
}

}  // namespace

// The reports command takes no options and has no check function; report has its check beside it,
// and its option set must list what both functions read.
std::vector<CliCommand> ReportCliCommands() {
    return {
        {QStringLiteral("report"),
         QStringLiteral(
             "report FILE --title T [--from D] [--to D] [--date D] [--user ID] [--range TEXT] --out F   "
             "writes the report as .pdf, .html, .odt, .xlsx or .csv (by the extension)"),
         {QStringLiteral("title"), QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("date"),
          QStringLiteral("user"), QStringLiteral("range"), QStringLiteral("out")},
         {},
         true,
         &Report,
         false,  // reading never writes
         &CheckReport},
        {QStringLiteral("reports"),
         QStringLiteral("reports FILE   lists the report titles"),
         {},
         {},
         true,
         &Reports,
         true,
         nullptr},
    };
}
