/*
 * Turns the typed filter texts into one SQL condition and supplies the SQL function that text
 * columns need. Build takes the columns in order, splits off a comparison operator, reads the rest
 * as the column's kind, and adds a term together with its bound value. Only quoted field names,
 * recognised operators and generated parameter names enter the SQL text from a column; the typed
 * value goes into the value map. RegisterFunctions must have run on the connection before a
 * condition with a text column is executed there.
 */
#include "core/references/TGridFilter.h"

#include "core/db/DbConnection.h"
#include "core/support/Money.h"

#include <QDate>
#include <QRegularExpression>

#include <sqlcipher/sqlite3.h>

namespace TGridFilter {

namespace {

// Doubles inner quotes, so that a name holding one cannot end the identifier early: a"b becomes
// "a""b".
QString Quoted(const QString& identifier) {
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Splits a leading comparison operator off the typed text.
std::pair<QString, QString> Operator(const QString& typed) {
    // The two-character operators stand before < and >, otherwise "<=5" would split into "<" and
    // "=5". ">= 100 " gives ">=" and "100"; a plain "100" gives "=" and "100". The operator is
    // later put into the SQL as text, so it must stay limited to this list.
    static const QRegularExpression re(QStringLiteral("^\\s*(<>|<=|>=|=|<|>)?\\s*(.*?)\\s*$"));
    const QRegularExpressionMatch m = re.match(typed);
    const QString op = m.captured(1);
    return {op.isEmpty() ? QStringLiteral("=") : op, m.captured(2)};
}

std::optional<QDate> ReadDate(const QString& text) {
    // Four-digit years are tried before two-digit ones. QDate reads "yy" as a year of the 1900s,
    // so 24 arrives as 1924 and becomes 2024, while 75 stays 1975; the limit lies between 49
    // (2049) and 50 (1950). The test for "yyyy" is needed because that format ends in "yy" too,
    // and a fully typed 1924 must stay as it is.
    for (const char* format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "dd.MM.yy", "d.M.yy"}) {
        QDate date = QDate::fromString(text, QString::fromLatin1(format));
        if (date.isValid()) {
            if (QString::fromLatin1(format).endsWith(QLatin1String("yy")) &&
                !QString::fromLatin1(format).endsWith(QLatin1String("yyyy")))
                date = date.addYears(date.year() < 1950 ? 100 : 0);  // "24" is 2024, not 1924
            return date;
        }
    }
    return std::nullopt;
}

std::optional<bool> ReadYesNo(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QStringLiteral("да") || t == QStringLiteral("1") || t == QStringLiteral("+") ||
        t == QStringLiteral("yes") || t == QStringLiteral("true"))
        return true;
    if (t == QStringLiteral("нет") || t == QStringLiteral("0") || t == QStringLiteral("-") ||
        t == QStringLiteral("no") || t == QStringLiteral("false"))
        return false;
    return std::nullopt;
}

// Called by SQLite with the field first and the typed text second. NULL on either side counts as
// no match. Qt does the comparison because SQLite's own LIKE ignores case for ASCII letters only.
void Contains(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto text = [](sqlite3_value* v) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                 sqlite3_value_bytes(v));
    };
    sqlite3_result_int(context, text(argv[0]).contains(text(argv[1]), Qt::CaseInsensitive) ? 1 : 0);
}

}  // namespace

Condition Build(const QList<Column>& columns, const QString& baseCondition, const QVariantMap& baseValues) {
    using K = DbTypes::ColumnKind;
    Condition result;
    result.values = baseValues;
    QStringList terms;
    // The brackets keep an OR inside the base condition together: "A OR B" with a typed term C
    // becomes "(A OR B) AND C".
    if (!baseCondition.trimmed().isEmpty())
        terms << QStringLiteral("(") + baseCondition.trimmed() + QStringLiteral(")");
    int n = 0;
    for (const Column& column : columns) {
        if (column.text.trimmed().isEmpty())
            continue;
        // The number grows for an unreadable column too, so names may have gaps but never repeat.
        // The base condition must not use VLF names of its own, or its values would be
        // overwritten.
        const QString parameter = QStringLiteral("VLF%1").arg(n++);
        const QString field = Quoted(column.field);
        auto [op, value] = Operator(column.text);
        switch (column.kind) {
            case K::Integer:
            case K::Real:
            case K::Money: {
                const std::optional<Money> number = Money::parse(value);
                if (!number) {
                    result.unreadable << column.field;
                    // This continues the column loop, not the switch: the column leaves neither a
                    // term nor a value behind.
                    continue;
                }
                terms << field + u' ' + op + QStringLiteral(" :") + parameter;
                // Money is bound as Money. A whole number for an integer column is bound as an
                // integer; a fraction there is bound as a double, so "more than two and a half"
                // still keeps 3.
                if (column.kind == K::Money)
                    result.values.insert(parameter, QVariant::fromValue(*number));
                else if (column.kind == K::Integer && number->units() % Money::kScale == 0)
                    result.values.insert(parameter, qlonglong(number->units() / Money::kScale));
                else
                    result.values.insert(parameter, number->toDouble());
                break;
            }
            case K::DateTime: {
                const std::optional<QDate> date = ReadDate(value);
                if (!date) {
                    result.unreadable << column.field;
                    continue;
                }
                // Only the date part is compared, as ISO text whose order is the order of time.
                // "<=31.12.2024" binds 2024-12-31 and keeps that whole day, whatever the time
                // stored.
                terms << QStringLiteral("substr(%1, 1, 10) %2 :%3").arg(field, op, parameter);
                result.values.insert(parameter, date->toString(Qt::ISODate));
                break;
            }
            case K::Boolean: {
                const std::optional<bool> yes = ReadYesNo(value);
                // Yes and no have no order, so only equality and inequality are accepted.
                if (!yes || (op != QStringLiteral("=") && op != QStringLiteral("<>"))) {
                    result.unreadable << column.field;
                    continue;
                }
                // A NULL field counts as no, so "нет" finds the rows never filled in as well.
                terms << QStringLiteral("coalesce(%1, 0) %2 :%3").arg(field, op, parameter);
                result.values.insert(parameter, *yes ? 1 : 0);
                break;
            }
            default:
                // Text columns search for the whole typed text, so a leading "<" is looked for
                // literally and is not an operator.
                terms << QStringLiteral("VL_CONTAINS(%1, :%2)").arg(field, parameter);
                result.values.insert(parameter, column.text.trimmed());
                break;
        }
    }
    result.sql = terms.join(QStringLiteral(" AND "));
    return result;
}

void RegisterFunctions(DbConnection& db) {
    if (!db.handle())
        return;
    sqlite3_create_function_v2(db.handle(), "VL_CONTAINS", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               &Contains, nullptr, nullptr, nullptr);
}

}  // namespace TGridFilter
