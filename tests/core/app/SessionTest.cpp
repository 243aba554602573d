/*
 * Checks the state a session starts with, the signals it sends on a change, and its ties to the
 * USERS table and the saved settings. The signal tests bring a session to a known state, attach
 * spies, make one change and compare all four counters together, so a surplus signal fails as
 * surely as a missing one. Tests that need rows of USERS run on the database of BooksFixture; the
 * others use a bare session or a sandbox.
 */
#include "../BooksFixture.h"
#include "core/app/TSession.h"
#include "core/support/TClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

// How often each signal of a session was sent.
struct Announced {
    // The order matters for the braced values below: {0, 1, 0, 1} is one RightsChanged and one
    // Changed, and {} is silence.
    int user = 0, rights = 0, workDate = 0, changed = 0;
    bool operator==(const Announced&) const = default;
};

// It sits in the namespace of Announced so that GoogleTest finds it by argument-dependent lookup
// and prints readable counts on a failure.
std::ostream& operator<<(std::ostream& out, const Announced& a) {
    return out << "user " << a.user << ", rights " << a.rights << ", work date " << a.workDate << ", changed "
               << a.changed;
}

// Counting begins at construction, so build it after the session has reached its starting state.
class SessionSignals {
public:
    explicit SessionSignals(TSession& session)
        : m_user(&session, &TSession::UserChanged),
          m_rights(&session, &TSession::RightsChanged),
          m_workDate(&session, &TSession::WorkDateChanged),
          m_changed(&session, &TSession::Changed) {}
    Announced Counts() const {
        return {int(m_user.count()), int(m_rights.count()), int(m_workDate.count()), int(m_changed.count())};
    }

private:
    QSignalSpy m_user, m_rights, m_workDate, m_changed;
};

}  // namespace

TEST(SessionTest, StartsWithNobodyTheDefaultRightsAndTodayAsTheWorkDate) {
    TClock::setFixedNow(QDateTime(QDate(2025, 4, 30), QTime(23, 59)));
    TSession session;
    // The clock is freed before the checks, so the work date can match only if the session took it
    // when it was built and kept it.
    TClock::reset();
    EXPECT_EQ(session.User(), TSessionUser{});
    EXPECT_EQ(session.UserId(), 0);
    EXPECT_TRUE(session.UserName().isEmpty());
    EXPECT_FALSE(session.IsAdmin());
    // The flags follow the order of the CAN_ columns inserted further down, so the two false ones
    // are CAN_MODIFY_OTH and CAN_DELETE_OTH.
    const TUserRights defaults{true, true, true, false, false, true};
    EXPECT_EQ(session.Rights(), defaults);
    EXPECT_EQ(session.WorkDate(), QDate(2025, 4, 30));
}

// Each signal is sent for a real change only, and Changed() follows every one of them.
TEST(SessionTest, AnnouncesARealChangeOnlyAndOnce) {
    const TSessionUser olga{2, QStringLiteral("Ольга"), false};
    // Default rights equal those of a new session, so setting TUserRights{} is no change, while
    // noRef differs in one flag.
    TUserRights noRef;
    noRef.canModifyRef = false;
    // Each change differs from the starting state in one respect or in none. Going back to nobody
    // and setting a null date count as real changes too.
    const struct Case {
        const char* name;
        std::function<void(TSession&)> change;
        Announced expected;
    } cases[] = {
        {"the same user again", [&](TSession& s) { s.SetUser(olga); }, {}},
        {"another name",
         [](TSession& s) {
             s.SetUser({2, QStringLiteral("Оля"), false});
         },
         {1, 0, 0, 1}},
        {"another id",
         [](TSession& s) {
             s.SetUser({3, QStringLiteral("Ольга"), false});
         },
         {1, 0, 0, 1}},
        {"the admin mark",
         [](TSession& s) {
             s.SetUser({2, QStringLiteral("Ольга"), true});
         },
         {1, 0, 0, 1}},
        {"nobody", [](TSession& s) { s.SetUser({}); }, {1, 0, 0, 1}},
        {"the same rights", [](TSession& s) { s.SetRights(TUserRights{}); }, {}},
        {"one right less", [&](TSession& s) { s.SetRights(noRef); }, {0, 1, 0, 1}},
        {"the same work date", [](TSession& s) { s.SetWorkDate(QDate(2024, 5, 10)); }, {}},
        {"another work date", [](TSession& s) { s.SetWorkDate(QDate(2024, 5, 11)); }, {0, 0, 1, 1}},
        {"no work date", [](TSession& s) { s.SetWorkDate(QDate()); }, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSession session;
        session.SetUser(olga);
        session.SetWorkDate(QDate(2024, 5, 10));
        // Made after the setup calls, whose own signals would otherwise be counted.
        SessionSignals spies(session);
        c.change(session);
        EXPECT_EQ(spies.Counts(), c.expected);
    }
}

TEST(SessionTest, TheWorkDateSignalCarriesTheNewDate) {
    TSession session;
    QSignalSpy spy(&session, &TSession::WorkDateChanged);
    session.SetWorkDate(QDate(2001, 2, 3));
    ASSERT_EQ(spy.count(), 1);
    // The first index picks the signal, the second its argument.
    EXPECT_EQ(spy.at(0).at(0).toDate(), QDate(2001, 2, 3));
    EXPECT_EQ(session.WorkDate(), QDate(2001, 2, 3));
}

class SessionStartTest : public BooksFixture {};

// The core starts a session as a row of USERS: its name, admin mark and rights, in one change
// of each; an unknown ID changes nothing.
TEST_F(SessionStartTest, StartsAsTheUserTheFileNames) {
    // The flags 1 0 1 1 0 0 differ from the defaults 1 1 1 0 0 1, so the rights can match only if
    // they come from the row.
    const qint64 masha = exec(QStringLiteral(
        "INSERT INTO USERS (NAME, PASSWD, IS_ADMIN, CAN_CREATE_OWN, CAN_MODIFY_OWN, CAN_DELETE_OWN, "
        "CAN_MODIFY_OTH, CAN_DELETE_OTH, CAN_MODIFY_REF) VALUES ('Маша', '', 0, 1, 0, 1, 1, 0, 0)"));
    TSession& session = vars().Session();
    const struct Case {
        const char* name;
        qint64 id;
        TSessionUser user;
        TUserRights rights;
    } cases[] = {
        {"a user",
         masha,
         {int(masha), QStringLiteral("Маша"), false},
         {true, false, true, true, false, false}},
        {"the creator",
         kDatabaseCreatorId,
         {1, QStringLiteral("admin"), true},
         {true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing both user and rights makes each loaded part a real change, so every case
        // expects the same counts.
        session.SetUser({});
        session.SetRights({false, false, false, false, false, false});
        SessionSignals spies(session);
        ASSERT_TRUE(StartSessionAs(session, db(), c.id));
        EXPECT_EQ(session.User(), c.user);
        EXPECT_EQ(session.Rights(), c.rights);
        // Changed follows UserChanged and RightsChanged, hence 2. The outer parentheses keep the
        // commas in the braces from splitting the macro's arguments.
        EXPECT_EQ(spies.Counts(), (Announced{1, 1, 0, 2}));
    }

    const TSessionUser before = session.User();
    const TUserRights rightsBefore = session.Rights();
    SessionSignals spies(session);
    // No user has this ID. The session still holds the creator from the last round, so a start
    // that stopped halfway would show against the saved values.
    EXPECT_FALSE(StartSessionAs(session, db(), 999));
    EXPECT_EQ(session.User(), before);
    EXPECT_EQ(session.Rights(), rightsBefore);
    EXPECT_EQ(spies.Counts(), Announced{});
}

// Opening the file reads the rights of the session's user; the user stays who logged in.
TEST_F(SessionStartTest, OpeningTheFileReadsTheRightsOfTheSessionUser) {
    const qint64 petya = exec(QStringLiteral(
        "INSERT INTO USERS (NAME, PASSWD, IS_ADMIN, CAN_CREATE_OWN, CAN_MODIFY_OWN, CAN_DELETE_OWN, "
        "CAN_MODIFY_OTH, CAN_DELETE_OTH, CAN_MODIFY_REF) VALUES ('Петя', '', 0, 0, 1, 0, 0, 1, 0)"));
    // The row has a name, but the session is opened with an empty one. That it stays empty shows
    // that opening takes only the rights from the row.
    open(petya, false);
    EXPECT_EQ(vars().Session().User(), (TSessionUser{int(petya), QString(), false}));
    EXPECT_EQ(vars().Session().Rights(), (TUserRights{false, true, false, false, true, false}));
}

// The settings remember the name of whoever logs in for the next login; a session without a
// name (the command line's) leaves the remembered name alone.
TEST(SessionTest, TheNameOfWhoeverLogsInIsRememberedForTheNextLogin) {
    TestSupport::Sandbox box;
    TVariables& settings = box.variables();
    settings.SetUserName(QStringLiteral("Ольга"));
    settings.Session().SetUser({0, QString(), true});
    EXPECT_EQ(settings.UserName(), QStringLiteral("Ольга"));
    settings.Session().SetUser({3, QStringLiteral("Миша"), false});
    EXPECT_EQ(settings.UserName(), QStringLiteral("Миша"));
    // Destroys the object behind the settings reference, which must not be used from here on. The
    // next call to variables() builds a new object over the same INI paths, so the name has to
    // come from the file.
    box.resetVariables();
    EXPECT_EQ(box.variables().UserName(), QStringLiteral("Миша"));
    EXPECT_EQ(box.variables().Session().User(), TSessionUser{}) << "the session itself is not stored";
}
