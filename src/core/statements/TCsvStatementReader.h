#pragma once

#include "core/statements/TCsvMapping.h"
#include "core/statements/TStatementLine.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// Reads CSV statements: fields in double quotes may hold the separator, quotes doubled and
// line breaks.
class TCsvStatementReader {
public:
    struct Record {
        int LineNo = 0;
        QStringList Fields;
    };

    // The separator of the first line: ';', tab or ',' (the one that occurs most outside
    // quotes; ';' when none does).
    static QChar DetectSeparator(const QString& text);
    // The records of the text; throws TStatementError for a quote left open.
    static QList<Record> Records(const QString& text, QChar separator);
    // The encoding and separator found in the bytes, the header guessed from the first
    // record, for the mapping page to start from.
    static TCsvMapping Detect(const QByteArray& bytes);
    // The first record of the file (the header when it has one).
    static QStringList FirstRecord(const QByteArray& bytes, const TCsvMapping& mapping);

    // Reads every record after the header by the mapping. Throws TStatementError with the
    // line of the first record that cannot be read; empty records are skipped.
    static TStatement Read(const QByteArray& bytes, const TCsvMapping& mapping);
};
