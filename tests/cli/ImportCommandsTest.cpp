// import-v1 from the command line: a first-generation file added to a database, and a file
// without the old tables refused with the stage named and nothing changed.
#include "CliRunner.h"
#include "TestSupport.h"
#include "core/data/InvariantCheck.h"
#include "core/db/DbConnection.h"

#include <gtest/gtest.h>

using TestSupport::CliResult;
using TestSupport::CliRunner;

namespace {

const QString kPassword = QStringLiteral("quintaflo");  // the default database password

// Each test gets a new database, home.vdb, and a separate old.db to import from. The old file is
// filled from an SQL script, so its contents can be read and changed as text.
class CliImportTest : public ::testing::Test {
protected:
    // sandbox is declared before cli because members are initialised in declaration order and the
    // path passed to cli comes from sandbox. The checks here are EXPECT, since the ASSERT macros
    // return from the function and cannot be used in a constructor.
    CliImportTest() : cli(sandbox.path(QStringLiteral("config"))) {
        file = sandbox.path(QStringLiteral("home.vdb"));
        const CliResult made = cli.run({QStringLiteral("create"), file});
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        old = sandbox.path(QStringLiteral("old.db"));
        DbConnection c;
        c.open(old, kPassword, DbConnection::OpenMode::Create);
        c.execute(QString::fromUtf8(
            TestSupport::ReadAll(TestSupport::TestDataDir() + QStringLiteral("/first-generation.sql"))));
    }

    // Opens its own connection for each query, so the value comes from the file as the last
    // command left it and no connection stays open between commands.
    qint64 scalar(const QString& sql) {
        DbConnection c;
        c.open(file, kPassword);
        return c.scalar(sql).toLongLong();
    }

    TestSupport::Sandbox sandbox;
    CliRunner cli;
    QString file, old;
};

}  // namespace

TEST_F(CliImportTest, AddsTheOldHouseholdOwnedByTheAdministrator) {
    const CliResult r = cli.run({QStringLiteral("import-v1"), file, old});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("счетов — 2"))) << r.out.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM INCOMINGS WHERE USER_ID = 1")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM OUTCOMINGS")), 2);
    DbConnection c;
    c.open(file, kPassword);
    // Run returns a list of findings, so an empty list means that the imported rows broke none of
    // the rules it checks.
    EXPECT_EQ(InvariantCheck::Run(c), QStringList());
}

TEST_F(CliImportTest, AFileWithoutTheOldTablesChangesNothing) {
    // A new database already holds currencies, so their count is taken before the run and compared
    // afterwards. Accounts start at none and can be compared with 0.
    const qint64 currencies = scalar(QStringLiteral("SELECT COUNT(*) FROM CURRENCIES"));
    const CliResult r = cli.run({QStringLiteral("import-v1"), file,
                                 TestSupport::TestDataDir() + QStringLiteral("/access/fruit.mdb")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Этап «Копирование валют»"))) << r.err.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CURRENCIES")), currencies);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS")), 0);

    const CliResult missing =
        cli.run({QStringLiteral("import-v1"), file, sandbox.path(QStringLiteral("none.mdb"))});
    EXPECT_EQ(missing.exitCode, 1);
}
