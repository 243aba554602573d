#include "core/users/PasswordScrambler.h"

#include "core/app/TVariables.h"
#include "core/support/Windows1251.h"

namespace {

QString SessionKey() {
    return Variables ? Variables->ScrambleKey() : QString();
}

// The earlier versions' code page had no character at byte 0x98, where Qt's has U+0098:
// their rows never hold that byte for it, and the byte reads as U+FFFD as it did then.
constexpr QChar kUnassigned(char16_t(0x0098));

// The password's bytes as the earlier versions scrambled them: a UTF-16 unit outside their
// code page counts as '?'.
QByteArray StoredBytes(const QString& clearText) {
    if (!clearText.contains(kUnassigned)) {
        if (std::optional<QByteArray> bytes = Windows1251::Encode(clearText))
            return *bytes;
    }
    QByteArray bytes;
    bytes.reserve(clearText.size());
    for (const QChar unit : clearText) {
        const std::optional<QByteArray> byte =
            unit == kUnassigned ? std::nullopt : Windows1251::Encode(QString(unit));
        bytes.append(byte && byte->size() == 1 ? byte->front() : '?');
    }
    return bytes;
}

QString StoredText(const QByteArray& bytes) {
    QString text = Windows1251::Decode(bytes);
    text.replace(kUnassigned, QChar(QChar::ReplacementCharacter));
    return text;
}

}  // namespace

QString ScramblePassword(const QString& clearText, const QString& key) {
    const QByteArray bytes = StoredBytes(clearText);
    const QByteArray keyBytes = key.toLatin1();
    QString out;
    out.reserve(bytes.size() * 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes.at(i));
        if (!keyBytes.isEmpty())
            b ^= static_cast<unsigned char>(keyBytes.at(i % keyBytes.size()));
        out += QStringLiteral("%1").arg(unsigned(b), 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString UnscramblePassword(const QString& scrambled, const QString& key) {
    const QByteArray keyBytes = key.toLatin1();
    QByteArray bytes;
    for (qsizetype pair = 0; (pair + 1) * 2 <= scrambled.size(); ++pair) {
        bool ok = false;
        unsigned value = scrambled.mid(pair * 2, 2).toUInt(&ok, 16);
        if (!ok)
            value = 32;
        if (!keyBytes.isEmpty())
            value ^= static_cast<unsigned char>(keyBytes.at(pair % keyBytes.size()));
        bytes.append(char(value & 0xFF));
    }
    return StoredText(bytes);
}

QString ScramblePassword(const QString& clearText) {
    return ScramblePassword(clearText, SessionKey());
}

QString UnscramblePassword(const QString& scrambled) {
    return UnscramblePassword(scrambled, SessionKey());
}
