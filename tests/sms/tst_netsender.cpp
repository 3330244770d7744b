// The internet sender of mode "外网" against a real HTTP gateway on
// 127.0.0.1: rows become "1" or "3" by the gateway's answer, a gateway that
// cannot be reached leaves them queued, a silent gateway does not block the
// window, and two workstations draining one queue never send a row twice.
#include "LoopbackServer.h"

#include "AppConfig.h"
#include "Database.h"
#include "NetSmsSender.h"
#include "RecordingUiServices.h"
#include "Session.h"
#include "SmsPlatformLink.h"
#include "SmsQueue.h"
#include "SmsSettings.h"
#include "SystemMessage.h"
#include "TestDb.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <map>
#include <thread>
#include <mutex>

using gwtest::Connection;
using gwtest::LoopbackServer;

namespace {

QString stateOf(qint64 sn)
{
    return Database::con1().value(QStringLiteral("select State from sms where Sn=:s"), {{"s", sn}}).toString();
}

QVariant remarkOf(qint64 sn)
{
    return Database::con1().value(QStringLiteral("select Remark from sms where Sn=:s"), {{"s", sn}});
}

// The gateway's answer to a send, chosen by the number.
LoopbackServer::Handler gatewayByNumber(std::map<std::string, std::string> answers)
{
    return [answers](Connection &c) {
        const std::string request = c.ReadRequest();
        const std::string target = gwtest::Parse(request).target;
        const auto it = answers.find(gwtest::Param(target, "Mobile"));
        if (it == answers.end())
            return; // closes without an answer
        c.Send(gwtest::HttpReply(it->second));
    };
}

// httpclient.ini beside the test program: a short wait for the silent gateway.
class HttpClientIni
{
public:
    explicit HttpClientIni(int timeoutMs)
        : m_path(QCoreApplication::applicationDirPath() + QStringLiteral("/httpclient.ini"))
    {
        QFile f(m_path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[HttpClient]\r\nTimeout=%1\r\n").arg(timeoutMs).toLatin1());
    }
    ~HttpClientIni() { QFile::remove(m_path); }

private:
    QString m_path;
};

QString locationOf(const Database &db)
{
    const DbSettings &s = db.settings();
    if (s.engine == DbSettings::Engine::Sqlite)
        return s.database;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(s.user, s.host).arg(s.port).arg(s.database);
}

} // namespace

class TestNetSender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gatewayVerdicts_data();
    void gatewayVerdicts();
    void drainedThroughTheLink_data() { TestDb::addEngineRows(); }
    void drainedThroughTheLink();
    void silentGatewayDoesNotBlock_data() { TestDb::addEngineRows(); }
    void silentGatewayDoesNotBlock();
    void twoDesksNeverSendARowTwice_data() { TestDb::addEngineRows(); }
    void twoDesksNeverSendARowTwice();
    void claimsLeftBehindAreTakenOver_data() { TestDb::addEngineRows(); }
    void claimsLeftBehindAreTakenOver();
    void balanceFromTheGateway();

private:
    void configure(const std::string &url)
    {
        AppConfig::writeString("NoteSendNET", "address", QString::fromStdString(url));
        AppConfig::writeString("NoteSendNET", "username", QStringLiteral("studio"));
        AppConfig::writeString("NoteSendNET", "password", QStringLiteral("密码"));
    }

    QTemporaryDir m_dir;
    RecordingUiServices m_ui;
    QStringList m_popups;
};

void TestNetSender::initTestCase()
{
    connect(&SystemMessage::instance(), &SystemMessage::shown, this, [this](const QString &t) { m_popups << t; });
}

void TestNetSender::init()
{
    QFile::remove(m_dir.filePath(QStringLiteral("Config.ini")));
    AppConfig::setDirectory(m_dir.path());
    m_popups.clear();
    m_ui.clear();
    Session::current().smsRouteMode = QStringLiteral("外网");
}

void TestNetSender::cleanup()
{
    AppConfig::setDirectory({});
    Session::current().reset();
}

void TestNetSender::gatewayVerdicts_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("popup");
    for (const QString &e : TestDb::engines()) {
        const QByteArray name = e.toLatin1();
        const char *n = name.constData();
        QTest::addRow("%s accepted", n) << e << "13800000001" << "1" << QStringLiteral("向13800000001发送短信成功！");
        QTest::addRow("%s accepted as zero", n) << e << "13800000002" << "1" << QStringLiteral("向13800000002发送短信成功！");
        QTest::addRow("%s refused", n) << e << "13800000003" << "3" << QStringLiteral("向13800000003发送短信失败！");
        QTest::addRow("%s no answer", n) << e << "13800000004" << "0"
                                         << QStringLiteral("无法连接短信网关，向13800000004的短信稍后再发！");
    }
}

void TestNetSender::gatewayVerdicts()
{
    QFETCH(QString, engine);
    QFETCH(QString, number);
    QFETCH(QString, state);
    QFETCH(QString, popup);
    TestDb::openFresh(engine);
    LoopbackServer gateway(gatewayByNumber(
        {{"13800000001", "1"}, {"13800000002", "0: ok"}, {"13800000003", "-10: \xD3\xE0\xB6\xEE\xB2\xBB\xD7\xE3"}}));
    configure(gateway.Url());
    const qint64 sn = SmsQueue::enqueue(number, QStringLiteral("您好 & 再见"));
    NetSmsSender sender;
    QSignalSpy finished(&sender, &NetSmsSender::rowFinished);
    QVERIFY(sender.sendNext());
    QVERIFY(sender.isBusy());
    QVERIFY(!sender.sendNext()); // one row at a time
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(1).toString(), state);
    QCOMPARE(stateOf(sn), state);
    QVERIFY(remarkOf(sn).isNull()); // the hold is gone whatever the verdict
    QCOMPARE(m_popups, QStringList{popup});
    // The request carried the account and the text in GBK.
    const std::string target = gwtest::Parse(gateway.LastRequest()).target;
    QCOMPARE(QString::fromStdString(gwtest::Param(target, "User")), QStringLiteral("studio"));
    QCOMPARE(QByteArray::fromStdString(gwtest::Param(target, "Pass")), QByteArray("\xC3\xDC\xC2\xEB"));
    QCOMPARE(QByteArray::fromStdString(gwtest::Param(target, "Text")), QByteArray("\xC4\xFA\xBA\xC3 & \xD4\xD9\xBC\xFB"));
    // Only a row back in the queue goes out again.
    const bool again = sender.sendNext();
    QCOMPARE(again, state == QStringLiteral("0"));
    if (again)
        QVERIFY(finished.wait(10000));
}

void TestNetSender::drainedThroughTheLink()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    LoopbackServer gateway(gatewayByNumber({{"13800000001", "1"}, {"13800000002", "1"}, {"13800000003", "-1"}}));
    configure(gateway.Url());
    QList<qint64> rows;
    for (const char *n : {"13800000001", "13800000002", "13800000003"})
        rows << SmsQueue::enqueue(QString::fromLatin1(n), QStringLiteral("通知"));
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(10);
    NetSmsSender sender;
    link.setNetSender(&sender);
    QSignalSpy finished(&sender, &NetSmsSender::rowFinished);
    link.armSendTimer();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 20000);
    QCOMPARE(stateOf(rows[0]), QStringLiteral("1"));
    QCOMPARE(stateOf(rows[1]), QStringLiteral("1"));
    QCOMPARE(stateOf(rows[2]), QStringLiteral("3"));
    QCOMPARE(int(gateway.Requests().size()), 3);
    // The queue is empty: one more tick finds nothing, and the timer stays off.
    QTRY_VERIFY(!link.sendTimer()->isActive() && !sender.isBusy());
    QTest::qWait(100);
    QCOMPARE(finished.size(), 3);
    QCOMPARE(int(gateway.Requests().size()), 3);

    // In "内网" the internet sender is not used.
    Session::current().smsRouteMode = QStringLiteral("内网");
    SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("通知"));
    link.sendTimerTick();
    QTest::qWait(100);
    QCOMPARE(int(gateway.Requests().size()), 3);
}

void TestNetSender::silentGatewayDoesNotBlock()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    HttpClientIni ini(1500);
    LoopbackServer gateway([](Connection &c) {
        c.ReadRequest();
        c.WaitForPeerClose(); // accepts the request and never answers
    });
    configure(gateway.Url());
    const qint64 sn = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("通知"));
    SmsPlatformLink link(0);
    NetSmsSender sender;
    link.setNetSender(&sender);
    QSignalSpy finished(&sender, &NetSmsSender::rowFinished);
    link.sendTimerTick();
    QVERIFY(sender.isBusy());

    // While the gateway keeps silent the event loop runs on and the row stays queued.
    int ticks = 0;
    QTimer heartbeat;
    connect(&heartbeat, &QTimer::timeout, this, [&] { ++ticks; });
    heartbeat.start(20);
    QTest::qWait(300);
    QVERIFY(ticks >= 5);
    QVERIFY(finished.isEmpty());
    QCOMPARE(stateOf(sn), QStringLiteral("0"));

    // When the wait runs out the row goes back to the queue, and the link
    // does not hammer an unreachable gateway: it waits for the next arming.
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("0"));
    QCOMPARE(stateOf(sn), QStringLiteral("0"));
    QVERIFY(remarkOf(sn).isNull());
    QVERIFY(!link.sendTimer()->isActive());
}

void TestNetSender::twoDesksNeverSendARowTwice()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    std::mutex mutex;
    std::map<std::string, int> sends;
    LoopbackServer gateway([&](Connection &c) {
        const std::string target = gwtest::Parse(c.ReadRequest()).target;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++sends[gwtest::Param(target, "Mobile")];
        }
        // A gateway that takes a moment, so that both desks are at work together.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        c.Send(gwtest::HttpReply("1"));
    });
    const int rows = 60;
    for (int i = 0; i < rows; ++i)
        SmsQueue::enqueue(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("群发"));

    // The other desk: its own process and its own connection to the database.
    QProcess desk;
    desk.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sms_drain_desk"),
               {locationOf(db), QString::fromStdString(gateway.Url())});
    QVERIFY(desk.waitForStarted());
    const NetSmsSender::Gateway here{QString::fromStdString(gateway.Url()), QStringLiteral("desk1"), QStringLiteral("pw")};
    int sentHere = 0;
    while (NetSmsSender::sendOneNow(here))
        ++sentHere;
    QVERIFY(desk.waitForFinished(60000));
    QCOMPARE(desk.exitCode(), 0);
    const int sentThere = desk.readAllStandardOutput().trimmed().toInt();

    QCOMPARE(sentHere + sentThere, rows);
    QCOMPARE(int(sends.size()), rows);
    for (const auto &[number, count] : sends)
        QVERIFY2(count == 1, number.c_str());
    QCOMPARE(db.value(QStringLiteral("select count(*) from sms where State='1' and Remark is null")).toInt(), rows);
    qInfo("rows sent by this desk: %d, by the other: %d", sentHere, sentThere);
}

void TestNetSender::claimsLeftBehindAreTakenOver()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    const qint64 fresh = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("a"));
    const qint64 stale = SmsQueue::enqueue(QStringLiteral("13800000002"), QStringLiteral("b"));
    const qint64 remarked = SmsQueue::enqueue(QStringLiteral("13800000003"), QStringLiteral("c"));
    auto setRemark = [](qint64 sn, const QString &r) {
        Database::con1().exec(QStringLiteral("update sms set Remark=:r where Sn=:s"), {{"r", r}, {"s", sn}});
    };
    // Held by a desk that is sending right now, by one that stopped an hour
    // ago, and a row with someone's remark: only the stale hold is taken.
    setRemark(fresh, SmsQueue::Claim::newToken());
    setRemark(stale, QStringLiteral("外网 %1 desk/1/x").arg(QDateTime::currentDateTime().addSecs(-3600).toString("yyyy-MM-dd HH:mm:ss")));
    setRemark(remarked, QStringLiteral("老客户"));
    const QString token = SmsQueue::Claim::newToken();
    const auto row = SmsQueue::Claim::takeNext(token);
    QVERIFY(row.has_value());
    QCOMPARE(row->sn, stale);
    QVERIFY(!SmsQueue::Claim::takeNext(SmsQueue::Claim::newToken()).has_value());
    // Only the holder ends its hold.
    QVERIFY(!SmsQueue::Claim::finish(stale, SmsQueue::Claim::newToken(), SmsQueue::sent()));
    QVERIFY(SmsQueue::Claim::finish(stale, token, SmsQueue::sent()));
    QCOMPARE(stateOf(stale), QStringLiteral("1"));
}

void TestNetSender::balanceFromTheGateway()
{
    struct Row
    {
        std::string reply;
        QString text;
    };
    const QList<Row> rows{{"Left=37&Sent=5", QStringLiteral("网络短信余额：37条")},
                          {"-2: bad", QStringLiteral("查询余额失败：-2: bad")}};
    for (const Row &r : rows) {
        LoopbackServer gateway(gwtest::Answer(gwtest::HttpReply(r.reply)));
        configure(gateway.Url());
        QString text;
        QObject context;
        SmsBalance::fetch(&context, [&](const QString &t) { text = t; });
        QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 10000);
        QCOMPARE(text, r.text);
    }
    // Nothing listens: a clear message, through the box captioned "余额".
    configure("http://127.0.0.1:" + std::to_string(gwtest::ClosedPort()) + "/gw/");
    SmsBalance::showBalance(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!m_ui.messages.isEmpty(), 10000);
    QCOMPARE(m_ui.last().caption, QStringLiteral("余额"));
    QCOMPARE(m_ui.lastText(), QStringLiteral("无法连接短信网关，请检查外网短信设置！"));
    QCOMPARE(Session::current().netBalanceText, m_ui.lastText());
}

QTEST_MAIN(TestNetSender)
#include "tst_netsender.moc"
