/*
 * Prepares the database files GUI tests work on and opens them the way the program does. Two
 * template files are built on first use and kept for the run; tests work on copies, so their
 * changes do not reach the templates. A generated household is built anew for its number of
 * operations. The helpers for users open a file by path through a short connection of their own.
 * The classes that open a household set the globals Variables and dmDataManager and clear them at
 * the end.
 */
#include "GuiTestSupport.h"

#include "core/app/ConnectionString.h"
#include "core/app/TVariables.h"
#include "core/data/TDemoDataGenerator.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace GuiTest {

namespace {

QString TemplateDatabase() {
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        TVariablesPaths paths;
        paths.userFile = dir.filePath(QStringLiteral("template.ini"));
        paths.appPath = TestSupport::BinDir() + u'/';
        TVariables variables(paths);
        TdmDataManager creator(variables);
        const QString file = dir.filePath(QStringLiteral("template.vdb"));
        if (!creator.CreateDatabase(MakeCreateConnectionString(file, variables.DBPassword())))
            throw std::runtime_error("cannot create the template database");
        // The path is remembered only after creation succeeded, so a call after a failure tries
        // again. The creator is destroyed with this block, before a caller copies the file.
        path = file;
    }
    return path;
}

void Open(DbConnection& connection, const QString& path) {
    connection.open(path, QStringLiteral("quintaflo"));
}

}  // namespace

// Each character travels as the text of the event with an unknown key code, so letters without a
// key code of their own, such as Cyrillic ones, arrive too.
void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QString HouseholdTemplate() {
    static TestSupport::Sandbox* box = nullptr;
    static QString path;
    if (box)
        return path;
    // The sandbox is held by a static pointer, so its directory outlives this call and the file
    // can be copied later.
    box = new TestSupport::Sandbox;
    path = box->path(QStringLiteral("template.vdb"));
    TVariables& vars = box->variables();
    TdmDataManager maker(vars);
    if (!maker.CreateDatabase(MakeCreateConnectionString(path, vars.DBPassword())))
        throw std::runtime_error("cannot create the template database");
    DbConnection connection;
    TdmDataManager::OpenOwnDatabase(connection, path, vars.DBPassword());
    TDemoDataGenerator::Options options;
    options.operations = 400;
    // A fixed seed makes the generator start from the same state in every run.
    options.seed = 11;
    TDemoDataGenerator::Fill(connection, options);
    // Closed before the path is handed out, so that copies are made of a finished file.
    connection.close();
    return path;
}

void OpenHousehold::SetUp() {
    file = sandbox.path(QStringLiteral("home.vdb"));
    // A failed copy ends SetUp here, and the test body is not run. TearDown still runs and copes
    // with an empty dm.
    ASSERT_TRUE(QFile::copy(HouseholdTemplate(), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    // The globals, the file name and the user are in place before the data module opens the
    // database.
    Variables = &vars();
    vars().SetDBName(file);
    vars().Session().SetUser({1, QStringLiteral("admin"), true});
    dm = std::make_unique<TdmDataManager>(vars());
    dm->OpenDatabase();
    dmDataManager = dm.get();
}

void OpenHousehold::TearDown() {
    dmDataManager = nullptr;
    dm.reset();
    Variables = nullptr;
}

QString MakeDatabase(TestSupport::Sandbox& sandbox, const QString& fileName) {
    const QString target = sandbox.path(fileName);
    // QFile::copy does not overwrite, so a file left under the same name would make it fail.
    QFile::remove(target);
    if (!QFile::copy(TemplateDatabase(), target))
        throw std::runtime_error("cannot copy the template database");
    // The copy takes over the permissions of its source; the owner must be able to write to it.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

void SetUsers(const QString& path, const std::vector<UserRow>& users) {
    DbConnection connection;
    Open(connection, path);
    // Rows elsewhere may refer to the users being deleted. The setting belongs to this connection
    // and ends with it.
    connection.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    connection.execute(QStringLiteral("DELETE FROM USERS"));
    qint64 id = 1;
    for (const UserRow& user : users) {
        DbStatement insert =
            connection.prepare(QStringLiteral("INSERT INTO USERS (ID, NAME, PASSWD, IS_ENCODED, IS_ADMIN) "
                                              "VALUES (:ID, :NAME, :PASSWD, :ENC, :ADM)"));
        // IDs follow the order of the list: the first user gets 1, the second 2. Callers that log
        // in by number rely on this.
        insert.bindInt(QStringLiteral("ID"), id++)
            .bindText(QStringLiteral("NAME"), user.name)
            .bindText(QStringLiteral("PASSWD"), user.passwd)
            .bindBool(QStringLiteral("ENC"), user.encoded)
            .bindBool(QStringLiteral("ADM"), user.admin)
            .exec();
    }
}

void DropUsers(const QString& path) {
    DbConnection connection;
    Open(connection, path);
    connection.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    // Views and tables that refer to USERS go first.
    DbStatement views =
        connection.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'"));
    // The names are collected first, as dropping views changes the very table this SELECT is
    // reading.
    QStringList names;
    while (views.next())
        names.append(views.text(0));
    // Each view is dropped, whether or not it reads USERS.
    for (const QString& name : names)
        connection.execute(QStringLiteral("DROP VIEW \"%1\"").arg(name));
    connection.execute(QStringLiteral("DROP TABLE USERS"));
}

// An unknown name gives an empty text and false, the same as a user stored with an empty,
// unencoded password.
std::pair<QString, bool> StoredPassword(const QString& path, const QString& name) {
    DbConnection connection;
    Open(connection, path);
    DbStatement query =
        connection.prepare(QStringLiteral("SELECT PASSWD, IS_ENCODED FROM USERS WHERE NAME = :NAME"));
    query.bindText(QStringLiteral("NAME"), name);
    if (!query.next())
        return {QString(), false};
    std::pair<QString, bool> result{query.text(0), query.int64(1) != 0};
    query.reset();
    return result;
}

GeneratedHousehold::GeneratedHousehold(qint64 operations) {
    const QString path = sandbox.path(QStringLiteral("household.vdb"));
    TVariables& variables = vars();
    {
        // The inner block ends the maker and its connection before the data module below opens the
        // same file.
        TdmDataManager maker(variables);
        EXPECT_TRUE(maker.CreateDatabase(MakeCreateConnectionString(path, variables.DBPassword())));
        DbConnection connection;
        TdmDataManager::OpenOwnDatabase(connection, path, variables.DBPassword());
        TDemoDataGenerator::Options options;
        options.operations = operations;
        TDemoDataGenerator::Fill(connection, options);
    }
    Variables = &variables;
    variables.SetDBName(path);
    variables.SetUserName(QStringLiteral("admin"));
    variables.Session().SetUser({1, QStringLiteral("admin"), true});
    dm = std::make_unique<TdmDataManager>(variables);
    dmDataManager = dm.get();
    dm->OpenDatabase();
}

GeneratedHousehold::~GeneratedHousehold() {
    // Only the globals are cleared by hand. The members then go in reverse order: the data module
    // first, the sandbox with the file after it.
    dmDataManager = nullptr;
    Variables = nullptr;
}

}  // namespace GuiTest
