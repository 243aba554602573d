// The rules of the users list: who may not be deleted, what may not be stored, and what
// the password box turns into.
#include "../BooksFixture.h"
#include "core/users/PasswordHash.h"
#include "core/users/TUserRules.h"

namespace {

// The two users are added in the constructor, so both keys are known before a test body builds its
// table of cases from them.
class UserRulesTest : public BooksFixture {
protected:
    // admin (1, from the creation script), Маша (administrator), Петя (not).
    UserRulesTest() {
        masha = user(QStringLiteral("Маша"), true);
        petya = user(QStringLiteral("Петя"), false);
    }
    // A single UPDATE both gives and takes the mark: the comparison yields 1 for the row with this
    // key and 0 for the others.
    void OnlyAdmin(qint64 id) {
        exec(QStringLiteral("UPDATE USERS SET IS_ADMIN = (ID = :ID)"), {{QStringLiteral("ID"), id}});
    }
    qint64 masha = 0, petya = 0;
};

TEST_F(UserRulesTest, TheLoggedInUserAndTheLastAdministratorCannotBeDeleted) {
    // The case of the last administrator logs in as Петя, so the rule about the logged-in user
    // cannot be the one that refuses.
    struct Case {
        const char* name;
        qint64 onlyAdmin;  // 0: admin and Маша are both administrators
        qint64 deleted;
        qint64 loggedIn;
        const char* refusalStart;  // nullptr: allowed
    } cases[] = {
        {"the user who is logged in", 0, 1, 1, "Нельзя удалить пользователя, под именем которого"},
        {"an administrator while another one stays", 0, masha, 1, nullptr},
        {"a user who is not an administrator", 0, petya, 1, nullptr},
        {"the last administrator", 1, 1, petya, "Нельзя удалить последнего администратора."},
        {"a user beside the last administrator", masha, petya, masha, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the marks are reset each time: admin and Маша get 1,
        // Петя 0. Otherwise the marks set by OnlyAdmin for one case would still hold in the next.
        exec(QStringLiteral("UPDATE USERS SET IS_ADMIN = (ID IN (1, :M))"), {{QStringLiteral("M"), masha}});
        if (c.onlyAdmin)
            OnlyAdmin(c.onlyAdmin);
        const std::optional<QString> refusal = UserRules::DeleteRefusal(db(), c.deleted, c.loggedIn);
        if (!c.refusalStart) {
            EXPECT_FALSE(refusal.has_value());
            continue;
        }
        // The optional is dereferenced below, so a missing refusal has to end the test here.
        ASSERT_TRUE(refusal.has_value());
        // Only the start is compared: it tells which rule refused and leaves the rest of the
        // wording free.
        EXPECT_TRUE(refusal->startsWith(QString::fromUtf8(c.refusalStart))) << refusal->toStdString();
    }
}

TEST_F(UserRulesTest, ARowIsNotStoredUnderATakenNameOrWithoutTheLastAdministrator) {
    // The key -1 matches no stored user, so Петя's own row counts as somebody else's.
    EXPECT_EQ(UserRules::StoreRefusal(db(), -1, QStringLiteral("Петя"), false),
              QStringLiteral("Пользователь с именем «Петя» уже есть. Выберите другое имя."));
    // With Петя's own key the same name passes: a row does not collide with itself.
    EXPECT_TRUE(UserRules::StoreRefusal(db(), petya, QStringLiteral("Петя"), false) == std::nullopt);
    // Names are exact, as at the login.
    EXPECT_TRUE(UserRules::StoreRefusal(db(), -1, QStringLiteral("петя"), false) == std::nullopt);

    // Two administrators: either may lose the mark; the last one may not.
    EXPECT_TRUE(UserRules::StoreRefusal(db(), masha, QStringLiteral("Маша"), false) == std::nullopt);
    // Only the marks change here. The call that was allowed a moment ago, with the same arguments,
    // must now be refused.
    OnlyAdmin(masha);
    const std::optional<QString> refusal =
        UserRules::StoreRefusal(db(), masha, QStringLiteral("Маша"), false);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(refusal->startsWith(QStringLiteral("Нельзя снять отметку «Является администратором»")));
    // The last administrator may still be renamed as long as the mark stays.
    EXPECT_TRUE(UserRules::StoreRefusal(db(), masha, QStringLiteral("Мария"), true) == std::nullopt);
}

TEST(UserRules, AnEmptyPasswordBoxKeepsTheStoredPasswordOfAnExistingUser) {
    // No value means that the stored password is to be left alone.
    EXPECT_FALSE(UserRules::PasswordToStore(false, QString()).has_value());
    // A typed password is hashed the same way for a new and for an existing user.
    for (bool newRow : {true, false}) {
        const std::optional<TStoredPassword> stored =
            UserRules::PasswordToStore(newRow, QStringLiteral("секрет"));
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(stored->isEncoded);
        EXPECT_TRUE(IsPasswordHash(stored->passwd));
        EXPECT_TRUE(VerifyPasswordHash(stored->passwd, QStringLiteral("секрет")));
    }
    // A new user without a password still gets a hash (of the empty password).
    const std::optional<TStoredPassword> empty = UserRules::PasswordToStore(true, QString());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(VerifyPasswordHash(empty->passwd, QString()));
}

}  // namespace

// The table holds all four combinations of the two flags; the expected answer is true when at
// least one of them is set.
TEST(UserRulesBooks, OnlyAdministratorsAndUsersWithTheRightEditTheSharedBooks) {
    const struct {
        bool admin, right, may;
    } cases[] = {{false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};
    for (const auto& c : cases) {
        // A new sandbox for each case keeps the flags of one session out of the next.
        TestSupport::Sandbox box;
        TSession& session = box.variables().Session();
        TestSupport::SetSessionAdmin(session, c.admin);
        TestSupport::SetSessionRight(session, &TUserRights::canModifyRef, c.right);
        EXPECT_EQ(UserRules::MayEditReferenceBooks(session), c.may) << c.admin << c.right;
    }
}
