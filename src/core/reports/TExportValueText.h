#pragma once

#include "core/db/DbTypes.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <vector>

class DbStatement;

// How a value of the database reads in an export file, as UTF-8 text:
//   null                 nothing
//   date-time            the locale's short date (with a four-digit year; ISO 8601 in the C
//                        locale), followed by a
//                        blank and HH:mm:ss when the time is not midnight
//   money, count, float  plain: no grouping, the locale's decimal separator, no trailing
//                        zeros (12345000 ten-thousandths read 1234,5)
//   integer              its digits
//   yes/no               True or False
//   text, GUID, memo     the whole text as stored
class TExportValueText {
public:
    explicit TExportValueText(const QLocale& locale);

    // Appends the value of the column in the statement's current row.
    void Append(const DbStatement& statement, int column, DbTypes::ColumnKind kind, QByteArray& out) const;

    // The date format used (the locale's short one, the year made four digits long).
    const QString& DateFormat() const { return m_dateFormat; }

    static void AppendInteger(qint64 value, QByteArray& out);
    void AppendMoney(qint64 tenThousandths, QByteArray& out) const;
    void AppendReal(double value, QByteArray& out) const;
    // A stored date-time ("YYYY-MM-DD HH:MM:SS"); anything else is written as it is.
    void AppendDateTime(QByteArrayView stored, QByteArray& out) const;

private:
    struct Token {
        enum Kind { Literal, Day, Day2, Month, Month2, Year } kind;
        QByteArray literal;
    };
    void CompileDateFormat(const QString& format);

    QLocale m_locale;
    QByteArray m_decimal;
    QString m_dateFormat;
    std::vector<Token> m_tokens;
    // The format has names (of months, of days) and goes through QLocale.
    bool m_namedDate = false;
};
