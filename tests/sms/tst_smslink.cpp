// The link to the companion SMS program, driven by a real peer: a TCP
// client on 127.0.0.1 speaking the protocol in GBK against the running link,
// with the queue table on both engines.
#include "Database.h"
#include "ReminderPanel.h"
#include "Schema.h"
#include "SmsWindows.h"
#include "NamedMutex.h"
#include "Session.h"
#include "SmsLinkProtocol.h"
#include "SmsPlatformLink.h"
#include "SmsQueue.h"
#include "SystemMessage.h"
#include "RecordingUiServices.h"
#include "TestDb.h"

#include <QLabel>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace SmsLink;

namespace {

// The companion program's side of the link.
class Peer
{
public:
    explicit Peer(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        connected = socket.waitForConnected(5000);
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    void sendFields(const QStringList &fields) { send(encodeMessage(fields)); }
    // Waits until `n` whole messages have arrived (or a generous time passed).
    QStringList receive(int n = 1)
    {
        for (int i = 0; i < 200 && received.size() < n; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (socket.bytesAvailable() || socket.waitForReadyRead(20))
                received << reader.feed(socket.readAll());
        }
        QStringList out = received.mid(0, n);
        received = received.mid(n);
        return out;
    }
    // Lets the link run for a moment and returns whatever arrived.
    QStringList drain(int ms = 150)
    {
        QTest::qWait(ms);
        if (socket.waitForReadyRead(10) || socket.bytesAvailable())
            received << reader.feed(socket.readAll());
        QStringList out = received;
        received.clear();
        return out;
    }

    QTcpSocket socket;
    bool connected = false;
    FrameReader reader;
    QStringList received;
};

QString stateOf(qint64 sn)
{
    return Database::con1().value(QStringLiteral("select State from sms where Sn=:s"), {{"s", sn}}).toString();
}

QString greeting() { return QStringLiteral("NOTEBEGIN|0000|END"); }

// Waits (running the event loop) until the condition holds.
template<typename F>
bool eventually(F condition)
{
    for (int i = 0; i < 300; ++i) {
        if (condition())
            return true;
        QTest::qWait(10);
    }
    return false;
}

} // namespace

class TestSmsLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void splitting_data();
    void splitting();
    void framesAcrossReads_data();
    void framesAcrossReads();
    void gbkRoundTrip();

    void greetingAndHello_data() { TestDb::addEngineRows(); }
    void greetingAndHello();
    void receivedSmsStored_data();
    void receivedSmsStored();
    void resultsSetState_data();
    void resultsSetState();
    void queueDrainsOneRowPerResult_data() { TestDb::addEngineRows(); }
    void queueDrainsOneRowPerResult();
    void joinedAndSplitMessages_data() { TestDb::addEngineRows(); }
    void joinedAndSplitMessages();
    void noPlatformOrNetMode_data() { TestDb::addEngineRows(); }
    void noPlatformOrNetMode();
    void listensOnLoopbackOnly();
    void platformCheck();
    void fuzz_data() { TestDb::addEngineRows(); }
    void fuzz();
    void queueIndexOfAnOldDatabaseIsWidened_data() { TestDb::addEngineRows(); }
    void queueIndexOfAnOldDatabaseIsWidened();
    void upgradeFromVersion4MovesHoldsOutOfRemark_data() { TestDb::addEngineRows(); }
    void upgradeFromVersion4MovesHoldsOutOfRemark();
    void queuedRowsIndexServesTheQueue_data() { TestDb::addEngineRows(); }
    void queuedRowsIndexServesTheQueue();
    void sendPressedTwiceSendsOnce_data() { TestDb::addEngineRows(); }
    void sendPressedTwiceSendsOnce();
    void deviceFaultKeepsRowsUnsent_data() { TestDb::addEngineRows(); }
    void deviceFaultKeepsRowsUnsent();
    void textWithEndMarkerIsNotCutShort_data() { TestDb::addEngineRows(); }
    void textWithEndMarkerIsNotCutShort();
    void twoLinksShareOneQueue_data() { TestDb::addEngineRows(); }
    void twoLinksShareOneQueue();
    void reminderPanelFollowsTheQueue_data() { TestDb::addEngineRows(); }
    void reminderPanelFollowsTheQueue();
    void creditErrorPausesSending_data();
    void creditErrorPausesSending();
    void keptReceivedStoredOnce_data() { TestDb::addEngineRows(); }
    void keptReceivedStoredOnce();

private:
    QStringList m_popups;
    QTemporaryDir m_names;
    RecordingUiServices m_ui;
};

void TestSmsLink::initTestCase()
{
    qputenv("LUMENTA_MUTEX_DIR", m_names.path().toLocal8Bit());
    connect(&SystemMessage::instance(), &SystemMessage::shown, this, [this](const QString &t) { m_popups << t; });
}

void TestSmsLink::init()
{
    m_popups.clear();
    Session::current().smsRouteMode = QStringLiteral("内网");
}

void TestSmsLink::cleanup()
{
    Session::current().reset();
}

void TestSmsLink::splitting_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("max");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("greeting") << "NOTEBEGIN|0000|END" << 10 << QStringList{"0000"};
    QTest::newRow("result") << "NOTEBEGIN|0002|15|13800000000|1|END" << 10 << QStringList{"0002", "15", "13800000000", "1"};
    QTest::newRow("empty fields") << "NOTEBEGIN|0001|||END" << 10 << QStringList{"0001", "", ""};
    QTest::newRow("first ten characters not examined") << "XXXXXXXXXX0001|a|END" << 10 << QStringList{"0001", "a"};
    QTest::newRow("text after the last bar dropped") << "NOTEBEGIN|1111|whatever" << 10 << QStringList{"1111"};
    QTest::newRow("at most ten fields") << "NOTEBEGIN|1|2|3|4|5|6|7|8|9|10|11|12|END" << 10
                                        << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    QTest::newRow("no limit") << "NOTEBEGIN|1|2|3|4|5|6|7|8|9|10|11|12|END" << -1
                              << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
    QTest::newRow("too short") << "NOTEBEG" << 10 << QStringList{};
}

void TestSmsLink::splitting()
{
    QFETCH(QString, message);
    QFETCH(int, max);
    QFETCH(QStringList, fields);
    QCOMPARE(SplitLinkMessage(message, max), fields);
}

void TestSmsLink::framesAcrossReads_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("messages");
    const QByteArray hello = encodeMessage({"1111"});
    const QByteArray chinese = encodeMessage({"0001", "13800000000", "您好|世界"});
    QTest::newRow("two in one read") << QList<QByteArray>{hello + chinese}
                                     << QStringList{"NOTEBEGIN|1111|END", "NOTEBEGIN|0001|13800000000|您好|世界|END"};
    QTest::newRow("split inside a two-byte character")
        << QList<QByteArray>{chinese.left(25), chinese.mid(25)} << QStringList{"NOTEBEGIN|0001|13800000000|您好|世界|END"};
    QTest::newRow("split inside the end mark") << QList<QByteArray>{hello.left(hello.size() - 2), hello.right(2)}
                                               << QStringList{"NOTEBEGIN|1111|END"};
    QTest::newRow("byte by byte") << [&] {
        QList<QByteArray> bytes;
        for (char c : chinese)
            bytes << QByteArray(1, c);
        return bytes;
    }() << QStringList{"NOTEBEGIN|0001|13800000000|您好|世界|END"};
    QTest::newRow("junk before a message dropped") << QList<QByteArray>{"garbage" + hello}
                                                   << QStringList{"NOTEBEGIN|1111|END"};
    QTest::newRow("message without its start ignored") << QList<QByteArray>{"0002|1|2|END" + hello}
                                                       << QStringList{"NOTEBEGIN|1111|END"};
    // "丨" (U+4E28) is 0xD8 0x7C in GBK: its second byte is "|", and a reader
    // that looked at bytes alone would end the message there.
    QTest::newRow("second byte equal to the bar") << QList<QByteArray>{encodeMessage({"0001", "1", "丨END丨"})}
                                                  << QStringList{"NOTEBEGIN|0001|1|丨END丨|END"};
}

void TestSmsLink::framesAcrossReads()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, messages);
    FrameReader reader;
    QStringList got;
    for (const QByteArray &r : reads)
        got << reader.feed(r);
    QCOMPARE(got, messages);
    QCOMPARE(reader.pendingBytes(), 0);
}

void TestSmsLink::gbkRoundTrip()
{
    QCOMPARE(toGbk(QStringLiteral("短信")), QByteArray("\xB6\xCC\xD0\xC5"));
    QCOMPARE(fromGbk(QByteArray("\xB6\xCC\xD0\xC5")), QStringLiteral("短信"));
    QCOMPARE(toGbk(QStringLiteral("a😀b")), QByteArray("a?b")); // no GBK code: a question mark
    QCOMPARE(fromGbk(QByteArray("a\xFF" "b")), QStringLiteral("a\uFFFDb"));
    // The link speaks GB18030: GBK's bytes for what GBK has, every other
    // character whole (an emoji is four bytes), read back at any split.
    QCOMPARE(encodeMessage({"0002", "1", "短信"}), QByteArray("NOTEBEGIN|0002|1|\xB6\xCC\xD0\xC5|END"));
    const QString greetingText = QStringLiteral("生日快乐😀！€𠀀");
    const QByteArray wire = encodeMessage({"0002", "7", "13800000001", greetingText});
    QVERIFY(!wire.contains('?'));
    for (int split = 1; split < wire.size(); ++split) {
        FrameReader r;
        QStringList got = r.feed(wire.left(split));
        got += r.feed(wire.mid(split));
        QCOMPARE(got, QStringList{composeMessage({"0002", "7", "13800000001", greetingText})});
    }
    // A reader cannot be made to hold on to bytes that never end a message.
    FrameReader reader;
    reader.feed(QByteArray(FrameReader::MaxPending + 100, 'x'));
    QVERIFY(reader.pendingBytes() <= FrameReader::MaxPending);
}

void TestSmsLink::greetingAndHello()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    SmsPlatformLink link(0);
    QVERIFY(link.isListening());

    Peer a(link.port()), b(link.port());
    QVERIFY(a.connected && b.connected);
    QCOMPARE(a.receive(), QStringList{greeting()});
    QCOMPARE(b.receive(), QStringList{greeting()});
    a.sendFields({"1111"});
    QCOMPARE(a.receive(), QStringList{greeting()});
    QVERIFY(b.drain().isEmpty()); // the answer goes to the one who asked
    // Unknown codes get no answer; the link goes on.
    a.sendFields({"9999", "x"});
    a.sendFields({"1111"});
    QCOMPARE(a.receive(), QStringList{greeting()});
    QVERIFY(a.drain().isEmpty());
}

void TestSmsLink::receivedSmsStored_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("text");
    for (const QString &e : TestDb::engines()) {
        QTest::addRow("%s plain", qPrintable(e)) << e << QStringLiteral("明天下午三点到店");
        QTest::addRow("%s with bars", qPrintable(e)) << e << QStringLiteral("好的|收到|了吗");
        QTest::addRow("%s empty", qPrintable(e)) << e << QString();
    }
}

void TestSmsLink::receivedSmsStored()
{
    QFETCH(QString, engine);
    QFETCH(QString, text);
    TestDb::openFresh(engine);
    SmsPlatformLink link(0);
    QSignalSpy handled(&link, &SmsPlatformLink::messageHandled);
    Peer p(link.port());
    p.receive();
    // The text goes out as the companion program writes it: joined by bars.
    p.send(toGbk(QStringLiteral("NOTEBEGIN|0001|13912345678|") + text + QStringLiteral("|END")));
    QVERIFY(eventually([&] { return handled.size() == 1; }));
    const auto rows = Database::con1().records(QStringLiteral("select Telephone,SmsMatter,ReceiveTime,State from sms"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(0).toString(), QStringLiteral("13912345678"));
    QCOMPARE(rows[0].value(1).toString(), text);
    QCOMPARE(rows[0].value(2).toDateTime().date(), QDate::currentDate());
    QCOMPARE(rows[0].value(2).toDateTime().time(), QTime(0, 0));
    QCOMPARE(rows[0].value(3).toString(), QStringLiteral("2"));
    QVERIFY(p.drain().isEmpty()); // nothing is answered
    QVERIFY(!link.sendTimer()->isActive());
}

void TestSmsLink::resultsSetState_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("popup");
    for (const QString &e : TestDb::engines()) {
        QTest::addRow("%s sent", qPrintable(e)) << e << "1" << "1" << QStringLiteral("向13800000015发送短信成功！");
        QTest::addRow("%s failed", qPrintable(e)) << e << "0" << "3" << QStringLiteral("向13800000015发送短信失败！");
        QTest::addRow("%s other flag", qPrintable(e)) << e << "x" << "3" << QStringLiteral("向13800000015发送短信失败！");
        QTest::addRow("%s outcome unknown", qPrintable(e))
            << e << "4" << "4" << QStringLiteral("向13800000015发送短信的结果不明，请确认是否送达（待确认）！");
    }
}

void TestSmsLink::resultsSetState()
{
    QFETCH(QString, engine);
    QFETCH(QString, flag);
    QFETCH(QString, state);
    QFETCH(QString, popup);
    TestDb::openFresh(engine);
    const qint64 sn = SmsQueue::enqueue(QStringLiteral("13800000015"), QStringLiteral("取件通知"));
    const qint64 other = SmsQueue::enqueue(QStringLiteral("13800000016"), QStringLiteral("取件通知"));
    SmsPlatformLink link(0);
    QSignalSpy handled(&link, &SmsPlatformLink::messageHandled);
    Peer p(link.port());
    p.receive();
    p.sendFields({"0002", QString::number(sn), "13800000015", flag});
    QVERIFY(eventually([&] { return handled.size() == 1; }));
    QCOMPARE(stateOf(sn), state);
    QCOMPARE(stateOf(other), QStringLiteral("0"));
    QCOMPARE(m_popups, QStringList{popup});
    // A result arms the send timer for the next row, two seconds on.
    QVERIFY(link.sendTimer()->isActive());
    QCOMPARE(link.sendTimer()->interval(), 2000);

    // Results for rows that do not exist, or with a number that is no
    // number, change nothing; only an update that ran is reported.
    link.sendTimer()->stop();
    m_popups.clear();
    p.sendFields({"0002", "99999", "1", "1"});
    p.sendFields({"0002", "15 or 1=1", "1", "1"});
    QVERIFY(eventually([&] { return handled.size() == 3; }));
    QCOMPARE(m_popups, QStringList{QStringLiteral("向1发送短信成功！")});
    QCOMPARE(stateOf(other), QStringLiteral("0"));
    QVERIFY(link.sendTimer()->isActive()); // re-armed either way
}

void TestSmsLink::queueDrainsOneRowPerResult()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    const qint64 first = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("第一条"));
    const qint64 second = SmsQueue::enqueue(QStringLiteral("13800000002"), QStringLiteral("含|竖线的|内容"));
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(20); // the pace itself is not under test here
    Peer oldest(link.port()), younger(link.port());
    oldest.receive();
    younger.receive();

    link.armSendTimer();
    QCOMPARE(oldest.receive(), QStringList{QStringLiteral("NOTEBEGIN|0002|%1|13800000001|第一条|END").arg(first)});
    // One request outstanding: nothing more until its result arrives.
    QVERIFY(oldest.drain(200).isEmpty());
    QVERIFY(younger.drain(10).isEmpty()); // requests go to the oldest connection
    QVERIFY(!link.sendTimer()->isActive());
    QCOMPARE(stateOf(first), QStringLiteral("0"));

    oldest.sendFields({"0002", QString::number(first), "13800000001", "1"});
    // The queued text containing "|" is sent as it is.
    QCOMPARE(oldest.receive(), QStringList{QStringLiteral("NOTEBEGIN|0002|%1|13800000002|含|竖线的|内容|END").arg(second)});
    QCOMPARE(stateOf(first), QStringLiteral("1"));
    oldest.sendFields({"0002", QString::number(second), "13800000002", "0"});
    QVERIFY(eventually([&] { return stateOf(second) == QStringLiteral("3"); }));
    // The queue is empty: the timer fires once more and then stays off.
    QVERIFY(oldest.drain(200).isEmpty());
    QVERIFY(!link.sendTimer()->isActive());

    // An unanswered request leaves the row queued and held; arming again
    // while it is unanswered sends nothing (a second chain would send every
    // later row twice).
    const qint64 third = SmsQueue::enqueue(QStringLiteral("13800000003"), QStringLiteral("再发"));
    const qint64 fourth = SmsQueue::enqueue(QStringLiteral("13800000004"), QStringLiteral("后面的"));
    link.armSendTimer();
    QCOMPARE(oldest.receive().value(0).section(QLatin1Char('|'), 2, 2), QString::number(third));
    QCOMPARE(link.outstandingSn(), third);
    link.armSendTimer();
    link.armSendTimer();
    QVERIFY(oldest.drain(200).isEmpty());
    QCOMPARE(stateOf(third), QStringLiteral("0"));

    // When the oldest connection goes before it answered, its program may
    // have handed the text to the modem: the row waits for a person (待确认)
    // and is never sent again by itself; the next row goes to the next one.
    m_popups.clear();
    oldest.socket.disconnectFromHost();
    QVERIFY(eventually([&] { return link.connectionCount() == 1; }));
    QVERIFY(eventually([&] { return stateOf(third) == QStringLiteral("4"); }));
    QCOMPARE(m_popups.size(), 1);
    QVERIFY(m_popups[0].contains(QStringLiteral("13800000003")));
    QVERIFY(m_popups[0].contains(QStringLiteral("待确认")));
    link.armSendTimer();
    QCOMPARE(younger.receive().value(0).section(QLatin1Char('|'), 2, 2), QString::number(fourth));
    younger.sendFields({"0002", QString::number(fourth), "13800000004", "1"});
    QVERIFY(eventually([&] { return stateOf(fourth) == QStringLiteral("1"); }));
    QVERIFY(younger.drain(200).isEmpty()); // the unresolved row stays where it is
    QCOMPARE(stateOf(third), QStringLiteral("4"));
}

void TestSmsLink::joinedAndSplitMessages()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    const qint64 sn = SmsQueue::enqueue(QStringLiteral("13800000009"), QStringLiteral("通知"));
    SmsPlatformLink link(0);
    QSignalSpy handled(&link, &SmsPlatformLink::messageHandled);
    Peer p(link.port());
    p.receive();

    // Two messages in one read: both are handled.
    p.send(encodeMessage({"0001", "13700000001", "第一条"}) + encodeMessage({"1111"}));
    QCOMPARE(p.receive(), QStringList{greeting()});
    QVERIFY(eventually([&] { return handled.size() == 2; }));
    // A message split over two reads, inside a Chinese character.
    const QByteArray result = encodeMessage({"0002", QString::number(sn), "13800000009", "1"});
    const QByteArray received = encodeMessage({"0001", "13700000002", "第二条短信"});
    p.send(result + received.left(30));
    QTest::qWait(50);
    p.send(received.mid(30));
    QVERIFY(eventually([&] { return handled.size() == 4; }));
    QCOMPARE(stateOf(sn), QStringLiteral("1"));
    QCOMPARE(Database::con1()
                 .value(QStringLiteral("select SmsMatter from sms where Telephone='13700000002' and State='2'"))
                 .toString(),
             QStringLiteral("第二条短信"));
}

void TestSmsLink::noPlatformOrNetMode()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    const qint64 sn = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("通知"));
    SmsPlatformLink link(0);

    // Nobody connected: the user is told, the row stays queued, the timer off.
    link.sendTimerTick();
    QCOMPARE(m_popups, QStringList{QStringLiteral("短信系统连接失败，短信收发系统未运行或未连接！")});
    QCOMPARE(stateOf(sn), QStringLiteral("0"));
    QVERIFY(!link.sendTimer()->isActive());
    QVERIFY(link.isListening());

    // Mode "外网": the tick finds the row and sends nothing to the platform.
    Peer p(link.port());
    p.receive();
    m_popups.clear();
    Session::current().smsRouteMode = QStringLiteral("外网");
    link.armSendTimer();
    link.sendTimerTick();
    QVERIFY(p.drain(200).isEmpty());
    QVERIFY(m_popups.isEmpty());
    QVERIFY(!link.sendTimer()->isActive());
    QCOMPARE(stateOf(sn), QStringLiteral("0"));
}

void TestSmsLink::listensOnLoopbackOnly()
{
    SmsPlatformLink link(0);
    QVERIFY(link.isListening());
    QTcpSocket probe;
    // Whatever other address this machine has, the link does not answer on it.
    QCOMPARE(link.port() > 0, true);
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &a : addresses) {
        if (a.isLoopback() || a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        probe.connectToHost(a, link.port());
        QVERIFY2(!probe.waitForConnected(500), qPrintable(a.toString()));
        probe.abort();
    }
}

void TestSmsLink::platformCheck()
{
    // Asked twice with no platform running: "not started" both times.
    QCOMPARE(smsPlatformStatusText(), QStringLiteral("短信服务平台没有启动！"));
    QCOMPARE(smsPlatformStatusText(), QStringLiteral("短信服务平台没有启动！"));
    {
        NamedMutex platform(QStringLiteral("porvale"));
        QVERIFY(platform.acquire());
        QCOMPARE(smsPlatformStatusText(), QStringLiteral("短信服务平台正在运行！"));
        QCOMPARE(smsPlatformStatusText(), QStringLiteral("短信服务平台正在运行！"));
        NamedMutex second(QStringLiteral("porvale"));
        QVERIFY(!second.acquire());
        // Running is not the same as SMS leaving: the link says what stops them.
        SmsPlatformLink link(0);
        QCOMPARE(smsPlatformStatusText(), QStringLiteral("短信服务平台正在运行，但没有连接到本程序，短信现在不能发出！"));
        Peer p(link.port());
        p.receive();
        QCOMPARE(smsPlatformStatusText(), QStringLiteral("短信服务平台正在运行！"));
        p.sendFields({"0003", "0", "无法打开串口 COM3"});
        QVERIFY(eventually([&] { return !link.deviceFault().isEmpty(); }));
        QCOMPARE(smsPlatformStatusText(),
                 QStringLiteral("短信服务平台正在运行，但短信设备不可用（无法打开串口 COM3），短信现在不能发出！"));
        p.sendFields({"0003", "1", "GSM调制解调器"});
        QVERIFY(eventually([&] { return link.deviceFault().isEmpty(); }));
        QCOMPARE(smsPlatformStatusText(), QStringLiteral("短信服务平台正在运行！"));
    }
    // The checks kept nothing alive: the name is free, and can be taken again.
    QCOMPARE(smsPlatformStatusText(), QStringLiteral("短信服务平台没有启动！"));
    NamedMutex again(QStringLiteral("porvale"));
    QVERIFY(again.acquire());
}

void TestSmsLink::fuzz()
{
    // Random, split and joined messages and invalid numbers against the
    // running link: it keeps running, and no row is lost or corrupted.
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    QList<qint64> rows;
    for (int i = 0; i < 20; ++i)
        rows << SmsQueue::enqueue(QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("内容%1").arg(i));
    SmsPlatformLink link(0);
    QSignalSpy handled(&link, &SmsPlatformLink::messageHandled);
    Peer p(link.port());
    p.receive();

    QRandomGenerator rng(20261213);
    const QStringList pieces{"NOTEBEGIN", "|", "END", "|END", "0001", "0002", "1111", "0000", "-1", "99999999999999999999",
                             "1 or 1=1", "'", "短信", "\xff", "", "13800000000", "abc"};
    QByteArray stream;
    int expectedReceived = 0;
    for (int i = 0; i < 400; ++i) {
        switch (rng.bounded(4)) {
        case 0: { // random garbage
            QByteArray g;
            for (int k = rng.bounded(40); k > 0; --k)
                g += char(rng.bounded(256));
            stream += g;
            break;
        }
        case 1: { // random pieces glued together
            QString s;
            for (int k = rng.bounded(8); k > 0; --k)
                s += pieces[rng.bounded(pieces.size())];
            stream += toGbk(s);
            break;
        }
        case 2: // results with invalid numbers
            stream += encodeMessage({"0002", pieces[rng.bounded(pieces.size())], "1", "1"});
            break;
        case 3: // well-formed received SMS, counted afterwards
            stream += encodeMessage({"0001", "139", QStringLiteral("收到%1").arg(i)});
            ++expectedReceived;
            break;
        }
    }
    // Fed in random slices, so messages are split and joined anyhow. A
    // well-formed message may be swallowed by garbage before it only when
    // that garbage started a frame; count what the link itself stored.
    int at = 0;
    while (at < stream.size()) {
        const int n = 1 + rng.bounded(64);
        p.send(stream.mid(at, n));
        at += n;
        if (rng.bounded(8) == 0)
            QCoreApplication::processEvents();
    }
    // A final hello proves the link still reads and answers.
    p.send(encodeMessage({"1111"}));
    QVERIFY(eventually([&] { return p.drain(20).contains(greeting()); }));
    QVERIFY(link.isListening());
    QCOMPARE(link.connectionCount(), 1);

    // Every queued row is still there with its number and text (garbage may
    // happen to form a result for one of them, which then sets its state).
    for (int i = 0; i < rows.size(); ++i) {
        const auto r = Database::con1().first(QStringLiteral("select Telephone,SmsMatter,State from sms where Sn=:s"),
                                              {{"s", rows[i]}});
        QVERIFY(r.has_value());
        QCOMPARE(r->value(0).toString(), QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')));
        QCOMPARE(r->value(1).toString(), QStringLiteral("内容%1").arg(i));
        QVERIFY(QStringList({"0", "1", "3"}).contains(r->value(2).toString()));
    }
    // The well-formed received SMS are stored whole, each once (garbage
    // just before one may swallow it, and garbage may form messages of its own).
    const auto received = Database::con1().records(QStringLiteral("select Telephone,SmsMatter from sms where State='2'"));
    QSet<QString> texts;
    for (const QSqlRecord &r : received) {
        const QString text = r.value(1).toString();
        if (!text.startsWith(QStringLiteral("收到")))
            continue;
        QVERIFY2(QRegularExpression(QStringLiteral("^收到\\d+$")).match(text).hasMatch(), qPrintable(text));
        QCOMPARE(r.value(0).toString(), QStringLiteral("139"));
        QVERIFY(!texts.contains(text));
        texts.insert(text);
    }
    QVERIFY(texts.size() >= expectedReceived * 3 / 4);
}

// A studio whose database was laid out when the queue index held the state
// alone: opening it widens the index to (State, Sn), which hands the link the
// first queued row without reading the queue, and keeps the queue's rows.
void TestSmsLink::queueIndexOfAnOldDatabaseIsWidened()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &old = TestDb::openFresh(engine);
    const DbSettings settings = old.settings();
    const bool server = engine == QStringLiteral("postgres");
    const QString definition = server ? QStringLiteral("select indexdef from pg_indexes where indexname='ix_sms_state'")
                                      : QStringLiteral("select sql from sqlite_master where name='ix_sms_state'");
    old.exec(QStringLiteral("DROP INDEX ix_sms_state"));
    old.exec(QStringLiteral("CREATE INDEX ix_sms_state ON sms (State)"));
    old.exec(QStringLiteral("UPDATE %1 SET version=2").arg(QLatin1String(Schema::VersionTable)));
    const qint64 sent = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("旧的"));
    old.exec(QStringLiteral("update sms set State='1' where Sn=:s"), {{"s", sent}});
    const qint64 queued = SmsQueue::enqueue(QStringLiteral("13800000002"), QStringLiteral("排队"));
    QVERIFY(!old.value(definition).toString().contains(QStringLiteral("sn"), Qt::CaseInsensitive));
    Database::close();

    for (int opening = 0; opening < 2; ++opening) { // a second opening changes nothing
        Database &db = Database::open(settings);
        QCOMPARE(db.schemaVersion(), Schema::CurrentVersion);
        const QString widened = db.value(definition).toString().toLower().remove(QLatin1Char(' ')).remove(QLatin1Char('"'));
        QVERIFY2(widened.contains(QStringLiteral("(state,sn)")), qPrintable(widened));
        QCOMPARE(db.value(QStringLiteral("select count(*) from sms")).toInt(), 2);
        QCOMPARE(stateOf(sent), QStringLiteral("1"));
        QCOMPARE(stateOf(queued), QStringLiteral("0"));
        Database::close();
    }
    TestDb::openFresh(engine);
}

// A studio on version 4: the senders held rows by writing into Remark. The
// upgrade gives the queue its own hold columns and the index of queued
// rows; a row an older desk held may have reached the gateway, so it waits
// for a person ("4"); a plain remark stays.
void TestSmsLink::upgradeFromVersion4MovesHoldsOutOfRemark()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &old = TestDb::openFresh(engine);
    const DbSettings settings = old.settings();
    const qint64 held = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("旧的"));
    const qint64 remarked = SmsQueue::enqueue(QStringLiteral("13800000002"), QStringLiteral("排队"));
    const qint64 blank = SmsQueue::enqueue(QStringLiteral("13800000003"), QStringLiteral("演示"));
    old.exec(QStringLiteral("update sms set Remark=:r where Sn=:s"),
             {{"r", QStringLiteral("外网 2026-12-01 10:00:00 desk/1/ab12cd34")}, {"s", held}});
    old.exec(QStringLiteral("update sms set Remark=:r where Sn=:s"), {{"r", QStringLiteral("老客户")}, {"s", remarked}});
    old.exec(QStringLiteral("update sms set Remark='' where Sn=:s"), {{"s", blank}});
    old.exec(QStringLiteral("DROP INDEX ix_sms_queued"));
    for (const char *column : {"HoldBy", "HoldUntil", "Tries"})
        old.exec(QStringLiteral("ALTER TABLE sms DROP COLUMN %1").arg(QLatin1String(column)));
    old.exec(QStringLiteral("UPDATE %1 SET version=4").arg(QLatin1String(Schema::VersionTable)));
    Database::close();

    for (int opening = 0; opening < 2; ++opening) { // a second opening changes nothing
        Database &db = Database::open(settings);
        QCOMPARE(db.schemaVersion(), Schema::CurrentVersion);
        QVERIFY(db.hasColumn(QStringLiteral("sms"), QStringLiteral("HoldBy")));
        QVERIFY(db.hasColumn(QStringLiteral("sms"), QStringLiteral("HoldUntil")));
        QCOMPARE(stateOf(held), QStringLiteral("4"));
        QVERIFY(db.value(QStringLiteral("select Remark from sms where Sn=:s"), {{"s", held}}).isNull());
        QCOMPARE(db.value(QStringLiteral("select Remark from sms where Sn=:s"), {{"s", remarked}}).toString(),
                 QStringLiteral("老客户"));
        // The demo's queued row with an empty remark leaves.
        const auto next = SmsQueue::Claim::takeNext(SmsQueue::Claim::newToken(), 60);
        QVERIFY(next.has_value());
        QCOMPARE(next->sn, remarked);
        db.exec(QStringLiteral("update sms set HoldBy=null, HoldUntil=null"));
        Database::close();
    }
    TestDb::openFresh(engine);
}

// Many sent rows sort before the queued ones: the queue's statements still
// read the first queued row from the partial index of queued rows.
void TestSmsLink::queuedRowsIndexServesTheQueue()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    const bool server = engine == QStringLiteral("postgres");
    QList<QVariantList> rows;
    for (int i = 0; i < 3000; ++i)
        rows << QVariantList{QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("通知"),
                             QDateTime::currentDateTime(), i < 2000 ? QStringLiteral("1") : QStringLiteral("0")};
    db.insertRows(QStringLiteral("sms"), {"Telephone", "SmsMatter", "ReceiveTime", "State"}, rows);
    if (server)
        db.exec(QStringLiteral("ANALYZE sms"));
    const QString definition = server ? QStringLiteral("select indexdef from pg_indexes where indexname='ix_sms_queued'")
                                      : QStringLiteral("select sql from sqlite_master where name='ix_sms_queued'");
    const QString index = db.value(definition).toString().toLower().remove(QLatin1Char(' ')).remove(QLatin1Char('"'))
                              .remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    QVERIFY2(index.contains(QStringLiteral("wherestate='0'")) || index.contains(QStringLiteral("wherestate='0'::text")),
             qPrintable(index));
    const QString next = QStringLiteral("select Sn,Telephone,SmsMatter from sms where State='0' order by Sn limit 1");
    QString plan;
    for (const QSqlRecord &r :
         db.records((server ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + next))
        plan += r.value(r.count() - 1).toString() + QLatin1Char('\n');
    // An index in the queue's order: no sort, no scan of the sent rows.
    QVERIFY2(plan.contains(QStringLiteral("ix_sms_queued")) || plan.contains(QStringLiteral("ix_sms_state")), qPrintable(plan));
    QVERIFY2(!plan.contains(QStringLiteral("TEMP B-TREE")) && !plan.contains(QStringLiteral("Sort")), qPrintable(plan));
    QVERIFY2(!plan.contains(QStringLiteral("SCAN sms")) && !plan.contains(QStringLiteral("Seq Scan")), qPrintable(plan));
    QCOMPARE(SmsQueue::nextQueued()->telephone, QStringLiteral("13800002000"));
}

// Staff press 发送 (or 开始发送) again and again while the companion program
// is busy with a slow modem: every row is requested once, in order.
void TestSmsLink::sendPressedTwiceSendsOnce()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    QList<qint64> rows;
    for (int i = 0; i < 5; ++i)
        rows << SmsQueue::enqueue(QStringLiteral("1380000000%1").arg(i), QStringLiteral("通知%1").arg(i));
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(5);
    QSignalSpy requests(&link, &SmsPlatformLink::requestSent);
    Peer p(link.port());
    p.receive();
    QMap<QString, int> seen;
    for (int turn = 0; turn < 40 && seen.size() < rows.size(); ++turn) {
        link.armSendTimer(); // a click
        for (const QString &m : p.drain(30)) {
            const QString sn = m.section(QLatin1Char('|'), 2, 2);
            ++seen[sn];
            // The modem takes its time; staff click twice more meanwhile.
            link.armSendTimer();
            QTest::qWait(20);
            link.armSendTimer();
            QTest::qWait(20);
            p.sendFields({"0002", sn, m.section(QLatin1Char('|'), 3, 3), "1"});
        }
    }
    QCOMPARE(seen.size(), rows.size());
    for (qint64 sn : rows) {
        QCOMPARE(seen.value(QString::number(sn)), 1);
        QVERIFY(eventually([&] { return stateOf(sn) == QStringLiteral("1"); }));
    }
    QCOMPARE(requests.size(), rows.size());
}

// The program reports a device fault: nothing more goes out, the row of the
// unanswered request is free again (still "0"), the fault is shown once;
// when the device is back the row goes.
void TestSmsLink::deviceFaultKeepsRowsUnsent()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    const qint64 sn = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("通知"));
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(5);
    Peer p(link.port());
    p.receive();
    link.armSendTimer();
    QCOMPARE(p.receive().value(0).section(QLatin1Char('|'), 2, 2), QString::number(sn));
    p.sendFields({"0003", "0", "无法打开串口 /dev/ttyUSB0"});
    QVERIFY(eventually([&] { return !link.deviceFault().isEmpty(); }));
    QCOMPARE(m_popups, QStringList{QStringLiteral("短信设备故障：无法打开串口 /dev/ttyUSB0")});
    QCOMPARE(stateOf(sn), QStringLiteral("0"));
    QVERIFY(Database::con1().value(QStringLiteral("select HoldBy from sms where Sn=:s"), {{"s", sn}}).isNull());
    p.sendFields({"0003", "0", "无法打开串口 /dev/ttyUSB0"}); // said again: shown once
    link.armSendTimer();
    QVERIFY(p.drain(200).isEmpty());
    QCOMPARE(m_popups.size(), 1);

    p.sendFields({"0003", "1", "GSM调制解调器 /dev/ttyUSB0 (9600)"});
    QCOMPARE(p.receive().value(0).section(QLatin1Char('|'), 2, 2), QString::number(sn));
    QVERIFY(link.deviceFault().isEmpty());
}

// "|END" ends a message on the link: such a text is never sent cut short.
void TestSmsLink::textWithEndMarkerIsNotCutShort()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    const qint64 cut = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("前半|END后半"));
    const qint64 next = SmsQueue::enqueue(QStringLiteral("13800000002"), QStringLiteral("完整"));
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(5);
    Peer p(link.port());
    p.receive();
    link.armSendTimer();
    QCOMPARE(p.receive(), QStringList{QStringLiteral("NOTEBEGIN|0002|%1|13800000002|完整|END").arg(next)});
    QCOMPARE(stateOf(cut), QStringLiteral("3"));
    QVERIFY(m_popups.contains(QStringLiteral("向13800000001的短信内容包含“|END”，无法发送！")));
}

// Two workstations, each with its link and its program, drain one queue:
// no row goes to both.
void TestSmsLink::twoLinksShareOneQueue()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    QList<qint64> rows;
    for (int i = 0; i < 12; ++i)
        rows << SmsQueue::enqueue(QStringLiteral("139000000%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("群发"));
    SmsPlatformLink a(0), b(0);
    a.sendTimer()->setInterval(5);
    b.sendTimer()->setInterval(5);
    Peer pa(a.port()), pb(b.port());
    pa.receive();
    pb.receive();
    QMap<QString, int> seen;
    for (int turn = 0; turn < 60 && seen.size() < rows.size(); ++turn) {
        a.armSendTimer();
        b.armSendTimer();
        for (Peer *peer : {&pa, &pb})
            for (const QString &m : peer->drain(10)) {
                const QString sn = m.section(QLatin1Char('|'), 2, 2);
                ++seen[sn];
                peer->sendFields({"0002", sn, m.section(QLatin1Char('|'), 3, 3), "1"});
            }
    }
    QCOMPARE(seen.size(), rows.size());
    for (qint64 sn : rows) {
        QCOMPARE(seen.value(QString::number(sn)), 1);
        QVERIFY(eventually([&] { return stateOf(sn) == QStringLiteral("1"); }));
    }
}

// The reminder panel's "已发送" and "正在等待" follow the results.
void TestSmsLink::reminderPanelFollowsTheQueue()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    const qint64 first = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("a"));
    SmsQueue::enqueue(QStringLiteral("13800000002"), QStringLiteral("b"));
    QObject owner;
    SmsPlatformLink *link = startSmsLink(&owner, 0);
    ReminderPanel panel;
    panel.refresh();
    QCOMPARE(panel.lineCounter(2)->text(), QStringLiteral("0"));
    QCOMPARE(panel.lineCounter(3)->text(), QStringLiteral("2"));
    Peer p(link->port());
    p.receive();
    p.sendFields({"0002", QString::number(first), "13800000001", "1"});
    QVERIFY(eventually([&] { return panel.lineCounter(2)->text() == QStringLiteral("1"); }));
    QCOMPARE(panel.lineCounter(3)->text(), QStringLiteral("1"));
    // Queuing more (the SMS window counts each message it queues): the
    // waiting number follows at once, not only at the next result.
    for (int i = 0; i < 3; ++i) {
        SmsQueue::enqueue(QStringLiteral("1390000000%1").arg(i), QStringLiteral("c"));
        ReminderPanel::countQueuedMessages(1);
    }
    QVERIFY(eventually([&] { return panel.lineCounter(3)->text() == QStringLiteral("4"); }));
}

void TestSmsLink::creditErrorPausesSending_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("reason"); // the program's reason for a refusal
    QTest::addColumn<bool>("pauses");
    for (const QString &e : TestDb::engines()) {
        const char *n = e == QStringLiteral("sqlite") ? "sqlite" : "postgres";
        QTest::addRow("%s modem without credit", n) << e << QStringLiteral("+CMS ERROR: 500") << true;
        QTest::addRow("%s modem 512", n) << e << QStringLiteral("+CMS ERROR: 512") << true;
        QTest::addRow("%s arrears", n) << e << QStringLiteral("-4:余额不足") << true;
        QTest::addRow("%s other refusal", n) << e << QStringLiteral("+CMS ERROR: 38") << false;
        QTest::addRow("%s no reason", n) << e << QString() << false;
    }
}

// Out of credit: the refused row waits in the queue (with its reason),
// sending pauses with one message, nothing more goes until a person
// resumes it; then the queue goes on. Any other refusal fails its row only.
void TestSmsLink::creditErrorPausesSending()
{
    QFETCH(QString, engine);
    QFETCH(QString, reason);
    QFETCH(bool, pauses);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    const qint64 first = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("一"));
    const qint64 second = SmsQueue::enqueue(QStringLiteral("13800000002"), QStringLiteral("二"));
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(5);
    Peer p(link.port());
    p.receive();
    link.armSendTimer();
    QCOMPARE(p.receive().value(0).section(QLatin1Char('|'), 2, 2), QString::number(first));
    QStringList result{"0002", QString::number(first), "13800000001", "0"};
    if (!reason.isNull())
        result << reason;
    p.sendFields(result);
    if (!pauses) {
        QVERIFY(eventually([&] { return stateOf(first) == QStringLiteral("3"); }));
        QCOMPARE(Database::con1().value("select Remark from sms where Sn=:s", {{"s", first}}).toString(), reason);
        QCOMPARE(p.receive().value(0).section(QLatin1Char('|'), 2, 2), QString::number(second));
        QVERIFY(link.pausedReason().isEmpty());
        return;
    }
    QVERIFY(eventually([&] { return !link.pausedReason().isEmpty(); }));
    QCOMPARE(stateOf(first), QStringLiteral("0"));
    QCOMPARE(m_popups.filter(QStringLiteral("短信发送已暂停")).size(), 1);
    QVERIFY(m_popups.last().contains(reason));
    link.armSendTimer(); // 发送 pressed again meanwhile
    link.armSendTimer();
    QVERIFY(p.drain(300).isEmpty());
    QCOMPARE(m_popups.filter(QStringLiteral("短信发送已暂停")).size(), 1);
    QVERIFY(smsPlatformStatusText().contains(QStringLiteral("暂停")) || !NamedMutex::exists(QStringLiteral("porvale")));
    resumeSmsSending();
    QCOMPARE(p.receive().value(0).section(QLatin1Char('|'), 2, 2), QString::number(first));
    p.sendFields({"0002", QString::number(first), "13800000001", "1"});
    QCOMPARE(p.receive().value(0).section(QLatin1Char('|'), 2, 2), QString::number(second));
    QCOMPARE(stateOf(first), QStringLiteral("1"));
}

// A message the program kept in its journal is offered with the SIM's time
// stamp until it is answered; offered again (a restart of either side) it is
// stored once, and the desk is told once.
void TestSmsLink::keptReceivedStoredOnce()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    SmsPlatformLink link(0);
    QSignalSpy stored(&link, &SmsPlatformLink::receivedStored);
    const QString text = QStringLiteral("好的，我们下午到|谢谢😀");
    for (int turn = 0; turn < 3; ++turn) {
        Peer p(link.port());
        p.receive();
        p.sendFields({"0004", "17", "13912345678", "26/12/13,09:15:30+32", text});
        QCOMPARE(p.receive(), QStringList{QStringLiteral("NOTEBEGIN|0005|17|END")});
    }
    // The same words at another moment are another message.
    Peer p(link.port());
    p.receive();
    p.sendFields({"0004", "18", "13912345678", "26/12/13,10:00:00+32", text});
    QCOMPARE(p.receive(), QStringList{QStringLiteral("NOTEBEGIN|0005|18|END")});
    const auto rows = Database::con1().records(
        QStringLiteral("select Telephone,SmsMatter,ReceiveTime,State from sms order by ReceiveTime"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value(1).toString(), text);
    QCOMPARE(rows[0].value(2).toDateTime(), QDateTime(QDate(2026, 12, 13), QTime(9, 15, 30)));
    QCOMPARE(rows[0].value(3).toString(), QStringLiteral("2"));
    QCOMPARE(stored.size(), 2);
    QCOMPARE(m_popups.filter(QStringLiteral("收到13912345678的短信")).size(), 2);
    QCOMPARE(SmsQueue::receivedCount(), 2);
}

QTEST_MAIN(TestSmsLink)
#include "tst_smslink.moc"
