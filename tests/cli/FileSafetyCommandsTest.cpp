// The command line on files it must not change: reading commands, refused commands,
// read-only and damaged files, a copy that holds the write lock, and a killed generation.
#include "CliRunner.h"
#include "TestSupport.h"
#include "core/data/InvariantCheck.h"
#include "core/db/DbConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using TestSupport::CliResult;
using TestSupport::CliRunner;

namespace {

const QString kPassword = QStringLiteral("quintaflo");  // the default database password

using TestSupport::FileState;
using TestSupport::StateOf;

// Each test starts from a generated database of 1500 operations. The usual pattern is to take
// StateOf(file), run commands and compare the state again, so the baseline must be taken after the
// test's own preparation of the file.
class CliFileSafetyTest : public ::testing::Test {
protected:
    CliFileSafetyTest() : cli(sandbox.path(QStringLiteral("config"))) {
        file = sandbox.path(QStringLiteral("home.vdb"));
        CliResult made = cli.run(
            {QStringLiteral("generate"), file, QStringLiteral("--operations"), QStringLiteral("1500")});
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    }

    // Puts the database path right after the command name, so {"recalc"} becomes recalc followed
    // by the path. The list must therefore begin with a command; it is taken by value, and the
    // caller's copy stays as it was for use in messages.
    CliResult run(QStringList args) {
        args.insert(1, file);
        return cli.run(args);
    }

    // The reading commands, each with what its output must show.
    static std::vector<std::pair<QStringList, QString>> readingCommands() {
        // Only a fragment of the output is given, because the amounts in balances depend on the
        // generated data.
        return {{{"info"}, "version\t1.3.2"},
                {{"balances"}, "TOTAL\t"},
                {{"balances", "--from", "2010-01-01", "--to", "2012-12-31", "--exact"}, "TOTAL\t"},
                {{"check"}, "ok\n"}};
    }

    // Looks at the file from inside the test process, without the command line; an empty list
    // means that no rule is broken. It needs the default password.
    void expectConsistent() {
        DbConnection c;
        c.open(file, kPassword);
        EXPECT_EQ(InvariantCheck::Run(c), QStringList());
    }

    TestSupport::Sandbox sandbox;
    CliRunner cli;
    QString file;
};

}  // namespace

TEST_F(CliFileSafetyTest, ReadingAndRefusedCommandsLeaveTheFileUnchanged) {
    const FileState before = StateOf(file);
    for (const auto& [args, shows] : readingCommands()) {
        CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(shows)) << r.out.toStdString();
        // Compared after each command and not once at the end, so that a failure names the command
        // that changed the file.
        EXPECT_TRUE(StateOf(file) == before) << args.join(' ').toStdString();
    }
    // Refused by the rules after opening: no such account, category or row.
    const QList<QStringList> refused = {
        {"add-income", "--account", "999", "--article", "1", "--amount", "10"},
        {"transfer", "--from", "998", "--to", "999", "--amount", "10"},
        {"delete", "--income", "99999999"},
        {"set-main-currency", "XXX"},
    };
    for (const QStringList& args : refused) {
        CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << args.join(' ').toStdString();
        EXPECT_TRUE(StateOf(file) == before) << args.join(' ').toStdString();
    }
}

TEST_F(CliFileSafetyTest, OptionsAreCheckedBeforeTheFileIsOpened) {
    // The file does not exist: a command that tried to open it would say so instead.
    const QString missing = sandbox.path(QStringLiteral("missing.vdb"));
    // These lists already contain the path of the missing file, so they go to cli.run directly;
    // the run helper would insert the fixture's database as well.
    struct Case {
        QStringList args;
        QString says;
    } cases[] = {
        {{"add-income", missing, "--account", "1", "--article", "1", "--amount", "12,5"}, "--amount"},
        {{"add-expense", missing, "--account", "1", "--article", "x", "--amount", "1"}, "--article"},
        {{"add-income", missing, "--article", "1", "--amount", "1"}, "--account"},
        {{"transfer", missing, "--from", "1", "--amount", "1"}, "--to"},
        {{"exchange", missing, "--from", "1", "--to", "2", "--amount", "1"}, "--rate"},
        {{"exchange", missing, "--from", "1", "--to", "2", "--amount", "1", "--rate", "abc"}, "--rate"},
        {{"debt", missing, "--kind", "stolen", "--account", "1", "--amount", "1"}, "--kind"},
        {{"delete", missing}, "--income"},
        {{"delete", missing, "--income", "-5"}, "--income"},
        {{"balances", missing, "--from", "01.02.2024"}, "--from"},
        {{"balances", missing, "--user", "x"}, "--user"},
        {{"set-main-currency", missing}, "CODE"},
        {{"generate", missing}, "--operations"},
        {{"download-rates", missing, "--url", " "}, "--url"},
    };
    for (const Case& k : cases) {
        CliResult r = cli.run(k.args);
        EXPECT_EQ(r.exitCode, 1) << k.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(k.says)) << k.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("Не удалось открыть"))) << r.err.toStdString();
        // Matters above all for generate, whose job is to create a file under that name: without
        // --operations it must stop before doing so.
        EXPECT_FALSE(QFileInfo::exists(missing)) << k.args.join(' ').toStdString();
    }
}

TEST_F(CliFileSafetyTest, ReadsWhileAnotherCopyHoldsTheWriteLock) {
    QProcess holder;
    // A separate helper process takes the lock, so the commands meet it as they would meet another
    // running copy of the program.
    holder.start(TestSupport::BinDir() + QStringLiteral("/db_writer"),
                 {QStringLiteral("hold"), file, kPassword});
    ASSERT_TRUE(holder.waitForReadyRead(60000)) << holder.readAllStandardError().toStdString();
    // Waiting for this line makes sure that the lock is held before any command runs; otherwise
    // the commands might finish too early and prove nothing.
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("holding"));
    // Taken once the helper has reported, so that whatever it did to get the lock belongs to the
    // baseline.
    const FileState held = StateOf(file);
    for (const auto& [args, shows] : readingCommands()) {
        CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(shows)) << r.out.toStdString();
    }
    // Must come before the helper is released, since its own ending could change the file.
    EXPECT_TRUE(StateOf(file) == held);
    // Closing its standard input is the only signal the helper gets to finish. It is then given up
    // to 60 seconds and must exit by itself with code 0.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(60000));
    EXPECT_EQ(holder.exitCode(), 0) << holder.readAllStandardError().toStdString();
    expectConsistent();
}

TEST_F(CliFileSafetyTest, AReadOnlyFileIsReadAndItsChangesRefused) {
    // setPermissions replaces the whole set, so naming only the read bits removes the write bits.
    ASSERT_TRUE(QFile::setPermissions(
        file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // No write bit at all (the super-user could still write, so the bits decide).
    ASSERT_FALSE(QFileInfo(file).permissions() &
                 (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    const FileState before = StateOf(file);
    for (const auto& [args, shows] : readingCommands()) {
        CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(shows)) << r.out.toStdString();
    }
    const QList<QStringList> changes = {
        {"add-income", "--account", "1", "--article", "1", "--amount", "10"},
        {"recalc"},
        {"set-main-currency", "USD"},
    };
    for (const QStringList& args : changes) {
        CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        // The message has to mention that the file is read-only; failing for some other reason,
        // such as an unknown category, is not enough.
        EXPECT_TRUE(r.err.contains(QStringLiteral("только для чтения")))
            << args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    EXPECT_TRUE(StateOf(file) == before);
    // Writable again, the file opens as before: nothing was left beside it.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    CliResult check = run({"check"});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
}

TEST_F(CliFileSafetyTest, ADamagedFileIsReportedAndNeverWritten) {
    QByteArray bytes = TestSupport::ReadAll(file);
    // Counts whole blocks of 4096 bytes. Requiring more than four keeps the damage in the middle
    // of the file, well away from the first block.
    const qsizetype pages = bytes.size() / 4096;
    ASSERT_GT(pages, 4);
    // With 100 blocks this is 50 * 4096 + 300 = 205100, so bytes 205100 to 205131 are altered.
    const qsizetype at = (pages / 2) * 4096 + 300;
    // XOR with a non-zero value changes each of the 32 bytes whatever it held before, while
    // writing a constant could leave some as they were. The file keeps its length.
    for (qsizetype i = at; i < at + 32; ++i)
        bytes[i] = char(bytes[i] ^ 0x5a);
    TestSupport::WriteAll(file, bytes);
    // Taken after the damage, so the last comparison covers only what the three commands below do.
    const FileState before = StateOf(file);

    CliResult info = run({"info"});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_TRUE(info.err.contains(QStringLiteral("повреждён"))) << info.err.toStdString();
    // Besides naming the damage, the message must point the user to the restore action.
    EXPECT_TRUE(info.err.contains(QStringLiteral("Восстановить БД"))) << info.err.toStdString();
    CliResult added = run({"add-income", "--account", "1", "--article", "1", "--amount", "10"});
    EXPECT_EQ(added.exitCode, 1);
    EXPECT_TRUE(added.err.contains(QStringLiteral("повреждён"))) << added.err.toStdString();
    CliResult check = run({"check"});
    EXPECT_EQ(check.exitCode, 1);
    // check reports damage on both streams: a "damaged: " line on standard output, where its
    // findings go, and the usual message on standard error.
    EXPECT_TRUE(check.out.startsWith(QStringLiteral("damaged: "))) << check.out.toStdString();
    EXPECT_FALSE(check.out.contains(QStringLiteral("ok\n")));
    EXPECT_TRUE(check.err.contains(QStringLiteral("повреждён"))) << check.err.toStdString();
    EXPECT_TRUE(StateOf(file) == before);
}

TEST_F(CliFileSafetyTest, NewFilesAreOwnerOnly) {
    const QString created = sandbox.path(QStringLiteral("created.vdb"));
    ASSERT_EQ(cli.run({QStringLiteral("create"), created}).exitCode, 0);
    // One file was made by generate and the other by create, so both ways of making a database are
    // covered.
    for (const QString& f : {file, created}) {
        const QFileDevice::Permissions p = QFileInfo(f).permissions();
        EXPECT_TRUE(p & QFileDevice::WriteOwner) << f.toStdString();
        // The mask is non-zero as soon as one of the four group or other bits is set, so a single
        // extra permission fails the test.
        EXPECT_FALSE(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                          QFileDevice::WriteOther))
            << f.toStdString();
    }
}

TEST_F(CliFileSafetyTest, AKilledGenerationLeavesNothingUnderTheName) {
    const QString target = sandbox.path(QStringLiteral("big.vdb"));
    // Started directly and not through cli.run, because the test has to act while the program is
    // still working. It gets the same environment that cli uses.
    QProcess generate;
    QProcessEnvironment environment = cli.environment();
    generate.setProcessEnvironment(environment);
    generate.start(
        TestSupport::BinDir() + QStringLiteral("/velunor-cli"),
        {QStringLiteral("generate"), target, QStringLiteral("--operations"), QStringLiteral("5000000")});
    ASSERT_TRUE(generate.waitForStarted());
    // Waits until the file being built has grown past its empty schema, then kills.
    const QDir folder(sandbox.path(QString()));
    QString building;
    // Polls up to 6000 times with 10 ms pauses, about a minute. The loop also ends if the program
    // exits early; building then stays empty and the assertion below fails.
    for (int i = 0; i < 6000 && generate.state() == QProcess::Running; ++i) {
        // Names starting with a dot are listed only with QDir::Hidden. The pattern also matches a
        // "-wal" companion, but entryList sorts by name, so the shorter name of the database
        // itself comes first.
        const QStringList found =
            folder.entryList({QStringLiteral(".big.vdb.*")}, QDir::Files | QDir::Hidden);
        // A size above zero and SQLite's write-ahead log beside the file show that writing has
        // begun, so the kill lands in the middle of the work.
        if (!found.isEmpty() && QFileInfo(folder.filePath(found.first())).size() > 0 &&
            QFileInfo::exists(folder.filePath(found.first()) + QStringLiteral("-wal"))) {
            building = found.first();
            break;
        }
        QThread::msleep(10);
    }
    ASSERT_FALSE(building.isEmpty()) << "the file was not built under a temporary name";
    EXPECT_FALSE(QFileInfo::exists(target));
    ::kill(pid_t(generate.processId()), SIGKILL);
    // SIGKILL cannot be caught, so the generator has no chance to clean up. Waiting for its end
    // makes sure that it can no longer create the target when the name is looked up below.
    ASSERT_TRUE(generate.waitForFinished(60000));
    EXPECT_FALSE(QFileInfo::exists(target));

    // The name is free: a new database is created under it and is whole.
    CliResult created = cli.run({QStringLiteral("create"), target});
    // create refuses an existing file, so its success also shows that the killed run left nothing
    // in the way.
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    CliResult check = cli.run({QStringLiteral("check"), target});
    // Both streams are printed on failure, because check lists violations on standard output and
    // errors on standard error.
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
}
