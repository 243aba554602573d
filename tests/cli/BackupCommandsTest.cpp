// backup, restore and compact from the command line: checked copies, refused sources, a file
// another copy has open, an old version, two compactions a day, and kills at any moment.
#include "CliRunner.h"
#include "TestSupport.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TDatabaseMaintenance.h"
#include "core/db/DbConnection.h"
#include "core/support/TClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using TestSupport::CliResult;
using TestSupport::CliRunner;
using TestSupport::FileState;
using TestSupport::StateOf;

namespace {

const QString kPassword = QStringLiteral("quintaflo");  // the default database password

// Gives each test a sandbox of its own with a freshly generated home.vdb, so a test may overwrite,
// damage or re-encrypt the file without touching the others. The tests run the commands through
// the command line and then look at the files directly through DbConnection.
class CliBackupTest : public ::testing::Test {
protected:
    CliBackupTest() : cli(sandbox.path(QStringLiteral("config"))) {
        file = generate(QStringLiteral("home.vdb"), 1500);
    }

    QString generate(const QString& name, int operations) {
        const QString path = sandbox.path(name);
        CliResult made = cli.run(
            {QStringLiteral("generate"), path, QStringLiteral("--operations"), QString::number(operations)});
        // EXPECT and not ASSERT: the function returns a value and is also called from the
        // constructor, where the early return of ASSERT does not compile.
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        return path;
    }

    // The number of incomes, or -1 when the file does not open or is not consistent.
    static qint64 ConsistentIncomes(const QString& path, const QString& password = kPassword) {
        // A wrong password, a damaged file and a broken invariant all end as -1, which no row
        // count can equal. Callers that compare two results first make sure that the expected one
        // is above zero where -1 on both sides would hide a failure.
        try {
            DbConnection c;
            c.open(path, password);
            if (!c.integrityCheck().isEmpty() || !InvariantCheck::Run(c).isEmpty())
                return -1;
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM INCOMINGS")).toLongLong();
        } catch (const std::exception&) {
            return -1;
        }
    }

    // Unlike ConsistentIncomes, this lets an exception out, which GoogleTest reports as a failure
    // of the test. It is meant for files that are expected to open.
    static qint64 Scalar(const QString& path, const QString& sql) {
        DbConnection c;
        c.open(path, kPassword);
        return c.scalar(sql).toLongLong();
    }

    QStringList backupFolder() const {
        // Hidden files are listed too, so that a leftover whose name starts with a dot counts in
        // the size checks.
        return QDir(TDatabaseMaintenance::BackupFolder(file)).entryList(QDir::Files | QDir::Hidden);
    }

    // The order of these members matters: cli is built from a path of the sandbox, so the sandbox
    // has to be constructed before it, and it is destroyed after it.
    TestSupport::Sandbox sandbox;
    CliRunner cli;
    QString file;
};

// True when the owner can write and neither the group nor others can read or write. The execute
// bits and the owner's read bit are not looked at.
bool OwnerOnly(const QString& path) {
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    return (p & QFileDevice::WriteOwner) && !(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                   QFileDevice::ReadOther | QFileDevice::WriteOther));
}

}  // namespace

// Takes four backups while db_writer keeps changing the database. Each copy must open, pass the
// consistency checks and hold the income that was added before the writer started.
TEST_F(CliBackupTest, ABackupDuringAConcurrentWriterIsConsistent) {
    const qint64 account = Scalar(file, QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS WHERE CURRENCY_ID = 1"));
    // The article is borrowed from an existing income that is not part of a transfer, so the
    // add-income command below gets one that already serves for incomes.
    const qint64 article =
        Scalar(file, QStringLiteral("SELECT MIN(ARTICLE_ID) FROM INCOMINGS WHERE TRANSFER_ID IS NULL"));
    // This row is finished before the writer starts and carries a comment to find it by. A copy
    // must hold it exactly once, whatever moment of the writer's work it catches.
    CliResult shared =
        cli.run({QStringLiteral("add-income"), file, QStringLiteral("--account"), QString::number(account),
                 QStringLiteral("--article"), QString::number(article), QStringLiteral("--amount"),
                 QStringLiteral("100"), QStringLiteral("--comment"), QStringLiteral("shared")});
    ASSERT_EQ(shared.exitCode, 0) << shared.err.toStdString();

    QProcess writer;
    writer.start(TestSupport::BinDir() + QStringLiteral("/db_writer"),
                 {QStringLiteral("churn"), file, kPassword, sandbox.path(QStringLiteral("writer.ini")),
                  QStringLiteral("100000"), QStringLiteral("7")});
    ASSERT_TRUE(writer.waitForStarted());
    // The journal's bytes serve as the mark for "has written". The loop below compares up to 500
    // times with pauses of 20 ms, so it waits about ten seconds at most, plus the reading, and
    // then goes on in either case.
    const QByteArray before = TestSupport::ReadAll(file + QStringLiteral("-wal"));
    // Waits until the writer has written, so that the copies are taken while it writes.
    for (int i = 0; i < 500 && TestSupport::ReadAll(file + QStringLiteral("-wal")) == before; ++i)
        QThread::msleep(20);
    for (int round = 0; round < 4; ++round) {
        const QString copy = sandbox.path(QStringLiteral("copy%1.vdb").arg(round));
        CliResult r = cli.run({QStringLiteral("backup"), file, copy});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("сохранена"))) << r.out.toStdString();
        EXPECT_EQ(writer.state(), QProcess::Running) << "the copy was not taken while the writer wrote";
        EXPECT_GT(ConsistentIncomes(copy), 0) << copy.toStdString();
        EXPECT_EQ(Scalar(copy, QStringLiteral("SELECT COUNT(*) FROM INCOMINGS WHERE COMMENTS = 'shared'")),
                  1);
        EXPECT_TRUE(OwnerOnly(copy));
        // The copy is also checked through the program's own command, in a separate process,
        // besides the direct look above.
        CliResult check = cli.run({QStringLiteral("check"), copy});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    }
    // The writer is not expected to finish its work within the test. Waiting after the kill makes
    // sure it is gone before the folder is listed.
    writer.kill();
    writer.waitForFinished(60000);
    // Nothing but the copies was left in the folder.
    const QStringList left =
        QDir(sandbox.path(QString())).entryList({QStringLiteral(".copy*")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList());
}

// The target name is already taken by 8192 bytes of junk with a 12288-byte "-wal" beside it.
// SQLite finds a journal by the name of its database, so an old one must not remain to be taken
// for the journal of the new copy.
TEST_F(CliBackupTest, ABackupReplacesAFileAndItsStaleJournal) {
    const QString copy = sandbox.path(QStringLiteral("copy.vdb"));
    TestSupport::WriteAll(copy, QByteArray(8192, 'x'));
    TestSupport::WriteAll(copy + QStringLiteral("-wal"), QByteArray(4096 * 3, 'y'));
    CliResult r = cli.run({QStringLiteral("backup"), file, copy});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(ConsistentIncomes(copy), ConsistentIncomes(file));
    // Onto the database itself: refused, nothing changed.
    const FileState before = StateOf(file);
    CliResult self = cli.run({QStringLiteral("backup"), file, file});
    EXPECT_EQ(self.exitCode, 1);
    EXPECT_TRUE(self.err.contains(QStringLiteral("не создана"))) << self.err.toStdString();
    EXPECT_TRUE(StateOf(file) == before);
}

// Builds one source for each kind of refusal and runs them through a single table. Each refusal
// must give its own reason and leave the current database as it was.
TEST_F(CliBackupTest, RestoreRefusesWhatIsNotAWholeDatabaseOfOurs) {
    const QString junk = sandbox.path(QStringLiteral("junk.vdb"));
    TestSupport::WriteAll(junk, QByteArray(20000, 'j'));
    const QString empty = sandbox.path(QStringLiteral("empty.vdb"));
    TestSupport::WriteAll(empty, QByteArray());
    const QString foreign = sandbox.path(QStringLiteral("foreign.vdb"));
    {
        // The block ends the connection, so the file is closed before the command line opens it.
        // This source has the right password but none of the program's tables.
        DbConnection c;
        c.open(foreign, kPassword, DbConnection::OpenMode::Create);
        c.execute(QStringLiteral("CREATE TABLE NOTES (ID INTEGER PRIMARY KEY, TEXT TEXT)"));
    }
    const QString otherKey = sandbox.path(QStringLiteral("otherkey.vdb"));
    {
        // The opposite of the foreign file: a table name the program uses, but under a different
        // password.
        DbConnection c;
        c.open(otherKey, QStringLiteral("another"), DbConnection::OpenMode::Create);
        c.execute(QStringLiteral("CREATE TABLE ACCOUNTS (ID INTEGER PRIMARY KEY)"));
    }
    const QString damaged = sandbox.path(QStringLiteral("damaged.vdb"));
    ASSERT_EQ(cli.run({QStringLiteral("backup"), file, damaged}).exitCode, 0);
    {
        QByteArray bytes = TestSupport::ReadAll(damaged);
        // Picks a place 300 bytes into the middle 4096-byte block: a file of 409600 bytes has 100
        // blocks, so the damage starts at 50 * 4096 + 300 = 205100. The beginning of the file
        // stays whole, and the expected message is that of a damaged file, not of one that does
        // not open.
        const qsizetype at = (bytes.size() / 4096 / 2) * 4096 + 300;
        // XOR with a value other than zero changes each of the 32 bytes, whatever they held;
        // writing a constant might leave some of them as they were.
        for (qsizetype i = at; i < at + 32; ++i)
            bytes[i] = char(bytes[i] ^ 0x5a);
        TestSupport::WriteAll(damaged, bytes);
    }
    const QString newer = sandbox.path(QStringLiteral("newer.vdb"));
    ASSERT_EQ(cli.run({QStringLiteral("backup"), file, newer}).exitCode, 0);
    {
        DbConnection c;
        c.open(newer, kPassword);
        // Only the version mark is raised in an otherwise good backup, so the version is the one
        // thing left to refuse it for.
        c.execute(QStringLiteral("UPDATE META SET PARAM_VALUE = '7.0' WHERE PARAM_NAME = 'DBVERSION'"));
    }

    // Taken after the two backups above have read the file, so the comparisons in the loop cover
    // the restores alone.
    const FileState before = StateOf(file);
    // clang-format off
    const struct { QString source; QString says; } cases[] = {
        {junk,                                 QStringLiteral("не открывается")},
        {empty,                                QStringLiteral("не открывается")},
        {foreign,                              QStringLiteral("не открывается")},
        {otherKey,                             QStringLiteral("не открывается")},
        {damaged,                              QStringLiteral("повреждён")},
        {newer,                                QStringLiteral("версию 7.0")},
        {sandbox.path(QStringLiteral("none")), QStringLiteral("не найден")},
        {file,                                 QStringLiteral("сам файл")},
    };
    // clang-format on
    for (const auto& k : cases) {
        CliResult r = cli.run({QStringLiteral("restore"), file, k.source});
        EXPECT_EQ(r.exitCode, 1) << k.source.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("не восстановлена"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(k.says)) << k.source.toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(StateOf(file) == before) << k.source.toStdString();
    }
    // Not even the folder may exist: a refusal has to come before the current file is put aside.
    EXPECT_FALSE(QFileInfo::exists(TDatabaseMaintenance::BackupFolder(file)));
}

// A second process holds the database open while both replacing commands are tried; after it ends,
// the same restore must succeed.
TEST_F(CliBackupTest, RestoreAndCompactionAreRefusedWhileAnotherCopyHasTheFileOpen) {
    const QString copy = sandbox.path(QStringLiteral("copy.vdb"));
    ASSERT_EQ(cli.run({QStringLiteral("backup"), file, copy}).exitCode, 0);
    QProcess holder;
    holder.start(TestSupport::BinDir() + QStringLiteral("/db_writer"),
                 {QStringLiteral("hold"), file, kPassword});
    // The holder prints a line once it has the file. Without this wait the commands could run
    // before the file is open and would not be refused.
    ASSERT_TRUE(holder.waitForReadyRead(60000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("holding"));
    const FileState held = StateOf(file);
    for (const QStringList& args :
         {QStringList{QStringLiteral("restore"), file, copy}, QStringList{QStringLiteral("compact"), file}}) {
        CliResult r = cli.run(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("открыт другой копией программы"))) << r.err.toStdString();
    }
    EXPECT_TRUE(StateOf(file) == held);
    // The end of its standard input tells the holder to finish; the wait then makes sure that its
    // hold on the file is over before the restore.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(60000));
    // Closed there, the restore goes ahead and keeps the previous file.
    CliResult r = cli.run({QStringLiteral("restore"), file, copy});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Exactly one file shows two things: the successful restore kept the previous database, and
    // the two refused commands had put nothing there.
    EXPECT_EQ(backupFolder().size(), 1) << backupFolder().join(' ').toStdString();
}

// Restores a fixture of an older version over the current file. The result must be upgraded, the
// chosen source must keep its state, and the replaced database must still be whole in the backup
// folder.
TEST_F(CliBackupTest, RestoringAnOldVersionUpgradesItAndKeepsTheCurrentFile) {
    const QString old = sandbox.copyFixture(QStringLiteral("v1_1_4.vdb"), QStringLiteral("old.vdb"));
    const FileState oldBefore = StateOf(old);
    const qint64 currentIncomes = ConsistentIncomes(file);
    // Without this guard a count of -1 here would match a -1 from the kept file at the end, and
    // two unreadable files would pass as equal.
    ASSERT_GT(currentIncomes, 0);
    CliResult r = cli.run({QStringLiteral("restore"), file, old});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("восстановлена"))) << r.out.toStdString();
    EXPECT_TRUE(StateOf(old) == oldBefore) << "the chosen copy was changed";
    EXPECT_TRUE(OwnerOnly(file));
    CliResult info = cli.run({QStringLiteral("info"), file});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("version\t1.3.2"))) << info.out.toStdString();
    // The previous file is kept, whole, in the backup folder.
    const QStringList kept = backupFolder();
    ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
    EXPECT_TRUE(kept.first().endsWith(QStringLiteral("-before-restore.vdb"))) << kept.first().toStdString();
    EXPECT_EQ(ConsistentIncomes(TDatabaseMaintenance::BackupFolder(file) + QLatin1Char('/') + kept.first()),
              currentIncomes);
}

TEST_F(CliBackupTest, CompactingTwiceOnOneDay) {
    const qint64 incomes = ConsistentIncomes(file);
    // The name depends on the file and the date, so both runs of the day aim at the same backup.
    // That is what makes the second one refuse.
    const QString dated = TDatabaseMaintenance::CompactionBackupName(file, TClock::today());
    const QByteArray original = TestSupport::ReadAll(file);
    CliResult first = cli.run({QStringLiteral("compact"), file});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("сжата"))) << first.out.toStdString();
    EXPECT_EQ(ConsistentIncomes(file), incomes);
    EXPECT_EQ(ConsistentIncomes(dated), incomes);
    EXPECT_TRUE(OwnerOnly(file));
    EXPECT_TRUE(OwnerOnly(dated));
    // Equal row counts alone would also hold if nothing had been done; the changed bytes show that
    // the file was rewritten.
    EXPECT_NE(TestSupport::ReadAll(file), original);
    // The second run that day changes nothing and says why.
    const FileState afterFirst = StateOf(file);
    const QByteArray datedBytes = TestSupport::ReadAll(dated);
    CliResult second = cli.run({QStringLiteral("compact"), file});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.err.contains(QStringLiteral("уже существует"))) << second.err.toStdString();
    EXPECT_TRUE(StateOf(file) == afterFirst);
    EXPECT_EQ(TestSupport::ReadAll(dated), datedBytes);
    // The folder must hold the first backup alone, so the refused run may not have saved another
    // under a different name.
    EXPECT_EQ(backupFolder(), QStringList{QFileInfo(dated).fileName()});
}

// Kills each command after growing delays and opens the database after every kill: it holds
// either the rows it had or (restore) every row of the source, and passes every check.
TEST_F(CliBackupTest, AKillAtAnyMomentLeavesAWholeDatabase) {
    const QString big = generate(QStringLiteral("big.vdb"), 20000);
    const QString source = generate(QStringLiteral("source.vdb"), 6000);
    const qint64 bigIncomes = ConsistentIncomes(big);
    const qint64 sourceIncomes = ConsistentIncomes(source);
    ASSERT_GT(bigIncomes, 0);
    ASSERT_GT(sourceIncomes, 0);
    // The count of incomes is the only thing that tells the two databases apart after a kill, so
    // the counts must differ.
    ASSERT_NE(bigIncomes, sourceIncomes);
    const QString dest = sandbox.path(QStringLiteral("dest.vdb"));
    const QString reference = sandbox.path(QStringLiteral("reference.vdb"));
    // An untouched copy of the big database, made before the first kill, from which a round that
    // ended with the source's rows is undone.
    ASSERT_EQ(cli.run({QStringLiteral("backup"), big, reference}).exitCode, 0);
    int killed = 0;
    for (const QString& command :
         {QStringLiteral("backup"), QStringLiteral("compact"), QStringLiteral("restore")}) {
        // Delays of 0, 60, 120 and so on up to 900 ms make 16 rounds for each command, 48 in all,
        // to hit different stages of the work.
        for (int delay = 0; delay <= 900; delay += 60) {
            // A compaction is refused when the day's backup already exists, so without emptying
            // the folder the later rounds would end early instead of doing the work.
            QDir(TDatabaseMaintenance::BackupFolder(big)).removeRecursively();
            QStringList args{command, big};
            if (command == QLatin1String("backup"))
                args << dest;
            else if (command == QLatin1String("restore"))
                args << source;
            QProcess process;
            // The command is started directly, because cli.run() hands back an exit code and so
            // leaves no moment to kill it. The environment is passed on by hand to match the other
            // runs.
            process.setProcessEnvironment(cli.environment());
            process.start(TestSupport::BinDir() + QStringLiteral("/velunor-cli"), args);
            ASSERT_TRUE(process.waitForStarted());
            QThread::msleep(delay);
            if (process.state() == QProcess::Running) {
                ::kill(pid_t(process.processId()), SIGKILL);
                ++killed;
            }
            ASSERT_TRUE(process.waitForFinished(60000));
            const qint64 incomes = ConsistentIncomes(big);
            // Only a restore may change the count, and only to that of the source. For a backup or
            // a compaction the file must still have its own rows.
            EXPECT_TRUE(incomes == bigIncomes ||
                        (command == QLatin1String("restore") && incomes == sourceIncomes))
                << command.toStdString() << " killed after " << delay << " ms: " << incomes;
            // The target may not exist yet if the early rounds were killed soon enough. Once it
            // does, from this round or a previous one, it must be complete.
            if (command == QLatin1String("backup") && QFileInfo::exists(dest)) {
                EXPECT_EQ(ConsistentIncomes(dest), bigIncomes) << "a backup under its name is whole";
            }
            if (incomes == sourceIncomes) {
                // Put the big file back for the next round.
                CliResult back = cli.run({QStringLiteral("restore"), big, reference});
                // ASSERT here, since the later rounds would start from the wrong database if the
                // file were not put back.
                ASSERT_EQ(back.exitCode, 0) << back.err.toStdString();
                ASSERT_EQ(ConsistentIncomes(big), bigIncomes);
            }
            // The name's journals never belong to another file: the file opens again.
            CliResult check = cli.run({QStringLiteral("check"), big});
            EXPECT_EQ(check.exitCode, 0) << command.toStdString() << " " << delay << ": "
                                         << check.out.toStdString() << check.err.toStdString();
        }
    }
    EXPECT_GT(killed, 10) << "too few commands were killed while they ran";
}

// Tries the refused ways first and compares the file once after them, then changes the password
// and checks that the old one no longer opens the file while the new one serves the other
// commands.
TEST_F(CliBackupTest, SetPasswordReEncryptsTheFileWithTheNewPasswordOnly) {
    const qint64 incomes = ConsistentIncomes(file);
    const QString fresh = QStringLiteral("Семейный пароль 2026");
    // Never from the command line, never empty or the same.
    CliResult inline_ = cli.run({QStringLiteral("set-password"), file, fresh});
    EXPECT_EQ(inline_.exitCode, 1);
    const FileState before = StateOf(file);
    for (const QString& refused : {QString(), kPassword}) {
        // A runner of its own keeps the variable out of the shared cli, whose later commands then
        // run without it.
        CliRunner typed(sandbox.path(QStringLiteral("config")));
        typed.environment().insert(QStringLiteral("VELUNOR_NEW_DB_PASSWORD"), refused);
        CliResult r = typed.run({QStringLiteral("set-password"), file});
        EXPECT_EQ(r.exitCode, 1) << refused.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("не изменён"))) << r.err.toStdString();
    }
    EXPECT_TRUE(StateOf(file) == before);

    CliRunner rekey(sandbox.path(QStringLiteral("config")));
    rekey.environment().insert(QStringLiteral("VELUNOR_NEW_DB_PASSWORD"), fresh);
    CliResult r = rekey.run({QStringLiteral("set-password"), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("изменён"))) << r.out.toStdString();
    // The password may not be echoed in the message of success.
    EXPECT_FALSE(r.out.contains(fresh));
    EXPECT_EQ(ConsistentIncomes(file, fresh), incomes);
    // The unchanged count above shows that the data survived; -1 here shows that the old password
    // has stopped working.
    EXPECT_EQ(ConsistentIncomes(file, kPassword), -1);
    EXPECT_TRUE(OwnerOnly(file));
    // Run without --password, as the earlier commands were under the default one, and it must now
    // fail.
    CliResult old = cli.run({QStringLiteral("info"), file});
    EXPECT_EQ(old.exitCode, 1);
    CliResult withNew = cli.run({QStringLiteral("--password"), fresh, QStringLiteral("check"), file});
    EXPECT_EQ(withNew.exitCode, 0) << withNew.out.toStdString() << withNew.err.toStdString();
    // The other file commands work under the new password too.
    const QString copy = sandbox.path(QStringLiteral("copy.vdb"));
    CliResult backup = cli.run({QStringLiteral("--password"), fresh, QStringLiteral("backup"), file, copy});
    EXPECT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_EQ(ConsistentIncomes(copy, fresh), incomes);
}

// Kills the password change after 0, 75, 150 and so on up to 900 ms, 13 rounds in all. After each
// one the file must open with its full count under one password and not under the other.
TEST_F(CliBackupTest, AKilledPasswordChangeLeavesTheFileUnderOneOfTheTwoPasswords) {
    const QString big = generate(QStringLiteral("big.vdb"), 20000);
    const qint64 incomes = ConsistentIncomes(big);
    ASSERT_GT(incomes, 0);
    const QString fresh = QStringLiteral("новый");
    QProcessEnvironment environment = cli.environment();
    environment.insert(QStringLiteral("VELUNOR_NEW_DB_PASSWORD"), fresh);
    int killed = 0;
    for (int delay = 0; delay <= 900; delay += 75) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(TestSupport::BinDir() + QStringLiteral("/velunor-cli"),
                      {QStringLiteral("set-password"), big});
        ASSERT_TRUE(process.waitForStarted());
        QThread::msleep(delay);
        if (process.state() == QProcess::Running) {
            ::kill(pid_t(process.processId()), SIGKILL);
            ++killed;
        }
        ASSERT_TRUE(process.waitForFinished(60000));
        const qint64 underOld = ConsistentIncomes(big);
        const qint64 underNew = ConsistentIncomes(big, fresh);
        // Comparing the two truth values with != accepts exactly one match. Neither would mean a
        // lost or half-converted file, and both would mean that the password no longer matters.
        EXPECT_TRUE((underOld == incomes) != (underNew == incomes))
            << "killed after " << delay << " ms: " << underOld << " / " << underNew;
        // A finished change is undone, so that each round starts under the default password. Here
        // --password gives the present one and the variable the one to go back to; ASSERT stops
        // the test if that fails, as the next round would start from the wrong state.
        if (underNew == incomes) {
            CliRunner back(sandbox.path(QStringLiteral("config")));
            back.environment().insert(QStringLiteral("VELUNOR_NEW_DB_PASSWORD"), kPassword);
            ASSERT_EQ(
                back.run({QStringLiteral("--password"), fresh, QStringLiteral("set-password"), big}).exitCode,
                0);
        }
    }
    EXPECT_GT(killed, 4);
}
