#include "PorvaleClient.h"

#include "SmsDevice.h"

#include <QFile>
#include <QHostAddress>
#include <QTimer>

PorvaleClient::PorvaleClient(SmsDevice *device, quint16 port, QObject *parent)
    : QObject(parent), m_device(device), m_port(port)
{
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
        m_reader = {};
        emit note(QStringLiteral("已连接到主程序"));
        m_keepAlive->start();
    });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
        emit note(QStringLiteral("与主程序的连接已断开"));
        m_keepAlive->stop();
        m_retry->start();
    });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            m_retry->start();
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, &PorvaleClient::readMessages);

    connect(device, &SmsDevice::sent, this, [this](qint64 id, bool ok) {
        const Request r = m_pending.take(id);
        if (r.sn.isEmpty())
            return;
        write({SmsLink::codeSend(), r.sn, r.number, ok ? QStringLiteral("1") : QStringLiteral("0")});
        emit note(ok ? QStringLiteral("向%1发送成功").arg(r.number) : QStringLiteral("向%1发送失败").arg(r.number));
    });
    connect(device, &SmsDevice::received, this, [this](const QString &number, const QString &text) {
        write({SmsLink::codeReceived(), number, text});
        emit note(QStringLiteral("收到%1的短信").arg(number));
    });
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
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
    m_socket.connectToHost(QHostAddress::LocalHost, m_port);
}

void PorvaleClient::write(const QStringList &fields)
{
    if (isConnected())
        m_socket.write(SmsLink::encodeMessage(fields));
}

void PorvaleClient::readMessages()
{
    for (const QString &m : m_reader.feed(m_socket.readAll()))
        handle(m);
}

void PorvaleClient::handle(const QString &message)
{
    const QStringList fields = SmsLink::SplitLinkMessage(message, -1);
    const QString code = fields.value(0).left(4);
    if (code != SmsLink::codeSend())
        return; // the greeting needs no answer
    // A queued text may itself contain "|": everything after the number.
    const Request r{fields.value(1), fields.value(2)};
    const qint64 id = m_nextId++;
    m_pending.insert(id, r);
    emit note(QStringLiteral("发送第%1条短信到%2").arg(r.sn, r.number));
    m_device->send(id, r.number, SmsLink::joinFrom(fields, 3));
}

PorvaleSettings PorvaleSettings::read(const QString &configPath)
{
    PorvaleSettings s;
    QFile f(configPath);
    if (!f.open(QIODevice::ReadOnly))
        return s;
    QString section;
    for (QString line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            section = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).trimmed();
            continue;
        }
        if (section.compare(QStringLiteral("NoteSend"), Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        if (key.compare(QStringLiteral("comm"), Qt::CaseInsensitive) == 0)
            s.comm = value;
        else if (key.compare(QStringLiteral("Bits"), Qt::CaseInsensitive) == 0)
            s.baud = value.toInt() > 0 ? value.toInt() : 9600;
        else if (key.compare(QStringLiteral("Center"), Qt::CaseInsensitive) == 0)
            s.centre = value;
    }
    return s;
}
