/*
 * Stores incomes, expenses, debts, transfers and exchanges and keeps the running totals of
 * accounts in step with them. A debt becomes an ordinary operation with a fixed category, and a
 * transfer shares the path of an exchange with equal amounts. Both paths validate, write in a
 * transaction under the write lock, adjust the totals, commit and then refresh the data manager,
 * unless that is deferred for an operation. A batch reuses one insert and caches lookups instead;
 * it opens no transaction, and its totals are written only by its finishing call.
 */
#include "core/operations/TPostingService.h"

#include "core/users/TUserRules.h"

#include "core/app/TVariables.h"
#include "core/data/BuiltinArticles.h"
#include "core/data/TAmountLimits.h"
#include "core/data/TRunningTotals.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"

#include <QVariant>

namespace {

const QString kRequired = QStringLiteral("Необходимо заполнить поле %1.");
const QString kMissingRecord = QStringLiteral("Указанная запись не существует");

// A negative ID means that nothing was chosen and is stored as NULL. Zero counts as a real ID.
void BindOptionalId(DbStatement& s, const QString& name, qint64 id) {
    if (id >= 0)
        s.bindInt(name, id);
    else
        s.bindNull(name);
}

// Keeps a value that was not given (NULL) apart from an entered zero.
void BindOptionalMoney(DbStatement& s, const QString& name, const std::optional<Money>& value) {
    if (value)
        s.bindMoney(name, *value);
    else
        s.bindNull(name);
}

// The operation's fields, in the order the dialogs check them.
void ValidateOperation(const TOperation& op, bool contractorRequired) {
    if (op.AccountId < 0)
        throw TOperationRefused(kRequired.arg(QStringLiteral("Счет")));
    if (op.ArticleId < 0)
        throw TOperationRefused(kRequired.arg(QStringLiteral("Статья")));
    // Only debts demand a contractor, as a loan needs its other party; for ordinary operations it
    // is optional.
    if (contractorRequired && op.ContractorId < 0)
        throw TOperationRefused(kRequired.arg(QStringLiteral("Контрагент")));
    if (!op.Date.isValid())
        throw TOperationRefused(kRequired.arg(QStringLiteral("Дата")));
    // Checked only when both factors are given. The test is whether the product fits the limits;
    // the operation's own amount is stored as it was passed.
    if (op.Price && op.Quantity && !TAmountLimits::Product(*op.Price, *op.Quantity))
        throw TOperationRefused(TAmountLimits::ProductMessage());
}

}  // namespace

TPostingService::TPostingService(TdmDataManager& data) : m_data(data) {}

// Classifies by the direction of the money: a loan received and a lent sum returned come in, while
// repaying a loan and giving one go out. The category choice in StoreDebt relies on the same
// pairing.
TOperationKind TPostingService::KindOf(TDebtKind kind) {
    return kind == TDebtKind::Received || kind == TDebtKind::Returned ? TOperationKind::Incoming
                                                                      : TOperationKind::Outcoming;
}

// The table name goes straight into the SQL text, so callers pass fixed names; the ID is bound.
// The statement is reset before the throw, so no read is left open.
void TPostingService::RequireRow(const QString& table, qint64 id, const QString& what) {
    DbStatement q = m_data.Connection().prepare(QStringLiteral("SELECT 1 FROM %1 WHERE ID = :ID").arg(table));
    q.bindInt(QStringLiteral("ID"), id);
    bool found = q.next();
    q.reset();
    if (!found)
        throw TOperationRefused(QStringLiteral("%1 с кодом %2 не найден в базе данных.").arg(what).arg(id));
}

void TPostingService::RequireUsableAccount(qint64 id) {
    DbStatement q =
        m_data.Connection().prepare(QStringLiteral("SELECT TITLE, USER_ID FROM ACCOUNTS WHERE ID = :ID"));
    q.bindInt(QStringLiteral("ID"), id);
    if (!q.next()) {
        q.reset();
        throw TOperationRefused(QStringLiteral("Счет с кодом %1 не найден в базе данных.").arg(id));
    }
    // Title and owner are copied out before the reset, which ends access to the row.
    const QString title = q.text(0);
    // An account without an owner is passed on as an empty variant, so the rule can tell it from
    // an owner with some ID.
    const QVariant owner = q.isNull(1) ? QVariant() : QVariant(q.int64(1));
    q.reset();
    if (!UserRules::MayUseAccount(m_data.Session(), owner))
        throw TOperationRefused(UserRules::AccountNotUsableText(title));
}

// Returns 0 when no category has the UID, which the caller must treat as missing. If several have
// it, the lowest ID wins, so the answer is the same each time.
qint64 TPostingService::ArticleByUid(const QString& uid) {
    DbStatement q = m_data.Connection().prepare(
        QStringLiteral("SELECT ID FROM ARTICLES WHERE UID = :UID ORDER BY ID LIMIT 1"));
    q.bindText(QStringLiteral("UID"), uid);
    qint64 id = q.next() ? q.int64(0) : 0;
    q.reset();
    return id;
}

// A negative Id inserts a new row and any other value updates that row; the ID of the stored row
// is returned. A refusal thrown inside the transaction block leaves before the commit, so neither
// the row nor the totals are kept.
qint64 TPostingService::StoreOperation(TOperationKind kind, const TOperation& op) {
    ValidateOperation(op, false);
    DbConnection& c = m_data.Connection();
    TRunningTotals totals(c);
    const QString table = TRunningTotals::Table(kind);
    qint64 id = op.Id;
    TdmDataManager::PostingStamps stamps;
    {
        DbTransaction transaction(c);
        // A stored row is read (its old account and amount) under the lock that changes it.
        if (id >= 0)
            c.takeWriteLock();
        RequireUsableAccount(op.AccountId);
        // Only a category of the operation's kind, or the debt categories of that kind.
        DbStatement article = c.prepare(QStringLiteral("SELECT OP_TYPE, TITLE FROM ARTICLES WHERE ID = :ID"));
        article.bindInt(QStringLiteral("ID"), op.ArticleId);
        if (!article.next())
            throw TOperationRefused(
                QStringLiteral("Статья с кодом %1 не найдена в базе данных.").arg(op.ArticleId));
        const qint64 opType = article.int64(0);
        const QString title = article.text(1);
        article.reset();
        const bool incoming = kind == TOperationKind::Incoming;
        // Each direction has two debt categories: incomes take received loans and returned lent
        // money, expenses take repaid and given loans. They match KindOf, so debts coming through
        // StoreDebt pass this test.
        const qint64 debt1 = incoming ? m_data.DebtIncomingArticleId() : m_data.RetDebtIncomingArticleId();
        const qint64 debt2 = incoming ? m_data.RetDebtOutcomingArticleId() : m_data.DebtOutcomingArticleId();
        const bool debt = op.ArticleId == debt1 || op.ArticleId == debt2;
        // A debt category is accepted whatever its OP_TYPE, provided it belongs to this direction.
        if (opType != (incoming ? BuiltinArticles::kIncomings : BuiltinArticles::kOutcomings) && !debt)
            throw TOperationRefused(
                QStringLiteral("Статья «%1» не относится к %2.")
                    .arg(title, incoming ? QStringLiteral("доходам") : QStringLiteral("расходам")));
        // The optional references are looked up only when set, so that a wrong ID gives a message
        // naming the field.
        if (op.ItemId >= 0)
            RequireRow(QStringLiteral("ITEMS"), op.ItemId, QStringLiteral("Товар/вид работ"));
        if (op.ContractorId >= 0)
            RequireRow(QStringLiteral("CONTRACTORS"), op.ContractorId, QStringLiteral("Контрагент"));
        if (op.MeasureId >= 0)
            RequireRow(QStringLiteral("MEASURES"), op.MeasureId, QStringLiteral("Ед. измер."));
        if (op.UserId >= 0)
            RequireRow(QStringLiteral("USERS"), op.UserId, QStringLiteral("Пользователь"));

        // These hold what the row contributed to the totals before the change. They are filled for
        // an update only.
        qint64 oldAccount = -1;
        Money oldValue;
        if (id >= 0) {
            DbStatement old = c.prepare(
                QStringLiteral("SELECT ACCOUNT_ID, CVALUE, TRANSFER_ID FROM %1 WHERE ID = :ID").arg(table));
            old.bindInt(QStringLiteral("ID"), id);
            if (!old.next())
                throw TOperationRefused(kMissingRecord);
            oldAccount = old.int64(0);
            oldValue = old.money(1);
            // A row with a TRANSFER_ID is half of a pair. Changing it alone would leave the header
            // and the other leg with the old amount, date or account.
            const bool leg = !old.isNull(2);
            old.reset();
            if (leg)
                throw TOperationRefused(
                    QStringLiteral("Эта запись — часть переноса средств или обмена валюты. Измените саму "
                                   "операцию целиком."));
        }

        // TRANSFER_ID and BANK_ID are absent from the update, so an edited operation keeps the
        // bank ID it was stored with.
        const QString values = QStringLiteral(
            "USER_ID = :U, CDATE = :D, COMMENTS = :C, CVALUE = :V, ACCOUNT_ID = :A, ARTICLE_ID = :R, ITEM_ID "
            "= :I, "
            "CONTRACTOR_ID = :K, QUANTITY = :Q, MEASURE_ID = :M, PRICE = :P");
        DbStatement write = c.prepare(
            id < 0 ? QStringLiteral(
                         "INSERT INTO %1 (USER_ID, CDATE, COMMENTS, CVALUE, ACCOUNT_ID, ARTICLE_ID, ITEM_ID, "
                         "CONTRACTOR_ID, QUANTITY, MEASURE_ID, PRICE, TRANSFER_ID, BANK_ID) "
                         "VALUES (:U, :D, :C, :V, :A, :R, :I, :K, :Q, :M, :P, NULL, :B)")
                         .arg(table)
                   : QStringLiteral("UPDATE %1 SET %2 WHERE ID = :ID").arg(table, values));
        BindOptionalId(write, QStringLiteral("U"), op.UserId);
        write.bindDateTime(QStringLiteral("D"), op.Date);
        write.bindText(QStringLiteral("C"), op.Comments);
        write.bindMoney(QStringLiteral("V"), op.Value);
        write.bindInt(QStringLiteral("A"), op.AccountId);
        write.bindInt(QStringLiteral("R"), op.ArticleId);
        BindOptionalId(write, QStringLiteral("I"), op.ItemId);
        BindOptionalId(write, QStringLiteral("K"), op.ContractorId);
        BindOptionalMoney(write, QStringLiteral("Q"), op.Quantity);
        BindOptionalId(write, QStringLiteral("M"), op.MeasureId);
        BindOptionalMoney(write, QStringLiteral("P"), op.Price);
        // The two statements differ in their parameters: :ID exists only in the update and :B only
        // in the insert.
        if (id >= 0) {
            write.bindInt(QStringLiteral("ID"), id);
        } else if (op.BankId.isEmpty()) {
            write.bindNull(QStringLiteral("B"));
        } else {
            // Longer bank IDs are cut to 255 characters, so anything comparing them with stored
            // ones has to cut them in the same way.
            write.bindText(QStringLiteral("B"), op.BankId.left(255));
        }
        // Under the write lock no other copy commits: between the two stamps the operations
        // change only in this row.
        c.takeWriteLock();
        stamps.before = c.changeStamp();
        write.exec();

        if (id < 0) {
            id = c.lastInsertId();
            // A zero amount changes no total, so there is nothing to add.
            if (!op.Value.isZero())
                totals.Add(kind, op.AccountId, op.Value);
        } else {
            // The old amount off the old account, the new amount on the new one.
            totals.Add(kind, oldAccount, -oldValue);
            // Two separate steps cover both kinds of edit. Changing 100 to 70 on one account gives
            // -100 + 70 = -30; moving it to another account as well takes 100 off the old one and
            // puts 70 on the new one.
            totals.Add(kind, op.AccountId, op.Value);
        }
        transaction.commit();
        // Read directly after the commit, since the lock no longer holds other writers back from
        // here on.
        stamps.after = c.changeStamp();
    }
    // When the refresh is deferred, the default account is not changed either, and the caller has
    // to refresh the data itself.
    if (m_deferRefresh)
        return id;

    // The account last used is remembered separately for incomes and expenses, and only after the
    // commit, so a refused operation does not change it.
    TVariables& session = m_data.Settings();
    if (kind == TOperationKind::Incoming)
        session.SetDefIncomingAccountId(int(op.AccountId));
    else
        session.SetDefOutcomingAccountId(int(op.AccountId));
    // The new ID goes into the slot of its own kind; -1 marks the other slot as having no row.
    m_data.RefreshAfterPosting(kind == TOperationKind::Incoming ? id : -1,
                               kind == TOperationKind::Outcoming ? id : -1, stamps);
    return id;
}

// Chooses the category from the debt kind, replacing whatever the caller set, and hands the row to
// StoreOperation as an income or expense.
qint64 TPostingService::StoreDebt(TDebtKind kind, const TOperation& operation) {
    struct Debt {
        qint64 article;
        const char* title;
    };
    const Debt debt =
        kind == TDebtKind::Received ? Debt{m_data.DebtIncomingArticleId(), "Полученный займ"}
        : kind == TDebtKind::Repaid ? Debt{m_data.RetDebtIncomingArticleId(), "Возврат полученного займа"}
        : kind == TDebtKind::Given ? Debt{m_data.DebtOutcomingArticleId(), "Выданный займ"}
                                   : Debt{m_data.RetDebtOutcomingArticleId(), "Возврат выданного займа"};
    // An ID of 0 means the database lacks this built-in category. It is caught here to name the
    // missing category, before the general check could complain about an unknown ID.
    if (debt.article == 0)
        throw TOperationRefused(QStringLiteral("В базе данных нет статьи «%1». Операцию сохранить нельзя.")
                                    .arg(QString::fromUtf8(debt.title)));
    TOperation row = operation;
    row.ArticleId = debt.article;
    // Goods, units, quantity and price do not apply to a loan, so values left in the caller's
    // operation are dropped instead of stored.
    row.ItemId = -1;
    row.MeasureId = -1;
    row.Quantity.reset();
    row.Price.reset();
    // Runs after the category is filled in, because callers need not set it. StoreOperation
    // validates again but does not ask for a contractor, so that demand has to be made here.
    ValidateOperation(row, true);
    return StoreOperation(KindOf(kind), row);
}

qint64 TPostingService::StoreTransfer(const TTransfer& transfer) {
    TTransfer row = transfer;
    // Both accounts share one currency, so the amount that arrives equals the amount that leaves
    // and the rate is 1, whatever the caller passed. A transfer of 100 is stored as 100 out and
    // 100 in.
    row.DstValue = row.SrcValue;
    row.Ratio = 1.0;
    return StoreTransferRow(row, false);
}

qint64 TPostingService::StoreExchange(const TTransfer& exchange) {
    return StoreTransferRow(exchange, true);
}

// Writes the header and its two legs, an expense on the source account and an income on the
// destination. A negative Id creates all three rows; otherwise the existing three are updated in
// place and keep their IDs.
qint64 TPostingService::StoreTransferRow(const TTransfer& t, bool exchange) {
    if (!t.Date.isValid())
        throw TOperationRefused(kRequired.arg(QStringLiteral("Дата")));
    if (t.SrcAccountId < 0)
        throw TOperationRefused(kRequired.arg(QStringLiteral("Со счета")));
    if (t.DstAccountId < 0)
        throw TOperationRefused(kRequired.arg(QStringLiteral("На счет")));
    if (const QString problem = TAmountLimits::RateProblem(Money(), t.Ratio); !problem.isEmpty())
        throw TOperationRefused(problem);
    if (const QString problem = TAmountLimits::DestinationProblem(t.SrcValue, t.DstValue); !problem.isEmpty())
        throw TOperationRefused(problem);

    DbConnection& c = m_data.Connection();
    TRunningTotals totals(c);
    qint64 id = t.Id;
    // The leg IDs are needed after the commit, when the refresh is told which income and expense
    // rows changed.
    qint64 incomingLeg = -1;
    qint64 outcomingLeg = -1;
    TdmDataManager::PostingStamps stamps;
    {
        DbTransaction transaction(c);
        if (id >= 0)
            c.takeWriteLock();  // the legs' old accounts and amounts are read under the lock
        RequireUsableAccount(t.SrcAccountId);
        RequireUsableAccount(t.DstAccountId);
        if (t.UserId >= 0)
            RequireRow(QStringLiteral("USERS"), t.UserId, QStringLiteral("Пользователь"));
        if (!exchange) {
            // IS also compares NULLs, so two accounts without a currency count as equal, where =
            // would give NULL. If no row comes back, the currencies count as different.
            DbStatement currencies =
                c.prepare(QStringLiteral("SELECT S.CURRENCY_ID IS D.CURRENCY_ID FROM ACCOUNTS S, ACCOUNTS D "
                                         "WHERE S.ID = :S AND D.ID = :D"));
            currencies.bindInt(QStringLiteral("S"), t.SrcAccountId)
                .bindInt(QStringLiteral("D"), t.DstAccountId);
            bool same = currencies.next() && currencies.int64(0) != 0;
            currencies.reset();
            if (!same)
                throw TOperationRefused(
                    QStringLiteral("Перенос средств возможен только между счетами в одной валюте. Для счетов "
                                   "в разных валютах "
                                   "воспользуйтесь обменом валюты."));
        }

        // The legs of a new transfer carry the special category; without it there is no
        // way to store them.
        qint64 article = 0;
        // An update leaves the category of the legs alone, so the special category has to exist
        // only when legs are created.
        if (id < 0) {
            const QString uid = exchange ? BuiltinArticles::kExchange : BuiltinArticles::kTransfer;
            article = ArticleByUid(uid);
            if (article == 0)
                throw TOperationRefused(
                    exchange ? QStringLiteral(
                                   "В базе данных нет статьи «Обмен валюты» (%1). Обмен валюты сохранить "
                                   "нельзя.")
                                   .arg(uid)
                             : QStringLiteral(
                                   "В базе данных нет статьи «Перевод между счетами» (%1). Перенос средств "
                                   "сохранить нельзя.")
                                   .arg(uid));
        }

        DbStatement header = c.prepare(
            id < 0
                ? QStringLiteral(
                      "INSERT INTO TRANSFERS (USER_ID, TR_DATETIME, SRC_ACCNT_ID, DST_ACCNT_ID, SRC_VALUE, "
                      "DST_VALUE, SRC_DST_RATIO, COMMENTS) VALUES (:U, :D, :S, :T, :SV, :DV, :R, :C)")
                : QStringLiteral("UPDATE TRANSFERS SET USER_ID = :U, TR_DATETIME = :D, SRC_ACCNT_ID = :S, "
                                 "DST_ACCNT_ID = :T, SRC_VALUE = :SV, DST_VALUE = :DV, SRC_DST_RATIO = :R, "
                                 "COMMENTS = :C WHERE ID = :ID"));
        BindOptionalId(header, QStringLiteral("U"), t.UserId);
        header.bindDateTime(QStringLiteral("D"), t.Date);
        header.bindInt(QStringLiteral("S"), t.SrcAccountId).bindInt(QStringLiteral("T"), t.DstAccountId);
        header.bindMoney(QStringLiteral("SV"), t.SrcValue).bindMoney(QStringLiteral("DV"), t.DstValue);
        header.bindDouble(QStringLiteral("R"), t.Ratio).bindText(QStringLiteral("C"), t.Comments);
        // Only the update has an :ID parameter.
        if (id >= 0)
            header.bindInt(QStringLiteral("ID"), id);
        c.takeWriteLock();  // between the stamps the operations change only in the legs
        stamps.before = c.changeStamp();
        // The header goes first, because new legs need its ID for TRANSFER_ID.
        header.exec();

        if (id < 0) {
            id = c.lastInsertId();
            // Takes the header's ID by reference, so it may be called only after that ID is known.
            // Item, contractor, quantity, measure and price are not listed in the insert, as legs
            // do not use them.
            auto insertLeg = [&](TOperationKind kind, qint64 account, Money value) {
                DbStatement leg =
                    c.prepare(QStringLiteral("INSERT INTO %1 (USER_ID, CDATE, COMMENTS, CVALUE, "
                                             "ACCOUNT_ID, ARTICLE_ID, TRANSFER_ID) "
                                             "VALUES (:U, :D, :C, :V, :A, :R, :T)")
                                  .arg(TRunningTotals::Table(kind)));
                BindOptionalId(leg, QStringLiteral("U"), t.UserId);
                leg.bindDateTime(QStringLiteral("D"), t.Date).bindText(QStringLiteral("C"), t.Comments);
                leg.bindMoney(QStringLiteral("V"), value).bindInt(QStringLiteral("A"), account);
                leg.bindInt(QStringLiteral("R"), article).bindInt(QStringLiteral("T"), id);
                leg.exec();
                if (!value.isZero())
                    totals.Add(kind, account, value);
                return c.lastInsertId();
            };
            // Each leg carries the amount in the currency of its own account. An exchange of 100
            // for 9000 adds an expense of 100 to the source and an income of 9000 to the
            // destination.
            outcomingLeg = insertLeg(TOperationKind::Outcoming, t.SrcAccountId, t.SrcValue);
            incomingLeg = insertLeg(TOperationKind::Incoming, t.DstAccountId, t.DstValue);
        } else {
            // Looks at the header update just made, so it has to come before any statement for the
            // legs. SQLite counts matched rows even if their values stay the same, so saving
            // without changes is not taken for a missing record.
            if (c.changes() == 0)
                throw TOperationRefused(kMissingRecord);
            // The amounts come off the accounts the legs are on now, and each leg takes the
            // transfer's date, comment, owner, account and amount.
            auto updateLeg = [&](TOperationKind kind, qint64 account, Money value) {
                DbStatement legs =
                    c.prepare(QStringLiteral("SELECT ID, ACCOUNT_ID, CVALUE FROM %1 WHERE TRANSFER_ID = :T")
                                  .arg(TRunningTotals::Table(kind)));
                legs.bindInt(QStringLiteral("T"), id);
                // The loop reads all matching rows so that they can be counted. The saved values
                // describe the last one and can be used only when the count is exactly one.
                int count = 0;
                qint64 legId = -1, oldAccount = -1;
                Money oldValue;
                while (legs.next()) {
                    ++count;
                    legId = legs.int64(0);
                    oldAccount = legs.int64(1);
                    oldValue = legs.money(2);
                }
                // Zero or several legs leave no single old amount to take back. The throw comes
                // before the commit, so the header update made above is not kept.
                if (count != 1)
                    throw TOperationRefused(
                        QStringLiteral("Операция повреждена: у нее не две части (расход и доход), как должно "
                                       "быть. Удалите ее и "
                                       "введите заново."));
                // The old amount comes from the leg and not from the header, because the totals
                // are built from the leg rows. If a leg of 100 on account 1 becomes 80 on account
                // 2, account 1 changes by -100 and account 2 by +80.
                totals.Add(kind, oldAccount, -oldValue);
                totals.Add(kind, account, value);
                DbStatement update =
                    c.prepare(QStringLiteral("UPDATE %1 SET CDATE = :D, COMMENTS = :C, ACCOUNT_ID = :A, "
                                             "CVALUE = :V, USER_ID = :U WHERE ID = :ID")
                                  .arg(TRunningTotals::Table(kind)));
                update.bindDateTime(QStringLiteral("D"), t.Date).bindText(QStringLiteral("C"), t.Comments);
                update.bindInt(QStringLiteral("A"), account).bindMoney(QStringLiteral("V"), value);
                BindOptionalId(update, QStringLiteral("U"), t.UserId);
                // ARTICLE_ID and TRANSFER_ID are not in the update, so the leg keeps its category
                // and its link to the header.
                update.bindInt(QStringLiteral("ID"), legId).exec();
                return legId;
            };
            outcomingLeg = updateLeg(TOperationKind::Outcoming, t.SrcAccountId, t.SrcValue);
            incomingLeg = updateLeg(TOperationKind::Incoming, t.DstAccountId, t.DstValue);
        }
        transaction.commit();
        stamps.after = c.changeStamp();
    }

    // Tests t.Id because the local id already holds the new row's number by now and is no longer
    // negative.
    if (exchange && t.Id < 0)
        m_data.RecalcAccountBalances();
    m_data.RefreshAfterPosting(incomingLeg, outcomingLeg, stamps);
    return id;
}

// ---------------------------------------------------------------------------------------
// Batch

TPostingBatch::TPostingBatch(TdmDataManager& data, TOperationKind kind) : m_data(data), m_kind(kind) {
    // Prepared once and reused by each Add, which spares parsing the SQL for every row. The table
    // is part of the text, so one batch stores either incomes or expenses, never both.
    m_insert = std::make_unique<DbStatement>(m_data.Connection().prepare(
        QStringLiteral("INSERT INTO %1 (USER_ID, CDATE, COMMENTS, CVALUE, ACCOUNT_ID, ARTICLE_ID, ITEM_ID, "
                       "CONTRACTOR_ID, QUANTITY, MEASURE_ID, PRICE, TRANSFER_ID, BANK_ID) "
                       "VALUES (:U, :D, :C, :V, :A, :R, :I, :K, :Q, :M, :P, NULL, :B)")
            .arg(TRunningTotals::Table(kind))));
}

// Does not call Finish: sums still gathered at this point are lost, while rows already inserted do
// not depend on this object. The caller must therefore finish the batch before committing.
TPostingBatch::~TPostingBatch() = default;

// Asks the database once per ID and remembers the answer, found or not. A row added to the table
// after a miss stays unknown to this batch.
void TPostingBatch::RequireKnown(QHash<qint64, bool>& known, const QString& table, qint64 id,
                                 const QString& what) {
    auto it = known.constFind(id);
    if (it == known.cend()) {
        DbStatement q =
            m_data.Connection().prepare(QStringLiteral("SELECT 1 FROM %1 WHERE ID = :ID").arg(table));
        q.bindInt(QStringLiteral("ID"), id);
        it = known.insert(id, q.next());
        q.reset();
    }
    // Tests the remembered answer, so every further operation with a missing ID is refused without
    // another query.
    if (!*it)
        throw TOperationRefused(QStringLiteral("%1 с кодом %2 не найден в базе данных.").arg(what).arg(id));
}

qint64 TPostingBatch::Add(const TOperation& op) {
    // Editing would need the old account and amount taken off the totals, and the batch gathers
    // only additions.
    if (op.Id >= 0)
        throw TOperationRefused(QStringLiteral("Пакет сохраняет только новые операции."));
    ValidateOperation(op, false);
    DbConnection& c = m_data.Connection();
    auto account = m_accounts.constFind(op.AccountId);
    // Only accounts that passed are remembered. A refused account is looked up again next time, so
    // it gets the right message each time.
    if (account == m_accounts.cend()) {
        DbStatement q = c.prepare(QStringLiteral("SELECT TITLE, USER_ID FROM ACCOUNTS WHERE ID = :ID"));
        q.bindInt(QStringLiteral("ID"), op.AccountId);
        if (!q.next())
            throw TOperationRefused(
                QStringLiteral("Счет с кодом %1 не найден в базе данных.").arg(op.AccountId));
        const QString title = q.text(0);
        const QVariant owner = q.isNull(1) ? QVariant() : QVariant(q.int64(1));
        q.reset();
        if (!UserRules::MayUseAccount(m_data.Session(), owner))
            throw TOperationRefused(UserRules::AccountNotUsableText(title));
        // From here on the account is trusted for the life of the batch, so a change of its owner
        // in the meantime goes unnoticed.
        account = m_accounts.insert(op.AccountId, true);
    }
    auto article = m_articles.constFind(op.ArticleId);
    if (article == m_articles.cend()) {
        DbStatement q = c.prepare(QStringLiteral("SELECT OP_TYPE, TITLE FROM ARTICLES WHERE ID = :ID"));
        q.bindInt(QStringLiteral("ID"), op.ArticleId);
        Article a;
        if (q.next())
            a = {q.int64(0), q.text(1)};
        q.reset();
        // A missing category is remembered as well; a negative opType marks it, and the check
        // below refuses it each time.
        article = m_articles.insert(op.ArticleId, a);
    }
    if (article->opType < 0)
        throw TOperationRefused(
            QStringLiteral("Статья с кодом %1 не найдена в базе данных.").arg(op.ArticleId));
    const bool incoming = m_kind == TOperationKind::Incoming;
    const qint64 debt1 = incoming ? m_data.DebtIncomingArticleId() : m_data.RetDebtIncomingArticleId();
    const qint64 debt2 = incoming ? m_data.RetDebtOutcomingArticleId() : m_data.DebtOutcomingArticleId();
    // The same rule as in StoreOperation: the category fits the direction or is one of its two
    // debt categories.
    if (article->opType != (incoming ? BuiltinArticles::kIncomings : BuiltinArticles::kOutcomings) &&
        op.ArticleId != debt1 && op.ArticleId != debt2)
        throw TOperationRefused(
            QStringLiteral("Статья «%1» не относится к %2.")
                .arg(article->title, incoming ? QStringLiteral("доходам") : QStringLiteral("расходам")));
    // Refused instead of silently dropped, since the insert below always writes NULL for both.
    if (op.ItemId >= 0 || op.MeasureId >= 0)
        throw TOperationRefused(QStringLiteral("Пакет не сохраняет товары и единицы измерения."));
    if (op.ContractorId >= 0)
        RequireKnown(m_contractors, QStringLiteral("CONTRACTORS"), op.ContractorId,
                     QStringLiteral("Контрагент"));
    if (op.UserId >= 0)
        RequireKnown(m_users, QStringLiteral("USERS"), op.UserId, QStringLiteral("Пользователь"));
    Money moved;
    try {
        // Worked out before the row is written, so a sum that overflows refuses the operation
        // without leaving a row that the totals could not cover.
        moved = m_moved.value(op.AccountId) + op.Value;
    } catch (const std::overflow_error&) {
        throw TOperationRefused(
            QStringLiteral("Сумма операций по счету превысила бы %1: разделите выписку на части.")
                .arg(TAmountLimits::MaxText()));
    }

    DbStatement& write = *m_insert;
    // The statement still holds the run of the previous Add and must be reset before SQLite
    // accepts new values.
    write.reset();
    BindOptionalId(write, QStringLiteral("U"), op.UserId);
    write.bindDateTime(QStringLiteral("D"), op.Date);
    write.bindText(QStringLiteral("C"), op.Comments);
    write.bindMoney(QStringLiteral("V"), op.Value);
    write.bindInt(QStringLiteral("A"), op.AccountId);
    write.bindInt(QStringLiteral("R"), op.ArticleId);
    // Every parameter is bound on each call, the unused ones to NULL, because a reset keeps the
    // values bound for the previous row.
    write.bindNull(QStringLiteral("I"));
    BindOptionalId(write, QStringLiteral("K"), op.ContractorId);
    BindOptionalMoney(write, QStringLiteral("Q"), op.Quantity);
    write.bindNull(QStringLiteral("M"));
    BindOptionalMoney(write, QStringLiteral("P"), op.Price);
    if (op.BankId.isEmpty())
        write.bindNull(QStringLiteral("B"));
    else
        write.bindText(QStringLiteral("B"), op.BankId.left(255));
    write.exec();
    // Recorded only once the insert has succeeded, so a failed row never reaches the totals.
    // Amounts of 100 and 50 on account 3 leave one entry of 150.
    m_moved.insert(op.AccountId, moved);
    return c.lastInsertId();
}

// Adds one sum per account instead of one per row. Until it runs, the stored totals lack the
// batch's rows, so it belongs in the same transaction as the Add calls, and that transaction is up
// to the caller.
void TPostingBatch::Finish() {
    TRunningTotals totals(m_data.Connection());
    for (auto it = m_moved.cbegin(); it != m_moved.cend(); ++it)
        if (!it.value().isZero())
            totals.Add(m_kind, it.key(), it.value());
    // Emptied so that a second call adds nothing twice and the batch can take further operations.
    m_moved.clear();
}
