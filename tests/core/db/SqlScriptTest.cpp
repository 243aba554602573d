/*
 * Checks that a script is cut into statements at lines holding nothing but a slash, and that
 * running one ends with the first statement the database rejects. The first test compares text
 * alone; the second runs against a database newly created in a sandbox.
 */
#include "TestSupport.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/db/SqlScript.h"

#include <gtest/gtest.h>

TEST(SqlScript, SplitsAtSlashLinesAndDropsBlankLines) {
    struct Case {
        const char* script;
        QStringList statements;
    } cases[] = {
        {"CREATE TABLE A (X)\n/\n", {"CREATE TABLE A (X)"}},
        {"SELECT\n\n  1\n  /  \nSELECT 2\r\n/\r\n", {"SELECT\n  1", "SELECT 2"}},
        {"SELECT 1\n/\nSELECT 2\n", {"SELECT 1"}},  // no "/" after the last: not executed
        {"\n \n/\n/\n", {}},
        {"SELECT '/'\n/\n", {"SELECT '/'"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SqlScript::Split(QString::fromUtf8(c.script)), c.statements) << c.script;
}

TEST(SqlScript, StopsAtTheFirstFailingStatement) {
    TestSupport::Sandbox sandbox;
    DbConnection db;
    db.open(sandbox.path("s.vdb"), "pw", DbConnection::OpenMode::Create);
    const QString script = QStringLiteral(
        "CREATE TABLE A (X)\n/\nINSERT INTO A VALUES (1)\n/\nINSERT INTO MISSING VALUES (1)\n/\n"
        "INSERT INTO A VALUES (2)\n/\n");
    try {
        SqlScript::Run(db, script);
        FAIL() << "the script did not fail";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.engineMessage().contains("MISSING")) << e.engineMessage().toStdString();
    }
    // A count of 1 settles both questions: the insert before the failure was kept, or it would be
    // 0, and the insert after it was not run, or it would be 2.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM A").toLongLong(), 1);
}
