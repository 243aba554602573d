/*
 * Builds and takes apart the "Name=Value" texts used to open or create a database. The two
 * builders pass the path and the password through the quoting function, and the parser undoes that
 * quoting in two steps: it first cuts the text at unquoted semicolons, then strips the quotes from
 * each value. Both halves must agree on the doubled-quote rule, or a password holding ';' or '"'
 * would not survive the round trip.
 */
#include "core/app/ConnectionString.h"

#include <QChar>
#include <QStringList>

namespace {

const QString kProvider = QStringLiteral("SQLCipher");

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QString normalisedName(const QString& name) {
    return name.trimmed().toUpper();
}

// Splits at ';' that are not between double quotes.
QStringList splitPairs(const QString& text) {
    QStringList parts;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        // The quote is kept in the part as well as counted, because unquotedValue needs it later.
        // For X="a;b";Y=1 the first ';' falls inside the quotes, so two parts come out, X="a;b"
        // and Y=1.
        if (c == u'"')
            quoted = !quoted;  // a doubled quote toggles twice and stays inside
        if (c == u';' && !quoted) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last pair has no ';' after it; when the text ends in ';' this adds an empty part, which
    // the parser skips.
    parts.append(current);
    return parts;
}

QString unquotedValue(const QString& written) {
    const QString value = written.trimmed();
    if (!value.startsWith(u'"'))
        return value;
    QString result;
    for (qsizetype i = 1; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'"') {
            // Two quotes in a row stand for one literal quote: "a""b" yields a"b. Without a
            // closing quote, the text runs to its end.
            if (i + 1 < value.size() && value.at(i + 1) == u'"') {
                result.append(u'"');
                ++i;
                continue;
            }
            break;  // closing quote; whatever follows it is ignored
        }
        result.append(c);
    }
    return result;
}

}  // namespace

QString QuoteConnectionStringValue(const QString& value) {
    // An '=' needs no quoting, since the parser cuts at the first '=' of a part and leaves later
    // ones in the value.
    const bool needsQuotes = value.contains(u';') || value.contains(u'"') ||
                             (!value.isEmpty() && (isBlank(value.front()) || isBlank(value.back())));
    if (!needsQuotes)
        return value;
    QString inner = value;
    inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString MakeOpenConnectionString(const QString& path, const QString& password) {
    return QStringLiteral("Provider=") + kProvider + QStringLiteral(";Data Source=") +
           QuoteConnectionStringValue(path) +
           QStringLiteral(";Persist Security Info=False;Database Password=") +
           QuoteConnectionStringValue(password);
}

QString MakeCreateConnectionString(const QString& path, const QString& password) {
    return QStringLiteral("Provider=") + kProvider + QStringLiteral(";Data Source=") +
           QuoteConnectionStringValue(path) + QStringLiteral(";Database Password=") +
           QuoteConnectionStringValue(password);
}

QMap<QString, QString> ParseConnectionString(const QString& text) {
    QMap<QString, QString> pairs;
    for (const QString& part : splitPairs(text)) {
        if (part.trimmed().isEmpty())
            continue;
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0) {
            pairs.insert(normalisedName(part), QString());
            continue;
        }
        const QString name = normalisedName(part.left(equals));
        if (name.isEmpty())
            continue;
        pairs.insert(name, unquotedValue(part.mid(equals + 1)));
    }
    return pairs;
}

QString ConnectionStringValue(const QString& text, const QString& name) {
    return ParseConnectionString(text).value(normalisedName(name));
}
