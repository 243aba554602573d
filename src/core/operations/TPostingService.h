#pragma once

#include "core/data/TOperationKind.h"
#include "core/data/TOperationRefused.h"
#include "core/support/Money.h"

#include <QDateTime>
#include <QString>

#include <QHash>

#include <memory>
#include <optional>
#include <stdexcept>

class TdmDataManager;

// An income or an expense (also a debt or its return) as the operation dialogs describe
// it. An id of -1 means "none" (for Id: a new row).
struct TOperation {
    qint64 Id = -1;
    qint64 UserId = -1;     // owner; -1 stores no owner
    QDateTime Date;         // required
    qint64 AccountId = -1;  // required
    qint64 ArticleId = -1;  // required
    Money Value;
    qint64 ItemId = -1;
    qint64 ContractorId = -1;
    std::optional<Money> Quantity;
    qint64 MeasureId = -1;
    std::optional<Money> Price;
    QString Comments;
    QString BankId;  // the bank's transaction id of an imported row; a changed row keeps its own
};

// A transfer between two accounts of one currency, or a currency exchange: the TRANSFERS
// row. Its two legs (an expense on the source, an income on the destination) are written
// by the service.
struct TTransfer {
    qint64 Id = -1;  // -1: a new transfer
    qint64 UserId = -1;
    QDateTime Date;            // required
    qint64 SrcAccountId = -1;  // required
    qint64 DstAccountId = -1;  // required
    Money SrcValue;
    Money DstValue;      // a transfer takes SrcValue; an exchange keeps its own
    double Ratio = 1.0;  // source units per destination unit; always 1 for a transfer
    QString Comments;
};

enum class TDebtKind {
    Received,  // money borrowed: an income
    Repaid,    // money borrowed, paid back: an expense
    Given,     // money lent: an expense
    Returned,  // money lent, got back: an income
};

// Stores operations the way the bookkeeping rule wants them: the rows and the moves of
// the accounts' running totals (through TRunningTotals) in one transaction, with exact
// amounts, nested inside the caller's transaction when there is one. Any failure rolls
// back everything the call wrote and propagates (TOperationRefused for a rule of the
// program, DbError from the database). After the commit the session's preset account of
// that kind of operation is set, the period statistics are rebuilt, and the shared lists
// of the data module are re-read and put on the stored rows.
//
// Each Store call writes the row itself: the caller must not have written it.
class TPostingService {
public:
    explicit TPostingService(TdmDataManager& data);

    // A new (Id -1) or changed income or expense; returns its ID. A changed row takes
    // its old amount off its old account and puts the new amount on the new account. The
    // category must be of the operation's kind (or the debt category of that kind); a
    // leg of a transfer is changed through its transfer.
    qint64 StoreOperation(TOperationKind kind, const TOperation& operation);
    // A new or changed transfer; the destination amount is the source amount and the
    // rate 1. The two accounts must have one currency. Returns the TRANSFERS ID.
    qint64 StoreTransfer(const TTransfer& transfer);
    // A new or changed currency exchange (any two accounts); returns the TRANSFERS ID.
    qint64 StoreExchange(const TTransfer& exchange);
    // A debt or its return: an income or expense with the debt's category (looked up
    // when the database was opened) and a required contractor; returns its ID.
    qint64 StoreDebt(TDebtKind kind, const TOperation& operation);

    static TOperationKind KindOf(TDebtKind kind);

    // For a caller that stores many rows and refreshes once at its end (the batch
    // commands): StoreOperation then leaves the preset account, the statistics and the
    // shared lists alone.
    void SetDeferRefresh(bool defer) { m_deferRefresh = defer; }

private:
    qint64 StoreTransferRow(const TTransfer& transfer, bool exchange);
    qint64 ArticleByUid(const QString& uid);
    void RequireRow(const QString& table, qint64 id, const QString& what);
    // The account exists and the session may use it (its owner or an administrator).
    void RequireUsableAccount(qint64 id);

    TdmDataManager& m_data;
    bool m_deferRefresh = false;
};

// Many new incomes or expenses of one kind stored at once (the lines of an imported
// statement): each is checked by the rules StoreOperation applies and written by one
// prepared statement; the running totals of the accounts move once each when the batch is
// finished. It works inside the caller's transaction, which must be open for its whole
// life; nothing is refreshed (the caller re-reads the lists once at its end).
class TPostingBatch {
public:
    TPostingBatch(TdmDataManager& data, TOperationKind kind);
    ~TPostingBatch();
    TPostingBatch(const TPostingBatch&) = delete;
    TPostingBatch& operator=(const TPostingBatch&) = delete;

    // Stores a new operation and returns its ID; throws TOperationRefused, having written
    // nothing of it, when a rule refuses it.
    qint64 Add(const TOperation& operation);
    // Moves the running totals by what was added; throws TOperationRefused when a total
    // would not fit (the caller then rolls the transaction back).
    void Finish();

private:
    struct Article {
        qint64 opType = -1;
        QString title;
    };
    void RequireKnown(QHash<qint64, bool>& known, const QString& table, qint64 id, const QString& what);

    TdmDataManager& m_data;
    TOperationKind m_kind;
    std::unique_ptr<class DbStatement> m_insert;
    QHash<qint64, Money> m_moved;  // by account
    QHash<qint64, bool> m_accounts, m_contractors, m_users;
    QHash<qint64, Article> m_articles;
};
