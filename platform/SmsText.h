#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// How a text goes out as SMS. A text every character of which the GSM 7-bit
// default alphabet (with its extension table) has goes as GSM 7-bit: 160
// septets in one message, 153 in each part of a longer one (the rest is the
// concatenation header); the characters of the extension table (^ { } \ [ ~
// ] | € and form feed) take two. Any other text goes as UCS-2: 70 UTF-16
// units in one message, 67 in a part. A character outside the basic plane
// (an emoji: two units) is never split between parts.
namespace SmsText {

constexpr int Gsm7Single = 160;
constexpr int Gsm7Part = 153;
constexpr int Ucs2Single = 70;
constexpr int Ucs2Part = 67;

bool fitsGsm7(const QString &text);
// Septets of a text that fits the GSM alphabet.
int gsm7Length(const QString &text);
// The parts the text goes out in (one when it fits one message; one empty
// part for an empty text).
QStringList parts(const QString &text);
inline int partCount(const QString &text) { return int(parts(text).size()); }
// Characters as a person counts them: an emoji is one.
int characterCount(const QString &text);

// The septets of a text that fits the alphabet (an extension character as
// the escape 0x1B and its code).
QList<quint8> toGsm7Septets(const QString &text);
QString fromGsm7Septets(const QList<quint8> &septets);
// Packs septets into octets, after `fillBits` zero bits (the fill that
// brings septets after a user-data header to a septet boundary).
QByteArray packSeptets(const QList<quint8> &septets, int fillBits = 0);
// The inverse: at most `count` septets read after `fillBits`.
QList<quint8> unpackSeptets(const QByteArray &octets, int fillBits, int count);

} // namespace SmsText
