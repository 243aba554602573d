/*
 * Does exact decimal arithmetic on amounts held as a 64-bit count of ten-thousandths. Texts come
 * in through parse, and so do doubles, since fromDouble first prints them as text. Arithmetic
 * widens to 128 bits, rounds with divideHalfEven where digits are lost and returns through
 * checkedNarrow, which throws std::overflow_error when the result does not fit. Floating-point
 * rates first pass through DecimalForm, which makes them a whole number and a power of ten. On the
 * way out, rounded cuts the decimals half away from zero, toString builds on it, and format on
 * toString.
 */
#include "core/support/Money.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using Int128 = __int128;

// The type's range is symmetric (the most negative int64 is left out), so that a negated
// amount always fits.
int64_t checkedNarrow(Int128 v) {
    if (v > Money::kMaxUnits || v < Money::kMinUnits)
        throw std::overflow_error("money value out of range");
    return int64_t(v);
}

// Divides with rounding half to even.
Int128 divideHalfEven(Int128 numerator, Int128 denominator) {
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    Int128 q = numerator / denominator;
    Int128 r = numerator % denominator;
    if (r == 0)
        return q;
    // Division truncates toward zero, so q moves one step away from it when the remainder is over
    // half, or exactly half with q odd: 5/2 stays 2, 7/2 goes from 3 to 4. The step takes the
    // numerator's sign because q may be 0, as in -3/4, which gives -1.
    Int128 twice = (r < 0 ? -r : r) * 2;
    bool away = twice > denominator || (twice == denominator && (q % 2 != 0));
    if (away)
        q += (numerator < 0) ? -1 : 1;
    return q;
}

// Ties go away from zero: 5/2 is 3 and -5/2 is -3. The denominator must be positive, as the steps
// from kPow10 are.
Int128 divideHalfAway(Int128 numerator, Int128 denominator) {
    Int128 q = numerator / denominator;
    Int128 r = numerator % denominator;
    if (r != 0 && (r < 0 ? -r : r) * 2 >= denominator)
        q += (numerator < 0) ? -1 : 1;
    return q;
}

constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000};

}  // namespace

// Throws std::overflow_error for a value that is infinite, NaN or too large; tryFromDouble turns
// that into nothing. Format 'f' writes no exponent, so parse takes its plain decimal path.
Money Money::fromDouble(double value) {
    if (!std::isfinite(value))
        throw std::overflow_error("money value is not a finite number");
    // Go through the shortest decimal text of the double so that 0.1 + 0.2 style noise
    // does not decide the rounding of a value typed as 0.3.
    auto shortest = parse(QString::number(value, 'f', QLocale::FloatingPointShortest));
    if (!shortest)
        throw std::overflow_error("money value out of range");
    return *shortest;
}

std::optional<Money> Money::tryFromDouble(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    try {
        return fromDouble(value);
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

std::optional<Money> Money::parse(const QString& input) {
    ParseError error;
    return parse(input, error);
}

std::optional<Money> Money::parse(const QString& input, ParseError& error) {
    // Stands for the early returns below; only the range checks and the success at the end replace
    // it.
    error = ParseError::NotANumber;
    QString text = input.trimmed();
    text.remove(QChar(' '));
    text.remove(QChar(0x00A0));
    text.remove(QChar(0x202F));
    text.remove(QChar('\''));
    if (text.isEmpty())
        return std::nullopt;

    bool negative = false;
    if (text.startsWith('-') || text.startsWith(QChar(0x2212))) {
        negative = true;
        text.remove(0, 1);
    } else if (text.startsWith('+')) {
        text.remove(0, 1);
    }

    // Scientific notation (only from doubles): let the C library read it.
    if (text.contains('e', Qt::CaseInsensitive)) {
        bool ok = false;
        double d = text.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        if (!std::isfinite(d) || std::fabs(d) >= 1e16) {
            error = ParseError::OutOfRange;
            return std::nullopt;
        }
        // Text in format 'f' has no exponent, so the second call does not come back to this
        // branch. The sign was cut off above and is put back on the result.
        QString fixed = QString::number(d, 'f', 10);
        auto m = parse(fixed, error);
        if (m && negative)
            return -*m;
        return m;
    }

    // The last '.' or ',' is the decimal separator when it is followed by something other
    // than exactly three digits, or when the other separator appears before it.
    int lastDot = text.lastIndexOf('.');
    int lastComma = text.lastIndexOf(',');
    int sep = std::max(lastDot, lastComma);
    QString intPart = text;
    QString fracPart;
    if (sep >= 0) {
        QChar sepChar = text.at(sep);
        QChar other = sepChar == '.' ? QChar(',') : QChar('.');
        bool bothKinds = text.contains(other);
        int occurrences = text.count(sepChar);
        // A separator that occurs once is decimal however many digits follow, so "1,234" is 1.234.
        // One kind repeated, as in "1,234,567", is grouping. With both kinds the last mark is
        // decimal and the other is removed: "1,234.56" is 1234.56.
        bool grouping = !bothKinds && occurrences > 1;
        if (!grouping) {
            intPart = text.left(sep);
            fracPart = text.mid(sep + 1);
            intPart.remove(other);
        } else {
            intPart = text;
            intPart.remove(sepChar);
        }
    }
    if (intPart.isEmpty() && fracPart.isEmpty())
        return std::nullopt;
    for (QChar c : intPart)
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    for (QChar c : fracPart)
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    // Leading zeros do not count; a whole part of more than fifteen digits cannot fit.
    while (intPart.size() > 1 && intPart.startsWith('0'))
        intPart.remove(0, 1);
    if (intPart.size() > 15) {
        error = ParseError::OutOfRange;
        return std::nullopt;
    }

    Int128 value = 0;
    for (QChar c : intPart)
        value = value * 10 + (c.unicode() - '0');
    value *= kScale;
    // Fractional digits: keep four, round the rest half to even.
    Int128 frac = 0;
    int kept = 0;
    for (; kept < 4 && kept < fracPart.size(); ++kept)
        frac = frac * 10 + (fracPart.at(kept).unicode() - '0');
    for (int k = kept; k < 4; ++k)
        frac *= 10;
    value += frac;
    if (fracPart.size() > 4) {
        QString rest = fracPart.mid(4);
        int first = rest.at(0).unicode() - '0';
        bool restNonZero = false;
        for (int i = 1; i < rest.size(); ++i)
            if (rest.at(i) != '0')
                restNonZero = true;
        // A tie looks at the last kept digit: 1.00005 stays 10000 units, 1.00015 goes from 10001
        // to 10002. This works on the magnitude, so negative amounts round alike.
        bool up = first > 5 || (first == 5 && (restNonZero || (value % 2 != 0)));
        if (up)
            value += 1;
    }
    if (negative)
        value = -value;
    // Tested after rounding, which may itself push the value past the limit.
    if (value > kMaxUnits || value < kMinUnits) {
        error = ParseError::OutOfRange;
        return std::nullopt;
    }
    error = ParseError::None;
    return Money::fromUnits(int64_t(value));
}

Money Money::rounded(int decimals) const {
    if (decimals >= 4)
        return *this;
    if (decimals < 0)
        decimals = 0;
    // For two decimals the step is 100 units: 1.2350 is 12350 units or 123.5 steps, hence 124
    // steps and 1.24. Close to the limit, rounding up can throw.
    int64_t step = kPow10[4 - decimals];
    return fromUnits(checkedNarrow(divideHalfAway(m_units, step) * step));
}

QString Money::toString(int decimals) const {
    if (decimals < 0)
        decimals = 0;
    if (decimals > 4)
        decimals = 4;
    // Rounding comes first, so -0.004 at two decimals is already zero here and prints as "0.00"
    // without a minus.
    Int128 v = rounded(decimals).m_units;
    bool negative = v < 0;
    if (negative)
        v = -v;
    Int128 whole = v / kScale;
    Int128 frac = (v % kScale) / kPow10[4 - decimals];
    QString text = QString::number(qulonglong(whole));
    if (decimals > 0)
        text += '.' + QString::number(qulonglong(frac)).rightJustified(decimals, '0');
    if (negative && (whole != 0 || frac != 0))
        text.prepend('-');
    return text;
}

QString Money::format(const QLocale& locale, int decimals) const {
    QString plain = toString(decimals);
    bool negative = plain.startsWith('-');
    if (negative)
        plain.remove(0, 1);
    int dot = plain.indexOf('.');
    QString whole = dot >= 0 ? plain.left(dot) : plain;
    QString frac = dot >= 0 ? plain.mid(dot + 1) : QString();
    QString group = locale.groupSeparator();
    QString grouped;
    for (int i = 0; i < whole.size(); ++i) {
        // Counts from the right end: "1234567" takes a separator before its 2 and its 5. Groups
        // are three digits whatever the locale.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += group;
        grouped += whole.at(i);
    }
    QString text = grouped;
    if (!frac.isEmpty())
        text += locale.decimalPoint() + frac;
    if (negative)
        text.prepend('-');
    return text;
}

Money Money::operator+(Money other) const {
    return fromUnits(checkedNarrow(Int128(m_units) + other.m_units));
}

Money Money::operator-(Money other) const {
    return fromUnits(checkedNarrow(Int128(m_units) - other.m_units));
}

Money Money::operator*(Money other) const {
    // Both factors carry the scale, so one is divided out: 1.5 x 2 is 15000 x 20000 / 10000 =
    // 30000 units.
    return fromUnits(checkedNarrow(divideHalfEven(Int128(m_units) * other.m_units, kScale)));
}

std::optional<Money> Money::dividedBy(Money divisor) const {
    if (divisor.m_units == 0)
        return std::nullopt;
    // Scaling up first keeps four decimals: 10 / 4 is 100000 x 10000 / 40000 = 25000 units. A
    // quotient that does not fit throws; only a zero divisor gives nothing.
    return fromUnits(checkedNarrow(divideHalfEven(Int128(m_units) * kScale, divisor.m_units)));
}

namespace {

// The shortest decimal form of a rate: |rate| = digits x 10^-shift.
void ShortestDecimalForm(double rate, Int128& digits, int& shift) {
    // 30.5 is written "3.05e+01": two decimals less exponent 1 give digits 305 and shift 1. A
    // large round rate such as 1e20 has shift -20.
    QString text = QString::number(std::fabs(rate), 'e', QLocale::FloatingPointShortest);
    int e = text.indexOf('e');
    QString mantissa = text.left(e);
    int exponent = text.mid(e + 1).toInt();
    int dot = mantissa.indexOf('.');
    int fracDigits = dot >= 0 ? int(mantissa.size() - dot - 1) : 0;
    mantissa.remove('.');
    digits = mantissa.toLongLong();
    shift = fracDigits - exponent;
}

// The same few rates (one a currency) are converted again and again, for every group of a
// grid or line of a report: the forms of the last rates seen are kept.
void DecimalForm(double rate, Int128& digits, int& shift) {
    struct Form {
        double rate;
        Int128 digits;
        int shift;
    };
    constexpr int kKept = 8;
    // A ring for each thread, so no lock is needed. A hit does not change the order; once eight
    // are kept, a new rate replaces the one stored longest ago.
    thread_local std::array<Form, kKept> kept{};
    thread_local int filled = 0;
    thread_local int next = 0;
    const double magnitude = std::fabs(rate);
    for (int i = 0; i < filled; ++i) {
        if (kept[size_t(i)].rate == magnitude) {
            digits = kept[size_t(i)].digits;
            shift = kept[size_t(i)].shift;
            return;
        }
    }
    ShortestDecimalForm(magnitude, digits, shift);
    kept[size_t(next)] = Form{magnitude, digits, shift};
    next = (next + 1) % kKept;
    filled = std::min(filled + 1, kKept);
}

}  // namespace

std::optional<Money> Money::dividedByRate(double rate) const {
    if (!std::isfinite(rate) || rate == 0.0)
        return std::nullopt;
    Int128 digits;
    int shift;
    DecimalForm(rate, digits, shift);
    // units / (digits x 10^-shift) = units x 10^shift / digits
    Int128 numerator = m_units;
    Int128 denominator = digits;
    // Keep units x 10^shift inside 128 bits: a rate with more than nineteen decimals
    // loses its last digits.
    while (shift > 19 && digits > 9) {
        digits = divideHalfEven(digits, 10);
        --shift;
    }
    if (shift > 19)
        throw std::overflow_error("money value out of range");
    // Units are below 10^19, so up to 19 tens keep the numerator under 2^127, about 1.7 x 10^38.
    // For example, 100 / 30.5 is 1000000 x 10 / 305, rounded to 32787 units, 3.2787.
    if (shift > 0) {
        for (int i = 0; i < shift; ++i)
            numerator *= 10;
    } else if (shift < -18) {
        return fromUnits(0);
    } else {
        for (int i = 0; i < -shift; ++i)
            denominator *= 10;
    }
    Int128 result = divideHalfEven(numerator, denominator);
    if (rate < 0)
        result = -result;
    return fromUnits(checkedNarrow(result));
}

std::optional<Money> Money::tryScaled(double factor) const {
    if (!std::isfinite(factor))
        return std::nullopt;
    try {
        return scaled(factor);
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

Money Money::scaled(double factor) const {
    if (!std::isfinite(factor))
        throw std::overflow_error("rate is not a finite number");
    // The rate's shortest decimal form is exact: digits x 10^-exponent.
    Int128 digits;
    int shift;  // value = digits * 10^-shift
    DecimalForm(factor, digits, shift);
    // 2.00 x 30.5 is 20000 x 305 = 6100000, divided by 10 for shift 1: 610000 units, 61.00. The
    // factor's sign is missing from digits and is applied at the end.
    Int128 numerator = Int128(m_units) * digits;
    Int128 result;
    if (shift < -18)
        throw std::overflow_error("money value out of range");
    if (shift <= 0) {
        for (int i = 0; i < -shift; ++i)
            numerator *= 10;
        result = numerator;
    } else if (shift > 36) {
        // A shortest form has at most 17 digits, so the product stays below 10^36, and dividing it
        // by 10^37 or more rounds to zero.
        result = 0;
    } else {
        Int128 denominator = 1;
        for (int i = 0; i < shift; ++i)
            denominator *= 10;
        result = divideHalfEven(numerator, denominator);
    }
    if (factor < 0)
        result = -result;
    return fromUnits(checkedNarrow(result));
}
