#pragma once

#include "core/data/TOperationKind.h"
#include "core/db/DbConnection.h"
#include "core/statements/TImportRules.h"
#include "core/statements/TStatementLine.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TdmDataManager;

// What a line of a statement becomes.
enum class TImportStatus {
    New,        // an operation to add
    Duplicate,  // the account already holds it
    Refused,    // cannot be added; Reason says why
};

// A statement line as the operation it will become, with what the preview decided.
struct TImportRow {
    TStatementLine Line;
    TOperationKind Kind = TOperationKind::Outcoming;
    Money Value;      // without its sign
    QString Comment;  // what the operation's comment will be (also compared for duplicates)
    qint64 ArticleId = -1;
    qint64 ContractorId = -1;
    TImportStatus Status = TImportStatus::New;
    QString Reason;       // why it is a duplicate or refused
    bool Ticked = false;  // to be imported; new lines are ticked, the others not
};

// What an import did, line by line and in sum.
struct TImportSummary {
    int added = 0;
    int duplicates = 0;  // not imported because the account holds them
    int refused = 0;
    int unticked = 0;  // left out by the user
};

// Turns a statement into operations of one account: the preview recognises the lines the
// account already holds (the same bank transaction id, or the same date, amount and
// description), finds each line's category and contractor (the category the file names,
// then the rules book, then the most recent operation with that description or
// contractor), and refuses what cannot become an operation (another currency, a zero
// amount, no category). The import stores the ticked lines through the posting service in
// one transaction with the bank ids.
class TStatementImport {
public:
    explicit TStatementImport(TdmDataManager& data);

    // The categories a line without one takes (-1: none, the line is refused).
    void SetFallbackArticles(qint64 incomeArticleId, qint64 expenseArticleId);
    // The owner of the new operations; by default the session's user.
    void SetOwner(qint64 userId) { m_owner = userId; }

    // Throws TOperationRefused when the session may not add operations to the account.
    QList<TImportRow> Preview(qint64 accountId, const TStatement& statement);

    // Re-checks a row after the user changed its category or contractor: a refused row
    // whose only fault was the missing category becomes new (and ticked).
    void Recheck(TImportRow& row) const;

    using Progress = std::function<bool(int done, int total)>;  // false: cancel
    // Stores the ticked rows; a row that is a duplicate by the database as it was before
    // the import and was not ticked by the user as such (Status New) is skipped, one the
    // posting service refuses gets Status Refused with its reason. Everything is written in
    // one transaction, which a cancel or an error of the database rolls back (then nothing
    // is added and the error propagates; a cancel returns an empty summary).
    TImportSummary Import(qint64 accountId, QList<TImportRow>& rows, const Progress& progress = {});

    static QString StatusText(const TImportRow& row);

private:
    void RequireAccount(qint64 accountId);
    qint64 ArticleByPath(TOperationKind kind, const QString& path);
    void Learn(TImportRow& row);
    QString DuplicateReason(qint64 accountId, const TImportRow& row, qint64 maxIncoming, qint64 maxOutcoming);

    TdmDataManager& m_data;
    qint64 m_fallbackIncome = -1;
    qint64 m_fallbackExpense = -1;
    std::optional<qint64> m_owner;
    std::optional<DbConnection::ChangeStamp> m_previewStamp;  // the file as the last preview saw it
    QString m_accountCurrency;
    QList<TImportRule> m_rules;
    QHash<QString, qint64> m_articlePaths[2];  // lower-case paths of each kind
    QHash<QString, qint64> m_contractors;      // lower-case titles
    QHash<qint64, int> m_articleKinds;         // OP_TYPE of each category
    bool m_articlesLoaded = false;
};
