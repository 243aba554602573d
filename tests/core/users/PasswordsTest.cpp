#include "PasswordHash.h"
#include "PasswordScrambler.h"
#include "TLoginSession.h"

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("ABCDEFGHIJKLMNOPQRST");

TEST(PasswordScrambler, ThreeCharactersGiveSixLowerCaseHexDigits) {
    const QString scrambled = ScramblePassword(QStringLiteral("abc"), kKey);
    ASSERT_EQ(scrambled.size(), 6);
    EXPECT_EQ(scrambled, scrambled.toLower());
    // 'a' (0x61) XOR 'A' (0x41) = 0x20; 'b' XOR 'B' = 0x20; 'c' XOR 'C' = 0x20.
    EXPECT_EQ(scrambled, QStringLiteral("202020"));
}

TEST(PasswordScrambler, KeyRepeatsAfterTwentyLetters) {
    const QString password = QString(21, u'A');
    const QString scrambled = ScramblePassword(password, kKey);
    ASSERT_EQ(scrambled.size(), 42);
    // Position 20 uses the first key letter again: 'A' XOR 'A' = 0.
    EXPECT_EQ(scrambled.mid(40, 2), QStringLiteral("00"));
    EXPECT_EQ(scrambled.mid(2, 2), QStringLiteral("03"));  // 'A' XOR 'B'
}

TEST(PasswordScrambler, RoundTripsCyrillicThroughWindows1251) {
    for (const QString& password : {QStringLiteral("пароль"), QStringLiteral("Ёжик42"), QStringLiteral("")}) {
        const QString scrambled = ScramblePassword(password, kKey);
        EXPECT_EQ(scrambled.size(), password.size() * 2);
        EXPECT_EQ(UnscramblePassword(scrambled, kKey), password) << password.toStdString();
    }
}

TEST(PasswordScrambler, UnscrambleIgnoresOddCharacterAndReadsBadPairsAs32) {
    // "zz" is no number: 32 XOR 'A' (0x41) = 0x61 'a'; the trailing "2" is ignored.
    EXPECT_EQ(UnscramblePassword(QStringLiteral("zz2"), kKey), QStringLiteral("a"));
}

TEST(PasswordHash, HashVerifiesOnlyTheSamePassword) {
    const QString hash = HashPassword(QStringLiteral("Секрет1"));
    EXPECT_TRUE(IsPasswordHash(hash));
    EXPECT_LE(hash.size(), 127);
    EXPECT_TRUE(VerifyPasswordHash(hash, QStringLiteral("Секрет1")));
    EXPECT_FALSE(VerifyPasswordHash(hash, QStringLiteral("секрет1")));
    EXPECT_NE(HashPassword(QStringLiteral("Секрет1")), hash);  // salted
    EXPECT_FALSE(IsPasswordHash(QStringLiteral("202020")));
    EXPECT_FALSE(VerifyPasswordHash(QStringLiteral("Секрет1"), QStringLiteral("Секрет1")));
}

TEST(StoredPassword, EachFormIsComparedAsItsFlagSays) {
    const QString hash = HashPassword(QStringLiteral("misha"));
    struct Case {
        const char* what;
        QString passwd;
        bool encoded;
        QString typed;
        bool matches;
        bool legacy;
    } cases[] = {
        {"clear, same", QStringLiteral("misha"), false, QStringLiteral("misha"), true, true},
        {"clear, other case", QStringLiteral("misha"), false, QStringLiteral("Misha"), false, true},
        {"clear, empty", QString(), false, QString(), true, true},
        {"scrambled, right", ScramblePassword(QStringLiteral("misha"), kKey), true, QStringLiteral("misha"), true, true},
        {"scrambled, clear typed equals stored text", ScramblePassword(QStringLiteral("misha"), kKey), true,
         ScramblePassword(QStringLiteral("misha"), kKey), false, true},
        {"scrambled text stored as clear", ScramblePassword(QStringLiteral("misha"), kKey), false,
         QStringLiteral("misha"), false, true},
        {"hash, right", hash, true, QStringLiteral("misha"), true, false},
        {"hash, wrong", hash, true, QStringLiteral("mishA"), false, false},
        {"hash with the flag off", hash, false, QStringLiteral("misha"), true, false},
    };
    for (const Case& c : cases) {
        TUserAccount account;
        account.passwd = c.passwd;
        account.isEncoded = c.encoded;
        EXPECT_EQ(StoredPasswordMatches(account, c.typed, kKey), c.matches) << c.what;
        EXPECT_EQ(StoredPasswordIsLegacy(account), c.legacy) << c.what;
    }
    const TStoredPassword stored = MakeStoredPassword(QStringLiteral("x"));
    EXPECT_TRUE(stored.isEncoded);
    EXPECT_TRUE(VerifyPasswordHash(stored.passwd, QStringLiteral("x")));
}

}  // namespace
