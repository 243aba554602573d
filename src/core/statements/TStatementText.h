#pragma once

#include "core/support/Money.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Reading the values of statement files as banks and spreadsheets write them.
namespace TStatementText {

enum class Encoding { Utf8, Windows1251 };

// UTF-8 when the bytes are valid UTF-8 (a byte-order mark counts), otherwise Windows-1251.
Encoding DetectEncoding(const QByteArray& bytes);
// The text without a byte-order mark; line ends as they were.
QString Decode(const QByteArray& bytes, Encoding encoding);

// An amount with a decimal comma or point, thousands separated by blanks (a no-break space
// included) or by the other mark, a leading minus or plus, or a trailing minus, or in
// brackets; a currency sign or code after it is not allowed. Nothing when it is not an
// amount or does not fit; error tells which.
std::optional<Money> ParseAmount(const QString& text, Money::ParseError* error = nullptr);

// dd.MM.yyyy, dd.MM.yy, dd/MM/yyyy or ISO yyyy-MM-dd, with or without a time
// (HH:mm or HH:mm:ss, after a blank or a "T"). Nothing when it is not such a date.
std::optional<QDateTime> ParseDate(const QString& text);

}  // namespace TStatementText
