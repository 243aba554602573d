#pragma once

#include <QString>

// Salted slow hashes of user passwords (Argon2id through libsodium), in the self-describing
// text form "$argon2id$v=19$m=...,t=...,p=...$salt$hash" (at most 127 characters), which is
// what USERS.PASSWD holds for every password set or checked by this version.

// Hashes a password; throws std::runtime_error when the library cannot (out of memory).
QString HashPassword(const QString& password);
// Whether a stored value is a hash of this form (and not a clear or scrambled password).
bool IsPasswordHash(const QString& stored);
// Whether the password matches the hash; false for anything that is not a hash.
bool VerifyPasswordHash(const QString& hash, const QString& password);
