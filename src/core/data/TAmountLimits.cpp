/*
 * Decides whether amounts and exchange rates are usable and words the refusals for the user. Parse
 * throws the finished message, the two Problem functions return it as text that is empty when all
 * is well, and Product and Converted return an optional, leaving the message to the caller.
 */
#include "core/data/TAmountLimits.h"

#include "core/data/TOperationRefused.h"

#include <cmath>
#include <stdexcept>

namespace TAmountLimits {

QString MaxText() {
    // The digits are those of the largest signed 64-bit integer with four decimals split off. The
    // text is fixed, not computed from Money.
    return QStringLiteral("922 337 203 685 477,5807");
}

QString OutOfRangeMessage(const QString& field) {
    return QStringLiteral(
               "Значение поля «%1» слишком велико: сумма не может превышать %2 по модулю. "
               "Введите меньшее значение.")
        .arg(field, MaxText());
}

QString NotANumberMessage(const QString& field) {
    return QStringLiteral("В поле «%1» должно быть число, например 1234,56.").arg(field);
}

QString ParseMessage(Money::ParseError error, const QString& field) {
    return error == Money::ParseError::OutOfRange ? OutOfRangeMessage(field) : NotANumberMessage(field);
}

Money Parse(const QString& text, const QString& field) {
    Money::ParseError error;
    const std::optional<Money> value = Money::parse(text, error);
    if (!value)
        throw TOperationRefused(ParseMessage(error, field));
    return *value;
}

std::optional<Money> Product(Money price, Money quantity) {
    try {
        return price * quantity;
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

QString ProductMessage() {
    return QStringLiteral("Цена, умноженная на количество, превышает %1. Уменьшите цену или количество.")
        .arg(MaxText());
}

QString RateProblem(Money source, double rate) {
    // Must come first: comparisons with NaN are false, so NaN would slip past the checks for
    // negative and zero.
    if (std::isnan(rate) || std::isinf(rate))
        return QStringLiteral("Курс обмена должен быть числом, например 92,5.");
    if (rate < 0)
        return QStringLiteral("Курс обмена должен быть больше нуля, а указан отрицательный.");
    if (rate == 0)
        return QStringLiteral("Курс обмена не может быть равен нулю.");
    // Zero at a positive rate is rightly zero, so it must not reach the rounding check below.
    if (source.isZero())
        return QString();
    std::optional<Money> destination;
    try {
        destination = source.dividedByRate(rate);
    } catch (const std::overflow_error&) {
    }
    // An overflow leaves destination empty. For example, 100 at a rate of 1e-14 would give 1e16,
    // above the limit of about 9.2e14.
    if (!destination)
        return QStringLiteral("Курс обмена слишком мал: сумма получения превысила бы %1. Проверьте курс.")
            .arg(MaxText());
    if (destination->isZero())
        return QStringLiteral(
            "Курс обмена слишком велик: сумма получения округляется до нуля. Проверьте курс.");
    return QString();
}

QString DestinationProblem(Money source, Money destination) {
    if (source.isZero())
        return QString();
    if (destination.isZero())
        return QStringLiteral("Сумма получения не может быть равна нулю, когда сумма обмена не равна нулю.");
    // The rate is source / destination, so different signs would make it negative. Two negative
    // amounts pass: -100 and -2 give 50.
    if (source.isNegative() != destination.isNegative())
        return QStringLiteral(
            "Сумма получения и сумма обмена должны быть одного знака: курс обмена не может быть "
            "отрицательным.");
    return QString();
}

std::optional<Money> Converted(Money value, double scale) {
    return value.tryScaled(scale);
}

}  // namespace TAmountLimits
