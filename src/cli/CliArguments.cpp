/*
 * Sorts the arguments in one pass into a command, positionals, flags and options with values,
 * which the accessors then look up. m_values keeps the last value of a repeated option and m_lists
 * all of them, so Parse must fill both. Bad input throws Error.
 */
#include "cli/CliArguments.h"

CliArguments CliArguments::Parse(const QStringList& arguments, const QSet<QString>& flags) {
    CliArguments result;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            result.help = true;
        } else if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            QString name = a.mid(2);
            QString value;
            // Only the first "=" splits: "--separator=a=b" gives separator the value "a=b". This
            // form is tested before the flags, so it always stores a value.
            int eq = name.indexOf('=');
            if (eq >= 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
                result.m_values.insert(name, value);
                result.m_lists[name].append(value);
            } else if (flags.contains(name)) {
                result.m_flags.insert(name);
            } else {
                if (i + 1 >= arguments.size())
                    throw Error(QStringLiteral("option --%1 needs a value").arg(name).toStdString());
                // The next argument is taken whatever it looks like, and ++i keeps it from being
                // parsed again.
                result.m_values.insert(name, arguments.at(++i));
                result.m_lists[name].append(result.m_values.value(name));
            }
        } else if (result.command.isEmpty()) {
            result.command = a;
        } else {
            result.positional << a;
        }
    }
    return result;
}

QString CliArguments::required(const QString& name) const {
    if (!m_values.contains(name))
        throw Error(QStringLiteral("option --%1 is required").arg(name).toStdString());
    return m_values.value(name);
}

qint64 CliArguments::integer(const QString& name, qint64 fallback) const {
    if (!m_values.contains(name))
        return fallback;
    bool ok = false;
    qint64 v = m_values.value(name).toLongLong(&ok);
    // Text, fractions such as "1.5" and numbers beyond 64 bits all end here.
    if (!ok)
        throw Error(QStringLiteral("option --%1 needs a whole number").arg(name).toStdString());
    return v;
}

// The names come from hashes, so their order is not fixed.
QStringList CliArguments::optionNames() const {
    QStringList names = m_values.keys();
    for (const QString& f : m_flags)
        names << f;
    return names;
}
