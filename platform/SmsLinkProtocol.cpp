#include "SmsLinkProtocol.h"

#include <cerrno>
#include <iconv.h>

namespace SmsLink {

QStringList SplitLinkMessage(const QString &message, int maxFields)
{
    QStringList fields;
    QString rest = message.mid(10);
    for (;;) {
        if (maxFields >= 0 && fields.size() >= maxFields)
            break;
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        if (bar < 0)
            break;
        fields << rest.left(bar);
        rest.remove(0, bar + 1);
    }
    return fields;
}

QString composeMessage(const QStringList &fields)
{
    QString out = QStringLiteral("NOTEBEGIN");
    for (const QString &f : fields)
        out += QLatin1Char('|') + f;
    out += QStringLiteral("|END");
    return out;
}

QByteArray encodeMessage(const QStringList &fields)
{
    return toGbk(composeMessage(fields));
}

QString joinFrom(const QStringList &fields, int from)
{
    return fields.mid(from).join(QLatin1Char('|'));
}

namespace {

// Converts with iconv, replacing what cannot be converted by `replacement`
// and going on with the next character.
QByteArray convert(const char *to, const char *from, const QByteArray &in, const QByteArray &replacement,
                   int unitSize)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    out.resize(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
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
        const size_t skip = std::min<size_t>(size_t(unitSize), srcLeft);
        src += skip;
        srcLeft -= skip;
        const qsizetype used = dst - out.data();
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

QByteArray toGbk(const QString &text)
{
    // UTF-32 in, so one unconvertible character is exactly one unit to skip.
    QByteArray utf32;
    const QList<uint> ucs4 = text.toUcs4();
    utf32.resize(ucs4.size() * 4);
    for (qsizetype i = 0; i < ucs4.size(); ++i) {
        const uint c = ucs4[i];
        utf32[i * 4] = char(c & 0xff);
        utf32[i * 4 + 1] = char((c >> 8) & 0xff);
        utf32[i * 4 + 2] = char((c >> 16) & 0xff);
        utf32[i * 4 + 3] = char((c >> 24) & 0xff);
    }
    return convert("GBK", "UTF-32LE", utf32, QByteArrayLiteral("?"), 4);
}

QString fromGbk(const QByteArray &bytes)
{
    return QString::fromUtf8(convert("UTF-8", "GBK", bytes, QByteArray("\xEF\xBF\xBD"), 1));
}

QStringList FrameReader::feed(const QByteArray &bytes)
{
    m_buffer += bytes;
    QStringList messages;
    static const QByteArray end = QByteArrayLiteral("|END");
    static const QByteArray begin = QByteArrayLiteral("NOTEBEGIN");
    qsizetype start = 0; // start of the message being scanned
    qsizetype i = 0;
    const qsizetype n = m_buffer.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(m_buffer[i]);
        if (c >= 0x81 && c <= 0xFE) {
            i += 2; // lead byte: the next byte belongs to the same character
            continue;
        }
        if (c == '|' && i + end.size() <= n && m_buffer.mid(i, end.size()) == end) {
            const QByteArray frame = m_buffer.mid(start, i + end.size() - start);
            const qsizetype at = frame.lastIndexOf(begin);
            if (at >= 0)
                messages << fromGbk(frame.mid(at));
            i += end.size();
            start = i;
            continue;
        }
        ++i;
    }
    m_buffer.remove(0, start);
    if (m_buffer.size() > MaxPending) {
        // No end in sight: keep only a message that may still be starting.
        const qsizetype at = m_buffer.lastIndexOf(begin);
        m_buffer = at > 0 && m_buffer.size() - at <= MaxPending ? m_buffer.mid(at) : QByteArray();
    }
    return messages;
}

} // namespace SmsLink
