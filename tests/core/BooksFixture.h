/*
 * Each test gets a new database file in its sandbox, opened through dm as user 1 with the admin
 * mark. The helpers insert accounts, users and rows with plain SQL over dm's connection and read
 * single values back, so a test decides exactly what is stored, including rows that the running
 * totals do not reflect. The constructor creates the file and then calls open(), which a test may
 * call again to go on as another user. Each open() replaces dm, so references to its connection or
 * models must not be kept across it.
 */
#pragma once

// A small household database for the tests of balances, removals and posting: made
// through the data module, then filled with the accounts and rows a test needs.
#include "TestSupport.h"
#include "core/app/ConnectionString.h"
#include "core/app/TVariables.h"
#include "core/data/BuiltinArticles.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/db/DbTypes.h"
#include "core/support/Money.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <memory>

inline Money M(const char* text) {
    // The text has to be one that Money::parse accepts, since the result is dereferenced as it is.
    return *Money::parse(QString::fromLatin1(text));
}

inline QDateTime Day(int y, int m, int d) {
    return DbTypes::wallClock(QDate(y, m, d));
}

class BooksFixture : public ::testing::Test {
protected:
    enum Currency : qint64 { kRub = 1, kUsd = 2, kEur = 3 };  // as the creation script makes them

    BooksFixture() {
        file = sandbox.path(QStringLiteral("books.vdb"));
        // A manager of its own creates the file, because dm is made only in open(). A throw from
        // the constructor makes GoogleTest fail the test before its body runs.
        TdmDataManager maker(vars());
        if (!maker.CreateDatabase(MakeCreateConnectionString(file, vars().DBPassword())))
            throw std::runtime_error("cannot create the test database");
        open();
    }

    TVariables& vars() { return sandbox.variables(); }
    DbConnection& db() { return dm->Connection(); }

    // (Re)opens the file as a user: the administrator by default.
    void open(qint64 userId = 1, bool admin = true) {
        // Without this reset the old manager would still exist while make_unique below builds the
        // new one, as the assignment frees the old object last.
        dm.reset();
        vars().SetDBName(file);
        // Must come before OpenDatabase, which reads the rights of the user the session holds at
        // that moment. The empty name leaves the login name remembered in the settings alone.
        vars().Session().SetUser({int(userId), QString(), admin});
        dm = std::make_unique<TdmDataManager>(vars());
        dm->OpenDatabase();
        // Tests need no durability against power loss: spare them the disk flushes.
        dm->Connection().execute(QStringLiteral("PRAGMA synchronous = OFF"));
    }

    // Keys of values go without the colon: "T" fills :T. The returned ID means something only
    // after an INSERT.
    qint64 exec(const QString& sql, const QVariantMap& values = {}) {
        DbStatement s = db().prepare(sql);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            s.bind(it.key(), it.value());
        s.exec();
        return db().lastInsertId();
    }

    // Gives the first column of the first row. With no row the result is an invalid QVariant,
    // which toLongLong() turns into 0, so category() and special() return 0 when nothing matches.
    QVariant scalar(const QString& sql, const QVariantMap& values = {}) {
        DbStatement s = db().prepare(sql);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            s.bind(it.key(), it.value());
        QVariant v;
        if (s.next())
            v = s.value(0);
        // Only one row was stepped, so the query is still active until it is reset.
        s.reset();
        return v;
    }

    // A currency or owner of 0 or less is stored as NULL, so by default an account is in roubles
    // and has no owner.
    qint64 account(const QString& title, qint64 currency = kRub, Money start = Money(), qint64 owner = -1) {
        return exec(QStringLiteral("INSERT INTO ACCOUNTS (TITLE, CURRENCY_ID, START_BALANCE, USER_ID) "
                                   "VALUES (:T, :C, :S, :U)"),
                    {{QStringLiteral("T"), title},
                     {QStringLiteral("C"), currency > 0 ? QVariant(currency) : QVariant()},
                     {QStringLiteral("S"), QVariant::fromValue(start)},
                     {QStringLiteral("U"), owner > 0 ? QVariant(owner) : QVariant()}});
    }

    // The columns of rights are left out and take the defaults of the table.
    qint64 user(const QString& name, bool admin = false) {
        return exec(QStringLiteral("INSERT INTO USERS (NAME, PASSWD, IS_ADMIN) VALUES (:N, '', :A)"),
                    {{QStringLiteral("N"), name}, {QStringLiteral("A"), admin}});
    }

    // A category of incomes (1) or expenses (2) from the default profile.
    qint64 category(int opType, const char* title = nullptr) {
        if (title)
            return scalar(QStringLiteral("SELECT ID FROM ARTICLES WHERE OP_TYPE = :T AND TITLE = :N"),
                          {{QStringLiteral("T"), opType}, {QStringLiteral("N"), QString::fromUtf8(title)}})
                .toLongLong();
        // UID IS NULL keeps out the articles that special() looks up by their UID.
        return scalar(QStringLiteral("SELECT MIN(ID) FROM ARTICLES WHERE OP_TYPE = :T AND UID IS NULL"),
                      {{QStringLiteral("T"), opType}})
            .toLongLong();
    }

    qint64 special(const QString& uid) {
        return scalar(QStringLiteral("SELECT ID FROM ARTICLES WHERE UID = :U"), {{QStringLiteral("U"), uid}})
            .toLongLong();
    }

    // A row written straight into the table, without touching the running totals.
    qint64 row(bool income, qint64 accountId, Money value, const QDateTime& date, qint64 userId = 1) {
        // A table name cannot be bound as a parameter, so it is put into the text. The same flag
        // picks the type of the category, which keeps table and category in step: true gives
        // INCOMINGS and type 1.
        return exec(QStringLiteral("INSERT INTO %1 (USER_ID, CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID) "
                                   "VALUES (:U, :D, :V, :A, :R)")
                        .arg(income ? QStringLiteral("INCOMINGS") : QStringLiteral("OUTCOMINGS")),
                    {{QStringLiteral("U"), userId},
                     {QStringLiteral("D"), date},
                     {QStringLiteral("V"), QVariant::fromValue(value)},
                     {QStringLiteral("A"), accountId},
                     {QStringLiteral("R"), category(income ? 1 : 2)}});
    }

    Money total(qint64 accountId, bool income) {
        // Reads the stored running total and does not add up rows, so a row made by row() leaves
        // this value as it was.
        return scalar(QStringLiteral("SELECT %1 FROM ACCOUNTS WHERE ID = :ID")
                          .arg(income ? QStringLiteral("I_BALANCE") : QStringLiteral("O_BALANCE")),
                      {{QStringLiteral("ID"), accountId}})
            .value<Money>();
    }

    qint64 count(const QString& table, const QString& where = QStringLiteral("1")) {
        // The default condition 1 holds for every row. One arg() call fills both places, so a %1
        // inside the condition is not taken for a place to fill.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toLongLong();
    }

    // The value of a field of an account as tbAccounts shows it.
    QVariant accountField(qint64 accountId, const char* field) {
        TQueryModel& accounts = dm->tbAccounts();
        int r = accounts.RowOfId(accountId);
        // The marker text keeps an account missing from the list apart from an empty field, and
        // makes a failed comparison explain itself.
        return r < 0 ? QVariant(QStringLiteral("<account not listed>"))
                     : accounts.Value(r, QString::fromLatin1(field));
    }

    // Every row of the tables that matter, as text: to see that nothing changed.
    QString dump() {
        QString text;
        for (const char* table : {"ACCOUNTS", "INCOMINGS", "OUTCOMINGS", "TRANSFERS", "CURRENCIES"}) {
            // The fixed order makes two dumps comparable as plain text.
            DbStatement s =
                db().prepare(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QString::fromLatin1(table)));
            while (s.next()) {
                text += QString::fromLatin1(table);
                // NULL gets a sign of its own to differ from empty text: an ACCOUNTS row of 5,
                // NULL and '' becomes "ACCOUNTS|5|∅|".
                for (int c = 0; c < s.columnCount(); ++c)
                    text += QLatin1Char('|') + (s.isNull(c) ? QStringLiteral("∅") : s.text(c));
                text += QLatin1Char('\n');
            }
        }
        return text;
    }

    void expectConsistent() { EXPECT_EQ(InvariantCheck::Run(db()), QStringList()); }

    // Members are destroyed in reverse order, so dm goes before the sandbox that owns its settings
    // and folder. Keep dm below it.
    TestSupport::Sandbox sandbox;
    QString file;
    std::unique_ptr<TdmDataManager> dm;
};
