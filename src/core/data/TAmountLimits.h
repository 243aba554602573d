#pragma once

#include "core/support/Money.h"

#include <QString>

// The limits of amounts and rates, and the words that say which field broke them. Every
// place that takes an amount or a rate (a dialog, the command line, the posting service)
// asks here, so the numbers and the messages are the same everywhere.
namespace TAmountLimits {

// The largest amount, as the user reads it: "922 337 203 685 477,5807".
QString MaxText();

// "Значение поля «Сумма» слишком велико..." and "В поле «Сумма» должно быть число...".
QString OutOfRangeMessage(const QString& field);
QString NotANumberMessage(const QString& field);
// The message for a text Money::parse refused with that error.
QString ParseMessage(Money::ParseError error, const QString& field);

// Reads an amount; throws TOperationRefused naming the field when the text is no number
// or does not fit.
Money Parse(const QString& text, const QString& field);

// Price x quantity, when it fits.
std::optional<Money> Product(Money price, Money quantity);
QString ProductMessage();

// Why a rate cannot turn this source amount into an amount received (destination =
// source / rate); empty when it can. A rate must be a finite number above zero, and for
// a source other than zero the amount received must neither round to zero nor overflow.
QString RateProblem(Money source, double rate);
// Why the rate source / destination cannot stand; empty when it can.
QString DestinationProblem(Money source, Money destination);

// The amount in the main currency (value x rate of its currency), when it fits.
std::optional<Money> Converted(Money value, double scale);

}  // namespace TAmountLimits
