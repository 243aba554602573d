/*
 * Checks the forms in which a user's password may be stored: clear text, text scrambled with a
 * repeating key, and a salted hash. The scrambler turns characters into windows-1251 bytes,
 * combines them with the key by XOR and writes two hex digits per byte. It is compared with a
 * table kept in the tests and with stored samples, because existing rows must go on matching. The
 * last test brings the forms together through TUserAccount, where the text and its flag decide how
 * a typed password is compared.
 */
#include "core/users/PasswordHash.h"
#include "core/users/PasswordScrambler.h"
#include "core/users/TLoginSession.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

// Twenty different letters in order: the expected XOR values are easy to work out, and a key
// position that is off by one changes the result.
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

// Each of these characters is one byte in the code page, hence exactly two digits per character.
// The empty password is valid too and scrambles to an empty text.
TEST(PasswordScrambler, RoundTripsCyrillicThroughWindows1251) {
    for (const QString& password : {QStringLiteral("пароль"), QStringLiteral("Ёжик42"), QStringLiteral("")}) {
        const QString scrambled = ScramblePassword(password, kKey);
        EXPECT_EQ(scrambled.size(), password.size() * 2);
        EXPECT_EQ(UnscramblePassword(scrambled, kKey), password) << password.toStdString();
    }
}

// The code page as the rows of the earlier versions were scrambled with it: bytes below 0x80
// are ASCII, 0xC0..0xFF are А..я, and this table gives 0x80..0xBF (0 for 0x98, which has no
// character there).
constexpr char16_t kStoredHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Works apart from the converter under test, so an error there cannot hide in the expected values.
// The upper range is plain arithmetic: 0xE0 gives 0x0410 + 0x20 = 0x0430, the letter а.
char16_t StoredCharacterOfByte(int byte) {
    if (byte < 0x80)
        return char16_t(byte);
    if (byte >= 0xC0)
        return char16_t(0x0410 + byte - 0xC0);
    return kStoredHighHalf[byte - 0x80];
}

// Pads to two lower-case digits, so 5 becomes "05"; without the zero, two bytes could not be told
// apart in scrambled text.
QString Hex(int byte) {
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
}

TEST(PasswordScrambler, EveryByteReadsAsItsCharacter) {
    // Without a key the scrambled text is the code page's bytes themselves.
    for (int byte = 0; byte < 256; ++byte) {
        // A 0 from the table means no character and is expected as U+FFFD, but byte 0 itself
        // really is U+0000, hence the extra condition.
        const char16_t character = StoredCharacterOfByte(byte);
        const QString expected =
            character == 0 && byte != 0 ? QString(QChar(0xFFFD)) : QString(QChar{character});
        EXPECT_EQ(UnscramblePassword(Hex(byte), QString()), expected) << byte;
    }
}

TEST(PasswordScrambler, EveryUtf16UnitGivesItsByteOrAQuestionMark) {
    // The table turned round, from character to byte. Byte 0x98 is left out, which leaves 255
    // entries; the size check also proves that no two bytes share a character, since a repeated
    // key would replace the earlier entry.
    QHash<char16_t, int> byteOf;
    for (int byte = 0; byte < 256; ++byte) {
        if (const char16_t character = StoredCharacterOfByte(byte); character != 0 || byte == 0)
            byteOf.insert(character, byte);
    }
    ASSERT_EQ(byteOf.size(), 255);
    // The counter is an int because a char16_t would wrap from 0xFFFF to 0 and the loop would not
    // end.
    for (int unit = 0; unit <= 0xFFFF; ++unit) {
        // A unit missing from the map falls back to '?', byte 0x3F, so "3f" is expected for it.
        const QString expected = Hex(byteOf.value(char16_t(unit), '?'));
        const QString scrambled = ScramblePassword(QString(QChar{char16_t(unit)}), QString());
        if (scrambled != expected) {
            ADD_FAILURE() << "U+" << QString::number(unit, 16).toStdString() << " gives "
                          << scrambled.toStdString() << ", stored rows have " << expected.toStdString();
        }
    }
}

TEST(PasswordScrambler, StoredRowsStillMatch) {
    // Scrambled by the program as it was when these rows were stored.
    const struct {
        QString clearText;
        const char* scrambled;
    } cases[] = {
        {QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя"),
         "818381878183ef8e8e8282868682829e9e82828692969692929e9e929296969292aeaeb2b2b6b6eca7a5abadafadaba5a7a"
         "5"
         "bbbdbfbdbba5a7a5abadbbb9bfb9bbb9"},
        // Characters outside the code page (a CJK letter, U+0098, a surrogate pair, a lone
        // surrogate at the end) each count as '?' per UTF-16 unit.
        {QStringLiteral("Пароль №1 «ёлка» — €5 a\u4e00b\u0098") + QChar(0xD83D) + QChar(0xDE00) +
             QChar(0xD800),
         "8ea2b3aaaeba67f1786ae0f4a6a4afeb71c573dc7462227b2779787776"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScramblePassword(c.clearText, kKey), QString::fromLatin1(c.scrambled));
        TUserAccount account;
        account.passwd = QString::fromLatin1(c.scrambled);
        account.isEncoded = true;
        // In the second row several characters were reduced to '?', and unscrambling cannot bring
        // them back. The typed text must still match, so comparing it with the unscrambled text
        // would not be enough.
        EXPECT_TRUE(StoredPasswordMatches(account, c.clearText, kKey));
    }
}

// The pair replaced by 32 still uses up a key position, and three digits give only one character.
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
    // The same password gives another text each time, so hashes are compared through
    // VerifyPasswordHash and not as strings.
    EXPECT_NE(HashPassword(QStringLiteral("Секрет1")), hash);  // salted
    EXPECT_FALSE(IsPasswordHash(QStringLiteral("202020")));
    // A stored text that is not a hash fails verification even when it equals the typed password,
    // which keeps clear rows from being accepted on this path.
    EXPECT_FALSE(VerifyPasswordHash(QStringLiteral("Секрет1"), QStringLiteral("Секрет1")));
}

// A text in hash form is treated as a hash whatever the flag says; the flag only separates
// scrambled from clear text. Typing the scrambled text itself does not match, and the legacy mark
// depends on the stored form, not on whether the typed password was right.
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
        {"scrambled, right", ScramblePassword(QStringLiteral("misha"), kKey), true, QStringLiteral("misha"),
         true, true},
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
    // A newly made password carries its hash and the flag together, so a caller that stores both
    // cannot leave a hash marked as clear.
    const TStoredPassword stored = MakeStoredPassword(QStringLiteral("x"));
    EXPECT_TRUE(stored.isEncoded);
    EXPECT_TRUE(VerifyPasswordHash(stored.passwd, QStringLiteral("x")));
}

}  // namespace
