/*
 * Connects an SMS device to the main program over a local TCP link. It reconnects after a delay,
 * sends a hello every 30 s, reports the device's state, turns send requests into device sends, and
 * turns device results back into answers. Requests are tracked by serial number: m_pending maps a
 * device id to its request, m_inFlight blocks a duplicate while a send is out, and m_finished
 * keeps recent results so a repeated request gets its old answer instead of a second text.
 * Received messages are written to a journal, offered to the main program, and removed only when
 * it confirms storing them.
 */
#include "PorvaleClient.h"

#include "IniFile.h"

#include <QFile>
#include <QHostAddress>
#include <QTimer>

PorvaleClient::PorvaleClient(SmsDevice *device, quint16 port, QObject *parent)
    : QObject(parent), m_device(device), m_port(port)
{
    // Single-shot: each disconnect, and each error while not connected, schedules one new attempt
    // after the interval, 3 s unless setRetryIntervalMs changes it.
    m_retry = new QTimer(this);
    m_retry->setInterval(3000);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &PorvaleClient::connectToMain);
    m_keepAlive = new QTimer(this);
    m_keepAlive->setInterval(30000);
    connect(m_keepAlive, &QTimer::timeout, this, [this] {
        if (isConnected())
            write({SmsLink::codeHello()});
    });

    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        // A new connection starts with an empty reader and nothing offered, so every journal entry
        // is offered again, since the old link may have lost them.
        m_reader = {};
        m_offered.clear();
        emit note(QStringLiteral("已连接到主程序"));
        m_keepAlive->start();
        reportDevice();
        offerReceived();
    });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
        emit note(QStringLiteral("与主程序的连接已断开"));
        m_keepAlive->stop();
        m_retry->start();
        emit disconnectedFromMain();
    });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            m_retry->start();
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, &PorvaleClient::readMessages);

    connect(device, &SmsDevice::sent, this, [this](qint64 id, SmsDevice::Result result) {
        // take removes the entry; an id that is not pending yields a default Request whose empty
        // sn makes the result ignored.
        const Request r = m_pending.take(id);
        if (r.sn.isEmpty())
            return;
        m_inFlight.remove(r.sn);
        // A NotSent result is not remembered and is already out of m_inFlight, so the same serial
        // number can be requested and tried again.
        if (result == SmsDevice::Result::NotSent) {
            // The device could not take it: the main program keeps the row
            // and hears why.
            emit note(QStringLiteral("第%1条短信没有发出：%2").arg(r.sn, m_device->problem()));
            reportDevice();
            return;
        }
        // Sent maps to "1", Unknown to "4", and any other result to "0".
        const QString flag = result == SmsDevice::Result::Sent     ? QStringLiteral("1")
                           : result == SmsDevice::Result::Unknown ? QStringLiteral("4")
                                                                   : QStringLiteral("0");
        remember(r.sn, r.number, flag);
        // A refusal says why (the modem's error), so the row can show it.
        QStringList answer{SmsLink::codeSend(), r.sn, r.number, flag};
        if (flag != QStringLiteral("1") && !m_device->failure().isEmpty())
            answer << m_device->failure();
        write(answer);
        emit note(result == SmsDevice::Result::Sent      ? QStringLiteral("向%1发送成功").arg(r.number)
                  : result == SmsDevice::Result::Unknown ? QStringLiteral("向%1发送的结果不明").arg(r.number)
                                                         : QStringLiteral("向%1发送失败").arg(r.number));
    });
    connect(device, &SmsDevice::received, this, [this](const SmsDevice::Incoming &message) {
        // The journal is created on the first received message with a default file name if
        // setJournalPath was never called.
        if (!m_journal)
            setJournalPath(QStringLiteral("porvale_inbox.journal"));
        if (!m_journal->add(message)) {
            // Not kept safe: it stays on the SIM and is read again later.
            m_device->keepOnSim();
            emit note(QStringLiteral("收到%1的短信，但无法写入 %2，短信保留在SIM卡上").arg(message.number, m_journal->path()));
            return;
        }
        emit note(message.count > 1 ? QStringLiteral("收到%1的长短信（第%2/%3部分）").arg(message.number).arg(message.part).arg(message.count)
                                    : QStringLiteral("收到%1的短信").arg(message.number));
        offerReceived();
    });
    connect(device, &SmsDevice::readyChanged, this, [this](bool, const QString &) { reportDevice(); });
}

void PorvaleClient::setRetryIntervalMs(int ms)
{
    m_retry->setInterval(ms);
}

void PorvaleClient::start()
{
    connectToMain();
}

void PorvaleClient::connectToMain()
{
    // Aborting drops a connecting or half-open socket, so connectToHost starts from the
    // unconnected state.
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
    m_socket.connectToHost(QHostAddress::LocalHost, m_port);
}

void PorvaleClient::write(const QStringList &fields)
{
    if (isConnected())
        m_socket.write(SmsLink::encodeMessage(fields));
}

void PorvaleClient::reportDevice()
{
    // A device still starting up says nothing yet: its "ready" follows.
    if (m_device->isReady())
        write({SmsLink::codeDevice(), QStringLiteral("1"), m_device->description()});
    else if (!m_device->problem().isEmpty())
        write({SmsLink::codeDevice(), QStringLiteral("0"), m_device->problem()});
}

void PorvaleClient::remember(const QString &sn, const QString &number, const QString &flag)
{
    // Only a new serial number joins the order queue, so rewriting a result keeps its age; once
    // the queue holds more than RememberedResults entries, the oldest is dropped from both
    // containers.
    if (!m_finished.contains(sn))
        m_finishedOrder.enqueue(sn);
    m_finished.insert(sn, {number, flag});
    while (m_finishedOrder.size() > RememberedResults)
        m_finished.remove(m_finishedOrder.dequeue());
}

void PorvaleClient::setJournalPath(const QString &path)
{
    m_journal = std::make_unique<ReceivedJournal>(path);
    if (!m_journal->load())
        emit note(QStringLiteral("无法读取 %1").arg(path));
    offerReceived();
}

void PorvaleClient::offerReceived()
{
    if (!m_journal || !isConnected())
        return;
    // m_offered stops an entry being written twice on one connection; entries added later are
    // offered by the next call.
    for (const ReceivedJournal::Ready &r : m_journal->ready()) {
        if (m_offered.contains(r.key))
            continue;
        m_offered.insert(r.key);
        // "|END" would end the message early: its bar goes as the
        // full-width one, so the whole text arrives.
        QString carried = r.text;
        carried.replace(QStringLiteral("|END"), QStringLiteral("｜END"));
        write({SmsLink::codeReceivedKept(), QString::number(r.key), r.number, r.stamp, carried});
    }
}

void PorvaleClient::readMessages()
{
    for (const QString &m : m_reader.feed(m_socket.readAll()))
        handle(m);
}

void PorvaleClient::handle(const QString &message)
{
    const QStringList fields = SmsLink::SplitLinkMessage(message, -1);
    // Only the first four characters of the first field choose the handler.
    const QString code = fields.value(0).left(4);
    if (code == SmsLink::codeReceivedStored()) {
        // The main program has it: it leaves the journal.
        if (m_journal && m_journal->remove(fields.value(1).toLongLong()))
            emit note(QStringLiteral("短信已交给主程序"));
        return;
    }
    if (code != SmsLink::codeSend())
        return; // the greeting needs no answer
    const Request r{fields.value(1), fields.value(2)};
    // The checks run in order: in flight, already finished, device ready. A request that arrives
    // while the device is not ready gets only a device report and is not kept, so the main program
    // has to ask again.
    if (m_inFlight.contains(r.sn)) {
        emit note(QStringLiteral("第%1条短信正在发送，重复的请求不再发送").arg(r.sn));
        return;
    }
    const auto done = m_finished.constFind(r.sn);
    if (done != m_finished.constEnd()) {
        // Already sent (or failed): the main program hears the result again.
        write({SmsLink::codeSend(), r.sn, done->number, done->flag});
        emit note(QStringLiteral("第%1条短信已发送过，不再发送").arg(r.sn));
        return;
    }
    if (!m_device->isReady()) {
        reportDevice();
        return;
    }
    // Device ids count up for the client's lifetime, so a late result never matches a newer
    // request.
    const qint64 id = m_nextId++;
    m_pending.insert(id, r);
    m_inFlight.insert(r.sn, id);
    emit note(QStringLiteral("发送第%1条短信到%2").arg(r.sn, r.number));
    // A queued text may itself contain "|": everything after the number.
    m_device->send(id, r.number, SmsLink::joinFrom(fields, 3));
}

PorvaleSettings PorvaleSettings::read(const QString &configPath)
{
    PorvaleSettings s;
    // Without the file the defaults are returned with found left false.
    if (!QFile::exists(configPath))
        return s;
    s.found = true;
    const IniFile ini(configPath);
    const QString section = QStringLiteral("NoteSend");
    s.comm = ini.readString(section, QStringLiteral("comm")).trimmed();
    const int baud = ini.readInteger(section, QStringLiteral("Bits"), 9600);
    // A missing, zero or negative rate falls back to 9600.
    s.baud = baud > 0 ? baud : 9600;
    s.centre = ini.readString(section, QStringLiteral("Center")).trimmed();
    return s;
}

bool PorvaleSettings::wantsSimulator() const
{
    // Matches only the exact word, with comm already trimmed by read.
    return comm == QStringLiteral("模拟");
}
