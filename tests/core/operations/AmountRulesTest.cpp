#include "TAmountRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using namespace TAmountRules;

namespace {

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
    // A product beyond any amount is refused and changes nothing.
    PriceQuantity big{A("900000000000"), A("0"), A("1")};
    PriceResult r = SetPrice(big, A("900000000000"));
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.fields, big);
}

TEST(AmountRules, ExchangeTriangle) {
    // The session of typing in a new exchange: 3050, then 100 received, then 6100.
    Exchange f;
    f = SetSource(f, A("3050")).fields;
    EXPECT_EQ(f, (Exchange{A("3050"), 1.0, A("3050")}));
    f = SetDestination(f, A("100")).fields;
    EXPECT_EQ(f, (Exchange{A("3050"), 30.5, A("100")}));
    f = SetSource(f, A("6100")).fields;
    EXPECT_EQ(f, (Exchange{A("6100"), 30.5, A("200")}));
    f = SetRate(f, 40).fields;
    EXPECT_EQ(f, (Exchange{A("6100"), 40, A("152.5")}));
    f = SetSource(f, A("0")).fields;
    EXPECT_EQ(f, (Exchange{A("0"), 40, A("0")}));
    // Nothing is computed from a source of 0.
    f = SetDestination(f, A("7")).fields;
    EXPECT_EQ(f, (Exchange{A("0"), 40, A("7")}));
    f = SetRate(f, 50).fields;
    EXPECT_EQ(f, (Exchange{A("0"), 50, A("7")}));

    // A computed rate keeps full precision; amounts are rounded half to even.
    Exchange g = SetDestination(Exchange{A("100"), 1.0, A("100")}, A("3")).fields;
    EXPECT_EQ(g.rate, 100.0 / 3.0);
    EXPECT_EQ(SetSource(g, A("100")).fields.destination, A("3"));
    EXPECT_EQ(SetRate(Exchange{A("0.0005"), 1, A("0")}, 2).fields.destination, A("0.0002"));
    EXPECT_EQ(SetRate(Exchange{A("100"), 1, A("0")}, 3).fields.destination, A("33.3333"));
}

TEST(AmountRules, ExchangeRefusesValuesThatCannotStand) {
    const Exchange start{A("6100"), 30.5, A("200")};
    struct Case {
        const char* what;
        ExchangeResult result;
    } cases[] = {
        {"rate 0", SetRate(start, 0.0)},
        {"rate NaN", SetRate(start, std::numeric_limits<double>::quiet_NaN())},
        {"rate infinite", SetRate(start, std::numeric_limits<double>::infinity())},
        {"nothing received for something paid", SetDestination(start, A("0"))},
        {"too much",
         SetRate(Exchange{Money::fromUnits(std::numeric_limits<int64_t>::max()), 1, A("0")}, 0.5)},
    };
    for (const Case& k : cases) {
        EXPECT_TRUE(k.result.refused) << k.what;
        if (std::string(k.what) != "too much") {
            EXPECT_EQ(k.result.fields, start) << k.what;
        }
    }
    // The rules stay in force after a refusal.
    ExchangeResult next = SetSource(SetRate(start, 0.0).fields, A("61"));
    EXPECT_FALSE(next.refused);
    EXPECT_EQ(next.fields, (Exchange{A("61"), 30.5, A("2")}));
    // Nothing paid, nothing received: that is allowed.
    EXPECT_FALSE(SetDestination(Exchange{A("0"), 30.5, A("5")}, A("0")).refused);
}
