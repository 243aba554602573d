#pragma once

#include <QDate>
#include <QString>

#include <cstdint>

class DbConnection;

// Fills a freshly created database with a realistic household history: accounts in three
// currencies (one of them owned by a second user), contractors, goods with their units,
// and twenty years of incomes, expenses, transfers, currency exchanges and debts with
// Russian comments. The same seed always gives the same rows; the clock is not consulted.
// Everything is written in one transaction; the running totals are set to the sums of the
// records, so the result passes the consistency check.
class TDemoDataGenerator {
public:
    struct Options {
        qint64 operations = 1000;  // a transfer or an exchange counts as one operation
        quint64 seed = 1;
        QDate firstDay = QDate(2006, 1, 1);
        QDate lastDay = QDate(2025, 12, 31);
    };

    struct Result {
        qint64 incomings = 0;   // rows of INCOMINGS, legs included
        qint64 outcomings = 0;  // rows of OUTCOMINGS, legs included
        qint64 transfers = 0;   // rows of TRANSFERS (transfers and exchanges)
    };

    // The connection must hold a new database made by the creation script and the default
    // profile (no accounts, operations or contractors yet).
    static Result Fill(DbConnection& connection, const Options& options);
};
