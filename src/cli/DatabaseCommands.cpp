/*
 * Holds the create, info and check commands and joins the backup and import commands to them in
 * one table. info gets a database that is already open, while create and check have opensDatabase
 * false and do the opening or creating themselves through the data module. Results go to the
 * output stream, and the return value is the exit code.
 */
#include "cli/BackupCommands.h"
#include "cli/CliCommand.h"
#include "cli/ImportCommands.h"
#include "core/app/ConnectionString.h"
#include "core/app/TVariables.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"

#include <cstdio>

namespace {

int Create(CliContext& ctx) {
    if (!ctx.data->CreateDatabase(MakeCreateConnectionString(ctx.file, ctx.password)))
        return 1;
    return 0;
}

// Prints one tab-separated record per line, its kind first, for example "table", the name and the
// row count.
int Info(CliContext& ctx) {
    QTextStream& out = *ctx.out;
    DbConnection& c = ctx.data->Connection();
    out << "version\t" << ctx.variables->DBVersion() << '\n';
    for (const QString& table : c.tableNames()) {
        qint64 rows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).toLongLong();
        out << "table\t" << table << '\t' << rows << '\n';
    }
    out << "main-currency\t" << ctx.data->GetMainCurrency().Code << '\n';
    return 0;
}

int Check(CliContext& ctx) {
    // The engine's full check first: a damaged file is reported, never worked on.
    QStringList problems;
    bool damaged = false;
    {
        // This connection lives only in this block, so it is gone before the data module opens the
        // same file.
        DbConnection connection;
        connection.open(ctx.file, ctx.password, DbConnection::OpenMode::Inspect);
        for (const QString& p : connection.integrityCheck())
            problems << QStringLiteral("damaged: ") + p;
        // Taken now because problems is reused below: it tells engine damage from broken
        // invariants, which also return 1 but get no damage message on stderr.
        damaged = !problems.isEmpty();
    }
    if (problems.isEmpty()) {
        ctx.variables->SetDBName(ctx.file);
        // Must come before OpenDatabase: a recount on opening would replace the stored running
        // totals that the check is meant to examine.
        ctx.data->SetRecountOnOpen(false);
        ctx.data->OpenDatabase();
        problems = InvariantCheck::Run(ctx.data->Connection());
    }
    for (const QString& p : problems)
        *ctx.out << p << '\n';
    if (problems.isEmpty()) {
        *ctx.out << "ok\n";
        return 0;
    }
    if (damaged)
        std::fprintf(stderr, "velunor-cli: %s\n",
                     DbError(DbError::Kind::Damaged, 0, QString()).userMessage().toUtf8().constData());
    return 1;
}

}  // namespace

// In check's entry the last false is recountsOnOpen, in line with the SetRecountOnOpen call in
// Check.
std::vector<CliCommand> DatabaseCliCommands() {
    std::vector<CliCommand> commands = {
        {QStringLiteral("create"),
         QStringLiteral("create FILE            create a new database"),
         {},
         {},
         false,
         &Create},
        {QStringLiteral("info"),
         QStringLiteral("info FILE              schema version, rows per table, main currency"),
         {},
         {},
         true,
         &Info},
        {QStringLiteral("check"),
         QStringLiteral("check FILE             verify the file (engine integrity check), running totals, "
                        "transfers, currencies, categories"),
         {},
         {},
         false,
         &Check,
         false},
    };
    for (CliCommand& c : BackupCliCommands())
        commands.push_back(c);
    for (CliCommand& c : ImportCliCommands())
        commands.push_back(c);
    return commands;
}
