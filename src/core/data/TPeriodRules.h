#pragma once

#include <QDate>
#include <QString>

#include <functional>

// How the main window's period boxes turn a period kind and the typed bounds into the
// period handed to the data module. Pure functions of their arguments; a null date is an
// open bound (or an empty date box).
namespace TPeriodRules {

// The last day a stored date can carry (dates are kept as text YYYY-MM-DD).
QDate LastDay();
// The first day after a period ending on `to`: the exclusive upper bound of its records.
// Null (an open bound) for a null `to` and for the last day a date can carry or later,
// since every stored record lies before the day after it.
QDate DayAfter(const QDate& to);
// Why the two bounds make no period (a start after the end), for the user; empty when
// they do. A null bound is open.
QString BoundsProblem(const QDate& from, const QDate& to);

// The items of the period kind box, by index.
enum Kind : int {
    kDay = 0,      // "День"
    kWeek = 1,     // "Неделя"
    kMonth = 2,    // "Месяц"
    kYear = 3,     // "Год"
    kCustom = 4,   // "Произвольно"
    kAllTime = 5,  // "Все время"
};
constexpr int kKindCount = 6;

bool IsValidKind(int kind);

struct Bounds {
    QDate from;
    QDate to;
    bool operator==(const Bounds& other) const { return from == other.from && to == other.to; }
};

// Where the earliest and latest operation dates come from; null functions stand for "no
// data module yet".
struct DateSource {
    std::function<QDate()> minDate;
    std::function<QDate()> maxDate;
};

// The bounds of a chosen kind. Day, week (from Monday), month and year are the ones
// holding the work date. "Произвольно" keeps the boxes' dates and fills an empty one with
// the earliest/latest operation date (1 January 2006 / 31 December 2010 without a data
// module). "Все время" is open at both ends. An invalid kind gives the work date twice.
Bounds KindBounds(int kind, const QDate& workDate, const QDate& fromBox, const QDate& toBox,
                  const DateSource& dates);

// A start date was typed: the end that keeps the kind's length (F, F+6, F + days of F's
// month − 1, F + days of F's year − 1); under any other kind the end stays unless it is
// earlier than F, and the kind becomes "Произвольно".
struct Edit {
    Bounds bounds;
    int kind = kCustom;
};
Edit FromTyped(int kind, const QDate& from, const QDate& toBox);
// An end date was typed: the mirror of FromTyped.
Edit ToTyped(int kind, const QDate& to, const QDate& fromBox);

}  // namespace TPeriodRules
