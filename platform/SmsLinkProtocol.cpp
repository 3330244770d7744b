/*
 * Builds and splits the bar-separated link messages, and cuts a byte stream into them.
 * FrameReader::feed keeps unconsumed bytes in m_buffer between calls and scans the whole buffer
 * from its start on each call. Each completed frame is passed through fromGbk.
 */
#include "SmsLinkProtocol.h"

namespace SmsLink {

QStringList SplitLinkMessage(const QString &message, int maxFields)
{
    QStringList fields;
    // The prefix is skipped without being checked: "NOTEBEGIN|0001|139|a|b|END" gives 0001, 139,
    // a, b; with maxFields 2 it gives only 0001 and 139.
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
    return toGb18030(composeMessage(fields));
}

QString joinFrom(const QStringList &fields, int from)
{
    return fields.mid(from).join(QLatin1Char('|'));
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
        // Stepping two bytes keeps a trail byte such as 0x7C, which is "|", from being read as a
        // delimiter. A lead byte in last place pushes i past n, so it waits for the next feed.
        if (c >= 0x81 && c <= 0xFE) {
            i += 2; // lead byte: the next byte belongs to the same character
            continue;
        }
        if (c == '|' && i + end.size() <= n && m_buffer.mid(i, end.size()) == end) {
            const QByteArray frame = m_buffer.mid(start, i + end.size() - start);
            // Taking the last NOTEBEGIN drops what came before it: "xxNOTEBEGIN|1111|END" yields
            // "NOTEBEGIN|1111|END".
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
        // The tail from the last NOTEBEGIN is kept only when it fits within MaxPending; otherwise
        // the whole buffer is dropped.
        m_buffer = at > 0 && m_buffer.size() - at <= MaxPending ? m_buffer.mid(at) : QByteArray();
    }
    return messages;
}

} // namespace SmsLink
