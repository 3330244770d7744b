/*
 * Queued SMS rows are sent one at a time through the gateway library. sendNext claims a row under
 * a fresh token and a hold time, runs the gateway call on a detached thread, and posts the outcome
 * back through the event loop to finish(). finish() records the verdict, shows a message and emits
 * rowFinished. sendOneNow does the same claim, send and record synchronously. m_busy keeps a
 * second row from starting, and the shared alive flag plus a QPointer keep a late result from
 * reaching a destroyed sender.
 */
#include "NetSmsSender.h"

#include "AppConfig.h"
#include "DbError.h"
#include "SmsLinkProtocol.h"
#include "SmsQueue.h"
#include "SystemMessage.h"
#include "UiServices.h"
#include "vantrel.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QSettings>

#include <atomic>
#include <thread>

namespace {
// The value is atomic because it may be read and written from different threads.
std::atomic<int> g_retryBase{30};
}

// m_alive is shared with pending callbacks, and the destructor clears it.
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

NetSmsSender::Verdict NetSmsSender::verdictFor(int gatewayResult, const QString &errorText)
{
    // Non-negative results are success. The specific error codes are tested before the error text
    // is.
    if (gatewayResult >= 0)
        return Verdict::Sent;
    // (-1 and -2 are also gateway codes: a session that could not be made
    // is told apart where it happens.)
    if (gatewayResult == QXTEL_ERR_NETWORK)
        return Verdict::NotSent;
    if (gatewayResult == QXTEL_ERR_UNKNOWN)
        return Verdict::Unknown;
    // The text checks skip QXTEL_ERR_REPLY, so an answer that was not the gateway's own always
    // ends as Failed, whatever it says.
    if (gatewayResult != QXTEL_ERR_REPLY && errorText.contains(QStringLiteral("系统忙")))
        return Verdict::Busy;
    if (gatewayResult != QXTEL_ERR_REPLY && SmsQueue::isCreditError(errorText))
        return Verdict::NoCredit;
    return Verdict::Failed;
}

QString NetSmsSender::stateFor(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Sent: return SmsQueue::sent();
    case Verdict::Failed: return SmsQueue::failed();
    case Verdict::Unknown: return SmsQueue::unknown();
    case Verdict::NotSent:
    case Verdict::Busy:
    case Verdict::NoCredit: break;
    }
    // NotSent, Busy and NoCredit all hand the row back as queued.
    return SmsQueue::queued();
}

int NetSmsSender::holdSeconds()
{
    // Vantrel reads the same file beside the program; the whole request,
    // connection to last byte, ends within one time-out.
    const QSettings ini(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("httpclient.ini")),
                        QSettings::IniFormat);
    qint64 ms = ini.value(QStringLiteral("HttpClient/Timeout")).toLongLong();
    // A missing, non-positive or over-a-day value falls back to 90000 ms.
    if (ms <= 0 || ms > 24LL * 3600 * 1000)
        ms = 90000;
    // Milliseconds are rounded up to seconds, doubled, and 60 is added. For example, 90000 gives
    // 2*90+60 = 240, and 1500 gives 2*2+60 = 64.
    return int(2 * ((ms + 999) / 1000) + 60);
}

int NetSmsSender::retryDelaySeconds(int tries)
{
    qint64 delay = g_retryBase.load();
    // The delay is base * 2^(tries-1). With a base of 30: tries 1 gives 30, 2 gives 60, and 7
    // gives 1920, which is capped to 1800. The loop stops once the cap is reached, so large tries
    // cannot overflow, and tries of 1 or less gives the base.
    for (int i = 1; i < tries && delay < 1800; ++i)
        delay *= 2;
    return int(qMin<qint64>(delay, 1800));
}

void NetSmsSender::setRetryBaseSeconds(int seconds)
{
    // A floor of 1 keeps the doubling from staying at zero.
    g_retryBase = qMax(1, seconds);
}

void *NetSmsSender::openSession(const Gateway &gateway)
{
    // The GBK arrays must outlive the qxtelOpen call that reads their pointers.
    const QByteArray a = toGbk(gateway.address), u = toGbk(gateway.userName),
                     p = toGbk(gateway.password);
    return qxtelOpen(a.constData(), u.constData(), p.constData());
}

NetSmsSender::Outcome NetSmsSender::sendThroughGateway(const Gateway &gateway, const QString &number,
                                                       const QString &text)
{
    const QByteArray n = toGbk(number), t = toGbk(text);
    QXTEL_HANDLE h = openSession(gateway);
    if (!h)
        return {QXTEL_ERR_HANDLE, Verdict::NotSent, {}};
    Outcome o;
    o.result = qxtelSend(h, n.constData(), t.constData(), 0);
    if (o.result < 0)
        o.errorText = fromGbk(QByteArray(qxtelGetErrorText(h)));
    qxtelClose(h);
    o.verdict = verdictFor(o.result, o.errorText);
    return o;
}

void NetSmsSender::record(qint64 sn, const QString &token, int tries, const Outcome &outcome)
{
    switch (outcome.verdict) {
    case Verdict::NotSent:
    case Verdict::NoCredit:
        SmsQueue::Claim::release(sn, token, 0, false);
        break;
    case Verdict::Busy:
        // Only Busy releases the row with the delay for its next try and passes true. NotSent and
        // NoCredit pass 0 and false.
        SmsQueue::Claim::release(sn, token, retryDelaySeconds(tries + 1), true);
        break;
    default:
        // A refusal keeps the gateway's reason (余额不足, ...) with the row.
        SmsQueue::Claim::finish(sn, token, stateFor(outcome.verdict), outcome.errorText);
    }
}

bool NetSmsSender::sendOneNow(const Gateway &gateway, Outcome *outcome)
{
    // Nothing here catches DbError, so a database failure reaches the caller.
    SmsQueue::Claim::expireHoldsNowAndThen();
    const QString token = SmsQueue::Claim::newToken();
    const auto row = SmsQueue::Claim::takeNextToSend(token, holdSeconds());
    if (!row)
        return false;
    const Outcome o = sendThroughGateway(gateway, row->telephone, row->text);
    record(row->sn, token, row->tries, o);
    if (outcome)
        *outcome = o;
    return true;
}

bool NetSmsSender::sendNext()
{
    // m_busy allows one row in flight per sender.
    if (m_busy)
        return false;
    const QString token = SmsQueue::Claim::newToken();
    std::optional<SmsQueue::Row> row;
    // The claim is made on the calling thread. A database error is reported and returns false,
    // leaving m_busy unset.
    try {
        SmsQueue::Claim::expireHoldsNowAndThen();
        row = SmsQueue::Claim::takeNextToSend(token, holdSeconds());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(nullptr, e);
        return false;
    }
    if (!row)
        return false;
    m_busy = true;
    const Gateway gateway = configuredGateway();
    // Everything is captured by copy, because the thread outlives this call and possibly the
    // sender.
    std::shared_ptr<bool> alive = m_alive;
    QPointer<NetSmsSender> self(this);
    const qint64 sn = row->sn;
    const int tries = row->tries;
    const QString number = row->telephone, text = row->text;
    // The request may take as long as the gateway's time-out: it runs apart
    // from the window, and its result comes back through the event loop.
    std::thread([=] {
        const Outcome outcome = sendThroughGateway(gateway, number, text);
        // Posting to the application object runs the callback on the main thread even if the
        // sender is gone. There, alive and self are checked before finish() is touched.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                if (*alive && self)
                    self->finish(sn, token, tries, number, outcome);
            },
            Qt::QueuedConnection);
    }).detach();
    return true;
}

void NetSmsSender::finish(qint64 sn, const QString &token, int tries, const QString &number, const Outcome &outcome)
{
    // m_busy is cleared first, so a rowFinished handler may call sendNext() at once.
    m_busy = false;
    try {
        // A recording failure is reported, but the message and the signal still follow.
        record(sn, token, tries, outcome);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(nullptr, e);
    }
    switch (outcome.verdict) {
    case Verdict::Sent:
        ShowSystemMessage(QStringLiteral("向%1发送短信成功！").arg(number));
        break;
    case Verdict::Failed:
        ShowSystemMessage(QStringLiteral("向%1发送短信失败！").arg(number));
        break;
    case Verdict::Unknown:
        ShowSystemMessage(QStringLiteral("向%1的短信已交给短信网关，但没有收到应答，请确认是否送达（待确认）！").arg(number));
        break;
    case Verdict::Busy:
        ShowSystemMessage(QStringLiteral("短信网关忙，向%1的短信稍后再发！").arg(number));
        break;
    case Verdict::NotSent:
        ShowSystemMessage(QStringLiteral("无法连接短信网关，向%1的短信稍后再发！").arg(number));
        break;
    case Verdict::NoCredit:
        break; // the link pauses and says so once
    }
    // These are set before the emit, so handlers can read them.
    m_lastVerdict = outcome.verdict;
    m_lastError = outcome.errorText;
    emit rowFinished(sn, stateFor(outcome.verdict));
}
