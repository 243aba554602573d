/*
 * Starts velunor-cli as a child process, waits for it and returns its exit code and output.
 */
#include "CliRunner.h"

#include "TestSupport.h"

#include <QProcess>

namespace TestSupport {

CliRunner::CliRunner(const QString& configHome) : m_environment(QProcessEnvironment::systemEnvironment()) {
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // Keeps a password set in the developer's shell from reaching the child.
    m_environment.remove(QStringLiteral("VELUNOR_DB_PASSWORD"));
}

CliResult CliRunner::run(const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(BinDir() + QStringLiteral("/velunor-cli"), arguments);
    CliResult result;
    // A failed start or a ten-minute timeout leaves the defaults: exit code -1, no output.
    if (!process.waitForFinished(600000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

}  // namespace TestSupport
