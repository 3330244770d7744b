#pragma once

#include "SmsLinkProtocol.h"

#include <QHash>
#include <QObject>
#include <QTcpSocket>

class QTimer;
class SmsDevice;

// The companion program's side of the link on port 1500: connects to the
// main program on this workstation (and again whenever the connection is
// lost), hands every "0002" request to the device and answers it with a
// "0002" result ("1" sent, "0" failed), and reports every SMS the device
// receives with "0001". A "1111" every half minute keeps the link alive.
class PorvaleClient : public QObject
{
    Q_OBJECT
public:
    PorvaleClient(SmsDevice *device, quint16 port, QObject *parent = nullptr);

    void start();
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void setRetryIntervalMs(int ms);

signals:
    // What happened, for the program's window.
    void note(const QString &text);

private:
    void connectToMain();
    void readMessages();
    void handle(const QString &message);
    void write(const QStringList &fields);

    struct Request
    {
        QString sn, number;
    };

    SmsDevice *m_device;
    quint16 m_port;
    QTcpSocket m_socket;
    SmsLink::FrameReader m_reader;
    QTimer *m_retry = nullptr;
    QTimer *m_keepAlive = nullptr;
    QHash<qint64, Request> m_pending;
    qint64 m_nextId = 1;
};

// [NoteSend] of Config.ini as the companion program reads it.
struct PorvaleSettings
{
    QString comm;   // serial port; empty (or "模拟") for the simulated device
    int baud = 9600; // Bits
    QString centre; // Center

    static PorvaleSettings read(const QString &configPath);
};
