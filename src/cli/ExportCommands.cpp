// The data export without a window: the tables of the object list to CSV or XML files.
#include "cli/CliCommand.h"
#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/reports/TDataExport.h"
#include "core/reports/TDataExportError.h"
#include "core/reports/TObjectList.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// Turns the command line into export options and throws CliFailure at the first problem. It needs
// only the arguments, no open database, so it can serve both as the validator and as the first
// step of Export.
TDataExportOptions ExportOptions(const CliContext& ctx) {
    if (ctx.args.positional.size() > 1)
        throw CliFailure(QStringLiteral("export takes no argument after FILE (tables go to --table)"));
    if (ctx.args.values(QStringLiteral("table")).isEmpty())
        throw CliFailure(QStringLiteral("export needs at least one --table NAME"));
    TDataExportOptions options;
    options.folder = ctx.args.required(QStringLiteral("dir"));
    // A relative folder is resolved against the current one; an empty one stays empty and reaches
    // TDataExport::Check as it is.
    if (!options.folder.isEmpty())
        options.folder = QFileInfo(options.folder).absoluteFilePath();
    // Lower-casing lets "XML" pass as xml. For csv nothing is assigned, so the format stays as
    // TDataExportOptions sets it; the encoding below works the same way with cp1251.
    const QString format = ctx.args.value(QStringLiteral("format"), QStringLiteral("csv")).toLower();
    if (format == QLatin1String("xml"))
        options.format = TDataExportOptions::Format::Xml;
    else if (format != QLatin1String("csv"))
        throw CliFailure(QStringLiteral("--format is csv or xml"));
    const QString encoding = ctx.args.value(QStringLiteral("encoding"), QStringLiteral("cp1251")).toLower();
    if (encoding == QLatin1String("utf-8") || encoding == QLatin1String("utf8"))
        options.encoding = TExportEncoder::Encoding::Utf8;
    else if (encoding != QLatin1String("cp1251") && encoding != QLatin1String("windows-1251"))
        throw CliFailure(QStringLiteral("--encoding is cp1251 or utf-8"));
    // has() tells an absent option from an empty one: without --separator or --quote the defaults
    // of TDataExportOptions stay, while "--quote=" passes an empty quote, which means bare values.
    if (ctx.args.has(QStringLiteral("separator")))
        options.separator = ctx.args.value(QStringLiteral("separator"));
    if (ctx.args.has(QStringLiteral("quote")))
        options.quote = ctx.args.value(QStringLiteral("quote"));
    const bool from = ctx.args.has(QStringLiteral("from")), to = ctx.args.has(QStringLiteral("to"));
    // Unequal means just one of the two was given. Past this test they agree, so from alone
    // decides periodOnly, and without a period OptionDate gives two null dates.
    if (from != to)
        throw CliFailure(QStringLiteral("a period needs both --from and --to"));
    options.periodOnly = from;
    options.from = OptionDate(ctx, QStringLiteral("from"));
    options.to = OptionDate(ctx, QStringLiteral("to"));
    // Check answers with a message, and an empty one means the options are accepted.
    if (const QString problem = TDataExport::Check(options); !problem.isEmpty())
        throw CliFailure(problem);
    return options;
}

// The options are dropped, as only the exceptions matter here; Export builds them again.
void CheckExport(const CliContext& ctx) {
    ExportOptions(ctx);
}

// The objects named by --table: a table name of the list (any case) or a display name.
QList<TExportObject> ChosenObjects(const CliContext& ctx) {
    // Combines the export list found under the program's path with the objects of the open
    // database. This needs the connection, so an unknown table name is found only after opening,
    // not in CheckExport.
    const QList<TExportObject> available =
        TObjectList::Available(TObjectList::Read(TObjectList::ExportListPath(ctx.variables->AppPath())),
                               TObjectList::DatabaseObjects(ctx.data->Connection()));
    QList<TExportObject> chosen;
    for (const QString& name : ctx.args.values(QStringLiteral("table"))) {
        // TObjectList::Find has the first say; the loop after it compares table names without
        // regard to case. An empty table field marks "not found" in both steps.
        TExportObject found = TObjectList::Find(available, name);
        if (found.table.isEmpty())
            for (const TExportObject& object : available)
                if (object.table.compare(name, Qt::CaseInsensitive) == 0) {
                    found = object;
                    break;
                }
        // The refusal lists every available table, so the user can correct the name from the
        // message.
        if (found.table.isEmpty()) {
            QStringList names;
            for (const TExportObject& object : available)
                names << object.table;
            throw CliFailure(QStringLiteral("no table %1 to export; the list has: %2")
                                 .arg(name, names.join(QStringLiteral(", "))));
        }
        // Two spellings of one table, such as "Rates" and "rates", lead to the same object and
        // export it once. The order of the --table options is kept.
        if (!chosen.contains(found))
            chosen.append(found);
    }
    return chosen;
}

int Export(CliContext& ctx) {
    const TDataExportOptions options = ExportOptions(ctx);
    // All names are resolved before the exporter is made, so one unknown table stops the command
    // before any export starts.
    const QList<TExportObject> objects = ChosenObjects(ctx);
    TDataExport exporter(ctx.data->Connection(), options);
    try {
        const TDataExportResult result = exporter.Run(objects);
        // File paths go to the output and notes to stderr, so a script can read the output as a
        // plain list of files.
        for (const QString& file : result.files)
            *ctx.out << QDir::toNativeSeparators(file) << '\n';
        for (const QString& note : result.notes)
            std::fprintf(stderr, "velunor-cli: %s\n", note.toUtf8().constData());
    } catch (const TDataExportError& error) {
        // Sends out anything still buffered before the error is reported on stderr. The export
        // error is then rethrown as CliFailure, the kind the command line reports with exit code
        // 1.
        ctx.out->flush();
        throw CliFailure(error.userMessage());
    }
    return 0;
}

}  // namespace

// After the run function, false is recountsOnOpen: the export sees the running totals as stored.
// CheckExport refuses bad options before the file is opened.
std::vector<CliCommand> ExportCliCommands() {
    return {
        {QStringLiteral("export"),
         QStringLiteral(
             "export FILE --table NAME [--table NAME...] --dir D [--format csv|xml] [--from D --to D] "
             "[--separator S] [--quote Q] [--encoding cp1251|utf-8]   tables of the object list to "
             "files D/NAME.csv or .xml (separator /t: a tab; an empty quote: bare values)"),
         {QStringLiteral("table"), QStringLiteral("dir"), QStringLiteral("format"), QStringLiteral("from"),
          QStringLiteral("to"), QStringLiteral("separator"), QStringLiteral("quote"),
          QStringLiteral("encoding")},
         {},
         true,
         &Export,
         false,
         &CheckExport},
    };
}
