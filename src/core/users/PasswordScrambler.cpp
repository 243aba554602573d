#include "PasswordScrambler.h"

#include "Cp1251.h"
#include "TVariables.h"

namespace {

QString SessionKey() {
    return Variables ? Variables->ScrambleKey() : QString();
}

}  // namespace

QString ScramblePassword(const QString& clearText, const QString& key) {
    const QByteArray bytes = ToCp1251(clearText);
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
    return FromCp1251(bytes);
}

QString ScramblePassword(const QString& clearText) {
    return ScramblePassword(clearText, SessionKey());
}

QString UnscramblePassword(const QString& scrambled) {
    return UnscramblePassword(scrambled, SessionKey());
}
