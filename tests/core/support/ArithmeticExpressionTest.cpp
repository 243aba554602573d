/*
 * Checks the values EvaluateArithmetic gives for typed sums, including operator precedence, unary
 * minus, decimal commas, spaced thousands and typographic signs, and that bad input gives no
 * value.
 */
#include "core/support/ArithmeticExpression.h"

#include <gtest/gtest.h>

TEST(ArithmeticExpression, EvaluatesWhatACalculatorUserTypes) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"42", 42},     {"12,5 * 3", 37.5}, {"1 234,5 + 0.5", 1235}, {"2 + 3 * 4", 14}, {"(2 + 3) * 4", 20},
        {"-5 + 2", -3}, {"10 / 4", 2.5},    {"7 − 2 × 3", 1},        {"- (1 - 3)", 2},  {"100 ÷ 8", 12.5},
        {" 3 ", 3},     {"1,5+1,5", 3},
    };
    for (const Case& c : cases) {
        auto v = EvaluateArithmetic(QString::fromUtf8(c.text));
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
    }
}

TEST(ArithmeticExpression, RefusesMalformedInputAndDivisionByZero) {
    // A number takes one decimal comma at most, so "1,2,3" is refused here, and division by zero
    // gives no value instead of infinity.
    for (const char* text : {"", "  ", "1 +", "(2", "2)", "1 / 0", "abc", "1,2,3", "*3", "1 2 +"})
        EXPECT_FALSE(EvaluateArithmetic(QString::fromUtf8(text)).has_value()) << text;
}
