/*
 * Appends database values as UTF-8 text to a buffer of the caller. The constructor fixes the
 * decimal separator and compiles the locale's short date format into tokens. Append then chooses a
 * writer by how the value is stored, and for integers and text also by the column's kind. Dates
 * are written from the tokens unless the format asks for day or month names, in which case QLocale
 * does it.
 */
#include "core/reports/TExportValueText.h"

#include "core/db/DbConnection.h"

#include <cstring>

namespace {

// The width is a minimum: 7 at width 2 gives "07", while 123 keeps its three digits. Digits are
// gathered from the lowest up and written out backwards; the do loop makes 0 give one digit.
void AppendDigits(unsigned value, int width, QByteArray& out) {
    char buffer[12];
    int n = 0;
    do {
        buffer[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i)
        out.append('0');
    while (n > 0)
        out.append(buffer[--n]);
}

bool IsDigits(const char* p, int count) {
    for (int i = 0; i < count; ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

// Expects bytes that IsDigits has already accepted, and few enough of them for an int.
int Number(const char* p, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (p[i] - '0');
    return value;
}

}  // namespace

TExportValueText::TExportValueText(const QLocale& locale)
    : m_locale(locale), m_decimal(locale.decimalPoint().toUtf8()) {
    // Without a locale of its own (C, POSIX) the date is ISO 8601, which every program reads.
    CompileDateFormat(locale.language() == QLocale::C ? QStringLiteral("yyyy-MM-dd")
                                                      : locale.dateFormat(QLocale::ShortFormat));
}

// Builds two results side by side: the tokens, and a copy of the format with four-digit years for
// QLocale. "dd.MM.yy" gives Day2, ".", Month2, ".", Year and the format "dd.MM.yyyy".
void TExportValueText::CompileDateFormat(const QString& format) {
    // Qt's date format: runs of d, M and y are fields, text in single quotes is literal
    // ('' is a quote), anything else stands for itself.
    QString fixed;
    QByteArray literal;
    // Literal text collects until a field follows, so this must run before each field's token is
    // added, or the order would change.
    auto flush = [&] {
        if (!literal.isEmpty())
            m_tokens.push_back({Token::Literal, literal});
        literal.clear();
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            qsizetype end = i + 1;
            QString quoted;
            while (end < format.size()) {
                if (format.at(end) == QLatin1Char('\'')) {
                    if (end + 1 < format.size() && format.at(end + 1) == QLatin1Char('\'')) {
                        quoted += QLatin1Char('\'');
                        end += 2;
                        continue;
                    }
                    break;
                }
                quoted += format.at(end++);
            }
            // The copy for QLocale keeps the quotes, because the text would otherwise be read as
            // fields; the token takes the bare text.
            fixed += format.mid(i, end + 1 - i);
            literal += quoted.toUtf8();
            i = end + 1;
            continue;
        }
        if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) {
            qsizetype run = 1;
            while (i + run < format.size() && format.at(i + run) == c)
                ++run;
            i += run;
            if (c == QLatin1Char('y')) {
                // A year of two digits loses the century: always four.
                fixed += QStringLiteral("yyyy");
                flush();
                m_tokens.push_back({Token::Year, {}});
                continue;
            }
            fixed += QString(run, c);
            // Three or more letters ask for a name, for which there is no token. The token list is
            // then incomplete, and m_namedDate keeps AppendDateTime from using it.
            if (run > 2) {
                m_namedDate = true;
                continue;
            }
            flush();
            const bool day = c == QLatin1Char('d');
            m_tokens.push_back(
                {run == 1 ? (day ? Token::Day : Token::Month) : (day ? Token::Day2 : Token::Month2), {}});
            continue;
        }
        fixed += c;
        literal += QString(c).toUtf8();
        ++i;
    }
    // Writes out literal text that stands after the last field.
    flush();
    m_dateFormat = fixed;
}

void TExportValueText::AppendInteger(qint64 value, QByteArray& out) {
    char buffer[24];
    int n = 0;
    // Negating as unsigned also works for the smallest qint64, whose positive counterpart does not
    // fit the signed type.
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        buffer[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0)
        out.append('-');
    while (n > 0)
        out.append(buffer[--n]);
}

void TExportValueText::AppendMoney(qint64 tenThousandths, QByteArray& out) const {
    const quint64 magnitude = tenThousandths < 0 ? 0 - quint64(tenThousandths) : quint64(tenThousandths);
    // The sign is written here because the whole part may be 0: for -5000 AppendInteger gets 0 and
    // would show no minus.
    if (tenThousandths < 0)
        out.append('-');
    AppendInteger(qint64(magnitude / 10000), out);
    unsigned fraction = unsigned(magnitude % 10000);
    if (fraction == 0)
        return;
    int digits = 4;
    // Drops trailing zeros while counting the places left, so that AppendDigits can restore
    // leading ones: 10500 leaves fraction 500, then 5 with two digits, and reads "1.05" with a
    // full stop as separator.
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    out.append(m_decimal);
    AppendDigits(fraction, digits, out);
}

void TExportValueText::AppendReal(double value, QByteArray& out) const {
    // The shortest form that still reads back as the same double.
    QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    if (m_decimal != ".")
        text.replace('.', m_decimal);
    out.append(text);
}

void TExportValueText::AppendDateTime(QByteArrayView stored, QByteArray& out) const {
    const char* p = stored.data();
    // The length is tested first, so the fixed positions after it can be read. Text that does not
    // start like "2024-01-31" is written as stored.
    const bool wellFormed = stored.size() >= 10 && IsDigits(p, 4) && p[4] == '-' && IsDigits(p + 5, 2) &&
                            p[7] == '-' && IsDigits(p + 8, 2);
    if (!wellFormed) {
        out.append(stored.data(), stored.size());
        return;
    }
    const int year = Number(p, 4), month = Number(p + 5, 2), day = Number(p + 8, 2);
    if (m_namedDate) {
        out.append(m_locale.toString(QDate(year, month, day), m_dateFormat).toUtf8());
    } else {
        for (const Token& token : m_tokens) {
            switch (token.kind) {
                case Token::Literal:
                    out.append(token.literal);
                    break;
                case Token::Day:
                    AppendDigits(unsigned(day), 1, out);
                    break;
                case Token::Day2:
                    AppendDigits(unsigned(day), 2, out);
                    break;
                case Token::Month:
                    AppendDigits(unsigned(month), 1, out);
                    break;
                case Token::Month2:
                    AppendDigits(unsigned(month), 2, out);
                    break;
                case Token::Year:
                    AppendDigits(unsigned(year), 4, out);
                    break;
            }
        }
    }
    // The time when it is not midnight.
    if (stored.size() >= 19 && p[10] == ' ' && std::memcmp(p + 11, "00:00:00", 8) != 0) {
        out.append(' ');
        // Takes just the eight characters of "hh:mm:ss"; a fraction of a second after them is left
        // out.
        out.append(p + 11, 8);
    }
}

void TExportValueText::Append(const DbStatement& statement, int column, DbTypes::ColumnKind kind,
                              QByteArray& out) const {
    using Storage = DbStatement::Storage;
    // The storage of the value itself decides first, and the column's kind only refines it. A null
    // appends nothing, which looks the same as an empty text.
    const Storage storage = statement.storage(column);
    switch (storage) {
        case Storage::Null:
            return;
        case Storage::Integer: {
            const qint64 value = statement.int64(column);
            if (kind == DbTypes::ColumnKind::Money)
                AppendMoney(value, out);
            else if (kind == DbTypes::ColumnKind::Boolean)
                out.append(value != 0 ? "True" : "False");
            else
                AppendInteger(value, out);
            return;
        }
        case Storage::Real:
            AppendReal(statement.real(column), out);
            return;
        case Storage::Text: {
            const QByteArrayView text = statement.bytesView(column);
            if (kind == DbTypes::ColumnKind::DateTime)
                AppendDateTime(text, out);
            else
                out.append(text.data(), text.size());
            return;
        }
        case Storage::Blob:
            // Binary data becomes two upper-case hex digits per byte: 0A FF reads "0AFF".
            out.append(statement.bytes(column).toHex().toUpper());
            return;
    }
}
