/*
 * Carries out the repeat, date, account and delete commands on rows chosen in the incomes and
 * expenses lists. RepeatRows, SetDate and SetAccount hand a per-row step and a closing step to
 * Run, which loops over the distinct IDs and turns a failing row into TBatchFailed. The per-row
 * step reads the row afresh with ReadRow, because its TRANSFER_ID decides whether one row or a
 * whole transfer is affected. DeleteRows keeps its own loop, since an answer may end it early.
 * Shared lists and statistics are re-read after the loop, not after each row.
 */
#include "core/operations/TBatchService.h"

#include "core/app/TVariables.h"
#include "core/data/BuiltinArticles.h"
#include "core/data/TRunningTotals.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/db/DbTypes.h"

#include <QSet>

namespace {

// The genitive form fits the phrase "на записи %2" in the failure message of Run.
QString RowText(TOperationKind kind) {
    return kind == TOperationKind::Incoming ? QStringLiteral("дохода") : QStringLiteral("расхода");
}

// Keeps a NULL reference distinct from a stored ID; RepeatRow turns the empty result into -1.
std::optional<qint64> OptionalId(DbStatement& q, int column) {
    return q.isNull(column) ? std::nullopt : std::optional<qint64>(q.int64(column));
}

}  // namespace

// The transfer ID is tested first, so a row without one is Plain even if its category is a
// built-in one. A leg whose UID matches neither category becomes OtherLeg.
TRowKind ClassifyRow(const QVariant& transferId, const QString& articleUid) {
    if (!transferId.isValid() || transferId.isNull())
        return TRowKind::Plain;
    if (articleUid.compare(BuiltinArticles::kExchange, Qt::CaseInsensitive) == 0)
        return TRowKind::ExchangeLeg;
    if (articleUid.compare(BuiltinArticles::kTransfer, Qt::CaseInsensitive) == 0)
        return TRowKind::TransferLeg;
    return TRowKind::OtherLeg;
}

bool ListCommandAllowed(TListCommand command, const TSession& session) {
    if (session.IsAdmin())
        return true;
    switch (command) {
        case TListCommand::New:
        case TListCommand::Repeat:
        case TListCommand::RepeatSelected:
            return session.CanCreateOwn();
        case TListCommand::Edit:
        case TListCommand::SetDate:
        case TListCommand::SetAccount:
            return session.CanModifyOwn();
        case TListCommand::Delete:
            return session.CanDeleteOwn();
    }
    // Reached only by a value outside the enumeration, which is refused. A new command needs its
    // own case above, or everybody but the administrator is denied it.
    return false;
}

QString DeleteQuestion(TOperationKind kind, const QDateTime& date, Money value, const QString& currency,
                       const QString& account, const QLocale& locale) {
    QString amount = value.toString(2);
    // Money is written with a point here, so 15.50 becomes 15,50 in a locale with a decimal comma.
    amount.replace(QLatin1Char('.'), locale.decimalPoint());
    return (kind == TOperationKind::Incoming ? QStringLiteral("Удалить доход [")
                                             : QStringLiteral("Удалить расход [")) +
           date.date().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" / ") + amount +
           QLatin1Char(' ') + currency + QStringLiteral(" -> ") + account + QStringLiteral("]?");
}

TBatchService::TBatchService(TdmDataManager& data) : m_data(data) {}

// The set answers whether an ID was seen, while the list keeps the order: 7, 3, 7 gives 7, 3.
QList<qint64> TBatchService::Distinct(const QList<qint64>& ids) {
    QList<qint64> result;
    QSet<qint64> seen;
    for (qint64 id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            result.append(id);
        }
    return result;
}

QString TBatchService::TransferCurrencyMessage(int count, const QString& accountTitle) {
    // The title is substituted last, so a percent sign followed by a digit inside it is not taken
    // for a placeholder.
    return QStringLiteral(
               "Записи переноса средств (%1) оставлены на прежних счетах: счет «%2» в другой валюте, а "
               "перенос "
               "средств возможен только между счетами в одной валюте. Чтобы перевести деньги в другую "
               "валюту, "
               "воспользуйтесь обменом валюты.")
        .arg(count)
        .arg(accountTitle);
}

TBatchService::Row TBatchService::ReadRow(TOperationKind kind, qint64 id) {
    // The LEFT JOIN keeps a row whose category is absent, so found depends on the operation row
    // alone. The table name is inserted as text because SQL parameters can stand only for values.
    DbStatement q = m_data.Connection().prepare(
        QStringLiteral("SELECT L.TRANSFER_ID, A.UID FROM %1 L LEFT JOIN ARTICLES A ON A.ID = L.ARTICLE_ID "
                       "WHERE L.ID = :ID")
            .arg(TRunningTotals::Table(kind)));
    q.bindInt(QStringLiteral("ID"), id);
    Row row;
    if (q.next()) {
        row.found = true;
        row.transferId = q.value(0);
        row.articleUid = q.text(1);
    }
    q.reset();
    return row;
}

TBatchResult TBatchService::Run(TOperationKind kind, const QList<qint64>& ids, const QString& command,
                                const std::function<void(qint64, TBatchResult&)>& perRow, const Step& step,
                                const std::function<void()>& finish) {
    // Progress and the failure message count distinct rows. For IDs 5, 7, 5, 9 with a failure at
    // 7, the message says 1 of 3 rows was done.
    const QList<qint64> rows = Distinct(ids);
    TBatchResult result;
    int done = 0;
    for (qint64 id : rows) {
        try {
            perRow(id, result);
        } catch (...) {
            // Taken before the recount, which may throw an error of its own; the caller must
            // receive the error that stopped the row.
            const std::exception_ptr cause = std::current_exception();
            try {
                // The failed row went back with its totals; the one recount of the batch
                // still makes every total right, whatever put one wrong before.
                TRunningTotals(m_data.Connection()).RecountAll();
                finish();
            } catch (...) {
                // The first error is the one to report; the next opening recounts anyway.
            }
            throw TBatchFailed(
                QStringLiteral("Команда «%1» прервана на записи %2 с кодом %3.\r\n"
                               "Обработано записей до нее: %4 из %5, сделанные в них изменения сохранены; "
                               "остатки на счетах пересчитаны. Проверьте эту запись и повторите команду для "
                               "оставшихся записей.")
                    .arg(command, RowText(kind))
                    .arg(id)
                    .arg(done)
                    .arg(rows.size()),
                cause);
        }
        // Counts rows whose step returned normally, including those it skipped or found missing.
        // The failing row never gets here.
        ++done;
        if (step)
            step();
    }
    // Outside the try block, so an error in the closing step reaches the caller unchanged and not
    // as TBatchFailed.
    finish();
    return result;
}

// ---------------------------------------------------------------------------------------
// Repeat

bool TBatchService::RepeatRow(TPostingService& posting, TOperationKind kind, qint64 id) {
    // Copies a row by reading its columns into a TOperation and storing that as a new one through
    // the posting service. The column numbers below follow the order of this SELECT, so both must
    // change together.
    DbStatement q = m_data.Connection().prepare(
        QStringLiteral(
            "SELECT TRANSFER_ID, CVALUE, ARTICLE_ID, ITEM_ID, ACCOUNT_ID, CONTRACTOR_ID, MEASURE_ID, "
            "PRICE, QUANTITY, COMMENTS FROM %1 WHERE ID = :ID")
            .arg(TRunningTotals::Table(kind)));
    q.bindInt(QStringLiteral("ID"), id);
    if (!q.next())
        return false;
    // A leg is refused here as well as by its kind in the list: a copy of one leg alone would have
    // no other side.
    if (!q.isNull(0)) {
        q.reset();
        return false;
    }
    TOperation op;
    // Owner and date come from the session, not from the copied row.
    op.UserId = m_data.Session().UserId();
    op.Date = DbTypes::wallClock(m_data.Session().WorkDate());
    op.Value = q.money(1);
    op.ArticleId = q.int64(2);
    op.ItemId = OptionalId(q, 3).value_or(-1);
    op.AccountId = q.int64(4);
    op.ContractorId = OptionalId(q, 5).value_or(-1);
    op.MeasureId = OptionalId(q, 6).value_or(-1);
    // A NULL price or quantity leaves the default of TOperation in place, so an absent amount is
    // not turned into a stored one here.
    if (!q.isNull(7))
        op.Price = q.money(7);
    if (!q.isNull(8))
        op.Quantity = q.money(8);
    op.Comments = q.text(9);
    // The read ends before StoreOperation writes; all needed values are already in op.
    q.reset();
    posting.StoreOperation(kind, op);
    return true;
}

TBatchResult TBatchService::RepeatRows(TOperationKind kind, const QList<qint64>& ids, const Step& step) {
    TPostingService posting(m_data);
    // Set before the first row, so that the re-reading is left to the closing step below, once for
    // the whole batch.
    posting.SetDeferRefresh(true);
    TQueryModel& list = kind == TOperationKind::Incoming ? m_data.tbIncomings() : m_data.tbOutcomings();
    return Run(
        kind, ids, QStringLiteral("Повторить выделенное..."),
        [&](qint64 id, TBatchResult& result) {
            // Reading the row first separates the two reasons RepeatRow can return false: a row
            // that is gone counts as missing, a leg as skipped.
            const Row row = ReadRow(kind, id);
            if (!row.found)
                ++result.missing;
            else if (RepeatRow(posting, kind, id))
                ++result.changed;
            else
                ++result.skipped;
        },
        step,
        [&] {
            // The list must be re-read before Last, otherwise the last row would be one from
            // before the copies.
            list.Requery();
            list.Last();
            m_data.RefreshOperationDates();
            m_data.RefreshAfterPosting(-1, -1);  // each copy moved its totals
        });
}

// ---------------------------------------------------------------------------------------
// Date

// A new date moves no running total: the totals are sums over all time.
bool TBatchService::DateRow(TOperationKind kind, qint64 id, const Row& row, const QDateTime& date) {
    DbConnection& c = m_data.Connection();
    if (ClassifyRow(row.transferId, row.articleUid) == TRowKind::Plain) {
        // The TRANSFER_ID condition keeps a row that has meanwhile become a leg from being dated
        // alone. No row is changed then, and SetDate counts it as missing.
        DbStatement update =
            c.prepare(QStringLiteral("UPDATE %1 SET CDATE = :D WHERE ID = :ID AND TRANSFER_ID IS NULL")
                          .arg(TRunningTotals::Table(kind)));
        update.bindDateTime(QStringLiteral("D"), date).bindInt(QStringLiteral("ID"), id).exec();
        return c.changes() > 0;
    }
    // The whole transfer takes the date: its header and both legs.
    const qint64 transfer = row.transferId.toLongLong();
    // Three tables' worth of updates commit together, so a failure between them cannot leave the
    // header and the legs with different dates.
    DbTransaction transaction(c);
    // Both legs are found by the transfer's ID, so it makes no difference which of them was
    // selected.
    const QString legs = QStringLiteral("UPDATE %1 SET CDATE = :D WHERE TRANSFER_ID = :T");
    for (const QString& sql : {QStringLiteral("UPDATE TRANSFERS SET TR_DATETIME = :D WHERE ID = :T"),
                               legs.arg(TRunningTotals::Table(TOperationKind::Incoming)),
                               legs.arg(TRunningTotals::Table(TOperationKind::Outcoming))}) {
        DbStatement update = c.prepare(sql);
        update.bindDateTime(QStringLiteral("D"), date).bindInt(QStringLiteral("T"), transfer).exec();
    }
    transaction.commit();
    return true;
}

TBatchResult TBatchService::SetDate(TOperationKind kind, const QList<qint64>& ids, const QDate& date) {
    const QDateTime when = DbTypes::wallClock(date);
    // Transfers already handled in this batch. One list can hold both legs of a transfer, and
    // separate selected rows may lead to the same header.
    QSet<qint64> transfers;
    return Run(
        kind, ids, QStringLiteral("Изменить дату..."),
        [&](qint64 id, TBatchResult& result) {
            const Row row = ReadRow(kind, id);
            if (!row.found) {
                ++result.missing;
                return;
            }
            if (row.transferId.isValid() && !row.transferId.isNull()) {
                const qint64 transfer = row.transferId.toLongLong();
                // The second leg adds to no counter, so selecting both legs of one transfer
                // reports one change.
                if (transfers.contains(transfer))
                    return;  // its transfer has the date already
                transfers.insert(transfer);
            }
            if (DateRow(kind, id, row, when))
                ++result.changed;
            else
                ++result.missing;
        },
        {}, [this] { FinishChanges(); });
}

// ---------------------------------------------------------------------------------------
// Account

TBatchService::Move TBatchService::MoveRow(TOperationKind kind, qint64 id, const Row& row, qint64 accountId) {
    // Changes the row's account, the matching end of its transfer header and the running totals in
    // one transaction. An income leg stands for the destination end and an expense leg for the
    // source end.
    DbConnection& c = m_data.Connection();
    const TRowKind rowKind = ClassifyRow(row.transferId, row.articleUid);
    const bool leg = rowKind != TRowKind::Plain;
    // The end of the transfer this leg stands for, and the other end.
    const QString end =
        kind == TOperationKind::Incoming ? QStringLiteral("DST_ACCNT_ID") : QStringLiteral("SRC_ACCNT_ID");
    const QString otherEnd =
        kind == TOperationKind::Incoming ? QStringLiteral("SRC_ACCNT_ID") : QStringLiteral("DST_ACCNT_ID");

    // Exchange legs skip this check, as an exchange may join different currencies. OtherLeg rows
    // skip it too, though their header is still updated below.
    if (rowKind == TRowKind::TransferLeg) {
        // Compares the new account with the account at the other end, not with the one being left.
        // IS yields 0 or 1 even when a currency is NULL, where = would yield NULL.
        DbStatement same = c.prepare(
            QStringLiteral(
                "SELECT N.CURRENCY_ID IS O.CURRENCY_ID FROM TRANSFERS T JOIN ACCOUNTS O ON O.ID = T.%1, "
                "ACCOUNTS N WHERE T.ID = :T AND N.ID = :A")
                .arg(otherEnd));
        same.bindInt(QStringLiteral("T"), row.transferId.toLongLong())
            .bindInt(QStringLiteral("A"), accountId);
        // Only a found pair with differing currencies refuses the move; when the query returns no
        // row, the work goes on to the update.
        const bool refused = same.next() && same.int64(0) == 0;
        same.reset();
        if (refused)
            return Move::Refused;
    }

    DbTransaction transaction(c);
    c.takeWriteLock();  // the row's account and amount are read under the lock that moves it
    DbStatement old = c.prepare(
        QStringLiteral("SELECT ACCOUNT_ID, CVALUE FROM %1 WHERE ID = :ID").arg(TRunningTotals::Table(kind)));
    old.bindInt(QStringLiteral("ID"), id);
    if (!old.next())
        return Move::Missing;
    // Account and amount are saved before the UPDATE overwrites the account, because the totals
    // need to know where the amount came from. Moving 40 from account 1 to account 2 takes 40 off
    // the first total and adds 40 to the second.
    const qint64 oldAccount = old.int64(0);
    const Money value = old.money(1);
    old.reset();

    DbStatement update = c.prepare(
        QStringLiteral("UPDATE %1 SET ACCOUNT_ID = :A WHERE ID = :ID").arg(TRunningTotals::Table(kind)));
    update.bindInt(QStringLiteral("A"), accountId).bindInt(QStringLiteral("ID"), id).exec();
    // The header repeats the leg's account, so both have to change before the commit.
    if (leg) {
        DbStatement header = c.prepare(QStringLiteral("UPDATE TRANSFERS SET %1 = :A WHERE ID = :T").arg(end));
        header.bindInt(QStringLiteral("A"), accountId)
            .bindInt(QStringLiteral("T"), row.transferId.toLongLong())
            .exec();
    }
    // The amount comes off the old account's total and goes onto the new one's.
    TRunningTotals(c).Move(kind, oldAccount, accountId, value);
    transaction.commit();
    return Move::Moved;
}

TBatchResult TBatchService::SetAccount(TOperationKind kind, const QList<qint64>& ids, qint64 accountId) {
    return Run(
        kind, ids, QStringLiteral("Изменить счет..."),
        [&](qint64 id, TBatchResult& result) {
            const Row row = ReadRow(kind, id);
            // MoveRow runs only for a row that was found; a row that disappears after this read is
            // still reported as Missing by MoveRow itself.
            switch (row.found ? MoveRow(kind, id, row, accountId) : Move::Missing) {
                case Move::Moved:
                    ++result.changed;
                    break;
                case Move::Refused:
                    ++result.skipped;
                    break;
                case Move::Missing:
                    ++result.missing;
                    break;
            }
        },
        {}, [this] { FinishChanges(); });
}

void TBatchService::FinishChanges() {
    // Each row moved its own totals: the statistics and the accounts, then the lists again,
    // each on the row it stood on.
    m_data.RefreshAfterPosting(-1, -1);
    // Both lists are re-read whatever the kind, since dating a transfer also changes the leg in
    // the other list.
    m_data.tbIncomings().Requery();
    m_data.tbOutcomings().Requery();
    m_data.RefreshOperationDates();
}

// ---------------------------------------------------------------------------------------
// Delete

QString TBatchService::DeleteQuestionFor(TOperationKind kind, qint64 id, const QLocale& locale) {
    // Reads the view rather than the table, because the question needs the currency and account
    // titles as well. The returned text stays empty when no row is found, and DeleteRows relies on
    // that to recognise a missing row.
    DbStatement q = m_data.Connection().prepare(
        QStringLiteral("SELECT TRANSFER_ID, CDATE, CVALUE, CURR_TITLE, ACCOUNT FROM %1 WHERE ID = :ID")
            .arg(TRunningTotals::View(kind)));
    q.bindInt(QStringLiteral("ID"), id);
    QString question;
    if (q.next())
        question = !q.isNull(0)
                       ? TransferDeleteQuestion
                       : DeleteQuestion(kind, q.dateTime(1), q.money(2), q.text(3), q.text(4), locale);
    q.reset();
    return question;
}

bool TBatchService::DeleteRow(TOperationKind kind, qint64 id) {
    // The row is read again at removal time, after the user has answered, so one that vanished
    // meanwhile gives false.
    const Row row = ReadRow(kind, id);
    if (!row.found)
        return false;
    if (row.transferId.isValid() && !row.transferId.isNull())
        return m_data.DeleteTransfer(row.transferId.toLongLong());
    return kind == TOperationKind::Incoming ? m_data.DeleteIncoming(id) : m_data.DeleteOutcoming(id);
}

bool TBatchService::RemoveRow(TOperationKind kind, qint64 id) {
    // Chooses between transfer and plain row as DeleteRow does, but calls the Remove methods,
    // leaving the re-reading to the end of DeleteRows. A change to the choice belongs in both
    // methods.
    const Row row = ReadRow(kind, id);
    if (!row.found)
        return false;
    if (row.transferId.isValid() && !row.transferId.isNull())
        return m_data.RemoveTransferRows(row.transferId.toLongLong());
    return m_data.RemoveOperationRow(kind == TOperationKind::Incoming, id);
}

TBatchResult TBatchService::DeleteRows(TOperationKind kind, const QList<qint64>& ids, const Ask& ask,
                                       const std::function<void(qint64)>& refused) {
    TBatchResult result;
    for (qint64 id : Distinct(ids)) {
        // Asked just before each removal, not for all rows in advance, so the question reflects
        // what earlier removals left.
        const QString question = DeleteQuestionFor(kind, id);
        if (question.isEmpty()) {
            ++result.missing;  // gone already: a transfer removed with its other leg, or elsewhere
            continue;
        }
        const TDeleteAnswer answer = ask(question);
        // Stop ends the loop but undoes nothing: earlier removals stay and are still followed by
        // the refresh below. The current row and those after it enter no counter.
        if (answer == TDeleteAnswer::Stop)
            break;
        if (answer == TDeleteAnswer::Keep) {
            ++result.skipped;
        } else if (RemoveRow(kind, id)) {
            ++result.changed;
        } else {
            // A kept row and a refused one both count as skipped; only the callback tells them
            // apart.
            ++result.skipped;
            if (refused)
                refused(id);
        }
    }
    // When every row was kept, refused or missing, the lists are not re-read.
    if (result.changed > 0)
        m_data.RefreshAfterRemoval();
    return result;
}
