/*
 * Turns values into the text a grid shows, and grid formats into the ones a spreadsheet reads.
 * Text picks the route by the value's type: numbers go through FormatNumber, which parses the
 * format into sections, chooses one by sign and composes prefix, digits and suffix; dates go
 * through DateFormatFor and then either a fast writer or QLocale. The spreadsheet number format is
 * rebuilt from the same parsed sections, while the date format is translated character by
 * character. The only changing state kept between calls is the last parsed number format, held per
 * thread.
 */
#include "core/reports/TDisplayFormat.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One section of a number format.
struct NumberSection {
    QString prefix;
    QString suffix;
    bool digits = false;  // has any digit placeholder
    bool grouping = false;
    // Counts the '0' before the decimal separator. The whole part is padded to this width, and
    // when it is 0 a whole part of "0" is not shown at all.
    int minInt = 0;
    // The position of the last '0' after the decimal separator, not the number of zeros: "0.0#0"
    // gives 3.
    int minDec = 0;
    int maxDec = 0;
};

// A ';' inside quotes does not split. The quote marks stay in the pieces because ParseSection
// still needs them to tell literal text from placeholders. Even an empty format gives one (empty)
// piece.
QStringList SplitSections(const QString& format) {
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            current += c;
        } else if (c == u';') {
            sections.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    sections.append(current);
    return sections;
}

// One pass in three stages: prefix up to the first placeholder, then the number, then suffix from
// the first literal after it. In "-,0.00" the '-' becomes the prefix, ',' sets grouping, the first
// '0' makes minInt 1 and the two after the full stop make minDec and maxDec 2.
NumberSection ParseSection(const QString& text) {
    NumberSection s;
    bool decimal = false;
    bool inSuffix = false;
    auto literal = [&](const QString& part) {
        // Once the suffix has begun it never ends, so a later '0', '#', '.' or ',' is plain text
        // and a section holds a single number.
        if (s.digits)
            inSuffix = true;
        (inSuffix ? s.suffix : s.prefix) += part;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"' || c == u'\'') {
            // An unclosed quote runs to the end of the section. Setting i to stop lets the loop's
            // ++i step over the closing mark.
            const qsizetype end = text.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? text.size() : end;
            literal(text.mid(i + 1, stop - i - 1));
            i = stop;
        } else if (!inSuffix && (c == u'0' || c == u'#')) {
            s.digits = true;
            if (decimal) {
                ++s.maxDec;
                if (c == u'0')
                    s.minDec = s.maxDec;
            } else if (c == u'0') {
                ++s.minInt;
            }
        } else if (!inSuffix && c == u'.') {
            decimal = true;
            s.digits = true;
        } else if (!inSuffix && c == u',') {
            // After the decimal separator a comma no longer asks for grouping, but it is still
            // consumed and not shown.
            if (!decimal)
                s.grouping = true;
            s.digits = true;
        } else {
            literal(QString(c));
        }
    }
    return s;
}

// Expects bare digits without a sign. A separator goes in where the number of digits left is a
// multiple of three: in "1234567" before the '2' (6 left) and before the '5' (3 left).
QString Group(const QString& whole, const QString& separator) {
    QString grouped;
    grouped.reserve(whole.size() + whole.size() / 3 * separator.size());
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += separator;
        grouped += whole.at(i);
    }
    return grouped;
}

// digits: the absolute value as "1234.5600" (a full stop, any number of decimals).
QString Compose(const NumberSection& s, QString digits, const QLocale& locale) {
    // A section without placeholders shows only its literal text, so with ",0.00;;-" a zero reads
    // "-".
    if (!s.digits)
        return s.prefix + s.suffix;
    const qsizetype dot = digits.indexOf(u'.');
    QString whole = dot >= 0 ? digits.left(dot) : digits;
    QString frac = dot >= 0 ? digits.mid(dot + 1) : QString();
    // Drops the zeros the format leaves optional, then pads if the input had too few decimals.
    // With minDec 2, "5600" becomes "56" and "5" becomes "50".
    while (frac.size() > s.minDec && frac.endsWith(u'0'))
        frac.chop(1);
    while (frac.size() < s.minDec)
        frac += u'0';
    // With no '0' before the separator, 0.5 under "#.00" reads ".50" (in a locale with a full
    // stop).
    if (whole == QLatin1String("0") && s.minInt == 0)
        whole.clear();
    // Padding has to come before grouping, so that the added zeros are grouped as well.
    while (whole.size() < s.minInt)
        whole.prepend(u'0');
    if (s.grouping)
        whole = Group(whole, locale.groupSeparator());
    QString text = s.prefix + whole;
    if (!frac.isEmpty())
        text += locale.decimalPoint() + frac;
    return text + s.suffix;
}

// Choose treats such a section as not given and falls back to the first one.
bool IsEmpty(const NumberSection& s) {
    return !s.digits && s.prefix.isEmpty() && s.suffix.isEmpty();
}

// Picks the section for a value's sign; addMinus tells whether a '-' must be added.
const NumberSection& Choose(const QList<NumberSection>& sections, int sign, bool& addMinus) {
    // The result is a reference into sections, so the list must outlive its use, and it must hold
    // at least one section.
    addMinus = false;
    if (sign == 0 && sections.size() >= 3 && !IsEmpty(sections.at(2)))
        return sections.at(2);
    if (sign < 0) {
        if (sections.size() >= 2 && !IsEmpty(sections.at(1)))
            return sections.at(1);
        addMinus = true;
    }
    return sections.at(0);
}

// The result is never empty, because SplitSections gives at least one piece; Choose and
// MinDecimals rely on that when they take the first section.
QList<NumberSection> ParseNumberFormat(const QString& format) {
    // A grid exports one format after the other many times: keep the last one parsed.
    thread_local QString lastFormat;
    thread_local QList<NumberSection> lastSections;
    // An empty list means nothing is cached yet. Without that test a first call with an empty
    // format would match the empty lastFormat and return no sections.
    if (!lastSections.isEmpty() && format == lastFormat)
        return lastSections;
    QList<NumberSection> sections;
    for (const QString& text : SplitSections(format))
        sections.append(ParseSection(text));
    lastFormat = format;
    lastSections = sections;
    return sections;
}

// "dd.MM.yyyy" with an optional " hh:mm" or " hh:mm:ss", the formats of the grids, written
// without QLocale's general formatter; nothing for any other format.
std::optional<QString> FastDateText(QDate date, QTime time, const QString& format) {
    static const QString day = QStringLiteral("dd.MM.yyyy");
    static const QString minutes = QStringLiteral("dd.MM.yyyy hh:mm");
    static const QString seconds = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    // The number of fields to write: 3 for a date, 5 with minutes, 6 with seconds. The year is
    // written as exactly four digits, so years outside 1000 to 9999 are left to QLocale.
    const int parts = format == day ? 3 : format == minutes ? 5 : format == seconds ? 6 : 0;
    if (parts == 0 || date.year() < 1000 || date.year() > 9999)
        return std::nullopt;
    char16_t text[19];
    // Writes exactly two digits, so the value must lie between 0 and 99; the year 2024 is
    // therefore written as 20 and 24.
    auto two = [&](int at, int value) {
        text[at] = char16_t(u'0' + value / 10);
        text[at + 1] = char16_t(u'0' + value % 10);
    };
    two(0, date.day());
    text[2] = u'.';
    two(3, date.month());
    text[5] = u'.';
    two(6, date.year() / 100);
    two(8, date.year() % 100);
    int length = 10;
    if (parts >= 5) {
        text[10] = u' ';
        two(11, time.hour());
        text[13] = u':';
        two(14, time.minute());
        length = 16;
    }
    if (parts == 6) {
        text[16] = u':';
        two(17, time.second());
        length = 19;
    }
    return QString(reinterpret_cast<const QChar*>(text), length);
}

// Only an hour letter outside single quotes counts, so "dd.MM.yyyy 'h'" has no time part, and
// neither has a format with minutes alone.
bool HasTimePart(const QString& format) {
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'') {
            quote = c;
        } else if (c == u'h' || c == u'H') {
            return true;
        }
    }
    return false;
}

// Text shown as it stands in a spreadsheet number format: signs, brackets and spaces need no
// quotes, anything else is quoted.
QString SpreadsheetLiteral(QString text) {
    // Double quotes are removed because the text may itself be put between them below.
    text.remove(u'"');
    static const QString plain = QStringLiteral("-+() :");
    // The test also holds for empty text, so an empty prefix or suffix stays empty and does not
    // turn into a pair of quotes.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return plain.contains(c); }))
        return text;
    return u'"' + text + u'"';
}

}  // namespace

QString TDisplayFormat::DefaultFormat(TExportColumnKind kind) {
    switch (kind) {
        case TExportColumnKind::Money:
            return QStringLiteral(",0.00;-,0.00");
        case TExportColumnKind::DateTime:
            return QStringLiteral("dd.MM.yyyy");
        default:
            return QString();
    }
}

bool TDisplayFormat::IsDateValue(const QVariant& value) {
    const int id = value.metaType().id();
    return id == QMetaType::QDate || id == QMetaType::QDateTime;
}

bool TDisplayFormat::IsMoneyValue(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<Money>();
}

bool TDisplayFormat::IsNumberValue(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return IsMoneyValue(value);
    }
}

// Converts only types whose value carries over exactly. Floating point, ULong and ULongLong give
// nothing, and Text then formats them through double.
std::optional<Money> TDisplayFormat::MoneyValue(const QVariant& value) {
    if (IsMoneyValue(value))
        return value.value<Money>();
    switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort: {
            const qlonglong v = value.toLongLong();
            // Checked before the multiplication, since signed overflow is undefined; comparing
            // with the divided limits cannot overflow itself.
            if (v > std::numeric_limits<int64_t>::max() / Money::kScale ||
                v < std::numeric_limits<int64_t>::min() / Money::kScale)
                return std::nullopt;
            return Money::fromUnits(v * Money::kScale);
        }
        default:
            return std::nullopt;
    }
}

QDate TDisplayFormat::DatePart(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().date();
    return QDate();
}

QTime TDisplayFormat::TimePart(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().time();
    // A plain date counts as midnight, which keeps DateFormatFor from adding a time to it.
    return QTime(0, 0);
}

// An empty format stands for "dd.MM.yyyy". Milliseconds alone also bring the form with seconds:
// 10:30:00.500 is shown with " hh:mm:ss", 10:30:00 with " hh:mm".
QString TDisplayFormat::DateFormatFor(QTime time, const QString& format) {
    const QString base = format.isEmpty() ? QStringLiteral("dd.MM.yyyy") : format;
    if (HasTimePart(base) || !time.isValid() || time == QTime(0, 0))
        return base;
    return base +
           (time.second() != 0 || time.msec() != 0 ? QStringLiteral(" hh:mm:ss") : QStringLiteral(" hh:mm"));
}

// For -1234.5 and ",0.00;-,0.00" the second section is chosen, the digits come from 1234.5, and
// its prefix supplies the sign: "-1,234.50" where the locale groups by comma. With ",0.00" alone
// the first section is used and addMinus supplies the '-'.
QString TDisplayFormat::FormatNumber(Money value, const QString& format, const QLocale& locale) {
    if (format.isEmpty())
        return value.format(locale, 2);
    const QList<NumberSection> sections = ParseNumberFormat(format);
    bool addMinus = false;
    const NumberSection& s = Choose(sections, value.isZero() ? 0 : (value.isNegative() ? -1 : 1), addMinus);
    const Money absolute = value.isNegative() ? -value : value;
    // At most four decimals are asked of Money; if the format demands more, Compose fills the rest
    // with zeros.
    QString digits = absolute.toString(qMin(4, s.maxDec));
    const QString text = Compose(s, digits, locale);
    // An added minus stands before the whole text, prefix included: -5 under "'No '0" reads "-No
    // 5".
    return addMinus ? u'-' + text : text;
}

QString TDisplayFormat::FormatNumber(double value, const QString& format, const QLocale& locale) {
    // Infinity and NaN have no digits to compose, so they give empty text.
    if (!std::isfinite(value))
        return QString();
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3.
    if (format.isEmpty())
        return locale.toString(value, 'g', 15);
    const QList<NumberSection> sections = ParseNumberFormat(format);
    bool addMinus = false;
    const NumberSection& s = Choose(sections, value == 0 ? 0 : (value < 0 ? -1 : 1), addMinus);
    // The 'f' form has no exponent, which Compose could not split into whole and fraction.
    const QString text = Compose(s, QString::number(std::fabs(value), 'f', s.maxDec), locale);
    return addMinus ? u'-' + text : text;
}

QString TDisplayFormat::Text(const QVariant& value, const QString& format, const QLocale& locale) {
    if (!value.isValid() || value.isNull())
        return QString();
    if (IsMoneyValue(value))
        return FormatNumber(value.value<Money>(),
                            format.isEmpty() ? DefaultFormat(TExportColumnKind::Money) : format, locale);
    if (IsDateValue(value)) {
        const QDate date = DatePart(value);
        if (!date.isValid())
            return QString();
        const QTime time = TimePart(value);
        // A format with no day, year or hour letter, such as a number format, is not used for a
        // date; the empty string passed instead selects "dd.MM.yyyy".
        const bool dateFormat = HasTimePart(format) || format.contains(u'd') || format.contains(u'y');
        const QString effective = DateFormatFor(time, dateFormat ? format : QString());
        if (auto fast = FastDateText(date, time, effective))
            return *fast;
        // UTC has no daylight-saving gaps, so every wall-clock time comes out unchanged.
        return locale.toString(QDateTime(date, time, Qt::UTC), effective);
    }
    switch (value.metaType().id()) {
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
        case QMetaType::Double:
        case QMetaType::Float:
            return FormatNumber(value.toDouble(), format, locale);
        default:
            break;
    }
    if (IsNumberValue(value)) {
        if (format.isEmpty())
            return value.toString();
        // Integers are formatted as Money where they fit, which keeps every digit exact. The
        // others go through double, which may lose digits above 2^53.
        if (auto money = MoneyValue(value))
            return FormatNumber(*money, format, locale);
        return FormatNumber(value.toDouble(), format, locale);
    }
    return value.toString();
}

// Starts from four decimals and cuts zeros from the right, stopping at minDecimals: with 2,
// "1234.5000" becomes "1234.50" and "0.1234" stays whole.
QString TDisplayFormat::PlainNumber(Money value, const QLocale& locale, int minDecimals) {
    QString text = value.toString(4);
    const qsizetype dot = text.indexOf(u'.');
    qsizetype keep = text.size();
    while (keep > dot + 1 + minDecimals && text.at(keep - 1) == u'0')
        --keep;
    text.truncate(keep);
    // With minDecimals 0 a whole number is cut back to "1234.", so the separator itself has to go
    // too.
    if (text.endsWith(u'.'))
        text.chop(1);
    else
        text.replace(dot, 1, locale.decimalPoint());
    return text;
}

// Only the first section is asked; the negative and zero sections have no say.
int TDisplayFormat::MinDecimals(const QString& format) {
    if (format.isEmpty())
        return 2;
    return ParseNumberFormat(format).constFirst().minDec;
}

// Every section is written back in the same order, so the meaning of positive, negative and zero
// carries over.
QString TDisplayFormat::SpreadsheetNumberFormat(const QString& format) {
    if (format.isEmpty())
        return QString();
    QStringList parts;
    for (const NumberSection& s : ParseNumberFormat(format)) {
        QString number;
        if (s.digits) {
            number = QString(s.minInt, u'0');
            if (s.grouping) {
                // The comma stands before the last three places, so there must be at least four:
                // for ",0" the "0" grows to "###0" and then becomes "#,##0".
                while (number.size() < 4)
                    number.prepend(u'#');
                number.insert(number.size() - 3, u',');
            } else if (number.isEmpty()) {
                number = QStringLiteral("#");
            }
            // Required decimals come first as '0', optional ones after them as '#': minDec 2 and
            // maxDec 3 give ".00#".
            if (s.maxDec > 0)
                number += u'.' + QString(s.minDec, u'0') + QString(s.maxDec - s.minDec, u'#');
        }
        parts.append(SpreadsheetLiteral(s.prefix) + number + SpreadsheetLiteral(s.suffix));
    }
    return parts.join(u';');
}

QString TDisplayFormat::SpreadsheetDateFormat(const QString& format) {
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out += SpreadsheetLiteral(format.mid(i + 1, stop - i - 1));
            i = stop;
            continue;
        }
        switch (c.unicode()) {
            case 'd':
            case 'y':
            case 's':
            case 'm':
                out += c;
                break;
            case 'M':
                // Spreadsheets use one letter for months and minutes and tell them apart by the
                // neighbouring hours or seconds.
                out += u'm';
                break;
            case 'h':
            case 'H':
                out += u'h';
                break;
            case 'z':
            case 't':
                break;  // milliseconds and time zones are not shown in the grids
            case 'A':
            case 'a':
                // "AP" in either case becomes one marker, and ++i consumes its second letter. A
                // lone 'A' is kept as quoted text.
                if (i + 1 < format.size() && (format.at(i + 1) == u'P' || format.at(i + 1) == u'p')) {
                    out += QStringLiteral("AM/PM");
                    ++i;
                } else {
                    out += SpreadsheetLiteral(QString(c));
                }
                break;
            case '.':
            case ' ':
            case ':':
            case '-':
            case ',':
                out += c;
                break;
            default:
                // In a spreadsheet format a backslash makes the next character literal.
                out += u'\\';
                out += c;
                break;
        }
    }
    return out;
}

// Looks first for a character to remove; if there is none, the text is returned as it is.
// Otherwise the part before it is copied and only the rest is filtered.
QString TDisplayFormat::XmlSafe(const QString& text) {
    auto allowed = [](const QChar* p, const QChar* end, int& width) {
        const char16_t u = p->unicode();
        // The caller steps on by width even over a rejected character. It is 2 only for a complete
        // surrogate pair, so after an unpaired high surrogate the next character is still judged
        // by itself.
        width = 1;
        if (u == 0x9 || u == 0xA || u == 0xD)
            return true;
        if (u < 0x20 || u == 0xFFFE || u == 0xFFFF)
            return false;
        if (QChar::isHighSurrogate(u)) {
            if (p + 1 < end && QChar::isLowSurrogate((p + 1)->unicode())) {
                width = 2;
                return true;
            }
            return false;
        }
        return !QChar::isLowSurrogate(u);
    };
    const QChar* begin = text.constData();
    const QChar* end = begin + text.size();
    int width = 1;
    const QChar* p = begin;
    while (p < end && allowed(p, end, width))
        p += width;
    if (p == end)
        return text;
    QString clean(begin, p - begin);
    while (p < end) {
        if (allowed(p, end, width))
            clean.append(p, width);
        p += width;
    }
    return clean;
}
