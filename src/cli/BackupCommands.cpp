#include "cli/BackupCommands.h"

#include "core/data/TDatabaseMaintenance.h"

#include <QFileInfo>

#include <cstdio>

namespace {

int Finish(CliContext& ctx, const TMaintenanceResult& result) {
    if (!result.ok) {
        std::fprintf(stderr, "velunor-cli: %s\n", result.message.toUtf8().constData());
        return 1;
    }
    *ctx.out << result.message << '\n';
    return 0;
}

QString SecondFile(const CliContext& ctx, const char* what) {
    if (ctx.args.positional.size() < 2)
        throw CliFailure(QStringLiteral("%1 needs %2 after the database FILE").arg(ctx.args.command, what));
    if (ctx.args.positional.size() > 2)
        throw CliFailure(QStringLiteral("%1 takes FILE and %2 only").arg(ctx.args.command, what));
    return QFileInfo(ctx.args.positional.at(1)).absoluteFilePath();
}

void ValidateBackup(const CliContext& ctx) {
    SecondFile(ctx, "DEST");
}

void ValidateRestore(const CliContext& ctx) {
    SecondFile(ctx, "SOURCE");
}

int Backup(CliContext& ctx) {
    TDatabaseMaintenance maintenance(ctx.password);
    return Finish(ctx, maintenance.Backup(ctx.file, SecondFile(ctx, "DEST")));
}

int Restore(CliContext& ctx) {
    TDatabaseMaintenance maintenance(ctx.password);
    return Finish(ctx, maintenance.Restore(ctx.file, SecondFile(ctx, "SOURCE")));
}

int Compact(CliContext& ctx) {
    TDatabaseMaintenance maintenance(ctx.password);
    return Finish(ctx, maintenance.Compact(ctx.file));
}

}  // namespace

std::vector<CliCommand> BackupCliCommands() {
    return {
        {QStringLiteral("backup"),
         QStringLiteral(
             "backup FILE DEST       a checked copy of the database, consistent while others write"),
         {},
         {},
         false,
         &Backup,
         true,
         &ValidateBackup},
        {QStringLiteral("restore"),
         QStringLiteral(
             "restore FILE SOURCE    replace the database by a checked copy of SOURCE (the current "
             "file is kept in the backup folder)"),
         {},
         {},
         false,
         &Restore,
         true,
         &ValidateRestore},
        {QStringLiteral("compact"),
         QStringLiteral("compact FILE           rewrite the database compactly (the previous file is kept as "
                        "backup/yyyymmdd.vdb)"),
         {},
         {},
         false,
         &Compact},
    };
}
