// Times the data module on generated households of several sizes: opening, the recount of
// the running totals with the period statistics (side by side with the same sums as plain
// SQL aggregates), posting, the incomes and expenses lists, period changes and footers, and
// the backup and compaction of the file (side by side with cp and the sqlcipher shell).
//
//   velunor-bench-data [--operations 100000,1000000] [--dir /tmp/velunor-bench] [--seed 1]
//
// Generated files are kept in --dir and reused; each run works on a fresh copy. Times are
// medians of several runs with a warm page cache unless marked "first".
#include "BenchSupport.h"
#include "core/app/TVariables.h"
#include "core/data/TDatabaseMaintenance.h"
#include "core/data/TQueryModel.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/operations/TPostingService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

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

// A program run to its end; false when it could not run or failed.
bool RunProgram(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted())
        return false;
    p.write(input);
    p.closeWriteChannel();
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Backup and compaction side by side with what the system's tools take on the same file: a
// plain copy (cp of the checkpointed file) and the sqlcipher shell's VACUUM.
void MeasureFileCommands(Results& results, const QString& kept, const QString& dir, qint64 n,
                         const QString& password) {
    const QString work = QStringLiteral("%1/file-%2.vdb").arg(dir).arg(n);
    const QString copy = QStringLiteral("%1/file-%2-copy.vdb").arg(dir).arg(n);
    WorkingCopy(kept, work);
    const double plainCopy = Median(
        3,
        [&] {
            RunProgram(QStringLiteral("cp"), {QStringLiteral("--reflink=never"), work, copy});
        },
        [&] { RemoveDatabase(copy); });
    bool ok = true;
    const double backup = Median(
        3,
        [&] {
            TDatabaseMaintenance maintenance(password);
            ok = maintenance.Backup(work, copy).ok && ok;
        },
        [&] { RemoveDatabase(copy); });
    results.add(QStringLiteral("backup (checked copy; cp of the file; ratio)"), n,
                ok ? QStringLiteral("%1 (%2; %3×)")
                         .arg(Format(backup), Format(plainCopy))
                         .arg(backup / plainCopy, 0, 'f', 1)
                   : QStringLiteral("failed"));
    RemoveDatabase(copy);

    const QByteArray vacuum = "PRAGMA key = '" + password.toUtf8() +
                              "';\nPRAGMA cipher_page_size = 4096;\nPRAGMA cache_size = -262144;\nVACUUM;\n";
    const double shell = Median(
        3, [&] { ok = RunProgram(QStringLiteral("sqlcipher"), {work}, vacuum) && ok; },
        [&] { WorkingCopy(kept, work); });
    const double compact = Median(
        3,
        [&] {
            TDatabaseMaintenance maintenance(password);
            ok = maintenance.Compact(work).ok && ok;
        },
        [&] {
            QDir(TDatabaseMaintenance::BackupFolder(work)).removeRecursively();
            WorkingCopy(kept, work);
        });
    results.add(QStringLiteral("compaction (checked, dated copy kept; sqlcipher shell VACUUM; ratio)"), n,
                ok ? QStringLiteral("%1 (%2; %3×)")
                         .arg(Format(compact), Format(shell))
                         .arg(compact / shell, 0, 'f', 2)
                   : QStringLiteral("failed"));
    QDir(TDatabaseMaintenance::BackupFolder(work)).removeRecursively();
    RemoveDatabase(work);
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
        MeasureFileCommands(results, kept, households.dir, n, vars.DBPassword());
    }

    results.print(sizes);
    return 0;
}
