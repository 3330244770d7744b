#include "SmsPlatformLink.h"

#include "DbError.h"
#include "NamedMutex.h"
#include "NetSmsSender.h"
#include "Session.h"
#include "ServerLink.h"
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
    // The queue drains again as soon as the server is back.
    connect(&ServerLink::instance(), &ServerLink::restored, this, &SmsPlatformLink::armSendTimer);
    ensureListening();
    m_token = SmsQueue::Claim::newToken();
    m_clock.start();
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
    if (m_outstanding.socket == socket)
        m_outstanding.socket = nullptr; // the next connection gets the request again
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
        const QString state = SmsQueue::stateForFlag(flag);
        bool snOk = false;
        const qint64 sn = fields.value(1).trimmed().toLongLong(&snOk);
        if (snOk && sn == m_outstanding.sn)
            m_outstanding = {};
        if (SmsQueue::recordResult(fields.value(1), flag)) {
            if (state == SmsQueue::sent())
                ShowSystemMessage(QStringLiteral("向%1发送短信成功！").arg(number));
            else if (state == SmsQueue::unknown())
                ShowSystemMessage(QStringLiteral("向%1发送短信的结果不明，请确认是否送达（待确认）！").arg(number));
            else
                ShowSystemMessage(QStringLiteral("向%1发送短信失败！").arg(number));
            emit resultRecorded(sn, state);
        }
        armSendTimer();
    } else if (code == SmsLink::codeDevice()) {
        const QString flag = fields.value(1);
        if (flag == QStringLiteral("1")) {
            const bool wasFaulty = !m_deviceFault.isEmpty();
            m_deviceFault.clear();
            if (wasFaulty)
                ShowSystemMessage(QStringLiteral("短信设备已恢复正常。"));
            // An unanswered request may have arrived while the device was
            // starting: it goes again (a repeat the program holds is dropped).
            if (m_outstanding.sn != 0 && m_outstanding.socket == socket)
                m_outstanding.socket = nullptr;
            armSendTimer();
        } else {
            QString reason = SmsLink::joinFrom(fields, 2);
            if (reason.isEmpty())
                reason = QStringLiteral("短信设备不可用");
            // The request was not taken: its row waits for the device.
            if (m_outstanding.sn != 0) {
                try {
                    SmsQueue::Claim::release(m_outstanding.sn, m_token, 0, false);
                } catch (const DbError &) {
                    // the hold runs out by itself
                }
                m_outstanding = {};
            }
            if (reason != m_deviceFault)
                ShowSystemMessage(QStringLiteral("短信设备故障：%1").arg(reason));
            m_deviceFault = reason;
        }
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
        connect(sender, &NetSmsSender::rowFinished, this, [this, sender](qint64 sn, const QString &state) {
            if (state != SmsQueue::queued())
                emit resultRecorded(sn, state);
            // A gateway that cannot be reached is not retried every two
            // seconds: that row waits for the next arming. Every other
            // verdict lets the next row go.
            if (sender->lastVerdict() != NetSmsSender::Verdict::NotSent)
                armSendTimer();
        });
}

void SmsPlatformLink::sendTimerTick()
{
    m_timer->stop();
    const QString mode = Session::current().smsRouteMode;
    if (mode == QStringLiteral("外网")) {
        netTick();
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

void SmsPlatformLink::netTick()
{
    if (!m_netSender || m_netSender->isBusy() || m_netSender->sendNext())
        return;
    // Nothing to take now; a row waiting for a later try ("系统忙") wakes
    // the link when its time comes.
    try {
        if (const auto wait = SmsQueue::Claim::secondsUntilNextTry())
            m_timer->start(int(qMax<qint64>(*wait * 1000, SendIntervalMs)));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(nullptr, e);
    }
}

bool SmsPlatformLink::sendNextQueued()
{
    if (m_outstanding.sn != 0 && m_clock.elapsed() - m_outstanding.sentAtMs > qint64(HoldSeconds) * 1000) {
        // Unanswered for longer than its hold: the hold has run out and the
        // row is "4" (the program may have sent it). The link goes on.
        SmsQueue::Claim::expireHolds();
        m_outstanding = {};
    }
    if (m_outstanding.sn != 0) {
        // One request at a time: while it is unanswered nothing else goes.
        // Only when its connection went does it go again, to the next one.
        if (m_outstanding.socket && m_connections.contains(m_outstanding.socket))
            return true;
        if (m_connections.isEmpty())
            return false;
        QTcpSocket *first = m_connections.first();
        const QByteArray request = SmsLink::encodeMessage(
            {SmsLink::codeSend(), QString::number(m_outstanding.sn), m_outstanding.telephone, m_outstanding.text});
        if (first->write(request) != request.size())
            return false;
        m_outstanding.socket = first;
        emit requestSent(m_outstanding.sn);
        return true;
    }
    if (!m_deviceFault.isEmpty())
        return true; // the device cannot send: the rows wait (the fault was shown)
    SmsQueue::Claim::expireHoldsNowAndThen();
    if (m_connections.isEmpty())
        return !SmsQueue::nextQueued().has_value();
    const auto row = SmsQueue::Claim::takeNext(m_token, HoldSeconds);
    if (!row)
        return true; // nothing queued: the timer stays off
    if (!SmsQueue::carriable(row->text)) {
        // The program would get the text cut at "|END" and send that: the
        // row fails whole instead, and the next one goes.
        SmsQueue::Claim::finish(row->sn, m_token, SmsQueue::failed());
        ShowSystemMessage(QStringLiteral("向%1的短信内容包含“|END”，无法发送！").arg(row->telephone));
        emit resultRecorded(row->sn, SmsQueue::failed());
        armSendTimer();
        return true;
    }
    QTcpSocket *first = m_connections.first();
    m_outstanding = {row->sn, row->telephone, row->text, first, m_clock.elapsed()};
    const QByteArray request =
        SmsLink::encodeMessage({SmsLink::codeSend(), QString::number(row->sn), row->telephone, row->text});
    if (first->write(request) != request.size()) {
        m_outstanding.socket = nullptr; // goes again at the next arming
        return false;
    }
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
