#include "AtModem.h"

#include "SmsText.h"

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

bool isError(const QByteArray &line)
{
    return line == "ERROR" || line.startsWith("+CMS ERROR") || line.startsWith("+CME ERROR");
}

bool isFinal(const QByteArray &line)
{
    return line == "OK" || isError(line);
}

constexpr int MaxReopenDelayMs = 60000;

} // namespace

AtModem::AtModem(QString port, int baud, QString centre, QObject *parent)
    : SmsDevice(parent), m_port(std::move(port)), m_baud(baud), m_centre(std::move(centre))
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &AtModem::timedOut);
    m_reopen = new QTimer(this);
    m_reopen->setSingleShot(true);
    connect(m_reopen, &QTimer::timeout, this, [this] {
        if (openPort()) {
            startInit();
        } else {
            setReady(false, QStringLiteral("无法打开串口 %1").arg(devicePath(m_port)));
            scheduleReopen();
        }
    });
    m_quiet = new QTimer(this);
    m_quiet->setSingleShot(true);
    connect(m_quiet, &QTimer::timeout, this, &AtModem::resyncStep);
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

QStringList AtModem::parts(const QString &text)
{
    return SmsText::parts(text);
}

QByteArray AtModem::partData(const QString &part, int index, int count, quint8 ref)
{
    return partData(part, index, count, ref, false);
}

QByteArray AtModem::partData(const QString &part, int index, int count, quint8 ref, bool gsm7)
{
    // A single message is entered as text in the character set of AT+CSCS
    // (UCS-2); with the GSM 7-bit data coding the modem turns it into the
    // alphabet's septets itself.
    if (count <= 1)
        return toUcs2Hex(part);
    // User-data header: length 5, IEI 00 (concatenation, 8-bit reference),
    // length 3, reference, number of parts, this part's number (from 1).
    QByteArray header("\x05\x00\x03", 3);
    for (int v : {int(ref), count, index + 1})
        header += char(quint8(v));
    if (!gsm7)
        return header.toHex().toUpper() + toUcs2Hex(part);
    // With the header flag the data is the user data as octets: the header,
    // one fill bit up to a septet boundary (6 octets are 48 bits), then the
    // packed septets.
    return (header + SmsText::packSeptets(SmsText::toGsm7Septets(part), 1)).toHex().toUpper();
}

void AtModem::open()
{
    if (openPort()) {
        startInit();
    } else {
        setReady(false, QStringLiteral("无法打开串口 %1").arg(devicePath(m_port)));
        scheduleReopen();
    }
}

bool AtModem::openPort()
{
    const QByteArray path = QFile::encodeName(devicePath(m_port));
    if (path.isEmpty())
        return false;
    m_fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return false;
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
    m_buffer.clear();
    m_phase = Phase::Running;
    return true;
}

void AtModem::closePort(const QString &reason)
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_phase = Phase::Closed;
    m_timer->stop();
    m_quiet->stop();
    if (m_busy) {
        const Command c = m_current;
        m_busy = false;
        m_current = {};
        partDone(c, m_payloadWritten ? Result::Unknown : Result::NotSent);
    }
    failQueuedSends(Result::NotSent);
    m_queue.clear();
    m_listQueued = false;
    m_listed.clear();
    m_inCmgr = false;
    emit note(reason);
    setReady(false, reason);
    scheduleReopen();
}

void AtModem::scheduleReopen()
{
    // A timer, not a loop: nothing runs while the port is away.
    m_reopen->start(m_reopenDelayMs);
    m_reopenDelayMs = qMin(m_reopenDelayMs * 2, MaxReopenDelayMs);
}

void AtModem::startInit()
{
    auto init = [this](const QByteArray &line) {
        Command c;
        c.line = line;
        c.init = true;
        enqueue(c);
    };
    init("AT");
    init("ATE0");
    init("AT+CMGF=1");
    init("AT+CSCS=\"UCS2\"");
    init("AT+CSMP=17,167,0,8");
    if (!m_centre.trimmed().isEmpty())
        init("AT+CSCA=\"" + toUcs2Hex(m_centre.trimmed()) + "\"");
    init("AT+CSDH=1"); // +CMGR shows the first octet and data coding
    init("AT+CNMI=2,1,0,0,0");
    queueList(); // what arrived while nobody listened
}

void AtModem::queueList()
{
    if (m_listQueued)
        return;
    m_listQueued = true;
    Command list;
    list.line = "AT+CMGL=\"ALL\"";
    list.list = true;
    enqueue(list);
}

QList<QByteArray> AtModem::splitFields(const QByteArray &line)
{
    QList<QByteArray> out;
    QByteArray field;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c == ',' && !quoted) {
            out << field.trimmed();
            field.clear();
            continue;
        }
        field += c;
    }
    out << field.trimmed();
    return out;
}

SmsDevice::Incoming AtModem::parseRead(const QByteArray &header, const QByteArray &data)
{
    // +CMGR: <stat>,<oa>,[<alpha>],<scts>[,<tooa>,<fo>,<pid>,<dcs>,<sca>,<tosca>,<length>]
    const qsizetype colon = header.indexOf(':');
    const QList<QByteArray> f = splitFields(header.mid(colon + 1));
    Incoming m;
    m.number = fromUcs2Hex(f.value(1));
    m.stamp = QString::fromLatin1(f.value(3));
    bool hasFo = false;
    const int fo = f.value(5).toInt(&hasFo);
    const int dcs = f.value(7).toInt();
    const int coding = (dcs & 0x0C) >> 2; // 0 GSM 7-bit, 1 8-bit, 2 UCS-2
    if (!hasFo || !(fo & 0x40)) {
        m.text = fromUcs2Hex(data);
        return m;
    }
    // The user data as octets: the header, then the text.
    const QByteArray octets = QByteArray::fromHex(data);
    const int udhl = octets.isEmpty() ? 0 : quint8(octets.at(0));
    const QByteArray udh = octets.mid(1, udhl);
    for (int i = 0; i + 1 < udh.size();) {
        const int iei = quint8(udh.at(i)), len = quint8(udh.at(i + 1));
        const QByteArray v = udh.mid(i + 2, len);
        if (iei == 0x00 && len == 3) {
            m.reference = quint8(v.at(0));
            m.count = quint8(v.at(1));
            m.part = quint8(v.at(2));
        } else if (iei == 0x08 && len == 4) {
            m.reference = (quint8(v.at(0)) << 8) | quint8(v.at(1));
            m.count = quint8(v.at(2));
            m.part = quint8(v.at(3));
        }
        i += 2 + len;
    }
    const QByteArray body = octets.mid(1 + udhl);
    if (coding == 2) {
        m.text = fromUcs2Hex(body.toHex().toUpper());
    } else if (coding == 1) {
        m.text = QString::fromLatin1(body);
    } else {
        const int headerBits = (1 + udhl) * 8;
        const int fill = (7 - headerBits % 7) % 7;
        const int count = (int(octets.size()) * 8 - headerBits - fill) / 7;
        m.text = SmsText::fromGsm7Septets(SmsText::unpackSeptets(octets.mid(1 + udhl), fill, count));
    }
    return m;
}

void AtModem::send(qint64 id, const QString &number, const QString &text)
{
    if (!isReady() || m_phase == Phase::Closed) {
        QTimer::singleShot(0, this, [this, id] { emit sent(id, Result::NotSent); });
        return;
    }
    // A text the GSM alphabet holds goes as 7-bit (data coding 0: 160
    // characters a message), anything else as UCS-2 (data coding 8).
    const bool gsm7 = SmsText::fitsGsm7(text);
    const QByteArray coding = gsm7 ? "0" : "8";
    const QStringList pieces = parts(text);
    const int count = int(pieces.size());
    const quint8 ref = count > 1 ? ++m_reference : 0;
    m_messages.insert(id, MessageState{count, 0, Result::Sent});
    if (count > 1 || gsm7) {
        Command setup;
        // TP-UDHI for parts: the data begins with the header.
        setup.line = (count > 1 ? "AT+CSMP=81,167,0," : "AT+CSMP=17,167,0,") + coding;
        setup.sendId = id;
        setup.part = -1;
        enqueue(setup);
    }
    for (int i = 0; i < count; ++i) {
        Command c;
        c.line = "AT+CMGS=\"" + toUcs2Hex(number.trimmed()) + "\"";
        c.payload = partData(pieces[i], i, count, ref, gsm7) + '\x1A';
        c.sendId = id;
        c.part = i;
        c.partCount = count;
        enqueue(c);
    }
    if (count > 1 || gsm7) {
        Command restore;
        restore.line = "AT+CSMP=17,167,0,8";
        enqueue(restore);
    }
}

void AtModem::partDone(const Command &c, Result result)
{
    if (c.sendId < 0 || (c.part < 0 && result == Result::Sent))
        return; // not a message, or its set-up went through
    auto it = m_messages.find(c.sendId);
    if (it == m_messages.end())
        return;
    MessageState &m = *it;
    if (c.part >= 0)
        --m.remaining;
    if (result == Result::Sent) {
        ++m.accepted;
        if (m.remaining > 0)
            return;
        m_messages.erase(it);
        emit sent(c.sendId, Result::Sent);
        return;
    }
    // The parts after a failed one stay unsent. When earlier parts went
    // out, the message reached the customer in part: nobody may send it
    // again without looking.
    const qint64 id = c.sendId;
    for (qsizetype i = m_queue.size() - 1; i >= 0; --i)
        if (m_queue.at(i).sendId == id)
            m_queue.removeAt(i);
    const Result whole = m.accepted > 0 ? Result::Unknown : result;
    m_messages.erase(it);
    setFailure(result == Result::Failed    ? m_lastError
               : result == Result::Unknown ? QStringLiteral("短信设备没有应答")
                                           : QString());
    emit sent(id, whole);
    setFailure({});
}

void AtModem::failQueuedSends(Result result)
{
    QList<qint64> ids;
    for (const Command &c : std::as_const(m_queue))
        if (c.sendId >= 0 && !ids.contains(c.sendId))
            ids << c.sendId;
    for (qint64 id : ids) {
        const MessageState m = m_messages.take(id);
        emit sent(id, m.accepted > 0 ? Result::Unknown : result);
    }
    for (qsizetype i = m_queue.size() - 1; i >= 0; --i)
        if (m_queue.at(i).sendId >= 0)
            m_queue.removeAt(i);
}

void AtModem::enqueue(const Command &c)
{
    m_queue.enqueue(c);
    if (!m_busy && !m_reinit)
        startNext();
}

void AtModem::startNext()
{
    if (m_busy || m_queue.isEmpty() || m_fd < 0 || m_phase != Phase::Running)
        return;
    m_current = m_queue.dequeue();
    m_busy = true;
    m_payloadWritten = false;
    m_gotCmgs = false;
    m_timer->start(m_current.sendId >= 0 && m_current.part >= 0 ? m_sendTimeoutMs : m_commandTimeoutMs);
    if (!writeRaw(m_current.line + '\r'))
        closePort(QStringLiteral("短信设备已断开"));
}

bool AtModem::writeRaw(const QByteArray &bytes)
{
    qsizetype done = 0;
    int waits = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR) && ++waits < 2000) {
            ::usleep(1000);
        } else {
            return false;
        }
    }
    return true;
}

void AtModem::readAvailable()
{
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n > 0) {
            m_buffer.append(buf, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        // End of file or an error: the modem went away (unplugged). The
        // port is closed, so its notifier cannot fire over and over.
        closePort(QStringLiteral("短信设备已断开"));
        return;
    }
    if (m_phase == Phase::Resync && !m_quiet->isActive() && !m_timer->isActive()) {
        m_buffer.clear();
        return;
    }
    if (m_phase == Phase::Resync && m_quiet->isActive()) {
        // Still talking about the aborted command: let it finish.
        m_buffer.clear();
        m_quiet->start(m_quietMs);
        return;
    }
    for (;;) {
        // The prompt for the text has no line end.
        if (m_busy && m_current.sendId >= 0 && m_current.part >= 0 && !m_payloadWritten) {
            qsizetype i = 0;
            while (i < m_buffer.size() && (m_buffer.at(i) == '\r' || m_buffer.at(i) == '\n' || m_buffer.at(i) == ' '))
                ++i;
            if (i < m_buffer.size() && m_buffer.at(i) == '>') {
                m_buffer.remove(0, i + 1);
                m_payloadWritten = true;
                if (!writeRaw(m_current.payload)) {
                    closePort(QStringLiteral("短信设备已断开"));
                    return;
                }
                continue;
            }
        }
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0)
            break;
        const QByteArray line = m_buffer.left(end).trimmed();
        m_buffer.remove(0, end + 1);
        if (!line.isEmpty() || m_inCmgr)
            handleLine(line);
        if (m_fd < 0)
            return;
    }
}

void AtModem::handleLine(const QByteArray &line)
{
    static const QRegularExpression cmti(QStringLiteral("^\\+CMTI:\\s*\"[^\"]*\",\\s*(\\d+)"));
    const auto m = cmti.match(QString::fromLatin1(line));
    if (m.hasMatch()) { // a new message is stored: list the SIM, read each, then delete it
        queueList();
        return;
    }
    // One restart says RDY and, seconds later, SMS Ready: one set-up.
    if (line == "RDY" || (line == "SMS Ready" && !(m_sinceRdy.isValid() && m_sinceRdy.elapsed() < 60000))) {
        if (line == "RDY")
            m_sinceRdy.start();
        // The modem started anew (power dip, watchdog): it is back with its
        // defaults (PDU mode, echo on), so it is set up again before the next
        // command goes; what it was doing is lost.
        modemRestarted();
        return;
    }
    if (m_phase == Phase::Resync) {
        if (line == "OK") { // the AT after the line fell quiet: in step again
            m_timer->stop();
            m_phase = Phase::Running;
            emit note(QStringLiteral("短信设备已重新同步"));
            startNext();
        }
        return;
    }
    if (!m_busy)
        return; // an answer nobody waits for: never credited to a later command
    if (m_current.sendId >= 0 && m_current.part >= 0) {
        if (isError(line)) {
            m_lastError = QString::fromLatin1(line);
            finishCurrent(false);
        } else if (m_payloadWritten && line.startsWith("+CMGS:")) {
            m_gotCmgs = true;
        } else if (m_payloadWritten && line == "OK" && m_gotCmgs) {
            finishCurrent(true);
        }
        // Anything else (a late OK of an earlier command) is not this send's.
        return;
    }
    if (m_current.list) {
        static const QRegularExpression listed(QStringLiteral("^\\+CMGL:\\s*(\\d+)"));
        const auto l = listed.match(QString::fromLatin1(line));
        if (l.hasMatch())
            m_listed << l.captured(1).toInt();
        if (!isFinal(line))
            return; // the data lines: each message is read on its own
    }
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
    if (ok)
        m_lastError.clear();
    const Command done = m_current;
    m_busy = false;
    m_current = {};
    if (done.sendId >= 0)
        partDone(done, ok ? Result::Sent : Result::Failed);
    if (done.list) {
        m_listQueued = false;
        // Each listed message is read, handed on, then deleted; before
        // anything else that waits.
        QList<Command> reads;
        for (int index : std::as_const(m_listed)) {
            Command read;
            read.readIndex = index;
            read.line = "AT+CMGR=" + QByteArray::number(index);
            reads << read;
        }
        m_listed.clear();
        for (qsizetype i = reads.size() - 1; i >= 0; --i)
            m_queue.prepend(reads.at(i));
    }
    if (done.readIndex >= 0 && m_inCmgr) {
        if (ok) {
            // Handed on first (the receiver keeps it safe before it
            // returns); deleted from the SIM only then.
            emit received(parseRead(m_cmgrHeader, m_cmgrText));
            if (!takeKeepOnSim()) {
                Command remove;
                remove.line = "AT+CMGD=" + QByteArray::number(done.readIndex);
                m_queue.prepend(remove);
            }
        }
    }
    m_inCmgr = false;
    m_cmgrHeader.clear();
    m_cmgrText.clear();
    if (!ok && done.sendId < 0 && done.readIndex < 0)
        emit note(QStringLiteral("短信设备拒绝了命令：%1").arg(QString::fromLatin1(done.line)));
    if (done.init && done.line.startsWith("AT+CNMI")) {
        m_reopenDelayMs = 1000;
        setReady(true);
        emit note(QStringLiteral("短信设备已就绪：%1").arg(description()));
    }
    startNext();
}

void AtModem::modemRestarted()
{
    emit note(QStringLiteral("短信设备已重新启动，重新设置"));
    m_timer->stop();
    m_quiet->stop();
    m_inCmgr = false;
    m_cmgrHeader.clear();
    m_cmgrText.clear();
    if (m_busy) {
        const Command c = m_current;
        m_busy = false;
        m_current = {};
        if (c.list)
            m_listQueued = false;
        // A text that had gone to the modem may or may not have left.
        if (c.sendId >= 0)
            partDone(c, m_payloadWritten ? Result::Unknown : Result::NotSent);
    }
    m_phase = Phase::Running;
    // The set-up goes first, once (RDY and SMS Ready come for one restart).
    for (qsizetype i = m_queue.size() - 1; i >= 0; --i)
        if (m_queue.at(i).init)
            m_queue.removeAt(i);
    const QQueue<Command> rest = m_queue;
    m_queue.clear();
    m_reinit = true;
    startInit();
    m_reinit = false;
    for (const Command &c : rest)
        m_queue.enqueue(c);
    startNext();
}

void AtModem::timedOut()
{
    if (m_phase == Phase::Resync) {
        // No OK to the AT: try again after the line is quiet, then give up
        // on the port and open it anew.
        if (++m_resyncTries >= 3) {
            closePort(QStringLiteral("短信设备没有应答"));
            return;
        }
        m_quiet->start(m_quietMs);
        return;
    }
    if (!m_busy)
        return;
    const Command c = m_current;
    if (c.list)
        m_listQueued = false;
    emit note(QStringLiteral("短信设备没有应答：%1").arg(QString::fromLatin1(c.line)));
    if (c.init) {
        closePort(QStringLiteral("短信设备没有应答"));
        return;
    }
    m_busy = false;
    m_current = {};
    m_inCmgr = false;
    // ESC ends a prompt that still waits for the text (27.005): nothing is sent then.
    writeRaw(QByteArray("\x1B"));
    if (c.sendId >= 0)
        partDone(c, m_payloadWritten ? Result::Unknown : Result::NotSent);
    beginResync();
}

void AtModem::beginResync()
{
    m_phase = Phase::Resync;
    m_resyncTries = 0;
    m_buffer.clear();
    m_quiet->start(m_quietMs);
}

void AtModem::resyncStep()
{
    if (m_fd < 0)
        return;
    m_buffer.clear();
    if (!writeRaw("AT\r")) {
        closePort(QStringLiteral("短信设备已断开"));
        return;
    }
    m_timer->start(m_commandTimeoutMs);
}
