/*
 * Maps declared column types to column kinds and converts dates to and from their stored text.
 * Parsed values are built through wallClock and so are in UTC, while writing prints a value's own
 * clock fields without converting its zone. Invalid dates become null strings, and unreadable text
 * becomes an invalid QDateTime.
 */
#include "core/db/DbTypes.h"

#include <strings.h>
#include <cstring>

namespace DbTypes {

ColumnKind kindFromDeclaredType(const char* declaredType) {
    if (!declaredType || !*declaredType)
        return ColumnKind::Unknown;
    auto is = [&](const char* name) { return strcasecmp(declaredType, name) == 0; };
    auto starts = [&](const char* prefix) { return strncasecmp(declaredType, prefix, strlen(prefix)) == 0; };
    if (is("MONEY") || is("CURRENCY"))
        return ColumnKind::Money;
    if (is("DATETIME") || is("DATE") || is("TIMESTAMP"))
        return ColumnKind::DateTime;
    if (is("BOOLEAN") || is("BOOL") || is("BIT"))
        return ColumnKind::Boolean;
    // A prefix test lets longer spellings through: INT also covers INTEGER, and VARCHAR below
    // covers VARCHAR(50). Names tested with is() must match to the end.
    if (starts("INT") || is("BIGINT") || is("SMALLINT") || is("TINYINT") || is("COUNTER"))
        return ColumnKind::Integer;
    if (is("REAL") || is("FLOAT") || starts("DOUBLE") || is("NUMERIC"))
        return ColumnKind::Real;
    if (is("TEXT") || starts("VARCHAR") || starts("CHAR") || starts("NVARCHAR") || is("MEMO") || is("GUID") ||
        is("CLOB"))
        return ColumnKind::Text;
    if (is("BLOB"))
        return ColumnKind::Blob;
    return ColumnKind::Unknown;
}

QDateTime wallClock(QDate date, QTime time) {
    return QDateTime(date, time, Qt::UTC);
}

QString dateTimeToSql(const QDateTime& value) {
    if (!value.isValid())
        return QString();
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString dateToSql(QDate value) {
    if (!value.isValid())
        return QString();
    return value.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

namespace {
// Reads exactly n characters, which the caller must know to exist; out is left untouched on
// failure.
bool digits(const char* p, int n, int& out) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    out = v;
    return true;
}
}  // namespace

QDateTime dateTimeFromSql(const char* text, int length) {
    // YYYY-MM-DD[( |T)HH:MM[:SS[.fff]]]
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (!text || length < 10 || text[4] != '-' || text[7] != '-' || !digits(text, 4, y) ||
        !digits(text + 5, 2, mo) || !digits(text + 8, 2, d))
        return QDateTime();
    // The length is tested before the characters are read, since the text is not assumed to go on.
    // A bare date keeps the zeros and reads as midnight; a fraction is dropped, so 08:30:15.250
    // gives 08:30:15.
    if (length >= 16 && (text[10] == ' ' || text[10] == 'T') && text[13] == ':') {
        if (!digits(text + 11, 2, h) || !digits(text + 14, 2, mi))
            return QDateTime();
        if (length >= 19 && text[16] == ':' && !digits(text + 17, 2, s))
            return QDateTime();
    }
    QDate date(y, mo, d);
    QTime time(h, mi, s);
    // Digits alone do not make a date: 2023-02-30 parses above and is refused here.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return wallClock(date, time);
}

QDateTime dateTimeFromSql(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return dateTimeFromSql(utf8.constData(), int(utf8.size()));
}

}  // namespace DbTypes
