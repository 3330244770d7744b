#pragma once

#include "SmsText.h"

#include <QFile>
#include <QMap>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// A GSM modem on the master side of a pseudo-terminal, answering the AT
// commands of 27.005 text mode: "> " prompt after AT+CMGS, the text up to
// Ctrl-Z (ESC aborts it), "+CMGS: <mr>" and OK, or "+CMS ERROR: <n>". It
// can answer slowly, late (after the sender gave up), not at all, refuse,
// and vanish like an unplugged modem (its path is a link that goes away
// with it and comes back to a new terminal). It can also start anew (RDY,
// SMS Ready) and come back as a real one does: in PDU mode with echo on,
// where a text-mode send is refused with +CMS ERROR: 304. It keeps the
// SIM's stored messages (AT+CMGR, AT+CMGL, AT+CMGD).
class FakeModem : public QObject
{
public:
    explicit FakeModem(const QString &linkPath) : m_link(linkPath) { plugIn(); }
    ~FakeModem() override { unplug(); }

    QString path() const { return m_link; }
    bool plugIn()
    {
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_fd < 0 || ::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0)
            return false;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        // Not inherited by the programs the test starts: they would keep the
        // terminal alive after an unplug.
        ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
        QFile::remove(m_link);
        QFile::link(QString::fromLocal8Bit(::ptsname(m_fd)), m_link);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readCommands(); });
        m_buffer.clear();
        m_collecting = false;
        return true;
    }
    void unplug()
    {
        delete m_notifier;
        m_notifier = nullptr;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        QFile::remove(m_link);
    }
    void write(const QByteArray &bytes)
    {
        if (m_fd >= 0)
            (void)::write(m_fd, bytes.constData(), size_t(bytes.size()));
    }

    // A part's data as the modem got it: with a concatenation header
    // (27.005 text mode with TP-UDHI) the header is split off.
    struct Part
    {
        int reference = 0, count = 1, number = 1;
        QByteArray text; // hexadecimal UCS-2
    };
    static Part part(const QByteArray &data)
    {
        if (!data.startsWith("050003") || data.size() < 12)
            return {0, 1, 1, data};
        return {data.mid(6, 2).toInt(nullptr, 16), data.mid(8, 2).toInt(nullptr, 16), data.mid(10, 2).toInt(nullptr, 16),
                data.mid(12)};
    }

    // Starts anew: RDY, then SMS Ready; back in its defaults.
    void restart()
    {
        m_collecting = false;
        m_buffer.clear();
        textMode = false;
        echo = true;
        m_csdh = false;
        write("\r\nRDY\r\n");
        QTimer::singleShot(50, this, [this] { write("\r\n+CFUN: 1\r\n\r\nSMS Ready\r\n"); });
    }

    // The text of a part as the modem got it, by the data coding in force.
    static QString decode(const QByteArray &data, const QByteArray &csmp)
    {
        const bool gsm7 = csmp.endsWith(",0");
        const bool header = csmp.startsWith("AT+CSMP=81");
        if (!header)
            return fromUcs2(data);
        const QByteArray octets = QByteArray::fromHex(data);
        if (!gsm7)
            return fromUcs2(data.mid(12));
        const int septets = (int(octets.size()) * 8 - 49) / 7;
        QString text = SmsText::fromGsm7Septets(SmsText::unpackSeptets(octets.mid(6), 1, septets));
        if (text.endsWith(QLatin1Char('@')) && (octets.size() * 8 - 49) % 7 == 0)
            text.chop(1); // the padding of the last octet
        return text;
    }
    static QString fromUcs2(const QByteArray &hex)
    {
        QString out;
        for (qsizetype i = 0; i + 4 <= hex.size(); i += 4)
            out += QChar(ushort(hex.mid(i, 4).toUShort(nullptr, 16)));
        return out;
    }

    // A message on the SIM: sender and text as hexadecimal UCS-2, the
    // network's time stamp, and the text's own header when it is a part.
    struct Stored
    {
        QByteArray sender, text, stamp = "26/12/13,12:00:00+32";
        int fo = 4, dcs = 8; // first octet (0x40: the text starts with a header) and data coding
        bool read = false;
    };
    // A part of a long message in UCS-2: the concatenation header, then the text.
    static Stored longPart(const QString &sender, const QString &text, int ref, int count, int number)
    {
        Stored m;
        m.sender = toUcs2(sender);
        m.fo = 0x44;
        m.text = QByteArray("050003") + QByteArray::number(ref, 16).rightJustified(2, '0').toUpper()
            + QByteArray::number(count, 16).rightJustified(2, '0').toUpper()
            + QByteArray::number(number, 16).rightJustified(2, '0').toUpper() + toUcs2(text);
        return m;
    }
    static QByteArray toUcs2(const QString &text)
    {
        QByteArray out;
        for (const QChar c : text)
            out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
        return out;
    }
    QMap<int, Stored> sim;
    // Stores a message and announces it (+CMTI), as the network's arrival does.
    void arrive(int index, const Stored &m, bool announce = true)
    {
        sim.insert(index, m);
        if (announce)
            write("\r\n+CMTI: \"SM\"," + QByteArray::number(index) + "\r\n");
    }

    QList<QByteArray> commands;
    QList<QByteArray> sentCsmp; // the AT+CSMP in force for each accepted part
    bool textMode = true;       // AT+CMGF=1
    bool echo = false;          // ATE1 (a restarted modem)
    QList<QPair<QByteArray, QByteArray>> sent; // number, data (hexadecimal) of accepted parts
    QByteArray storedSender, storedText;       // the message +CMTI announces
    int escapes = 0;
    bool refuseSends = false;
    int refuseCode = 38;      // the +CMS ERROR of a refusal (500-range: no credit)
    int refuseFromPart = -1;  // the n-th send (0-based) and later are refused
    int answerDelayMs = 0;    // +CMGS after this long
    QList<int> delays;        // per send, overriding answerDelayMs while they last
    bool silent = false;      // no answer to sends at all

private:
    void answerSend(int index)
    {
        const bool refuse = refuseSends || (refuseFromPart >= 0 && index >= refuseFromPart);
        if (refuse) {
            write("\r\n+CMS ERROR: " + QByteArray::number(refuseCode) + "\r\n");
            return;
        }
        sent << qMakePair(m_number, m_text);
        sentCsmp << m_csmp;
        write("\r\n+CMGS: " + QByteArray::number(++m_mr % 256) + "\r\n\r\nOK\r\n");
    }
    void readCommands()
    {
        char buf[512];
        ssize_t n;
        while ((n = ::read(m_fd, buf, sizeof buf)) > 0)
            m_buffer.append(buf, n);
        for (;;) {
            if (m_collecting) {
                const qsizetype esc = m_buffer.indexOf('\x1B');
                const qsizetype z = m_buffer.indexOf('\x1A');
                if (esc >= 0 && (z < 0 || esc < z)) {
                    ++escapes;
                    m_buffer.remove(0, esc + 1);
                    m_collecting = false;
                    write("\r\nOK\r\n");
                    continue;
                }
                if (z < 0)
                    return;
                m_text = m_buffer.left(z);
                m_buffer.remove(0, z + 1);
                m_collecting = false;
                const int index = m_sends++;
                const int delay = delays.isEmpty() ? answerDelayMs : delays.takeFirst();
                if (silent || delay < 0)
                    continue;
                if (delay == 0)
                    answerSend(index);
                else
                    QTimer::singleShot(delay, this, [this, index, number = m_number, text = m_text] {
                        m_number = number;
                        m_text = text;
                        answerSend(index);
                    });
                continue;
            }
            if (m_buffer.startsWith('\x1B')) { // ESC outside a prompt: nothing to abort
                ++escapes;
                m_buffer.remove(0, 1);
                continue;
            }
            const qsizetype cr = m_buffer.indexOf('\r');
            if (cr < 0)
                return;
            const QByteArray line = m_buffer.left(cr).trimmed();
            m_buffer.remove(0, cr + 1);
            if (line.isEmpty())
                continue;
            commands << line;
            if (echo)
                write(line + "\r");
            if (line == "ATE0")
                echo = false;
            else if (line == "AT+CMGF=1")
                textMode = true;
            else if (line == "AT+CMGF=0")
                textMode = false;
            else if (line.startsWith("AT+CSMP="))
                m_csmp = line;
            else if (line == "AT+CSDH=1")
                m_csdh = true;
            if (line.startsWith("AT+CMGS=\"")) {
                if (!textMode) { // PDU mode wants a length, not a number
                    write("\r\n+CMS ERROR: 304\r\n");
                    continue;
                }
                m_number = line.mid(9, line.size() - 10);
                m_collecting = true;
                write("\r\n> ");
            } else if (line.startsWith("AT+CMGR=")) {
                const int index = line.mid(8).toInt();
                if (sim.contains(index)) {
                    Stored &m = sim[index];
                    // With AT+CSDH=1 the header shows the first octet and the data coding.
                    const QByteArray details = !m_csdh ? QByteArray()
                                                       : ",145," + QByteArray::number(m.fo) + ",0," + QByteArray::number(m.dcs)
                            + ",\"+8613800100500\",145," + QByteArray::number(m.text.size() / 2);
                    write("\r\n+CMGR: \"" + QByteArray(m.read ? "REC READ" : "REC UNREAD") + "\",\"" + m.sender + "\",,\""
                          + m.stamp + "\"" + details + "\r\n" + m.text + "\r\n\r\nOK\r\n");
                    m.read = true;
                } else if (!storedSender.isEmpty()) {
                    write("\r\n+CMGR: \"REC UNREAD\",\"" + storedSender + "\",,\"26/12/13,12:00:00+32\"\r\n" + storedText
                          + "\r\n\r\nOK\r\n");
                } else {
                    write("\r\n+CMS ERROR: 321\r\n"); // invalid memory index
                }
            } else if (line.startsWith("AT+CMGL")) {
                QByteArray out = "\r\n";
                for (auto it = sim.begin(); it != sim.end(); ++it) {
                    out += "+CMGL: " + QByteArray::number(it.key()) + ",\""
                         + QByteArray(it->read ? "REC READ" : "REC UNREAD") + "\",\"" + it->sender + "\",,\"" + it->stamp
                         + "\"\r\n" + it->text + "\r\n";
                    it->read = true;
                }
                write(out + "\r\nOK\r\n");
            } else if (line.startsWith("AT+CMGD=")) {
                sim.remove(line.mid(8).toInt());
                write("\r\nOK\r\n");
            } else {
                write("\r\nOK\r\n");
            }
        }
    }

    QString m_link;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;
    bool m_collecting = false;
    QByteArray m_number, m_text;
    QByteArray m_csmp = "AT+CSMP=17,167,0,8";
    bool m_csdh = false;
    int m_sends = 0;
    int m_mr = 0;
};
