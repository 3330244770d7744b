/*
 * Stores passwords as PBKDF2-HMAC-SHA256 text of the form pbkdf2-sha256$iterations$salt$key, with
 * salt and key in Base64. hash draws a fresh random salt on each call, so one password gives
 * different texts. matches reads the count and salt back from the stored text and derives the key
 * again to compare. A stored text without the prefix is compared with the typed text directly.
 */
#include "PasswordHash.h"

#include <QByteArray>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace {

// Only new hashes use this count; matches reads the count stored with each hash.
constexpr int Iterations = 60000;
constexpr int KeyLength = 32;
const QLatin1String Prefix("pbkdf2-sha256$");

QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    QByteArray out;
    // Each SHA-256 output is one PBKDF2 block: HMAC over the salt and the 4-byte big-endian block
    // number, chained with every result XORed in. With KeyLength 32, one block suffices.
    for (quint32 block = 1; out.size() < KeyLength; ++block) {
        QByteArray counter(4, '\0');
        counter[0] = char(block >> 24);
        counter[1] = char(block >> 16);
        counter[2] = char(block >> 8);
        counter[3] = char(block);
        // reset drops the data added but keeps the password as the HMAC key.
        mac.reset();
        mac.addData(salt);
        mac.addData(counter);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype k = 0; k < t.size(); ++k)
                t[k] = char(t[k] ^ u[k]);
        }
        out += t;
    }
    return out.left(KeyLength);
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Every byte is visited whatever the first difference, so the time does not depend on where
    // the keys differ.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString PasswordHash::hash(const QString &password)
{
    QByteArray salt(16, '\0');
    for (qsizetype i = 0; i < salt.size(); ++i)
        salt[i] = char(QRandomGenerator::system()->generate() & 0xff);
    const QByteArray key = pbkdf2(password.toUtf8(), salt, Iterations);
    return Prefix + QString::number(Iterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64())
           + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool PasswordHash::isHash(const QString &stored)
{
    return stored.startsWith(Prefix);
}

bool PasswordHash::matches(const QString &typed, const QString &stored)
{
    if (!isHash(stored))
        return typed == stored;
    const QStringList parts = stored.mid(Prefix.size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts.at(0).toInt(&ok);
    // A count that is not a number or lies outside 1 to 10,000,000 is refused before any
    // derivation, which bounds the time one check takes.
    if (!ok || iterations < 1 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(1).toLatin1());
    // A value that decodes to other than 32 bytes fails the length test in constantTimeEqual.
    const QByteArray expected = QByteArray::fromBase64(parts.at(2).toLatin1());
    return constantTimeEqual(pbkdf2(typed.toUtf8(), salt, iterations), expected);
}
