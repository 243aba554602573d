#pragma once

#include "core/operations/TPostingService.h"
#include "core/support/Money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

class TdmDataManager;
class TSession;

// What a row of the incomes or expenses list is, by its TRANSFER_ID and the UID of its
// category; it decides which dialog opens the row.
enum class TRowKind {
    Plain,        // no TRANSFER_ID: an income, an expense or a debt
    ExchangeLeg,  // a leg of a currency exchange
    TransferLeg,  // a leg of a transfer between accounts
    OtherLeg,     // a leg whose category is neither: nothing opens it
};
TRowKind ClassifyRow(const QVariant& transferId, const QString& articleUid);

// The answer to the removal question of one row of a batch removal.
enum class TDeleteAnswer { Remove, Keep, Stop };

// The commands of the incomes and expenses lists, and the rights each needs: the
// administrator may use them all, anybody else needs the right of the command.
enum class TListCommand { New, Edit, Repeat, RepeatSelected, Delete, SetDate, SetAccount };
bool ListCommandAllowed(TListCommand command, const TSession& session);

// The removal question for a plain row: "Удалить доход [05.03.2008 / 15,50 USD -> Наличные]?"
// (the date in the locale's short format, the amount with two decimals, the locale's decimal
// separator and no grouping). The leg of a transfer or exchange is asked TransferDeleteQuestion.
QString DeleteQuestion(TOperationKind kind, const QDateTime& date, Money value, const QString& currency,
                       const QString& account, const QLocale& locale = QLocale());
inline const QString TransferDeleteQuestion = QStringLiteral("Удалить операцию?");

// A batch stopped at a row it could not change. The rows before it stay changed; the
// running totals were recounted and the shared lists re-read before this was thrown.
class TBatchFailed : public std::runtime_error {
public:
    TBatchFailed(const QString& message, std::exception_ptr cause)
        : std::runtime_error(message.toStdString()), m_message(message), m_cause(cause) {}
    const QString& Message() const { return m_message; }
    // The error of the database or the program's rule that stopped the batch.
    std::exception_ptr Cause() const { return m_cause; }

private:
    QString m_message;
    std::exception_ptr m_cause;
};

// What a batch did.
struct TBatchResult {
    int changed = 0;  // rows changed (or inserted)
    int skipped = 0;  // rows left alone by a rule (legs that are not repeated or not moved)
    int missing = 0;  // rows no longer in the database
    bool Any() const { return changed > 0; }
};

// The batch commands of the incomes and expenses lists on the selected rows, given by ID in
// list order. Every row is processed once (an ID given twice counts once), each in a
// transaction of its own together with the running totals it moves (TRunningTotals):
// a failure keeps what was done before it and leaves every account's totals right. Each
// batch ends by re-reading the statistics, the accounts and the shared lists; a batch that
// stopped at a failure first recounts the running totals once.
class TBatchService {
public:
    explicit TBatchService(TdmDataManager& data);

    // Called after each selected row (for a progress bar).
    using Step = std::function<void()>;

    // Inserts a copy of every plain row, owned by the session's user and dated the session's work date;
    // legs of transfers and exchanges are skipped. The list of the table then stands on its
    // last row.
    TBatchResult RepeatRows(TOperationKind kind, const QList<qint64>& ids, const Step& step = {});
    // Gives every row the date; a leg gives it to its whole transfer (header and both legs).
    TBatchResult SetDate(TOperationKind kind, const QList<qint64>& ids, const QDate& date);
    // Moves every row to the account; a leg moves with its end of the transfer. The leg of a
    // transfer (not an exchange) is left where it is when the account's currency is not that
    // of the transfer's other account: a transfer joins accounts of one currency.
    TBatchResult SetAccount(TOperationKind kind, const QList<qint64>& ids, qint64 accountId);

    // The removal of one row of the list, asked first with DeleteQuestionFor: a plain row
    // alone, a leg with its whole transfer or exchange. False when nothing was removed.
    bool DeleteRow(TOperationKind kind, qint64 id);
    // The question for that row; empty when the row is no longer in the database.
    QString DeleteQuestionFor(TOperationKind kind, qint64 id, const QLocale& locale = QLocale());

    // Answers the removal question of one row.
    using Ask = std::function<TDeleteAnswer(const QString& question)>;
    // The removal of the selected rows, each asked first with its DeleteQuestionFor (a row
    // gone meanwhile is not asked about and counts as missing) until the answer is Stop.
    // Each row goes as DeleteRow removes it, in its own transaction with the running totals
    // it lowers; `refused` is told of a row the database or the list did not let go
    // (counted as skipped). Nothing is recounted; the lists, the statistics and the
    // accounts are re-read once at the end, when anything was removed.
    TBatchResult DeleteRows(TOperationKind kind, const QList<qint64>& ids, const Ask& ask,
                            const std::function<void(qint64 id)>& refused = {});

    // The user's text for legs left alone by SetAccount.
    static QString TransferCurrencyMessage(int count, const QString& accountTitle);

    // The IDs once each, in their first order.
    static QList<qint64> Distinct(const QList<qint64>& ids);

private:
    struct Row {
        bool found = false;
        QVariant transferId;
        QString articleUid;
    };
    Row ReadRow(TOperationKind kind, qint64 id);
    bool RepeatRow(TPostingService& posting, TOperationKind kind, qint64 id);
    bool DateRow(TOperationKind kind, qint64 id, const Row& row, const QDateTime& date);
    enum class Move { Moved, Refused, Missing };
    Move MoveRow(TOperationKind kind, qint64 id, const Row& row, qint64 accountId);
    // DeleteRow without the re-reading.
    bool RemoveRow(TOperationKind kind, qint64 id);
    // The end of a batch that changed rows: the running totals recounted, the shared lists
    // re-read, each on the row it stood on.
    void FinishChanges();
    // Runs the batch over the distinct IDs; whatever happens, ends with Finish.
    TBatchResult Run(TOperationKind kind, const QList<qint64>& ids, const QString& command,
                     const std::function<void(qint64, TBatchResult&)>& perRow, const Step& step,
                     const std::function<void()>& finish);

    TdmDataManager& m_data;
};
