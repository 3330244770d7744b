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
// cannot send it too. When the connection that had the request goes, the
// same row goes again to the next one; the companion program answers a
// repeat of a serial number it already holds or finished without sending it
// again. Requests go out only in send mode "内网"; in "外网" the tick hands
// the queue to the internet sender instead (when one is attached).
//
// The companion program reports its device with code "0003" (flag "1"
// ready, anything else a fault, then the reason): while the device is
// faulty no request goes out and the row of an unanswered request goes back
// to the queue; the fault is shown once. Result flag "4" means the outcome
// is unknown (the device took the message and its answer was lost): the row
// becomes "4" (待确认).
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
    // How long a row stays held for an unanswered request.
    static constexpr int HoldSeconds = 1800;

signals:
    // A send request left for row `sn` (tests and benchmarks follow the link here).
    void requestSent(qint64 sn);
    // A message from a peer was handled (its code).
    void messageHandled(const QString &code);
    // A send result was recorded (the reminder panel's counters follow it).
    void resultRecorded(qint64 sn, const QString &state);

private:
    void acceptConnections();
    void readFrom(QTcpSocket *socket);
    void handleMessage(QTcpSocket *socket, const QString &message);
    void dropConnection(QTcpSocket *socket);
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
};

// Arms the running link's send timer; does nothing without a link.
void armSmsSendTimer();

// The platform-running check of the status link: the name "porvale" held or not.
QString smsPlatformStatusText();
