/*
 * Recomputes the dependent amount after one field of an operation changes. Each setter works on a
 * copy of the fields, so a refusal can hand back the originals. The price and quantity setters
 * detect a misfit by catching an overflow in Guarded, while the exchange setters ask TAmountLimits
 * before they divide.
 */
#include "core/operations/TAmountRules.h"

#include "core/data/TAmountLimits.h"

#include <cmath>
#include <stdexcept>

namespace TAmountRules {

namespace {

// Only std::overflow_error becomes a refusal; other exceptions pass through. The caller builds
// overflowMessage before the rule runs, so it must predict which calculation would overflow.
template <typename Result, typename Fields, typename Rule>
Result Guarded(const Fields& before, Rule rule, const QString& overflowMessage) {
    try {
        return rule();
    } catch (const std::overflow_error&) {
        return Result{before, true, overflowMessage};
    }
}

bool UsableRate(double rate) {
    return rate > 0.0 && std::isfinite(rate);
}

// A quotient that does not fit names the field it would have gone into.
QString QuotientMessage(const char* field) {
    return TAmountLimits::OutOfRangeMessage(QString::fromUtf8(field));
}

}  // namespace

PriceResult SetQuantity(PriceQuantity f, Money quantity) {
    // With price 2.50, quantity 3 gives value 7.50. With price 0 and value 10, quantity 4 gives
    // price 2.50. The divisor was tested for zero before the quotient is dereferenced.
    return Guarded<PriceResult>(
        f,
        [&] {
            PriceQuantity r = f;
            r.quantity = quantity;
            if (!quantity.isZero()) {
                if (!r.price.isZero())
                    r.value = r.price * quantity;
                else if (!r.value.isZero())
                    r.price = *r.value.dividedBy(quantity);
            }
            return PriceResult{r, false, {}};
        },
        f.price.isZero() ? QuotientMessage("Цена") : TAmountLimits::ProductMessage());
}

PriceResult SetPrice(PriceQuantity f, Money price) {
    return Guarded<PriceResult>(
        f,
        [&] {
            PriceQuantity r = f;
            r.price = price;
            if (!price.isZero()) {
                if (!r.quantity.isZero())
                    r.value = price * r.quantity;
                else if (!r.value.isZero())
                    r.quantity = *r.value.dividedBy(price);
            }
            return PriceResult{r, false, {}};
        },
        f.quantity.isZero() ? QuotientMessage("Количество") : TAmountLimits::ProductMessage());
}

PriceResult SetValue(PriceQuantity f, Money value) {
    return Guarded<PriceResult>(
        f,
        [&] {
            // The price wins when both other fields are set: value 30 at price 4 gives quantity
            // 7.5, whatever the quantity was. With price 0 and quantity 5 the price becomes 6.
            PriceQuantity r = f;
            r.value = value;
            if (!value.isZero()) {
                if (!r.price.isZero())
                    r.quantity = *value.dividedBy(r.price);
                else if (!r.quantity.isZero())
                    r.price = *value.dividedBy(r.quantity);
            }
            return PriceResult{r, false, {}};
        },
        QuotientMessage(f.price.isZero() ? "Цена" : "Количество"));
}

ExchangeResult SetSource(Exchange f, Money source) {
    Exchange r = f;
    r.source = source;
    // Without a usable rate the new source is still accepted and the destination stays as it was.
    if (!UsableRate(r.rate))
        return ExchangeResult{r, false, {}};
    if (const QString problem = TAmountLimits::RateProblem(source, r.rate); !problem.isEmpty())
        return ExchangeResult{f, true, problem};
    // Source 100 at rate 4 gives 25. The result is dereferenced untested, so RateProblem must come
    // first.
    r.destination = *source.dividedByRate(r.rate);
    return ExchangeResult{r, false, {}};
}

ExchangeResult SetRate(Exchange f, double rate) {
    if (const QString problem = TAmountLimits::RateProblem(f.source, rate); !problem.isEmpty())
        return ExchangeResult{f, true, problem};
    Exchange r = f;
    r.rate = rate;
    if (!r.source.isZero())
        r.destination = *r.source.dividedByRate(rate);
    return ExchangeResult{r, false, {}};
}

ExchangeResult SetDestination(Exchange f, Money destination) {
    Exchange r = f;
    r.destination = destination;
    if (r.source.isZero())
        return ExchangeResult{r, false, {}};
    if (const QString problem = TAmountLimits::DestinationProblem(r.source, destination); !problem.isEmpty())
        return ExchangeResult{f, true, problem};
    // DestinationProblem has to run before this division; source 100 and destination 25 give rate
    // 4.
    r.rate = r.source.toDouble() / destination.toDouble();
    return ExchangeResult{r, false, {}};
}

}  // namespace TAmountRules
