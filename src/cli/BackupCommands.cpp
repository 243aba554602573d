/*
 * Runs the backup, restore, compact and set-password commands, leaving the work on the file to
 * TDatabaseMaintenance. Each entry of the table sets opensDatabase to false, so the run functions
 * hand over the file path and password rather than an open data module. A wrong set of arguments
 * or a failed password prompt leaves as CliFailure before the maintenance call; the outcome of
 * that call goes through Finish, which makes it a message and an exit code.
 */
#include "cli/BackupCommands.h"

#include "core/data/TDatabaseMaintenance.h"

#include <QFileInfo>

#include <cstdio>
#include <optional>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

// Success goes to the command's output with code 0, failure to stderr with code 1, so a script can
// tell them apart by either.
int Finish(CliContext& ctx, const TMaintenanceResult& result) {
    if (!result.ok) {
        std::fprintf(stderr, "velunor-cli: %s\n", result.message.toUtf8().constData());
        return 1;
    }
    *ctx.out << result.message << '\n';
    return 0;
}

// positional holds FILE at index 0, so exactly two entries are accepted: "backup a.vdb" has one
// and is refused, as is a third.
QString SecondFile(const CliContext& ctx, const char* what) {
    if (ctx.args.positional.size() < 2)
        throw CliFailure(QStringLiteral("%1 needs %2 after the database FILE").arg(ctx.args.command, what));
    if (ctx.args.positional.size() > 2)
        throw CliFailure(QStringLiteral("%1 takes FILE and %2 only").arg(ctx.args.command, what));
    // A relative path is resolved against the current folder here, so what follows gets a full
    // path.
    return QFileInfo(ctx.args.positional.at(1)).absoluteFilePath();
}

// Called only for its exceptions; Backup asks SecondFile again for the path, because a validator
// returns nothing.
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

// Reads one line from the terminal without showing it.
std::optional<QString> ReadHidden(const char* prompt) {
    // The terminal is opened directly, so the prompt works even when stdin or stdout is
    // redirected.
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return std::nullopt;
    std::fputs(prompt, tty);
    // The stream is buffered and is read next: without the flush the prompt might not show, and C
    // requires one between writing and reading.
    std::fflush(tty);
    termios saved{};
    const bool hidden = tcgetattr(fileno(tty), &saved) == 0;
    if (hidden) {
        // The change is made on a copy, as saved must stay intact to bring the echo back after
        // reading.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(fileno(tty), TCSAFLUSH, &quiet);
    }
    std::string line;
    // c is an int so that EOF differs from every byte. End of input also ends the line, so an
    // empty result is possible; nullopt means only that the terminal did not open.
    for (int c = std::fgetc(tty); c != EOF && c != '\n'; c = std::fgetc(tty))
        line.push_back(char(c));
    if (hidden)
        tcsetattr(fileno(tty), TCSAFLUSH, &saved);
    std::fputs("\n", tty);
    std::fclose(tty);
    return QString::fromStdString(line);
}

// The new password: from VELUNOR_NEW_DB_PASSWORD, or typed twice at the terminal; never an
// argument, which other users could read in the process list.
QString NewPassword() {
    if (qEnvironmentVariableIsSet("VELUNOR_NEW_DB_PASSWORD"))
        return qEnvironmentVariable("VELUNOR_NEW_DB_PASSWORD");
    const std::optional<QString> first = ReadHidden("Новый пароль базы данных: ");
    if (!first)
        throw CliFailure(
            QStringLiteral("set-password needs a terminal to read the new password, or "
                           "VELUNOR_NEW_DB_PASSWORD"));
    const std::optional<QString> second = ReadHidden("Повторите новый пароль: ");
    // A terminal that cannot be reopened counts as a mismatch.
    if (!second || *second != *first)
        throw CliFailure(QStringLiteral("Пароли не совпадают, пароль не изменён."));
    return *first;
}

void ValidateSetPassword(const CliContext& ctx) {
    if (ctx.args.positional.size() > 1)
        throw CliFailure(
            QStringLiteral("set-password takes FILE only: the new password comes from the terminal "
                           "or VELUNOR_NEW_DB_PASSWORD"));
}

// NewPassword runs before ChangePassword is entered, so a mismatch or missing terminal throws
// while the file is still untouched.
int SetPassword(CliContext& ctx) {
    TDatabaseMaintenance maintenance(ctx.password);
    return Finish(ctx, maintenance.ChangePassword(ctx.file, NewPassword()));
}

}  // namespace

// The fields are filled by position: the true after the run function is recountsOnOpen, written
// out only to reach validate. compact stops earlier and keeps the defaults, with no validator.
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
        {QStringLiteral("set-password"),
         QStringLiteral(
             "set-password FILE      re-encrypt the database with a new password (typed twice at the "
             "terminal, or VELUNOR_NEW_DB_PASSWORD)"),
         {},
         {},
         false,
         &SetPassword,
         true,
         &ValidateSetPassword},
    };
}
