#pragma once

#include "SmsLinkProtocol.h"

#include <QHash>
#include <QList>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class NetSmsSender;
class QTcpServer;
class QTcpSocket;
class QTimer;

// The link to the companion SMS program: a TCP server on the loopback
// address (port 1500 in the program) that greets every program connecting,
// stores the SMS they report received, records the results of send
// requests, and hands queued rows of the table sms to the oldest connection,
// one at a time, from the send timer SmsTimer.
//
// The send timer (2000 ms) turns itself off on every tick and is armed
// again by a result, by the SMS window after queuing, and by "开始发送". One
// request is outstanding at a time: a tick while it is unanswered sends
// nothing (a second 发送 does not start a second chain). The row is held in
// the queue for this link (SmsQueue::Claim), so another workstation's link
// cannot send it too. When the connection that had the request goes before
// its answer, the row becomes "4" (待确认): the program may have handed it
// to the modem, and a program started anew would send it a second time; a
// person decides in the SMS lists. The companion program answers a repeat of
// a serial number it already holds or finished without sending it again. Requests go out only in send mode "内网"; in "外网" the tick hands
// the queue to the internet sender instead (when one is attached).
//
// The companion program reports its device with code "0003" (flag "1"
// ready, anything else a fault, then the reason): while the device is
// faulty no request goes out and the row of an unanswered request goes back
// to the queue; the fault is shown once. Result flag "4" means the outcome
// is unknown (the device took the message and its answer was lost): the row
// becomes "4" (待确认). A refusal for want of credit (SmsQueue::isCreditError,
// from the program or the internet sender) puts its row back in the queue
// and pauses sending, said once, until a person resumes it.
//
// A received SMS the program kept ("0004", with the SIM's time stamp) is
// stored once and answered "0005", so the program lets it go; the desk is
// told with a pop-up.
//
// Everything runs on the thread of the event loop; sockets never block.
class SmsPlatformLink : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 1500;
    static constexpr int SendIntervalMs = 2000;

    // Listens at once. Port 0 picks a free port (tests).
    explicit SmsPlatformLink(quint16 port = DefaultPort, QObject *parent = nullptr);
    ~SmsPlatformLink() override;

    // The link of the running program, or nullptr before the main window made one.
    static SmsPlatformLink *instance();

    bool isListening() const;
    quint16 port() const;
    // Listens again when it stopped; false when the port cannot be taken.
    bool ensureListening();
    int connectionCount() const { return int(m_connections.size()); }

    QTimer *sendTimer() const { return m_timer; }
    void armSendTimer();
    // One tick of the send timer (the timer calls it; benchmarks call it directly).
    void sendTimerTick();

    // The internet sender used in mode "外网"; the link does not own it.
    void setNetSender(NetSmsSender *sender);

    // The row of the unanswered request (0 when none).
    qint64 outstandingSn() const { return m_outstanding.sn; }
    // The companion program's last word on its device: empty while it is
    // ready (or has not said).
    QString deviceFault() const { return m_deviceFault; }
    // Sending paused for want of credit (the reason), empty while it goes.
    QString pausedReason() const { return m_pausedReason; }
    // A person resumes it (after topping up): the queue goes again.
    void resumeSending();
    // How long a row stays held for an unanswered request.
    static constexpr int HoldSeconds = 1800;

signals:
    // A send request left for row `sn` (tests and benchmarks follow the link here).
    void requestSent(qint64 sn);
    // A message from a peer was handled (its code).
    void messageHandled(const QString &code);
    // A send result was recorded (the reminder panel's counters follow it).
    void resultRecorded(qint64 sn, const QString &state);
    // A received SMS was stored (the desk is told; the SMS window's 收件箱 follows).
    void receivedStored(const QString &number, const QString &text);

private:
    void acceptConnections();
    void readFrom(QTcpSocket *socket);
    void handleMessage(QTcpSocket *socket, const QString &message);
    void dropConnection(QTcpSocket *socket);
    void outstandingLost();
    bool sendNextQueued();
    void netTick();

    struct Outstanding
    {
        qint64 sn = 0;
        QString telephone, text;
        QTcpSocket *socket = nullptr; // the connection that has the request
        qint64 sentAtMs = 0;          // on m_clock
    };
    QElapsedTimer m_clock;

    quint16 m_port;
    QTcpServer *m_server = nullptr;
    QTimer *m_timer = nullptr;
    QList<QTcpSocket *> m_connections; // oldest first
    QHash<QTcpSocket *, SmsLink::FrameReader> m_readers;
    QPointer<NetSmsSender> m_netSender;
    QString m_token; // this link's hold on queued rows
    Outstanding m_outstanding;
    QString m_deviceFault;
    QString m_pausedReason;
    void pauseForCredit(const QString &reason);
};

// Resumes the running link's sending after a credit pause ("继续发送").
void resumeSmsSending();

// Arms the running link's send timer; does nothing without a link.
void armSmsSendTimer();

// The status link's answer whether SMS can leave now: the name "porvale" not
// held ("没有启动"); held, but no program connected to this link, or its
// device not usable (each said, with "短信现在不能发出"); or running and ready.
QString smsPlatformStatusText();
