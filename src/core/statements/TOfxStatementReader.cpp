/*
 * Lets libofx parse an OFX file and gathers what it reports, through two callbacks, into one
 * OfxRead. Read() then scans the raw bytes for <STMTTRN> tags, so that transaction numbers can be
 * turned into file lines and the count compared. A bad transaction does not stop the parse: the
 * first problem is noted as "index|text" and thrown once libofx is done. Accounts() and
 * OfAccount() split a finished statement by the bank's account number.
 */
#include "core/statements/TOfxStatementReader.h"

#include "core/db/DbTypes.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>

#include <libofx/libofx.h>

namespace {

// Lives on the stack of Read() and reaches the callbacks as their context pointer, so it has to
// outlast the call of libofx_proc_file.
struct OfxRead {
    TStatement statement;
    QString problem;
    int index = 0;  // of the transaction being read
};

// The valid flag decides whether libofx filled the field; without it the value is not looked at
// and the result is an empty string.
QString Text(const char* value, int valid) {
    return valid ? QString::fromUtf8(value).trimmed() : QString();
}

int OnTransaction(const OfxTransactionData data, void* context) {
    auto* read = static_cast<OfxRead*>(context);
    TStatementLine line;
    line.LineNo = ++read->index;  // turned into a line of the file afterwards
    // Only the first problem is kept, hence the isEmpty() tests. Reading goes on so that the index
    // stays in step with the tags in the file.
    if (!data.amount_valid && read->problem.isEmpty())
        read->problem = QStringLiteral("%1|у операции нет суммы (TRNAMT).").arg(read->index);
    if (!data.date_posted_valid && !data.date_initiated_valid && read->problem.isEmpty())
        read->problem = QStringLiteral("%1|у операции нет даты (DTPOSTED).").arg(read->index);
    if (data.amount_valid) {
        const std::optional<Money> amount = Money::tryFromDouble(data.amount);
        if (!amount && read->problem.isEmpty())
            read->problem = QStringLiteral("%1|сумма операции слишком велика.").arg(read->index);
        // An amount that does not fit becomes a default Money here, but the noted problem makes
        // Read() throw, so that figure does not reach the caller.
        line.Amount = amount.value_or(Money());
    }
    const time_t when = data.date_posted_valid ? data.date_posted : data.date_initiated;
    line.Date = DbTypes::wallClock(QDateTime::fromSecsSinceEpoch(qint64(when), Qt::UTC).date());
    line.BankId = Text(data.fi_id, data.fi_id_valid);
    line.Payee = Text(data.name, data.name_valid);
    line.Description = line.Payee;
    line.Comment = Text(data.memo, data.memo_valid);
    // Without a payee the memo moves up to be the description; it is cleared below so that the
    // same text does not stand in both fields.
    if (line.Description.isEmpty()) {
        line.Description = line.Comment;
        line.Comment.clear();
    }
    // The bank's own number of the account (ACCTID); libofx's id also holds the bank's code.
    line.SourceAccount = data.account_ptr && data.account_ptr->account_number_valid
                             ? QString::fromUtf8(data.account_ptr->account_number).trimmed()
                             : Text(data.account_id, data.account_id_valid);
    // The transaction's own currency goes first, then the account's. If both are missing the field
    // stays empty, and Read() fills it from the statement.
    if (data.currency_valid)
        line.Currency = QString::fromUtf8(data.currency).trimmed().toUpper();
    else if (data.account_ptr && data.account_ptr->currency_valid)
        line.Currency = QString::fromUtf8(data.account_ptr->currency).trimmed().toUpper();
    read->statement.Lines.append(line);
    return 0;
}

int OnStatement(const OfxStatementData data, void* context) {
    auto* read = static_cast<OfxRead*>(context);
    // The first statement that names a currency sets it; later ones in the same file do not
    // replace it.
    if (data.currency_valid && read->statement.Currency.isEmpty())
        read->statement.Currency = QString::fromUtf8(data.currency).trimmed().toUpper();
    return 0;
}

// The line of each <STMTTRN> of the file, in order.
QList<int> TransactionLines(const QByteArray& bytes) {
    QList<int> lines;
    int line = 1;
    const QByteArray tag = "<STMTTRN>";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The tag is compared without regard to case. Near the end of the file mid() gives a
        // shorter piece, which cannot equal the tag.
        if (bytes.at(i) == '\n')
            ++line;
        else if (bytes.at(i) == '<' && bytes.mid(i, tag.size()).toUpper() == tag)
            lines.append(line);
    }
    return lines;
}

}  // namespace

TStatement TOfxStatementReader::Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TStatementError(
            0, QStringLiteral("Не удалось прочитать файл «%1»: %2.").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();
    if (!bytes.toUpper().contains("<OFX>"))
        throw TStatementError(
            0, QStringLiteral("Файл «%1» не является выпиской OFX: в нём нет элемента <OFX>.").arg(path));

    // These are global switches of libofx, not settings of the context: they silence its own
    // messages for the whole process.
    ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = 0;
    ofx_DEBUG4_msg = ofx_DEBUG5_msg = ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = 0;
    ofx_ERROR_msg = 0;
    OfxRead read;
    read.statement.Format = TStatementFormat::Ofx;
    LibofxContextPtr context = libofx_get_new_context();
    ofx_set_transaction_cb(context, OnTransaction, &read);
    ofx_set_statement_cb(context, OnStatement, &read);
    // libofx opens the file itself from a char path, so the name goes through Qt's encoding for
    // file names.
    const QByteArray localPath = QFile::encodeName(path);
    libofx_proc_file(context, localPath.constData(), OFX);
    libofx_free_context(context);

    // Transactions are numbered in the order libofx met them: that of the file.
    const QList<int> lines = TransactionLines(bytes);
    // LineNo holds a 1-based index until here: transaction 3 takes lines.at(2). An index beyond
    // the tags found gives 0, the value also used for errors of the file as a whole.
    for (TStatementLine& line : read.statement.Lines)
        line.LineNo = line.LineNo - 1 < lines.size() ? lines.at(line.LineNo - 1) : 0;
    if (!read.problem.isEmpty()) {
        // For "7|text" the index is 7 and the line is lines.at(6). This is thrown before the count
        // is compared, because it names the exact transaction.
        const int index = read.problem.section('|', 0, 0).toInt();
        throw TStatementError(index - 1 < lines.size() ? lines.at(index - 1) : 0,
                              read.problem.section('|', 1));
    }
    // Catches transactions that libofx passed over: with 10 tags and 8 callbacks the file is
    // refused instead of being imported in part.
    if (read.statement.Lines.size() != lines.size())
        throw TStatementError(0,
                              QStringLiteral("В файле %1 операций (<STMTTRN>), а прочитать удалось %2: файл "
                                             "повреждён или записан не по правилам OFX.")
                                  .arg(lines.size())
                                  .arg(read.statement.Lines.size()));
    for (TStatementLine& line : read.statement.Lines)
        if (line.Currency.isEmpty())
            line.Currency = read.statement.Currency;
    return read.statement;
}

// Lines without an account number give one empty entry, and OfAccount() accepts that empty string
// to select them.
QStringList TOfxStatementReader::Accounts(const TStatement& statement) {
    QStringList accounts;
    for (const TStatementLine& line : statement.Lines)
        if (!accounts.contains(line.SourceAccount))
            accounts.append(line.SourceAccount);
    return accounts;
}

TStatement TOfxStatementReader::OfAccount(const TStatement& statement, const QString& account) {
    // Copying the whole statement keeps its format and currency; only the lines are chosen anew.
    TStatement result = statement;
    result.Lines.clear();
    for (const TStatementLine& line : statement.Lines)
        if (line.SourceAccount == account)
            result.Lines.append(line);
    return result;
}
