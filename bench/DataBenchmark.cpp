// Times the data module on generated households of several sizes: opening, the recount of
// the running totals with the period statistics (side by side with the same sums as plain
// SQL aggregates), posting, the incomes and expenses lists, period changes and footers, and
// the data export of the expenses table side by side with the sqlcipher shell's own CSV, and
// the reports: the category summary beside a plain per-category GROUP BY over the views, and
// the expenses report laid out on pages, and the backup and compaction of the file (side by
// side with cp and the sqlcipher shell).
//
//   velunor-bench-data [--operations 100000,1000000] [--dir /tmp/velunor-bench] [--seed 1]
//                      [--export-only] [--reports-only]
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
#include "core/reports/TArticlesSummary.h"
#include "core/reports/TDataExport.h"
#include "core/reports/TReportBuilder.h"
#include "core/reports/TReportDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

using namespace Bench;

// Steps through the whole result and drops the rows, so the time covers the complete query. A
// value is bound only if the statement has that parameter, which lets one map of bounds serve
// statements with and without a date range.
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
    // Both ends are clamped, so a short list can be asked for its last screen: 25 rows give first
    // = 25 - 40 = -15, and the loop runs from 0 to min(25, -15 + 40) = 25.
    for (int r = std::max(0, first); r < std::min(m.RowCount(), first + rows); ++r)
        for (int col = 0; col < m.columnCount(); ++col)
            m.data(m.index(r, col));
}

// Kilobytes of a "VmRSS:"/"VmHWM:" line of /proc/self/status.
qint64 StatusKb(const QByteArray& key) {
    // A line such as "VmRSS:   204800 kB" loses its key and outer blanks, and the part before the
    // next blank gives 204800. The result is -1 when the file cannot be opened or has no such
    // line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

QString Mb(qint64 kb) {
    return QString::number(double(kb) / 1024.0, 'f', 0) + QStringLiteral(" MB");
}

// Makes the peak resident size start again from the present one.
void ResetPeak() {
    // On Linux, writing 5 here resets VmHWM. Where the file cannot be opened, the peak goes on
    // covering the whole life of the process.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// A program run to its end with its standard output into a file; false when it failed.
bool RunProgram(const QString& program, const QStringList& args, const QByteArray& input,
                const QString& output,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // Without an output file the program's standard output collects in QProcess's own buffer.
    if (!output.isEmpty())
        process.setStandardOutputFile(output);
    process.start(program, args);
    if (!process.waitForStarted())
        return false;
    process.write(input);
    // Signals the end of input. The sqlcipher shell reads its commands from standard input until
    // then, and the wait below has no time limit, so an open channel would block both sides.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The expenses table to CSV as the export wizard writes it (progress reported, the rows
// counted first) against the sqlcipher shell's own CSV of the same table, run one after the
// other on the same file; then the whole velunor-cli process, UTF-8, XML and the memory.
void MeasureExport(Results& results, qint64 n, DbConnection& c, const QString& work, const QString& dir,
                   const QString& password) {
    // The folder is emptied here and removed at the end; the program's exports, the shell's CSV
    // and the velunor-cli output all go into it.
    const QString out = dir + QStringLiteral("/export");
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const TExportObject expenses{QStringLiteral("Расходы"), QStringLiteral("OUTCOMINGS")};
    // The options come by value, so folder and locale are filled in on a copy and the caller's
    // object can be used again for the next run.
    auto exportWith = [&](TDataExportOptions options) {
        options.folder = out;
        options.locale = QLocale(QLocale::Russian, QLocale::Russia);
        TDataExport exporter(c, options);
        exporter.SetProgress([](const TExportObject&, qint64, qint64) { return true; });
        if (exporter.Run({expenses}).files.size() != 1)
            std::fprintf(stderr, "the export wrote nothing\n");
    };
    const QString shellFile = out + QStringLiteral("/shell.csv");
    // The key has to be given before anything reads the encrypted file, and the page size must fit
    // it. A quote in the password is doubled for the SQL literal: a'b becomes a''b.
    const QByteArray script = QStringLiteral(
                                  "PRAGMA key = '%1';\nPRAGMA cipher_page_size = 4096;\n.mode csv\n"
                                  ".headers on\nSELECT * FROM OUTCOMINGS;\n")
                                  .arg(QString(password).replace(QLatin1Char('\''), QStringLiteral("''")))
                                  .toUtf8();
    auto shell = [&] { RunProgram(QStringLiteral("sqlcipher"), {work}, script, shellFile); };

    exportWith({});  // the table read once, as the shell's file cache is warm too
    shell();
    const double ours = Median(5, [&] { exportWith({}); });
    const double plain = Median(5, shell);
    // With 300 ms for the program and 200 ms for the shell the cell reads "300 ms (200 ms;
    // 1.50×)"; above 1 the program is the slower one.
    results.add(QStringLiteral("export the expenses (OUTCOMINGS) to CSV, Windows-1251, in the program "
                               "(sqlcipher shell .mode csv; ratio)"),
                n,
                QStringLiteral("%1 (%2; %3×)").arg(Format(ours), Format(plain)).arg(ours / plain, 0, 'f', 2));

    // The child process gets an empty settings folder, so the user's own configuration does not
    // influence the time, and the password through its environment. Both are set on a copy; this
    // process keeps its own environment.
    QTemporaryDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("VELUNOR_DB_PASSWORD"), password);
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/velunor-cli");
    // Covers starting the process and opening the database as well as the export, yet is divided
    // by the same shell time as the row above.
    const double process = Median(3, [&] {
        RunProgram(cli,
                   {QStringLiteral("export"), work, QStringLiteral("--table"), QStringLiteral("OUTCOMINGS"),
                    QStringLiteral("--dir"), out},
                   {}, QString(), environment);
    });
    results.add(
        QStringLiteral("velunor-cli export of the expenses to CSV, the whole process (ratio to the shell)"),
        n, QStringLiteral("%1 (%2×)").arg(Format(process)).arg(process / plain, 0, 'f', 2));

    TDataExportOptions utf8;
    utf8.encoding = TExportEncoder::Encoding::Utf8;
    results.add(QStringLiteral("export the expenses to CSV, UTF-8"), n,
                Format(Median(3, [&] { exportWith(utf8); })));
    TDataExportOptions xml;
    xml.format = TDataExportOptions::Format::Xml;
    results.add(QStringLiteral("export the expenses to XML, Windows-1251"), n,
                Format(Median(3, [&] { exportWith(xml); })));

    // The UTF-8 run has written the same table into this folder since the first CSV runs, so the
    // default export is repeated before its size is compared with the shell's. Cyrillic letters
    // take one byte in Windows-1251 and two in UTF-8.
    exportWith({});
    const qint64 csvBytes = QFileInfo(out + QStringLiteral("/OUTCOMINGS.csv")).size();
    results.add(QStringLiteral("CSV of the expenses: our file / the shell's"), n,
                QStringLiteral("%1 / %2 MB")
                    .arg(double(csvBytes) / 1048576.0, 0, 'f', 1)
                    .arg(double(QFileInfo(shellFile).size()) / 1048576.0, 0, 'f', 1));
    // The order matters: the resident size is read first, then the peak is reset, so that VmHWM
    // afterwards tells the peak of this one export and not of the earlier ones.
    const qint64 before = StatusKb("VmRSS:");
    ResetPeak();
    exportWith({});
    results.add(QStringLiteral("memory of the process: resident before the export / peak during it"), n,
                Mb(before) + QStringLiteral(" / ") + Mb(StatusKb("VmHWM:")));
    QDir(out).removeRecursively();
}

}  // namespace

// Backup and compaction side by side with what the system's tools take on the same file: a
// plain copy (cp of the checkpointed file) and the sqlcipher shell's VACUUM.
void MeasureFileCommands(Results& results, const QString& kept, const QString& dir, qint64 n,
                         const QString& password) {
    // Works on files of its own made from the kept household, so what the other measurements did
    // to their copy has no effect here.
    const QString work = QStringLiteral("%1/file-%2.vdb").arg(dir).arg(n);
    const QString copy = QStringLiteral("%1/file-%2-copy.vdb").arg(dir).arg(n);
    WorkingCopy(kept, work);
    const double plainCopy = Median(
        3,
        [&] {
            // --reflink=never makes cp copy the bytes; on a file system that can share blocks it
            // could otherwise finish almost at once without copying data.
            RunProgram(QStringLiteral("cp"), {QStringLiteral("--reflink=never"), work, copy}, QByteArray(),
                       QString());
        },
        [&] { RemoveDatabase(copy); });
    bool ok = true;
    const double backup = Median(
        3,
        [&] {
            TDatabaseMaintenance maintenance(password);
            // The call stands before && ok, so a run after a failed one still does its work; with
            // ok first it would be skipped and timed as nearly nothing.
            ok = maintenance.Backup(work, copy).ok && ok;
        },
        [&] { RemoveDatabase(copy); });
    results.add(QStringLiteral("backup (checked copy; cp of the file; ratio)"), n,
                ok ? QStringLiteral("%1 (%2; %3×)")
                         .arg(Format(backup), Format(plainCopy))
                         .arg(backup / plainCopy, 0, 'f', 1)
                   : QStringLiteral("failed"));
    RemoveDatabase(copy);

    // A negative cache_size counts in KiB: -262144 gives the shell a cache of 256 MiB.
    const QByteArray vacuum = "PRAGMA key = '" + password.toUtf8() +
                              "';\nPRAGMA cipher_page_size = 4096;\nPRAGMA cache_size = -262144;\nVACUUM;\n";
    // Each run starts from a fresh copy, made untimed, because VACUUM rewrites the file and a
    // second pass would find it already compacted.
    const double shell = Median(
        3, [&] { ok = RunProgram(QStringLiteral("sqlcipher"), {work}, vacuum, QString()) && ok; },
        [&] { WorkingCopy(kept, work); });
    const double compact = Median(
        3,
        [&] {
            TDatabaseMaintenance maintenance(password);
            ok = maintenance.Compact(work).ok && ok;
        },
        [&] {
            // Compaction keeps a dated copy in this folder; it is cleared before each run so that
            // copies of the whole file do not pile up.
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

// Sets the category summary beside plain SQL, then times the expenses report from building to the
// last sheet. The connection must be open, and vars supplies the folder that holds the report
// definitions.
void MeasureReports(Results& results, qint64 n, DbConnection& c, const TVariables& vars) {
    // The category summary for all time and for one year.
    TArticlesSummary summary(c);
    struct Span {
        const char* label;
        QDate from, to;
    };
    for (const Span& span : {Span{"all time", QDate(1900, 1, 1), QDate(2100, 12, 31)},
                             Span{"year 2015", QDate(2015, 1, 1), QDate(2015, 12, 31)}}) {
        const double ours = Median(5, [&] {
            // Drops what the previous run left in the shared summary object, so that all five runs
            // do the same work.
            summary.Invalidate();
            summary.Build({1, true, span.from, span.to});
        });
        // The end is exclusive and one day later: for 2015 the condition is CDATE < 2016-01-01,
        // which still takes in an operation dated 31 December with a time of day.
        const QVariantMap bounds{{QStringLiteral("S"), DbTypes::dateToSql(span.from)},
                                 {QStringLiteral("E"), DbTypes::dateToSql(span.to.addDays(1))}};
        const double plain = Median(3, [&] {
            for (const char* view : {"INCOMINGS_V", "OUTCOMINGS_V"})
                Run(c,
                    QStringLiteral(
                        "SELECT ARTICLE_ID, SUM(CVALUE * SCALE) FROM %1 WHERE CDATE >= :S AND CDATE < :E "
                        "GROUP BY ARTICLE_ID")
                        .arg(QString::fromLatin1(view)),
                    bounds);
        });
        results.add(QStringLiteral("category summary, %1 (plain per-category GROUP BY over the views)")
                        .arg(QString::fromLatin1(span.label)),
                    n, QStringLiteral("%1 (%2)").arg(Format(ours), Format(plain)));
    }

    // The expenses report: built, then laid out on its sheets as the preview lays it out.
    const QList<TReportInfo> reports = TReportDefinitions::Load(vars.AppPath() + QStringLiteral("reports"));
    // A negative index means there is no such report; the function then ends with the summary rows
    // already added and the report rows left out.
    const int expenses = TReportDefinitions::FindReport(reports, QStringLiteral("Расходы"));
    if (expenses < 0)
        return;
    for (const Span& span : {Span{"one month 2025-06", QDate(2025, 6, 1), QDate(2025, 6, 30)},
                             Span{"three months 2025-04..06", QDate(2025, 4, 1), QDate(2025, 6, 30)}}) {
        TReportRequest request;
        request.folder = vars.AppPath() + QStringLiteral("reports");
        request.report = reports.at(expenses);
        request.parameters = {span.from, span.to, 1, true};
        request.workDate = span.to;
        request.mainCurrency = QStringLiteral("руб.");
        size_t rows = 0;
        int pages = 0;
        // Declared outside the lambda because the report of the last run is needed after the
        // timing, for its row count and its layout.
        std::optional<TBuiltReport> report;
        const double built = Median(3, [&] {
            // A new summary for each run, so no run can use sums computed by the one before.
            TArticlesSummary fresh(c);
            report = TReportBuilder::Build(c, fresh, request);
        });
        rows = report->rows.rows.size();
        // Made once from the last built report, between the two measurements, so its construction
        // counts in neither.
        const TReportDocument document(report->html, report->layout.PageLayout(), request.report.Title);
        // As the preview shows it: the first sheets laid out and the first painted at the
        // width of a window, then the rest laid out.
        double first = 0;
        const double all = Median(3, [&] {
            QElapsedTimer t;
            t.start();
            // New pages in each run, so the layout starts from nothing again.
            TReportPages sheets(document, 300);
            // Stops at the first finished sheet, or when LayOutNext returns false.
            while (sheets.Count() == 0 && sheets.LayOutNext()) {
            }
            // The shape of an A4 sheet at 800 pixels wide: 800 × 297 / 210 is about 1131.
            QImage picture(QSize(800, 1131), QImage::Format_RGB32);
            picture.fill(Qt::white);
            QPainter painter(&picture);
            // Both axes use the factor taken from the width, which keeps the proportions. The
            // translation comes after the scaling, so the corner of the print area is given in
            // paper units; before it, the offset would be taken as pixels.
            painter.scale(800 / sheets.Paper().width(), 800 / sheets.Paper().width());
            painter.translate(sheets.PrintArea().topLeft());
            sheets.PaintSheet(painter, 0);
            painter.end();
            // Noted on the way, since Median returns only the time of the whole run; every run
            // overwrites it. Painting the first sheet is included.
            first = double(t.nsecsElapsed()) / 1e6;
            sheets.LayOutAll();
            pages = sheets.Count();
        });
        // all already contains first, so the last figure is built + all. With 200 ms to build, 50
        // ms to the first sheet and 400 ms for the run, the cell reads "200 ms + 50.0 ms = 250 ms;
        // 600 ms".
        results.add(
            QStringLiteral("report \"Расходы\", %1: built, then the first sheet laid out and painted; "
                           "then every sheet laid out (rows, sheets)")
                .arg(QString::fromLatin1(span.label)),
            n,
            QStringLiteral("%1 + %2 = %3; %4 (%5 rows, %6 sheets)")
                .arg(Format(built), Format(first), Format(built + first), Format(built + all))
                .arg(rows)
                .arg(pages));
    }
}

// Takes the sizes one after the other: kept household, working copy, opening, the measurements on
// that copy, then the file commands on a copy of their own. The table is printed after the last
// size; if a household cannot be made, the program ends with 1 and prints no table.
int main(int argc, char** argv) {
    // Reports are laid out with fonts: the GUI library without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin in this constructor, so the variable above has to be set before
    // it.
    QGuiApplication app(argc, argv);
    const Households households = Households::FromArguments(app.arguments());
    const bool exportOnly = app.arguments().contains(QStringLiteral("--export-only"));
    const bool reportsOnly = app.arguments().contains(QStringLiteral("--reports-only"));
    const std::vector<qint64>& sizes = households.sizes;
    // Owns the TVariables that vars refers to and that each data manager is built on, so it must
    // live until the end of main.
    ScratchSettings settings;
    TVariables& vars = settings.Variables();

    Results results;
    for (qint64 n : sizes) {
        std::fprintf(stderr, "== %lld operations\n", static_cast<long long>(n));
        // Household sets this only when it had to generate the file; -1 left in place means a
        // reused one, and the generation row is skipped for that size.
        double generated = -1;
        const QString kept = Household(vars, households.dir, n, households.seed, &generated);
        if (kept.isEmpty())
            return 1;
        if (generated >= 0)
            results.add(QStringLiteral("generate (velunor-cli generate)"), n, Format(generated));
        // The postings below write to the database, so they go to a copy and the kept file can
        // serve later runs unchanged.
        const QString work = WorkingCopy(kept, QStringLiteral("%1/work-%2.vdb").arg(households.dir).arg(n));

        vars.SetDBName(work);
        vars.Session().SetUser({1, QStringLiteral("admin"), true});
        vars.SetPeriod(5);
        TdmDataManager dm(vars);
        {
            // Timed once and without a median, because a file can be opened for the first time
            // only once.
            QElapsedTimer t;
            t.start();
            dm.OpenDatabase();
            results.add(QStringLiteral("OpenDatabase, first (all lists, recount)"), n, Format(Ms(t)));
        }
        DbConnection& c = dm.Connection();
        results.add(
            QStringLiteral("rows: incomes / expenses"), n,
            QStringLiteral("%1 / %2").arg(dm.tbIncomings().RowCount()).arg(dm.tbOutcomings().RowCount()));
        // Tested before the export, so --reports-only wins when both options are given.
        if (reportsOnly) {
            MeasureReports(results, n, c, vars);
            dm.CloseDatabase();
            RemoveDatabase(work);
            continue;
        }
        MeasureExport(results, n, c, work, households.dir, vars.DBPassword());
        MeasureReports(results, n, c, vars);
        if (exportOnly) {
            // The connection is closed before its file and journals are deleted.
            dm.CloseDatabase();
            RemoveDatabase(work);
            continue;
        }

        // The recount with the statistics against the same sums as plain aggregates.
        struct Period {
            // An invalid from and to stand for no limits; the loops below test from.isValid() to
            // leave the date conditions out.
            const char* label;
            QDate from, to;
        } periods[] = {{"all time", QDate(), QDate()},
                       {"year 2015", QDate(2015, 1, 1), QDate(2015, 12, 31)},
                       {"month 2025-06", QDate(2025, 6, 1), QDate(2025, 6, 30)}};
        for (const Period& p : periods) {
            // Outside the timed part: the change of period is measured in rows of its own further
            // down.
            dm.SetPeriod(p.from, p.to);
            const double ours = Median(5, [&] { dm.RecalcAccountBalances(); });
            const QVariantMap bounds{{QStringLiteral("S"), DbTypes::dateToSql(p.from)},
                                     {QStringLiteral("E"), DbTypes::dateToSql(p.to.addDays(1))}};
            // The plain counterpart needs one sum per table for all time, and three for a period:
            // the whole, what came before it and what lies in it. That makes 2 queries for all
            // time and 6 for a year or a month.
            const double plain = Median(5, [&] {
                for (const char* table : {"INCOMINGS", "OUTCOMINGS"}) {
                    const QString t = QString::fromLatin1(table);
                    Run(c,
                        QStringLiteral("SELECT ACCOUNT_ID, SUM(CVALUE) FROM %1 GROUP BY ACCOUNT_ID").arg(t));
                    // Without this test the invalid dates of "all time" would be bound as limits.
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
        // Builds the operation to post, 1 for an income and 2 for an expense, with an article of
        // the matching OP_TYPE. Both are built ahead of the timing, so the lookups do not count as
        // posting.
        auto operation = [&](int opType) {
            TOperation op;
            op.UserId = 1;
            // This date lies outside June 2025, so in the month's round the income is posted
            // outside the period being shown.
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
            // Closed after the period is set and before the timing, so that the figure holds the
            // posting without a re-read of the lists.
            dm.tbIncomings().Close();
            dm.tbOutcomings().Close();
            // Each run posts once more: 31 runs in each of two periods make 62 postings, so the
            // lists measured later are slightly longer than the row counts reported at the start.
            results.add(
                QStringLiteral("post one income, %1 (row, total, statistics; no list re-read)")
                    .arg(QString::fromLatin1(p.label)),
                n, Format(Median(31, [&] { posting.StoreOperation(TOperationKind::Incoming, income); })));
            // Opened again because the expense row below is meant to include the re-read of its
            // list.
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
                                // Opening is part of the time, and the list is closed untimed
                                // before each run; a list still open would not show the full cost.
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
                                // With 1000 rows this reads rows 960 to 999; ReadScreen handles a
                                // list shorter than 40.
                                ReadScreen(*list, list->RowCount() - 40);
                            },
                            [&] { list->Close(); })));
            // The last run above left the list open, so this measures reading it again and not
            // opening it.
            results.add(QStringLiteral("re-read the %1 list (Requery)").arg(QString::fromLatin1(label)), n,
                        Format(Median(7, [&] { list->Requery(); })));
        }
        results.add(QStringLiteral("sort the expenses by amount + read the first screen"), n,
                    Format(Median(
                        3,
                        [&] {
                            // Before each run sort(-1), the column Qt's models use for no sorting,
                            // takes the order off again, so each run really has to sort.
                            dm.tbOutcomings().sort(dm.tbOutcomings().FieldIndex(QStringLiteral("CVALUE")));
                            ReadScreen(dm.tbOutcomings(), 0);
                        },
                        [&] { dm.tbOutcomings().sort(-1); })));
        // Puts the list back in date order, so that the period changes below are not timed with
        // the sort by amount.
        dm.tbOutcomings().SetOrder(QStringLiteral("CDATE"));
        dm.tbOutcomings().Requery();

        // The untimed step switches to the opposite period, so each timed call is a real change.
        // The next row does the same the other way round and leaves the period at all time.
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
            // For all time the condition is empty and the statement has no parameters, so Run
            // binds none of the bounds.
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
            // Timed once like the first opening, but with the period back at all time and the file
            // already read in this run.
            QElapsedTimer t;
            t.start();
            dm.ReopenDatabase();
            results.add(QStringLiteral("OpenDatabase again (warm file cache)"), n, Format(Ms(t)));
        }
        // Closed and deleted before the file commands start, so no open connection and no second
        // large file stand beside them.
        dm.CloseDatabase();
        RemoveDatabase(work);
        MeasureFileCommands(results, kept, households.dir, n, vars.DBPassword());
    }

    // Sizes are the columns of the table, so a line is complete only when the last size has been
    // measured.
    results.print(sizes);
    return 0;
}
