/*
 * Checks where a remembered password is kept once AttachPasswordStore has joined the program's
 * variables to a password store. Each of those tests writes a user.ini first, attaches a
 * MemoryStore in place of the system keychain, and then compares the store, the variables and the
 * text of the file. The clear password must be gone from the file in each case, whether or not a
 * store could take it.
 */
#include "TestSupport.h"
#include "core/users/TPasswordStore.h"

#include <gtest/gtest.h>

namespace {

// Keeps the password in a public member, so a test can preset it or look at it without going
// through the interface.
class MemoryStore : public TPasswordStore {
public:
    explicit MemoryStore(bool available) : m_available(available) {}
    bool IsAvailable() override { return m_available; }
    QString UnavailableReason() override { return m_available ? QString() : QStringLiteral("нет"); }
    std::optional<QString> Read() override { return m_value; }
    // The value is recorded even when the store reports itself unavailable, so a password offered
    // to such a store becomes visible to the test.
    bool Write(const QString& password) override {
        ++writes;
        m_value = password;
        return m_available;
    }
    bool Remove() override {
        ++removes;
        m_value.reset();
        return true;
    }
    std::optional<QString> m_value;
    int writes = 0;
    int removes = 0;

private:
    bool m_available;
};

// Reads the file as it is on disk, which also catches a password left there while the variables no
// longer show it.
QByteArray SettingsText(TestSupport::Sandbox& sandbox) {
    return TestSupport::ReadAll(sandbox.path(QStringLiteral("user.ini")));
}

TEST(PasswordStore, ClearTextPasswordMovesToTheStoreAndLeavesTheFile) {
    TestSupport::Sandbox sandbox;
    // The file has to exist before the variables are used, since it stands for settings left by an
    // earlier run.
    TestSupport::WriteAll(sandbox.path(QStringLiteral("user.ini")),
                          "[General]\nRememberPassword=1\nPassword=olga2012\n");
    MemoryStore store(true);
    AttachPasswordStore(sandbox.variables(), store);
    EXPECT_EQ(store.m_value, QStringLiteral("olga2012"));
    EXPECT_EQ(sandbox.variables().Password(), QStringLiteral("olga2012"));
    EXPECT_FALSE(SettingsText(sandbox).contains("olga2012"));
    EXPECT_FALSE(sandbox.variables().UserKey().hasValue(QStringLiteral("Password")));
}

// Two separate reasons lead to the same result: the user wants the password kept but there is no
// store, or there is a store but nothing is to be remembered. In both the password is dropped
// everywhere, not left in the file as a fallback.
TEST(PasswordStore, WithoutStoreOrRememberingTheClearPasswordIsDropped) {
    struct Case {
        const char* what;
        bool available;
        const char* remember;
    } cases[] = {{"no store", false, "1"}, {"not remembering", true, "0"}};
    for (const Case& c : cases) {
        TestSupport::Sandbox sandbox;
        TestSupport::WriteAll(
            sandbox.path(QStringLiteral("user.ini")),
            QByteArray("[General]\nRememberPassword=") + c.remember + "\nPassword=olga2012\n");
        MemoryStore store(c.available);
        AttachPasswordStore(sandbox.variables(), store);
        EXPECT_FALSE(store.m_value.has_value()) << c.what;
        EXPECT_TRUE(sandbox.variables().Password().isEmpty()) << c.what;
        EXPECT_FALSE(SettingsText(sandbox).contains("olga2012")) << c.what;
    }
}

TEST(PasswordStore, RememberedPasswordIsReadAndFollowsTheSession) {
    TestSupport::Sandbox sandbox;
    TestSupport::WriteAll(sandbox.path(QStringLiteral("user.ini")), "[General]\nRememberPassword=1\n");
    MemoryStore store(true);
    store.m_value = QStringLiteral("from-keychain");
    TVariables& variables = sandbox.variables();
    AttachPasswordStore(variables, store);
    EXPECT_EQ(variables.Password(), QStringLiteral("from-keychain"));

    // After attaching, the setters act on the store at once: a new password replaces the stored
    // one, and turning remembering off removes it from the store and from the variables.
    variables.SetPassword(QStringLiteral("new one"));
    EXPECT_EQ(store.m_value, QStringLiteral("new one"));
    variables.SetRememberPassword(false);
    EXPECT_FALSE(store.m_value.has_value());
    EXPECT_TRUE(variables.Password().isEmpty());
    EXPECT_FALSE(SettingsText(sandbox).contains("new one"));
}

TEST(PasswordStore, KeychainSwitchedOffByTheEnvironmentIsNeverAsked) {
    // Set before the store is constructed, so the switch is already in force whenever the store
    // looks at it.
    qputenv("VELUNOR_NO_KEYCHAIN", "1");
    TKeychainStore store(QStringLiteral("Velunor test"));
    EXPECT_FALSE(store.IsAvailable());
    EXPECT_FALSE(store.UnavailableReason().isEmpty());
    EXPECT_FALSE(store.Write(QStringLiteral("x")));
    EXPECT_FALSE(store.Read().has_value());
}

}  // namespace
