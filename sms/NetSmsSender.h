#pragma once

#include <QObject>
#include <QString>

#include <memory>

// The internet sender of send mode "外网": hands queued rows of the table sms
// to the SMS gateway through Vantrel's qxtelSend, with the address, user
// name and password of [NoteSendNET] in Config.ini.
//
// One row per turn: the row is claimed (so that another workstation draining
// the same queue cannot send it too), the gateway request runs on a worker
// thread (a slow or silent gateway never blocks the window; Vantrel bounds
// how long it may take), and the row is then set to "1" when the gateway
// accepted it, "3" when the gateway refused it, or back to "0" when the
// gateway could not be reached (it goes out on a later turn). The link
// paces the turns: the end of one arms its send timer for the next.
class NetSmsSender : public QObject
{
    Q_OBJECT
public:
    struct Gateway
    {
        QString address, userName, password;
    };
    // Gateway result: >= 0 accepted, -3 (network) not delivered, other negative refused.
    struct Outcome
    {
        int result = 0;
        QString state; // "1", "3" or "0"
    };

    explicit NetSmsSender(QObject *parent = nullptr);
    ~NetSmsSender() override;

    // The settings of [NoteSendNET], read anew for every row.
    static Gateway configuredGateway();
    static QString stateFor(int gatewayResult);

    // Starts the next row in the background; false when a row is already on
    // its way or nothing could be claimed (rowFinished is then not emitted).
    bool sendNext();
    bool isBusy() const { return m_busy; }

    // The whole turn on the calling thread (a second desk in tests, benchmarks).
    // False when no row could be claimed.
    static bool sendOneNow(const Gateway &gateway, Outcome *outcome = nullptr);

    // A Vantrel session (qxtelOpen) with the gateway's texts in GBK; the
    // caller closes it with qxtelClose. Null only when memory runs out.
    static void *openSession(const Gateway &gateway);
    // Calls qxtelOpen/qxtelSend/qxtelClose; the texts go out in GBK.
    static int sendThroughGateway(const Gateway &gateway, const QString &number, const QString &text);

signals:
    // A claimed row got its state ("1", "3" or "0").
    void rowFinished(qint64 sn, const QString &state);

private:
    void finish(qint64 sn, const QString &token, const QString &number, int result);

    bool m_busy = false;
    std::shared_ptr<bool> m_alive;
};
