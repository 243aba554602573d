/*
 * Checks the stored data with read-only queries and turns each problem into a line of text. Where
 * a rule fits in one SELECT, the query yields the offending rows only, and Collect words each row
 * through a callback; the count of main currencies and the search for built-in categories are
 * judged directly in Run. The lines gather in one list in the order of the checks. A violation
 * does not end the run, so a single broken transfer can be reported under several rules.
 */
#include "core/data/InvariantCheck.h"

#include "core/data/BuiltinArticles.h"
#include "core/data/TRunningTotals.h"
#include "core/db/DbConnection.h"

#include <functional>

namespace {

// Appends one line to out for each row of sql. The callback reads columns of the current row by
// position, so its numbers must follow the SELECT list. Exceptions pass through to the caller of
// Run.
void Collect(DbConnection& connection, const QString& sql, QStringList& out,
             const std::function<QString(DbStatement&)>& describe) {
    DbStatement query = connection.prepare(sql);
    while (query.next())
        out << describe(query);
}

// NULL is spelled out because the query on running totals also reports a stored NULL, which must
// not read like a zero in the message.
QString M(DbStatement& q, int column) {
    return q.isNull(column) ? QStringLiteral("NULL") : q.money(column).toString(4);
}

}  // namespace

namespace InvariantCheck {

QStringList Run(DbConnection& c) {
    QStringList problems;

    // Running totals, each against its own sum of the records.
    for (TOperationKind kind : {TOperationKind::Incoming, TOperationKind::Outcoming}) {
        const QString total = TRunningTotals::TotalColumn(kind);
        const QString what =
            kind == TOperationKind::Incoming ? QStringLiteral("incomes") : QStringLiteral("expenses");
        // COALESCE turns the missing sum of an account without records into 0. IS NOT, unlike <>,
        // is also true when just one side is NULL, so an account with a NULL total and no records
        // is reported as NULL against 0. Using the alias S in WHERE is an SQLite extension.
        Collect(
            c,
            QStringLiteral(
                "SELECT A.ID, A.%1, COALESCE((SELECT SUM(CVALUE) FROM %2 WHERE ACCOUNT_ID = A.ID), 0) AS S "
                "FROM ACCOUNTS A WHERE A.%1 IS NOT S")
                .arg(total, TRunningTotals::Table(kind)),
            problems, [total, what](DbStatement& q) {
                // The first arg fills %1; the four-argument call then fills %2 to %5 in one pass.
                return QStringLiteral("account %1: %2 %3 differs from the sum of %4 %5")
                    .arg(q.int64(0))
                    .arg(total, M(q, 1), what, M(q, 2));
            });
    }

    // Transfers: exactly one leg on each side.
    const QString incomings = TRunningTotals::Table(TOperationKind::Incoming);
    const QString outcomings = TRunningTotals::Table(TOperationKind::Outcoming);
    // The first query starts from TRANSFERS, so it reports 0 legs as well as 2 or more. It cannot
    // see a leg whose transfer is gone; the second query starts from the legs for that.
    for (const QString& t : {outcomings, incomings}) {
        Collect(c,
                QStringLiteral("SELECT T.ID, (SELECT COUNT(*) FROM %1 L WHERE L.TRANSFER_ID = T.ID) AS N "
                               "FROM TRANSFERS T WHERE N <> 1")
                    .arg(t),
                problems, [t](DbStatement& q) {
                    return QStringLiteral("transfer %1: %2 legs in %3 instead of one")
                        .arg(q.int64(0))
                        .arg(q.int64(1))
                        .arg(t);
                });
        Collect(c,
                QStringLiteral("SELECT L.ID, L.TRANSFER_ID FROM %1 L "
                               "WHERE L.TRANSFER_ID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM TRANSFERS T "
                               "WHERE T.ID = L.TRANSFER_ID)")
                    .arg(t),
                problems, [t](DbStatement& q) {
                    return QStringLiteral("%1 %2: leg of missing transfer %3")
                        .arg(t)
                        .arg(q.int64(0))
                        .arg(q.int64(1));
                });
    }
    // %1 is the leg table, %2 and %3 are the transfer's account and value columns for that side,
    // %4 and %5 the two permitted categories. IS NOT counts two NULLs as equal, so a transfer and
    // a leg both without a comment agree, while NULL on one side only is a mismatch. The LEFT JOIN
    // keeps a leg whose category row is missing, so that A.UID IS NULL can report it; an inner
    // join would hide it.
    const QString legRule = QStringLiteral(
        "SELECT T.ID, L.ID FROM TRANSFERS T JOIN %1 L ON L.TRANSFER_ID = T.ID "
        "LEFT JOIN ARTICLES A ON A.ID = L.ARTICLE_ID "
        "WHERE L.ACCOUNT_ID IS NOT T.%2 OR L.CVALUE IS NOT T.%3 OR L.CDATE IS NOT T.TR_DATETIME "
        "OR L.COMMENTS IS NOT T.COMMENTS OR L.USER_ID IS NOT T.USER_ID "
        "OR A.UID IS NULL OR UPPER(A.UID) NOT IN ('%4', '%5')");
    Collect(c,
            legRule.arg(outcomings, QStringLiteral("SRC_ACCNT_ID"), QStringLiteral("SRC_VALUE"),
                        BuiltinArticles::kTransfer, BuiltinArticles::kExchange),
            problems, [](DbStatement& q) {
                return QStringLiteral("transfer %1: expense leg %2 disagrees with the transfer")
                    .arg(q.int64(0))
                    .arg(q.int64(1));
            });
    Collect(c,
            legRule.arg(incomings, QStringLiteral("DST_ACCNT_ID"), QStringLiteral("DST_VALUE"),
                        BuiltinArticles::kTransfer, BuiltinArticles::kExchange),
            problems, [](DbStatement& q) {
                return QStringLiteral("transfer %1: income leg %2 disagrees with the transfer")
                    .arg(q.int64(0))
                    .arg(q.int64(1));
            });
    // legRule looks at one leg at a time: an expense leg under kTransfer and an income leg under
    // kExchange both pass it, although they contradict each other. This query compares the pair.
    Collect(c,
            QStringLiteral("SELECT T.ID FROM TRANSFERS T "
                           "JOIN %1 O ON O.TRANSFER_ID = T.ID JOIN %2 I ON I.TRANSFER_ID = T.ID "
                           "WHERE O.ARTICLE_ID IS NOT I.ARTICLE_ID")
                .arg(outcomings, incomings),
            problems, [](DbStatement& q) {
                return QStringLiteral("transfer %1: the legs have different categories").arg(q.int64(0));
            });
    // Only kTransfer is bound to a single currency. Reading the category from the expense leg is
    // enough, as differing legs are already reported by the query before.
    Collect(
        c,
        QStringLiteral("SELECT T.ID FROM TRANSFERS T "
                       "JOIN %1 O ON O.TRANSFER_ID = T.ID JOIN ARTICLES A ON A.ID = O.ARTICLE_ID "
                       "JOIN ACCOUNTS S ON S.ID = T.SRC_ACCNT_ID JOIN ACCOUNTS D ON D.ID = T.DST_ACCNT_ID "
                       "WHERE UPPER(A.UID) = '%2' AND S.CURRENCY_ID IS NOT D.CURRENCY_ID")
            .arg(outcomings, BuiltinArticles::kTransfer),
        problems, [](DbStatement& q) {
            return QStringLiteral("transfer %1: joins accounts of different currencies").arg(q.int64(0));
        });

    // Currencies.
    qint64 mains = c.scalar(QStringLiteral("SELECT COUNT(*) FROM CURRENCIES WHERE MAIN <> 0")).toLongLong();
    if (mains != 1)
        problems << QStringLiteral("%1 main currencies instead of one").arg(mains);
    // Looks at every main currency, so if there are two, each with a wrong rate gets its own line.
    // IS NOT also catches a NULL rate.
    Collect(
        c, QStringLiteral("SELECT ID, SCALE FROM CURRENCIES WHERE MAIN <> 0 AND SCALE IS NOT 1.0"), problems,
        [](DbStatement& q) {
            return QStringLiteral("main currency %1 has rate %2 instead of 1").arg(q.int64(0)).arg(q.real(1));
        });

    // Built-in categories, looked up by their fixed identities.
    const std::pair<const QString&, const char*> builtins[] = {
        {BuiltinArticles::kIncomingsRoot, "root group of incomes"},
        {BuiltinArticles::kOutcomingsRoot, "root group of expenses"},
        {BuiltinArticles::kSpecialRoot, "root group of special operations"},
        {BuiltinArticles::kTransfer, "transfer between accounts"},
        {BuiltinArticles::kExchange, "currency exchange"},
        {BuiltinArticles::kDebtIncoming, "money borrowed"},
        {BuiltinArticles::kDebtOutcoming, "money lent"},
        {BuiltinArticles::kRetDebtIncoming, "repayment of money borrowed"},
        {BuiltinArticles::kRetDebtOutcoming, "return of money lent"},
    };
    // One prepared statement serves all the lookups. UPPER lets a UID stored in lower case match
    // the constants, whose letters are upper case.
    DbStatement builtin = c.prepare(QStringLiteral("SELECT 1 FROM ARTICLES WHERE UPPER(UID) = :UID LIMIT 1"));
    for (const auto& [uid, title] : builtins) {
        builtin.bindText(QStringLiteral("UID"), uid);
        const bool found = builtin.next();
        // When the category was found, the statement still stands on its row, and SQLite refuses
        // new bindings until it is reset.
        builtin.reset();
        if (!found)
            problems << QStringLiteral("built-in category %1 (%2) is missing")
                            .arg(uid, QString::fromLatin1(title));
    }

    // Categories of operations.
    for (const QString& t : {incomings, outcomings}) {
        // NOT EXISTS also holds for a NULL ARTICLE_ID, since NULL equals no ID, so an operation
        // without a category is listed too.
        Collect(c,
                QStringLiteral("SELECT L.ID, L.ARTICLE_ID FROM %1 L "
                               "WHERE NOT EXISTS (SELECT 1 FROM ARTICLES A WHERE A.ID = L.ARTICLE_ID)")
                    .arg(t),
                problems, [t](DbStatement& q) {
                    return QStringLiteral("%1 %2: category %3 does not exist")
                        .arg(t)
                        .arg(q.int64(0))
                        .arg(q.int64(1));
                });
    }
    return problems;
}

}  // namespace InvariantCheck
