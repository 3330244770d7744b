// The companion SMS program, run as its own process against the running
// link: with the simulated device, and with a GSM modem that this test plays
// on a pseudo-terminal (the program drives it with AT commands).
#include "AtModem.h"
#include "Database.h"
#include "RecordingUiServices.h"
#include "Session.h"
#include "SmsPlatformLink.h"
#include "SmsQueue.h"
#include "TestDb.h"

#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

QString stateOf(qint64 sn)
{
    return Database::con1().value(QStringLiteral("select State from sms where Sn=:s"), {{"s", sn}}).toString();
}

// A GSM modem on the master side of a pseudo-terminal: answers the AT
// commands of text mode and records what it was asked to send.
class FakeModem : public QObject
{
public:
    FakeModem()
    {
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_fd < 0 || ::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0)
            return;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        m_path = QString::fromLocal8Bit(::ptsname(m_fd));
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readCommands(); });
    }
    ~FakeModem() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    QString path() const { return m_path; }
    void write(const QByteArray &bytes) { (void)::write(m_fd, bytes.constData(), size_t(bytes.size())); }

    QList<QByteArray> commands;
    QList<QPair<QByteArray, QByteArray>> sent; // number, text (hexadecimal UCS-2)
    QByteArray storedSender, storedText;       // the message +CMTI announces
    bool refuseSends = false;

private:
    void readCommands()
    {
        char buf[512];
        ssize_t n;
        while ((n = ::read(m_fd, buf, sizeof buf)) > 0)
            m_buffer.append(buf, n);
        for (;;) {
            if (m_collecting) {
                const qsizetype z = m_buffer.indexOf('\x1A');
                if (z < 0)
                    return;
                sent << qMakePair(m_number, m_buffer.left(z));
                m_buffer.remove(0, z + 1);
                m_collecting = false;
                write(refuseSends ? QByteArray("\r\n+CMS ERROR: 500\r\n") : QByteArray("\r\n+CMGS: 12\r\n\r\nOK\r\n"));
                continue;
            }
            const qsizetype cr = m_buffer.indexOf('\r');
            if (cr < 0)
                return;
            const QByteArray line = m_buffer.left(cr).trimmed();
            m_buffer.remove(0, cr + 1);
            if (line.isEmpty())
                continue;
            commands << line;
            if (line.startsWith("AT+CMGS=\"")) {
                m_number = line.mid(9, line.size() - 10);
                m_collecting = true;
                write("\r\n> ");
            } else if (line.startsWith("AT+CMGR=")) {
                write("\r\n+CMGR: \"REC UNREAD\",\"" + storedSender + "\",,\"26/12/13,12:00:00+32\"\r\n" + storedText
                      + "\r\n\r\nOK\r\n");
            } else {
                write("\r\nOK\r\n");
            }
        }
    }

    int m_fd = -1;
    QString m_path;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;
    bool m_collecting = false;
    QByteArray m_number;
};

} // namespace

class TestPorvale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void ucs2AndPorts();
    void simulatedDevice_data() { TestDb::addEngineRows(); }
    void simulatedDevice();
    void modemOnPseudoTerminal_data() { TestDb::addEngineRows(); }
    void modemOnPseudoTerminal();

private:
    void startPorvale(quint16 port, const QString &configText);

    QTemporaryDir m_names;
    QTemporaryDir m_config;
    QProcess m_porvale;
    RecordingUiServices m_ui;
};

void TestPorvale::initTestCase()
{
    qputenv("LUMENTA_MUTEX_DIR", m_names.path().toLocal8Bit());
}

void TestPorvale::init()
{
    Session::current().smsRouteMode = QStringLiteral("内网");
}

void TestPorvale::cleanup()
{
    if (m_porvale.state() != QProcess::NotRunning) {
        m_porvale.terminate();
        if (!m_porvale.waitForFinished(5000))
            m_porvale.kill();
        m_porvale.waitForFinished(5000);
    }
    Session::current().reset();
}

void TestPorvale::startPorvale(quint16 port, const QString &configText)
{
    QFile f(m_config.filePath(QStringLiteral("Config.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(configText.toUtf8());
    f.close();
    m_porvale.setProcessChannelMode(QProcess::ForwardedChannels);
    m_porvale.start(QStringLiteral(PORVALE_PROGRAM),
                    {QStringLiteral("--port"), QString::number(port), QStringLiteral("--config"), m_config.path()});
    QVERIFY(m_porvale.waitForStarted(5000));
}

void TestPorvale::ucs2AndPorts()
{
    QCOMPARE(AtModem::toUcs2Hex(QStringLiteral("您好a")), QByteArray("60A8597D0061"));
    QCOMPARE(AtModem::fromUcs2Hex("60A8597D0061"), QStringLiteral("您好a"));
    QCOMPARE(AtModem::devicePath(QStringLiteral("COM3")), QStringLiteral("/dev/ttyS2"));
    QCOMPARE(AtModem::devicePath(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
}

void TestPorvale::simulatedDevice()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(20);
    QCOMPARE(smsPlatformStatusText(), QStringLiteral("短信服务平台没有启动！"));
    startPorvale(link.port(), QStringLiteral("[NoteSend]\r\ncomm=\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(link.connectionCount(), 1, 10000);
    QCOMPARE(smsPlatformStatusText(), QStringLiteral("短信服务平台正在运行！"));

    const qint64 good = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("您好|世界"));
    const qint64 bad = SmsQueue::enqueue(QStringLiteral("不是号码"), QStringLiteral("您好"));
    link.armSendTimer();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(bad), QStringLiteral("3"), 10000);
    QCOMPARE(stateOf(good), QStringLiteral("1"));

    // A second copy gives way to the one running.
    QProcess second;
    second.start(QStringLiteral(PORVALE_PROGRAM), {QStringLiteral("--port"), QString::number(link.port())});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(link.connectionCount(), 1);

    m_porvale.kill();
    m_porvale.waitForFinished(5000);
    QTRY_COMPARE_WITH_TIMEOUT(link.connectionCount(), 0, 10000);
    QCOMPARE(smsPlatformStatusText(), QStringLiteral("短信服务平台没有启动！"));
}

void TestPorvale::modemOnPseudoTerminal()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    FakeModem modem;
    QVERIFY(!modem.path().isEmpty());
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(20);
    startPorvale(link.port(), QStringLiteral("[NoteSend]\r\ncomm=%1\r\nBits=115200\r\nCenter=+8613800100500\r\n").arg(modem.path()));
    QTRY_COMPARE_WITH_TIMEOUT(link.connectionCount(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(modem.commands.contains("AT+CNMI=2,1,0,0,0"), 10000);
    QCOMPARE(modem.commands.mid(0, 6),
             (QList<QByteArray>{"AT", "ATE0", "AT+CMGF=1", "AT+CSCS=\"UCS2\"",
                                "AT+CSCA=\"" + AtModem::toUcs2Hex(QStringLiteral("+8613800100500")) + "\"",
                                "AT+CNMI=2,1,0,0,0"}));

    // A queued row goes out as an AT send and comes back as a result.
    const qint64 sn = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("您好|世界"));
    link.armSendTimer();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(sn), QStringLiteral("1"), 10000);
    QCOMPARE(modem.sent.size(), 1);
    QCOMPARE(modem.sent[0].first, AtModem::toUcs2Hex(QStringLiteral("13800000001")));
    QCOMPARE(modem.sent[0].second, AtModem::toUcs2Hex(QStringLiteral("您好|世界")));

    // The modem refuses the next one: the row fails.
    modem.refuseSends = true;
    const qint64 refused = SmsQueue::enqueue(QStringLiteral("13800000002"), QStringLiteral("再见"));
    link.armSendTimer();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(refused), QStringLiteral("3"), 10000);

    // An unsolicited incoming SMS becomes a received row, and is deleted from the modem.
    modem.storedSender = AtModem::toUcs2Hex(QStringLiteral("13912345678"));
    modem.storedText = AtModem::toUcs2Hex(QStringLiteral("收到|谢谢"));
    modem.write("\r\n+CMTI: \"SM\",3\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(
        Database::con1().value(QStringLiteral("select count(*) from sms where State='2'")).toInt(), 1, 10000);
    const auto row = Database::con1().first(QStringLiteral("select Telephone,SmsMatter from sms where State='2'"));
    QCOMPARE(row->value(0).toString(), QStringLiteral("13912345678"));
    QCOMPARE(row->value(1).toString(), QStringLiteral("收到|谢谢"));
    QTRY_VERIFY_WITH_TIMEOUT(modem.commands.contains("AT+CMGD=3"), 10000);
}

QTEST_MAIN(TestPorvale)
#include "tst_porvale.moc"
