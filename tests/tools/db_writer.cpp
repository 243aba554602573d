// Test helper: works on a database file from a second process, so that tests can run two
// copies of the program against one file at the same time.
//
//   db_writer FILE PASSWORD COUNT TAG
//       posts COUNT rows the way the program does (one transaction per row: the row plus
//       the running total) into the test tables OPS and TOTALS.
//   db_writer hold FILE PASSWORD
//       opens a program database, begins a transaction and adds a contractor in it (as a
//       dialog does that creates one), so that the write lock is held; prints "holding"
//       and keeps the lock until its standard input is closed, then rolls back.
//   db_writer churn FILE PASSWORD SETTINGS COUNT SEED [delete]
//       through the data module and the posting service, COUNT times changes the amount
//       and the account of the income whose comment is "shared"; with "delete" it also
//       removes that income now and then and adds it again. SETTINGS is a settings file
//       of its own.
#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/operations/TPostingService.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

int Post(const QStringList& args) {
    const int count = args.at(3).toInt();
    DbConnection c;
    c.open(args.at(1), args.at(2));
    for (int i = 0; i < count; ++i) {
        DbTransaction t(c);
        DbStatement insert =
            c.prepare(QStringLiteral("INSERT INTO OPS (TAG, AMOUNT) VALUES (:tag, :amount)"));
        insert.bindText(QStringLiteral("TAG"), args.at(4))
            .bindMoney(QStringLiteral("Amount"), Money::fromUnits(i + 1));
        insert.exec();
        DbStatement update = c.prepare(QStringLiteral("UPDATE TOTALS SET TOTAL = TOTAL + :AMOUNT"));
        update.bindMoney(QStringLiteral("amount"), Money::fromUnits(i + 1));
        update.exec();
        t.commit();
    }
    return 0;
}

int Hold(const QStringList& args) {
    DbConnection c;
    c.open(args.at(2), args.at(3));
    DbTransaction outer(c);
    DbTransaction nested(c);
    c.execute(QStringLiteral("INSERT INTO CONTRACTORS (TITLE) VALUES ('Новый контрагент')"));
    nested.commit();
    std::printf("holding\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    outer.rollback();
    return 0;
}

qint64 SharedIncome(DbConnection& c) {
    QVariant id = c.scalar(QStringLiteral("SELECT MIN(ID) FROM INCOMINGS WHERE COMMENTS = 'shared'"));
    return id.isValid() ? id.toLongLong() : -1;
}

int Churn(const QStringList& args) {
    TVariablesPaths paths;
    paths.userFile = args.at(4);
    paths.appPath = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    TVariables variables(paths);
    variables.SetDBName(args.at(2));
    variables.SetDBPassword(args.at(3));
    variables.Session().SetUser({1, QString(), true});
    TdmDataManager data(variables);
    data.OpenDatabase();
    data.SetPeriod(QDate(), QDate());
    DbConnection& c = data.Connection();
    const QList<qint64> accounts = [&] {
        QList<qint64> ids;
        DbStatement q =
            c.prepare(QStringLiteral("SELECT ID FROM ACCOUNTS WHERE CURRENCY_ID = 1 ORDER BY ID"));
        while (q.next())
            ids << q.int64(0);
        return ids;
    }();
    const qint64 article =
        c.scalar(QStringLiteral("SELECT ARTICLE_ID FROM INCOMINGS WHERE COMMENTS = 'shared'")).toLongLong();
    const int count = args.at(5).toInt();
    QRandomGenerator random(args.at(6).toUInt());
    const bool deletes = args.size() > 7 && args.at(7) == QLatin1String("delete");
    TPostingService posting(data);
    posting.SetDeferRefresh(true);  // as batch commands post: as many changes a second as can be
    for (int i = 0; i < count; ++i) {
        TOperation op;
        op.UserId = 1;
        op.Date = QDateTime(QDate(2026, 1, 1 + i % 28), QTime(0, 0));
        op.AccountId = accounts.at(random.bounded(int(accounts.size())));
        op.ArticleId = article;
        op.Value = Money::fromUnits(10000 * (1 + random.bounded(1000)));
        op.Comments = QStringLiteral("shared");
        try {
            const qint64 id = SharedIncome(c);
            // The deleting copy only deletes in the first half, so that the end is left to
            // changes alone and a skewed total could not be hidden by a recount.
            if (deletes && i < count / 2 && i % 4 == 3) {
                if (id >= 0)
                    data.DeleteIncoming(id);
                if (SharedIncome(c) < 0)
                    posting.StoreOperation(TOperationKind::Incoming, op);
            } else if (id >= 0) {
                op.Id = id;
                posting.StoreOperation(TOperationKind::Incoming, op);
            }
        } catch (const TOperationRefused&) {
            // the row went away meanwhile: the next round finds it again
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 4 && args.at(1) == QLatin1String("hold"))
            return Hold(args);
        if (args.size() >= 7 && args.at(1) == QLatin1String("churn"))
            return Churn(args);
        if (args.size() == 5)
            return Post(args);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: db_writer FILE PASSWORD COUNT TAG | hold FILE PASSWORD | "
                 "churn FILE PASSWORD SETTINGS COUNT SEED [delete]\n");
    return 2;
}
