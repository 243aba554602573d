/*
 * Converts text to and from the single-byte code page with one table and two rules: bytes below
 * 0x80 are ASCII, 0xC0 to 0xFF are Cyrillic letters in Unicode order, and the 64 between come from
 * kHighHalf. EncodeTable holds the inverse for ToCp1251, while FromCp1251 computes or indexes
 * directly. Neither direction reports a loss; it leaves a substitute character instead.
 */
#include "Cp1251.h"

#include <QHash>

namespace {

// Unicode code points of the bytes 0x80..0xFF; 0 marks a byte without a character.
constexpr char16_t kHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Built once, on the first call; C++ makes that initialisation thread-safe.
const QHash<char16_t, char>& EncodeTable() {
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int i = 0; i < 64; ++i) {
            if (kHighHalf[i])
                t.insert(kHighHalf[i], char(0x80 + i));
        }
        // 0xC0..0xFF: А..я in order.
        for (int i = 0; i < 64; ++i)
            t.insert(char16_t(0x0410 + i), char(0xC0 + i));
        return t;
    }();
    return table;
}

}  // namespace

QByteArray ToCp1251(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    const auto& table = EncodeTable();
    // One byte goes out for each UTF-16 unit, so a character outside the basic plane becomes two
    // question marks.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            out.append(char(u));
        else
            out.append(table.value(u, '?'));
    }
    return out;
}

QString FromCp1251(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        // Where char is signed, bytes from 0x80 up would otherwise be negative and pass for ASCII.
        const unsigned char u = static_cast<unsigned char>(b);
        if (u < 0x80)
            out.append(QChar(u));
        else if (u >= 0xC0)
            out.append(QChar(char16_t(0x0410 + (u - 0xC0))));
        else if (kHighHalf[u - 0x80])
            out.append(QChar(kHighHalf[u - 0x80]));
        else
            out.append(QChar(0xFFFD));
    }
    return out;
}
