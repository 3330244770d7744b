#pragma once

#include "SmsDevice.h"

#include <QByteArray>
#include <QQueue>

class QSocketNotifier;
class QTimer;

// A GSM modem on a serial port, driven by the standard AT commands of
// text mode with the UCS-2 character set (so Chinese goes through):
//   AT, ATE0, AT+CMGF=1, AT+CSCS="UCS2", AT+CSCA="<centre>" (when a
//   service-centre number is configured), AT+CNMI=2,1,0,0,0;
//   sending:  AT+CMGS="<number>" CR, the prompt "> ", the text, Ctrl-Z,
//             then +CMGS: <ref> and OK, or ERROR / +CMS ERROR: <n>;
//   incoming: +CMTI: "SM",<index>  ->  AT+CMGR=<index>  ->  AT+CMGD=<index>.
// Numbers and texts cross the line as hexadecimal UCS-2. Commands go one at
// a time; one that gets no final answer in time fails.
class AtModem : public SmsDevice
{
    Q_OBJECT
public:
    AtModem(QString port, int baud, QString centre, QObject *parent = nullptr);
    ~AtModem() override;

    bool open() override;
    void send(qint64 id, const QString &number, const QString &text) override;
    QString description() const override;

    void setCommandTimeoutMs(int ms) { m_timeoutMs = ms; }

    // "COM3" names the third serial port (/dev/ttyS2); anything else is a path.
    static QString devicePath(const QString &port);
    static QByteArray toUcs2Hex(const QString &text);
    static QString fromUcs2Hex(const QByteArray &hex);

private:
    struct Command
    {
        QByteArray line;    // sent first, with CR
        QByteArray payload; // sent after the "> " prompt (with Ctrl-Z), if any
        qint64 sendId = -1; // the message this command sends
        int readIndex = -1; // the stored message this command reads
    };

    void enqueue(const Command &c);
    void startNext();
    void readAvailable();
    void handleLine(const QByteArray &line);
    void finishCurrent(bool ok);
    void writeRaw(const QByteArray &bytes);

    QString m_port;
    int m_baud;
    QString m_centre;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_timer = nullptr;
    int m_timeoutMs = 60000;
    QByteArray m_buffer;
    QQueue<Command> m_queue;
    bool m_busy = false;
    Command m_current;
    QByteArray m_cmgrHeader; // +CMGR header line of the message being read
    QByteArray m_cmgrText;
    bool m_inCmgr = false;
};
