#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <stdexcept>

// The command line: velunor-cli [--password P] COMMAND FILE [options].
class CliArguments {
public:
    struct Error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Options that take no value (flags) must be named; every other "--name" takes the
    // next argument as its value.
    static CliArguments Parse(const QStringList& arguments, const QSet<QString>& flags);

    QString command;
    QStringList positional;  // FILE and any further positional arguments
    bool help = false;

    bool has(const QString& name) const { return m_values.contains(name) || m_flags.contains(name); }
    QString value(const QString& name, const QString& fallback = QString()) const {
        return m_values.value(name, fallback);
    }
    // Every value of an option given more than once, in order.
    QStringList values(const QString& name) const { return m_lists.value(name); }
    QString required(const QString& name) const;
    qint64 integer(const QString& name, qint64 fallback) const;
    QStringList optionNames() const;

private:
    QHash<QString, QString> m_values;
    QSet<QString> m_flags;
    QHash<QString, QStringList> m_lists;
};
