/*
 * Checks how a kind of period turns into a first and a last day, and how typing one end moves the
 * other. Two tables of cases feed parameterised tests: one calls KindBounds, the other FromTyped
 * or ToTyped, and both compare the results as text. Two plain tests at the end cover the last day
 * of the calendar and the message for a start that lies after its end. The cases pass in fixed
 * dates, so the expected days can be worked out by hand.
 */
#include "core/data/TPeriodRules.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace TPeriodRules;

namespace {

QDate D(int y, int m, int d) {
    return QDate(y, m, d);
}

// An invalid QDate stands for an open bound, so a failed check prints either "open" or an ISO date
// such as 2024-03-15.
std::string Text(const QDate& d) {
    return d.isValid() ? d.toString(Qt::ISODate).toStdString() : std::string("open");
}

struct KindCase {
    const char* name;
    int kind;
    QDate work;
    // Written as {} in the table, a box is an invalid QDate, which means it is empty.
    QDate fromBox, toBox;
    // When false, both functions of DateSource stay unset, as if no data could be asked.
    bool withData;
    QDate from, to;
};

class KindBoundsTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindBoundsTest, GivesTheBoundsOfTheKind) {
    const KindCase& c = GetParam();
    DateSource dates;
    if (c.withData) {
        // These two dates match no work date or box in the table, so a bound taken from the data
        // can be told from the others.
        dates.minDate = [] { return QDate(2001, 2, 3); };
        dates.maxDate = [] { return QDate(2009, 8, 7); };
    }
    // The boxes go in whatever the kind is. The "all time" case fills both and still expects open
    // bounds, which shows that only the custom kind uses them.
    const Bounds b = KindBounds(c.kind, c.work, c.fromBox, c.toBox, dates);
    EXPECT_EQ(Text(b.from), Text(c.from)) << c.name;
    EXPECT_EQ(Text(b.to), Text(c.to)) << c.name;
}

// Weeks run from Monday to Sunday, even across a year: Wednesday 2025-01-01 gives 2024-12-30 to
// 2025-01-05. The custom kind fills each empty box on its own, first from the data and, without
// data, from 2006-01-01 and 2010-12-31. A kind outside the list, -1 or 6, gives the work day
// alone.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindBoundsTest,
    ::testing::Values(
        KindCase{"day", kDay, D(2024, 3, 15), {}, {}, true, D(2024, 3, 15), D(2024, 3, 15)},
        KindCase{"week on a Sunday", kWeek, D(2024, 3, 17), {}, {}, true, D(2024, 3, 11), D(2024, 3, 17)},
        KindCase{"week on a Monday", kWeek, D(2024, 3, 11), {}, {}, true, D(2024, 3, 11), D(2024, 3, 17)},
        KindCase{"week across the year", kWeek, D(2025, 1, 1), {}, {}, true, D(2024, 12, 30), D(2025, 1, 5)},
        KindCase{
            "February of a leap year", kMonth, D(2024, 2, 10), {}, {}, true, D(2024, 2, 1), D(2024, 2, 29)},
        KindCase{
            "February of a common year", kMonth, D(2023, 2, 28), {}, {}, true, D(2023, 2, 1), D(2023, 2, 28)},
        KindCase{"December", kMonth, D(2023, 12, 31), {}, {}, true, D(2023, 12, 1), D(2023, 12, 31)},
        KindCase{"leap year", kYear, D(2024, 12, 31), {}, {}, true, D(2024, 1, 1), D(2024, 12, 31)},
        KindCase{"common year", kYear, D(2023, 1, 1), {}, {}, true, D(2023, 1, 1), D(2023, 12, 31)},
        KindCase{"custom keeps the boxes", kCustom, D(2024, 3, 15), D(2020, 5, 6), D(2021, 7, 8), true,
                 D(2020, 5, 6), D(2021, 7, 8)},
        KindCase{"custom fills empty boxes from the data",
                 kCustom,
                 D(2024, 3, 15),
                 {},
                 {},
                 true,
                 D(2001, 2, 3),
                 D(2009, 8, 7)},
        KindCase{"custom without a data module",
                 kCustom,
                 D(2024, 3, 15),
                 {},
                 {},
                 false,
                 D(2006, 1, 1),
                 D(2010, 12, 31)},
        KindCase{"custom with one box",
                 kCustom,
                 D(2024, 3, 15),
                 {},
                 D(2021, 7, 8),
                 true,
                 D(2001, 2, 3),
                 D(2021, 7, 8)},
        KindCase{"all time", kAllTime, D(2024, 3, 15), D(2020, 5, 6), D(2021, 7, 8), true, {}, {}},
        KindCase{"kind below the list", -1, D(2024, 3, 15), {}, {}, true, D(2024, 3, 15), D(2024, 3, 15)},
        KindCase{"kind beyond the list", 6, D(2024, 3, 15), {}, {}, true, D(2024, 3, 15), D(2024, 3, 15)}));

struct EditCase {
    const char* name;
    bool fromTyped;  // otherwise the end was typed
    int kind;
    // The end that was typed, and the opposite end as it stood before the edit.
    QDate typed, other;
    QDate from, to;
    // The kind may change with the edit: an invalid one comes back as kCustom.
    int resultKind;
};

class TypedBoundTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(TypedBoundTest, KeepsTheLengthOfTheKindOrSwitchesToCustom) {
    const EditCase& c = GetParam();
    const Edit e = c.fromTyped ? FromTyped(c.kind, c.typed, c.other) : ToTyped(c.kind, c.typed, c.other);
    EXPECT_EQ(Text(e.bounds.from), Text(c.from)) << c.name;
    EXPECT_EQ(Text(e.bounds.to), Text(c.to)) << c.name;
    EXPECT_EQ(e.kind, c.resultKind) << c.name;
}

// The span has the length of the typed date's own month or year, both ends included. Typing the
// end 2024-02-14 steps back 28 days to 2024-01-17, since that February has 29 days; typing the
// start 2024-01-15 steps on 30 days to 2024-02-14. Under kCustom the other end moves only when the
// two would cross, and then lands on the typed day.
INSTANTIATE_TEST_SUITE_P(
    Edits, TypedBoundTest,
    ::testing::Values(
        EditCase{"from, day", true, kDay, D(2024, 3, 15), D(2024, 1, 1), D(2024, 3, 15), D(2024, 3, 15),
                 kDay},
        EditCase{"from, week", true, kWeek, D(2024, 3, 13), {}, D(2024, 3, 13), D(2024, 3, 19), kWeek},
        EditCase{"from, month mid-January",
                 true,
                 kMonth,
                 D(2024, 1, 15),
                 {},
                 D(2024, 1, 15),
                 D(2024, 2, 14),
                 kMonth},
        EditCase{"from, month in leap February",
                 true,
                 kMonth,
                 D(2024, 2, 1),
                 {},
                 D(2024, 2, 1),
                 D(2024, 2, 29),
                 kMonth},
        EditCase{"from, year leap", true, kYear, D(2024, 3, 1), {}, D(2024, 3, 1), D(2025, 3, 1), kYear},
        EditCase{"from after to moves to", true, kCustom, D(2024, 5, 1), D(2024, 4, 1), D(2024, 5, 1),
                 D(2024, 5, 1), kCustom},
        EditCase{"from before to keeps to", true, kCustom, D(2024, 3, 1), D(2024, 4, 1), D(2024, 3, 1),
                 D(2024, 4, 1), kCustom},
        EditCase{"from under an invalid kind", true, 9, D(2024, 3, 1), D(2024, 4, 1), D(2024, 3, 1),
                 D(2024, 4, 1), kCustom},
        EditCase{"to, day", false, kDay, D(2024, 3, 15), {}, D(2024, 3, 15), D(2024, 3, 15), kDay},
        EditCase{"to, week", false, kWeek, D(2024, 3, 19), {}, D(2024, 3, 13), D(2024, 3, 19), kWeek},
        EditCase{"to, month", false, kMonth, D(2024, 2, 14), {}, D(2024, 1, 17), D(2024, 2, 14), kMonth},
        EditCase{"to, year", false, kYear, D(2024, 12, 31), {}, D(2024, 1, 1), D(2024, 12, 31), kYear},
        EditCase{"to before from moves from", false, kCustom, D(2024, 3, 1), D(2024, 4, 1), D(2024, 3, 1),
                 D(2024, 3, 1), kCustom},
        EditCase{"to after from keeps from", false, kCustom, D(2024, 5, 1), D(2024, 4, 1), D(2024, 4, 1),
                 D(2024, 5, 1), kCustom}));

}  // namespace

TEST(PeriodRules, TheDayAfterTheLastStorableDayIsAnOpenBound) {
    EXPECT_EQ(TPeriodRules::DayAfter(QDate(2024, 2, 28)), QDate(2024, 2, 29));
    EXPECT_EQ(TPeriodRules::DayAfter(QDate(9999, 12, 30)), QDate(9999, 12, 31));
    // Past 9999-12-31 there is no next day to store, so the result is an invalid date, which
    // callers can treat as no upper limit.
    EXPECT_FALSE(TPeriodRules::DayAfter(QDate(9999, 12, 31)).isValid());
    EXPECT_FALSE(TPeriodRules::DayAfter(QDate()).isValid());
}

// The message names both dates, the start first, and an empty string means the bounds are fine.
// Equal dates make a period of one day, and an open end can't be crossed.
TEST(PeriodRules, AStartAfterTheEndIsNoPeriod) {
    EXPECT_EQ(
        TPeriodRules::BoundsProblem(QDate(2025, 1, 2), QDate(2025, 1, 1)),
        QStringLiteral(
            "Начало периода (02.01.2025) позже его конца (01.01.2025). Укажите начало не позже конца."));
    EXPECT_TRUE(TPeriodRules::BoundsProblem(QDate(2025, 1, 1), QDate(2025, 1, 1)).isEmpty());
    EXPECT_TRUE(TPeriodRules::BoundsProblem(QDate(2025, 1, 2), QDate()).isEmpty());
}
