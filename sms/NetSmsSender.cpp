#include "NetSmsSender.h"

#include "AppConfig.h"
#include "DbError.h"
#include "SmsLinkProtocol.h"
#include "SmsQueue.h"
#include "SystemMessage.h"
#include "UiServices.h"
#include "vantrel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <thread>

NetSmsSender::NetSmsSender(QObject *parent) : QObject(parent), m_alive(std::make_shared<bool>(true)) {}

NetSmsSender::~NetSmsSender()
{
    *m_alive = false;
}

NetSmsSender::Gateway NetSmsSender::configuredGateway()
{
    const QString s = QStringLiteral("NoteSendNET");
    return {AppConfig::readString(s, QStringLiteral("address")), AppConfig::readString(s, QStringLiteral("username")),
            AppConfig::readString(s, QStringLiteral("password"))};
}

QString NetSmsSender::stateFor(int gatewayResult)
{
    if (gatewayResult >= 0)
        return SmsQueue::sent();
    if (gatewayResult == QXTEL_ERR_NETWORK)
        return SmsQueue::queued();
    return SmsQueue::failed();
}

void *NetSmsSender::openSession(const Gateway &gateway)
{
    const QByteArray a = SmsLink::toGbk(gateway.address), u = SmsLink::toGbk(gateway.userName),
                     p = SmsLink::toGbk(gateway.password);
    return qxtelOpen(a.constData(), u.constData(), p.constData());
}

int NetSmsSender::sendThroughGateway(const Gateway &gateway, const QString &number, const QString &text)
{
    const QByteArray n = SmsLink::toGbk(number), t = SmsLink::toGbk(text);
    QXTEL_HANDLE h = openSession(gateway);
    if (!h)
        return QXTEL_ERR_HANDLE;
    const int result = qxtelSend(h, n.constData(), t.constData(), 0);
    qxtelClose(h);
    return result;
}

bool NetSmsSender::sendOneNow(const Gateway &gateway, Outcome *outcome)
{
    const QString token = SmsQueue::Claim::newToken();
    const auto row = SmsQueue::Claim::takeNext(token);
    if (!row)
        return false;
    const int result = sendThroughGateway(gateway, row->telephone, row->text);
    SmsQueue::Claim::finish(row->sn, token, stateFor(result));
    if (outcome)
        *outcome = {result, stateFor(result)};
    return true;
}

bool NetSmsSender::sendNext()
{
    if (m_busy)
        return false;
    const QString token = SmsQueue::Claim::newToken();
    std::optional<SmsQueue::Row> row;
    try {
        row = SmsQueue::Claim::takeNext(token);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(nullptr, e);
        return false;
    }
    if (!row)
        return false;
    m_busy = true;
    const Gateway gateway = configuredGateway();
    std::shared_ptr<bool> alive = m_alive;
    QPointer<NetSmsSender> self(this);
    const qint64 sn = row->sn;
    const QString number = row->telephone, text = row->text;
    // The request may take as long as the gateway's time-out: it runs apart
    // from the window, and its result comes back through the event loop.
    std::thread([=] {
        const int result = sendThroughGateway(gateway, number, text);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                if (*alive && self)
                    self->finish(sn, token, number, result);
            },
            Qt::QueuedConnection);
    }).detach();
    return true;
}

void NetSmsSender::finish(qint64 sn, const QString &token, const QString &number, int result)
{
    m_busy = false;
    const QString state = stateFor(result);
    try {
        SmsQueue::Claim::finish(sn, token, state);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(nullptr, e);
    }
    if (state == SmsQueue::sent())
        ShowSystemMessage(QStringLiteral("向%1发送短信成功！").arg(number));
    else if (state == SmsQueue::failed())
        ShowSystemMessage(QStringLiteral("向%1发送短信失败！").arg(number));
    else
        ShowSystemMessage(QStringLiteral("无法连接短信网关，向%1的短信稍后再发！").arg(number));
    emit rowFinished(sn, state);
}
