#pragma once

#include <QFile>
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
// with it and comes back to a new terminal).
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

    QList<QByteArray> commands;
    QList<QPair<QByteArray, QByteArray>> sent; // number, data (hexadecimal) of accepted parts
    QByteArray storedSender, storedText;       // the message +CMTI announces
    int escapes = 0;
    bool refuseSends = false;
    int refuseFromPart = -1;  // the n-th send (0-based) and later are refused
    int answerDelayMs = 0;    // +CMGS after this long
    QList<int> delays;        // per send, overriding answerDelayMs while they last
    bool silent = false;      // no answer to sends at all

private:
    void answerSend(int index)
    {
        const bool refuse = refuseSends || (refuseFromPart >= 0 && index >= refuseFromPart);
        if (refuse) {
            write("\r\n+CMS ERROR: 500\r\n");
            return;
        }
        sent << qMakePair(m_number, m_text);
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
            if (line.startsWith("AT+CMGS=\"")) {
                m_number = line.mid(9, line.size() - 10);
                m_collecting = true;
                write("\r\n> ");
            } else if (line.startsWith("AT+CMGR=")) {
                write("\r\n+CMGR: \"REC UNREAD\",\"" + storedSender + "\",,\"26/12/13,12:00:00+32\"\r\n" + storedText
                      + "\r\n\r\nOK\r\n");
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
    int m_sends = 0;
    int m_mr = 0;
};
