/*
 * Checks the windows-1251 conversion in both directions. Decoding all 256 byte values must give
 * one character each and encode back to the same bytes, while text the code page cannot hold must
 * be refused as a whole.
 */
#include "core/support/Windows1251.h"

#include <gtest/gtest.h>

namespace {

// Byte n stands at index n, so a position in the decoded text is also the byte it came from.
QByteArray EveryByte() {
    QByteArray bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes.append(char(byte));
    return bytes;
}

TEST(Windows1251, QtCarriesTheCodePage) {
    EXPECT_TRUE(Windows1251::IsAvailable())
        << "Qt is built without ICU: the windows-1251 converter is missing";
}

TEST(Windows1251, EveryByteIsOneCharacterAndEncodesBack) {
    const QString text = Windows1251::Decode(EveryByte());
    ASSERT_EQ(text.size(), 256);
    for (int byte = 0; byte < 0x80; ++byte)
        EXPECT_EQ(text.at(byte).unicode(), byte);
    for (int byte = 0xC0; byte <= 0xFF; ++byte)
        EXPECT_EQ(text.at(byte).unicode(), 0x0410 + byte - 0xC0) << byte;  // А..я
    EXPECT_EQ(text.at(0xA8), QChar(0x0401));                               // Ё
    EXPECT_EQ(text.at(0xB8), QChar(0x0451));                               // ё
    EXPECT_EQ(text.at(0x88), QChar(0x20AC));                               // €
    EXPECT_EQ(text.at(0xB9), QChar(0x2116));                               // №
    EXPECT_EQ(Windows1251::Encode(text), EveryByte());
}

// Refusal is an empty optional, not a '?' in the result. Half a surrogate pair counts as outside
// the code page wherever it stands.
TEST(Windows1251, TextOutsideTheCodePageIsRefusedNotReplaced) {
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"a CJK letter", QStringLiteral("a\u4e00b")},
        {"a Latin letter with an accent", QStringLiteral("caf\u00e9")},
        {"a surrogate pair", QStringLiteral("x") + QChar(0xD83D) + QChar(0xDE00)},
        {"a high surrogate at the end", QStringLiteral("x") + QChar(0xD800)},
        {"a low surrogate alone", QChar(0xDC00) + QStringLiteral("x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Windows1251::Encode(c.text), std::nullopt) << c.what;
    // The digit 1 is written as \x31 because a hex escape takes in the hex digits that follow it:
    // \xB91 would be a single escape.
    EXPECT_EQ(Windows1251::Encode(QStringLiteral("Счёт №1 — 5€")),
              QByteArray("\xD1\xF7\xB8\xF2 \xB9\x31 \x97 5\x88"));
    // An empty text is encodable, so it gives an empty array and not a refusal.
    EXPECT_EQ(Windows1251::Encode(QString()), QByteArray());
}

}  // namespace
