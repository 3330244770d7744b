/*
 * Converts text to and from the GSM 7-bit default alphabet. kBasic maps each code to its
 * character, and kExtension lists the characters sent as escape 0x1B plus a code. basicCodes
 * builds the reverse of kBasic once, on first use, and septetsOf combines both tables into a cost
 * per character. parts picks GSM 7-bit or UCS-2 once for the whole text with fitsGsm7 and prices
 * every character under that choice. packSeptets and unpackSeptets move septets into and out of
 * octets, least significant bit first, after a given number of fill bits.
 */
#include "SmsText.h"

#include <QHash>

namespace SmsText {

namespace {

// The GSM 03.38 default alphabet, by code.
const char16_t kBasic[128] = {
    u'@',    u'£', u'$', u'¥', u'è', u'é', u'ù', u'ì', u'ò', u'Ç', u'\n', u'Ø', u'ø', u'\r', u'Å', u'å',
    u'Δ',    u'_', u'Φ', u'Γ', u'Λ', u'Ω', u'Π', u'Ψ', u'Σ', u'Θ', u'Ξ',  0,    u'Æ', u'æ',  u'ß', u'É',
    u' ',    u'!', u'"', u'#', u'¤', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-',  u'.', u'/',
    u'0',    u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':',  u';', u'<', u'=',  u'>', u'?',
    u'¡',    u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J',  u'K', u'L', u'M',  u'N', u'O',
    u'P',    u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z',  u'Ä', u'Ö', u'Ñ',  u'Ü', u'§',
    u'¿',    u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j',  u'k', u'l', u'm',  u'n', u'o',
    u'p',    u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z',  u'ä', u'ö', u'ñ',  u'ü', u'à',
};

// The extension table: escape 0x1B, then this code.
struct Extension
{
    char16_t c;
    quint8 code;
};
const Extension kExtension[] = {{u'\f', 0x0A}, {u'^', 0x14}, {u'{', 0x28}, {u'}', 0x29}, {u'\\', 0x2F},
                                {u'[', 0x3C},  {u'~', 0x3D}, {u']', 0x3E}, {u'|', 0x40}, {u'€', 0x65}};
constexpr quint8 Escape = 0x1B;

const QHash<char16_t, quint8> &basicCodes()
{
    static const QHash<char16_t, quint8> codes = [] {
        QHash<char16_t, quint8> h;
        // Code 0x1B is the escape, so its empty slot in kBasic is left out of the reverse lookup.
        for (int i = 0; i < 128; ++i)
            if (i != Escape)
                h.insert(kBasic[i], quint8(i));
        return h;
    }();
    return codes;
}

int extensionCode(char16_t c)
{
    for (const Extension &e : kExtension)
        if (e.c == c)
            return e.code;
    return -1;
}

// Septets of one character, 0 when the alphabet lacks it.
int septetsOf(QChar c)
{
    // A character found in neither table costs 0; fitsGsm7 treats that as not fitting, while
    // gsm7Length simply adds it.
    if (basicCodes().contains(c.unicode()))
        return 1;
    return extensionCode(c.unicode()) >= 0 ? 2 : 0;
}

} // namespace

bool fitsGsm7(const QString &text)
{
    for (const QChar c : text)
        if (septetsOf(c) == 0)
            return false;
    return true;
}

int gsm7Length(const QString &text)
{
    int n = 0;
    for (const QChar c : text)
        n += septetsOf(c);
    return n;
}

// A valid surrogate pair counts once: "a😀" is three UTF-16 units but two characters. A lone
// surrogate counts as one.
int characterCount(const QString &text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

QStringList parts(const QString &text)
{
    const bool gsm = fitsGsm7(text);
    const int single = gsm ? Gsm7Single : Ucs2Single;
    const int part = gsm ? Gsm7Part : Ucs2Part;
    // Under UCS-2 each UTF-16 unit costs one, so an emoji costs two.
    auto cost = [gsm](QChar c) { return gsm ? septetsOf(c) : 1; };
    int total = 0;
    for (const QChar c : text)
        total += cost(c);
    // A text of 160 plain letters stays one part; 161 letters exceed the single limit and split
    // into parts of 153 and 8.
    if (total <= single)
        return {text};
    QStringList out;
    QString current;
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair goes whole into one part.
        const int units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        int c = 0;
        for (int k = 0; k < units; ++k)
            c += cost(text.at(i + k));
        // The part closes before the character that would overflow it, so a GSM part may end at
        // 152 septets when the next character costs two.
        if (used + c > part) {
            out << current;
            current.clear();
            used = 0;
        }
        current += text.mid(i, units);
        used += c;
        i += units - 1;
    }
    if (!current.isEmpty() || out.isEmpty())
        out << current;
    return out;
}

QList<quint8> toGsm7Septets(const QString &text)
{
    QList<quint8> out;
    // A character that neither table holds adds no septet.
    for (const QChar c : text) {
        const auto it = basicCodes().constFind(c.unicode());
        if (it != basicCodes().constEnd()) {
            out << *it;
        } else if (const int e = extensionCode(c.unicode()); e >= 0) {
            out << Escape << quint8(e);
        }
    }
    return out;
}

QString fromGsm7Septets(const QList<quint8> &septets)
{
    QString out;
    for (qsizetype i = 0; i < septets.size(); ++i) {
        const quint8 s = septets.at(i) & 0x7F;
        // An escape followed by a code outside the extension table yields the basic character of
        // that code; an escape in last place becomes a space.
        if (s == Escape && i + 1 < septets.size()) {
            const quint8 code = septets.at(++i) & 0x7F;
            bool found = false;
            for (const Extension &e : kExtension)
                if (e.code == code) {
                    out += QChar(e.c);
                    found = true;
                }
            if (!found)
                out += QChar(kBasic[code]);
            continue;
        }
        out += QChar(s == Escape ? u' ' : kBasic[s]);
    }
    return out;
}

QByteArray packSeptets(const QList<quint8> &septets, int fillBits)
{
    const int bits = fillBits + 7 * int(septets.size());
    QByteArray out((bits + 7) / 8, '\0');
    int at = fillBits;
    // Bit b of each septet lands at bit position at, which is bit at%8 of octet at/8, counted from
    // the low end. For example, septet 0x41 after one fill bit sets bits 1 and 7, giving the octet
    // 0x82.
    for (quint8 s : septets) {
        for (int b = 0; b < 7; ++b, ++at)
            if (s & (1 << b))
                out[at / 8] = char(quint8(out[at / 8]) | (1 << (at % 8)));
    }
    return out;
}

QList<quint8> unpackSeptets(const QByteArray &octets, int fillBits, int count)
{
    QList<quint8> out;
    const int bits = int(octets.size()) * 8;
    // Reading stops after count septets or when fewer than seven bits remain, so padding bits in
    // the last octet yield no septet.
    for (int at = fillBits; at + 7 <= bits && out.size() < count; at += 7) {
        quint8 s = 0;
        for (int b = 0; b < 7; ++b)
            if (quint8(octets[(at + b) / 8]) & (1 << ((at + b) % 8)))
                s |= quint8(1 << b);
        out << s;
    }
    return out;
}

} // namespace SmsText
