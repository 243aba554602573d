// Graphs without a window: the list of graph definitions, and one graph's points written to
// a file.
#include "charts/TGraphChart.h"
#include "cli/CliCommand.h"
#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/reports/TGraphInfo.h"

#include <QChart>
#include <QFileInfo>

#include <memory>

namespace {

// Nothing is put between the two parts, so AppPath() has to end with a separator for the result to
// name a subfolder.
QString GraphsFolder(const CliContext& ctx) {
    return ctx.variables->AppPath() + QStringLiteral("graphs");
}

// The suffix is the text after the last dot and case is ignored, so "a.b.CSV" counts as csv.
// CheckGraph and Graph both ask here, which keeps the accepted extension and the chosen writer in
// step.
bool IsCsv(const QString& out) {
    return QFileInfo(out).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0;
}

// The size of a picture the command line draws: a landscape page's proportions.
constexpr QSize kPictureSize(1200, 800);

// Looks at the arguments alone and touches neither the database nor the graphs folder. Graph reads
// --definition and --out without repeating these tests, so it depends on them having passed.
void CheckGraph(const CliContext& ctx) {
    if (ctx.args.positional.size() > 1)
        throw CliFailure(QStringLiteral("graph takes no argument after FILE"));
    const QString definition = ctx.args.value(QStringLiteral("definition"));
    if (definition.isEmpty())
        throw CliFailure(QStringLiteral("option --definition is required"));
    // Both separators are refused on every platform, so "sub/x.gr" and "..\x.gr" stop here and a
    // bare file name is what Graph hands on with the folder.
    if (definition.contains(QLatin1Char('/')) || definition.contains(QLatin1Char('\\')))
        throw CliFailure(QStringLiteral("--definition names a file of the graphs folder, without a folder"));
    const QString out = ctx.args.value(QStringLiteral("out"));
    if (out.isEmpty())
        throw CliFailure(QStringLiteral("option --out is required"));
    // What passes here takes one of two ways in Graph: csv goes to WriteCsv, and the rest is drawn
    // as a chart.
    if (!IsCsv(out) && !TGraphChart::IsPictureFile(out))
        throw CliFailure(QStringLiteral("--out must end in .png, .svg, .pdf or .csv"));
    const QDate from = OptionDate(ctx, QStringLiteral("from"));
    const QDate to = OptionDate(ctx, QStringLiteral("to"));
    // The bounds are compared when both are given; equal dates pass as a period of one day. A lone
    // bound can be judged only against the operations, which Graph does.
    if (from.isValid() && to.isValid() && from > to)
        throw CliFailure(QStringLiteral("--from is after --to"));
}

// Reads the definition, settles the period and the user, collects the points, and writes them
// last, so a failure in the earlier steps comes before the output is touched.
int Graph(CliContext& ctx) {
    const TSession& session = ctx.variables->Session();
    try {
        const TGraphInfo graph =
            TGraphInfo::Read(GraphsFolder(ctx), ctx.args.value(QStringLiteral("definition")));
        // The period: each bound as given, else the earliest or latest operation date.
        TReportParameters parameters =
            TGraphData::Period(OptionDate(ctx, QStringLiteral("from")), OptionDate(ctx, QStringLiteral("to")),
                               ctx.data->GetMinDate(), ctx.data->GetMaxDate());
        // Catches what CheckGraph cannot see: --from 2025-01-01 alone, with the last operation on
        // 2024-12-31, gives a start after the end.
        if (parameters.minDate > parameters.maxDate)
            throw CliFailure(QStringLiteral("the period ends before it starts"));
        // Without --user the command runs as an administrator and sees every user's operations.
        parameters.userId =
            ctx.args.has(QStringLiteral("user"))
                ? session.UserId()
                : ctx.data->Connection().scalar(QStringLiteral("SELECT MIN(ID) FROM USERS")).toInt();
        // Comes from the session in both cases, so the fallback ID above does not change it.
        parameters.isAdmin = session.IsAdmin();
        const std::vector<TGraphPoint> points =
            TGraphData::Points(ctx.data->Connection(), GraphsFolder(ctx), graph, parameters);
        // Tested before either writer runs, so a file already at --out stays as it was.
        if (points.empty())
            throw CliFailure(
                QStringLiteral("Данные для формирования графика отсутствуют! (nothing written)"));
        const QString out = ctx.args.value(QStringLiteral("out"));
        if (IsCsv(out)) {
            TGraphData::WriteCsv(out, points);
        } else {
            // The pointer owns the chart and frees it when the write fails too; WriteChart is only
            // lent it.
            const std::unique_ptr<QChart> chart(TGraphChart::Build(graph, points));
            if (!TGraphChart::WriteChart(chart.get(), out, kPictureSize, graph.Title))
                throw CliFailure(
                    QStringLiteral("Не удалось записать файл «%1». Выберите другую папку.").arg(out));
        }
        *ctx.out << points.size() << " points\n";
    } catch (const TReportError& error) {
        // Report errors leave as CliFailure with their message unchanged.
        throw CliFailure(error.Message());
    }
    return 0;
}

// A folder without definitions prints nothing and still returns 0.
int Graphs(CliContext& ctx) {
    for (const TGraphInfo& graph : TGraphData::Load(GraphsFolder(ctx)))
        *ctx.out << graph.FileName << '\t' << graph.Title << '\n';
    return 0;
}

}  // namespace

// The option set of graph has to cover what Graph and CheckGraph read. --user is in it though
// Graph asks only whether it was given; the ID itself comes from the session. The graphs command
// takes no options and so has no check function.
std::vector<CliCommand> GraphCliCommands() {
    return {
        {QStringLiteral("graph"),
         QStringLiteral(
             "graph FILE --definition NAME.gr [--from D] [--to D] [--user ID] --out F   "
             "draws the graph as .png, .svg or .pdf, or writes its points (RNAME, RVALUE) as .csv"),
         {QStringLiteral("definition"), QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("user"),
          QStringLiteral("out")},
         {},
         true,
         &Graph,
         false,  // reading never writes
         &CheckGraph},
        {QStringLiteral("graphs"),
         QStringLiteral("graphs FILE   lists the graph definitions (file and title)"),
         {},
         {},
         true,
         &Graphs,
         true,
         nullptr},
    };
}
