#pragma once

#include "SmsLinkProtocol.h"

#include <QHash>
#include <QList>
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
// again by a result, by the SMS window after queuing, and by "开始发送": so at
// most one request is outstanding, and the next row goes out one tick after
// the previous result. Requests go out only in send mode "内网"; in "外网"
// the tick hands the queue to the internet sender instead (when one is
// attached), at the same pace.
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

signals:
    // A send request left for row `sn` (tests and benchmarks follow the link here).
    void requestSent(qint64 sn);
    // A message from a peer was handled (its code).
    void messageHandled(const QString &code);

private:
    void acceptConnections();
    void readFrom(QTcpSocket *socket);
    void handleMessage(QTcpSocket *socket, const QString &message);
    void dropConnection(QTcpSocket *socket);
    bool sendNextQueued();

    quint16 m_port;
    QTcpServer *m_server = nullptr;
    QTimer *m_timer = nullptr;
    QList<QTcpSocket *> m_connections; // oldest first
    QHash<QTcpSocket *, SmsLink::FrameReader> m_readers;
    QPointer<NetSmsSender> m_netSender;
};

// Arms the running link's send timer; does nothing without a link.
void armSmsSendTimer();

// The platform-running check of the status link: the name "porvale" held or not.
QString smsPlatformStatusText();
