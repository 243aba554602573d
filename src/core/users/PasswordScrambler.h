#pragma once

#include <QString>

// The password scrambling of the earlier versions, kept to read their USERS rows. New
// passwords are stored as salted hashes (PasswordHash.h), never scrambled.
//
// Scrambling: the password in the Windows-1251 code page, each byte XOR the key letter at
// its position modulo the key length, written as two lower-case hexadecimal digits.

// With an explicit key (20 upper-case Latin letters).
QString ScramblePassword(const QString& clearText, const QString& key);
// Pairs of characters from the start (a last single one is ignored); a pair that is not a
// hexadecimal number counts as 32.
QString UnscramblePassword(const QString& scrambled, const QString& key);

// With the key of the session's settings (TVariables::ScrambleKey).
QString ScramblePassword(const QString& clearText);
QString UnscramblePassword(const QString& scrambled);
