// The internet sender of mode "外网" against a real HTTP gateway on
// 127.0.0.1 that misbehaves as real ones do: rows become "1" or "3" by the
// gateway's answer (an error page or a late refusal is no acceptance), a
// gateway that cannot be reached leaves them queued, a reply lost after the
// request left makes them "4" and never sends them again on its own, "系统忙"
// makes a row wait without holding up the rows behind it, a silent gateway
// does not block the window, and two workstations draining one queue never
// send a row twice.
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

#include <atomic>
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

QVariant holdOf(qint64 sn)
{
    return Database::con1().value(QStringLiteral("select HoldBy from sms where Sn=:s"), {{"s", sn}});
}

// "系统忙" as the gateway writes it (GBK), with its code.
const std::string busyReply = "-9: \xCF\xB5\xCD\xB3\xC3\xA6";

// The gateway's answer to a send, chosen by the number: the reply's body,
// or whole raw bytes when the text starts with "HTTP/", or "" for a
// connection closed after the request was read.
LoopbackServer::Handler gatewayByNumber(std::map<std::string, std::string> answers)
{
    return [answers](Connection &c) {
        const std::string request = c.ReadRequest();
        const std::string target = gwtest::Parse(request).target;
        const auto it = answers.find(gwtest::Param(target, "Mobile"));
        if (it == answers.end() || it->second.empty())
            return; // closes without an answer
        if (it->second.rfind("HTTP/", 0) == 0) {
            // Header first, the rest a moment later (a refusal after a
            // header without Content-Length).
            const size_t split = it->second.find("\r\n\r\n") + 4;
            c.Send(it->second.substr(0, split));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            c.Send(it->second.substr(split));
            return;
        }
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
    void outOfCreditPausesTheLink_data() { TestDb::addEngineRows(); }
    void outOfCreditPausesTheLink();
    void silentGatewayDoesNotBlock_data() { TestDb::addEngineRows(); }
    void silentGatewayDoesNotBlock();
    void twoDesksNeverSendARowTwice_data() { TestDb::addEngineRows(); }
    void twoDesksNeverSendARowTwice();
    void claimsLeftBehindAreTakenOver_data() { TestDb::addEngineRows(); }
    void claimsLeftBehindAreTakenOver();
    void busyGatewayHoldsNothingUp_data() { TestDb::addEngineRows(); }
    void busyGatewayHoldsNothingUp();
    void holdOutlastsTheGatewayTimeout();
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
    QTest::addColumn<bool>("again"); // the next turn takes the row again
    for (const QString &e : TestDb::engines()) {
        const QByteArray name = e.toLatin1();
        const char *n = name.constData();
        QTest::addRow("%s accepted", n) << e << "13800000001" << "1" << QStringLiteral("向13800000001发送短信成功！") << false;
        QTest::addRow("%s accepted as zero", n) << e << "13800000002" << "1" << QStringLiteral("向13800000002发送短信成功！") << false;
        QTest::addRow("%s refused", n) << e << "13800000003" << "3" << QStringLiteral("向13800000003发送短信失败！") << false;
        // Out of credit: the row waits queued; the link pauses (no popup here).
        QTest::addRow("%s out of credit", n) << e << "13800000009" << "0" << QString() << true;
        QTest::addRow("%s reply lost after the request", n)
            << e << "13800000004" << "4"
            << QStringLiteral("向13800000004的短信已交给短信网关，但没有收到应答，请确认是否送达（待确认）！") << false;
        QTest::addRow("%s error page", n) << e << "13800000005" << "3" << QStringLiteral("向13800000005发送短信失败！") << false;
        QTest::addRow("%s refusal after a header without length", n)
            << e << "13800000006" << "3" << QStringLiteral("向13800000006发送短信失败！") << false;
        QTest::addRow("%s busy", n) << e << "13800000007" << "0" << QStringLiteral("短信网关忙，向13800000007的短信稍后再发！")
                                    << false;
        QTest::addRow("%s gateway not reachable", n)
            << e << "13800000008" << "0" << QStringLiteral("无法连接短信网关，向13800000008的短信稍后再发！") << true;
    }
}

void TestNetSender::gatewayVerdicts()
{
    QFETCH(QString, engine);
    QFETCH(QString, number);
    QFETCH(QString, state);
    QFETCH(QString, popup);
    QFETCH(bool, again);
    TestDb::openFresh(engine);
    LoopbackServer gateway(gatewayByNumber(
        {{"13800000001", "1"},
         {"13800000002", "0: ok"},
         {"13800000003", "-10: \xBA\xC5\xC2\xEB\xCE\xDE\xD0\xA7"},   // -10: 号码无效
         {"13800000009", "-10: \xD3\xE0\xB6\xEE\xB2\xBB\xD7\xE3"},   // -10: 余额不足
         {"13800000004", ""},
         {"13800000005", gwtest::HttpReply("<html><body>404 Not Found</body></html>", true, "text/html", "404 Not Found")},
         {"13800000006", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n-12: bad account"},
         {"13800000007", busyReply}}));
    const bool unreachable = number == QStringLiteral("13800000008");
    configure(unreachable ? "http://127.0.0.1:" + std::to_string(gwtest::ClosedPort()) + "/gw/" : gateway.Url());
    const qint64 sn = SmsQueue::enqueue(number, QStringLiteral("您好 & 再见"));
    NetSmsSender sender;
    QSignalSpy finished(&sender, &NetSmsSender::rowFinished);
    QVERIFY(sender.sendNext());
    QVERIFY(sender.isBusy());
    QVERIFY(!sender.sendNext()); // one row at a time
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(1).toString(), state);
    QCOMPARE(stateOf(sn), state);
    QVERIFY(holdOf(sn).isNull()); // the hold is gone whatever the verdict
    QCOMPARE(m_popups, popup.isEmpty() ? QStringList{} : QStringList{popup});
    if (number == QStringLiteral("13800000003")) // the refusal's reason stays with the row
        QCOMPARE(Database::con1().value("select Remark from sms where Sn=:s", {{"s", sn}}).toString(),
                 QStringLiteral("-10: 号码无效"));
    if (unreachable) {
        QVERIFY(sender.sendNext());
        QVERIFY(finished.wait(10000));
        return;
    }
    QCOMPARE(int(gateway.Requests().size()), 1);
    // The request carried the account and the text in GBK.
    const std::string target = gwtest::Parse(gateway.LastRequest()).target;
    QCOMPARE(QString::fromStdString(gwtest::Param(target, "User")), QStringLiteral("studio"));
    QCOMPARE(QByteArray::fromStdString(gwtest::Param(target, "Pass")), QByteArray("\xC3\xDC\xC2\xEB"));
    QCOMPARE(QByteArray::fromStdString(gwtest::Param(target, "Text")), QByteArray("\xC4\xFA\xBA\xC3 & \xD4\xD9\xBC\xFB"));
    if (again) { // back in the queue: the next turn takes it again
        QVERIFY(sender.sendNext());
        QVERIFY(finished.wait(10000));
        return;
    }
    // Only a row back in the queue goes out again, and a busy one not yet.
    QCOMPARE(sender.sendNext(), again);
    QTest::qWait(100);
    QCOMPARE(int(gateway.Requests().size()), 1);
}

// The gateway says 余额不足: the row waits queued, sending pauses with one
// message, no request goes while paused; resumed (after topping up), the
// queue goes on from that row.
void TestNetSender::outOfCreditPausesTheLink()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    std::atomic<bool> topped{false};
    LoopbackServer gateway([&](gwtest::Connection &c) {
        if (c.ReadRequest().empty())
            return;
        c.Send(gwtest::HttpReply(topped ? "1" : "-4:\xD3\xE0\xB6\xEE\xB2\xBB\xD7\xE3")); // -4:余额不足
    });
    configure(gateway.Url());
    QList<qint64> rows;
    for (const char *n : {"13800000001", "13800000002", "13800000003"})
        rows << SmsQueue::enqueue(QString::fromLatin1(n), QStringLiteral("通知"));
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(10);
    NetSmsSender sender;
    link.setNetSender(&sender);
    link.armSendTimer();
    QTRY_VERIFY_WITH_TIMEOUT(!link.pausedReason().isEmpty(), 10000);
    QTest::qWait(300);
    link.armSendTimer();
    QTest::qWait(200);
    QCOMPARE(int(gateway.Requests().size()), 1); // every later row would be refused the same way
    for (qint64 sn : rows)
        QCOMPARE(stateOf(sn), QStringLiteral("0"));
    QCOMPARE(m_popups.filter(QStringLiteral("短信发送已暂停")).size(), 1);
    QVERIFY(m_popups.filter(QStringLiteral("向")).isEmpty()); // no row reported failed
    topped = true;
    resumeSmsSending();
    for (qint64 sn : rows)
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(sn), QStringLiteral("1"), 20000);
    QCOMPARE(int(gateway.Requests().size()), 4);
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

    // When the wait runs out the gateway has had the request: the message
    // may have left, so the row waits for a person ("4") and is never sent
    // again by itself; the rows behind it go on.
    const qint64 behind = SmsQueue::enqueue(QStringLiteral("13800000002"), QStringLiteral("通知"));
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("4"));
    QCOMPARE(stateOf(sn), QStringLiteral("4"));
    QVERIFY(holdOf(sn).isNull());
    QVERIFY(link.sendTimer()->isActive());
    link.sendTimerTick();
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.at(1).at(0).toLongLong(), behind);
    QCOMPARE(int(gateway.Requests().size()), 2);
    QVERIFY(gateway.Requests()[0].find("Mobile=13800000001") != std::string::npos);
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
    QCOMPARE(db.value(QStringLiteral("select count(*) from sms where State='1' and HoldBy is null")).toInt(), rows);
    qInfo("rows sent by this desk: %d, by the other: %d", sentHere, sentThere);
}

void TestNetSender::claimsLeftBehindAreTakenOver()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    Database &db = Database::con1();
    const qint64 fresh = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("a"));
    const qint64 stale = SmsQueue::enqueue(QStringLiteral("13800000002"), QStringLiteral("b"));
    const qint64 remarked = SmsQueue::enqueue(QStringLiteral("13800000003"), QStringLiteral("c"));
    const qint64 blank = SmsQueue::enqueue(QStringLiteral("13800000004"), QStringLiteral("d"));
    const qint64 now = SmsQueue::Claim::databaseNow();
    QVERIFY(qAbs(now - QDateTime::currentSecsSinceEpoch()) < 120);
    auto hold = [&](qint64 sn, const QString &by, qint64 until) {
        db.exec(QStringLiteral("update sms set HoldBy=:b, HoldUntil=:u where Sn=:s"), {{"b", by}, {"u", until}, {"s", sn}});
    };
    // Held by a desk that is sending right now, and by one that stopped an
    // hour ago; a row with someone's remark and one with an empty remark
    // (as the demo writes them) are free.
    hold(fresh, SmsQueue::Claim::newToken(), now + 600);
    hold(stale, QStringLiteral("desk/1/gone"), now - 3600);
    db.exec(QStringLiteral("update sms set Remark=:r where Sn=:s"), {{"r", QStringLiteral("老客户")}, {"s", remarked}});
    db.exec(QStringLiteral("update sms set Remark='' where Sn=:s"), {{"s", blank}});

    // The stopped desk may have handed its row to the gateway: it is never
    // taken over and sent again, it waits for a person.
    QCOMPARE(SmsQueue::Claim::expireHolds(), 1);
    QCOMPARE(stateOf(stale), QStringLiteral("4"));
    QCOMPARE(stateOf(fresh), QStringLiteral("0"));
    const QString token = SmsQueue::Claim::newToken();
    const auto first = SmsQueue::Claim::takeNext(token, 60);
    QVERIFY(first.has_value());
    QCOMPARE(first->sn, remarked);
    const auto second = SmsQueue::Claim::takeNext(token, 60);
    QVERIFY(second.has_value());
    QCOMPARE(second->sn, blank);
    QVERIFY(!SmsQueue::Claim::takeNext(SmsQueue::Claim::newToken(), 60).has_value());
    // Only the holder ends its hold.
    QVERIFY(!SmsQueue::Claim::finish(remarked, SmsQueue::Claim::newToken(), SmsQueue::sent()));
    QVERIFY(SmsQueue::Claim::finish(remarked, token, SmsQueue::sent()));
    QCOMPARE(stateOf(remarked), QStringLiteral("1"));
    // A verdict that arrives after the hold ran out is still the truth.
    hold(blank, token, now - 1);
    QCOMPARE(SmsQueue::Claim::expireHolds(), 1);
    QCOMPARE(stateOf(blank), QStringLiteral("4"));
    QVERIFY(SmsQueue::Claim::finish(blank, token, SmsQueue::sent()));
    QCOMPARE(stateOf(blank), QStringLiteral("1"));
    // 重新发送 puts a row of unknown outcome back, free of any hold.
    QVERIFY(SmsQueue::requeue(stale));
    QCOMPARE(stateOf(stale), QStringLiteral("0"));
    QVERIFY(holdOf(stale).isNull());
}

void TestNetSender::busyGatewayHoldsNothingUp()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    NetSmsSender::setRetryBaseSeconds(1);
    std::mutex mutex;
    std::map<std::string, int> requests, accepted;
    LoopbackServer gateway([&](Connection &c) {
        const std::string number = gwtest::Param(gwtest::Parse(c.ReadRequest()).target, "Mobile");
        std::lock_guard<std::mutex> lock(mutex);
        // The first number finds the gateway busy twice, then gets through.
        if (number == "13800000001" && ++requests[number] <= 2) {
            c.Send(gwtest::HttpReply(busyReply));
            return;
        }
        ++accepted[number];
        c.Send(gwtest::HttpReply("1"));
    });
    configure(gateway.Url());
    QList<qint64> rows;
    for (const char *n : {"13800000001", "13800000002", "13800000003"})
        rows << SmsQueue::enqueue(QString::fromLatin1(n), QStringLiteral("通知"));
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(10);
    NetSmsSender sender;
    link.setNetSender(&sender);
    link.armSendTimer();
    // The rows behind the busy one go at once.
    QTRY_VERIFY_WITH_TIMEOUT(stateOf(rows[1]) == QStringLiteral("1") && stateOf(rows[2]) == QStringLiteral("1"), 10000);
    QCOMPARE(stateOf(rows[0]), QStringLiteral("0"));
    // The busy one waits a growing delay (1 s, then 2 s), woken by the link itself.
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(rows[0]), QStringLiteral("1"), 15000);
    QCOMPARE(requests["13800000001"], 3);
    for (const char *n : {"13800000001", "13800000002", "13800000003"})
        QCOMPARE(accepted[n], 1);
    QCOMPARE(NetSmsSender::retryDelaySeconds(1), 1);
    QCOMPARE(NetSmsSender::retryDelaySeconds(3), 4);
    NetSmsSender::setRetryBaseSeconds(30);
    QCOMPARE(NetSmsSender::retryDelaySeconds(20), 1800);
}

void TestNetSender::holdOutlastsTheGatewayTimeout()
{
    // The hold is longer than the longest request the library lets run.
    QCOMPARE(NetSmsSender::holdSeconds(), 2 * 90 + 60);
    {
        HttpClientIni ini(300000);
        QCOMPARE(NetSmsSender::holdSeconds(), 2 * 300 + 60);
    }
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
