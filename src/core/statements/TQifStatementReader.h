#pragma once

#include "core/statements/TStatementLine.h"

#include <QByteArray>

// Reads the bank, cash and card sections of a QIF file (other sections, such as the
// category or investment lists, are passed over). A transaction's total (T or U) is taken;
// split lines are not separate operations.
class TQifStatementReader {
public:
    static TStatement Read(const QByteArray& bytes);
    // M/D/YY, M/D'YY, M/D/YYYY (blanks allowed after the marks), D.M.YYYY and YYYY-MM-DD.
    static std::optional<QDateTime> ParseDate(const QString& text);
};
