/*
 * Loads small XML profiles into a newly created database and checks which categories end up in
 * ARTICLES. The fixture runs the creation script before each test, so the built-in roots are there
 * for the loader to hang categories under. The tests tell three outcomes apart: true when the
 * profile is loaded, false when it can't be read, and a DbError when a root is gone. In the last
 * two the table must keep its row count.
 */
#include "TestSupport.h"
#include "core/data/BuiltinArticles.h"
#include "core/data/ProfileLoader.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/db/SqlScript.h"

#include <gtest/gtest.h>

namespace {

class ProfileLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.open(sandbox.path("p.vdb"), "pw", DbConnection::OpenMode::Create);
        SqlScript::Run(db, SqlScript::ReadFile(TestSupport::BinDir() + "/data/sql/createDB.sqls"));
    }
    // Counts the built-in rows too, so tests compare it with a count taken before the load.
    qint64 articles() { return db.scalar("SELECT COUNT(*) FROM ARTICLES").toLongLong(); }
    QString profile(const QByteArray& xml) {
        QString file = sandbox.path("profile.xml");
        TestSupport::WriteAll(file, xml);
        return file;
    }

    // Declared before db so that it is destroyed after it: the connection goes first, then the
    // sandbox that holds its file.
    TestSupport::Sandbox sandbox;
    DbConnection db;
};

}  // namespace

TEST_F(ProfileLoaderTest, HangsCategoriesUnderTheirRootsKeepingOnlyGivenUids) {
    const QString file = profile(
        "<profile>"
        " <outcomings><c title=\"Дом\"><c title=\"Свет &amp; газ\" "
        "uid=\"{11111111-2222-3333-4444-555555555555}\"/>"
        "  <c title=\"Ремонт\"/></c></outcomings>"
        " <unknown><c title=\"ignored\"/></unknown>"
        " <incomings><c title=\"Зарплата\"/></incomings>"
        "</profile>");
    const qint64 before = articles();
    ASSERT_TRUE(ProfileLoader::Load(db, file));
    // Дом, Свет & газ, Ремонт and Зарплата make four; the category under the unknown section is
    // not loaded.
    EXPECT_EQ(articles(), before + 4);

    // The join drops the roots, which have no parent. The test for NULL is needed because NULL NOT
    // IN (...) is not true in SQL, and categories without a uid would vanish from the result.
    // Ordering by ID gives the order of insertion, parents before children.
    DbStatement q = db.prepare(
        "SELECT A.TITLE, A.UID, A.OP_TYPE, A.IS_GROUP, P.TITLE, P.UID FROM ARTICLES A JOIN ARTICLES P ON "
        "P.ID = A.PARENT_ID "
        "WHERE A.UID IS NULL OR A.UID NOT IN (SELECT UID FROM ARTICLES WHERE PARENT_ID IS NULL) ORDER BY "
        "A.ID");
    struct Row {
        QString title;
        QVariant uid;
        int opType;
        QString parent;
    };
    std::vector<Row> rows;
    while (q.next())
        rows.push_back({q.text(0), q.value(1), int(q.int64(2)), q.text(4)});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].title, "Дом");
    EXPECT_FALSE(rows[0].uid.isValid());  // no uid in the profile: none in the table
    // Categories under outcomings get type 2, those under incomings type 1.
    EXPECT_EQ(rows[0].opType, 2);
    EXPECT_EQ(rows[1].title, "Свет & газ");
    EXPECT_EQ(rows[1].uid.toString(), "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(rows[1].parent, "Дом");
    EXPECT_EQ(rows[2].parent, "Дом");
    EXPECT_EQ(rows[3].title, "Зарплата");
    EXPECT_EQ(rows[3].opType, 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ARTICLES WHERE IS_GROUP = 0").toLongLong(), 0);
}

TEST_F(ProfileLoaderTest, UnreadableProfilesChangeNothing) {
    const qint64 before = articles();
    // One profile is cut off in the middle, one has no sections and one is empty.
    for (const QByteArray& xml :
         {QByteArray("<profile><incomings><c title=\"x\">"), QByteArray("<profile/>"), QByteArray("")})
        EXPECT_FALSE(ProfileLoader::Load(db, profile(xml))) << xml.constData();
    EXPECT_FALSE(ProfileLoader::Load(db, sandbox.path("missing.xml")));
    EXPECT_EQ(articles(), before);
}

TEST_F(ProfileLoaderTest, AMissingRootRefusesTheWholeProfile) {
    // Without this row the special section has no parent to hang under, while the incomings
    // section before it still has one.
    DbStatement del = db.prepare("DELETE FROM ARTICLES WHERE UID = :UID");
    del.bindText("UID", BuiltinArticles::kSpecialRoot).exec();
    const qint64 before = articles();
    EXPECT_THROW(ProfileLoader::Load(db, profile("<p><incomings><c title=\"a\"/></incomings>"
                                                 "<special><c title=\"b\"/></special></p>")),
                 DbError);
    EXPECT_EQ(articles(), before);  // the incomings already loaded were rolled back
}
