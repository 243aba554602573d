#pragma once

#include "core/support/Money.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <stdexcept>

// The formats a bank statement comes in.
enum class TStatementFormat { Unknown, Csv, Ofx, Qif };

// One transaction of a bank statement as the file gives it. A positive amount is money
// that came into the account (an income), a negative one money that went out.
struct TStatementLine {
    int LineNo = 0;  // the line of the file it starts on (1-based)
    QDateTime Date;
    Money Amount;
    QString Currency;       // ISO code when the file names one for the line; empty: the account's
    QString Description;    // what the bank says of it
    QString Payee;          // the other party, when the file names it apart
    QString Category;       // a category path when the file has one ("Продукты:Молоко")
    QString Comment;        // a note beside the description
    QString BankId;         // the bank's transaction id, when the file gives one
    QString SourceAccount;  // the bank's account number, when the file holds several
};

struct TStatement {
    TStatementFormat Format = TStatementFormat::Unknown;
    QString Currency;  // the statement's own currency, when the file names one
    QList<TStatementLine> Lines;
};

// A file that cannot be read as a statement: nothing of it is imported. LineNo is 0 when
// the fault is not on one line.
class TStatementError : public std::runtime_error {
public:
    TStatementError(int lineNo, const QString& problem)
        : std::runtime_error(problem.toStdString()), m_lineNo(lineNo), m_problem(problem) {}
    int LineNo() const { return m_lineNo; }
    const QString& Problem() const { return m_problem; }
    // "Строка 12: ..." for the user.
    QString Message() const {
        return m_lineNo > 0 ? QStringLiteral("Строка %1: %2").arg(m_lineNo).arg(m_problem) : m_problem;
    }

private:
    int m_lineNo;
    QString m_problem;
};
