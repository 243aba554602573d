/*
 * Keeps two totals on each account, I_BALANCE and O_BALANCE, in step with the sums of CVALUE in
 * the income and expense tables. Add, Remove and Move shift a total by one amount and never touch
 * the operation rows, so the caller changes those in the same transaction. RecountAll,
 * WrongAccounts and Repair work the totals out again from the rows. The check and the fix are
 * built from the same SumOf text, so they agree on what a right total is.
 */
#include "core/data/TRunningTotals.h"

#include "core/data/TAmountLimits.h"
#include "core/data/TOperationRefused.h"
#include "core/db/DbConnection.h"

#include <stdexcept>

TRunningTotals::TRunningTotals(DbConnection& connection) : m_connection(connection) {}

QString TRunningTotals::Table(TOperationKind kind) {
    return kind == TOperationKind::Incoming ? QStringLiteral("INCOMINGS") : QStringLiteral("OUTCOMINGS");
}

QString TRunningTotals::View(TOperationKind kind) {
    return Table(kind) + QStringLiteral("_V");
}

QString TRunningTotals::TotalColumn(TOperationKind kind) {
    return kind == TOperationKind::Incoming ? QStringLiteral("I_BALANCE") : QStringLiteral("O_BALANCE");
}

QString TRunningTotals::SumOf(TOperationKind kind, const QString& account) {
    // The account argument is SQL text, such as a column of the outer query, not a value to bind.
    // SUM over no rows gives null, and COALESCE makes it 0 for an account without operations.
    return QStringLiteral("COALESCE((SELECT SUM(CVALUE) FROM %1 WHERE %1.ACCOUNT_ID = %2), 0)")
        .arg(Table(kind), account);
}

// The totals it reads are those of the caller's transaction, so they are the ones it
// changes. The engine would quietly turn a sum past the limits into an inexact number:
// such an amount is refused first.
void TRunningTotals::Add(TOperationKind kind, qint64 account, Money amount) {
    // The LEFT JOIN keeps an account that has no currency; its scale then reads as null. If no
    // account has this ID, the checks are skipped and the UPDATE below changes nothing.
    DbStatement read = m_connection.prepare(
        QStringLiteral("SELECT A.TITLE, A.START_BALANCE, A.I_BALANCE, A.O_BALANCE, C.SCALE FROM ACCOUNTS A "
                       "LEFT JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID WHERE A.ID = :A"));
    read.bindInt(QStringLiteral("A"), account);
    if (read.next()) {
        const QString title = read.text(0);
        const Money start = read.isNull(1) ? Money() : read.money(1);
        Money in = read.isNull(2) ? Money() : read.money(2);
        Money out = read.isNull(3) ? Money() : read.money(3);
        const bool hasScale = !read.isNull(4);
        const double scale = hasScale ? read.real(4) : 1.0;
        // All columns are copied out by now, so the read can end before the same account is
        // updated.
        read.reset();
        const QString refusal = QStringLiteral(
                                    "Остаток счета «%1» превысил бы %2 по модулю. Операцию сохранить "
                                    "нельзя: уменьшите сумму.")
                                    .arg(title, TAmountLimits::MaxText());
        try {
            (kind == TOperationKind::Incoming ? in : out) += amount;
            const Money balance = start + in - out;
            // The totals are checked besides the balance, because a large income and a large
            // expense can cancel out to a small balance. Without a currency scale there is nothing
            // to convert and this check is skipped.
            if (hasScale &&
                (!TAmountLimits::Converted(balance, scale) || !TAmountLimits::Converted(amount, scale) ||
                 !TAmountLimits::Converted(in, scale) || !TAmountLimits::Converted(out, scale)))
                throw TOperationRefused(
                    QStringLiteral(
                        "Сумма в основной валюте по счету «%1» превысила бы %2. Операцию сохранить нельзя: "
                        "уменьшите сумму или проверьте курс валюты счета.")
                        .arg(title, TAmountLimits::MaxText()));
        } catch (const std::overflow_error&) {
            throw TOperationRefused(refusal);
        }
    }
    // The sums above serve only the check; the stored total is raised by the database itself from
    // its current value.
    DbStatement s = m_connection.prepare(
        QStringLiteral("UPDATE ACCOUNTS SET %1 = %1 + :V WHERE ID = :A").arg(TotalColumn(kind)));
    s.bindMoney(QStringLiteral("V"), amount).bindInt(QStringLiteral("A"), account).exec();
}

void TRunningTotals::Remove(TOperationKind kind, qint64 account, Money amount) {
    // Lowers the total directly, without reading the account or applying the limit checks made in
    // Add.
    DbStatement lower = m_connection.prepare(
        QStringLiteral("UPDATE ACCOUNTS SET %1 = %1 - :V WHERE ID = :A").arg(TotalColumn(kind)));
    lower.bindMoney(QStringLiteral("V"), amount).bindInt(QStringLiteral("A"), account).exec();
}

void TRunningTotals::Move(TOperationKind kind, qint64 from, qint64 to, Money amount) {
    // One statement changes both accounts. Moving 10 from a total of 50 to one of 5 leaves 40 and
    // 15. If both IDs are the same, the two CASE parts cancel out and the total stays as it was.
    DbStatement move = m_connection.prepare(
        QStringLiteral("UPDATE ACCOUNTS SET %1 = %1 + (CASE WHEN ID = :NEW THEN :V ELSE 0 END) "
                       "- (CASE WHEN ID = :OLD THEN :V ELSE 0 END) WHERE ID IN (:OLD, :NEW)")
            .arg(TotalColumn(kind)));
    move.bindInt(QStringLiteral("NEW"), to).bindInt(QStringLiteral("OLD"), from);
    move.bindMoney(QStringLiteral("V"), amount).exec();
}

namespace {

// Qualified with the table name, since a bare ID inside the subquery could be taken for a column
// of the operations table.
const QString kAccount = QStringLiteral("ACCOUNTS.ID");

// "I_BALANCE = <sum of incomes>, O_BALANCE = <sum of expenses>" of the account of the row.
QString Recounted() {
    QStringList sets;
    for (TOperationKind kind : {TOperationKind::Incoming, TOperationKind::Outcoming})
        sets << TRunningTotals::TotalColumn(kind) + QStringLiteral(" = ") +
                    TRunningTotals::SumOf(kind, kAccount);
    return sets.join(QStringLiteral(", "));
}

// True for an account whose totals differ from its rows.
QString Wrong() {
    // IS NOT treats null as an ordinary value, so a null total counts as wrong; with <> the
    // comparison would give null and the account would be passed over.
    QStringList differs;
    for (TOperationKind kind : {TOperationKind::Incoming, TOperationKind::Outcoming})
        differs << TRunningTotals::TotalColumn(kind) + QStringLiteral(" IS NOT ") +
                       TRunningTotals::SumOf(kind, kAccount);
    return differs.join(QStringLiteral(" OR "));
}

}  // namespace

void TRunningTotals::RecountAll() {
    // There is no WHERE, so every account is rewritten, including those already right.
    m_connection.execute(QStringLiteral("UPDATE ACCOUNTS SET ") + Recounted());
}

QList<qint64> TRunningTotals::WrongAccounts() {
    QList<qint64> accounts;
    // Only reads; the resulting list can be handed to Repair.
    DbStatement q = m_connection.prepare(QStringLiteral("SELECT ID FROM ACCOUNTS WHERE %1").arg(Wrong()));
    while (q.next())
        accounts << q.int64(0);
    return accounts;
}

void TRunningTotals::Repair(const QList<qint64>& accounts) {
    // The condition is tested again, so an account that has become right since it was listed is
    // not written. The parentheses matter: AND binds tighter than OR, and without them a wrong
    // expense total would match on any account, not just :ID.
    DbStatement fix = m_connection.prepare(
        QStringLiteral("UPDATE ACCOUNTS SET %1 WHERE ID = :ID AND (%2)").arg(Recounted(), Wrong()));
    for (qint64 account : accounts)
        fix.bindInt(QStringLiteral("ID"), account).exec();
}
