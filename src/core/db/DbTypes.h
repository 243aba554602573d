#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// How the database stores dates: TEXT 'YYYY-MM-DD HH:MM:SS'. Date-times are wall-clock
// values without a time zone; they are kept as QDateTime values in UTC so that daylight-saving
// gaps never shift a stored midnight.
namespace DbTypes {

// The kind of a column, taken from its declared type.
enum class ColumnKind { Unknown, Integer, Real, Text, Money, DateTime, Boolean, Blob };

ColumnKind kindFromDeclaredType(const char* declaredType);

QString dateTimeToSql(const QDateTime& value);
QString dateToSql(QDate value);  // midnight of that day
QDateTime dateTimeFromSql(const char* text, int length);
QDateTime dateTimeFromSql(const QString& text);
QDateTime wallClock(QDate date, QTime time = QTime(0, 0));

}  // namespace DbTypes
