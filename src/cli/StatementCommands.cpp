// The import of bank statements: the same core service the import wizard uses.
#include "cli/CliCommand.h"
#include "core/app/TSession.h"
#include "core/app/TVariables.h"
#include "core/data/TOperationRefused.h"
#include "core/data/TdmDataManager.h"
#include "core/statements/TCsvStatementReader.h"
#include "core/statements/TImportMappings.h"
#include "core/statements/TOfxStatementReader.h"
#include "core/statements/TStatementFile.h"
#include "core/statements/TStatementImport.h"

#include <QFileInfo>

namespace {

// Returns -1 for an absent option and throws for a negative value, so to the callers -1 means "not
// given" and nothing else.
qint64 IdOf(const CliContext& ctx, const QString& name) {
    if (!ctx.args.has(name))
        return -1;
    const qint64 id = ctx.args.integer(name, -1);
    if (id < 0)
        throw CliFailure(QStringLiteral("--%1 needs an ID").arg(name));
    return id;
}

void CheckImport(const CliContext& ctx) {
    // ImportStatement takes the second argument with at(1) and does not count again, so it relies
    // on this test.
    if (ctx.args.positional.size() != 2)
        throw CliFailure(QStringLiteral("import-statement needs the database FILE and the statement SOURCE"));
    // IdOf has already refused negative values, so a result below zero can only mean that the
    // option is absent.
    if (IdOf(ctx, QStringLiteral("account")) < 0)
        throw CliFailure(QStringLiteral("option --account is required"));
    // Applies to a format that was typed. When --format is absent the format is detected from the
    // source later, in ImportStatement.
    if (ctx.args.has(QStringLiteral("format")) &&
        TStatementFile::FormatFromName(ctx.args.value(QStringLiteral("format"))) == TStatementFormat::Unknown)
        throw CliFailure(QStringLiteral("--format must be csv, ofx or qif"));
    // The IDs are dropped; the calls refuse malformed ones before the statement is read.
    IdOf(ctx, QStringLiteral("income-article"));
    IdOf(ctx, QStringLiteral("expense-article"));
}

// Settles the format, then for CSV the column mapping, reads the statement, previews its rows
// against the account, and either imports them or, with --dry-run, counts them. Both ways end in
// the same listing of rows and totals.
int ImportStatement(CliContext& ctx) {
    const QString source = QFileInfo(ctx.args.positional.at(1)).absoluteFilePath();
    const qint64 account = IdOf(ctx, QStringLiteral("account"));
    TdmDataManager& data = *ctx.data;
    QTextStream& out = *ctx.out;
    try {
        const TStatementFormat format =
            ctx.args.has(QStringLiteral("format"))
                ? TStatementFile::FormatFromName(ctx.args.value(QStringLiteral("format")))
                : TStatementFile::DetectFormat(source);
        // Stays empty for OFX and QIF, and for a CSV whose header matches no saved mapping; the
        // reader is then called without one.
        std::optional<TCsvMapping> mapping;
        if (format == TStatementFormat::Csv) {
            QString name = ctx.args.value(QStringLiteral("mapping"));
            // A name given with --mapping wins, and the header is not looked at.
            if (name.isEmpty()) {
                QFile file(source);
                // A source that cannot be opened is not reported at this point: the name stays
                // empty and the read below is still attempted.
                if (file.open(QIODevice::ReadOnly)) {
                    // At most 65536 bytes are taken, so a large statement is not loaded whole just
                    // to see its first record. The same bytes serve to detect the CSV layout and
                    // to cut out that record.
                    const QByteArray head = file.read(64 * 1024);
                    name = TImportMappings::ForHeader(
                        data.Connection(),
                        TCsvStatementReader::FirstRecord(head, TCsvStatementReader::Detect(head)));
                }
            }
            if (!name.isEmpty()) {
                mapping = TImportMappings::Load(data.Connection(), name);
                // A name that was given but is not saved ends the command with a list of the saved
                // ones, so that a typing error does not lead to an import with other columns.
                if (!mapping)
                    throw CliFailure(
                        QStringLiteral("Настройка столбцов «%1» не найдена. Сохранённые настройки: %2.")
                            .arg(name, TImportMappings::Names(data.Connection()).join(QStringLiteral(", "))));
                out << "mapping\t" << name << '\n';
            }
        }
        TStatement statement = TStatementFile::Read(source, format, mapping);
        if (format == TStatementFormat::Ofx) {
            // All rows of the file go to the one account named by --account, so a statement
            // covering several bank accounts would mix them and is refused.
            const QStringList accounts = TOfxStatementReader::Accounts(statement);
            if (accounts.size() > 1)
                throw CliFailure(
                    QStringLiteral(
                        "В файле выписки несколько счетов банка (%1): разделите выписку по счетам.")
                        .arg(accounts.join(QStringLiteral(", "))));
        }
        TStatementImport import(data);
        import.SetFallbackArticles(IdOf(ctx, QStringLiteral("income-article")),
                                   IdOf(ctx, QStringLiteral("expense-article")));
        import.SetOwner(ctx.args.has(QStringLiteral("user")) ? data.Session().UserId() : 1);
        // The list is not const because Import receives it too, and the listing below reads each
        // row's status and reason after that call.
        QList<TImportRow> rows = import.Preview(account, statement);
        TImportSummary summary;
        // A dry run does not call Import, so the totals are counted here from the preview: two new
        // rows and one duplicate give 2, 1 and 0.
        if (ctx.args.has(QStringLiteral("dry-run"))) {
            for (const TImportRow& row : rows) {
                if (row.Status == TImportStatus::New)
                    ++summary.added;
                else if (row.Status == TImportStatus::Duplicate)
                    ++summary.duplicates;
                else
                    ++summary.refused;
            }
        } else {
            summary = import.Import(account, rows);
        }
        const bool dry = ctx.args.has(QStringLiteral("dry-run"));
        for (const TImportRow& row : rows) {
            out << row.Line.LineNo << '\t';
            switch (row.Status) {
                case TImportStatus::New:
                    // The same status reads "new" in a dry run, where the row would be added, and
                    // "added" after an import.
                    out << (dry ? "new" : "added");
                    break;
                case TImportStatus::Duplicate:
                    out << "duplicate: " << row.Reason;
                    break;
                case TImportStatus::Refused:
                    out << "refused: " << row.Reason;
                    break;
            }
            out << '\n';
        }
        out << (dry ? "new\t" : "added\t") << summary.added << '\n'
            << "duplicates\t" << summary.duplicates << '\n'
            << "refused\t" << summary.refused << '\n';
        return 0;
    } catch (const TStatementError& e) {
        // A statement error gets an extra sentence saying that nothing was imported; a refused
        // operation below keeps its own message alone.
        throw CliFailure(e.Message() + QStringLiteral(" Ничего не импортировано."));
    } catch (const TOperationRefused& e) {
        throw CliFailure(e.Message());
    }
}

}  // namespace

// --dry-run stands in the second set, apart from the options that take a value, as --exact does
// for balances.
std::vector<CliCommand> StatementCliCommands() {
    return {
        {QStringLiteral("import-statement"),
         QStringLiteral("import-statement FILE --account ID SOURCE [--format csv|ofx|qif] [--mapping NAME]\n"
                        "      [--income-article ID] [--expense-article ID] [--user ID] [--dry-run]\n"
                        "      prints each line's outcome and the counts"),
         {QStringLiteral("account"), QStringLiteral("format"), QStringLiteral("mapping"),
          QStringLiteral("income-article"), QStringLiteral("expense-article"), QStringLiteral("user")},
         {QStringLiteral("dry-run")},
         true,
         &ImportStatement,
         true,
         &CheckImport}};
}
