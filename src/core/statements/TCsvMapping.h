#pragma once

#include "core/statements/TStatementText.h"

#include <QString>
#include <QStringList>

// Which columns of a CSV statement hold what (0-based; -1: none), and how the file is
// written. Either Amount (signed) or Debit and/or Credit must be given, and Date.
struct TCsvMapping {
    TStatementText::Encoding Encoding = TStatementText::Encoding::Utf8;
    QChar Separator = ';';
    bool HasHeader = true;
    int Date = -1;
    int Amount = -1;  // signed: below zero is money going out
    int Debit = -1;   // money going out, written without a sign
    int Credit = -1;  // money coming in
    int Description = -1;
    int Contractor = -1;
    int Category = -1;
    int Comment = -1;
    int Currency = -1;
    int BankId = -1;

    bool operator==(const TCsvMapping&) const = default;

    // Why it cannot read a file (for the user); empty when it can.
    QString Problem() const;
    // A compact text to keep it in the database, and back (nothing when not such a text).
    QString ToText() const;
    static std::optional<TCsvMapping> FromText(const QString& text);
    // A first guess from the header: columns named as Russian and English bank statements
    // name them ("Дата операции", "Сумма", "Приход", "Расход", "Описание"...).
    static TCsvMapping Guess(const QStringList& header);
};
