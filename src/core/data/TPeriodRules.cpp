/*
 * Works out the two end days of a period, both counted as part of it. KindBounds() starts from a
 * work date, while FromTyped() and ToTyped() start from the end the user has just typed and move
 * the other one. DayAfter() turns the inclusive end into the exclusive bound used for selecting
 * records.
 */
#include "core/data/TPeriodRules.h"

namespace TPeriodRules {

QDate LastDay() {
    return QDate(9999, 12, 31);
}

QDate DayAfter(const QDate& to) {
    if (!to.isValid() || to >= LastDay())
        return QDate();
    return to.addDays(1);
}

QString BoundsProblem(const QDate& from, const QDate& to) {
    // Equal dates pass: they make a period of one day.
    if (!from.isValid() || !to.isValid() || from <= to)
        return QString();
    const QString format = QStringLiteral("dd.MM.yyyy");
    return QStringLiteral("Начало периода (%1) позже его конца (%2). Укажите начало не позже конца.")
        .arg(from.toString(format), to.toString(format));
}

bool IsValidKind(int kind) {
    return kind >= 0 && kind < kKindCount;
}

Bounds KindBounds(int kind, const QDate& workDate, const QDate& fromBox, const QDate& toBox,
                  const DateSource& dates) {
    const QDate w = workDate;
    switch (kind) {
        case kDay:
            return {w, w};
        case kWeek: {
            // Qt counts Monday as 1. For Wednesday 5 March 2008 this goes back 3 - 1 = 2 days to
            // Monday the 3rd, and the week ends on the 9th.
            const QDate from = w.addDays(-(w.dayOfWeek() - 1));
            return {from, from.addDays(6)};
        }
        case kMonth: {
            const QDate from = w.addDays(-(w.day() - 1));
            return {from, from.addDays(w.daysInMonth() - 1)};
        }
        case kYear: {
            const QDate from = w.addDays(-(w.dayOfYear() - 1));
            return {from, from.addDays(w.daysInYear() - 1)};
        }
        case kCustom: {
            QDate from = fromBox;
            if (!from.isValid())
                from = dates.minDate ? dates.minDate() : QDate(2006, 1, 1);
            QDate to = toBox;
            if (!to.isValid())
                to = dates.maxDate ? dates.maxDate() : QDate(2010, 12, 31);
            return {from, to};
        }
        case kAllTime:
            return {QDate(), QDate()};
        default:
            return {w, w};
    }
}

Edit FromTyped(int kind, const QDate& from, const QDate& toBox) {
    switch (kind) {
        case kDay:
            return {{from, from}, kind};
        case kWeek:
            return {{from, from.addDays(6)}, kind};
        case kMonth:
            // The length is that of the month typed into: from 15 February 2008 (29 days) the end
            // is 28 days on, 14 March.
            return {{from, from.addDays(from.daysInMonth() - 1)}, kind};
        case kYear:
            return {{from, from.addDays(from.daysInYear() - 1)}, kind};
        // Takes in "all time" as well, which becomes a custom period once a date is typed.
        default: {
            QDate to = toBox;
            if (!to.isValid() || to < from)
                to = from;
            return {{from, to}, kCustom};
        }
    }
}

Edit ToTyped(int kind, const QDate& to, const QDate& fromBox) {
    switch (kind) {
        case kDay:
            return {{to, to}, kind};
        case kWeek:
            return {{to.addDays(-6), to}, kind};
        case kMonth:
            // The length comes from the month of the end, so this does not always undo
            // FromTyped(): an end of 14 March 2008 goes back 30 days to 13 February, not to the
            // 15th.
            return {{to.addDays(-to.daysInMonth() + 1), to}, kind};
        case kYear:
            return {{to.addDays(-to.daysInYear() + 1), to}, kind};
        default: {
            QDate from = fromBox;
            if (!from.isValid() || to < from)
                from = to;
            return {{from, to}, kCustom};
        }
    }
}

}  // namespace TPeriodRules
