#include "TAmountRules.h"

#include <cmath>
#include <stdexcept>

namespace TAmountRules {

namespace {

template <typename Result, typename Fields, typename Rule>
Result Guarded(const Fields& before, Rule rule) {
    try {
        return rule();
    } catch (const std::overflow_error&) {
        return Result{before, true};
    }
}

bool UsableRate(double rate) {
    return rate != 0.0 && std::isfinite(rate);
}

}  // namespace

PriceResult SetQuantity(PriceQuantity f, Money quantity) {
    return Guarded<PriceResult>(f, [&] {
        PriceQuantity r = f;
        r.quantity = quantity;
        if (!quantity.isZero()) {
            if (!r.price.isZero())
                r.value = r.price * quantity;
            else if (!r.value.isZero())
                r.price = *r.value.dividedBy(quantity);
        }
        return PriceResult{r, false};
    });
}

PriceResult SetPrice(PriceQuantity f, Money price) {
    return Guarded<PriceResult>(f, [&] {
        PriceQuantity r = f;
        r.price = price;
        if (!price.isZero()) {
            if (!r.quantity.isZero())
                r.value = price * r.quantity;
            else if (!r.value.isZero())
                r.quantity = *r.value.dividedBy(price);
        }
        return PriceResult{r, false};
    });
}

PriceResult SetValue(PriceQuantity f, Money value) {
    return Guarded<PriceResult>(f, [&] {
        PriceQuantity r = f;
        r.value = value;
        if (!value.isZero()) {
            if (!r.price.isZero())
                r.quantity = *value.dividedBy(r.price);
            else if (!r.quantity.isZero())
                r.price = *value.dividedBy(r.quantity);
        }
        return PriceResult{r, false};
    });
}

ExchangeResult SetSource(Exchange f, Money source) {
    return Guarded<ExchangeResult>(f, [&] {
        Exchange r = f;
        r.source = source;
        if (UsableRate(r.rate))
            r.destination = *source.dividedByRate(r.rate);
        return ExchangeResult{r, false};
    });
}

ExchangeResult SetRate(Exchange f, double rate) {
    if (!UsableRate(rate))
        return ExchangeResult{f, true};
    return Guarded<ExchangeResult>(f, [&] {
        Exchange r = f;
        r.rate = rate;
        if (!r.source.isZero())
            r.destination = *r.source.dividedByRate(rate);
        return ExchangeResult{r, false};
    });
}

ExchangeResult SetDestination(Exchange f, Money destination) {
    Exchange r = f;
    r.destination = destination;
    if (r.source.isZero())
        return ExchangeResult{r, false};
    if (destination.isZero())
        return ExchangeResult{f, true};
    r.rate = r.source.toDouble() / destination.toDouble();
    return ExchangeResult{r, false};
}

}  // namespace TAmountRules
