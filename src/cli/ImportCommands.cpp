/*
 * Provides the import-v1 command, which adds the rows of an older file to the current database.
 * The check and the command itself both resolve the old file through one helper, so they accept
 * the same arguments; the command then settles who owns the rows, runs the import and prints its
 * summary.
 */
#include "cli/ImportCommands.h"

#include "core/app/TSession.h"
#include "core/data/TFirstGenerationImport.h"
#include "core/data/TdmDataManager.h"

#include <QFileInfo>

namespace {

QString OldFile(const CliContext& ctx) {
    // The first argument is the database and the second the old file.
    if (ctx.args.positional.size() != 2)
        throw CliFailure(QStringLiteral("import-v1 takes FILE and OLDFILE"));
    const QString path = QFileInfo(ctx.args.positional.at(1)).absoluteFilePath();
    if (!QFileInfo(path).isFile())
        throw CliFailure(QStringLiteral("no such file: %1").arg(path));
    return path;
}

// The path is dropped; the call matters for what it throws.
void Validate(const CliContext& ctx) {
    OldFile(ctx);
}

int ImportV1(CliContext& ctx) {
    TdmDataManager& data = *ctx.data;
    // The rows belong to the user --user names, or else to the first administrator (shared
    // by all when the file has no users).
    qint64 owner = data.Session().UserId();
    // The table test comes first, so the query is not run on a file without USERS.
    if (owner <= 0 && data.Connection().hasTable(QStringLiteral("USERS")))
        owner = data.Connection()
                    .scalar(QStringLiteral("SELECT MIN(ID) FROM USERS WHERE IS_ADMIN = 1"))
                    .toLongLong();
    try {
        // Opening is inside the try so that a TImportError raised here is reported like one from
        // the import.
        auto source = TFirstGenerationSource::Open(OldFile(ctx), ctx.password);
        const TImportResult result = TFirstGenerationImport::Run(data.Connection(), *source, owner);
        *ctx.out << result.Summary() << '\n';
    } catch (const TImportError& e) {
        throw CliFailure(e.Message());
    }
    return 0;
}

}  // namespace

std::vector<CliCommand> ImportCliCommands() {
    return {
        {QStringLiteral("import-v1"),
         QStringLiteral("import-v1 FILE OLDFILE add the currencies, accounts, categories, operations and "
                        "templates of a Velunor Lite 1.0 file (.mdb) to the database, owned by --user or the "
                        "first administrator"),
         {QStringLiteral("user")},
         {},
         true,
         &ImportV1,
         true,
         &Validate},
    };
}
