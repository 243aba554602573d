#pragma once

#include "cli/CliArguments.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QTextStream>

#include <memory>
#include <vector>

class TVariables;
class TdmDataManager;

// What a command gets: its arguments, the session, and (when it works on an existing
// file) the data module with that file open.
struct CliContext {
    CliArguments args;
    QString file;
    QString password;
    TVariables* variables = nullptr;
    TdmDataManager* data = nullptr;
    QTextStream* out = nullptr;
};

struct CliCommand {
    QString name;
    QString synopsis;       // one line for --help
    QSet<QString> options;  // options taking a value
    QSet<QString> flags;    // options without a value
    bool opensDatabase = true;
    int (*run)(CliContext&) = nullptr;
    bool recountsOnOpen = true;  // false: see the running totals as stored
    // Checks the options before the file is opened (throws CliFailure or
    // CliArguments::Error), so that a command refused for its options never opens the file.
    void (*validate)(const CliContext&) = nullptr;
};

// The command table; each area of the program contributes its commands.
const std::vector<CliCommand>& AllCliCommands();
std::vector<CliCommand> DatabaseCliCommands();
std::vector<CliCommand> OperationCliCommands();
std::vector<CliCommand> RatesCliCommands();
std::vector<CliCommand> ReportCliCommands();
std::vector<CliCommand> GraphCliCommands();
std::vector<CliCommand> ExportCliCommands();
std::vector<CliCommand> StatementCliCommands();

// A refusal that the command line reports on stderr with exit code 1.
struct CliFailure : std::runtime_error {
    explicit CliFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The date an option gives as YYYY-MM-DD; no date when the option is absent. Throws
// CliFailure for anything else.
inline QDate OptionDate(const CliContext& ctx, const QString& name) {
    if (!ctx.args.has(name))
        return QDate();
    const QDate date = QDate::fromString(ctx.args.value(name), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw CliFailure(QStringLiteral("--%1 needs a date YYYY-MM-DD").arg(name));
    return date;
}
