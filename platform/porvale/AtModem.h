#pragma once

#include "SmsDevice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QQueue>

class QSocketNotifier;
class QTimer;

// A GSM modem on a serial port, driven by the AT commands of text mode
// (3GPP TS 27.005) with the UCS-2 character set, so Chinese goes through:
//   AT, ATE0, AT+CMGF=1, AT+CSCS="UCS2", AT+CSMP=17,167,0,8 (UCS-2 data
//   coding), AT+CSCA="<centre>" (when a service-centre number is
//   configured), AT+CNMI=2,1,0,0,0;
//   sending:  AT+CMGS="<number>" CR, the prompt "> ", the text, Ctrl-Z,
//             then +CMGS: <mr> and OK, or ERROR / +CMS ERROR: <n>;
//   incoming: the SIM is listed (AT+CMGL="ALL") when the modem is set up and
//             after each +CMTI: "SM",<index>; each listed message is read
//             (AT+CMGR=<index>, with AT+CSDH=1 its first octet and data
//             coding) and handed on (received()), and only then deleted
//             (AT+CMGD=<index>). A part of a long message comes with its
//             concatenation header split off.
// Numbers and texts cross the line as hexadecimal UCS-2. A text the GSM
// 7-bit alphabet holds goes with data coding 0 (AT+CSMP=17,167,0,0 before
// it): 160 characters in one message, and the modem turns the entered text
// into septets. A text longer than one message (70 UCS-2 characters, 160
// septets) goes as a concatenated message in text mode: AT+CSMP=81,167,0,8
// (or ...,0 for 7-bit) sets the user-data-header flag, so each part's data
// is the user data as hexadecimal octets: the header (IEI 00: reference,
// count, number), then at most 67 UCS-2 characters, or one fill bit and at
// most 153 packed septets (27.005, text mode with TP-UDHI); the phone joins
// the parts in order. Afterwards AT+CSMP=17,167,0,8 again. Each part is
// checked; the whole counts as sent only when every part was.
//
// A modem that starts anew says RDY (and SMS Ready): it is back in its
// defaults, so the set-up above runs again before the next command; a text
// it had been given then is of unknown outcome.
//
// Commands go one at a time, and a result belongs to the command that is
// waiting for it: a send counts as sent only on its own +CMGS: <mr> followed
// by OK. A send that gets no answer in time is aborted with ESC; its
// outcome is unknown when the text had gone to the modem, otherwise it was
// not sent. After a time-out the modem is brought back in step before the
// next command: whatever it still says is let through until it falls quiet,
// then AT until OK.
//
// When the port cannot be opened, or goes away (a modem unplugged), the
// device is not ready and the port is opened again after a delay that grows
// (1 s, 2 s, 4 s, ... up to a minute); nothing runs while it waits.
class AtModem : public SmsDevice
{
    Q_OBJECT
public:
    static constexpr int MaxSingleLength = 70; // UCS-2
    static constexpr int MaxPartLength = 67;   // UCS-2, with the 6-byte header

    AtModem(QString port, int baud, QString centre, QObject *parent = nullptr);
    ~AtModem() override;

    void open() override;
    void send(qint64 id, const QString &number, const QString &text) override;
    QString description() const override;

    // How long a command may wait for its final answer, and a send for +CMGS
    // (27.005 lets the network take minutes; modules document up to 120 s).
    void setCommandTimeoutMs(int ms) { m_commandTimeoutMs = ms; }
    void setSendTimeoutMs(int ms) { m_sendTimeoutMs = ms; }
    void setQuietMs(int ms) { m_quietMs = ms; }
    int reopenDelayMs() const { return m_reopenDelayMs; }

    // "COM3" names the third serial port (/dev/ttyS2); anything else is a path.
    static QString devicePath(const QString &port);
    static QByteArray toUcs2Hex(const QString &text);
    static QString fromUcs2Hex(const QByteArray &hex);
    // A +CMGR header line and its data, as a received message: the sender,
    // the time stamp, and with the user-data-header flag in the first
    // octet, the concatenation header taken off the text (UCS-2, 8-bit or
    // GSM 7-bit data). Fields are split with their quotes respected.
    static SmsDevice::Incoming parseRead(const QByteArray &header, const QByteArray &data);
    static QList<QByteArray> splitFields(const QByteArray &line);
    // The parts a text goes out in (one when it fits one message).
    static QStringList parts(const QString &text);
    // The hexadecimal data of part `index` of `count` (reference `ref`):
    // the text alone for a single message, header and text otherwise.
    static QByteArray partData(const QString &part, int index, int count, quint8 ref);
    // The same for a text going as GSM 7-bit (gsm7) or UCS-2.
    static QByteArray partData(const QString &part, int index, int count, quint8 ref, bool gsm7);

private:
    struct Command
    {
        QByteArray line;    // sent first, with CR
        QByteArray payload; // sent after the "> " prompt (with Ctrl-Z), if any
        qint64 sendId = -1; // the message this command sends a part of (or sets up: part -1)
        int part = 0, partCount = 1;
        int readIndex = -1; // the stored message this command reads
        bool list = false;  // AT+CMGL: lists the stored messages
        bool init = false;  // part of bringing the modem up
    };
    enum class Phase { Closed, Running, Resync };

    bool openPort();
    void closePort(const QString &reason);
    void scheduleReopen();
    void startInit();
    void enqueue(const Command &c);
    void startNext();
    void readAvailable();
    void handleLine(const QByteArray &line);
    void finishCurrent(bool ok);
    void timedOut();
    void beginResync();
    void resyncStep();
    bool writeRaw(const QByteArray &bytes);
    void failQueuedSends(SmsDevice::Result result);
    void partDone(const Command &c, SmsDevice::Result result);
    void modemRestarted();

    QString m_port;
    int m_baud;
    QString m_centre;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_timer = nullptr;   // the current command's time limit
    QTimer *m_reopen = nullptr;  // the next attempt at the port
    QTimer *m_quiet = nullptr;   // resynchronising: the line fell quiet
    int m_commandTimeoutMs = 10000;
    int m_sendTimeoutMs = 120000;
    int m_quietMs = 1000;
    int m_reopenDelayMs = 1000;
    int m_resyncTries = 0;
    Phase m_phase = Phase::Closed;
    QByteArray m_buffer;
    QQueue<Command> m_queue;
    bool m_busy = false;
    bool m_reinit = false; // queuing the set-up again: nothing starts meanwhile
    // Since the last RDY: the SMS Ready of the same restart does not start
    // the set-up a second time.
    QElapsedTimer m_sinceRdy;
    bool m_payloadWritten = false;
    bool m_gotCmgs = false;
    Command m_current;
    QString m_lastError;     // the modem's last error line (+CMS ERROR: ...)
    QByteArray m_cmgrHeader; // +CMGR header line of the message being read
    QByteArray m_cmgrText;
    QList<int> m_listed; // indexes AT+CMGL listed
    bool m_listQueued = false;
    void queueList();
    bool m_inCmgr = false;
    // Parts of a long text: how many are still out, and the worst result so far.
    struct MessageState
    {
        int remaining = 0;
        int accepted = 0;
        SmsDevice::Result worst = SmsDevice::Result::Sent;
    };
    QHash<qint64, MessageState> m_messages;
    quint8 m_reference = 0; // of the last concatenated message
};
