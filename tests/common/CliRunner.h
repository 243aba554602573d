#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs velunor-cli with a private settings folder, so that the real user's settings are
// neither read nor written.
namespace TestSupport {

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

class CliRunner {
public:
    explicit CliRunner(const QString& configHome);
    CliResult run(const QStringList& arguments) const;
    QProcessEnvironment& environment() { return m_environment; }

private:
    QProcessEnvironment m_environment;
};

}  // namespace TestSupport
