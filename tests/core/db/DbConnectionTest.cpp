/*
 * Exercises the database layer against a real encrypted SQLite file rather than a mock. Every test
 * starts with a freshly created file holding one empty table, and writes go through the fixture's
 * connection or a second one. Tests about visibility and locking open that second connection on
 * the same file, because only another connection can tell committed rows from pending ones. One
 * test goes further and lets two separate processes write at the same time.
 */
#include "TestSupport.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"

#include <QProcess>

#include <gtest/gtest.h>

using TestSupport::Sandbox;

namespace {

const QString kPassword = QStringLiteral("test-password");

class DbConnectionTest : public ::testing::Test {
public:
    void SetUp() override {
        file = sandbox.path(QStringLiteral("engine.vdb"));
        db.open(file, kPassword, DbConnection::OpenMode::Create);
        // MONEY, DATETIME and BOOLEAN are not storage classes of SQLite; it merely keeps the
        // declared names, and the column typing tests depend on them. The length check gives the
        // error test a constraint to break, so other tests must keep names to five characters:
        // "other" just fits.
        db.execute(QStringLiteral(
            "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT CHECK(length(NAME) <= 5), "
            "AMOUNT MONEY, WHEN_ DATETIME, FLAG BOOLEAN, RATE REAL)"));
    }

    qint64 count(DbConnection& c) { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toLongLong(); }
    void insert(DbConnection& c, const QString& name) {
        c.prepare(QStringLiteral("INSERT INTO T (NAME) VALUES (:NAME)"))
            .bindText(QStringLiteral("NAME"), name)
            .exec();
    }
    // Ordering by ID gives insertion order, since AUTOINCREMENT ids keep rising even after rows
    // are deleted. The expected lists can therefore be compared as sequences.
    QStringList names(DbConnection& c) {
        QStringList out;
        DbStatement q = c.prepare(QStringLiteral("SELECT NAME FROM T ORDER BY ID"));
        while (q.next())
            out << q.text(0);
        return out;
    }

    // Members are destroyed in reverse order, so the connection goes away before the sandbox that
    // supplied its file path.
    Sandbox sandbox;
    QString file;
    DbConnection db;
};

}  // namespace

TEST_F(DbConnectionTest, BindsNamedParametersWithoutRegardToCase) {
    // Parameter names are independent of column names: :WHEN fills WHEN_ and :name2 fills RATE.
    // The binds below also mix names with and without the leading colon.
    DbStatement insert = db.prepare(QStringLiteral(
        "INSERT INTO T (NAME, AMOUNT, WHEN_, FLAG, RATE) VALUES (:Name, :amount, :WHEN, :flag, :name2)"));
    EXPECT_TRUE(insert.hasParameter(QStringLiteral(":NAME")));
    EXPECT_FALSE(insert.hasParameter(QStringLiteral("missing")));
    insert.bind(QStringLiteral("NAME"), QStringLiteral("abc"))
        .bind(QStringLiteral(":AMOUNT"), QVariant::fromValue(*Money::parse(QStringLiteral("12.3456"))))
        .bind(QStringLiteral("when"), QDate(2008, 3, 15))
        .bind(QStringLiteral("FLAG"), true)
        .bind(QStringLiteral("NAME2"), 30.5);
    insert.exec();
    EXPECT_EQ(db.lastInsertId(), 1);
    // An unknown name has to throw; ignoring it would leave a misspelled parameter unset without
    // notice.
    EXPECT_THROW(insert.bind(QStringLiteral("nope"), 1), DbError);

    // One name written in two spellings is one parameter for the caller.
    DbStatement q = db.prepare(QStringLiteral("SELECT COUNT(*) FROM T WHERE NAME = :n OR NAME = :N"));
    q.bindText(QStringLiteral("n"), QStringLiteral("abc"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.int64(0), 1);
}

TEST_F(DbConnectionTest, TypesColumnsFromTheirDeclaredTypes) {
    // Money is stored as an integer count of ten-thousandths, so 123456 reads back as 12.3456.
    db.execute(
        QStringLiteral("INSERT INTO T (NAME, AMOUNT, WHEN_, FLAG, RATE) VALUES ('x', 123456, '2008-03-15 "
                       "10:20:30', 1, 0.25)"));
    // Reading through a view and a join checks that the declared type is still found when the
    // column isn't selected straight from its table.
    db.execute(QStringLiteral("CREATE VIEW V AS SELECT T.ID, T.AMOUNT, T.WHEN_, T.FLAG FROM T"));
    DbStatement q = db.prepare(QStringLiteral(
        "SELECT V.AMOUNT, V.WHEN_, V.FLAG, T.RATE, T.NAME, T.ID FROM V JOIN T ON T.ID = V.ID"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.columnName(0), QStringLiteral("AMOUNT"));
    EXPECT_EQ(q.columnKind(0), DbTypes::ColumnKind::Money);
    EXPECT_EQ(q.columnKind(1), DbTypes::ColumnKind::DateTime);
    EXPECT_EQ(q.columnKind(2), DbTypes::ColumnKind::Boolean);
    EXPECT_EQ(q.value(0).value<Money>(), *Money::parse(QStringLiteral("12.3456")));
    EXPECT_EQ(q.value(1).toDateTime(), DbTypes::wallClock(QDate(2008, 3, 15), QTime(10, 20, 30)));
    // SQLite hands back the integer 1 here, so the bool can only come from the declared column
    // type.
    EXPECT_EQ(q.value(2).metaType().id(), QMetaType::Bool);
    EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 0.25);
    EXPECT_EQ(q.value(QStringLiteral("name")).toString(), QStringLiteral("x"));
    EXPECT_EQ(q.columnIndex(QStringLiteral("id")), 5);
}

TEST_F(DbConnectionTest, EngineErrorsCarryTheEngineMessage) {
    try {
        insert(db, QStringLiteral("too long"));
        // FAIL returns from the test body, so a missing exception is reported instead of slipping
        // past the catch block.
        FAIL() << "the length check did not fire";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::Kind::Constraint);
        EXPECT_TRUE(e.engineMessage().contains(QStringLiteral("CHECK"))) << e.engineMessage().toStdString();
    }
    try {
        db.execute(QStringLiteral("SELEC 1"));
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.engineMessage().contains(QStringLiteral("syntax error")));
    }
    EXPECT_THROW(db.prepare(QStringLiteral("SELECT 1; SELECT 2")), DbError);
    // AUTOINCREMENT makes SQLite create its own sqlite_sequence table, which the list must leave
    // out.
    EXPECT_EQ(db.tableNames(), QStringList{QStringLiteral("T")});
    EXPECT_TRUE(db.hasTable(QStringLiteral("t")));
}

// Each scenario runs a script of transaction steps and names the rows that survive.
TEST_F(DbConnectionTest, NestedTransactionsCommitOnlyWithTheOutermost) {
    // The steps capture nothing, so each lambda receives the connection and the fixture, whose
    // insert helper it needs.
    struct Scenario {
        const char* name;
        std::function<void(DbConnection&, DbConnectionTest&)> steps;
        QStringList survivors;
    };
    const std::vector<Scenario> scenarios = {
        {"inner commit, outer rollback discards both",
         [](DbConnection& c, DbConnectionTest& t) {
             c.beginTransaction();
             t.insert(c, "a");
             c.beginTransaction();
             t.insert(c, "b");
             c.commit();
             c.rollback();
         },
         {}},
        {"inner rollback keeps the outer work",
         [](DbConnection& c, DbConnectionTest& t) {
             c.beginTransaction();
             t.insert(c, "a");
             c.beginTransaction();
             t.insert(c, "b");
             // Only "b" is undone. Depth falls back to one, so "c" joins the outer transaction and
             // is committed with "a".
             c.rollback();
             t.insert(c, "c");
             c.commit();
         },
         {"a", "c"}},
        {"inner levels opened before the first write still roll back alone",
         [](DbConnection& c, DbConnectionTest& t) {
             c.beginTransaction();
             c.beginTransaction();
             c.beginTransaction();
             // The insert happens at depth three and is undone alone. "b" is then written at depth
             // two and needs both remaining commits to reach the file.
             t.insert(c, "a");
             c.rollback();
             t.insert(c, "b");
             c.commit();
             c.commit();
         },
         {"b"}},
        {"three levels all committed",
         [](DbConnection& c, DbConnectionTest& t) {
             c.beginTransaction();
             t.insert(c, "a");
             c.beginTransaction();
             c.beginTransaction();
             t.insert(c, "b");
             c.commit();
             c.commit();
             c.commit();
         },
         {"a", "b"}},
        {"a guard left without commit rolls back",
         [](DbConnection& c, DbConnectionTest& t) {
             c.beginTransaction();
             t.insert(c, "a");
             {
                 // The guard opens the inner level, and its destructor at the closing brace rolls
                 // back "b" while leaving "a" to the outer commit.
                 DbTransaction guard(c);
                 t.insert(c, "b");
             }
             c.commit();
         },
         {"a"}},
    };
    for (const Scenario& s : scenarios) {
        db.execute(QStringLiteral("DELETE FROM T"));
        s.steps(db, *this);
        // A depth other than zero would carry an open transaction into the next scenario.
        EXPECT_EQ(db.transactionDepth(), 0) << s.name;
        EXPECT_EQ(names(db), s.survivors) << s.name;
        // What another connection sees is what was committed.
        DbConnection other;
        other.open(file, kPassword);
        EXPECT_EQ(names(other), s.survivors) << s.name;
    }
}

TEST_F(DbConnectionTest, AnOpenTransactionTakesNoLockUntilItWrites) {
    DbConnection other;
    other.open(file, kPassword);
    db.beginTransaction();
    // This read must leave behind neither a lock nor an old snapshot. A lock would hold up the
    // other connection's commit, and a stale snapshot would keep the later write from seeing its
    // row.
    EXPECT_EQ(count(db), 0);  // a read inside the dialog's transaction
    insert(other, "other");   // another copy commits meanwhile
    insert(db, "mine");       // the first write takes the lock and sees the new data
    EXPECT_EQ(count(db), 2);
    db.commit();
    EXPECT_EQ(names(other), (QStringList{"other", "mine"}));
}

TEST_F(DbConnectionTest, WritesOfOneTransactionAreInvisibleToOthersUntilCommit) {
    DbConnection other;
    other.open(file, kPassword);
    {
        DbTransaction t(db);
        insert(db, "a");
        // The reader must neither block nor fail while the write is pending; it simply sees the
        // old state.
        EXPECT_EQ(count(other), 0);
        t.commit();
    }
    EXPECT_EQ(count(other), 1);
}

TEST_F(DbConnectionTest, TwoProcessesPostingAtOnceBothSucceed) {
    db.execute(
        QStringLiteral("CREATE TABLE OPS (ID INTEGER PRIMARY KEY AUTOINCREMENT, TAG TEXT, AMOUNT MONEY)"));
    // The single row is a running total that both writers update, making it the point of
    // contention.
    db.execute(QStringLiteral("CREATE TABLE TOTALS (TOTAL MONEY)"));
    db.execute(QStringLiteral("INSERT INTO TOTALS VALUES (0)"));
    db.close();

    const int n = 300;
    QProcess first, second;
    const QString writer = TestSupport::BinDir() + QStringLiteral("/db_writer");
    // Both processes are started before either is waited for, so that their work can overlap.
    first.start(writer, {file, kPassword, QString::number(n), QStringLiteral("first")});
    second.start(writer, {file, kPassword, QString::number(n), QStringLiteral("second")});
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    db.open(file, kPassword);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM OPS WHERE TAG = 'first'")).toLongLong(), n);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM OPS WHERE TAG = 'second'")).toLongLong(), n);
    Money sum = db.scalar(QStringLiteral("SELECT TOTAL FROM TOTALS")).value<Money>();
    // Each writer's amounts add up to 1 + 2 + ... + n units: for 300 that is 45150, and 90300 for
    // both. An update lost between the processes would leave the total short even with all rows
    // present.
    EXPECT_EQ(sum.units(), 2 * (qint64(n) * (n + 1) / 2));
    // SUM is an expression without a declared type, so it is compared as a plain integer with the
    // raw units.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(AMOUNT) FROM OPS")).toLongLong(), sum.units());
}

TEST_F(DbConnectionTest, TheFileIsEncrypted) {
    insert(db, "x");
    db.close();
    QByteArray head = TestSupport::ReadAll(file).left(16);
    // An unencrypted SQLite file starts with these 16 bytes, the last being zero. The explicit
    // length keeps that zero in the comparison.
    EXPECT_NE(head, QByteArray("SQLite format 3\0", 16));
    DbConnection wrong;
    // A wrong password must be reported by open itself, not by the first query afterwards.
    EXPECT_THROW(wrong.open(file, QStringLiteral("another")), DbError);
    DbConnection right;
    // Opening with the right password and finding the row shows that the failure above came from
    // the password and not from a damaged file.
    right.open(file, kPassword);
    EXPECT_EQ(count(right), 1);
}
