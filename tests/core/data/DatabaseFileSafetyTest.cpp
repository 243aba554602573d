// Opening and creating database files: reading never writes nor waits for another copy,
// read-only and damaged files, the messages for files that are no database, and new files
// that appear under their name only when complete.
#include "TestSupport.h"
#include "core/app/ConnectionString.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TDemoDataGenerator.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbError.h"
#include "core/operations/TPostingService.h"
#include "core/support/TMessageSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using TestSupport::Sandbox;

namespace {

using TestSupport::CollectingSink;

using TestSupport::FileState;
using TestSupport::StateOf;

// Checks that opening, reading, checking and creating database files leave the files as they
// should be. A test usually builds a file with createDatabase(), puts it into some state (wrong
// totals, a lock held elsewhere, no write permission, flipped bytes), takes its StateOf, opens it
// through open() and compares the state afterwards. The data module is kept in an inner block, so
// that it has closed the file before that comparison. Small guard classes set permissions or a
// global limit and put them back when a test ends, also after a failed ASSERT.
bool NoWriteBits(const QString& path) {
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    return !(p & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

class FileSafetyTest : public ::testing::Test {
protected:
    TVariables& vars() { return sandbox.variables(); }

    // Database files go to a folder of their own (the settings file stays outside it).
    QString dbPath(const QString& name) {
        // Makes the parent folder, not the file, so a name may hold a subfolder, as
        // "shelf/home.vdb" does.
        QDir().mkpath(QFileInfo(sandbox.path(QStringLiteral("db/") + name)).absolutePath());
        return sandbox.path(QStringLiteral("db/") + name);
    }

    // A new file with a small history (a few pages of operations).
    QString createDatabase(const QString& name, qint64 operations = 300) {
        const QString file = dbPath(name);
        // The module lives only in this method, so the caller gets a file that it no longer has
        // open.
        TdmDataManager dm(vars());
        TDemoDataGenerator::Options options;
        options.operations = operations;
        EXPECT_TRUE(dm.CreateDatabase(MakeCreateConnectionString(file, vars().DBPassword()),
                                      [&](DbConnection& c) { TDemoDataGenerator::Fill(c, options); }));
        return file;
    }

    // Opens the file as user 1 with administrator rights; the session is filled in before the
    // module exists, because the lists depend on it. If the file is refused, DbError goes through
    // to the test. A caller that drops the result opens and closes the file in one statement.
    std::unique_ptr<TdmDataManager> open(const QString& file) {
        vars().SetDBName(file);
        TestSupport::SetSessionUserId(vars().Session(), 1);
        TestSupport::SetSessionAdmin(vars().Session(), true);
        auto dm = std::make_unique<TdmDataManager>(vars());
        dm->OpenDatabase();
        return dm;
    }

    // Everything a window shows: the lists, their footers, the balances.
    static void readEverything(TdmDataManager& dm) {
        // A wide period first and none at the end make the lists and sums be read in both ways.
        // The counts above zero show that something was really read.
        dm.SetPeriod(QDate(2006, 1, 1), QDate(2030, 12, 31));
        EXPECT_GT(dm.tbAccounts().RowCount(), 0);
        EXPECT_GT(dm.tbIncomings().RowCount(), 0);
        EXPECT_GT(dm.tbOutcomings().RowCount(), 0);
        EXPECT_TRUE(dm.AccountsTotal(QStringLiteral("CUR_BALANCE")).has_value());
        dm.IncomingsTotal();
        dm.OutcomingsTotal();
        dm.SetPeriod(QDate(), QDate());
    }

    static void expectConsistent(const QString& file, const QString& password) {
        DbConnection c;
        // Uses a connection of its own, so it finds what is stored in the file and not what a
        // module holds in memory.
        TdmDataManager::OpenOwnDatabase(c, file, password);
        EXPECT_EQ(InvariantCheck::Run(c), QStringList());
    }

    // Flips bytes in a page in the middle of the file (never the first page).
    // Damages a page of the file: the middle one, or the given one (numbered from 1).
    static void damage(const QString& file, qsizetype page = 0) {
        QByteArray bytes = TestSupport::ReadAll(file);
        // The offsets count in pages of 4096 bytes. More than four pages are required, so that the
        // middle one is not the first.
        const qsizetype pages = bytes.size() / 4096;
        ASSERT_GT(pages, 4);
        ASSERT_LE(page, pages);
        // With 10 pages and none given, the damage starts at 5 x 4096 + 200 = 20680. Page 3 starts
        // at 2 x 4096, so there it is byte 8392.
        const qsizetype at = (page > 0 ? page - 1 : pages / 2) * 4096 + 200;
        // Inverting all bits is sure to change every one of the 64 bytes, whatever was there.
        for (qsizetype i = at; i < at + 64; ++i)
            bytes[i] = char(~bytes[i]);
        TestSupport::WriteAll(file, bytes);
    }

    Sandbox sandbox;
};

// Makes a path read-only for the test and writable again at its end, so that the
// temporary folder can be removed.
class ReadOnlyPath {
public:
    // The old permissions are read before they are changed. A folder keeps its execute bits,
    // without which the files in it could not be reached at all.
    explicit ReadOnlyPath(const QString& path, bool folder) : m_path(path) {
        m_before = QFileInfo(path).permissions();
        QFile::setPermissions(
            path, folder ? QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                               QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther
                         : QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    // Runs before the fixture removes its sandbox, because the object is local to the test body.
    ~ReadOnlyPath() { QFile::setPermissions(m_path, m_before); }

private:
    QString m_path;
    QFileDevice::Permissions m_before;
};

}  // namespace

TEST_F(FileSafetyTest, OpeningAndReadingLeaveTheFileUnchanged) {
    const QString file = createDatabase(QStringLiteral("home.vdb"));
    const FileState before = StateOf(file);
    {
        auto dm = open(file);
        EXPECT_FALSE(dm->IsReadOnly());
        readEverything(*dm);
    }
    // Compared only after the module is gone, so a write made while closing would be noticed too.
    EXPECT_TRUE(StateOf(file) == before);
    expectConsistent(file, vars().DBPassword());
}

TEST_F(FileSafetyTest, OpeningPutsRightOnlyTheWrongTotals) {
    const QString file = createDatabase(QStringLiteral("home.vdb"));
    {
        DbConnection c;
        c.open(file, vars().DBPassword());
        // Changes a running total past the data module, so that it no longer agrees with the
        // records. The next line makes sure that the checker sees it; otherwise the test would
        // prove nothing.
        c.execute(QStringLiteral("UPDATE ACCOUNTS SET I_BALANCE = I_BALANCE + 10000 WHERE ID = 1"));
        ASSERT_FALSE(InvariantCheck::Run(c).isEmpty());
    }
    {
        auto dm = open(file);
        EXPECT_EQ(InvariantCheck::Run(dm->Connection()), QStringList());
    }
    // Right totals: opening again writes nothing.
    const FileState right = StateOf(file);
    // The returned module is destroyed at the end of this statement, so the file is closed again
    // before its state is taken.
    open(file);
    EXPECT_TRUE(StateOf(file) == right);
}

TEST_F(FileSafetyTest, OpeningDoesNotWaitForACopyThatHoldsTheWriteLock) {
    const QString file = createDatabase(QStringLiteral("home.vdb"));
    {
        DbConnection c;
        c.open(file, vars().DBPassword());
        // The wrong total gives the opening a reason to write. Without it, the test could not tell
        // whether the opening gives way to the lock.
        c.execute(QStringLiteral("UPDATE ACCOUNTS SET O_BALANCE = O_BALANCE + 10000 WHERE ID = 2"));
    }
    DbConnection other;
    other.open(file, vars().DBPassword());
    other.beginTransaction();
    // The lock is held by a second connection in this same process. If opening waited for it, the
    // test could never go on, as the lock is released only further down.
    other.takeWriteLock();  // another copy's dialog holds the lock
    const FileState held = StateOf(file);
    {
        auto dm = open(file);
        // The count of one below is exactly the total spoiled above; reading the lists must work
        // in spite of it.
        readEverything(*dm);
        // The wrong total waits for a later recount; the file was not touched.
        EXPECT_EQ(InvariantCheck::Run(dm->Connection()).size(), 1);
    }
    EXPECT_TRUE(StateOf(file) == held);
    other.rollback();
    other.close();
    // With the lock gone, the next opening makes up for the repair.
    auto dm = open(file);
    EXPECT_EQ(InvariantCheck::Run(dm->Connection()), QStringList());
}

TEST_F(FileSafetyTest, OpensWhileAnotherProcessHoldsTheWriteLock) {
    const QString file = createDatabase(QStringLiteral("home.vdb"));
    QProcess holder;
    // A real second process, since locks between processes may behave differently from those
    // between connections of one process.
    holder.start(TestSupport::BinDir() + QStringLiteral("/db_writer"),
                 {QStringLiteral("hold"), file, vars().DBPassword()});
    // The file's state may be taken only after the holder has reported that it has the lock;
    // before that, the two programs would race.
    ASSERT_TRUE(holder.waitForReadyRead(60000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("holding"));
    const FileState held = StateOf(file);
    {
        auto dm = open(file);
        readEverything(*dm);
        EXPECT_EQ(InvariantCheck::Run(dm->Connection()), QStringList());
    }
    EXPECT_TRUE(StateOf(file) == held);
    // The end of its input lets the holder finish. It is waited for, so that its transaction is
    // over before the file is looked into.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(60000));
    EXPECT_EQ(holder.exitCode(), 0) << holder.readAllStandardError().toStdString();
    // The held contractor was rolled back.
    DbConnection c;
    c.open(file, vars().DBPassword());
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM CONTRACTORS WHERE TITLE = 'Новый контрагент'"))
                  .toLongLong(),
              0);
}

TEST_F(FileSafetyTest, TheWriteLockIsTakenAtOnceOrNotAtAll) {
    const QString file = createDatabase(QStringLiteral("home.vdb"), 10);
    DbConnection first, second;
    first.open(file, vars().DBPassword());
    second.open(file, vars().DBPassword());
    // Both transactions are begun before either asks for the lock, so beginning one does not take
    // it.
    first.beginTransaction();
    second.beginTransaction();
    EXPECT_TRUE(first.tryTakeWriteLock());
    // The refusal comes back as false, neither as an exception nor after a wait for the other
    // connection.
    EXPECT_FALSE(second.tryTakeWriteLock());
    // A refused try leaves the transaction usable for reading and for a later try.
    EXPECT_GT(second.scalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS")).toLongLong(), 0);
    // The first transaction changed nothing, so what the second has already read still holds when
    // it takes the lock.
    first.commit();
    EXPECT_TRUE(second.tryTakeWriteLock());
    second.execute(QStringLiteral("UPDATE ACCOUNTS SET COMMENTS = 'x' WHERE ID = 1"));
    second.commit();
    // Read through the other connection, which shows that the change was committed.
    EXPECT_EQ(first.scalar(QStringLiteral("SELECT COMMENTS FROM ACCOUNTS WHERE ID = 1")).toString(),
              QStringLiteral("x"));
}

TEST_F(FileSafetyTest, TwoProcessesChangingOneRowKeepTheTotalsRight) {
    const QString file = createDatabase(QStringLiteral("home.vdb"), 50);
    {
        auto dm = open(file);
        DbConnection& c = dm->Connection();
        // The test needs at least two accounts in the same currency; a generated file with fewer
        // would make it meaningless, so it stops here.
        ASSERT_GE(
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE CURRENCY_ID = 1")).toLongLong(), 2);
        TOperation op;
        op.UserId = 1;
        op.Date = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
        op.AccountId =
            c.scalar(QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS WHERE CURRENCY_ID = 1")).toLongLong();
        // Takes the article from an ordinary income, leaving out the legs of transfers.
        op.ArticleId =
            c.scalar(QStringLiteral("SELECT MIN(ARTICLE_ID) FROM INCOMINGS WHERE TRANSFER_ID IS NULL"))
                .toLongLong();
        op.Value = Money::fromUnits(1000000);
        // The comment marks the one record that both processes will work on and that is counted at
        // the end.
        op.Comments = QStringLiteral("shared");
        TPostingService(*dm).StoreOperation(TOperationKind::Incoming, op);
    }
    const QString writer = TestSupport::BinDir() + QStringLiteral("/db_writer");
    QProcess first, second;
    // Both processes are started before either is waited for, so they really work at the same
    // time. Each gets an .ini path of its own and shares only the database file. The module above
    // has closed the file by now.
    first.start(writer,
                {QStringLiteral("churn"), file, vars().DBPassword(),
                 sandbox.path(QStringLiteral("first.ini")), QStringLiteral("800"), QStringLiteral("1")});
    second.start(writer, {QStringLiteral("churn"), file, vars().DBPassword(),
                          sandbox.path(QStringLiteral("second.ini")), QStringLiteral("800"),
                          QStringLiteral("2"), QStringLiteral("delete")});
    ASSERT_TRUE(first.waitForFinished(240000));
    ASSERT_TRUE(second.waitForFinished(240000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    DbConnection c;
    TdmDataManager::OpenOwnDatabase(c, file, vars().DBPassword());
    // Exactly one: 0 would mean that the record was lost, 2 that a change was stored twice.
    EXPECT_EQ(
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM INCOMINGS WHERE COMMENTS = 'shared'")).toLongLong(), 1);
    EXPECT_EQ(InvariantCheck::Run(c), QStringList());
}

TEST_F(FileSafetyTest, AReadOnlyFileIsShownAndNeverChanged) {
    const QString file = createDatabase(QStringLiteral("home.vdb"));
    // Set after the file is created and before its state is taken, so the change of permissions is
    // not counted as a change by the module.
    ReadOnlyPath readOnly(file, false);
    ASSERT_TRUE(NoWriteBits(file));  // honest under the super-user, who may write anyway
    const FileState before = StateOf(file);
    {
        auto dm = open(file);
        EXPECT_TRUE(dm->IsReadOnly());
        readEverything(*dm);
        TOperation op;
        op.UserId = 1;
        op.Date = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
        // Account and article come from the file itself, so the operation is valid and only the
        // missing right to write can be the reason for the refusal.
        op.AccountId = dm->tbAccounts().Value(0, QStringLiteral("ID")).toLongLong();
        op.ArticleId =
            dm->Connection().scalar(QStringLiteral("SELECT MIN(ARTICLE_ID) FROM INCOMINGS")).toLongLong();
        op.Value = Money::fromUnits(10000);
        // Caught by hand and not with EXPECT_THROW, because the kind of the error and the text for
        // the user are checked as well.
        try {
            TPostingService(*dm).StoreOperation(TOperationKind::Incoming, op);
            ADD_FAILURE() << "a change of a read-only file was accepted";
        } catch (const DbError& e) {
            EXPECT_EQ(int(e.kind()), int(DbError::Kind::ReadOnly));
            EXPECT_TRUE(e.userMessage().contains(QStringLiteral("только для чтения")))
                << e.userMessage().toStdString();
        }
        const qint64 income = dm->tbIncomings().Value(0, QStringLiteral("ID")).toLongLong();
        // Deleting takes another way into the module than storing, and must be refused too.
        EXPECT_THROW(dm->DeleteIncoming(income), DbError);
    }
    EXPECT_TRUE(StateOf(file) == before);
}

TEST_F(FileSafetyTest, AFileInAReadOnlyFolderIsOpenedForReading) {
    const QString file = createDatabase(QStringLiteral("shelf/home.vdb"));
    const QString folder = QFileInfo(file).absolutePath();
    // Only the folder loses its write permission, not the file. SQLite needs to create its journal
    // beside the database, so the file cannot be changed safely and has to count as read-only.
    ReadOnlyPath readOnly(folder, true);
    ASSERT_TRUE(NoWriteBits(folder));
    const FileState before = StateOf(file);
    {
        auto dm = open(file);
        EXPECT_TRUE(dm->IsReadOnly());
        readEverything(*dm);
        // Here the change goes straight to the connection, so the refusal does not depend on the
        // posting code.
        EXPECT_THROW(dm->Connection().execute(QStringLiteral("UPDATE ACCOUNTS SET COMMENTS = 'x'")), DbError);
    }
    EXPECT_TRUE(StateOf(file) == before);
}

TEST_F(FileSafetyTest, ADamagedFileIsRefusedAndLeftAlone) {
    const QString file = createDatabase(QStringLiteral("home.vdb"), 2000);
    damage(file);
    const FileState before = StateOf(file);
    try {
        // The refusal happens while opening, before any list is read. The message has to name the
        // damage and point to the backup copy.
        open(file);
        ADD_FAILURE() << "a damaged file was opened";
    } catch (const DbError& e) {
        EXPECT_EQ(int(e.kind()), int(DbError::Kind::Damaged));
        EXPECT_TRUE(e.userMessage().contains(QStringLiteral("повреждён"))) << e.userMessage().toStdString();
        EXPECT_TRUE(e.userMessage().contains(QStringLiteral("резервной копии")))
            << e.userMessage().toStdString();
    }
    // Looked at for a diagnosis it reports the damage and still refuses every change.
    {
        DbConnection c;
        // This mode opens the same file that was refused above, so that integrityCheck can list
        // what is wrong.
        c.open(file, vars().DBPassword(), DbConnection::OpenMode::Inspect);
        EXPECT_FALSE(c.integrityCheck().isEmpty());
        try {
            // Sets each name to itself: even a statement that alters no value has to be refused.
            c.execute(QStringLiteral("UPDATE USERS SET NAME = NAME"));
            ADD_FAILURE() << "a damaged file was written";
        } catch (const DbError& e) {
            EXPECT_EQ(int(e.kind()), int(DbError::Kind::Damaged));
        }
    }
    EXPECT_TRUE(StateOf(file) == before);
}

TEST_F(FileSafetyTest, ALargeFileIsCheckedBeforeItsFirstChange) {
    const QString file = createDatabase(QStringLiteral("home.vdb"), 2000);
    damage(file);
    const FileState before = StateOf(file);
    // Inspecting skips the check at opening, as opening a large file does.
    DbConnection c;
    c.open(file, vars().DBPassword(), DbConnection::OpenMode::Inspect);
    EXPECT_FALSE(c.isChecked());
    // Beginning the transaction is still accepted. The check runs when the write lock is asked
    // for, which is the last moment before a change.
    c.beginTransaction();
    EXPECT_THROW(c.takeWriteLock(), DbError);
    // The result is remembered by the connection, and the transaction it was found in still has to
    // be rolled back.
    EXPECT_TRUE(c.isDamaged());
    c.rollback();
    c.close();
    EXPECT_TRUE(StateOf(file) == before);
}

// Treats every file as too large to be checked while opening.
class LargeFiles {
public:
    // With a limit of 0 bytes, any file with contents is too large. The limit is shared by all
    // connections, so the old value is kept and put back for the tests that follow.
    LargeFiles() : m_before(DbConnection::checkAtOpenMaxBytes()) { DbConnection::setCheckAtOpenMaxBytes(0); }
    ~LargeFiles() { DbConnection::setCheckAtOpenMaxBytes(m_before); }

private:
    qint64 m_before;
};

TEST_F(FileSafetyTest, ALargeFileIsCheckedInTheBackgroundAfterOpening) {
    LargeFiles large;
    const QString sound = createDatabase(QStringLiteral("sound.vdb"), 2000);
    {
        auto dm = open(sound);
        EXPECT_FALSE(dm->Connection().isChecked());
        // Connected before the check starts, so a quick result cannot be missed.
        QSignalSpy damaged(dm.get(), &TdmDataManager::FileDamaged);
        dm->StartFileCheck();
        // Up to 600 x 50 ms = 30 seconds, ending as soon as the check is done. qWait runs the
        // event loop meanwhile, so a result delivered through it can arrive.
        for (int i = 0; i < 600 && !dm->Connection().isChecked(); ++i)
            QTest::qWait(50);
        EXPECT_TRUE(dm->Connection().isChecked());
        EXPECT_TRUE(damaged.isEmpty());
    }

    const QString file = createDatabase(QStringLiteral("home.vdb"), 2000);
    // A page opening does not read: the root of the index of the expenses' descriptions.
    qsizetype page = 0;
    {
        // This connection is closed at the end of the block, before the bytes of the file are
        // changed directly.
        DbConnection c;
        c.open(file, vars().DBPassword());
        // SQLite numbers pages from 1, which is also how damage() counts them.
        page = c.scalar(QStringLiteral(
                            "SELECT rootpage FROM sqlite_master WHERE name = 'IX_OUTCOMINGS_COMMENTS'"))
                   .toLongLong();
    }
    ASSERT_GT(page, 0);
    damage(file, page);
    const FileState before = StateOf(file);
    {
        auto dm = open(file);  // the damage is not seen yet
        QSignalSpy damaged(dm.get(), &TdmDataManager::FileDamaged);
        dm->StartFileCheck();
        // Runs the event loop until the signal comes, for at most a minute.
        ASSERT_TRUE(damaged.wait(60000));
        EXPECT_TRUE(damaged.first().first().toString().contains(QStringLiteral("повреждён")));
        EXPECT_TRUE(dm->Connection().isDamaged());
        try {
            // Once the damage is known, the connection that is already open turns changes away as
            // well.
            dm->Connection().execute(QStringLiteral("UPDATE USERS SET NAME = NAME"));
            ADD_FAILURE() << "a damaged file was written";
        } catch (const DbError& e) {
            EXPECT_EQ(int(e.kind()), int(DbError::Kind::Damaged));
        }
    }
    EXPECT_TRUE(StateOf(file) == before);
}

TEST_F(FileSafetyTest, FilesThatAreNoDatabaseSayWhatTheyAre) {
    const QString empty = dbPath(QStringLiteral("empty.vdb"));
    TestSupport::WriteAll(empty, QByteArray());
    // dbPath() makes only the folder above; the next line creates a folder under the very name of
    // a database file.
    const QString folder = dbPath(QStringLiteral("folder.vdb"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        QString path;
        QString says;
    } cases[] = {
        {empty, QStringLiteral("пуст: это не база данных Velunor")},
        {folder, QStringLiteral("это папка")},
    };
    for (const Case& k : cases) {
        const FileState before = StateOf(k.path);
        try {
            open(k.path);
            ADD_FAILURE() << "opened " << k.path.toStdString();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.userMessage().contains(k.says)) << e.userMessage().toStdString();
            // The message must not take the file for one of another program or speak of its
            // existence, but say what is really there.
            EXPECT_FALSE(e.userMessage().contains(QStringLiteral("другой программы")));
            EXPECT_FALSE(e.userMessage().contains(QStringLiteral("существует")));
        }
        EXPECT_TRUE(StateOf(k.path) == before) << k.path.toStdString();
    }
}

TEST_F(FileSafetyTest, ANewFileIsOwnerOnlyAndAppearsOnlyWhenComplete) {
    const QString file = createDatabase(QStringLiteral("home.vdb"), 10);
    // ReadUser and WriteUser describe the rights of the user running the test and are masked out.
    // What remains must be the two bits of the owner, with none for the group or others.
    EXPECT_EQ(QFileInfo(file).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Hidden files are listed as well, so a temporary or journal file left beside the database
    // would show up.
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath())
                  .entryList({QStringLiteral("*home*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("home.vdb")});
    expectConsistent(file, vars().DBPassword());

    // A failure on the way leaves nothing, and the same name can be created afterwards.
    CollectingSink sink;
    const QString failed = sandbox.path(QStringLiteral("failed.vdb"));
    TdmDataManager dm(vars());
    // The exception thrown while filling must not leave CreateDatabase; it is turned into false.
    // By then the creation is under way, so there is something to clean up.
    EXPECT_FALSE(dm.CreateDatabase(MakeCreateConnectionString(failed, vars().DBPassword()),
                                   [](DbConnection&) { throw std::runtime_error("interrupted"); }));
    EXPECT_EQ(
        QDir(sandbox.path(QString())).entryList({QStringLiteral("*failed*")}, QDir::Files | QDir::Hidden),
        QStringList());
    // The same module object is used again, so the failure has left neither a file nor a state
    // that stands in the way.
    EXPECT_TRUE(dm.CreateDatabase(MakeCreateConnectionString(failed, vars().DBPassword())));
    expectConsistent(failed, vars().DBPassword());
}

TEST_F(FileSafetyTest, CreatingWithoutTheCategoryProfileFailsAndLeavesNothing) {
    // Installation data without the profile.
    const QString root = sandbox.path(QStringLiteral("app")) + QLatin1Char('/');
    // Builds a program folder with the SQL scripts copied and an empty profiles folder, so the
    // missing profile is the only thing that differs.
    QDir().mkpath(root + QStringLiteral("data/sql"));
    QDir().mkpath(root + QStringLiteral("data/profiles"));
    QDir sql(TestSupport::BinDir() + QStringLiteral("/data/sql"));
    for (const QString& f : sql.entryList(QDir::Files))
        QFile::copy(sql.filePath(f), root + QStringLiteral("data/sql/") + f);
    TVariablesPaths paths = sandbox.variablesPaths();
    // Only the program folder is replaced, with its closing slash; the other paths stay those of
    // the sandbox.
    paths.appPath = root;
    TVariables variables(paths);

    CollectingSink sink;
    const QString file = sandbox.path(QStringLiteral("new.vdb"));
    TdmDataManager dm(variables);
    EXPECT_FALSE(dm.CreateDatabase(MakeCreateConnectionString(file, variables.DBPassword())));
    // Stops the test unless there is exactly one message, because the details of the first are
    // read next.
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.details.first().contains(QStringLiteral("файл категорий")))
        << sink.details.first().toStdString();
    // The name must be free again, with no partly filled file under it or a similar one.
    EXPECT_EQ(QDir(sandbox.path(QString())).entryList({QStringLiteral("*new*")}, QDir::Files | QDir::Hidden),
              QStringList());
}
