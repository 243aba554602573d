/*
 * Hashes passwords and checks them through libsodium, which is initialised on first need. The
 * resulting text carries its own salt and cost settings, so checking needs nothing but that text
 * and the typed password.
 */
#include "core/users/PasswordHash.h"

#include <sodium.h>

#include <stdexcept>

namespace {

void EnsureSodium() {
    // Runs once, even with several threads; a result of 1 means the library was already
    // initialised.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium cannot be initialised");
}

}  // namespace

QString HashPassword(const QString& password) {
    EnsureSodium();
    const QByteArray clear = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Each call draws a fresh salt, so hashing the same password twice gives different texts.
    // Compare through VerifyPasswordHash, not with ==.
    if (crypto_pwhash_str(out, clear.constData(), static_cast<unsigned long long>(clear.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("not enough memory to hash a password");
    return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

bool VerifyPasswordHash(const QString& hash, const QString& password) {
    if (!IsPasswordHash(hash))
        return false;
    EnsureSodium();
    const QByteArray stored = hash.toLatin1();
    const QByteArray clear = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), clear.constData(),
                                    static_cast<unsigned long long>(clear.size())) == 0;
}
