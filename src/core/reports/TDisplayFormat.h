#pragma once

#include "core/reports/TGridSource.h"
#include "core/support/Money.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <optional>

// The display formats of the grids and what they become in exported files.
//
// Number formats are written the way the grids declare them: up to three sections
// "positive;negative;zero"; in a section '0' is a digit always shown, '#' a digit shown
// when needed, '.' the decimal separator, ',' (before the decimal separator) asks for
// thousands grouping; text in quotes and any other character are shown as they stand.
// The negative section shows the absolute value (its own '-' says where the sign goes);
// without one the first section is used with a leading '-'.
// Date formats are Qt's ("dd.MM.yyyy", "dd.MM.yyyy hh:mm").
class TDisplayFormat {
public:
    static QString DefaultFormat(TExportColumnKind kind);  // ",0.00;-,0.00" for money, "dd.MM.yyyy" for dates

    // The text a grid shows for the value (separators of the locale). Dates whose time is
    // not midnight get the time after a date-only format. Booleans read "Да"/"Нет".
    static QString Text(const QVariant& value, const QString& format, const QLocale& locale);
    static QString FormatNumber(Money value, const QString& format, const QLocale& locale);
    static QString FormatNumber(double value, const QString& format, const QLocale& locale);
    // The date format of one value: the format, plus " hh:mm" (":ss" when there are seconds)
    // when the format shows no time and the time is not midnight.
    static QString DateFormatFor(QTime time, const QString& format);

    // A number without grouping, with the locale's decimal separator and as many decimals
    // as the value needs (at least minDecimals): exact, and read as a number by spreadsheet
    // programs of that locale. "1234,50", "-0,1234".
    static QString PlainNumber(Money value, const QLocale& locale, int minDecimals = 2);
    // The smallest number of decimals the format shows (2 for ",0.00").
    static int MinDecimals(const QString& format);

    // The same formats for a spreadsheet: "#,##0.00;-#,##0.00", "dd.mm.yyyy hh:mm".
    static QString SpreadsheetNumberFormat(const QString& format);
    static QString SpreadsheetDateFormat(const QString& format);

    static bool IsDateValue(const QVariant& value);
    static bool IsNumberValue(const QVariant& value);  // Money, integers, floating point
    static bool IsMoneyValue(const QVariant& value);
    // The value as money when it is one (Money, or an integer); nothing otherwise.
    static std::optional<Money> MoneyValue(const QVariant& value);
    // Date and time of a date value as written (no time-zone conversion: the program's
    // date-times are wall-clock values).
    static QDate DatePart(const QVariant& value);
    static QTime TimePart(const QVariant& value);

    // Removes the characters XML 1.0 cannot carry (control characters other than tab and
    // line breaks, unpaired surrogates, U+FFFE and U+FFFF).
    static QString XmlSafe(const QString& text);
};
