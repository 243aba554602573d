/*
 * Drives TLoginSession against real database files and checks both the outcome and what is left in
 * the USERS row. A test prepares a file through a raw connection, names it in the sandbox's
 * variables, submits a name and password, and then reads the row back or looks at the shared
 * TSession. Old passwords, clear or scrambled, must turn into hashes on a successful login,
 * including in files that are upgraded only afterwards. Failed logins must leave the session
 * empty.
 */
#include "TestSupport.h"
#include "core/app/ConnectionString.h"
#include "core/app/TSession.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/users/PasswordHash.h"
#include "core/users/PasswordScrambler.h"
#include "core/users/TLoginSession.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Holds one sandbox per test, whose variables carry the database name and the session shared by
// the TLoginSession objects of that test. The raw connection goes around the login code, to
// prepare rows and to see what was stored.
class LoginSessionTest : public ::testing::Test {
protected:
    TVariables& vars() { return sandbox.variables(); }

    // Replaces the connection held before, so a reference from an earlier call is dead after the
    // next one. The file is opened with the same password the program's variables give.
    DbConnection& raw(const QString& file) {
        connection = std::make_unique<DbConnection>();
        connection->open(file, vars().DBPassword());
        return *connection;
    }
    // Called before the code under test opens the file, so that the two connections do not
    // overlap.
    void closeRaw() { connection.reset(); }

    // A new database with the user Ольга (clear password) and Миша (scrambled password).
    QString databaseWithLegacyPasswords() {
        const QString file = sandbox.path(QStringLiteral("home.vdb"));
        {
            // The data manager lives only in this block, so it is gone before the raw connection
            // opens the file. The helper returns a value, which rules out the ASSERT macros; a
            // failed creation is recorded and the function goes on.
            TdmDataManager dm(vars());
            EXPECT_TRUE(dm.CreateDatabase(MakeCreateConnectionString(file, vars().DBPassword())));
        }
        DbConnection& c = raw(file);
        DbStatement insert = c.prepare(
            "INSERT INTO USERS (ID, NAME, PASSWD, IS_ENCODED, IS_ADMIN) VALUES (:ID, :NAME, :PASSWD, :ENC, "
            "0)");
        // Ids start at 2 because a new file already holds the administrator as user 1.
        insert.bindInt("ID", 2)
            .bindText("NAME", QStringLiteral("Ольга"))
            .bindText("PASSWD", QStringLiteral("olga2012"));
        insert.bindBool("ENC", false).exec();
        DbStatement second = c.prepare(
            "INSERT INTO USERS (ID, NAME, PASSWD, IS_ENCODED, IS_ADMIN) VALUES (:ID, :NAME, :PASSWD, :ENC, "
            "0)");
        second.bindInt("ID", 3).bindText("NAME", QStringLiteral("Миша"));
        // Scrambled with the key from the variables the login uses, since the stored text can only
        // be matched with the same key.
        second.bindText("PASSWD", ScramblePassword(QStringLiteral("misha"), vars().ScrambleKey()));
        second.bindBool("ENC", true).exec();
        closeRaw();
        vars().SetDBName(file);
        return file;
    }

    // PASSWD and IS_ENCODED of the row, IS_ENCODED -1 where the column is absent.
    std::pair<QString, int> stored(const QString& file, qint64 id) {
        // The condition WHERE 0 matches no row but still gives the statement its column names,
        // which is enough to learn whether the file has IS_ENCODED. Naming the column directly
        // would make the statement fail on a 1.1.4 file.
        DbConnection& c = raw(file);
        DbStatement probe = c.prepare("SELECT * FROM USERS WHERE 0");
        const bool hasFlag = probe.columnIndex(QStringLiteral("IS_ENCODED")) >= 0;
        DbStatement q =
            c.prepare(hasFlag ? QStringLiteral("SELECT PASSWD, IS_ENCODED FROM USERS WHERE ID = :ID")
                              : QStringLiteral("SELECT PASSWD, -1 FROM USERS WHERE ID = :ID"));
        q.bindInt("ID", id);
        // If the id is unknown the result stays an empty text and 0, distinct from the -1 that
        // marks an absent column.
        std::pair<QString, int> result;
        if (q.next()) {
            result = {q.text(0), int(q.int64(1))};
            q.reset();
        }
        closeRaw();
        return result;
    }

    // Members are destroyed in reverse order, so the connection goes before the sandbox that holds
    // its file.
    TestSupport::Sandbox sandbox;
    std::unique_ptr<DbConnection> connection;
};

}  // namespace

TEST_F(LoginSessionTest, ALegacyPasswordIsReplacedByAHashMarkedEncoded) {
    const QString file = databaseWithLegacyPasswords();
    struct Case {
        QString name;
        QString password;
        qint64 id;
    } cases[] = {
        {QStringLiteral("Ольга"), QStringLiteral("olga2012"), 2},  // clear, IS_ENCODED 0
        {QStringLiteral("Миша"), QStringLiteral("misha"), 3},      // scrambled, IS_ENCODED 1
    };
    for (const Case& k : cases) {
        // Each user gets a new session object, so a wrong password tried for one does not count
        // towards the limit of the next.
        TLoginSession session(vars());
        ASSERT_EQ(session.Submit(k.name, k.password, false), TLoginSession::Outcome::LoggedIn)
            << k.name.toStdString();
        EXPECT_EQ(vars().Session().UserId(), k.id);
        const auto [passwd, encoded] = stored(file, k.id);
        EXPECT_TRUE(IsPasswordHash(passwd)) << passwd.toStdString();
        EXPECT_TRUE(VerifyPasswordHash(passwd, k.password));
        EXPECT_EQ(encoded, 1) << k.name.toStdString();
        // The hash lets the same password in again, and no other.
        TLoginSession next(vars());
        EXPECT_EQ(next.Submit(k.name, k.password + QLatin1Char('x'), false),
                  TLoginSession::Outcome::WrongPassword);
        EXPECT_EQ(next.Submit(k.name, k.password, false), TLoginSession::Outcome::LoggedIn);
        // The salt makes each new hash differ, so an unchanged text proves that the second login
        // did not write a new one.
        EXPECT_EQ(stored(file, k.id).first, passwd);  // a hash is not hashed again
    }
}

TEST_F(LoginSessionTest, AFailureWhileStoringTheHashKeepsTheOldPasswordAndFlag) {
    const QString file = databaseWithLegacyPasswords();
    // The store fails once the row has been marked encoded: a password written apart from
    // its flag would be left behind by such a failure.
    raw(file).execute(
        "CREATE TRIGGER FAIL_ENCODED AFTER UPDATE ON USERS WHEN NEW.IS_ENCODED = 1 AND OLD.IS_ENCODED = 0 "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    closeRaw();
    const auto before = stored(file, 2);
    // Confirms the starting row; without it, the later comparison with before could pass on a row
    // that was never a clear password.
    ASSERT_EQ(before, std::make_pair(QStringLiteral("olga2012"), 0));

    // The login itself succeeds: the next one tries again.
    TLoginSession session(vars());
    EXPECT_EQ(session.Submit(QStringLiteral("Ольга"), QStringLiteral("olga2012"), false),
              TLoginSession::Outcome::LoggedIn);
    EXPECT_EQ(vars().Session().UserId(), 2);
    EXPECT_EQ(stored(file, 2), before);

    // With the trigger gone the same login can store its hash, which shows that the earlier
    // failure left the row convertible.
    raw(file).execute("DROP TRIGGER FAIL_ENCODED");
    closeRaw();
    TLoginSession again(vars());
    EXPECT_EQ(again.Submit(QStringLiteral("Ольга"), QStringLiteral("olga2012"), false),
              TLoginSession::Outcome::LoggedIn);
    const auto [passwd, encoded] = stored(file, 2);
    EXPECT_TRUE(IsPasswordHash(passwd));
    EXPECT_EQ(encoded, 1);
}

TEST_F(LoginSessionTest, AHashStoredInAnOldFileIsMarkedEncodedByTheUpgrade) {
    // The login comes before the upgrade: a 1.1.4 file has no IS_ENCODED column yet.
    const QString file = sandbox.copyFixture(QStringLiteral("v1_1_4.vdb"));
    vars().SetDBName(file);
    {
        // The block ends the session before the row is read and before the data manager opens the
        // file for the upgrade.
        TLoginSession session(vars());
        ASSERT_EQ(session.Submit(QStringLiteral("Ольга"), QStringLiteral("olga2009"), false),
                  TLoginSession::Outcome::LoggedIn);
    }
    const auto [hashed, absent] = stored(file, 2);
    ASSERT_TRUE(IsPasswordHash(hashed));
    // The hash is in place while the flag column is still absent, the state the upgrade has to
    // recognise.
    ASSERT_EQ(absent, -1);

    {
        TdmDataManager dm(vars());
        dm.OpenDatabase();
        EXPECT_EQ(vars().DBVersion(), QStringLiteral("1.3.2"));
    }
    // The upgrade must look at the stored text itself: Ольга's hash is kept and marked 1, while
    // Миша's clear password gets 0. Marking both alike would make one of the two logins below
    // fail.
    EXPECT_EQ(stored(file, 2), std::make_pair(hashed, 1));
    EXPECT_EQ(stored(file, 3), std::make_pair(QStringLiteral("misha"), 0));  // still clear
    TLoginSession after(vars());
    EXPECT_EQ(after.Submit(QStringLiteral("Ольга"), QStringLiteral("olga2009"), false),
              TLoginSession::Outcome::LoggedIn);
    EXPECT_EQ(after.Submit(QStringLiteral("Миша"), QStringLiteral("misha"), false),
              TLoginSession::Outcome::LoggedIn);
    // Logging in converted this row as well, so its flag goes from 0 to 1 without another upgrade.
    EXPECT_EQ(stored(file, 3).second, 1);
}

TEST_F(LoginSessionTest, AnOldFileWithoutUsersOpensAfterTheLoginWithoutUsers) {
    // A file of the earliest kind: the 1.1.4 data without a user list.
    const QString file = sandbox.copyFixture(QStringLiteral("v1_1_4.vdb"));
    {
        DbConnection& c = raw(file);
        // With foreign keys enforced, SQLite's DROP TABLE first deletes the table's rows and
        // checks what refers to them. The rows still point at users at that moment, and their
        // USER_ID is cleared only afterwards.
        c.execute("PRAGMA foreign_keys = OFF");
        for (const char* view : {"ACCOUNTS_V", "INCOMINGS_V", "OUTCOMINGS_V"})
            c.execute(QStringLiteral("DROP VIEW %1").arg(QLatin1String(view)));
        c.execute("DROP TABLE USERS");
        for (const char* table : {"ACCOUNTS", "INCOMINGS", "OUTCOMINGS", "TRANSFERS"})
            c.execute(QStringLiteral("UPDATE %1 SET USER_ID = NULL").arg(QLatin1String(table)));
        closeRaw();
    }
    vars().SetDBName(file);
    // The session starts with user 1 but without administrator rights, so the checks below can
    // pass only if the login and the opening set those rights.
    TestSupport::SetSessionUserId(vars().Session(), 1);
    TestSupport::SetSessionAdmin(vars().Session(), false);
    TestSupport::SetSessionRight(vars().Session(), &TUserRights::canModifyOth, false);
    {
        TLoginSession session(vars());
        ASSERT_TRUE(session.NoUsersMode());
        EXPECT_TRUE(session.UserNames().isEmpty());
        // With no user list there is nothing to compare, so an empty name and password are
        // accepted, and the name of the system user takes the place of a database user.
        EXPECT_EQ(session.Submit(QString(), QString(), false), TLoginSession::Outcome::LoggedIn);
        EXPECT_TRUE(vars().Session().IsAdmin());
        EXPECT_EQ(vars().UserName(), TVariables::GetWindowsUserName());
    }
    {
        TdmDataManager dm(vars());
        ASSERT_NO_THROW(dm.OpenDatabase());
        EXPECT_EQ(vars().DBVersion(), QStringLiteral("1.3.2"));
        DbConnection& c = dm.Connection();
        EXPECT_EQ(InvariantCheck::Run(c), QStringList());
        EXPECT_FALSE(c.scalar("PRAGMA foreign_key_check").isValid());
        // The view was dropped above; counting its rows shows that the upgrade created it again
        // and that it finds the four accounts.
        EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM ACCOUNTS_V").toLongLong(), 4);
        EXPECT_TRUE(vars().Session().CanModifyOth());  // the administrator's rights
    }
    // The user list now holds the administrator a new file starts with.
    TLoginSession next(vars());
    // The upgrade has added a user list, so a new session leaves the mode without users and asks
    // for a name, with an empty password for the administrator.
    EXPECT_FALSE(next.NoUsersMode());
    EXPECT_EQ(next.UserNames(), QStringList{QStringLiteral("admin")});
    EXPECT_EQ(next.Submit(QStringLiteral("admin"), QString(), false), TLoginSession::Outcome::LoggedIn);
    EXPECT_EQ(vars().Session().UserId(), 1);
    EXPECT_TRUE(vars().Session().IsAdmin());
}

// The login sets the session's user once, and only when the password matches: unknown names
// and wrong passwords leave nobody logged in.
TEST_F(LoginSessionTest, SetsTheUserOnceAndOnlyForAMatchingPassword) {
    databaseWithLegacyPasswords();
    TSession& user = vars().Session();
    // The spy is connected before the session object exists, so a change made while constructing
    // it would be counted too.
    QSignalSpy changes(&user, &TSession::UserChanged);
    TLoginSession session(vars());

    const struct {
        const char* name;
        QString user, password;
        TLoginSession::Outcome outcome;
    } failures[] = {
        {"unknown name", QStringLiteral("Петя"), QStringLiteral("olga2012"),
         TLoginSession::Outcome::UnknownUser},
        {"name in another case", QStringLiteral("ольга"), QStringLiteral("olga2012"),
         TLoginSession::Outcome::UnknownUser},
        {"wrong password", QStringLiteral("Ольга"), QStringLiteral("olga2013"),
         TLoginSession::Outcome::WrongPassword},
        {"another user's password", QStringLiteral("Миша"), QStringLiteral("olga2012"),
         TLoginSession::Outcome::WrongPassword},
    };
    // All failures go through one session object, which must still accept the right password
    // afterwards. The last two are wrong passwords, and they do not use up the attempts.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(session.Submit(f.user, f.password, false), f.outcome);
        EXPECT_EQ(user.User(), TSessionUser{});
        EXPECT_EQ(changes.count(), 0);
        EXPECT_TRUE(vars().UserName().isEmpty()) << "nothing remembered";
    }

    ASSERT_EQ(session.Submit(QStringLiteral("Ольга"), QStringLiteral("olga2012"), false),
              TLoginSession::Outcome::LoggedIn);
    EXPECT_EQ(user.User(), (TSessionUser{2, QStringLiteral("Ольга"), false}));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(vars().UserName(), QStringLiteral("Ольга")) << "remembered for the next login";
}

// The third wrong password ends the login with nobody logged in.
TEST_F(LoginSessionTest, ExhaustedAttemptsLeaveNobodyLoggedIn) {
    databaseWithLegacyPasswords();
    QSignalSpy changes(&vars().Session(), &TSession::Changed);
    TLoginSession session(vars());
    // Counting from 1 and stopping below kAttempts submits one wrong password fewer than the
    // limit: with three attempts, two return WrongPassword and the next one returns
    // AttemptsExhausted.
    for (int attempt = 1; attempt < TLoginSession::kAttempts; ++attempt)
        EXPECT_EQ(session.Submit(QStringLiteral("Миша"), QStringLiteral("x"), false),
                  TLoginSession::Outcome::WrongPassword);
    EXPECT_EQ(session.Submit(QStringLiteral("Миша"), QStringLiteral("x"), false),
              TLoginSession::Outcome::AttemptsExhausted);
    EXPECT_EQ(vars().Session().User(), TSessionUser{});
    EXPECT_EQ(changes.count(), 0);
}
