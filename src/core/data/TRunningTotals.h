#pragma once

#include "core/data/TOperationKind.h"
#include "core/support/Money.h"

#include <QList>
#include <QString>

class DbConnection;

// The accounts' running totals: I_BALANCE is the sum of an account's incomes, O_BALANCE
// the sum of its expenses. This class is the one place that knows which table, list view
// and total belong to a kind of operation, and the only writer of the totals: whoever
// writes, moves or removes an operation row tells it what the row did to its account.
//
// Every call writes inside the caller's transaction (it opens none of its own), so that a
// row and its account's total change together or not at all.
class TRunningTotals {
public:
    explicit TRunningTotals(DbConnection& connection);

    static QString Table(TOperationKind kind);        // INCOMINGS, OUTCOMINGS
    static QString View(TOperationKind kind);         // INCOMINGS_V, OUTCOMINGS_V: the lists
    static QString TotalColumn(TOperationKind kind);  // I_BALANCE, O_BALANCE of ACCOUNTS
    static TOperationKind KindOf(bool incoming) {
        return incoming ? TOperationKind::Incoming : TOperationKind::Outcoming;
    }
    // What the total of the account named by the SQL expression should be: the sum of its
    // rows of that kind, 0 without rows.
    static QString SumOf(TOperationKind kind, const QString& account);

    // A row of that kind was written on the account, or its amount grew by `amount` (a
    // negative amount: shrank). Refuses (TOperationRefused, nothing written) an amount that
    // would carry the total, the account's balance or their value in the main currency past
    // what an amount can hold.
    void Add(TOperationKind kind, qint64 account, Money amount);
    // A row of that amount was removed from the account: its total is lowered.
    void Remove(TOperationKind kind, qint64 account, Money amount);
    // A row of that amount moved from one account to another.
    void Move(TOperationKind kind, qint64 from, qint64 to, Money amount);

    // Every account's totals from its rows.
    void RecountAll();
    // The accounts whose totals differ from their rows; reads only.
    QList<qint64> WrongAccounts();
    // Those accounts' totals from their rows; an account found right by then is not written.
    void Repair(const QList<qint64>& accounts);

private:
    DbConnection& m_connection;
};
