#pragma once

#include <QString>

// Operator passwords are kept as salted PBKDF2-HMAC-SHA256 hashes:
//   "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>"
// A stored value without that prefix is a clear-text password left by an
// older release; it is accepted once and replaced at that login.
namespace PasswordHash {

// The password a demo studio's operators start with: printed by the demo
// script and known to everyone who has read it, so it is no secret. An
// operator who logs in with it must choose a password of their own first.
inline constexpr const char *BuiltIn = "1234";
inline bool isBuiltIn(const QString &typed) { return typed == QLatin1String(BuiltIn); }

QString hash(const QString &password);
bool isHash(const QString &stored);
// True when `typed` matches `stored`, hashed or clear text (compared exactly,
// case-sensitive). An empty stored value matches only an empty password.
bool matches(const QString &typed, const QString &stored);

} // namespace PasswordHash
