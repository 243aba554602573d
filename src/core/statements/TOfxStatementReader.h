#pragma once

#include "core/statements/TStatementLine.h"

#include <QString>
#include <QStringList>

// Reads OFX and QFX statements (bank and card accounts) through libofx. Every line keeps
// the bank's transaction id (FITID) and the bank's account number.
class TOfxStatementReader {
public:
    // Throws TStatementError when the file is no OFX or a transaction lacks its date or
    // amount (with the line of its <STMTTRN>).
    static TStatement Read(const QString& path);
    // The bank's account numbers the statement holds, in their first order.
    static QStringList Accounts(const TStatement& statement);
    // Only the lines of one bank account.
    static TStatement OfAccount(const TStatement& statement, const QString& account);
};
