/*
 * Brings the lines of a statement into an account in two steps. Preview() turns each line into a
 * row with kind, value, category, contractor and status, writing nothing to the database; Import()
 * then posts the ticked rows in one transaction. Between the two a category may be chosen for a
 * row and Recheck() called to admit it. RequireAccount() opens both steps and sets the account
 * currency that Preview() compares with. The change stamp kept by Preview() tells Import() whether
 * duplicates have to be looked for again.
 */
#include "core/statements/TStatementImport.h"

#include "core/app/TSession.h"
#include "core/data/BuiltinArticles.h"
#include "core/data/TOperationRefused.h"
#include "core/data/TRunningTotals.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/db/DbTypes.h"
#include "core/operations/TBatchService.h"
#include "core/operations/TPostingService.h"
#include "core/users/TUserRules.h"

namespace {

// Index into m_articlePaths; it has to agree with the 0 and 1 used where ArticleByPath() fills
// that array.
int KindIndex(TOperationKind kind) {
    return kind == TOperationKind::Incoming ? 0 : 1;
}

// The ruble's old code is still written by some banks.
QString CurrencyCode(const QString& code) {
    const QString c = code.trimmed().toUpper();
    return c == QLatin1String("RUR") ? QStringLiteral("RUB") : c;
}

// The result is stored with the operation and later compared as a whole by Learn() and
// DuplicateReason(). Changing how it is put together would stop new lines from matching operations
// imported before.
QString OperationComment(const TStatementLine& line) {
    if (line.Description.isEmpty())
        return line.Comment;
    if (line.Comment.isEmpty() || line.Comment == line.Description)
        return line.Description;
    return line.Description + QStringLiteral(" — ") + line.Comment;
}

// Gives 0 for an empty table. Callers take it before adding anything, as the border between older
// operations and those of the running import.
qint64 MaxId(DbConnection& c, TOperationKind kind) {
    return c.scalar(QStringLiteral("SELECT IFNULL(MAX(ID), 0) FROM %1").arg(TRunningTotals::Table(kind)))
        .toLongLong();
}

// Recheck() compares a row's reason with this text to recognise the refusal, so it should be
// assigned only for a missing category.
const QString kNoArticle =
    QStringLiteral("не определена статья: выберите её в таблице или добавьте правило.");

}  // namespace

TStatementImport::TStatementImport(TdmDataManager& data) : m_data(data) {}

// A negative ID means no fallback: a row of that kind left without a category is then refused.
void TStatementImport::SetFallbackArticles(qint64 incomeArticleId, qint64 expenseArticleId) {
    m_fallbackIncome = incomeArticleId;
    m_fallbackExpense = expenseArticleId;
}

// Checks the right to add operations, that the account exists and that this user may use it, and
// throws TOperationRefused otherwise. It also sets m_accountCurrency. The LEFT JOIN still finds an
// account that has no matching currency.
void TStatementImport::RequireAccount(qint64 accountId) {
    if (!ListCommandAllowed(TListCommand::New, m_data.Session()))
        throw TOperationRefused(
            QStringLiteral("У вас нет права добавлять операции: импорт выписки невозможен. "
                           "Обратитесь к администратору."));
    DbStatement q = m_data.Connection().prepare(QStringLiteral(
        "SELECT A.TITLE, A.USER_ID, C.CODE FROM ACCOUNTS A LEFT JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID "
        "WHERE A.ID = :ID"));
    q.bindInt(QStringLiteral("ID"), accountId);
    if (!q.next()) {
        q.reset();
        throw TOperationRefused(QStringLiteral("Счет с кодом %1 не найден в базе данных.").arg(accountId));
    }
    const QString title = q.text(0);
    // A missing owner is passed on as an empty QVariant, so that it stays distinct from a real
    // user ID. The values are taken out before the query is reset.
    const QVariant owner = q.isNull(1) ? QVariant() : QVariant(q.int64(1));
    m_accountCurrency = CurrencyCode(q.text(2));
    q.reset();
    if (!UserRules::MayUseAccount(m_data.Session(), owner))
        throw TOperationRefused(UserRules::AccountNotUsableText(title));
}

// Finds a category of the given kind by its titles joined with colons, without regard to case; -1
// when there is none. The first call reads the whole category table and builds the lookup maps,
// and later calls use those.
qint64 TStatementImport::ArticleByPath(TOperationKind kind, const QString& path) {
    if (!m_articlesLoaded) {
        struct Node {
            QString title;
            qint64 parent;
            int type;
        };
        QHash<qint64, Node> nodes;
        DbStatement q =
            m_data.Connection().prepare(QStringLiteral("SELECT ID, TITLE, PARENT_ID, OP_TYPE FROM ARTICLES"));
        while (q.next())
            nodes.insert(q.int64(0), {q.text(1).trimmed(), q.isNull(2) ? -1 : q.int64(2), int(q.int64(3))});
        for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
            // Recorded before other types are skipped, because Preview() looks up the kind of a
            // rule's category here, whatever that kind is.
            m_articleKinds.insert(it.key(), it->type);
            if (it->type != BuiltinArticles::kIncomings && it->type != BuiltinArticles::kOutcomings)
                continue;
            QStringList titles{it->title};
            qint64 parent = it->parent;
            // Climbs from the category to its root. A missing parent ends the climb, and the limit
            // of 64 steps keeps a loop in the parent links from running forever.
            for (int depth = 0; parent >= 0 && depth < 64; ++depth) {
                const auto p = nodes.constFind(parent);
                if (p == nodes.cend())
                    break;
                titles.prepend(p->title);
                parent = p->parent;
            }
            // Incomes and expenses have separate maps, since the same path may exist in both.
            auto& paths = m_articlePaths[it->type == BuiltinArticles::kIncomings ? 0 : 1];
            paths.insert(titles.join(':').toLower(), it.key());
            // "Расходы:Еда:Кафе" can thus also be found as "еда:кафе".
            if (titles.size() > 1)  // also without the root group ("Расходы")
                paths.insert(titles.mid(1).join(':').toLower(), it.key());
        }
        m_articlesLoaded = true;
    }
    // Blanks around the colons are dropped, so "Еда : Кафе" finds the same category as "Еда:Кафе".
    QStringList parts = path.split(':');
    for (QString& p : parts)
        p = p.trimmed();
    return m_articlePaths[KindIndex(kind)].value(parts.join(':').toLower(), -1);
}

// Fills in a missing category or contractor from the latest earlier operation of the same kind;
// values already set are left alone. Operations of any account count, but transfers are left out.
void TStatementImport::Learn(TImportRow& row) {
    DbConnection& c = m_data.Connection();
    const QString table = TRunningTotals::Table(row.Kind);
    if (!row.Comment.isEmpty()) {
        DbStatement q = c.prepare(
            QStringLiteral(
                "SELECT ARTICLE_ID, CONTRACTOR_ID FROM %1 WHERE COMMENTS = :C AND TRANSFER_ID IS NULL "
                "ORDER BY CDATE DESC, ID DESC LIMIT 1")
                .arg(table));
        q.bindText(QStringLiteral("C"), row.Comment);
        if (q.next()) {
            if (row.ArticleId < 0)
                row.ArticleId = q.int64(0);
            if (row.ContractorId < 0 && !q.isNull(1))
                row.ContractorId = q.int64(1);
        }
        q.reset();
    }
    // The contractor may have been known before or just found by the comment above. Its latest
    // operation gives the category only if the comment gave none.
    if (row.ArticleId < 0 && row.ContractorId >= 0) {
        DbStatement q =
            c.prepare(QStringLiteral("SELECT ARTICLE_ID FROM %1 WHERE CONTRACTOR_ID = :K AND TRANSFER_ID "
                                     "IS NULL ORDER BY CDATE DESC, ID DESC LIMIT 1")
                          .arg(table));
        q.bindInt(QStringLiteral("K"), row.ContractorId);
        if (q.next())
            row.ArticleId = q.int64(0);
        q.reset();
    }
}

// Returns the reason why the row counts as already imported, or an empty string. Only operations
// with an ID up to the given maximum are compared, so two equal purchases in one statement do not
// count as duplicates of each other.
QString TStatementImport::DuplicateReason(qint64 accountId, const TImportRow& row, qint64 maxIncoming,
                                          qint64 maxOutcoming) {
    DbConnection& c = m_data.Connection();
    const QString table = TRunningTotals::Table(row.Kind);
    const qint64 maxId = row.Kind == TOperationKind::Incoming ? maxIncoming : maxOutcoming;
    // The bank's number is enough by itself: date, amount and comment are not compared. If it is
    // not found, the weaker check below still runs, because the operation may have been entered
    // without a number.
    if (!row.Line.BankId.isEmpty()) {
        DbStatement q = c.prepare(
            QStringLiteral("SELECT 1 FROM %1 WHERE ACCOUNT_ID = :A AND BANK_ID = :B AND ID <= :M LIMIT 1")
                .arg(table));
        q.bindInt(QStringLiteral("A"), accountId);
        q.bindText(QStringLiteral("B"), row.Line.BankId);
        q.bindInt(QStringLiteral("M"), maxId);
        const bool found = q.next();
        q.reset();
        if (found)
            return QStringLiteral("уже есть на счете (номер операции банка %1).").arg(row.Line.BankId);
    }
    // The range runs from the start of the day up to, but not including, the next one, so the time
    // stored with an operation does not matter. When the row has a bank number, stored operations
    // with a number of their own are left out: different numbers mean different operations.
    const QDate day = row.Line.Date.date();
    DbStatement q =
        c.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE ACCOUNT_ID = :A AND CDATE >= :D0 AND CDATE < :D1 "
                                 "AND CVALUE = :V AND IFNULL(COMMENTS, '') = IFNULL(:C, '') AND ID <= :M "
                                 "AND (BANK_ID IS NULL OR IFNULL(:B, '') = '') LIMIT 1")
                      .arg(table));
    q.bindInt(QStringLiteral("A"), accountId);
    q.bindDateTime(QStringLiteral("D0"), DbTypes::wallClock(day));
    q.bindDateTime(QStringLiteral("D1"), DbTypes::wallClock(day.addDays(1)));
    q.bindMoney(QStringLiteral("V"), row.Value);
    q.bindText(QStringLiteral("C"), row.Comment);
    q.bindInt(QStringLiteral("M"), maxId);
    q.bindText(QStringLiteral("B"), row.Line.BankId);
    const bool found = q.next();
    q.reset();
    return found ? QStringLiteral("уже есть на счете операция с той же датой, суммой и описанием.")
                 : QString();
}

// Call it after a category was chosen for a row. Only the refusal for a missing category is
// lifted; a zero sum or a foreign currency stays refused. Going straight to New is right because
// Preview() gives that refusal only after its other checks have passed.
void TStatementImport::Recheck(TImportRow& row) const {
    if (row.Status == TImportStatus::Refused && row.Reason == kNoArticle && row.ArticleId >= 0) {
        row.Status = TImportStatus::New;
        row.Reason.clear();
        row.Ticked = true;
    }
}

QList<TImportRow> TStatementImport::Preview(qint64 accountId, const TStatement& statement) {
    RequireAccount(accountId);
    DbConnection& c = m_data.Connection();
    m_rules = TImportRules::Load(c);
    m_contractors.clear();
    {
        // A later insert replaces an earlier one with the same title, so the descending order
        // leaves the lowest ID in the map.
        DbStatement q = c.prepare(QStringLiteral("SELECT ID, TITLE FROM CONTRACTORS ORDER BY ID DESC"));
        while (q.next())
            m_contractors.insert(q.text(1).trimmed().toLower(), q.int64(0));  // the oldest of a title wins
    }
    // Taken before the duplicate checks, so that a change made while they run also makes Import()
    // repeat them.
    m_previewStamp = c.changeStamp();
    const qint64 maxIncoming = MaxId(c, TOperationKind::Incoming);
    const qint64 maxOutcoming = MaxId(c, TOperationKind::Outcoming);
    QList<TImportRow> rows;
    rows.reserve(statement.Lines.size());
    for (const TStatementLine& line : statement.Lines) {
        TImportRow row;
        row.Line = line;
        // The sign only chooses the kind, and the value is kept without it: -150 becomes an
        // outcoming operation of 150. Zero counts as incoming here and is refused below.
        row.Kind = line.Amount.isNegative() ? TOperationKind::Outcoming : TOperationKind::Incoming;
        row.Value = line.Amount.isNegative() ? -line.Amount : line.Amount;
        row.Comment = OperationComment(line);
        // The category is sought in a fixed order: the one named in the file, the rule, earlier
        // operations, then the fallback. A later source only fills what is still missing.
        if (!line.Category.isEmpty())
            row.ArticleId = ArticleByPath(row.Kind, line.Category);
        // The payee names the contractor; a statement without payees may name it in the description.
        for (const QString& name : {line.Payee, line.Description})
            if (row.ContractorId < 0 && !name.isEmpty())
                row.ContractorId = m_contractors.value(name.trimmed().toLower(), -1);
        if (const TImportRule* rule = TImportRules::Match(m_rules, line.Description, line.Payee)) {
            ArticleByPath(row.Kind, QString());  // loads the kinds of the categories
            const int wanted = row.Kind == TOperationKind::Incoming ? BuiltinArticles::kIncomings
                                                                    : BuiltinArticles::kOutcomings;
            // A rule's category is taken only if its kind fits the row, so an expense category
            // does not land on an income. The rule's contractor needs no such test.
            if (row.ArticleId < 0 && rule->ArticleId >= 0 &&
                m_articleKinds.value(rule->ArticleId, -1) == wanted)
                row.ArticleId = rule->ArticleId;
            if (row.ContractorId < 0)
                row.ContractorId = rule->ContractorId;
        }
        if (row.ArticleId < 0 || row.ContractorId < 0)
            Learn(row);
        if (row.ArticleId < 0)
            row.ArticleId = row.Kind == TOperationKind::Incoming ? m_fallbackIncome : m_fallbackExpense;

        const QString currency = CurrencyCode(line.Currency);
        // The first check that applies sets the status. Currencies are compared only when both are
        // known. The duplicate check comes before the one for a category, so a line imported
        // earlier shows as a repeat even if no category was found for it.
        if (row.Value.isZero()) {
            row.Status = TImportStatus::Refused;
            row.Reason = QStringLiteral("сумма равна нулю.");
        } else if (!currency.isEmpty() && !m_accountCurrency.isEmpty() && currency != m_accountCurrency) {
            row.Status = TImportStatus::Refused;
            row.Reason = QStringLiteral(
                             "операция в валюте %1, а счет в %2: выберите счет в этой валюте или внесите "
                             "операцию вручную.")
                             .arg(currency, m_accountCurrency);
        } else if (const QString dup = DuplicateReason(accountId, row, maxIncoming, maxOutcoming);
                   !dup.isEmpty()) {
            row.Status = TImportStatus::Duplicate;
            row.Reason = dup;
        } else if (row.ArticleId < 0) {
            row.Status = TImportStatus::Refused;
            row.Reason = kNoArticle;
        }
        // Only new rows start ticked. A duplicate can still be ticked by hand, and Import() will
        // then add it.
        row.Ticked = row.Status == TImportStatus::New;
        rows.append(row);
    }
    return rows;
}

// Posts the ticked rows and writes the outcome back into their status and reason. The refreshes at
// the end run only after the transaction has been closed.
TImportSummary TStatementImport::Import(qint64 accountId, QList<TImportRow>& rows, const Progress& progress) {
    RequireAccount(accountId);
    DbConnection& c = m_data.Connection();
    TImportSummary summary;
    {
        DbTransaction transaction(c);
        // Comes before the stamp and the maximum IDs are read, so that what is decided from them
        // still holds when the rows are written.
        c.takeWriteLock();
        // The lines are looked at again only when the file changed since the preview.
        const bool changed = !(m_previewStamp && *m_previewStamp == c.changeStamp());
        // Read anew instead of kept from the preview: the border then includes what others added
        // in the meantime, but not the rows posted by the loop below.
        const qint64 maxIncoming = MaxId(c, TOperationKind::Incoming);
        const qint64 maxOutcoming = MaxId(c, TOperationKind::Outcoming);
        TPostingBatch incomes(m_data, TOperationKind::Incoming);
        TPostingBatch expenses(m_data, TOperationKind::Outcoming);
        const int total = int(rows.size());
        for (int i = 0; i < total; ++i) {
            // Asked at rows 0, 100, 200 and so on. An answer of false undoes the whole import and
            // returns an empty summary; the answer to the final call after the loop is not used.
            if (progress && i % 100 == 0 && !progress(i, total)) {
                transaction.rollback();
                return TImportSummary();
            }
            TImportRow& row = rows[i];
            // A refused row is skipped even when ticked, whereas a ticked duplicate goes on to be
            // posted. Skipped rows are counted by status, so "unticked" covers only new rows that
            // were left out.
            if (!row.Ticked || row.Status == TImportStatus::Refused) {
                if (row.Status == TImportStatus::Duplicate)
                    ++summary.duplicates;
                else if (row.Status == TImportStatus::Refused)
                    ++summary.refused;
                else
                    ++summary.unticked;
                continue;
            }
            // Another copy of the program may have imported the line since the preview.
            if (row.Status == TImportStatus::New && changed) {
                const QString dup = DuplicateReason(accountId, row, maxIncoming, maxOutcoming);
                if (!dup.isEmpty()) {
                    row.Status = TImportStatus::Duplicate;
                    row.Reason = dup;
                    ++summary.duplicates;
                    continue;
                }
            }
            // A ticked duplicate can arrive here without a category, because Preview() tests for
            // duplicates first.
            if (row.ArticleId < 0) {
                row.Status = TImportStatus::Refused;
                row.Reason = kNoArticle;
                ++summary.refused;
                continue;
            }
            TOperation op;
            // An owner set for the import goes first, then the session's user if its ID is
            // positive, otherwise -1.
            op.UserId = m_owner ? *m_owner : m_data.Session().UserId() > 0 ? m_data.Session().UserId() : -1;
            op.Date = row.Line.Date;
            op.AccountId = accountId;
            op.ArticleId = row.ArticleId;
            op.ContractorId = row.ContractorId;
            op.Value = row.Value;
            op.Comments = row.Comment;
            // A refusal of one operation marks only its own row and the loop goes on. Other
            // exceptions leave the function before the commit.
            try {
                op.BankId = row.Line.BankId;
                (row.Kind == TOperationKind::Incoming ? incomes : expenses).Add(op);
                ++summary.added;
            } catch (const TOperationRefused& e) {
                row.Status = TImportStatus::Refused;
                row.Reason = e.Message();
                row.Ticked = false;
                ++summary.refused;
            }
        }
        if (progress)
            progress(total, total);
        // A total that would not fit refuses the whole statement: nothing is written.
        incomes.Finish();
        expenses.Finish();
        // Both batches have to be finished before this point; an exception from either one skips
        // the commit for incomes and expenses alike.
        transaction.commit();
    }
    // Without added operations there is nothing new to show, so the tables are not queried again.
    if (summary.added > 0) {
        m_data.RefreshAfterPosting(-1, -1);
        m_data.tbIncomings().Requery();
        m_data.tbOutcomings().Requery();
        m_data.RefreshOperationDates();
    }
    return summary;
}

// The reasons begin with a small letter because they follow these prefixes in one sentence.
QString TStatementImport::StatusText(const TImportRow& row) {
    switch (row.Status) {
        case TImportStatus::New:
            return QStringLiteral("новая");
        case TImportStatus::Duplicate:
            return QStringLiteral("повтор: ") + row.Reason;
        case TImportStatus::Refused:
            return QStringLiteral("отклонена: ") + row.Reason;
    }
    return QString();
}
