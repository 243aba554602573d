// Test helper: posts N operations to a database file the way the program does (one
// transaction per operation: the row plus the running total), so that tests can run two
// copies at the same time against one file.
#include "DbConnection.h"
#include "DbError.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: db_writer FILE PASSWORD COUNT TAG\n");
        return 2;
    }
    const int count = args.at(3).toInt();
    try {
        DbConnection c;
        c.open(args.at(1), args.at(2));
        for (int i = 0; i < count; ++i) {
            DbTransaction t(c);
            DbStatement insert = c.prepare(QStringLiteral("INSERT INTO OPS (TAG, AMOUNT) VALUES (:tag, :amount)"));
            insert.bindText(QStringLiteral("TAG"), args.at(4)).bindMoney(QStringLiteral("Amount"), Money::fromUnits(i + 1));
            insert.exec();
            DbStatement update = c.prepare(QStringLiteral("UPDATE TOTALS SET TOTAL = TOTAL + :AMOUNT"));
            update.bindMoney(QStringLiteral("amount"), Money::fromUnits(i + 1));
            update.exec();
            t.commit();
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
