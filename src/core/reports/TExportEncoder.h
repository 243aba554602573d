#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>

// Puts UTF-8 text into an export file's encoding: Windows-1251 (the code page the files of
// the Windows generation use) or UTF-8. A character the encoding cannot hold is never
// replaced: the caller learns which one it was and stops.
class TExportEncoder {
public:
    enum class Encoding { Windows1251, Utf8 };

    explicit TExportEncoder(Encoding encoding);

    Encoding encoding() const { return m_encoding; }
    // The name an XML declaration gives ("windows-1251", "UTF-8").
    QByteArray XmlName() const;
    // The name shown to the user ("Windows-1251", "UTF-8").
    QString DisplayName() const;

    // Appends the text in the encoding. False when a character has no code in it (or the
    // bytes are no UTF-8): *bad is that character (U+FFFD for broken bytes) and out holds
    // what came before it.
    bool Append(QByteArrayView utf8, QByteArray& out, char32_t* bad = nullptr) const;
    // Whether every character of the text has a code in the encoding.
    bool CanEncode(const QString& text) const;

    // "«😀» (U+1F600)": a character as a message names it.
    static QString Describe(char32_t character);

private:
    // Code points below this bound are looked up in m_codes.
    static constexpr char32_t kTableEnd = 0x2200;

    Encoding m_encoding;
    // Windows-1251 byte of each code point from 0x80 on; 0 where the code page has none.
    std::array<std::uint8_t, kTableEnd> m_codes{};
};
