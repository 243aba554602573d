/*
 * Checks the arithmetic that keeps linked fields in step while one of them is edited: quantity,
 * price and value of an operation, then source, rate and destination of an exchange. A rule takes
 * the current fields and one new value and returns the resulting fields with a refusal flag and a
 * message. The tests therefore chain edits by passing the returned fields into the next call.
 */
#include "core/operations/TAmountRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using namespace TAmountRules;

namespace {

// The parse result is dereferenced without a check, so the text has to be a valid amount.
Money A(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

}  // namespace

void PrintTo(const PriceQuantity& f, std::ostream* os) {
    *os << "{q " << f.quantity.toString().toStdString() << ", p " << f.price.toString().toStdString()
        << ", v " << f.value.toString().toStdString() << "}";
}

void PrintTo(const Exchange& f, std::ostream* os) {
    *os << "{src " << f.source.toString().toStdString() << ", rate " << f.rate << ", dst "
        << f.destination.toString().toStdString() << "}";
}

// Whole triples are compared, so a field that should have stayed is checked too. The typed value
// wins over the product: 10 for a quantity of 3 gives the price 3.3333 and leaves 10, although 3 x
// 3.3333 is 9.9999. Halves go to the even digit: 0.5 x 0.0001 = 0.00005 becomes 0, while 0.5 x
// 0.0003 = 0.00015 becomes 0.0002.
TEST(AmountRules, PriceTimesQuantityIsTheAmount) {
    enum Field { Q, P, V };
    struct Case {
        PriceQuantity before;  // quantity, price, value
        Field changed;
        const char* value;
        PriceQuantity after;
    } cases[] = {
        // The price is derived when only the quantity is known.
        {{A("3"), A("0"), A("0")}, V, "10", {A("3"), A("3.3333"), A("10")}},
        {{A("0"), A("2.5"), A("0")}, Q, "4", {A("4"), A("2.5"), A("10")}},
        // With the price known, a typed amount gives the quantity; the price stays.
        {{A("4"), A("2.5"), A("10")}, V, "12", {A("4.8"), A("2.5"), A("12")}},
        {{A("3"), A("0"), A("0")}, P, "1.5", {A("3"), A("1.5"), A("4.5")}},
        {{A("0"), A("0"), A("10")}, P, "4", {A("2.5"), A("4"), A("10")}},
        {{A("0"), A("0"), A("10")}, Q, "3", {A("3"), A("3.3333"), A("10")}},
        {{A("0"), A("0"), A("0")}, V, "5", {A("0"), A("0"), A("5")}},
        // A change to 0 assigns nothing.
        {{A("2"), A("3"), A("6")}, Q, "0", {A("0"), A("3"), A("6")}},
        {{A("2"), A("3"), A("6")}, P, "0", {A("2"), A("0"), A("6")}},
        {{A("2"), A("3"), A("6")}, V, "0", {A("2"), A("3"), A("0")}},
        // Four decimals, halves to even.
        {{A("0.5"), A("0"), A("0")}, P, "0.0001", {A("0.5"), A("0.0001"), A("0")}},
        {{A("0.5"), A("0"), A("0")}, P, "0.0003", {A("0.5"), A("0.0003"), A("0.0002")}},
        {{A("3"), A("0"), A("0")}, V, "2", {A("3"), A("0.6667"), A("2")}},
        {{A("1.005"), A("0"), A("0")}, P, "99.99", {A("1.005"), A("99.99"), A("100.4900")}},  // 100.48995
    };
    for (const Case& k : cases) {
        PriceResult r = k.changed == Q   ? SetQuantity(k.before, A(k.value))
                        : k.changed == P ? SetPrice(k.before, A(k.value))
                                         : SetValue(k.before, A(k.value));
        EXPECT_FALSE(r.refused);
        EXPECT_EQ(r.fields, k.after) << "field " << k.changed << " := " << k.value;
    }
    // A product beyond any amount is refused, says why, and changes nothing.
    PriceQuantity big{A("900000000000"), A("0"), A("1")};
    // The product would be 8.1e23, while 64-bit units of 1/10000 end near 9.22e14.
    PriceResult r = SetPrice(big, A("900000000000"));
    EXPECT_TRUE(r.refused);
    EXPECT_TRUE(r.message.contains(QStringLiteral("умноженная на количество"))) << r.message.toStdString();
    // The new price is dropped as well: it is still 0 and the value is still 1.
    EXPECT_EQ(r.fields, big);
    // A price derived from a large amount and a tiny quantity names the price.
    PriceResult derived = SetQuantity(PriceQuantity{A("0"), A("0"), A("900000000000000")}, A("0.0001"));
    // Here the quotient is too large: 900000000000000 / 0.0001 = 9e18.
    EXPECT_TRUE(derived.refused);
    EXPECT_TRUE(derived.message.contains(QStringLiteral("«Цена»"))) << derived.message.toStdString();
}

TEST(AmountRules, ExchangeTriangle) {
    // The session of typing in a new exchange: 3050, then 100 received, then 6100.
    Exchange f;
    f = SetSource(f, A("3050")).fields;
    // The first source typed gives the rate 1, so the destination takes the same amount.
    EXPECT_EQ(f, (Exchange{A("3050"), 1.0, A("3050")}));
    f = SetDestination(f, A("100")).fields;
    // The rate is source per unit of destination, 3050 / 100 = 30.5; typing the destination
    // changes the rate and leaves the source.
    EXPECT_EQ(f, (Exchange{A("3050"), 30.5, A("100")}));
    f = SetSource(f, A("6100")).fields;
    // From now on the rate is what stays: 6100 / 30.5 = 200.
    EXPECT_EQ(f, (Exchange{A("6100"), 30.5, A("200")}));
    f = SetRate(f, 40).fields;
    // A typed rate recomputes the destination, 6100 / 40 = 152.5, and not the source.
    EXPECT_EQ(f, (Exchange{A("6100"), 40, A("152.5")}));
    f = SetSource(f, A("0")).fields;
    // A source of 0 takes the destination to 0 but keeps the rate for the next amount.
    EXPECT_EQ(f, (Exchange{A("0"), 40, A("0")}));
    // Nothing is computed from a source of 0.
    f = SetDestination(f, A("7")).fields;
    EXPECT_EQ(f, (Exchange{A("0"), 40, A("7")}));
    f = SetRate(f, 50).fields;
    EXPECT_EQ(f, (Exchange{A("0"), 50, A("7")}));

    // A computed rate keeps full precision; amounts are rounded half to even.
    Exchange g = SetDestination(Exchange{A("100"), 1.0, A("100")}, A("3")).fields;
    // Compared exactly: a rate cut to four decimals, 33.3333, would fail here.
    EXPECT_EQ(g.rate, 100.0 / 3.0);
    EXPECT_EQ(SetSource(g, A("100")).fields.destination, A("3"));
    // 0.0005 / 2 = 0.00025 lies halfway and goes to the even 0.0002.
    EXPECT_EQ(SetRate(Exchange{A("0.0005"), 1, A("0")}, 2).fields.destination, A("0.0002"));
    EXPECT_EQ(SetRate(Exchange{A("100"), 1, A("0")}, 3).fields.destination, A("33.3333"));
}

TEST(AmountRules, ExchangeRefusesValuesThatCannotStand) {
    const Exchange start{A("6100"), 30.5, A("200")};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        ExchangeResult result;
        const char* message;  // a part of the reason given to the user
    } cases[] = {
        {"rate 0", SetRate(start, 0.0), "равен нулю"},
        {"rate negative", SetRate(start, -1.0), "отрицательный"},
        {"rate NaN", SetRate(start, nan), "должен быть числом"},
        {"rate infinite", SetRate(start, inf), "должен быть числом"},
        {"rate minus infinite", SetRate(start, -inf), "должен быть числом"},
        {"received rounds to 0", SetRate(start, 1e300), "округляется до нуля"},
        {"received just below a unit", SetRate(start, 6100 / 0.00004), "округляется до нуля"},
        {"received overflows", SetRate(start, 1e-300), "слишком мал"},
        {"source overflows the received", SetSource(Exchange{A("1"), 1e-12, A("0")}, A("100000000")),
         "слишком мал"},
        {"nothing received for something paid", SetDestination(start, A("0")), "не может быть равна нулю"},
        {"received of the other sign", SetDestination(start, A("-200")), "одного знака"},
        {"too much", SetRate(Exchange{Money::fromUnits(std::numeric_limits<int64_t>::max()), 1, A("0")}, 0.5),
         "слишком мал"},
    };
    for (const Case& k : cases) {
        EXPECT_TRUE(k.result.refused) << k.what;
        EXPECT_TRUE(k.result.message.contains(QString::fromUtf8(k.message)))
            << k.what << ": " << k.result.message.toStdString();
        // This case starts from its own exchange, so its fields are compared with that one instead
        // of the common start; for "too much" just the refusal and its message are checked.
        if (std::string(k.what) == "source overflows the received") {
            EXPECT_EQ(k.result.fields, (Exchange{A("1"), 1e-12, A("0")})) << k.what;
        } else if (std::string(k.what) != "too much") {
            EXPECT_EQ(k.result.fields, start) << k.what;
        }
    }
    // The smallest amount received still counts.
    EXPECT_FALSE(SetRate(start, 6100 / 0.0001).refused);
    // The rules stay in force after a refusal.
    ExchangeResult next = SetSource(SetRate(start, 0.0).fields, A("61"));
    EXPECT_FALSE(next.refused);
    // The destination 2 comes from 61 / 30.5, so the refused rate of 0 left no trace in the
    // fields.
    EXPECT_EQ(next.fields, (Exchange{A("61"), 30.5, A("2")}));
    // Nothing paid, nothing received: that is allowed.
    EXPECT_FALSE(SetDestination(Exchange{A("0"), 30.5, A("5")}, A("0")).refused);
}
