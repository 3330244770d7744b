#include "SmsPlatformLink.h"

#include "Database.h"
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
    if (m_outstanding.sn != 0 && m_outstanding.socket == socket)
        outstandingLost();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void SmsPlatformLink::outstandingLost()
{
    // The program that had the request went away before it answered. It
    // may have handed the text to the modem, and the program started next
    // knows nothing of it: the row waits for a person (待确认) instead of
    // going again by itself.
    const Outstanding lost = m_outstanding;
    m_outstanding = {};
    try {
        if (!SmsQueue::Claim::finish(lost.sn, m_token, SmsQueue::unknown()))
            return; // cleared from the list meanwhile, or no longer ours
    } catch (const DbError &e) {
        UiServices::instance().databaseError(nullptr, e);
        return;
    }
    ShowSystemMessage(QStringLiteral("短信收发系统在发送给%1的短信时中断，该短信是否送达不明，请在短信查询中确认（待确认）！")
                          .arg(lost.telephone));
    emit resultRecorded(lost.sn, SmsQueue::unknown());
    armSendTimer();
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
            ShowSystemMessage(QStringLiteral("收到%1的短信：%2").arg(fields.value(1), SmsLink::joinFrom(fields, 2).left(60)));
            emit receivedStored(fields.value(1), SmsLink::joinFrom(fields, 2));
        } catch (const DbError &e) {
            UiServices::instance().databaseError(nullptr, e);
        }
    } else if (code == SmsLink::codeReceivedKept()) {
        // Kept by the program until stored here: stored once, then it may
        // let it go. The desk is told of a new one.
        const QString key = fields.value(1);
        const QString number = fields.value(2);
        const QString text = SmsLink::joinFrom(fields, 4);
        bool added = false;
        try {
            added = SmsQueue::storeReceivedOnce(number, text, fields.value(3));
        } catch (const DbError &e) {
            UiServices::instance().databaseError(nullptr, e);
            return; // not stored: no answer, the program offers it again
        }
        socket->write(SmsLink::encodeMessage({SmsLink::codeReceivedStored(), key}));
        if (added) {
            ShowSystemMessage(QStringLiteral("收到%1的短信：%2").arg(number, text.left(60)));
            emit receivedStored(number, text);
        }
    } else if (code == SmsLink::codeSend()) {
        const QString number = fields.value(2);
        const QString flag = fields.value(3);
        const QString state = SmsQueue::stateForFlag(flag);
        bool snOk = false;
        const qint64 sn = fields.value(1).trimmed().toLongLong(&snOk);
        if (snOk && sn == m_outstanding.sn)
            m_outstanding = {};
        const QString reason = SmsLink::joinFrom(fields, 4);
        if (state == SmsQueue::failed() && SmsQueue::isCreditError(reason)) {
            // Not sent, and nothing more will be until credit is topped up:
            // the row waits in the queue, sending pauses.
            try {
                Database::con1().exec(QStringLiteral("update sms set State='0', HoldBy=null, HoldUntil=null, Remark=:r "
                                                     "where Sn=:sn and (State='0' or State='3')"),
                                      {{"r", reason}, {"sn", sn}});
            } catch (const DbError &e) {
                UiServices::instance().databaseError(nullptr, e);
            }
            pauseForCredit(reason);
            emit messageHandled(code);
            return;
        }
        if (SmsQueue::recordResult(fields.value(1), flag, reason)) {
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

void SmsPlatformLink::pauseForCredit(const QString &reason)
{
    if (m_pausedReason.isEmpty())
        ShowSystemMessage(QStringLiteral("短信余额不足，短信发送已暂停（%1）。充值后请在“短信查询”的发送队列中选择“继续发送”。")
                              .arg(reason));
    m_pausedReason = reason;
    m_timer->stop();
}

void SmsPlatformLink::resumeSending()
{
    m_pausedReason.clear();
    armSendTimer();
}

void resumeSmsSending()
{
    if (SmsPlatformLink *link = SmsPlatformLink::instance())
        link->resumeSending();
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
            if (sender->lastVerdict() == NetSmsSender::Verdict::NoCredit) {
                pauseForCredit(sender->lastErrorText());
                return;
            }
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
    if (!m_pausedReason.isEmpty())
        return; // paused for want of credit: a person resumes it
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
        // It goes again only to the program that has it, when that program
        // says its device is ready after it could not take the request.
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
    const auto row = SmsQueue::Claim::takeNextToSend(m_token, HoldSeconds);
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
    if (!NamedMutex::exists(QStringLiteral("porvale")))
        return QStringLiteral("短信服务平台没有启动！");
    // Running is not enough: SMS leave only through a program connected to
    // this one whose device is ready.
    const SmsPlatformLink *link = SmsPlatformLink::instance();
    if (!link)
        return QStringLiteral("短信服务平台正在运行！");
    if (link->connectionCount() == 0)
        return QStringLiteral("短信服务平台正在运行，但没有连接到本程序，短信现在不能发出！");
    if (!link->pausedReason().isEmpty())
        return QStringLiteral("短信服务平台正在运行，但短信发送已暂停（%1），继续发送前短信不会发出！").arg(link->pausedReason());
    if (!link->deviceFault().isEmpty())
        return QStringLiteral("短信服务平台正在运行，但短信设备不可用（%1），短信现在不能发出！").arg(link->deviceFault());
    return QStringLiteral("短信服务平台正在运行！");
}
