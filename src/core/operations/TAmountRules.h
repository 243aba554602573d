#pragma once

#include "core/support/Money.h"

// The rules that keep the amounts of an operation consistent while the user types. Each
// setter takes all fields as they are, the new value of one field, and returns all fields
// after that field's rule. It never runs the rule of a field it assigned, and an editor
// that shows the result must not start that rule either: one change never starts a
// chain. Amounts are rounded half to even at the fourth decimal.
//
// A value that cannot stand is refused: the result then holds the fields as they were
// (the new value not taken), and the editor puts the old value back. The rules stay in
// force for the next change.
namespace TAmountRules {

// Price x quantity = amount (incomes and expenses). A field changed to 0 assigns nothing.
struct PriceQuantity {
    Money quantity;
    Money price;
    Money value;
    bool operator==(const PriceQuantity&) const = default;
};
struct PriceResult {
    PriceQuantity fields;
    bool refused = false;  // the result would not fit into an amount
    QString message;       // why it was refused, for the user
};

// The amount follows when the price is known, otherwise the price is derived from the
// amount.
PriceResult SetQuantity(PriceQuantity fields, Money quantity);
// The amount follows when the quantity is known, otherwise the quantity is derived.
PriceResult SetPrice(PriceQuantity fields, Money price);
// The quantity follows when the price is known (the price stays), otherwise the price.
PriceResult SetValue(PriceQuantity fields, Money value);

// Source amount, rate (source units per one destination unit) and destination amount of
// a currency exchange. The source amount is never computed.
struct Exchange {
    Money source;
    double rate = 1.0;
    Money destination;
    bool operator==(const Exchange&) const = default;
};
struct ExchangeResult {
    Exchange fields;
    // A rate that is not a number above 0, a destination amount of 0 (or of the other
    // sign) while the source amount is not 0, or a result that rounds to 0 or is too
    // large for an amount.
    bool refused = false;
    QString message;  // why it was refused, for the user
};

// The destination follows: source / rate (a source of 0 gives 0).
ExchangeResult SetSource(Exchange fields, Money source);
// The destination follows when the source is not 0.
ExchangeResult SetRate(Exchange fields, double rate);
// The rate follows (source / destination, kept at full precision) when the source is
// not 0.
ExchangeResult SetDestination(Exchange fields, Money destination);

}  // namespace TAmountRules
