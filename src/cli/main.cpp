// velunor-cli: the command line over the core library, for automation and tests.
#include "cli/CliCommand.h"
#include "core/app/TSession.h"
#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbError.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

#include <unistd.h>

const std::vector<CliCommand>& AllCliCommands() {
    static const std::vector<CliCommand> commands = [] {
        std::vector<CliCommand> all;
        for (auto& c : DatabaseCliCommands())
            all.push_back(c);
        for (auto& c : OperationCliCommands())
            all.push_back(c);
        for (auto& c : ReportCliCommands())
            all.push_back(c);
        for (auto& c : GraphCliCommands())
            all.push_back(c);
        for (auto& c : RatesCliCommands())
            all.push_back(c);
        for (auto& c : ExportCliCommands())
            all.push_back(c);
        for (auto& c : StatementCliCommands())
            all.push_back(c);
        return all;
    }();
    return commands;
}

namespace {

void PrintError(const QString& message) {
    std::fprintf(stderr, "velunor-cli: %s\n", message.toUtf8().constData());
}

void PrintHelp() {
    QTextStream out(stdout);
    out << "Usage: velunor-cli [--password P] COMMAND FILE [options]\n\n"
        << "The database password defaults to the DBPassword setting; it may also come from\n"
        << "the environment variable VELUNOR_DB_PASSWORD.\n\nCommands:\n";
    for (const CliCommand& c : AllCliCommands())
        out << "  " << c.synopsis << '\n';
}

int Run(const QStringList& arguments) {
    QSet<QString> flags;
    for (const CliCommand& c : AllCliCommands())
        flags.unite(c.flags);
    CliArguments args = CliArguments::Parse(arguments, flags);
    if (args.help || args.command.isEmpty()) {
        PrintHelp();
        return args.help ? 0 : 1;
    }
    const CliCommand* command = nullptr;
    for (const CliCommand& c : AllCliCommands())
        if (c.name == args.command)
            command = &c;
    if (!command)
        throw CliFailure(QStringLiteral("unknown command %1 (see --help)").arg(args.command));
    for (const QString& name : args.optionNames())
        if (name != QLatin1String("password") && !command->options.contains(name) &&
            !command->flags.contains(name))
            throw CliFailure(QStringLiteral("unknown option --%1 for %2").arg(name, command->name));
    if (args.positional.isEmpty())
        throw CliFailure(QStringLiteral("%1 needs a database FILE").arg(command->name));

    // The command line reads the settings but never changes them.
    TVariablesPaths paths = TVariablesPaths::Default();
    paths.readOnly = true;
    TVariables variables(paths);
    variables.DiscardRecentList();

    CliContext ctx;
    ctx.args = args;
    ctx.file = QFileInfo(args.positional.first()).absoluteFilePath();
    ctx.password = args.has(QStringLiteral("password")) ? args.value(QStringLiteral("password"))
                   : qEnvironmentVariableIsSet("VELUNOR_DB_PASSWORD")
                       ? qEnvironmentVariable("VELUNOR_DB_PASSWORD")
                       : variables.DBPassword();
    variables.SetDBPassword(ctx.password);
    ctx.variables = &variables;
    // A command runs as an administrator, or as the user --user names (its row read by the
    // core once the file is open).
    const bool runsAsUser = command->opensDatabase && args.has(QStringLiteral("user"));
    if (!runsAsUser)
        variables.Session().SetUser({0, QString(), true});

    if (command->validate)
        command->validate(ctx);

    TdmDataManager data(variables);
    ctx.data = &data;
    if (command->opensDatabase) {
        variables.SetDBName(ctx.file);
        data.SetRecountOnOpen(command->recountsOnOpen);
        data.OpenDatabase();
    }
    if (runsAsUser) {
        const qint64 user = args.integer(QStringLiteral("user"), -1);
        if (!StartSessionAs(variables.Session(), data.Connection(), user))
            throw CliFailure(QStringLiteral("no user with ID %1").arg(user));
        data.ApplyFilters();
    }
    QTextStream out(stdout);
    ctx.out = &out;
    int code = command->run(ctx);
    out.flush();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // A report is laid out on pages with real fonts and a graph is drawn as a chart: that
    // takes the GUI library (the widgets library for a chart), without a screen.
    std::unique_ptr<QCoreApplication> app;
    const bool report = argc > 1 && qstrcmp(argv[1], "report") == 0;
    const bool graph = argc > 1 && qstrcmp(argv[1], "graph") == 0;
    if (report || graph) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            // The GUI library wants a private folder of its own; without a session it makes one.
            const QByteArray runtime = QDir::tempPath().toLocal8Bit() + "/velunor-runtime-" +
                                       QByteArray::number(qulonglong(getuid()));
            QDir().mkpath(QString::fromLocal8Bit(runtime));
            QFile::setPermissions(QString::fromLocal8Bit(runtime),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", runtime);
        }
        if (graph)
            app = std::make_unique<QApplication>(argc, argv);
        else
            app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("velunor-cli"));
    try {
        return Run(QCoreApplication::arguments().mid(1));
    } catch (const DbError& e) {
        // The engine's own words follow in brackets, cut short when they run long (the list
        // of damaged pages of a broken file, say).
        QString detail = e.engineMessage();
        if (detail.size() > 300)
            detail = detail.left(300).trimmed() + QStringLiteral(" …");
        PrintError(e.userMessage() + QStringLiteral(" [") + detail + QStringLiteral("]"));
    } catch (const CliArguments::Error& e) {
        PrintError(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        PrintError(QString::fromUtf8(e.what()));
    }
    return 1;
}
