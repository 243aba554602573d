/*
 * Pins down the arithmetic of Money, an amount held as a 64-bit count of ten-thousandths. Texts
 * become amounts through M, results are compared as amounts, and units() is read where the stored
 * integer itself matters. The cases cover parsing, exact sums, products and quotients, rates given
 * as doubles, printing, and the two ends of the range. Calculation rounds half to even, while
 * printing with fewer decimals rounds half away from zero.
 */
#include "core/support/Money.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Throws on a text that does not parse, so a mistyped literal in a test fails with its own text
// instead of passing as zero.
Money M(const char* text) {
    auto m = Money::parse(QString::fromUtf8(text));
    if (!m)
        throw std::runtime_error(std::string("not a number: ") + text);
    return *m;
}

}  // namespace

// With both separators present the last one is the decimal point, so "1,234.56" and "1.234,56"
// give the same units. A single comma is decimal as in "12,5", but a repeated one can only group,
// as in "1,234,567".
TEST(Money, ParsesTheFormsUsersType) {
    struct Case {
        const char* text;
        int64_t units;
    } cases[] = {
        {"0", 0},
        {"12", 120000},
        {"12.5", 125000},
        {"12,5", 125000},
        {"-0.0001", -1},
        {"1 234,56", 12345600},
        {"1\xC2\xA0"
         "234.56",
         12345600},  // no-break space grouping
        {"1,234.56", 12345600},
        {"1.234,56", 12345600},
        {"1,234,567", 12345670000},
        {".5", 5000},
        {"+3", 30000},
        {"0.00005", 0},  // half to even: 0.0000|5 -> 0.0000
        {"0.00015", 2},  // 0.0001|5 -> 0.0002
        {"0.000151", 2},
        {"2.00025", 20002},
    };
    for (const Case& c : cases)
        EXPECT_EQ(M(c.text).units(), c.units) << c.text;
}

TEST(Money, RefusesWhatIsNotANumber) {
    for (const char* text : {"", " ", "abc", "1.2.3,4,5x", "--1", "1e", "12a"})
        EXPECT_FALSE(Money::parse(QString::fromUtf8(text)).has_value()) << text;
}

// 0.1 is exactly 1000 units, so a thousand additions give 1000000 units, which is 100 with no
// remainder. fromDouble must also absorb the binary error of 0.1 + 0.2 by rounding to the nearest
// unit.
TEST(Money, SumsAreExactWhereDoublesDrift) {
    Money sum;
    for (int i = 0; i < 1000; ++i)
        sum += M("0.1");
    EXPECT_EQ(sum, M("100"));
    EXPECT_EQ(M("0.1") + M("0.2"), M("0.3"));
    EXPECT_EQ(Money::fromDouble(0.1 + 0.2), M("0.3"));
    EXPECT_EQ(M("10") - M("10.0001"), M("-0.0001"));
}

TEST(Money, ProductAndQuotientRoundHalfToEven) {
    EXPECT_EQ(M("19.99") * M("3"), M("59.97"));
    EXPECT_EQ(M("0.0001") * M("0.5"), M("0"));       // 0.00005 -> 0.0000
    EXPECT_EQ(M("0.0003") * M("0.5"), M("0.0002"));  // 0.00015 -> 0.0002
    EXPECT_EQ(M("-0.0003") * M("0.5"), M("-0.0002"));
    // The results are dereferenced because dividedBy returns an optional, which is empty for a
    // zero divisor as the last check shows.
    EXPECT_EQ(*M("100").dividedBy(M("3")), M("33.3333"));
    EXPECT_EQ(*M("2").dividedBy(M("3")), M("0.6667"));
    EXPECT_FALSE(M("1").dividedBy(Money()).has_value());
}

// The rate must not be cut to four decimals first. For -2 times 0.00005, a rate rounded half to
// even would become 0 and the product 0, while the exact product is -0.0001, one unit.
TEST(Money, ScalesByARateExactly) {
    EXPECT_EQ(M("100").scaled(30.5), M("3050"));
    EXPECT_EQ(M("1").scaled(1.0 / 3.0), M("0.3333"));
    EXPECT_EQ(M("12345.67").scaled(0.011111), M("137.1727"));  // 137.17273937 -> 137.1727
    EXPECT_EQ(M("-2").scaled(0.00005), M("-0.0001"));
    EXPECT_EQ(M("5").scaled(0), Money());
}

// The quotient is rounded once, at the end: 0.0015 is 15 units, 15 / 2 = 7.5, and the even
// neighbour is 8 units, or 0.0008. A huge rate may round the result to 0, but a zero, NaN or
// infinite rate gives no result.
TEST(Money, DividesByARateExactly) {
    struct Case {
        const char* value;
        double rate;
        const char* quotient;  // null: refused
    } cases[] = {
        {"6100", 30.5, "200"},
        {"6100", 40, "152.5"},
        {"1", 3, "0.3333"},
        {"2", 3, "0.6667"},
        {"0.0005", 2, "0.0002"},  // 2.5 ten-thousandths: half to even
        {"0.0015", 2, "0.0008"},  // 7.5 ten-thousandths
        {"-0.0015", 2, "-0.0008"},
        {"1", 0.1, "10"},  // the rate as written, not its binary neighbour
        {"1", 1.0 / 3.0, "3"},
        {"100", -4, "-25"},
        {"1", 1e20, "0"},
        {"0.0001", 1e-7, "1000"},
        {"5", 0.0, nullptr},
        {"5", std::numeric_limits<double>::quiet_NaN(), nullptr},
        {"5", std::numeric_limits<double>::infinity(), nullptr},
    };
    for (const Case& k : cases) {
        std::optional<Money> q = M(k.value).dividedByRate(k.rate);
        if (!k.quotient)
            EXPECT_FALSE(q.has_value()) << k.value << " / " << k.rate;
        else
            EXPECT_EQ(q, M(k.quotient)) << k.value << " / " << k.rate;
    }
}

TEST(Money, PrintsPlainAndLocaleForms) {
    EXPECT_EQ(M("1234.5").toString(2), QStringLiteral("1234.50"));
    EXPECT_EQ(M("1234.5").toString(4), QStringLiteral("1234.5000"));
    EXPECT_EQ(M("0.005").toString(2), QStringLiteral("0.01"));  // display rounds half away from zero
    EXPECT_EQ(M("-0.005").toString(2), QStringLiteral("-0.01"));
    EXPECT_EQ(M("-0.004").toString(2), QStringLiteral("0.00"));  // no "-0.00"
    QLocale c(QLocale::C);
    EXPECT_EQ(M("1234567.891").format(c), QStringLiteral("1,234,567.89"));
    QLocale ru(QLocale::Russian, QLocale::Russia);
    // The group separator comes from the locale, so the test does not depend on which space
    // character Qt's locale data uses.
    EXPECT_EQ(M("-1234.5").format(ru), QStringLiteral("-1") + ru.groupSeparator() + QStringLiteral("234,50"));
    EXPECT_EQ(M("999").format(ru), QStringLiteral("999,00"));
}

// Operators throw on overflow, whereas the try functions and parse report it with an empty
// optional. The largest amount negated minus one unit would still fit in int64_t, yet it is
// refused, so negating an amount cannot overflow.
TEST(Money, OverflowIsAnErrorNotAWrapAround) {
    Money big = Money::fromUnits(std::numeric_limits<int64_t>::max());
    EXPECT_THROW(big + Money::fromUnits(1), std::overflow_error);
    EXPECT_THROW(big * M("2"), std::overflow_error);
    EXPECT_THROW(-big - Money::fromUnits(1), std::overflow_error);  // the range is symmetric
    EXPECT_FALSE(Money::parse(QStringLiteral("99999999999999999999")).has_value());
    EXPECT_FALSE(big.tryScaled(2.0).has_value());
    EXPECT_FALSE(M("1").tryScaled(std::numeric_limits<double>::infinity()).has_value());
    EXPECT_EQ(M("2").tryScaled(0.5), M("1"));
    EXPECT_FALSE(Money::tryFromDouble(1e300).has_value());
    EXPECT_EQ(Money::tryFromDouble(12.5), M("12.5"));
}

// The parser tells a text that is no number from a number an amount cannot hold, at the
// exact edge of the type.
TEST(Money, ParseTellsTooLargeFromNotANumber) {
    using E = Money::ParseError;
    struct Case {
        const char* text;
        E error;
        int64_t units;  // when the text is an amount
    } cases[] = {
        {"922337203685477.5807", E::None, std::numeric_limits<int64_t>::max()},
        {"-922337203685477.5807", E::None, -std::numeric_limits<int64_t>::max()},
        {"922 337 203 685 477,5807", E::None, std::numeric_limits<int64_t>::max()},
        {"0000000000000000000012.5", E::None, 125000},
        {"922337203685477.5808", E::OutOfRange, 0},
        {"-922337203685477.5808", E::OutOfRange, 0},
        {"922337203685477.58075", E::OutOfRange, 0},  // rounds up past the edge
        {"950000000000000", E::OutOfRange, 0},
        {"999999999999999.9999", E::OutOfRange, 0},
        {"1000000000000000", E::OutOfRange, 0},
        {"1e300", E::OutOfRange, 0},
        {"1e16", E::OutOfRange, 0},
        {"abc", E::NotANumber, 0},
        {"", E::NotANumber, 0},
        {"1.2.3,4,5x", E::NotANumber, 0},
    };
    for (const Case& k : cases) {
        // Starts as None, so the error cases pass only if parse writes the reason through the
        // reference.
        E error = E::None;
        const std::optional<Money> m = Money::parse(QString::fromUtf8(k.text), error);
        EXPECT_EQ(error, k.error) << k.text;
        EXPECT_EQ(m.has_value(), k.error == E::None) << k.text;
        // The amount is read only if there is one, so a wrong refusal is reported by the check
        // above and not by reading an empty optional.
        if (m) {
            EXPECT_EQ(m->units(), k.units) << k.text;
        }
    }
}
