#pragma once

#include <QString>

// Operator passwords are kept as salted PBKDF2-HMAC-SHA256 hashes:
//   "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>"
// A stored value without that prefix is a clear-text password left by an
// older release; it is accepted once and replaced at that login.
namespace PasswordHash {

QString hash(const QString &password);
bool isHash(const QString &stored);
// True when `typed` matches `stored`, hashed or clear text (compared exactly,
// case-sensitive). An empty stored value matches only an empty password.
bool matches(const QString &typed, const QString &stored);

} // namespace PasswordHash
