// Times the import of a bank statement into a generated household: reading a 10,000-line
// CSV statement, the preview that marks the lines the account already holds and finds
// their categories, and the import of the new lines in one transaction.
//
//   velunor-bench-import [--operations 1000000] [--dir /tmp/velunor-bench] [--seed 1]
//                        [--lines 10000]
//
// The statement repeats a fifth of its lines from the account's own operations (they are
// duplicates), the other lines are new ones with the descriptions the household uses (their
// categories are learned). Each run works on a fresh copy of the kept household; the times
// are medians of three runs.
#include "BenchSupport.h"
#include "core/app/TVariables.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/db/DbTypes.h"
#include "core/statements/TCsvStatementReader.h"
#include "core/statements/TStatementImport.h"
#include "core/support/Windows1251.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using namespace Bench;

// The statement as a bank writes it: Windows-1251, ';', decimal commas, debit and credit.
QByteArray Statement(DbConnection& c, qint64 account, int lines) {
    struct Op {
        QDate date;
        Money value;
        QString comment;
        bool income;
    };
    std::vector<Op> known;
    DbStatement q = c.prepare(QStringLiteral(
        "SELECT CDATE, CVALUE, IFNULL(COMMENTS, ''), 0 FROM OUTCOMINGS WHERE ACCOUNT_ID = :A AND TRANSFER_ID "
        "IS NULL "
        "UNION ALL SELECT CDATE, CVALUE, IFNULL(COMMENTS, ''), 1 FROM INCOMINGS WHERE ACCOUNT_ID = :A AND "
        "TRANSFER_ID IS NULL ORDER BY 1 DESC LIMIT 20000"));
    q.bindInt(QStringLiteral("A"), account);
    while (q.next())
        known.push_back({q.dateTime(0).date(), q.money(1), q.text(2), q.int64(3) != 0});
    QString text = QStringLiteral("Дата операции;Описание;Приход;Расход\r\n");
    auto amount = [](Money m) { return m.toString(4).replace(QLatin1Char('.'), QLatin1Char(',')); };
    for (int i = 0; i < lines; ++i) {
        const Op& op = known[size_t(i * 7) % known.size()];
        const bool duplicate = i % 5 == 0;
        const QDate date = duplicate ? op.date : QDate(2027, 1, 1).addDays(i % 365);
        const Money value = duplicate ? op.value : op.value + Money::fromUnits((i % 97 + 1) * 100);
        QString comment = op.comment;
        comment.replace(QLatin1Char(';'), QLatin1Char(','));
        comment.replace(QLatin1Char('"'), QLatin1Char('\''));
        text += date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(';') + comment + QLatin1Char(';') +
                (op.income ? amount(value) : QString()) + QLatin1Char(';') +
                (op.income ? QString() : amount(value)) + QStringLiteral("\r\n");
    }
    return Windows1251::Encode(text).value_or(text.toUtf8());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Households households = Households::FromArguments(app.arguments());
    if (!app.arguments().contains(QStringLiteral("--operations")))
        households.sizes = {1000000};
    const int lines = Option(app.arguments(), QStringLiteral("lines"), QStringLiteral("10000")).toInt();
    ScratchSettings settings;
    TVariables& vars = settings.Variables();
    QTemporaryDir scratch;
    Results results;
    for (qint64 n : households.sizes) {
        std::fprintf(stderr, "== %lld operations\n", static_cast<long long>(n));
        const QString kept = Household(vars, households.dir, n, households.seed);
        if (kept.isEmpty())
            return 1;
        std::vector<double> open, read, preview, import;
        QString counts;
        for (int run = 0; run < 3; ++run) {
            const QString work = WorkingCopy(kept, scratch.filePath(QStringLiteral("work.vdb")));
            vars.SetDBName(work);
            vars.Session().SetUser({1, QStringLiteral("admin"), true});
            vars.SetPeriod(5);
            TdmDataManager dm(vars);
            QElapsedTimer t;
            t.start();
            dm.OpenDatabase();  // brings the file to the current version first
            open.push_back(Ms(t));
            DbConnection& c = dm.Connection();
            const qint64 account = 1;
            const QByteArray bytes = Statement(c, account, lines);

            t.restart();
            const TStatement statement = TCsvStatementReader::Read(bytes, TCsvStatementReader::Detect(bytes));
            read.push_back(Ms(t));

            TStatementImport importer(dm);
            // The user gives the lines nothing is known of a category, as the wizard asks.
            importer.SetFallbackArticles(
                c.scalar(QStringLiteral("SELECT MIN(ID) FROM ARTICLES WHERE OP_TYPE = 1 AND UID IS NULL"))
                    .toLongLong(),
                c.scalar(QStringLiteral("SELECT MIN(ID) FROM ARTICLES WHERE OP_TYPE = 2 AND UID IS NULL"))
                    .toLongLong());
            t.restart();
            QList<TImportRow> rows = importer.Preview(account, statement);
            preview.push_back(Ms(t));

            t.restart();
            const TImportSummary summary = importer.Import(account, rows);
            import.push_back(Ms(t));
            counts = QStringLiteral("%1 added, %2 duplicates, %3 refused")
                         .arg(summary.added)
                         .arg(summary.duplicates)
                         .arg(summary.refused);
            if (run == 0 && !InvariantCheck::Run(c).isEmpty()) {
                std::fprintf(stderr, "the books are inconsistent after the import\n");
                return 1;
            }
            dm.CloseDatabase();
            RemoveDatabase(work);
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        results.add(QStringLiteral("OpenDatabase (the file brought to the current version)"), n,
                    Format(median(open)));
        results.add(QStringLiteral("read the %1-line CSV statement").arg(lines), n, Format(median(read)));
        results.add(QStringLiteral("preview: duplicates marked, categories found"), n,
                    Format(median(preview)));
        results.add(QStringLiteral("import of the new lines (one transaction)"), n, Format(median(import)));
        results.add(QStringLiteral("lines"), n, counts);
    }
    results.print(households.sizes);
    return 0;
}
