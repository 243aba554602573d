/*
 * Walks the decoded text of a QIF file line by line, where the first character is a code and the
 * rest its value. Codes fill one current operation, and "^" closes it and appends it to the
 * statement. Header lines starting with "!" switch reading on for account sections and off for
 * others. An error throws with a line number, so a caller gets the whole statement or none of it.
 */
#include "core/statements/TQifStatementReader.h"

#include "core/db/DbTypes.h"
#include "core/statements/TStatementText.h"

#include <QRegularExpression>

// Month comes first in the slash and dash forms. "1/ 5'04" loses its blank, matches the first
// pattern and gives 5 January 2004. Text that fits neither pattern, such as "2024-01-05", goes on
// to TStatementText::ParseDate.
std::optional<QDateTime> TQifStatementReader::ParseDate(const QString& text) {
    QString s = text;
    s.remove(' ');
    static const QRegularExpression us(QStringLiteral("^(\\d{1,2})/(\\d{1,2})(?:/|')(\\d{2}|\\d{4})$"));
    static const QRegularExpression dashed(QStringLiteral("^(\\d{1,2})-(\\d{1,2})-(\\d{2}|\\d{4})$"));
    for (const QRegularExpression* re : {&us, &dashed}) {
        const QRegularExpressionMatch m = re->match(s);
        if (!m.hasMatch())
            continue;
        // Two-digit years turn at 70: 69 gives 2069 and 70 gives 1970. After an apostrophe, 98
        // first becomes 1998 and then 2098.
        int year = m.captured(3).toInt();
        if (m.capturedLength(3) == 2)
            year += year < 70 ? 2000 : 1900;
        // An apostrophe in older files marks years 2000 and later.
        if (s.contains('\'') && m.capturedLength(3) == 2 && year < 2000)
            year += 100;
        // A text of the right shape but with an impossible date ends here, without trying the
        // other forms: "25/12/2020" has month 25 and is refused, not read day first.
        const QDate date(year, m.captured(1).toInt(), m.captured(2).toInt());
        if (!date.isValid())
            return std::nullopt;
        return DbTypes::wallClock(date);
    }
    return TStatementText::ParseDate(s);
}

namespace {

// Expects a header already known to start with "!Type:", whose six characters mid(6) drops. The
// caller tests that prefix first.
bool IsAccountSection(const QString& header) {
    const QString type = header.mid(6).trimmed().toLower();  // after "!Type:"
    return type == QLatin1String("bank") || type == QLatin1String("cash") || type == QLatin1String("ccard");
}

}  // namespace

TStatement TQifStatementReader::Read(const QByteArray& bytes) {
    const QString text = TStatementText::Decode(bytes, TStatementText::DetectEncoding(bytes));
    const QStringList lines = text.split('\n');
    TStatement statement;
    statement.Format = TStatementFormat::Qif;
    // inAccountSection follows the latest header, while sawSection stays true once set, so the
    // last check can tell a file with no account section from one whose section is empty.
    bool inAccountSection = false;
    bool sawSection = false;
    TStatementLine current;
    bool hasDate = false, hasAmount = false, any = false;
    // Closes the open operation. A "^" with nothing before it is ignored, and the reset keeps the
    // next operation from inheriting the payee, comment or category of this one.
    auto finish = [&] {
        if (!any)
            return;
        if (!hasDate)
            throw TStatementError(current.LineNo, QStringLiteral("у операции нет даты (строки D)."));
        if (!hasAmount)
            throw TStatementError(current.LineNo, QStringLiteral("у операции нет суммы (строки T)."));
        statement.Lines.append(current);
        current = TStatementLine();
        hasDate = hasAmount = any = false;
    };
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;  // the number the user sees
        QString line = lines.at(i);
        // The text is split at '\n' alone, so files with Windows line ends still carry '\r' here.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith('!')) {
            // A header may not cut an operation short; the error points to the line where that
            // operation began.
            if (any)
                throw TStatementError(current.LineNo, QStringLiteral("операция не закончена строкой «^»."));
            if (line.startsWith(QLatin1String("!Type:"), Qt::CaseInsensitive)) {
                inAccountSection = IsAccountSection(line);
                sawSection = sawSection || inAccountSection;
            } else {
                inAccountSection = false;  // !Account, !Option and the like
            }
            continue;
        }
        if (!inAccountSection)
            continue;
        const QChar code = line.at(0);
        const QString value = line.mid(1).trimmed();
        if (code == '^') {
            finish();
            continue;
        }
        // Even a code that is not used below opens an operation, so a lone N line followed by "^"
        // is reported as lacking a date.
        if (!any) {
            any = true;
            current.LineNo = lineNo;
        }
        switch (code.toLatin1()) {
            case 'D': {
                const std::optional<QDateTime> date = ParseDate(value);
                if (!date)
                    throw TStatementError(lineNo, QStringLiteral("«%1» не является датой.").arg(value));
                current.Date = *date;
                hasDate = true;
                break;
            }
            case 'T':
            case 'U': {
                Money::ParseError error;
                const std::optional<Money> amount = TStatementText::ParseAmount(value, &error);
                if (!amount)
                    throw TStatementError(lineNo,
                                          error == Money::ParseError::OutOfRange
                                              ? QStringLiteral("сумма «%1» слишком велика.").arg(value)
                                              : QStringLiteral("«%1» не является суммой.").arg(value));
                // T wins over U in either order: it overwrites an earlier U, and a U that comes
                // after it is checked but not stored.
                if (!hasAmount || code == 'T')
                    current.Amount = *amount;
                hasAmount = true;
                break;
            }
            case 'P':
                // The payee also serves as the description; the memo (M) is kept apart as the
                // comment.
                current.Payee = value;
                current.Description = value;
                break;
            case 'M':
                current.Comment = value;
                break;
            case 'L': {
                QString category = value;
                if (category.startsWith('[')) {
                    category.clear();  // a transfer to another account: no category of ours
                } else if (const qsizetype slash = category.indexOf('/'); slash >= 0) {
                    // "Food:Cafe/Trip" becomes "Food:Cafe". The colons stay, because the import
                    // looks the category up by its path.
                    category.truncate(slash);  // "Category/Class"
                }
                current.Category = category.trimmed();
                break;
            }
            default:
                break;  // cleared mark, address, split lines
        }
    }
    // The file ended inside an operation. It may be cut off, so the operation is not accepted even
    // if it has a date and an amount.
    if (any)
        throw TStatementError(current.LineNo, QStringLiteral("операция не закончена строкой «^»."));
    if (!sawSection)
        throw TStatementError(0, QStringLiteral("В файле QIF нет раздела банковского счета или наличных "
                                                "(«!Type:Bank», «!Type:Cash»)."));
    return statement;
}
