/*
 * Exercises TRowBuffer against a real table: a row is loaded or started, changed through setValue,
 * then posted or cancelled, and both the buffer's state and the stored data are checked. The
 * fixture gives each test a new OPS table with a single row, so literal keys can be used. Money is
 * stored as a whole number of ten-thousandths, which is why an amount appears as 12.5 in one place
 * and as 125000 in another.
 */
#include "TestSupport.h"
#include "core/data/TRowBuffer.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class RowBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.open(sandbox.path("rows.vdb"), "pw", DbConnection::OpenMode::Create);
        db.execute(
            "CREATE TABLE OPS (ID INTEGER PRIMARY KEY AUTOINCREMENT, CDATE DATETIME NOT NULL, CVALUE MONEY "
            "NOT NULL, "
            "ACCOUNT_ID INTEGER, COMMENTS TEXT, DONE BOOLEAN NOT NULL DEFAULT 0)");
        // ID and DONE are left out: the first becomes 1 by AUTOINCREMENT, the second takes its
        // default 0.
        db.execute(
            "INSERT INTO OPS (CDATE, CVALUE, ACCOUNT_ID, COMMENTS) VALUES ('2026-03-01 00:00:00', 125000, 7, "
            "'хлеб')");
    }
    TestSupport::Sandbox sandbox;
    // Declared after sandbox and so destroyed before it: the connection goes before the place its
    // file lies in.
    DbConnection db;
};

}  // namespace

TEST_F(RowBufferTest, LoadsEditsAndStoresOnlyWhatChanged) {
    TRowBuffer buffer(db, "OPS");
    // Connected before open, so that the change to Browse is counted too.
    QSignalSpy states(&buffer, &TRowBuffer::stateChanged);
    ASSERT_TRUE(buffer.open(1));
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Browse);
    EXPECT_EQ(buffer.value("cvalue").value<Money>(), *Money::parse("12.5"));
    EXPECT_EQ(buffer.value("CDATE").toDateTime().date(), QDate(2026, 3, 1));

    buffer.setValue("CVALUE", QVariant::fromValue(*Money::parse("12.5")));  // same value: no edit
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Browse);
    // Text with a decimal comma is accepted: 13,75 is stored as 137500 units.
    buffer.setValue("CVALUE", "13,75");
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Edit);
    EXPECT_TRUE(buffer.isModified());
    // Another copy changes the comment meanwhile: our store must not overwrite it.
    db.execute("UPDATE OPS SET COMMENTS = 'молоко' WHERE ID = 1");
    buffer.post();
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Browse);
    EXPECT_FALSE(buffer.isModified());
    EXPECT_EQ(db.scalar("SELECT CVALUE FROM OPS").value<Money>().units(), 137500);
    EXPECT_EQ(db.scalar("SELECT COMMENTS FROM OPS").toString(), "молоко");
    EXPECT_EQ(states.count(), 3);  // browse, edit, browse

    // Cancelling a change to a loaded row brings the stored value back and keeps the row open; a
    // cancelled insert ends in Inactive instead.
    buffer.setValue("ACCOUNT_ID", QVariant());
    buffer.cancel();
    EXPECT_EQ(buffer.value("ACCOUNT_ID").toLongLong(), 7);
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Browse);
    // A key that is not found closes the row that was open.
    EXPECT_FALSE(buffer.open(99));
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Inactive);
}

TEST_F(RowBufferTest, InsertsANewRowAndLearnsItsKey) {
    TRowBuffer buffer(db, "OPS");
    buffer.insert();
    EXPECT_FALSE(buffer.key().isValid());
    buffer.setValue("CDATE", QDate(2026, 12, 16));
    // In binary floating point this sum is slightly above 0.3, yet it has to land on exactly 3000
    // units.
    buffer.setValue("CVALUE", 0.1 + 0.2);
    buffer.post();
    EXPECT_EQ(buffer.key().toLongLong(), 2);
    EXPECT_EQ(buffer.value("DONE").toBool(), false);  // the column's default was taken
    EXPECT_EQ(db.scalar("SELECT CVALUE FROM OPS WHERE ID = 2").value<Money>().units(), 3000);
    // The concatenation yields plain text without the column's declared type, so the stored form
    // itself is compared: a bare QDate is written with a midnight time.
    EXPECT_EQ(db.scalar("SELECT CDATE || '' FROM OPS WHERE ID = 2").toString(), "2026-12-16 00:00:00");

    // A copy takes every field but the key.
    buffer.insert();
    ASSERT_TRUE(buffer.copyFrom(1));
    EXPECT_FALSE(buffer.key().isValid());
    EXPECT_EQ(buffer.value("COMMENTS").toString(), "хлеб");
    EXPECT_FALSE(buffer.copyFrom(42));
    buffer.cancel();
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Inactive);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM OPS").toLongLong(), 2);
}

TEST_F(RowBufferTest, NamesTheFirstMissingRequiredField) {
    TRowBuffer buffer(db, "OPS");
    // CVALUE is NOT NULL in the table but gets no label here and stays unset to the end, so the
    // last case shows that it is not reported.
    buffer.setLabel("CDATE", "Дата", true)
        .setLabel("ACCOUNT_ID", "Счет", true)
        .setLabel("COMMENTS", "Комментарий", true);
    buffer.insert();
    struct Case {
        std::function<void()> fill;
        std::optional<QString> missing;
    } cases[] = {
        {[] {}, QStringLiteral("Дата")},
        {[&] { buffer.setValue("CDATE", QDate(2026, 1, 1)); }, QStringLiteral("Счет")},
        {[&] { buffer.setValue("ACCOUNT_ID", -1); }, QStringLiteral("Счет")},  // -1 means none
        {[&] { buffer.setValue("ACCOUNT_ID", 3); }, QStringLiteral("Комментарий")},
        {[&] { buffer.setValue("COMMENTS", "  "); }, QStringLiteral("Комментарий")},
        {[&] { buffer.setValue("COMMENTS", "x"); }, std::nullopt},
    };
    // The fills add up on one buffer, as nothing is reset between cases, so their order matters:
    // once the account is 3 the next gap is the comment, and two spaces do not fill it.
    for (auto& c : cases) {
        c.fill();
        EXPECT_EQ(buffer.firstMissingRequired(), c.missing);
    }
}

TEST_F(RowBufferTest, AReadOnlyBufferRefusesChanges) {
    TRowBuffer buffer(db, "OPS");
    buffer.setReadOnly(true);
    ASSERT_TRUE(buffer.open(1));
    EXPECT_THROW(buffer.setValue("COMMENTS", "x"), DbError);
    EXPECT_THROW(buffer.insert(), DbError);
    // The refused insert must not have dropped the open row.
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Browse);
    // The table name is checked in the constructor, before a row is asked for.
    EXPECT_THROW(TRowBuffer(db, "OPS; DROP TABLE OPS"), DbError);
}

TEST_F(RowBufferTest, EditsWithoutAChangeAndGoesBackToASnapshot) {
    TRowBuffer buffer(db, "OPS");
    ASSERT_TRUE(buffer.open(1));
    buffer.edit();  // an editor is about to open on the row
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Edit);
    EXPECT_FALSE(buffer.isModified());

    buffer.insert();
    buffer.setValue("CDATE", QDate(2026, 3, 2));
    buffer.setValue("CVALUE", "7");
    const TRowBuffer::Snapshot before = buffer.snapshot();
    buffer.post();
    ASSERT_TRUE(buffer.key().isValid());
    // Watched from here on, so that signals of the edits and of the post are not counted.
    QSignalSpy values(&buffer, &TRowBuffer::valueChanged);
    buffer.restore(before);  // the store was rolled back
    EXPECT_EQ(buffer.state(), TRowBuffer::State::Insert);
    EXPECT_FALSE(buffer.key().isValid());
    EXPECT_EQ(buffer.value("CVALUE").value<Money>(), *Money::parse("7"));
    EXPECT_TRUE(buffer.isModified());
    EXPECT_GE(values.count(), 1);  // the key went back to null

    buffer.setReadOnly(true);
    // Refused even though the buffer is in the middle of an insert.
    EXPECT_THROW(buffer.edit(), DbError);
}
