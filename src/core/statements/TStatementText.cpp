/*
 * Turns the raw bytes and the texts of a statement file into values. DetectEncoding picks the
 * encoding that Decode then needs; ParseAmount and ParseDate work on single strings and share no
 * state with them. ParseAmount settles the sign and which mark is the decimal one, then hands a
 * plain text to Money::parse, which does the rounding and the range check. Unreadable text gives
 * an empty optional, not an exception.
 */
#include "core/statements/TStatementText.h"

#include "core/db/DbTypes.h"
#include "core/support/Windows1251.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace TStatementText {

Encoding DetectEncoding(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Encoding::Utf8;
    // Stateless makes a sequence cut off at the end of the bytes count as an error too. Plain
    // ASCII passes as UTF-8, and hasError means something only after decode has run.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? Encoding::Windows1251 : Encoding::Utf8;
}

QString Decode(const QByteArray& bytes, Encoding encoding) {
    if (encoding == Encoding::Windows1251)
        return Windows1251::Decode(bytes);
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    return QString::fromUtf8(body);
}

std::optional<Money> ParseAmount(const QString& text, Money::ParseError* error) {
    Money::ParseError ignored;
    Money::ParseError& err = error ? *error : ignored;
    err = Money::ParseError::NotANumber;
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace() && c != QChar(0x00A0) && c != QChar(0x202F) && c != QChar(0x2009) &&
            c != QChar('\''))
            s.append(c);
    // Each minus found flips the sign, so "(5)" and "5-" are -5 while "(-5)" comes out as 5.
    bool negative = false;
    if (s.startsWith('(') && s.endsWith(')')) {
        negative = true;
        s = s.mid(1, s.size() - 2);
    }
    if (s.startsWith('-') || s.startsWith(QChar(0x2212))) {
        negative = !negative;
        s.remove(0, 1);
    } else if (s.startsWith('+')) {
        s.remove(0, 1);
    } else if (s.endsWith('-')) {
        negative = !negative;
        s.chop(1);
    }
    static const QRegularExpression shape(QStringLiteral("^[0-9][0-9.,]*$|^[.,][0-9]+$"));
    if (s.isEmpty() || !shape.match(s).hasMatch())
        return std::nullopt;
    const qsizetype lastComma = s.lastIndexOf(',');
    const qsizetype lastPoint = s.lastIndexOf('.');
    // With both marks present the later one is decimal: "1.234,56" is 1234.56. A mark that occurs
    // once is decimal too, so "1,234" is 1.234; one that repeats alone, as in "1,234,567", leaves
    // decimal null and is dropped as grouping.
    QChar decimal;
    if (lastComma >= 0 && lastPoint >= 0)
        decimal = lastComma > lastPoint ? QChar(',') : QChar('.');
    else if (lastComma >= 0 && s.count(',') == 1)
        decimal = ',';
    else if (lastPoint >= 0 && s.count('.') == 1)
        decimal = '.';
    QString plain;
    plain.reserve(s.size() + 1);
    if (negative)
        plain.append('-');
    bool seenDecimal = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isDigit()) {
            plain.append(c);
        } else if (c == decimal && i == (decimal == ',' ? lastComma : lastPoint)) {
            plain.append('.');
            seenDecimal = true;
        } else if (seenDecimal || c == decimal) {
            return std::nullopt;  // a group mark after the decimals, or a second decimal mark
        }
    }
    if (plain.endsWith('.'))
        return std::nullopt;
    return Money::parse(plain, err);
}

std::optional<QDateTime> ParseDate(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:(\\d{1,2})[./](\\d{1,2})[./](\\d{4}|\\d{2})|(\\d{4})-(\\d{2})-(\\d{2}))"
                       "(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.\\d+)?)?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int year, month, day;
    if (m.capturedLength(1) > 0) {
        day = m.captured(1).toInt();
        month = m.captured(2).toInt();
        year = m.captured(3).toInt();
        // Two-digit years below 70 fall in the 2000s: 69 is 2069, 70 is 1970.
        if (m.capturedLength(3) == 2)
            year += year < 70 ? 2000 : 1900;
    } else {
        year = m.captured(4).toInt();
        month = m.captured(5).toInt();
        day = m.captured(6).toInt();
    }
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    // A date without a time stands at midnight; fractions of a second are matched but dropped.
    QTime time(0, 0);
    if (m.capturedLength(7) > 0) {
        time = QTime(m.captured(7).toInt(), m.captured(8).toInt(),
                     m.capturedLength(9) > 0 ? m.captured(9).toInt() : 0);
        if (!time.isValid())
            return std::nullopt;
    }
    return DbTypes::wallClock(date, time);
}

}  // namespace TStatementText
