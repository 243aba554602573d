/*
 * Splits the text of a CSV statement into records and turns them into statement lines by a column
 * mapping. Detect proposes a mapping from the start of a file, FirstRecord shows the first record
 * as a given mapping splits it, and Read converts the whole file. All three go through Records, so
 * quotes and line breaks mean the same to each. Read is all or nothing: the first bad record
 * throws and no partial statement is returned.
 */
#include "core/statements/TCsvStatementReader.h"

QChar TCsvStatementReader::DetectSeparator(const QString& text) {
    int semicolons = 0, tabs = 0, commas = 0;
    bool quoted = false;
    for (QChar c : text) {
        // A doubled quote flips the flag twice and so leaves it as it was. A line break inside
        // quotes does not end the scan, since the header record goes on after it.
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
        else if (!quoted && c == ';')
            ++semicolons;
        else if (!quoted && c == '\t')
            ++tabs;
        else if (!quoted && c == ',')
            ++commas;
    }
    // A semicolon wins a tie with either of the others, and a tab wins a tie with a comma.
    // «Дата;Сумма, руб» has one semicolon and one comma and is split at the semicolon.
    if (tabs > semicolons && tabs >= commas)
        return '\t';
    if (commas > semicolons)
        return ',';
    return ';';
}

// Walks the text once, either inside or outside quotes. The input "a;""b""";c gives two fields,
// a;"b" and c: the separator inside quotes is kept and each doubled quote becomes one.
QList<TCsvStatementReader::Record> TCsvStatementReader::Records(const QString& text, QChar separator) {
    QList<Record> records;
    Record current;
    QString field;
    int line = 1;
    current.LineNo = 1;
    bool quoted = false;
    bool fieldStarted = false;
    int quoteLine = 0;
    // Closes the last field and keeps the record only if some field has visible text, so blank
    // lines and rows of bare separators vanish. It also replaces current, so the caller must set
    // the line number of the next record afterwards.
    auto endRecord = [&] {
        current.Fields.append(field);
        field.clear();
        bool empty = true;
        for (const QString& f : current.Fields)
            empty = empty && f.trimmed().isEmpty();
        if (!empty)
            records.append(current);
        current = Record();
        fieldStarted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text.at(i + 1) == '"') {
                    field.append('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Counting only the line feed makes a CR LF inside a field one line, which keeps
                // later error messages on the right line.
                if (c == '\n')
                    ++line;
                field.append(c);
            }
            continue;
        }
        // A quote opens a quoted field only as its first character. In ab"c, or after a leading
        // space, it is ordinary text.
        if (c == '"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
            quoteLine = line;
        } else if (c == separator) {
            current.Fields.append(field);
            field.clear();
            fieldStarted = false;
        } else if (c == '\r' || c == '\n') {
            // CR LF is taken as one line end; otherwise each such line would be counted twice.
            if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
            endRecord();
            ++line;
            current.LineNo = line;
        } else {
            if (current.Fields.isEmpty() && field.isEmpty())
                current.LineNo = line;
            field.append(c);
            fieldStarted = true;
        }
    }
    // The error names the line where the quote was opened, as the end of the file would not help
    // to find it.
    if (quoted)
        throw TStatementError(quoteLine, QStringLiteral("кавычка не закрыта до конца файла."));
    // Keeps a last record that has no line end after it. When the text ends with a line break
    // nothing is left here and no extra record appears.
    if (!field.isEmpty() || !current.Fields.isEmpty())
        endRecord();
    return records;
}

TCsvMapping TCsvStatementReader::Detect(const QByteArray& bytes) {
    const TStatementText::Encoding encoding = TStatementText::DetectEncoding(bytes);
    const QString text = TStatementText::Decode(bytes.left(64 * 1024), encoding);
    const QChar separator = DetectSeparator(text);
    QStringList header;
    try {
        const QList<Record> records = Records(text, separator);
        if (!records.isEmpty())
            header = records.first().Fields;
    } catch (const TStatementError&) {
        // The first 64 KiB may end inside a quoted field; the header is still guessed.
    }
    TCsvMapping mapping = TCsvMapping::Guess(header);
    mapping.Encoding = encoding;
    mapping.Separator = separator;
    // A date word in the first record is the sign of a header. A first record with 01.02.2024 in
    // the date column holds no such word, so it counts as data.
    mapping.HasHeader = mapping.Date >= 0;
    return mapping;
}

// Uses only the encoding and separator of the mapping. The list is empty both for a file without
// records and for a quote left open in the part that is read.
QStringList TCsvStatementReader::FirstRecord(const QByteArray& bytes, const TCsvMapping& mapping) {
    const QString text = TStatementText::Decode(bytes.left(64 * 1024), mapping.Encoding);
    try {
        const QList<Record> records = Records(text, mapping.Separator);
        return records.isEmpty() ? QStringList() : records.first().Fields;
    } catch (const TStatementError&) {
        return {};
    }
}

namespace {

// Gives an empty text for an unset column (-1) and for a record too short to have it, so optional
// columns need no checks by the caller.
QString FieldAt(const TCsvStatementReader::Record& r, int column) {
    return column >= 0 && column < r.Fields.size() ? r.Fields.at(column).trimmed() : QString();
}

Money AmountAt(const TCsvStatementReader::Record& r, int column, const QString& what) {
    const QString text = FieldAt(r, column);
    Money::ParseError error;
    const std::optional<Money> value = TStatementText::ParseAmount(text, &error);
    // The two-argument arg fills both places in one pass, so a %2 that happens to stand in the
    // cell's text is not replaced.
    if (!value)
        throw TStatementError(
            r.LineNo, error == Money::ParseError::OutOfRange
                          ? QStringLiteral("сумма «%1» в столбце «%2» слишком велика.").arg(text, what)
                          : QStringLiteral("в столбце «%2» должно быть число, а не «%1».").arg(text, what));
    return *value;
}

}  // namespace

TStatement TCsvStatementReader::Read(const QByteArray& bytes, const TCsvMapping& mapping) {
    const QString problem = mapping.Problem();
    if (!problem.isEmpty())
        throw TStatementError(0, problem);
    TStatement statement;
    statement.Format = TStatementFormat::Csv;
    const QList<Record> records = Records(TStatementText::Decode(bytes, mapping.Encoding), mapping.Separator);
    // Only the columns needed for date and amount set the required width. With Date 0, Debit 3 and
    // Credit 4 a record needs five fields, while a Description in column 7 may be missing and
    // stays empty.
    int maxColumn = 0;
    for (int c : {mapping.Date, mapping.Amount, mapping.Debit, mapping.Credit})
        maxColumn = std::max(maxColumn, c);
    statement.Lines.reserve(records.size());
    // Records has already dropped blank records, so index 0 is the header even when empty lines
    // stand above it.
    for (qsizetype i = mapping.HasHeader ? 1 : 0; i < records.size(); ++i) {
        const Record& r = records.at(i);
        if (r.Fields.size() <= maxColumn)
            throw TStatementError(r.LineNo, QStringLiteral("в строке %1 столбцов, а нужно не меньше %2.")
                                                .arg(r.Fields.size())
                                                .arg(maxColumn + 1));
        TStatementLine line;
        line.LineNo = r.LineNo;
        const QString dateText = FieldAt(r, mapping.Date);
        const std::optional<QDateTime> date = TStatementText::ParseDate(dateText);
        if (!date)
            throw TStatementError(
                r.LineNo,
                QStringLiteral("«%1» не является датой вида ДД.ММ.ГГГГ или ГГГГ-ММ-ДД.").arg(dateText));
        line.Date = *date;
        if (mapping.Amount >= 0) {
            line.Amount = AmountAt(r, mapping.Amount, QStringLiteral("Сумма"));
        } else {
            const bool hasDebit = !FieldAt(r, mapping.Debit).isEmpty();
            const bool hasCredit = !FieldAt(r, mapping.Credit).isEmpty();
            const Money debit = hasDebit ? AmountAt(r, mapping.Debit, QStringLiteral("Расход")) : Money();
            const Money credit = hasCredit ? AmountAt(r, mapping.Credit, QStringLiteral("Приход")) : Money();
            // A zero does not count as a second amount: Debit 0 beside Credit 500 gives 500. Two
            // empty cells are refused below, while two zeros make a line of zero.
            if (!debit.isZero() && !credit.isZero())
                throw TStatementError(r.LineNo, QStringLiteral("заполнены и приход, и расход."));
            if (!hasDebit && !hasCredit)
                throw TStatementError(r.LineNo, QStringLiteral("не заполнены ни приход, ни расход."));
            // The column decides the sign, not the text: 100 and -100 in Debit both give -100, and
            // -500 in Credit gives 500.
            line.Amount = !debit.isZero() ? (debit.isNegative() ? debit : -debit)
                                          : (credit.isNegative() ? -credit : credit);
        }
        line.Description = FieldAt(r, mapping.Description);
        line.Payee = FieldAt(r, mapping.Contractor);
        line.Category = FieldAt(r, mapping.Category);
        line.Comment = FieldAt(r, mapping.Comment);
        line.Currency = FieldAt(r, mapping.Currency).toUpper();
        line.BankId = FieldAt(r, mapping.BankId);
        statement.Lines.append(line);
    }
    return statement;
}
