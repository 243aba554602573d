/*
 * Checks how date macros in a text are replaced by parts of the current date. The fixture freezes
 * the clock at 5 March 2008 before each test and frees it afterwards, because the fixed moment is
 * shared and would reach later tests.
 */
#include "core/app/TVariables.h"
#include "core/support/TClock.h"

#include <gtest/gtest.h>

namespace {

class ExpandDateMacrosTest : public ::testing::Test {
protected:
    void SetUp() override { TClock::setFixedNow(QDateTime(QDate(2008, 3, 5), QTime(14, 30))); }
    void TearDown() override { TClock::reset(); }
};

struct MacroCase {
    const char* text;
    const char* expected;
};

TEST_F(ExpandDateMacrosTest, ExpandsTheTableOfCases) {
    // Text between two percent signs is a name: an unknown one vanishes, an empty one gives a
    // single percent sign, and an unclosed one is dropped to the end. So "a%%b%c" gives "a", "%",
    // "b" and loses "%c".
    const MacroCase cases[] = {
        // clang-format off
        {"%dd%/%mm%/%yyyy%", "05/03/2008"},
        {"https://www.cbr.ru/scripts/XML_daily.asp?date_req=%dd%/%mm%/%yyyy%",
         "https://www.cbr.ru/scripts/XML_daily.asp?date_req=05/03/2008"},
        {"%yyyy%%mm%%dd%", "20080305"},
        {"100%%", "100%"},
        {"%%dd%%", "%dd%"},
        {"abc", "abc"},
        {"", ""},
        {"a%dd", "a"},
        {"a%%b%c", "a%b"},
        {"%", ""},
        {"%xx%", ""},
        {"[%xx%]", "[]"},
        {"%dd%-%", "05-"},
        // clang-format on
    };
    for (const MacroCase& c : cases) {
        EXPECT_EQ(ExpandDateMacros(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
            << "text: " << c.text;
    }
}

TEST_F(ExpandDateMacrosTest, FollowsTheClock) {
    TClock::setFixedNow(QDateTime(QDate(2011, 12, 31), QTime(23, 59)));
    EXPECT_EQ(ExpandDateMacros(QStringLiteral("%dd%.%mm%.%yyyy%")), QStringLiteral("31.12.2011"));
    // A year below 1000 is padded to four digits.
    TClock::setFixedNow(QDateTime(QDate(987, 1, 9), QTime(0, 0)));
    EXPECT_EQ(ExpandDateMacros(QStringLiteral("%dd%.%mm%.%yyyy%")), QStringLiteral("09.01.0987"));
}

TEST(TClockTest, FixedMomentHoldsUntilReset) {
    const QDateTime fixed(QDate(2008, 3, 5), QTime(14, 30));
    TClock::setFixedNow(fixed);
    EXPECT_EQ(TClock::now(), fixed);
    EXPECT_EQ(TClock::today(), QDate(2008, 3, 5));
    TClock::reset();
    EXPECT_NE(TClock::today(), QDate(2008, 3, 5));
    EXPECT_TRUE(TClock::now().isValid());
}

}  // namespace
