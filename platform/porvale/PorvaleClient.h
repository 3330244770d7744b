#pragma once

#include "ReceivedJournal.h"
#include "SmsDevice.h"
#include "SmsLinkProtocol.h"

#include <QHash>
#include <QObject>
#include <QQueue>
#include <QSet>

#include <memory>
#include <QTcpSocket>

class QTimer;

// The companion program's side of the link on port 1500: connects to the
// main program on this workstation (and again whenever the connection is
// lost), hands every "0002" request to the device and answers it with a
// "0002" result ("1" sent, "0" failed, "4" outcome unknown), and reports
// every SMS the device receives with "0001". A "1111" every half minute
// keeps the link alive.
//
// The device's state goes to the main program as "0003": "1" and its name
// when it is ready, "0" and the reason when it is not; sent on connecting
// and whenever it changes. A request that arrives while the device is not
// ready, or that the device could not take, is answered with that "0003"
// and no result: the row stays unsent.
//
// Each serial number is sent once: a repeat of one that is on its way is
// dropped, and a repeat of one finished recently is answered with the
// result it had, without sending it again.
//
// A received SMS is first written to the journal (ReceivedJournal, synced
// to the disk; the modem deletes it from the SIM only after that), then
// offered to the main program as "0004" key, number, the SIM's time stamp,
// text, whenever it is connected; the main program stores it once and
// answers "0005" key, and only then does it leave the journal.
class PorvaleClient : public QObject
{
    Q_OBJECT
public:
    // Finished serial numbers remembered for repeats.
    static constexpr int RememberedResults = 20000;

    PorvaleClient(SmsDevice *device, quint16 port, QObject *parent = nullptr);

    void start();
    // Where received messages wait for the main program (read at once).
    void setJournalPath(const QString &path);
    const ReceivedJournal *journal() const { return m_journal.get(); }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void setRetryIntervalMs(int ms);

signals:
    // What happened, for the program's window.
    void note(const QString &text);
    // The connection to the main program was lost.
    void disconnectedFromMain();

private:
    void connectToMain();
    void readMessages();
    void handle(const QString &message);
    void write(const QStringList &fields);
    void reportDevice();
    void remember(const QString &sn, const QString &number, const QString &flag);
    void offerReceived();

    struct Request
    {
        QString sn, number;
    };
    struct Finished
    {
        QString number, flag;
    };

    SmsDevice *m_device;
    quint16 m_port;
    QTcpSocket m_socket;
    SmsLink::FrameReader m_reader;
    QTimer *m_retry = nullptr;
    QTimer *m_keepAlive = nullptr;
    QHash<qint64, Request> m_pending;     // device id -> request
    QHash<QString, qint64> m_inFlight;    // Sn -> device id
    QHash<QString, Finished> m_finished;  // Sn -> its result
    QQueue<QString> m_finishedOrder;
    qint64 m_nextId = 1;
    std::unique_ptr<ReceivedJournal> m_journal;
    QSet<qint64> m_offered; // keys offered on this connection
};

// [NoteSend] of Config.ini as the companion program reads it (the same
// reader as the main program: GBK files, quoted values).
struct PorvaleSettings
{
    bool found = false; // Config.ini was there
    QString comm;       // serial port; "模拟" asks for the simulated device
    int baud = 9600;    // Bits
    QString centre;     // Center

    static PorvaleSettings read(const QString &configPath);
    bool wantsSimulator() const;
};
