#include "AtModem.h"

#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

speed_t speedFor(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
    }
}

bool isFinal(const QByteArray &line)
{
    return line == "OK" || line == "ERROR" || line.startsWith("+CMS ERROR") || line.startsWith("+CME ERROR");
}

} // namespace

AtModem::AtModem(QString port, int baud, QString centre, QObject *parent)
    : SmsDevice(parent), m_port(std::move(port)), m_baud(baud), m_centre(std::move(centre))
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        emit note(QStringLiteral("短信设备没有应答：%1").arg(QString::fromLatin1(m_current.line)));
        finishCurrent(false);
    });
}

AtModem::~AtModem()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString AtModem::devicePath(const QString &port)
{
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(port.trimmed());
    if (m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    return port.trimmed();
}

QString AtModem::description() const
{
    return QStringLiteral("GSM调制解调器 %1 (%2)").arg(devicePath(m_port)).arg(m_baud);
}

QByteArray AtModem::toUcs2Hex(const QString &text)
{
    QByteArray out;
    for (const QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out;
}

QString AtModem::fromUcs2Hex(const QByteArray &hex)
{
    QString out;
    for (qsizetype i = 0; i + 4 <= hex.size(); i += 4) {
        bool ok = false;
        const ushort u = hex.mid(i, 4).toUShort(&ok, 16);
        if (!ok)
            return QString::fromLatin1(hex); // not hexadecimal: a modem answering in plain text
        out += QChar(u);
    }
    return out;
}

bool AtModem::open()
{
    const QByteArray path = QFile::encodeName(devicePath(m_port));
    m_fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = QStringLiteral("无法打开串口 %1").arg(QString::fromLocal8Bit(path));
        return false;
    }
    termios tio{};
    if (::tcgetattr(m_fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&tio, speedFor(m_baud));
        ::cfsetospeed(&tio, speedFor(m_baud));
        ::tcsetattr(m_fd, TCSANOW, &tio);
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AtModem::readAvailable);

    enqueue({"AT", {}});
    enqueue({"ATE0", {}});
    enqueue({"AT+CMGF=1", {}});
    enqueue({"AT+CSCS=\"UCS2\"", {}});
    if (!m_centre.trimmed().isEmpty())
        enqueue({"AT+CSCA=\"" + toUcs2Hex(m_centre.trimmed()) + "\"", {}});
    enqueue({"AT+CNMI=2,1,0,0,0", {}});
    return true;
}

void AtModem::send(qint64 id, const QString &number, const QString &text)
{
    Command c;
    c.line = "AT+CMGS=\"" + toUcs2Hex(number.trimmed()) + "\"";
    c.payload = toUcs2Hex(text) + '\x1A';
    c.sendId = id;
    enqueue(c);
}

void AtModem::enqueue(const Command &c)
{
    m_queue.enqueue(c);
    if (!m_busy)
        startNext();
}

void AtModem::startNext()
{
    if (m_busy || m_queue.isEmpty() || m_fd < 0)
        return;
    m_current = m_queue.dequeue();
    m_busy = true;
    m_timer->start(m_timeoutMs);
    writeRaw(m_current.line + '\r');
}

void AtModem::writeRaw(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            ::usleep(1000);
        } else {
            return;
        }
    }
}

void AtModem::readAvailable()
{
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0)
            break;
        m_buffer.append(buf, n);
    }
    for (;;) {
        // The prompt for the text has no line end.
        if (m_busy && !m_current.payload.isEmpty() && m_buffer.trimmed().startsWith('>')) {
            m_buffer.clear();
            writeRaw(m_current.payload);
            m_current.payload.clear();
            continue;
        }
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0)
            break;
        const QByteArray line = m_buffer.left(end).trimmed();
        m_buffer.remove(0, end + 1);
        if (!line.isEmpty() || m_inCmgr)
            handleLine(line);
    }
}

void AtModem::handleLine(const QByteArray &line)
{
    static const QRegularExpression cmti(QStringLiteral("^\\+CMTI:\\s*\"[^\"]*\",\\s*(\\d+)"));
    const auto m = cmti.match(QString::fromLatin1(line));
    if (m.hasMatch()) { // a new message is stored: read it, then delete it
        Command read;
        read.readIndex = m.captured(1).toInt();
        read.line = "AT+CMGR=" + QByteArray::number(read.readIndex);
        enqueue(read);
        return;
    }
    if (!m_busy)
        return;
    if (m_current.readIndex >= 0) {
        if (line.startsWith("+CMGR:")) {
            m_cmgrHeader = line;
            m_cmgrText.clear();
            m_inCmgr = true;
            return;
        }
        if (m_inCmgr && !isFinal(line)) {
            if (!line.isEmpty())
                m_cmgrText += line;
            return;
        }
    }
    if (isFinal(line))
        finishCurrent(line == "OK");
}

void AtModem::finishCurrent(bool ok)
{
    m_timer->stop();
    const Command done = m_current;
    m_busy = false;
    m_current = {};
    if (done.sendId >= 0)
        emit sent(done.sendId, ok);
    if (done.readIndex >= 0 && m_inCmgr) {
        // +CMGR: "REC UNREAD","<sender>",,"<time>"
        const QList<QByteArray> parts = m_cmgrHeader.mid(6).split(',');
        QByteArray sender = parts.value(1).trimmed();
        if (sender.startsWith('"'))
            sender = sender.mid(1, sender.size() - 2);
        if (ok)
            emit received(fromUcs2Hex(sender), fromUcs2Hex(m_cmgrText));
        Command remove;
        remove.line = "AT+CMGD=" + QByteArray::number(done.readIndex);
        m_queue.prepend(remove);
    }
    m_inCmgr = false;
    m_cmgrHeader.clear();
    m_cmgrText.clear();
    if (!ok && done.sendId < 0 && done.readIndex < 0)
        emit note(QStringLiteral("短信设备拒绝了命令：%1").arg(QString::fromLatin1(done.line)));
    startNext();
}
