#pragma once

#include <QObject>
#include <QString>

#include <memory>

// The internet sender of send mode "外网": hands queued rows of the table sms
// to the SMS gateway through Vantrel's qxtelSend, with the address, user
// name and password of [NoteSendNET] in Config.ini.
//
// One row per turn: the row is held (so that another workstation draining
// the same queue cannot send it too), the gateway request runs on a worker
// thread (a slow or silent gateway never blocks the window; Vantrel bounds
// how long it may take), and the row then gets what the gateway did:
//   accepted                        "1"
//   refused (or an answer that is not the gateway's, such as an error page)
//                                   "3"
//   request written, answer lost    "4" (待确认): the message may have
//                                   left; only a person sends it again
//   not sent (no connection)        back to the queue; the link waits for
//                                   the next arming
//   "系统忙" (the gateway asks for a later try)
//                                   back to the queue, not before a delay
//                                   that grows with every such refusal;
//                                   the rows behind it go on meanwhile
// The link paces the turns: the end of one arms its send timer for the next.
class NetSmsSender : public QObject
{
    Q_OBJECT
public:
    struct Gateway
    {
        QString address, userName, password;
    };
    // NoCredit: refused for want of credit (余额不足): the row goes back to
    // the queue and the link pauses sending until a person resumes it.
    enum class Verdict { Sent, Failed, Unknown, NotSent, Busy, NoCredit };
    struct Outcome
    {
        int result = 0;
        Verdict verdict = Verdict::NotSent;
        QString errorText; // the library's text for a failure
    };

    explicit NetSmsSender(QObject *parent = nullptr);
    ~NetSmsSender() override;

    // The settings of [NoteSendNET], read anew for every row.
    static Gateway configuredGateway();
    static Verdict verdictFor(int gatewayResult, const QString &errorText);
    // The state a verdict leaves the row in ("0" for the two that give it back).
    static QString stateFor(Verdict verdict);

    // How long a row is held: longer than the longest request Vantrel lets
    // run (its time-out from httpclient.ini, 90 s when not set).
    static int holdSeconds();
    // The wait after the n-th "系统忙" (n >= 1): base, 2 x base, 4 x base, ...
    // up to half an hour. Tests shorten the base.
    static int retryDelaySeconds(int tries);
    static void setRetryBaseSeconds(int seconds);

    // Starts the next row in the background; false when a row is already on
    // its way or nothing could be claimed (rowFinished is then not emitted).
    bool sendNext();
    bool isBusy() const { return m_busy; }
    // The verdict of the row rowFinished was last emitted for.
    Verdict lastVerdict() const { return m_lastVerdict; }
    QString lastErrorText() const { return m_lastError; }

    // The whole turn on the calling thread (a second desk in tests, benchmarks).
    // False when no row could be claimed.
    static bool sendOneNow(const Gateway &gateway, Outcome *outcome = nullptr);

    // A Vantrel session (qxtelOpen) with the gateway's texts in GBK; the
    // caller closes it with qxtelClose. Null only when memory runs out.
    static void *openSession(const Gateway &gateway);
    // Calls qxtelOpen/qxtelSend/qxtelClose; the texts go out in GBK.
    static Outcome sendThroughGateway(const Gateway &gateway, const QString &number, const QString &text);

signals:
    // A held row got its verdict; `state` is the row's state afterwards.
    void rowFinished(qint64 sn, const QString &state);

private:
    void finish(qint64 sn, const QString &token, int tries, const QString &number, const Outcome &outcome);
    static void record(qint64 sn, const QString &token, int tries, const Outcome &outcome);

    bool m_busy = false;
    Verdict m_lastVerdict = Verdict::NotSent;
    QString m_lastError;
    std::shared_ptr<bool> m_alive;
};
