// Times the data module on generated households of several sizes: opening, the recount of
// the running totals with the period statistics (side by side with the same sums as plain
// SQL aggregates), posting, the incomes and expenses lists, period changes and footers.
//
//   velunor-bench-data [--operations 100000,1000000] [--dir /tmp/velunor-bench] [--seed 1]
//
// Generated files are kept in --dir and reused; each run works on a fresh copy. Times are
// medians of several runs with a warm page cache unless marked "first".
#include "BenchSupport.h"
#include "core/app/TVariables.h"
#include "core/data/TQueryModel.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/operations/TPostingService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

using namespace Bench;

void Run(DbConnection& c, const QString& sql, const QVariantMap& values = {}) {
    DbStatement s = c.prepare(sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (s.hasParameter(it.key()))
            s.bind(it.key(), it.value());
    while (s.next()) {
    }
}

// Reads a screen of rows the way a grid paints them.
void ReadScreen(TQueryModel& m, int first, int rows = 40) {
    for (int r = std::max(0, first); r < std::min(m.RowCount(), first + rows); ++r)
        for (int col = 0; col < m.columnCount(); ++col)
            m.data(m.index(r, col));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Households households = Households::FromArguments(app.arguments());
    const std::vector<qint64>& sizes = households.sizes;
    ScratchSettings settings;
    TVariables& vars = settings.Variables();

    Results results;
    for (qint64 n : sizes) {
        std::fprintf(stderr, "== %lld operations\n", static_cast<long long>(n));
        double generated = -1;
        const QString kept = Household(vars, households.dir, n, households.seed, &generated);
        if (kept.isEmpty())
            return 1;
        if (generated >= 0)
            results.add(QStringLiteral("generate (velunor-cli generate)"), n, Format(generated));
        const QString work = WorkingCopy(kept, QStringLiteral("%1/work-%2.vdb").arg(households.dir).arg(n));

        vars.SetDBName(work);
        vars.Session().SetUser({1, QStringLiteral("admin"), true});
        vars.SetPeriod(5);
        TdmDataManager dm(vars);
        {
            QElapsedTimer t;
            t.start();
            dm.OpenDatabase();
            results.add(QStringLiteral("OpenDatabase, first (all lists, recount)"), n, Format(Ms(t)));
        }
        DbConnection& c = dm.Connection();
        results.add(
            QStringLiteral("rows: incomes / expenses"), n,
            QStringLiteral("%1 / %2").arg(dm.tbIncomings().RowCount()).arg(dm.tbOutcomings().RowCount()));

        // The recount with the statistics against the same sums as plain aggregates.
        struct Period {
            const char* label;
            QDate from, to;
        } periods[] = {{"all time", QDate(), QDate()},
                       {"year 2015", QDate(2015, 1, 1), QDate(2015, 12, 31)},
                       {"month 2025-06", QDate(2025, 6, 1), QDate(2025, 6, 30)}};
        for (const Period& p : periods) {
            dm.SetPeriod(p.from, p.to);
            const double ours = Median(5, [&] { dm.RecalcAccountBalances(); });
            const QVariantMap bounds{{QStringLiteral("S"), DbTypes::dateToSql(p.from)},
                                     {QStringLiteral("E"), DbTypes::dateToSql(p.to.addDays(1))}};
            const double plain = Median(5, [&] {
                for (const char* table : {"INCOMINGS", "OUTCOMINGS"}) {
                    const QString t = QString::fromLatin1(table);
                    Run(c,
                        QStringLiteral("SELECT ACCOUNT_ID, SUM(CVALUE) FROM %1 GROUP BY ACCOUNT_ID").arg(t));
                    if (p.from.isValid()) {
                        Run(c,
                            QStringLiteral(
                                "SELECT ACCOUNT_ID, SUM(CVALUE) FROM %1 WHERE CDATE < :S GROUP BY ACCOUNT_ID")
                                .arg(t),
                            bounds);
                        Run(c,
                            QStringLiteral(
                                "SELECT ACCOUNT_ID, SUM(CVALUE) FROM %1 WHERE CDATE >= :S AND CDATE < :E "
                                "GROUP BY ACCOUNT_ID")
                                .arg(t),
                            bounds);
                    }
                }
            });
            results.add(
                QStringLiteral(
                    "RecalcAccountBalances + RefreshAccountStatistics, %1 (plain SQL aggregates; ratio)")
                    .arg(QString::fromLatin1(p.label)),
                n,
                QStringLiteral("%1 (%2; %3×)").arg(Format(ours), Format(plain)).arg(ours / plain, 0, 'f', 2));
            results.add(
                QStringLiteral("RefreshAccountStatistics alone, %1").arg(QString::fromLatin1(p.label)), n,
                Format(Median(5, [&] { dm.RefreshAccountStatistics(); })));
        }
        dm.SetPeriod(QDate(), QDate());

        // Posting an income: the row, the running total, the statistics; the lists closed.
        TPostingService posting(dm);
        const qint64 account = c.scalar(QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS")).toLongLong();
        auto operation = [&](int opType) {
            TOperation op;
            op.UserId = 1;
            op.Date = DbTypes::wallClock(QDate(2025, 12, 31));
            op.AccountId = account;
            op.ArticleId =
                c.scalar(QStringLiteral("SELECT MIN(ID) FROM ARTICLES WHERE UID IS NULL AND OP_TYPE = %1")
                             .arg(opType))
                    .toLongLong();
            op.Value = Money::fromUnits(1234500);
            op.Comments = QStringLiteral("Замер скорости");
            return op;
        };
        const TOperation income = operation(1);
        const TOperation expense = operation(2);
        for (const Period& p : {periods[0], periods[2]}) {
            dm.SetPeriod(p.from, p.to);
            dm.tbIncomings().Close();
            dm.tbOutcomings().Close();
            results.add(
                QStringLiteral("post one income, %1 (row, total, statistics; no list re-read)")
                    .arg(QString::fromLatin1(p.label)),
                n, Format(Median(31, [&] { posting.StoreOperation(TOperationKind::Incoming, income); })));
            dm.tbIncomings().Open();
            dm.tbOutcomings().Open();
        }
        dm.SetPeriod(QDate(), QDate());
        results.add(QStringLiteral("post one expense, all time, expenses list re-read and put on it"), n,
                    Format(Median(11, [&] { posting.StoreOperation(TOperationKind::Outcoming, expense); })));

        // The lists: opened for all time, their first and last screens read.
        for (auto [list, label] :
             {std::pair{&dm.tbIncomings(), "incomes"}, std::pair{&dm.tbOutcomings(), "expenses"}}) {
            results.add(QStringLiteral("open the %1 list for all time + read its first screen")
                            .arg(QString::fromLatin1(label)),
                        n,
                        Format(Median(
                            7,
                            [&] {
                                list->Open();
                                ReadScreen(*list, 0);
                            },
                            [&] { list->Close(); })));
            results.add(QStringLiteral("open the %1 list for all time + read its last screen")
                            .arg(QString::fromLatin1(label)),
                        n,
                        Format(Median(
                            7,
                            [&] {
                                list->Open();
                                ReadScreen(*list, list->RowCount() - 40);
                            },
                            [&] { list->Close(); })));
            results.add(QStringLiteral("re-read the %1 list (Requery)").arg(QString::fromLatin1(label)), n,
                        Format(Median(7, [&] { list->Requery(); })));
        }
        results.add(QStringLiteral("sort the expenses by amount + read the first screen"), n,
                    Format(Median(
                        3,
                        [&] {
                            dm.tbOutcomings().sort(dm.tbOutcomings().FieldIndex(QStringLiteral("CVALUE")));
                            ReadScreen(dm.tbOutcomings(), 0);
                        },
                        [&] { dm.tbOutcomings().sort(-1); })));
        dm.tbOutcomings().SetOrder(QStringLiteral("CDATE"));
        dm.tbOutcomings().Requery();

        results.add(QStringLiteral("SetPeriod year 2015 (lists, statistics, accounts)"), n,
                    Format(Median(
                        5, [&] { dm.SetPeriod(QDate(2015, 1, 1), QDate(2015, 12, 31)); },
                        [&] { dm.SetPeriod(QDate(), QDate()); })));
        results.add(QStringLiteral("SetPeriod back to all time"), n,
                    Format(Median(
                        5, [&] { dm.SetPeriod(QDate(), QDate()); },
                        [&] { dm.SetPeriod(QDate(2015, 1, 1), QDate(2015, 12, 31)); })));

        // Footers of the lists: the amounts in the main currency.
        for (const Period& p : {periods[0], periods[1]}) {
            dm.SetPeriod(p.from, p.to);
            const double ours = Median(5, [&] {
                dm.IncomingsTotal();
                dm.OutcomingsTotal();
            });
            const QString where =
                p.from.isValid() ? QStringLiteral(" WHERE CDATE >= :S AND CDATE < :E") : QString();
            const QVariantMap bounds{{QStringLiteral("S"), DbTypes::dateToSql(p.from)},
                                     {QStringLiteral("E"), DbTypes::dateToSql(p.to.addDays(1))}};
            const double plain = Median(5, [&] {
                Run(c, QStringLiteral("SELECT SUM(CVALUE * SCALE) FROM INCOMINGS_V") + where, bounds);
                Run(c, QStringLiteral("SELECT SUM(CVALUE * SCALE) FROM OUTCOMINGS_V") + where, bounds);
            });
            results.add(QStringLiteral("list footers (both lists), %1 (plain SUM over the views)")
                            .arg(QString::fromLatin1(p.label)),
                        n, QStringLiteral("%1 (%2)").arg(Format(ours), Format(plain)));
        }
        dm.SetPeriod(QDate(), QDate());
        {
            QElapsedTimer t;
            t.start();
            dm.ReopenDatabase();
            results.add(QStringLiteral("OpenDatabase again (warm file cache)"), n, Format(Ms(t)));
        }
        dm.CloseDatabase();
        RemoveDatabase(work);
    }

    results.print(sizes);
    return 0;
}
