/*
 * Checks how TdmDataManager creates, opens, upgrades and refuses database files. Most tests put a
 * file in the sandbox, point a TVariables at it, call OpenDatabase and then look at the result
 * through the module's connection or a separate raw DbConnection, which runs no upgrade.
 * InvariantCheck::Run serves as the common test of consistent data, an empty list meaning no
 * complaint. Upgrade scripts are found through the application path, so a test can swap in a
 * broken copy, or a path without scripts to prove that none was needed.
 */
#include "TestSupport.h"
#include "core/app/ConnectionString.h"
#include "core/data/BuiltinArticles.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbError.h"
#include "core/support/TMessageSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using TestSupport::Sandbox;

namespace {

using TestSupport::CollectingSink;

// Copies the installation data into the sandbox so that a test may break a script.
QString CopyInstallationData(Sandbox& sandbox) {
    // The trailing slash is needed: the path is joined directly with names such as
    // data/sql/createDB.sqls, here and in the tests.
    QString root = sandbox.path(QStringLiteral("app")) + QLatin1Char('/');
    for (const QString& sub : {QStringLiteral("data/sql"), QStringLiteral("data/profiles")}) {
        QDir().mkpath(root + sub);
        QDir source(TestSupport::BinDir() + QLatin1Char('/') + sub);
        // Takes the files directly inside each directory, without descending. QFile::copy does not
        // overwrite, so the copy has to come before a test writes its broken script over one of
        // the files.
        for (const QString& f : source.entryList(QDir::Files))
            QFile::copy(source.filePath(f), root + sub + QLatin1Char('/') + f);
    }
    return root;
}

class DataManagerTest : public ::testing::Test {
protected:
    TVariables& vars() { return sandbox.variables(); }

    QString createDatabase(const QString& name = QStringLiteral("home.vdb")) {
        QString file = sandbox.path(name);
        TdmDataManager dm(vars());
        // A non-fatal check, because GoogleTest allows the ASSERT macros only in functions
        // returning void. On failure the path is still returned and the caller's opening fails in
        // its turn.
        EXPECT_TRUE(dm.CreateDatabase(MakeCreateConnectionString(file, vars().DBPassword())));
        return file;
    }

    // Opens a file through the data module as the given user.
    std::unique_ptr<TdmDataManager> open(const QString& file, qint64 userId = 1) {
        // The file name and the user have to be set first, as OpenDatabase takes no arguments and
        // works from these variables. The caller owns the module; a test that ignores the result
        // destroys it at once, while the version and the rights stay readable in vars().
        vars().SetDBName(file);
        TestSupport::SetSessionUserId(vars().Session(), userId);
        auto dm = std::make_unique<TdmDataManager>(vars());
        dm->OpenDatabase();
        return dm;
    }

    // Counts the rows of each table under its upper-case name, so that files whose tables are
    // spelled in different case can be compared key by key.
    static QMap<QString, qint64> rowCounts(DbConnection& c) {
        QMap<QString, qint64> counts;
        for (const QString& t : c.tableNames())
            counts[t.toUpper()] = c.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(t)).toLongLong();
        return counts;
    }

    Sandbox sandbox;
};

}  // namespace

TEST_F(DataManagerTest, CreatesACompleteDatabaseAtTheCurrentVersion) {
    QString file = createDatabase();
    auto dm = open(file);
    DbConnection& c = dm->Connection();
    EXPECT_EQ(vars().DBVersion(), QStringLiteral("1.3.2"));
    for (const char* table : {"ACCOUNTS", "INCOMINGS", "OUTCOMINGS", "INCOMINGS_REFERENCE",
                              "OUTCOMINGS_REFERENCE", "TRANSFERS", "ARTICLES", "ITEMS", "CONTRACTORS",
                              "MEASURES", "CURRENCIES", "USERS", "META", "REP_ARTICLES", "CURR_EX_RATES"})
        EXPECT_TRUE(c.hasTable(QString::fromLatin1(table))) << table;
    // Preparing is enough here: SQLite resolves a view's tables and columns when it compiles the
    // statement, so a view over a missing column fails without a row being read.
    for (const char* view :
         {"ACCOUNTS_V", "INCOMINGS_V", "OUTCOMINGS_V", "INCOMINGS_REFERENCE_V", "OUTCOMINGS_REFERENCE_V"})
        EXPECT_NO_THROW(c.prepare(QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(view)))) << view;

    for (const QString& uid :
         {BuiltinArticles::kIncomingsRoot, BuiltinArticles::kOutcomingsRoot, BuiltinArticles::kSpecialRoot,
          BuiltinArticles::kTransfer, BuiltinArticles::kExchange, BuiltinArticles::kDebtIncoming,
          BuiltinArticles::kDebtOutcoming, BuiltinArticles::kRetDebtIncoming,
          BuiltinArticles::kRetDebtOutcoming}) {
        // A count of exactly 1 catches a duplicated category as well as a missing one.
        DbStatement q = c.prepare(QStringLiteral("SELECT COUNT(*) FROM ARTICLES WHERE UID = :UID"));
        q.bindText(QStringLiteral("UID"), uid);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.int64(0), 1) << uid.toStdString();
    }
    // Roots are groups without parents, of their own operation kind.
    EXPECT_EQ(
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES WHERE PARENT_ID IS NULL AND IS_GROUP = 1"))
            .toLongLong(),
        3);
    // The default profile gives a household something to start with; categories without a
    // uid in the profile carry none.
    EXPECT_GT(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES WHERE OP_TYPE = 2 AND UID IS NULL"))
                  .toLongLong(),
              10);
    EXPECT_GT(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES A JOIN ARTICLES P ON A.PARENT_ID = P.ID "
                                      "WHERE P.UID IS NULL"))
                  .toLongLong(),
              0);

    EXPECT_EQ(c.scalar(QStringLiteral("SELECT NAME FROM USERS WHERE ID = 1 AND IS_ADMIN = 1")).toString(),
              "admin");
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT CODE FROM CURRENCIES WHERE MAIN = 1")).toString(), "RUB");
    // An id of 0 would mean that the category was not found, which opening itself tolerates.
    EXPECT_NE(dm->DebtIncomingArticleId(), 0);
    EXPECT_NE(dm->DebtOutcomingArticleId(), 0);
    EXPECT_NE(dm->RetDebtIncomingArticleId(), 0);
    EXPECT_NE(dm->RetDebtOutcomingArticleId(), 0);
    EXPECT_EQ(InvariantCheck::Run(c), QStringList());
    EXPECT_EQ(dm->GetDataSource(), file);
    EXPECT_EQ(dm->GetProvider(), QStringLiteral("SQLCipher"));
}

TEST_F(DataManagerTest, CreationRefusesAnExistingFileAndReportsFailures) {
    CollectingSink sink;
    QString file = sandbox.path(QStringLiteral("taken.vdb"));
    TestSupport::WriteAll(file, "precious data");
    TdmDataManager dm(vars());
    // Creation reports failure by returning false and sending a message to the sink; the file
    // already there must keep its bytes.
    EXPECT_FALSE(dm.CreateDatabase(MakeCreateConnectionString(file, QStringLiteral("pw"))));
    EXPECT_EQ(TestSupport::ReadAll(file), QByteArray("precious data"));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages.first(), QStringLiteral("Ошибка при создании базы данных."));
    EXPECT_EQ(sink.captions.first(), QStringLiteral("Ошибка"));

    // A creation script that fails: the message is shown and no half-made schema remains.
    TVariablesPaths paths = sandbox.variablesPaths();
    paths.appPath = CopyInstallationData(sandbox);
    // A line holding just a slash ends a statement. The first statement is valid and the second is
    // not, so the failure comes when a table has already been made and there is something to clean
    // up.
    TestSupport::WriteAll(paths.appPath + "data/sql/createDB.sqls", "CREATE TABLE A (X)\n/\nNONSENSE\n/\n");
    TVariables broken(paths);
    broken.DiscardRecentList();
    TdmDataManager brokenDm(broken);
    QString second = sandbox.path(QStringLiteral("second.vdb"));
    EXPECT_FALSE(brokenDm.CreateDatabase(MakeCreateConnectionString(second, QStringLiteral("pw"))));
    // One message came from the existing file and one from this script, so the count is 2.
    EXPECT_EQ(sink.messages.size(), 2);
    // Nothing at all is left under the name (nor beside it), so it can be created later.
    EXPECT_FALSE(QFileInfo::exists(second));
    // The pattern also catches companions with a prefix or suffix, such as a -wal or -journal
    // file, and the Hidden flag those starting with a dot.
    EXPECT_EQ(
        QDir(sandbox.path(QString())).entryList({QStringLiteral("*second*")}, QDir::Files | QDir::Hidden),
        QStringList());
}

TEST_F(DataManagerTest, OpensNothingWithoutAFileName) {
    vars().SetDBName(QString());
    // With no file chosen, opening does nothing and is not an error; callers have to ask IsOpen.
    TdmDataManager dm(vars());
    EXPECT_NO_THROW(dm.OpenDatabase());
    EXPECT_FALSE(dm.IsOpen());
    EXPECT_TRUE(vars().DBVersion().isEmpty());
}

TEST_F(DataManagerTest, UpgradesOlderFilesKeepingEveryRow) {
    struct Case {
        // One file without a version table and one that carries a four-part version, so both ways
        // of telling the age of a file are taken.
        const char* fixture;
        const char* versionBefore;  // null: the file has no META
    } cases[] = {{"v1_1_4.vdb", nullptr}, {"v1_2.vdb", "1.2.0.0"}};
    for (const Case& k : cases) {
        QString file = sandbox.copyFixture(QString::fromLatin1(k.fixture));
        QMap<QString, qint64> before;
        {
            // Reads the old file without upgrading it. The block closes this connection before the
            // data module opens the same file.
            DbConnection raw;
            raw.open(file, vars().DBPassword());
            before = rowCounts(raw);
            if (k.versionBefore) {
                EXPECT_EQ(
                    raw.scalar("SELECT PARAM_VALUE FROM META WHERE PARAM_NAME = 'DBVERSION'").toString(),
                    QString::fromLatin1(k.versionBefore));
            } else {
                EXPECT_FALSE(raw.hasTable("META"));
            }
        }
        auto dm = open(file);
        DbConnection& c = dm->Connection();
        EXPECT_EQ(vars().DBVersion(), QStringLiteral("1.3.2")) << k.fixture;
        EXPECT_EQ(c.scalar("SELECT PARAM_VALUE FROM META WHERE PARAM_NAME = 'DBVERSION'").toString(),
                  "1.3.2");
        QMap<QString, qint64> after = rowCounts(c);
        // Walks the tables of the old file, so tables added by the upgrade are not compared. A
        // table that vanished counts as 0 and fails if it had rows. META and SQLITE_SEQUENCE are
        // left out because the upgrade itself may change their rows.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.key() == QLatin1String("ARTICLES")) {
                EXPECT_GE(after.value(it.key()), it.value())
                    << k.fixture;  // built-in categories may be added
            } else if (it.key() != QLatin1String("META") && it.key() != QLatin1String("SQLITE_SEQUENCE")) {
                EXPECT_EQ(after.value(it.key()), it.value()) << k.fixture << " " << it.key().toStdString();
            }
        }
        EXPECT_NE(dm->DebtIncomingArticleId(), 0) << k.fixture;
        EXPECT_EQ(InvariantCheck::Run(c), QStringList()) << k.fixture;
        EXPECT_EQ(c.scalar("PRAGMA foreign_key_check").isValid(), false) << k.fixture;
        // Closes the upgraded file before a second module opens it.
        dm.reset();

        // Opening it again runs no script: the scripts may even be gone.
        TVariablesPaths paths = sandbox.variablesPaths();
        // The directory is not created here, so a script looked up under it would not be found and
        // the opening would throw.
        paths.appPath = sandbox.path(QStringLiteral("empty-app/"));
        TVariables noScripts(paths);
        noScripts.DiscardRecentList();
        noScripts.SetDBName(file);
        TdmDataManager again(noScripts);
        EXPECT_NO_THROW(again.OpenDatabase()) << k.fixture;
        EXPECT_EQ(noScripts.DBVersion(), QStringLiteral("1.3.2"));
    }
}

// The splash window says which version an old file is being brought to, step by step; a
// current file is opened without a word of it.
TEST_F(DataManagerTest, SaysEachUpgradeStepBeforeItRuns) {
    const QString file = sandbox.copyFixture(QStringLiteral("v1_2.vdb"));
    // Both rounds use the same file. The first takes it from 1.2 through three steps; the second
    // finds it at 1.3.2 and must report none.
    for (const QStringList& expected : {QStringList{"1.3", "1.3.1", "1.3.2"}, QStringList()}) {
        vars().SetDBName(file);
        TdmDataManager dm(vars());
        QStringList steps;
        // Connected before OpenDatabase, since the signal is sent while that call is running.
        QObject::connect(&dm, &TdmDataManager::UpgradeStarted,
                         [&steps](const QString& version) { steps << version; });
        dm.OpenDatabase();
        EXPECT_EQ(steps, expected);
    }
}

// Every version opening upgrades is one a restore accepts; others are refused.
TEST(DataManagerVersions, KnownVersionsAreThoseOpeningUpgrades) {
    // clang-format off
    const struct { const char* version; bool known; } cases[] = {
        {"1.1.4", true}, {"1.2", true}, {"1.3", true}, {"1.3.1", true}, {"1.3.2", true},
        {"1.4", false}, {"1.3.0.0", false}, {"", false},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(TdmDataManager::IsKnownVersion(QString::fromLatin1(c.version)), c.known) << c.version;
    // Ties the table above to the constant: raising the current version without making it known
    // fails here.
    EXPECT_TRUE(TdmDataManager::IsKnownVersion(TdmDataManager::kCurrentVersion));
}

TEST_F(DataManagerTest, AFailedUpgradeStopsAtTheLastVersionReached) {
    TVariablesPaths paths = sandbox.variablesPaths();
    paths.appPath = CopyInstallationData(sandbox);
    // A script is named after the version it starts from. The 1.1.4 file therefore passes its own
    // script, reaches 1.2 and fails in this one, whose first statement succeeds before the second
    // breaks.
    TestSupport::WriteAll(
        paths.appPath + "data/sql/updateDB.1.2.sql",
        "CREATE TABLE HALF_DONE (X)\n/\nALTER TABLE NO_SUCH_TABLE ADD COLUMN Y INTEGER\n/\n");
    TVariables variables(paths);
    variables.DiscardRecentList();
    QString file = sandbox.copyFixture(QStringLiteral("v1_1_4.vdb"));
    variables.SetDBName(file);
    TdmDataManager dm(variables);
    try {
        dm.OpenDatabase();
        FAIL() << "the broken upgrade was not reported";
    } catch (const DbError& e) {
        // The message for the user names the version, while the engine's own text, naming the
        // table, is kept apart in engineMessage.
        EXPECT_TRUE(e.userMessage().contains(QStringLiteral("1.2"))) << e.userMessage().toStdString();
        EXPECT_TRUE(e.engineMessage().contains(QStringLiteral("NO_SUCH_TABLE")));
    }
    EXPECT_FALSE(dm.IsOpen());
    // Each step stands by itself: the one to 1.2 is kept together with its version row, and the
    // failed one is undone as a whole, including the HALF_DONE table it had already created.
    EXPECT_EQ(variables.DBVersion(), QStringLiteral("1.2"));
    DbConnection raw;
    raw.open(file, variables.DBPassword());
    EXPECT_EQ(raw.scalar("SELECT PARAM_VALUE FROM META WHERE PARAM_NAME = 'DBVERSION'").toString(), "1.2");
    EXPECT_FALSE(raw.hasTable("HALF_DONE"));
}

namespace {

// The schema of a table as "name type" of each column, and the names of its indexes.
QStringList SchemaOf(DbConnection& c, const QString& table) {
    QStringList schema;
    DbStatement columns = c.prepare(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    while (columns.next())
        schema << columns.text(1) + QLatin1Char(' ') + columns.text(2);
    QStringList indexes;
    DbStatement list = c.prepare(QStringLiteral("PRAGMA index_list(\"%1\")").arg(table));
    // Indexes named sqlite_ are those SQLite makes itself for UNIQUE and PRIMARY KEY constraints,
    // so they are not compared by name.
    while (list.next())
        if (!list.text(1).startsWith(QLatin1String("sqlite_")))
            indexes << list.text(1);
    // Index names are sorted because their listing follows the way they were created, which
    // differs between an upgraded file and a new one. Columns stay unsorted, so their order is
    // part of the comparison.
    indexes.sort();
    return schema + indexes;
}

}  // namespace

TEST_F(DataManagerTest, AnUpgradedFileKeepsBankIdsAsANewOneDoes) {
    // A 1.2 file brought only to 1.3: the next script is broken in this copy of the data.
    TVariablesPaths paths = sandbox.variablesPaths();
    paths.appPath = CopyInstallationData(sandbox);
    // The script leading away from 1.3 fails, so the file stops there. This yields a genuine 1.3
    // file without keeping one as a fixture.
    TestSupport::WriteAll(
        paths.appPath + "data/sql/updateDB.1.3.sql",
        "CREATE TABLE HALF_DONE (X)\n/\nALTER TABLE NO_SUCH_TABLE ADD COLUMN Y INTEGER\n/\n");
    const QString file = sandbox.copyFixture(QStringLiteral("v1_2.vdb"));
    {
        TVariables variables(paths);
        variables.DiscardRecentList();
        variables.SetDBName(file);
        TdmDataManager dm(variables);
        EXPECT_THROW(dm.OpenDatabase(), DbError);
        EXPECT_EQ(variables.DBVersion(), QStringLiteral("1.3"));
    }
    QMap<QString, qint64> before;
    {
        DbConnection raw;
        raw.open(file, vars().DBPassword());
        EXPECT_EQ(raw.scalar("SELECT PARAM_VALUE FROM META WHERE PARAM_NAME = 'DBVERSION'").toString(),
                  "1.3");
        EXPECT_FALSE(raw.hasTable("HALF_DONE"));
        // IMPORT_RULES must still be missing at 1.3; otherwise the comparison further down would
        // not show that the later steps add it.
        EXPECT_FALSE(raw.hasTable("IMPORT_RULES"));
        before = rowCounts(raw);
    }

    // vars() points at the intact scripts, so this opening picks up at 1.3 and goes on to 1.3.2.
    auto dm = open(file);
    DbConnection& c = dm->Connection();
    EXPECT_EQ(vars().DBVersion(), QStringLiteral("1.3.2"));
    EXPECT_EQ(c.scalar("SELECT PARAM_VALUE FROM META WHERE PARAM_NAME = 'DBVERSION'").toString(), "1.3.2");
    QMap<QString, qint64> after = rowCounts(c);
    // Stricter than the test of older files: from 1.3 on, each table that existed must keep its
    // exact count, ARTICLES and META included.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    // Rows from before the upgrade get no bank id; the new column stays null for them.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM INCOMINGS WHERE BANK_ID IS NOT NULL").toLongLong(), 0);
    EXPECT_EQ(InvariantCheck::Run(c), QStringList());

    // The upgraded tables are those of a new file, column for column and index for index.
    const QString fresh = createDatabase(QStringLiteral("fresh.vdb"));
    DbConnection created;
    created.open(fresh, vars().DBPassword());
    for (const char* table : {"INCOMINGS", "OUTCOMINGS", "IMPORT_RULES", "IMPORT_MAPPINGS"}) {
        const QStringList upgraded = SchemaOf(c, QString::fromLatin1(table));
        // Guards the next line, where two absent tables would pass as equal.
        EXPECT_FALSE(upgraded.isEmpty()) << table;
        EXPECT_EQ(upgraded, SchemaOf(created, QString::fromLatin1(table))) << table;
    }
    EXPECT_EQ(created.scalar("SELECT PARAM_VALUE FROM META WHERE PARAM_NAME = 'DBVERSION'").toString(),
              "1.3.2");
}

TEST_F(DataManagerTest, RefusesFilesThatAreNotOursWithoutTouchingThem) {
    // A database of another program, encrypted with the same password.
    QString foreign = sandbox.path(QStringLiteral("foreign.vdb"));
    {
        DbConnection c;
        c.open(foreign, vars().DBPassword(), DbConnection::OpenMode::Create);
        c.execute("CREATE TABLE CONTACTS (NAME TEXT)");
    }
    // Done after the block has closed the connection, so that the database file stands alone in
    // the directory when the listings are compared.
    QFile::remove(foreign + "-wal");
    QFile::remove(foreign + "-shm");
    // A plain, unencrypted SQLite file.
    QString plain = sandbox.path(QStringLiteral("plain.db"));
    {
        DbConnection c;
        c.open(plain, QString(), DbConnection::OpenMode::Create);
        // The table bears the name of one of ours, yet that alone must not make the file count as
        // our database.
        c.execute("CREATE TABLE ACCOUNTS (ID INTEGER)");
    }
    QFile::remove(plain + "-wal");
    QFile::remove(plain + "-shm");
    QString text = sandbox.path(QStringLiteral("notes.vdb"));
    // The line takes 67 bytes in UTF-8, so 200 copies make 13400 bytes: the file is refused for
    // what it holds and not for being too short to read.
    TestSupport::WriteAll(text, QByteArray("Это не база данных, а список покупок.\n").repeated(200));
    QString empty = sandbox.path(QStringLiteral("empty.vdb"));
    TestSupport::WriteAll(empty, QByteArray());
    QString good = createDatabase(QStringLiteral("good.vdb"));
    {
        // Settle the file so that only the wrong password decides.
        auto dm = open(good);
    }

    // The kinds separate three situations: the file cannot be opened, its content cannot be read
    // as a database with this password, or it can be read but is not ours. A wrong password looks
    // the same as a file of plain text. An empty file belongs to the last group, as SQLite takes
    // it for a database without tables.
    struct Case {
        QString file;
        QString password;
        DbError::Kind kind;
    } cases[] = {
        {foreign, vars().DBPassword(), DbError::Kind::NotOurDatabase},
        {plain, vars().DBPassword(), DbError::Kind::NotOurDatabase},
        {text, vars().DBPassword(), DbError::Kind::NotADatabase},
        {empty, vars().DBPassword(), DbError::Kind::NotOurDatabase},
        {good, QStringLiteral("wrong password"), DbError::Kind::NotADatabase},
        {sandbox.path(QStringLiteral("missing.vdb")), vars().DBPassword(), DbError::Kind::CannotOpen},
    };
    for (const Case& k : cases) {
        QByteArray bytes = TestSupport::ReadAll(k.file);
        // Listed anew for each case, to show that a refused opening leaves no companion file
        // behind and does not create the missing one.
        QStringList neighbours = QDir(sandbox.path(QString())).entryList(QDir::Files);
        DbConnection c;
        try {
            TdmDataManager::OpenOwnDatabase(c, k.file, k.password);
            ADD_FAILURE() << "opened " << k.file.toStdString();
        } catch (const DbError& e) {
            // Compared as integers so that a failure prints readable numbers.
            EXPECT_EQ(int(e.kind()), int(k.kind)) << k.file.toStdString();
            EXPECT_FALSE(e.userMessage().isEmpty());
        }
        // The connection belongs to the caller, so a refusal has to close it again before
        // throwing.
        EXPECT_FALSE(c.isOpen());
        EXPECT_EQ(TestSupport::ReadAll(k.file), bytes) << k.file.toStdString();
        EXPECT_EQ(QDir(sandbox.path(QString())).entryList(QDir::Files), neighbours) << k.file.toStdString();
    }
}

TEST_F(DataManagerTest, CopiesTheRightsOfTheLoggedInUser) {
    QString file = createDatabase();
    {
        auto dm = open(file);
        // Granted and refused rights are mixed on purpose: reading the wrong column, or giving the
        // same answer for all six, would show up in the checks below.
        dm->Connection().execute(
            "INSERT INTO USERS (ID, NAME, IS_ADMIN, CAN_CREATE_OWN, CAN_MODIFY_OWN, CAN_DELETE_OWN, "
            "CAN_MODIFY_OTH, "
            "CAN_DELETE_OTH, CAN_MODIFY_REF) VALUES (2, 'masha', 0, 1, 0, 1, 1, 0, 0)");
    }
    open(file, 2);
    EXPECT_TRUE(vars().Session().CanCreateOwn());
    EXPECT_FALSE(vars().Session().CanModifyOwn());
    EXPECT_TRUE(vars().Session().CanDeleteOwn());
    EXPECT_TRUE(vars().Session().CanModifyOth());
    EXPECT_FALSE(vars().Session().CanDeleteOth());
    EXPECT_FALSE(vars().Session().CanModifyRef());
    // An unknown user leaves the rights as they were.
    open(file, 99);
    // One right that is refused and one that is granted: resetting them all either way for the
    // unknown user would fail one of the two checks.
    EXPECT_FALSE(vars().Session().CanModifyOwn());
    EXPECT_TRUE(vars().Session().CanModifyOth());
}

TEST_F(DataManagerTest, OpensWithoutDebtCategoriesAndAnswersRecordExists) {
    QString file = createDatabase();
    {
        auto dm = open(file);
        DbConnection& c = dm->Connection();
        // Removes the four debt categories while leaving the transfer, exchange and root ones,
        // which the module is not asked about here.
        DbStatement del = c.prepare("DELETE FROM ARTICLES WHERE UID IN (:A, :B, :C, :D)");
        del.bindText("A", BuiltinArticles::kDebtIncoming).bindText("B", BuiltinArticles::kDebtOutcoming);
        del.bindText("C", BuiltinArticles::kRetDebtIncoming)
            .bindText("D", BuiltinArticles::kRetDebtOutcoming);
        del.exec();
    }
    auto dm = open(file);
    // Opening succeeds and the ids read 0, so code using them has to treat 0 as no category.
    EXPECT_EQ(dm->DebtIncomingArticleId(), 0);
    EXPECT_EQ(dm->RetDebtOutcomingArticleId(), 0);
    EXPECT_TRUE(dm->RecordExists("ID", 1, "USERS"));
    EXPECT_FALSE(dm->RecordExists("ACCOUNT_ID", 1, "INCOMINGS"));
    // The column name becomes part of the SQL text and cannot be bound like the value, so anything
    // that is not a plain name is refused with an error.
    EXPECT_THROW(dm->RecordExists("ID; DROP TABLE USERS", 1, "USERS"), DbError);
}

TEST_F(DataManagerTest, RebuildsRunningTotalsOnOpening) {
    QString file = createDatabase();
    {
        auto dm = open(file);
        DbConnection& c = dm->Connection();
        // The totals 5 and 7 are deliberately wrong, as the account has no operations yet. They
        // are raw units, that is 0.0005 and 0.0007.
        c.execute(
            "INSERT INTO ACCOUNTS (ID, TITLE, CURRENCY_ID, I_BALANCE, O_BALANCE) VALUES (1, 'Кошелёк', 1, 5, "
            "7)");
        qint64 article =
            c.scalar("SELECT ID FROM ARTICLES WHERE OP_TYPE = 2 AND IS_GROUP = 1 LIMIT 1").toLongLong();
        DbStatement ins = c.prepare(
            "INSERT INTO OUTCOMINGS (USER_ID, CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID) "
            "VALUES (1, '2026-01-01 00:00:00', :V, 1, :A)");
        ins.bindMoney("V", *Money::parse("10.25")).bindInt("A", article).exec();
        // Only V is bound again; the article keeps its binding from the first run, as SQLite does
        // not clear bindings when a statement is reset.
        ins.bindMoney("V", *Money::parse("0.0001")).exec();
        // Makes sure the check does see the wrong totals, otherwise its silence after reopening
        // would prove nothing.
        EXPECT_FALSE(InvariantCheck::Run(c).isEmpty());
    }
    auto dm = open(file);
    DbConnection& c = dm->Connection();
    // 102500 units and 1 unit make 102501, so the smallest amount is not lost in the sum.
    EXPECT_EQ(c.scalar("SELECT O_BALANCE FROM ACCOUNTS WHERE ID = 1").value<Money>(),
              *Money::parse("10.2501"));
    // With no incomes at all the total has to become zero and not keep the old 5.
    EXPECT_EQ(c.scalar("SELECT I_BALANCE FROM ACCOUNTS WHERE ID = 1").value<Money>(), Money());
    EXPECT_EQ(InvariantCheck::Run(c), QStringList());
}

namespace {

// One transfer header with its two legs, as stored.
struct TransferRow {
    // Amounts are raw stored units. The zero defaults matter: ReadTransfer returns them when it
    // finds nothing.
    qint64 srcValue = 0, dstValue = 0, outValue = 0, inValue = 0;
    double rate = 0;
    qint64 outCategory = 0, inCategory = 0;  // ARTICLE_ID of the legs
};

TransferRow ReadTransfer(DbConnection& c, qint64 id) {
    // The inner joins require both legs, so a transfer missing its expense or its income yields no
    // row, and the caller gets a TransferRow of zeros.
    DbStatement q = c.prepare(QStringLiteral(
        "SELECT T.SRC_VALUE, T.DST_VALUE, O.CVALUE, I.CVALUE, T.SRC_DST_RATIO, O.ARTICLE_ID, I.ARTICLE_ID "
        "FROM TRANSFERS T JOIN OUTCOMINGS O ON O.TRANSFER_ID = T.ID JOIN INCOMINGS I ON I.TRANSFER_ID = T.ID "
        "WHERE T.ID = :ID"));
    q.bindInt(QStringLiteral("ID"), id);
    TransferRow row;
    if (q.next()) {
        row = {q.int64(0), q.int64(1), q.int64(2), q.int64(3), q.real(4), q.int64(5), q.int64(6)};
        q.reset();
    }
    return row;
}

}  // namespace

TEST_F(DataManagerTest, TransfersBetweenCurrenciesComeOutOfTheUpgradeAsExchanges) {
    struct Case {
        qint64 transfer;
        const QString& category;
        // Written as a quotient of stored units where the rate has to be worked out from the
        // amounts. The scale cancels: 30180000 / 1000000 is 30.18, the same as for 3018 and 100.
        double rate;
    };
    struct Fixture {
        const char* name;
        const char* prepare;  // SQL run on the old file first, or null
        std::vector<Case> cases;
    } fixtures[] = {
        {"v1_1_4.vdb",
         nullptr,
         {
             {1, BuiltinArticles::kTransfer, 1.0},                     // one currency: stays a transfer
             {2, BuiltinArticles::kExchange, 30180000.0 / 1000000.0},  // rate 1 was wrong
             {3, BuiltinArticles::kExchange, 500000.0 / 15100000.0},   // no rate at all
             {4, BuiltinArticles::kExchange, 30.18},  // the typed rate gives the rounded amount
         }},
        // A 1.2 file still holding a transfer between currencies under the transfer category.
        {"v1_2.vdb",
         "UPDATE OUTCOMINGS SET ARTICLE_ID = 4 WHERE TRANSFER_ID = 2; "
         "UPDATE INCOMINGS SET ARTICLE_ID = 4 WHERE TRANSFER_ID = 2; "
         "UPDATE TRANSFERS SET SRC_DST_RATIO = 1 WHERE ID = 2",
         {
             {1, BuiltinArticles::kTransfer, 1.0},
             {2, BuiltinArticles::kExchange, 293300000.0 / 10000000.0},
         }},
    };
    for (const Fixture& f : fixtures) {
        const QString file = sandbox.copyFixture(QString::fromLatin1(f.name));
        std::map<qint64, TransferRow> before;
        {
            DbConnection raw;
            raw.open(file, vars().DBPassword());
            if (f.prepare)
                for (const QString& sql : QString::fromLatin1(f.prepare).split(QLatin1Char(';')))
                    raw.execute(sql);
            // Read after the preparing SQL, so the comparison starts from the state the upgrade
            // will really meet.
            for (const Case& k : f.cases)
                before[k.transfer] = ReadTransfer(raw, k.transfer);
        }
        auto dm = open(file);
        DbConnection& c = dm->Connection();
        for (const Case& k : f.cases) {
            const TransferRow was = before[k.transfer];
            const TransferRow now = ReadTransfer(c, k.transfer);
            const std::string where = std::string(f.name) + " transfer " + std::to_string(k.transfer);
            // A transfer that was not found reads as zeros before and after, and the amount checks
            // would then pass without testing anything.
            ASSERT_NE(was.srcValue, 0) << where;
            DbStatement uid = c.prepare("SELECT UPPER(UID) FROM ARTICLES WHERE ID = :ID");
            // Both legs have to carry the expected category, not just one of them. The statement
            // is reset after each so that it can be bound again.
            for (qint64 article : {now.outCategory, now.inCategory}) {
                uid.bindInt("ID", article);
                EXPECT_TRUE(uid.next()) << where;
                EXPECT_EQ(uid.isNull(0) ? QString() : uid.text(0), k.category) << where;
                uid.reset();
            }
            // Compares within a few units in the last place, since the rate is a quotient such as
            // 500000 / 15100000 that has no exact binary form.
            EXPECT_DOUBLE_EQ(now.rate, k.rate) << where;
            // The amounts stay as they were.
            EXPECT_EQ(now.srcValue, was.srcValue) << where;
            EXPECT_EQ(now.dstValue, was.dstValue) << where;
            EXPECT_EQ(now.outValue, was.outValue) << where;
            EXPECT_EQ(now.inValue, was.inValue) << where;
        }
        EXPECT_EQ(InvariantCheck::Run(c), QStringList()) << f.name;
    }
}

TEST_F(DataManagerTest, VersionRowIsFoundWhateverTheCaseOfItsName) {
    // A file at the current version to start the "already upgraded" cases from.
    const QString current = sandbox.copyFixture(QStringLiteral("v1_2.vdb"), QStringLiteral("current.vdb"));
    // Opening upgrades the copy, and the reset closes it at once, so that QFile::copy below takes
    // a finished file.
    open(current).reset();

    TVariablesPaths noScriptPaths = sandbox.variablesPaths();
    noScriptPaths.appPath = sandbox.path(QStringLiteral("empty-app/"));

    struct Case {
        const char* name;
        const char* version;
        const char* fixture;             // null: the file already at the current version
        const char* extraRow = nullptr;  // a second version row an older program left behind
    } cases[] = {
        {"DBVERSION", "1.1.4", "v1_1_4.vdb"}, {"dbversion", "1.1.4.0", "v1_1_4.vdb"},
        {"DbVersion", "1.2", "v1_2.vdb"},     {"dbversion", "1.2.0.0", "v1_2.vdb"},
        {"DBVersion", "1.2.0.0", "v1_2.vdb"}, {"dbversion", "1.3.2", nullptr},
        {"DbVersion", "1.3.2.0", nullptr},    {"dbversion", "1.2.0.0", nullptr, "1.3.2"},
    };
    int n = 0;
    for (const Case& k : cases) {
        const std::string what = std::string(k.name) + " = " + k.version;
        const QString file = sandbox.path(QStringLiteral("case%1.vdb").arg(++n));
        if (k.fixture) {
            sandbox.copyFixture(QString::fromLatin1(k.fixture), QFileInfo(file).fileName());
        } else {
            ASSERT_TRUE(QFile::copy(current, file));
        }
        {
            DbConnection raw;
            raw.open(file, vars().DBPassword());
            // The 1.1.4 fixture has no such table. Clearing it next leaves exactly the rows this
            // case puts in.
            raw.execute("CREATE TABLE IF NOT EXISTS META ( PARAM_NAME VARCHAR(50), PARAM_VALUE TEXT )");
            raw.execute("DELETE FROM META");
            DbStatement row = raw.prepare("INSERT INTO META (PARAM_NAME, PARAM_VALUE) VALUES (:N, :V)");
            row.bindText("N", QString::fromLatin1(k.name))
                .bindText("V", QString::fromLatin1(k.version))
                .exec();
            if (k.extraRow) {
                // Inserted after the first row and so given a higher rowid, which fixes the order
                // in which the rows are read back at the end.
                DbStatement extra =
                    raw.prepare("INSERT INTO META (PARAM_NAME, PARAM_VALUE) VALUES ('DBVERSION', :V)");
                extra.bindText("V", QString::fromLatin1(k.extraRow)).exec();
            }
        }
        // A file at the current version must open without the scripts; an older one only
        // with the scripts of its own version (the 1.1.4 script fails on a 1.2 file).
        if (k.fixture) {
            auto dm = open(file);
            EXPECT_EQ(vars().DBVersion(), QStringLiteral("1.3.2")) << what;
        }
        // The first round shows that the file opens without scripts, the second that the first
        // round did not spoil it.
        for (int again = 0; again < 2; ++again) {
            TVariables noScripts(noScriptPaths);
            noScripts.DiscardRecentList();
            noScripts.SetDBName(file);
            TdmDataManager dm(noScripts);
            EXPECT_NO_THROW(dm.OpenDatabase()) << what;
            EXPECT_EQ(noScripts.DBVersion(), QStringLiteral("1.3.2")) << what;
        }
        // An upgraded file has its one row set to the new version, under the name it had; a
        // file that was current keeps its rows as they were.
        QStringList expected{QString::fromLatin1(k.name) + QLatin1Char('=') +
                             QString::fromLatin1(k.fixture ? "1.3.2" : k.version)};
        if (k.extraRow)
            expected << QStringLiteral("DBVERSION=") + QString::fromLatin1(k.extraRow);
        QStringList rows;
        DbConnection raw;
        raw.open(file, vars().DBPassword());
        // Reads the table without any filter, so a second version row added by the upgrade under
        // another spelling would be seen.
        DbStatement meta = raw.prepare("SELECT PARAM_NAME || '=' || PARAM_VALUE FROM META ORDER BY ROWID");
        while (meta.next())
            rows << meta.text(0);
        EXPECT_EQ(rows.join(QStringLiteral(" | ")), expected.join(QStringLiteral(" | "))) << what;
    }
}

TEST_F(DataManagerTest, CheckNamesEveryMissingBuiltInCategory) {
    const QString file = createDatabase();
    DbConnection c;
    // Opened directly and not through the data module, so nothing repairs or rebuilds the data
    // between a deletion and the check.
    c.open(file, vars().DBPassword());
    ASSERT_EQ(InvariantCheck::Run(c), QStringList());
    c.execute("PRAGMA foreign_keys = OFF");  // a root goes without its children
    const std::pair<QString, const char*> cases[] = {
        // clang-format off
        {BuiltinArticles::kIncomingsRoot, "root group of incomes"},
        {BuiltinArticles::kOutcomingsRoot, "root group of expenses"},
        {BuiltinArticles::kSpecialRoot, "root group of special operations"},
        {BuiltinArticles::kTransfer, "transfer between accounts"},
        {BuiltinArticles::kExchange, "currency exchange"},
        {BuiltinArticles::kDebtIncoming, "money borrowed"},
        {BuiltinArticles::kDebtOutcoming, "money lent"},
        {BuiltinArticles::kRetDebtIncoming, "repayment of money borrowed"},
        {BuiltinArticles::kRetDebtOutcoming, "return of money lent"},
        // clang-format on
    };
    for (const auto& [uid, title] : cases) {
        // Each removal is rolled back at the end of its round, so the next case starts with all
        // nine categories in place.
        DbTransaction transaction(c);
        DbStatement remove = c.prepare("DELETE FROM ARTICLES WHERE UID = :UID");
        remove.bindText("UID", uid).exec();
        // Confirms that the deletion hit one row; with a mistyped uid the check would rightly find
        // nothing missing.
        ASSERT_EQ(c.changes(), 1) << uid.toStdString();
        // The whole list is compared, so the missing category must give exactly one message, even
        // for a root whose children are left without a parent.
        EXPECT_EQ(InvariantCheck::Run(c),
                  QStringList{
                      QStringLiteral("built-in category %1 (%2) is missing").arg(uid, QLatin1String(title))});
        transaction.rollback();
    }
    // Found whatever the case of the stored identity.
    c.execute(QStringLiteral("UPDATE ARTICLES SET UID = LOWER(UID) WHERE UID IS NOT NULL"));
    EXPECT_EQ(InvariantCheck::Run(c), QStringList());
}
