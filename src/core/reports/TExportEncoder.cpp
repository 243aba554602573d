/*
 * Converts UTF-8 bytes into the chosen export encoding. For Windows-1251 the constructor builds a
 * table from code point to byte once; Append then copies ASCII runs whole, looks up every other
 * character and stops at the first without a code. For UTF-8 the table stays zero and the bytes
 * are passed on as they are.
 */
#include "core/reports/TExportEncoder.h"

#include "core/support/Windows1251.h"

namespace {

// The code point of the UTF-8 sequence at p (n bytes left, p[0] >= 0x80) and its length;
// length 0 for bytes that are no UTF-8.
char32_t DecodeSequence(const unsigned char* p, qsizetype n, int* length) {
    const unsigned char c = p[0];
    // Compares with n before reading, so a sequence cut off at the end of the data counts as
    // broken.
    auto tail = [&](int i) { return i < n && (p[i] & 0xC0) == 0x80; };
    if ((c & 0xE0) == 0xC0 && tail(1)) {
        *length = 2;
        // The first byte gives its low five bits, the second its low six: D0 96 becomes 0x10 << 6
        // | 0x16, which is U+0416.
        return char32_t(c & 0x1F) << 6 | (p[1] & 0x3F);
    }
    if ((c & 0xF0) == 0xE0 && tail(1) && tail(2)) {
        *length = 3;
        return char32_t(c & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    }
    if ((c & 0xF8) == 0xF0 && tail(1) && tail(2) && tail(3)) {
        *length = 4;
        return char32_t(c & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 |
               (p[3] & 0x3F);
    }
    *length = 0;
    return 0xFFFD;
}

}  // namespace

TExportEncoder::TExportEncoder(Encoding encoding) : m_encoding(encoding) {
    if (encoding != Encoding::Windows1251)
        return;
    // The code page's upper half as the program's converter reads and writes it.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const QString character = Windows1251::Decode(QByteArray(1, char(byte)));
        if (character.size() != 1 || character.at(0).unicode() >= kTableEnd)
            continue;
        // Only a byte that survives the way there and back is entered. Entries are 0x80 or above,
        // so 0 is free to mean that there is no code.
        const std::optional<QByteArray> back = Windows1251::Encode(character);
        if (back && back->size() == 1 && std::uint8_t(back->at(0)) == byte)
            m_codes[character.at(0).unicode()] = std::uint8_t(byte);
    }
}

QByteArray TExportEncoder::XmlName() const {
    return m_encoding == Encoding::Utf8 ? QByteArrayLiteral("UTF-8") : QByteArrayLiteral("windows-1251");
}

QString TExportEncoder::DisplayName() const {
    return m_encoding == Encoding::Utf8 ? QStringLiteral("UTF-8") : QStringLiteral("Windows-1251");
}

bool TExportEncoder::Append(QByteArrayView utf8, QByteArray& out, char32_t* bad) const {
    if (m_encoding == Encoding::Utf8) {
        out.append(utf8.data(), utf8.size());
        return true;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype n = utf8.size();
    qsizetype i = 0;
    while (i < n) {
        // A run of ASCII goes over as it is.
        qsizetype ascii = i;
        while (ascii < n && p[ascii] < 0x80)
            ++ascii;
        if (ascii > i) {
            out.append(reinterpret_cast<const char*>(p + i), ascii - i);
            i = ascii;
            if (i == n)
                break;
        }
        int length = 0;
        const char32_t cp = DecodeSequence(p + i, n - i, &length);
        // The bound is tested before indexing: U+1F600 lies beyond the table and gets 0, as do
        // broken bytes.
        const std::uint8_t code = (length > 0 && cp < kTableEnd) ? m_codes[cp] : 0;
        if (code == 0) {
            if (bad)
                *bad = cp;
            return false;
        }
        out.append(char(code));
        i += length;
    }
    return true;
}

bool TExportEncoder::CanEncode(const QString& text) const {
    QByteArray scratch;
    // Runs the full conversion and discards its output, so the answer agrees with what Append
    // would do.
    return Append(text.toUtf8(), scratch);
}

QString TExportEncoder::Describe(char32_t character) {
    // Control characters are named by code alone, a tab as "U+0009".
    const QString shown = character < 0x20 ? QString() : QString::fromUcs4(&character, 1);
    const QString code = QStringLiteral("U+%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
    return shown.isEmpty() ? code : QStringLiteral("«%1» (%2)").arg(shown, code);
}
