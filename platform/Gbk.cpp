/*
 * Converts between Qt strings and GBK/GB18030 bytes through the system iconv, never failing a
 * whole conversion because of one bad character. Encoding feeds little-endian UTF-32 into a shared
 * converter that puts "?" for each character it cannot convert. Decoding reads GB18030 and puts
 * U+FFFD for each byte that is no part of a character.
 */
#include "Gbk.h"

#include <QList>

#include <algorithm>
#include <cerrno>

#include <iconv.h>

namespace {

// Converts with iconv, replacing what cannot be converted by `replacement`
// and going on with the next character.
QByteArray convert(const char *to, const char *from, const QByteArray &in, const QByteArray &replacement,
                   int unitSize, bool *clean)
{
    if (clean)
        *clean = true;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (clean)
            *clean = false;
        return {};
    }
    QByteArray out;
    // Four output bytes per input byte plus slack usually suffices in one pass; on E2BIG the
    // buffer doubles and conversion resumes at the same offset.
    out.resize(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        // Any result other than -1 means all input was consumed, which ends the loop.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
            continue;
        }
        // An invalid or incomplete sequence: replace one unit and go on.
        if (clean)
            *clean = false;
        // unitSize is one byte when decoding and one four-byte code point when encoding, so each
        // replacement marks exactly one skipped unit.
        const size_t skip = std::min<size_t>(size_t(unitSize), srcLeft);
        src += skip;
        srcLeft -= skip;
        const qsizetype used = dst - out.data();
        // The buffer is cut to what was written, the replacement is appended, and the buffer is
        // regrown for the rest; dst is recomputed because resizing can move the data.
        out.resize(used);
        out += replacement;
        out.resize(out.size() + qsizetype(srcLeft) * 4 + 16);
        dst = out.data() + used + replacement.size();
        dstLeft = size_t(out.size() - (used + replacement.size()));
    }
    out.resize(dst - out.data());
    iconv_close(cd);
    return out;
}

} // namespace

namespace {

QByteArray fromUnicode(const char *codePage, const QString &text)
{
    // UTF-32 in, so one unconvertible character is exactly one unit to skip.
    QByteArray utf32;
    const QList<uint> ucs4 = text.toUcs4();
    utf32.resize(ucs4.size() * 4);
    for (qsizetype i = 0; i < ucs4.size(); ++i) {
        const uint c = ucs4[i];
        // For U+4E2D the four bytes are 2D 4E 00 00, the little-endian order the converter is told
        // to read.
        utf32[i * 4] = char(c & 0xff);
        utf32[i * 4 + 1] = char((c >> 8) & 0xff);
        utf32[i * 4 + 2] = char((c >> 16) & 0xff);
        utf32[i * 4 + 3] = char((c >> 24) & 0xff);
    }
    return convert(codePage, "UTF-32LE", utf32, QByteArrayLiteral("?"), 4, nullptr);
}

} // namespace

QByteArray toGbk(const QString &text)
{
    return fromUnicode("GBK", text);
}

QByteArray toGb18030(const QString &text)
{
    return fromUnicode("GB18030", text);
}

QString fromGbk(const QByteArray &bytes, bool *clean)
{
    return QString::fromUtf8(convert("UTF-8", "GB18030", bytes, QByteArray("\xEF\xBF\xBD"), 1, clean));
}

