// The companion SMS program, run as its own process against the running
// link: with the simulated device (only when asked for by name), without a
// usable device (nothing is reported sent), and with a GSM modem that this
// test plays on a pseudo-terminal (the program drives it with AT commands):
// slow, late and missing answers, refusals, long texts and a modem that is
// unplugged and plugged in again.
#include "AtModem.h"
#include "Database.h"
#include "FakeModem.h"
#include "SmsLinkProtocol.h"
#include "RecordingUiServices.h"
#include "Session.h"
#include "SmsPlatformLink.h"
#include "SmsQueue.h"
#include "Gbk.h"
#include "SystemMessage.h"
#include "TestDb.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

QList<QByteArray> withPrefix(const QList<QByteArray> &lines, const char *prefix)
{
    QList<QByteArray> out;
    for (const QByteArray &l : lines)
        if (l.startsWith(prefix))
            out << l;
    return out;
}

QString stateOf(qint64 sn)
{
    return Database::con1().value(QStringLiteral("select State from sms where Sn=:s"), {{"s", sn}}).toString();
}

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
    void noDeviceMeansNothingSent_data();
    void noDeviceMeansNothingSent();
    void lateAnswerIsNotCreditedToTheNextMessage_data() { TestDb::addEngineRows(); }
    void lateAnswerIsNotCreditedToTheNextMessage();
    void longTextGoesInParts_data() { TestDb::addEngineRows(); }
    void longTextGoesInParts();
    void unpluggedModemIsReopened_data() { TestDb::addEngineRows(); }
    void unpluggedModemIsReopened();
    void repeatedRequestIsSentOnce();
    void textGoesInItsAlphabet_data() { TestDb::addEngineRows(); }
    void textGoesInItsAlphabet();
    void restartedModemIsSetUpAgain_data() { TestDb::addEngineRows(); }
    void restartedModemIsSetUpAgain();
    void porvaleKilledWithTextInModemSendsOnce_data() { TestDb::addEngineRows(); }
    void porvaleKilledWithTextInModemSendsOnce();
    void receivedWhileProgramClosed_data() { TestDb::addEngineRows(); }
    void receivedWhileProgramClosed();

private:
    void startPorvale(quint16 port, const QString &configText, const QStringList &extra = {});
    QString modemConfig(const FakeModem &modem) const
    {
        return QStringLiteral("[NoteSend]\r\ncomm=%1\r\nBits=115200\r\n").arg(modem.path());
    }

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

void TestPorvale::startPorvale(quint16 port, const QString &configText, const QStringList &extra)
{
    QFile f(m_config.filePath(QStringLiteral("Config.ini")));
    if (configText.isNull()) {
        f.remove();
    } else {
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(configText.toUtf8());
        f.close();
    }
    m_porvale.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LUMENTA_SMS_DEVICE"));
    m_porvale.setProcessEnvironment(env);
    m_porvale.start(QStringLiteral(PORVALE_PROGRAM),
                    QStringList{QStringLiteral("--port"), QString::number(port), QStringLiteral("--config"), m_config.path()}
                        + extra);
    QVERIFY(m_porvale.waitForStarted(5000));
}

void TestPorvale::ucs2AndPorts()
{
    QCOMPARE(AtModem::toUcs2Hex(QStringLiteral("您好a")), QByteArray("60A8597D0061"));
    QCOMPARE(AtModem::fromUcs2Hex("60A8597D0061"), QStringLiteral("您好a"));
    QCOMPARE(AtModem::devicePath(QStringLiteral("COM3")), QStringLiteral("/dev/ttyS2"));
    QCOMPARE(AtModem::devicePath(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    // One message up to 70 characters; beyond, parts of at most 67 (room
    // for the concatenation header), in order, never splitting a character
    // outside the basic plane.
    const QString long150 = QString(150, QChar(0x4F60));
    QCOMPARE(AtModem::parts(long150).size(), 3);
    QCOMPARE(AtModem::parts(long150).value(0).size(), 67);
    QCOMPARE(AtModem::parts(long150).join(QString()), long150);
    QCOMPARE(AtModem::parts(QString(70, QLatin1Char('a'))).size(), 1);
    const QString withEmoji = QString(66, QLatin1Char('a')) + QStringLiteral("😀") + QString(10, QLatin1Char('b'));
    QCOMPARE(AtModem::parts(withEmoji).value(0).size(), 66);
    QCOMPARE(AtModem::parts(withEmoji).join(QString()), withEmoji);
    // The header: length 5, IEI 00, length 3, reference, count, number.
    QCOMPARE(AtModem::partData(QStringLiteral("您好"), 1, 3, 0x2A), QByteArray("0500032A030260A8597D"));
    QCOMPARE(AtModem::partData(QStringLiteral("您好"), 0, 1, 0x2A), QByteArray("60A8597D"));
}

void TestPorvale::simulatedDevice()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(20);
    QCOMPARE(smsPlatformStatusText(), QStringLiteral("短信服务平台没有启动！"));
    startPorvale(link.port(), QStringLiteral("[NoteSend]\r\ncomm=\"模拟\"\r\n")); // quoted, as the program writes it
    QTRY_COMPARE_WITH_TIMEOUT(link.connectionCount(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(smsPlatformStatusText(), QStringLiteral("短信服务平台正在运行！"), 10000);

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
    FakeModem modem(m_config.filePath(QStringLiteral("modem")));
    QVERIFY(QFile::exists(modem.path()));
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(20);
    // A Config.ini from an older workstation: GBK, with the centre quoted.
    {
        QFile f(m_config.filePath(QStringLiteral("Config.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(toGbk(QStringLiteral("; 短信设备\r\n[NoteSend]\r\ncomm=%1\r\nBits=115200\r\nCenter=\"+8613800100500\"\r\n")
                                   .arg(modem.path())));
    }
    m_porvale.setProcessChannelMode(QProcess::ForwardedChannels);
    m_porvale.start(QStringLiteral(PORVALE_PROGRAM), {QStringLiteral("--port"), QString::number(link.port()),
                                                      QStringLiteral("--config"), m_config.path()});
    QTRY_COMPARE_WITH_TIMEOUT(link.connectionCount(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(modem.commands.contains("AT+CNMI=2,1,0,0,0"), 10000);
    QCOMPARE(modem.commands.mid(0, 8),
             (QList<QByteArray>{"AT", "ATE0", "AT+CMGF=1", "AT+CSCS=\"UCS2\"", "AT+CSMP=17,167,0,8",
                                "AT+CSCA=\"" + AtModem::toUcs2Hex(QStringLiteral("+8613800100500")) + "\"",
                                "AT+CSDH=1", "AT+CNMI=2,1,0,0,0"}));
    // Then the SIM is read for what came while nobody listened.
    QTRY_VERIFY(modem.commands.contains("AT+CMGL=\"ALL\""));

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
    FakeModem::Stored incoming;
    incoming.sender = AtModem::toUcs2Hex(QStringLiteral("13912345678"));
    incoming.text = AtModem::toUcs2Hex(QStringLiteral("收到|谢谢"));
    modem.arrive(3, incoming);
    QTRY_COMPARE_WITH_TIMEOUT(
        Database::con1().value(QStringLiteral("select count(*) from sms where State='2'")).toInt(), 1, 10000);
    const auto row = Database::con1().first(QStringLiteral("select Telephone,SmsMatter from sms where State='2'"));
    QCOMPARE(row->value(0).toString(), QStringLiteral("13912345678"));
    QCOMPARE(row->value(1).toString(), QStringLiteral("收到|谢谢"));
    QTRY_VERIFY_WITH_TIMEOUT(modem.commands.contains("AT+CMGD=3"), 10000);
}

void TestPorvale::noDeviceMeansNothingSent_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("config"); // null: no Config.ini at all
    QTest::addColumn<QString>("fault");
    for (const QString &e : TestDb::engines()) {
        const char *n = e == QStringLiteral("sqlite") ? "sqlite" : "postgres";
        QTest::addRow("%s no Config.ini", n) << e << QString() << QStringLiteral("找不到配置文件");
        QTest::addRow("%s no port", n) << e << QStringLiteral("[NoteSend]\r\ncomm=\r\n")
                                       << QStringLiteral("没有设定短信设备的串口");
        QTest::addRow("%s port cannot be opened", n) << e << QStringLiteral("[NoteSend]\r\ncomm=/nonexistent/ttyUSB9\r\n")
                                                     << QStringLiteral("无法打开串口 /nonexistent/ttyUSB9");
    }
}

// Without a device nothing is reported sent: the fault reaches the main
// program and is shown there, and the row stays queued.
void TestPorvale::noDeviceMeansNothingSent()
{
    QFETCH(QString, engine);
    QFETCH(QString, config);
    QFETCH(QString, fault);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    QStringList popups;
    QMetaObject::Connection c = connect(&SystemMessage::instance(), &SystemMessage::shown, this,
                                        [&](const QString &t) { popups << t; });
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(20);
    const qint64 sn = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("您好"));
    startPorvale(link.port(), config);
    QTRY_VERIFY_WITH_TIMEOUT(!link.deviceFault().isEmpty(), 10000);
    QVERIFY2(link.deviceFault().contains(fault), qPrintable(link.deviceFault()));
    link.armSendTimer();
    QTest::qWait(300);
    QCOMPARE(stateOf(sn), QStringLiteral("0"));
    QCOMPARE(popups.size(), 1);
    QVERIFY(popups[0].startsWith(QStringLiteral("短信设备故障：")));
    disconnect(c);
}

// The modem answers the first message only after porvale gave up on it.
// That late "+CMGS"/"OK" must not become the next message's result: the
// first is "4" (it may have gone), the second is "1" on its own answer.
void TestPorvale::lateAnswerIsNotCreditedToTheNextMessage()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    FakeModem modem(m_config.filePath(QStringLiteral("modem")));
    modem.delays = {2000, 0, 0}; // while porvale lets the line fall quiet
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(20);
    startPorvale(link.port(), modemConfig(modem), {QStringLiteral("--send-timeout"), QStringLiteral("1500")});
    QTRY_VERIFY_WITH_TIMEOUT(modem.commands.contains("AT+CNMI=2,1,0,0,0"), 10000);
    const qint64 first = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("第一条"));
    const qint64 second = SmsQueue::enqueue(QStringLiteral("13800000002"), QStringLiteral("第二条"));
    link.armSendTimer();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(first), QStringLiteral("4"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(second), QStringLiteral("1"), 15000);
    QVERIFY(modem.escapes >= 1);
    // Each number got its own text once.
    QTRY_COMPARE(modem.sent.size(), 2);
    QCOMPARE(modem.sent[0].first, AtModem::toUcs2Hex(QStringLiteral("13800000001")));
    QCOMPARE(modem.sent[1].first, AtModem::toUcs2Hex(QStringLiteral("13800000002")));
    QCOMPARE(modem.sent[1].second, AtModem::toUcs2Hex(QStringLiteral("第二条")));
}

// A text over 70 characters goes as parts in order; it is "1" only when
// every part was taken, and "4" when some went and a later one was refused.
void TestPorvale::longTextGoesInParts()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    FakeModem modem(m_config.filePath(QStringLiteral("modem")));
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(20);
    startPorvale(link.port(), modemConfig(modem));
    QTRY_VERIFY_WITH_TIMEOUT(modem.commands.contains("AT+CNMI=2,1,0,0,0"), 10000);
    QString text;
    for (int i = 0; i < 150; ++i)
        text += QChar(0x4E00 + i);
    const qint64 whole = SmsQueue::enqueue(QStringLiteral("13800000001"), text);
    link.armSendTimer();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(whole), QStringLiteral("1"), 10000);
    QCOMPARE(modem.sent.size(), 3);
    // One concatenated message: the header flag set around its parts, the
    // parts numbered 1..3 of 3 under one reference, joined in order.
    const qsizetype setup = modem.commands.indexOf("AT+CSMP=81,167,0,8");
    QVERIFY(setup > 0);
    QTRY_VERIFY(modem.commands.lastIndexOf("AT+CSMP=17,167,0,8") > setup);
    QByteArray joined;
    for (int i = 0; i < 3; ++i) {
        const FakeModem::Part p = FakeModem::part(modem.sent[i].second);
        QCOMPARE(p.count, 3);
        QCOMPARE(p.number, i + 1);
        QCOMPARE(p.reference, FakeModem::part(modem.sent[0].second).reference);
        joined += p.text;
    }
    QCOMPARE(joined, AtModem::toUcs2Hex(text));

    modem.refuseFromPart = 4; // the second part of the next message is refused
    const qint64 partly = SmsQueue::enqueue(QStringLiteral("13800000002"), text);
    link.armSendTimer();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(partly), QStringLiteral("4"), 10000);
    QCOMPARE(modem.sent.size(), 4); // the third part was not tried
}

// Unplugged: the program reports the fault, uses no CPU while it waits,
// and opens the port again when the modem is back; the queued row then goes.
void TestPorvale::unpluggedModemIsReopened()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    FakeModem modem(m_config.filePath(QStringLiteral("modem")));
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(20);
    startPorvale(link.port(), modemConfig(modem));
    QTRY_VERIFY_WITH_TIMEOUT(modem.commands.contains("AT+CNMI=2,1,0,0,0"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(link.connectionCount(), 1, 10000);
    modem.unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!link.deviceFault().isEmpty(), 10000);
    const qint64 sn = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("等设备"));
    link.armSendTimer();

    auto cpuTicks = [this] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_porvale.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1LL;
        const QList<QByteArray> f = stat.readAll().split(')').value(1).trimmed().split(' ');
        return f.value(11).toLongLong() + f.value(12).toLongLong(); // utime + stime
    };
    const qint64 before = cpuTicks();
    QTest::qWait(2000);
    const qint64 used = cpuTicks() - before;
    QVERIFY2(used < 50, qPrintable(QString::number(used))); // well under half a second of 2
    QCOMPARE(stateOf(sn), QStringLiteral("0"));

    const int commandsBefore = int(modem.commands.size());
    QVERIFY(modem.plugIn());
    QTRY_VERIFY_WITH_TIMEOUT(link.deviceFault().isEmpty(), 20000);
    QVERIFY(modem.commands.size() > commandsBefore);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(sn), QStringLiteral("1"), 10000);
    QCOMPARE(modem.sent.size(), 1);
}

// A main program that asks twice for the same serial number (a second
// click while the first request is on its way, and again after the result)
// gets one message sent, and the result it had.
void TestPorvale::repeatedRequestIsSentOnce()
{
    FakeModem modem(m_config.filePath(QStringLiteral("modem")));
    modem.answerDelayMs = 500;
    QTcpServer main;
    QVERIFY(main.listen(QHostAddress::LocalHost, 0));
    startPorvale(main.serverPort(), modemConfig(modem));
    QVERIFY(main.waitForNewConnection(10000));
    QTcpSocket *peer = main.nextPendingConnection();
    SmsLink::FrameReader reader;
    QStringList got;
    auto collect = [&](const QString &code, int count) {
        for (int i = 0; i < 500; ++i) {
            QTest::qWait(20); // the modem plays in this event loop
            if (peer->bytesAvailable())
                got << reader.feed(peer->readAll());
            if (got.filter(QStringLiteral("|") + code + QStringLiteral("|")).size() >= count)
                return true;
        }
        return false;
    };
    QVERIFY(collect(QStringLiteral("0003"), 1)); // the device is ready
    const QByteArray request = SmsLink::encodeMessage({"0002", "77", "13800000077", "一次"});
    peer->write(request);
    peer->flush();
    QTest::qWait(100);
    peer->write(request);
    peer->flush();
    QVERIFY(collect(QStringLiteral("0002"), 1));
    peer->write(request);
    peer->flush();
    QVERIFY(collect(QStringLiteral("0002"), 2));
    QCOMPARE(got.filter(QStringLiteral("|0002|")),
             (QStringList{QStringLiteral("NOTEBEGIN|0002|77|13800000077|1|END"),
                          QStringLiteral("NOTEBEGIN|0002|77|13800000077|1|END")}));
    QCOMPARE(modem.sent.size(), 1);
}

// What reaches the modem for each kind of text: GSM 7-bit when the alphabet
// holds it (160 a message, 153 a part), UCS-2 otherwise, and characters the
// old GBK link lost (an emoji) whole.
void TestPorvale::textGoesInItsAlphabet()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    FakeModem modem(m_config.filePath(QStringLiteral("modem")));
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(20);
    startPorvale(link.port(), modemConfig(modem));
    QTRY_VERIFY_WITH_TIMEOUT(modem.commands.contains("AT+CNMI=2,1,0,0,0"), 10000);

    struct Row
    {
        const char *what;
        QString text;
        int parts;
        QByteArray csmp; // in force while the parts went
    };
    const QString ascii160 = QString(160, QLatin1Char('x'));
    QString mixed; // 158 septets of letters and 2 of € (an extension character): 160 + 2
    mixed = QString(159, QLatin1Char('a')) + QStringLiteral("€");
    const Row rows[] = {
        {"160 ASCII characters: one 7-bit message", ascii160, 1, "AT+CSMP=17,167,0,0"},
        {"161 ASCII characters: two 7-bit parts", ascii160 + QLatin1Char('y'), 2, "AT+CSMP=81,167,0,0"},
        {"extension character takes two septets", mixed, 2, "AT+CSMP=81,167,0,0"},
        {"306 ASCII characters: two full parts", QString(306, QLatin1Char('z')), 2, "AT+CSMP=81,167,0,0"},
        {"emoji greeting whole in UCS-2", QStringLiteral("生日快乐😀！"), 1, "AT+CSMP=17,167,0,8"},
        {"a backtick is not in the alphabet", QStringLiteral("`") + QString(100, QLatin1Char('a')), 2,
         "AT+CSMP=81,167,0,8"},
        {"70 Chinese characters: one UCS-2 message", QString(70, QChar(0x4F60)), 1, "AT+CSMP=17,167,0,8"},
    };
    for (const Row &row : rows) {
        const qsizetype before = modem.sent.size();
        const qint64 sn = SmsQueue::enqueue(QStringLiteral("13800000001"), row.text);
        link.armSendTimer();
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(sn), QStringLiteral("1"), 10000);
        QCOMPARE(modem.sent.size() - before, qsizetype(row.parts));
        QString joined;
        for (qsizetype i = before; i < modem.sent.size(); ++i) {
            QVERIFY2(modem.sentCsmp[i] == row.csmp, row.what);
            joined += FakeModem::decode(modem.sent[i].second, modem.sentCsmp[i]);
        }
        QVERIFY2(joined == row.text, row.what);
    }
    // Every message leaves the modem set for UCS-2 again.
    QTRY_COMPARE(withPrefix(modem.commands, "AT+CSMP").last(), QByteArray("AT+CSMP=17,167,0,8"));
}

// A modem that restarts mid-queue (RDY, SMS Ready; back in PDU mode with
// echo on): the message it had is 待确认, the set-up runs again before the
// next command, and the next ten messages all go.
void TestPorvale::restartedModemIsSetUpAgain()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    FakeModem modem(m_config.filePath(QStringLiteral("modem")));
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(20);
    startPorvale(link.port(), modemConfig(modem));
    QTRY_VERIFY_WITH_TIMEOUT(modem.commands.contains("AT+CNMI=2,1,0,0,0"), 10000);
    modem.delays = {-1}; // the first text is taken and never answered
    const qint64 inFlight = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("重启前"));
    link.armSendTimer();
    QTRY_VERIFY_WITH_TIMEOUT(withPrefix(modem.commands, "AT+CMGS").size() == 1, 10000);
    QTest::qWait(300); // the text is in the modem
    const qsizetype restartAt = modem.commands.size();
    modem.restart();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(inFlight), QStringLiteral("4"), 10000);

    QList<qint64> rows;
    for (int i = 0; i < 10; ++i)
        rows << SmsQueue::enqueue(QStringLiteral("139000000%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("第%1条").arg(i));
    link.armSendTimer();
    for (qint64 sn : rows)
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(sn), QStringLiteral("1"), 15000);
    QCOMPARE(modem.sent.size(), 10);
    // Set up again, in order, before the first send after the restart.
    const QList<QByteArray> after = modem.commands.mid(restartAt);
    const qsizetype firstSend = after.indexOf(withPrefix(after, "AT+CMGS").value(0));
    const QList<QByteArray> setup = after.mid(0, firstSend);
    for (const QByteArray &c : {QByteArray("ATE0"), QByteArray("AT+CMGF=1"), QByteArray("AT+CSCS=\"UCS2\""),
                                QByteArray("AT+CSMP=17,167,0,8"), QByteArray("AT+CNMI=2,1,0,0,0")})
        QVERIFY2(setup.contains(c), c.constData());
    QVERIFY(setup.indexOf("ATE0") < setup.indexOf("AT+CMGF=1"));
    QVERIFY(!modem.commands.mid(restartAt).contains("AT+CMGF=0"));
    QCOMPARE(setup.count("ATE0"), 1); // RDY and SMS Ready: one set-up
}

// porvale ends while the modem holds a text; a new porvale starts. The
// program does not hand it the same row: the modem got one submit, the row
// waits for a person.
void TestPorvale::porvaleKilledWithTextInModemSendsOnce()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    FakeModem modem(m_config.filePath(QStringLiteral("modem")));
    modem.silent = true;
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(20);
    startPorvale(link.port(), modemConfig(modem));
    QTRY_VERIFY_WITH_TIMEOUT(modem.commands.contains("AT+CNMI=2,1,0,0,0"), 10000);
    const qint64 sn = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("只发一次"));
    link.armSendTimer();
    QTRY_VERIFY_WITH_TIMEOUT(withPrefix(modem.commands, "AT+CMGS").size() == 1, 10000);
    QTest::qWait(300);
    m_porvale.kill();
    m_porvale.waitForFinished(5000);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(sn), QStringLiteral("4"), 10000);

    modem.silent = false;
    startPorvale(link.port(), modemConfig(modem));
    QTRY_COMPARE_WITH_TIMEOUT(link.connectionCount(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(modem.commands.count("AT+CNMI=2,1,0,0,0") == 2, 10000);
    link.armSendTimer();
    QTest::qWait(1500);
    QCOMPARE(withPrefix(modem.commands, "AT+CMGS").size(), 1);
    QCOMPARE(stateOf(sn), QStringLiteral("4"));
}

// Customers reply while the main program is closed: porvale reads the SIM
// at start (AT+CMGL) and after +CMTI, keeps each message in its journal
// before it deletes it from the SIM, joins a long one by its header, and
// hands them over once the program is there: each stored once, however often
// either side restarts.
void TestPorvale::receivedWhileProgramClosed()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    FakeModem modem(m_config.filePath(QStringLiteral("modem")));
    FakeModem::Stored early;
    early.sender = FakeModem::toUcs2(QStringLiteral("13911111111"));
    early.text = FakeModem::toUcs2(QStringLiteral("早就到了的回复"));
    early.stamp = "26/12/12,20:00:00+32";
    modem.arrive(1, early, false); // on the SIM before porvale starts
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close(); // nobody listens: the program is closed
    startPorvale(port, modemConfig(modem));
    QTRY_VERIFY_WITH_TIMEOUT(modem.commands.contains("AT+CMGD=1"), 10000);
    // A long reply in two parts, the second first, while still closed.
    const QString partOne = QString(67, QChar(0x597D)), partTwo = QStringLiteral("谢谢！");
    modem.arrive(5, FakeModem::longPart(QStringLiteral("13922222222"), partTwo, 0x2A, 2, 2));
    QTRY_VERIFY_WITH_TIMEOUT(modem.commands.contains("AT+CMGD=5"), 10000);
    modem.arrive(6, FakeModem::longPart(QStringLiteral("13922222222"), partOne, 0x2A, 2, 1));
    QTRY_VERIFY_WITH_TIMEOUT(modem.commands.contains("AT+CMGD=6"), 10000);
    QVERIFY(modem.sim.isEmpty());
    // Deleted from the SIM only once kept: the journal has them.
    QFile journal(m_config.filePath(QStringLiteral("porvale_inbox.journal")));
    QVERIFY(journal.open(QIODevice::ReadOnly));
    const QString kept = QString::fromUtf8(journal.readAll());
    journal.close();
    QVERIFY(kept.contains(QStringLiteral("早就到了的回复")));
    QVERIFY(kept.contains(partTwo));
    QCOMPARE(Database::con1().value(QStringLiteral("select count(*) from sms")).toInt(), 0);

    // The program starts: both reach the table, once, the long one whole.
    QStringList popups;
    QMetaObject::Connection c = connect(&SystemMessage::instance(), &SystemMessage::shown, this,
                                        [&](const QString &t) { popups << t; });
    {
        SmsPlatformLink link(port);
        QVERIFY(link.isListening());
        QTRY_COMPARE_WITH_TIMEOUT(Database::con1().value(QStringLiteral("select count(*) from sms where State='2'")).toInt(),
                                  2, 15000);
        // The program closes and opens again; porvale restarts too.
    }
    m_porvale.terminate();
    QVERIFY(m_porvale.waitForFinished(5000));
    startPorvale(port, modemConfig(modem));
    SmsPlatformLink again(port);
    QTRY_COMPARE_WITH_TIMEOUT(again.connectionCount(), 1, 15000);
    QTest::qWait(500);
    disconnect(c);
    const auto rows = Database::con1().records(
        QStringLiteral("select Telephone,SmsMatter,ReceiveTime from sms where State='2' order by Telephone"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value(1).toString(), QStringLiteral("早就到了的回复"));
    QCOMPARE(rows[0].value(2).toDateTime(), QDateTime(QDate(2026, 12, 12), QTime(20, 0)));
    QCOMPARE(rows[1].value(0).toString(), QStringLiteral("13922222222"));
    QCOMPARE(rows[1].value(1).toString(), partOne + partTwo);
    QCOMPARE(popups.filter(QStringLiteral("收到")).size(), 2);
    QVERIFY(!journal.open(QIODevice::ReadOnly) || journal.readAll().trimmed().isEmpty());
}

QTEST_MAIN(TestPorvale)
#include "tst_porvale.moc"
