#include "core/support/Windows1251.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Windows1251 {

namespace {

constexpr const char* kName = "windows-1251";
// Stateless: a surrogate left open at the end of the text is an error, not kept for later.
constexpr QStringConverter::Flags kFlags = QStringConverter::Flag::Stateless;

}  // namespace

bool IsAvailable() {
    return QStringDecoder(kName, kFlags).isValid() && QStringEncoder(kName, kFlags).isValid();
}

QString Decode(const QByteArray& bytes) {
    QStringDecoder decoder(kName, kFlags);
    return decoder.decode(bytes);
}

std::optional<QByteArray> Encode(const QString& text) {
    QStringEncoder encoder(kName, kFlags);
    QByteArray bytes = encoder.encode(text);
    if (!encoder.isValid() || encoder.hasError())
        return std::nullopt;
    return bytes;
}

}  // namespace Windows1251
