#pragma once

#include <QMetaType>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

class QLocale;

// An exact amount of money (or a count) in ten-thousandths of a unit, the way the
// database stores it. Sums and differences are exact; conversions from floating point
// and products round half to even at the fourth decimal.
class Money {
public:
    static constexpr int64_t kScale = 10000;
    // The largest and the smallest amount the type holds: ±922 337 203 685 477.5807.
    static constexpr int64_t kMaxUnits = INT64_MAX;
    static constexpr int64_t kMinUnits = -INT64_MAX;

    // Why a text is not an amount.
    enum class ParseError { None, NotANumber, OutOfRange };

    constexpr Money() = default;
    static constexpr Money fromUnits(int64_t units) {
        Money m;
        m.m_units = units;
        return m;
    }
    static Money fromDouble(double value);
    // Parses "1234.5", "-1 234,50", "1,234.56" style input; at most four decimals are kept
    // (more are rounded half to even). Returns nothing when the text is not a number.
    static std::optional<Money> parse(const QString& text);
    // The same, telling a text that is no number from a number the type cannot hold.
    static std::optional<Money> parse(const QString& text, ParseError& error);
    // Nothing when the value is not a finite number or does not fit.
    static std::optional<Money> tryFromDouble(double value);

    constexpr int64_t units() const { return m_units; }
    double toDouble() const { return double(m_units) / kScale; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }

    // Plain text with a full stop and the given number of decimals (0..4), no grouping:
    // "1234.50". Rounds half away from zero when decimals < 4.
    QString toString(int decimals = 4) const;
    // Display form ",0.00": digits grouped by the locale's group separator, the locale's
    // decimal separator, two decimals.
    QString format(const QLocale& locale, int decimals = 2) const;

    Money rounded(int decimals) const;  // half away from zero

    constexpr Money operator-() const { return fromUnits(-m_units); }
    Money operator+(Money other) const;
    Money operator-(Money other) const;
    Money& operator+=(Money other) { return *this = *this + other; }
    Money& operator-=(Money other) { return *this = *this - other; }
    // Product of two fixed-point values (price x quantity), rounded half to even.
    Money operator*(Money other) const;
    // Quotient of two fixed-point values (amount / price), rounded half to even; nothing
    // when the divisor is zero.
    std::optional<Money> dividedBy(Money divisor) const;
    // Multiplication by a floating-point rate, rounded half to even.
    Money scaled(double factor) const;
    // The same; nothing when the rate is not a finite number or the product does not fit.
    std::optional<Money> tryScaled(double factor) const;
    // Division by a floating-point rate (the rate taken at its shortest decimal form, so
    // 30.5 is exactly 30.5), rounded half to even; nothing when the rate is zero or not
    // a finite number.
    std::optional<Money> dividedByRate(double rate) const;

    constexpr auto operator<=>(const Money&) const = default;

private:
    int64_t m_units = 0;
};

Q_DECLARE_METATYPE(Money)
