#include "SmsPlatformLink.h"

#include "DbError.h"
#include "NamedMutex.h"
#include "NetSmsSender.h"
#include "Session.h"
#include "SmsQueue.h"
#include "SystemMessage.h"
#include "UiServices.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
SmsPlatformLink *g_instance = nullptr;

QString connectionFailedText()
{
    return QStringLiteral("短信系统连接失败，短信收发系统未运行或未连接！");
}
} // namespace

SmsPlatformLink::SmsPlatformLink(quint16 port, QObject *parent) : QObject(parent), m_port(port)
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &SmsPlatformLink::acceptConnections);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("SmsTimer"));
    m_timer->setInterval(SendIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &SmsPlatformLink::sendTimerTick);
    ensureListening();
    g_instance = this;
}

SmsPlatformLink::~SmsPlatformLink()
{
    if (g_instance == this)
        g_instance = nullptr;
    for (QTcpSocket *s : std::as_const(m_connections)) {
        s->disconnect(this);
        s->abort();
    }
}

SmsPlatformLink *SmsPlatformLink::instance()
{
    return g_instance;
}

bool SmsPlatformLink::isListening() const
{
    return m_server->isListening();
}

quint16 SmsPlatformLink::port() const
{
    return m_server->isListening() ? m_server->serverPort() : m_port;
}

bool SmsPlatformLink::ensureListening()
{
    if (m_server->isListening())
        return true;
    // The companion program runs on this workstation: nothing else on the
    // network may report results or received SMS.
    if (!m_server->listen(QHostAddress::LocalHost, m_port))
        return false;
    m_port = m_server->serverPort();
    return true;
}

void SmsPlatformLink::acceptConnections()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        m_connections << s;
        m_readers.insert(s, {});
        connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { dropConnection(s); });
        connect(s, &QTcpSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError) { dropConnection(s); });
        s->write(SmsLink::encodeMessage({SmsLink::codeGreeting()}));
    }
}

void SmsPlatformLink::dropConnection(QTcpSocket *socket)
{
    if (!m_connections.removeOne(socket))
        return;
    m_readers.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void SmsPlatformLink::readFrom(QTcpSocket *socket)
{
    auto it = m_readers.find(socket);
    if (it == m_readers.end())
        return;
    const QStringList messages = it->feed(socket->readAll());
    for (const QString &m : messages) {
        if (!m_connections.contains(socket))
            return;
        handleMessage(socket, m);
    }
}

void SmsPlatformLink::handleMessage(QTcpSocket *socket, const QString &message)
{
    const QStringList fields = SmsLink::SplitLinkMessage(message, -1);
    const QString code = fields.value(0).left(4);
    if (code == SmsLink::codeHello()) {
        socket->write(SmsLink::encodeMessage({SmsLink::codeGreeting()}));
    } else if (code == SmsLink::codeReceived()) {
        // The text may itself contain "|": everything after the number is the text.
        try {
            SmsQueue::storeReceived(fields.value(1), SmsLink::joinFrom(fields, 2));
        } catch (const DbError &e) {
            UiServices::instance().databaseError(nullptr, e);
        }
    } else if (code == SmsLink::codeSend()) {
        const QString number = fields.value(2);
        const QString flag = fields.value(3);
        if (SmsQueue::recordResult(fields.value(1), flag))
            ShowSystemMessage(flag == SmsQueue::sent() ? QStringLiteral("向%1发送短信成功！").arg(number)
                                                       : QStringLiteral("向%1发送短信失败！").arg(number));
        armSendTimer();
    } else {
        return; // any other code: no answer
    }
    emit messageHandled(code);
}

void SmsPlatformLink::armSendTimer()
{
    m_timer->start();
}

void SmsPlatformLink::setNetSender(NetSmsSender *sender)
{
    if (m_netSender)
        m_netSender->disconnect(this);
    m_netSender = sender;
    if (sender)
        // A row the gateway could not be reached for waits for the next
        // arming: a dead gateway is not retried every two seconds.
        connect(sender, &NetSmsSender::rowFinished, this, [this](qint64, const QString &state) {
            if (state != SmsQueue::queued())
                armSendTimer();
        });
}

void SmsPlatformLink::sendTimerTick()
{
    m_timer->stop();
    const QString mode = Session::current().smsRouteMode;
    if (mode == QStringLiteral("外网")) {
        if (m_netSender)
            m_netSender->sendNext();
        return;
    }
    if (mode != QStringLiteral("内网"))
        return;
    try {
        if (!sendNextQueued()) {
            ShowSystemMessage(connectionFailedText());
            ensureListening();
        }
    } catch (const DbError &e) {
        UiServices::instance().databaseError(nullptr, e);
    }
}

bool SmsPlatformLink::sendNextQueued()
{
    const auto row = SmsQueue::nextQueued();
    if (!row)
        return true; // nothing queued: the timer stays off
    if (m_connections.isEmpty())
        return false;
    QTcpSocket *first = m_connections.first();
    const QByteArray request =
        SmsLink::encodeMessage({SmsLink::codeSend(), QString::number(row->sn), row->telephone, row->text});
    if (first->write(request) != request.size())
        return false;
    emit requestSent(row->sn);
    return true;
}

void armSmsSendTimer()
{
    if (SmsPlatformLink *link = SmsPlatformLink::instance())
        link->armSendTimer();
}

QString smsPlatformStatusText()
{
    return NamedMutex::exists(QStringLiteral("porvale")) ? QStringLiteral("短信服务平台正在运行！")
                                                          : QStringLiteral("短信服务平台没有启动！");
}
