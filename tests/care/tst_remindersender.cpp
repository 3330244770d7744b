// The automatic reminders, on a fixed clock: whom each kind messages and
// with what text, the placeholders and numbers, the send time, the people
// skipped and why, the days caught up, the opt-out; two desk processes at
// once and a desk killed in the middle of a run on one database; and the
// messages leaving through a loopback HTTP gateway in mode 外网.
#include "LoopbackServer.h"

#include "AppConfig.h"
#include "Database.h"
#include "DateText.h"
#include "NetSmsSender.h"
#include "ReminderSender.h"
#include "ReminderText.h"
#include "ScheduleFixture.h"
#include "Session.h"
#include "SmsPlatformLink.h"
#include "SmsQueue.h"
#include "SmsWindows.h"
#include "StudioSetting.h"
#include "TFrmAutoRemind.h"
#include "TFrmTxSet.h"
#include "TFrm_setdate.h"
#include "TestDb.h"
#include "LinkLabel.h"
#include "RecordingUiServices.h"
#include "ReminderPanel.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabBar>

#include <QProcess>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>


using namespace ScheduleFixture;
using RQ = ReminderQueries::Kind;

Q_DECLARE_METATYPE(ReminderQueries::Kind)

namespace {

QDateTime at(int y, int m, int d, int h = 12, int mi = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi));
}

// Two couples with birthdays and wedding days around 15 March, a couple
// without usable numbers and one who refuses SMS, a 29 February birthday,
// and the schedule entries of every service on 15 March 2026.
void fillStudio()
{
    addCustomer({"K01", "张伟", "男", {1990, 3, 15}, {2020, 3, 15}, "", "13800000001"});
    addCustomer({"K01", "李娜", "女", {1992, 3, 15}, {2020, 3, 15}, "", "138 0000 0002"});
    addCustomer({"K02", "王强", "男", {1988, 3, 16}, {}, "", "+86 13800000003"});
    addCustomer({"K02", "赵敏", "女", {1989, 3, 15}, {}, "", ""});
    addCustomer({"K03", "孙亮", "男", {1985, 3, 15}, {}, "", "12345"});
    addCustomer({"K03", "周红", "女", {1987, 3, 15}, {}, "", "13800000006"});
    addCustomer({"K04", "吴刚", "男", {1992, 2, 29}, {}, "", "13800000007"});
    addCustomer({"K04", "郑丽", "女", {1993, 7, 1}, {}, "", "13800000008"});
    Database::con1().exec("update T_Customer set Cstm_NoSms=:t where Cstm_Name='周红'", {{"t", true}});
    addOrder("O1", "K01");
    addOrder("O2", "K02");
    addOrder("O4", "K04");
    // Indoor shoots a year apart: the photo anniversary finds both, and
    // still messages each partner once.
    addEntry("O1", "拍照(内景)", at(2025, 3, 15, 10), at(2025, 3, 15, 12));
    addEntry("O1", "拍照(内景)", at(2026, 3, 15, 14), at(2026, 3, 15, 17));
    addEntry("O2", "拍照(外景)", at(2026, 3, 15, 9, 30), at(2026, 3, 15, 18));
    addEntry("O2", "取片", at(2026, 3, 16, 10), at(2026, 3, 16, 11));
    addEntry("O4", "取片", at(2026, 3, 15, 16), at(2026, 3, 15, 17));
    addEntry("O4", "新娘妆", at(2026, 3, 15, 6), at(2026, 3, 15, 8));
}

void enable(RQ kind, int daysAhead, const QString &text, QTime time = QTime(12, 0))
{
    ReminderSetting s;
    s.enabled = true;
    s.time = time;
    s.daysAhead = daysAhead;
    s.text = text;
    QVERIFY(s.write(ReminderQueries::caption(kind)));
}

void disableAll()
{
    for (int k = 0; k < ReminderQueries::KindCount; ++k)
        QVERIFY(ReminderSetting().write(ReminderQueries::caption(RQ(k))));
}

// The queue as "number:text", sorted.
QStringList queued()
{
    QStringList out;
    for (const QSqlRecord &r : Database::con1().records("select Telephone,SmsMatter from sms where State='0'"))
        out << r.value(0).toString() + ":" + r.value(1).toString();
    out.sort();
    return out;
}

// The ledger as "name:outcome", sorted.
QStringList ledger(RQ kind)
{
    QStringList out;
    for (const QSqlRecord &r : Database::con1().records(
             "select c.Cstm_Name,l.Rmsn_State from T_ReminderSent l inner join T_Customer c on c.Psnl_ID=l.Psnl_ID "
             "where l.Rmsn_Kind=:k",
             {{"k", int(kind)}}))
        out << r.value(0).toString() + ":" + ReminderOutcome::text(r.value(1).toInt());
    out.sort();
    return out;
}

int count(const QString &sql)
{
    return Database::con1().value(sql).toInt();
}

// The operation log's entries (two runs may log within one second).
QStringList logEntries()
{
    QStringList out;
    for (const QSqlRecord &r : Database::con1().records("select Oper_Action from T_Log"))
        out << r.value(0).toString();
    return out;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QString deskProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/reminder_desk");
}

} // namespace

class TestReminderSender : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QDateTime m_now;

    void setNow(const QDateTime &now)
    {
        m_now = now;
    }

    QList<ReminderRun::Counts> runAt(const QDateTime &now)
    {
        setNow(now);
        ReminderSender sender;
        return sender.runDueNow();
    }

private slots:
    void initTestCase()
    {
        ReminderSender::setClock([this] { return m_now; });
        ReminderSender::setStudioName(QStringLiteral("光影"));
        connectReminderOutbox();
    }
    void init()
    {
        AppConfig::setDirectory(m_dir.path());
        QFile::remove(AppConfig::filePath());
        ReminderRun::batchSize = 50;
        ReminderRun::setWriteHook({});
    }
    void cleanupTestCase()
    {
        ReminderSender::setClock({});
        AppConfig::setDirectory({});
    }

    void placeholders_data()
    {
        QTest::addColumn<RQ>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("filled");
        QTest::newRow("every placeholder") << RQ::Indoor << "{姓名}{称呼}，请于{日期}{时间}到{店名}拍照"
                                           << "" << "张伟先生，请于3月5日09:30到光影拍照";
        QTest::newRow("full-width braces") << RQ::Birthday << "｛姓名｝生日快乐" << "" << "张伟生日快乐";
        QTest::newRow("no placeholder") << RQ::Birthday << "生日快乐" << "" << "生日快乐";
        QTest::newRow("unknown") << RQ::Birthday << "{名字}生日快乐" << "未知的占位符{名字}" << "";
        QTest::newRow("time of a birthday") << RQ::Birthday << "{时间}" << "客户生日提醒没有{时间}" << "";
        QTest::newRow("unclosed") << RQ::Birthday << "{姓名生日快乐" << "“{”没有对应的“}”" << "";
        QTest::newRow("opened twice") << RQ::Birthday << "{姓{名}" << "“{”没有对应的“}”" << "";
        QTest::newRow("stray close") << RQ::Birthday << "生日}快乐" << "多余的“}”" << "";
        QTest::newRow("empty") << RQ::Birthday << "  \n" << "短信内容为空" << "";
    }
    void placeholders()
    {
        QFETCH(RQ, kind);
        QFETCH(QString, text);
        QFETCH(QString, problem);
        QFETCH(QString, filled);
        QCOMPARE(ReminderText::problem(text, kind), problem);
        if (problem.isEmpty())
            QCOMPARE(ReminderText::fill(text, {"张伟", "男", {2026, 3, 5}, {9, 30}, "光影"}), filled);
        // A filled-in name is never read as a placeholder.
        QCOMPARE(ReminderText::fill("{姓名}", {"{店名}", "", {}, {}, "光影"}), QStringLiteral("{店名}"));
    }

    void mobileNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number");
        QTest::newRow("plain") << "13800000001" << "13800000001";
        QTest::newRow("spaced") << " 138 0000-0001 " << "13800000001";
        QTest::newRow("+86") << "+8613800000001" << "13800000001";
        QTest::newRow("0086") << "0086 13800000001" << "13800000001";
        QTest::newRow("landline") << "010-62345678" << "";
        QTest::newRow("short") << "1380000000" << "";
        QTest::newRow("starts 12") << "12800000001" << "";
        QTest::newRow("letters") << "1380000000a" << "";
        QTest::newRow("two numbers") << "13800000001/13800000002" << "";
        QTest::newRow("full-width digits") << "１３８００００００01" << "";
    }
    void mobileNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, number);
        QCOMPARE(MobileNumber::normalized(text), number);
    }

    // Whom each kind messages, with its text, on both engines. A 29 February
    // birthday is greeted on 28 February in a common year.
    void dueByKind_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<RQ>("kind");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("messages");
        for (const QString &e : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
            const QByteArray n = e.toLatin1();
            auto row = [&](const char *name) { return &QTest::addRow("%s %s", n.constData(), name); };
            *row("birthdays of groom and bride") << e << RQ::Birthday << at(2026, 3, 12, 12, 30) << 3
                                                 << "{姓名}{称呼}，{日期}生日快乐！{店名}"
                                                 << QStringList{"13800000001:张伟先生，3月15日生日快乐！光影",
                                                                "13800000002:李娜女士，3月15日生日快乐！光影"};
            *row("wedding anniversary") << e << RQ::WeddingAnniversary << at(2026, 3, 15) << 0 << "{姓名}，结婚纪念日快乐"
                                        << QStringList{"13800000001:张伟，结婚纪念日快乐", "13800000002:李娜，结婚纪念日快乐"};
            *row("photo anniversary, two shoots") << e << RQ::PhotoAnniversary << at(2026, 3, 14) << 1 << "{姓名}拍照周年"
                                                  << QStringList{"13800000001:张伟拍照周年", "13800000002:李娜拍照周年"};
            *row("indoor shoot") << e << RQ::Indoor << at(2026, 3, 14, 9) << 1 << "{姓名}请于{日期}{时间}到店"
                                 << QStringList{"13800000001:张伟请于3月15日14:00到店", "13800000002:李娜请于3月15日14:00到店"};
            *row("outdoor shoot") << e << RQ::Outdoor << at(2026, 3, 15, 8) << 0 << "{时间}外景"
                                  << QStringList{"13800000003:09:30外景"};
            *row("outdoor shoot begun") << e << RQ::Outdoor << at(2026, 3, 15, 10) << 0 << "{时间}外景" << QStringList{};
            *row("pick-up") << e << RQ::PickUp << at(2026, 3, 13) << 2 << "{时间}取片"
                            << QStringList{"13800000007:16:00取片", "13800000008:16:00取片"};
            *row("bridal make-up") << e << RQ::BridalMakeup << at(2026, 3, 14, 20) << 1 << "{日期}{时间}化妆"
                                   << QStringList{"13800000007:3月15日06:00化妆", "13800000008:3月15日06:00化妆"};
            *row("29 February, common year") << e << RQ::Birthday << at(2027, 2, 28) << 0 << "{姓名}{日期}"
                                             << QStringList{"13800000007:吴刚2月28日"};
            *row("29 February, two days ahead") << e << RQ::Birthday << at(2027, 2, 26) << 2 << "{日期}"
                                                << QStringList{"13800000007:2月28日"};
            *row("28 February, leap year") << e << RQ::Birthday << at(2028, 2, 28) << 0 << "{日期}" << QStringList{};
            *row("29 February, leap year") << e << RQ::Birthday << at(2028, 2, 29) << 0 << "{日期}"
                                           << QStringList{"13800000007:2月29日"};
        }
    }
    void dueByKind()
    {
        QFETCH(QString, engine);
        QFETCH(RQ, kind);
        QFETCH(QDateTime, now);
        QFETCH(int, days);
        QFETCH(QString, text);
        QFETCH(QStringList, messages);
        LUMENTA_REQUIRE_ENGINE(engine);
        TestDb::openFresh(engine);
        fillStudio();
        enable(kind, days, text, QTime(0, 0));
        runAt(now);
        QCOMPARE(queued(), messages);
        // Every queued message has its ledger row pointing at it.
        QCOMPARE(count("select count(*) from T_ReminderSent l inner join sms s on s.Sn=l.Sn where l.Rmsn_State=0"),
                 messages.size());
        // The same day again: nobody twice.
        runAt(now.addSecs(60));
        QCOMPARE(queued(), messages);
    }

    // Skipped people and why, in the ledger and the log; a second run the
    // same day (a desk restarted) messages only those who can now be.
    void skippedAndRetried_data() { TestDb::addEngineRows(); }
    void skippedAndRetried()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        TestDb::openFresh(engine);
        fillStudio();
        enable(RQ::Birthday, 0, "{姓名}生日快乐");
        const QList<ReminderRun::Counts> first = runAt(at(2026, 3, 15, 12, 5));
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.at(0).queued, 2);
        QCOMPARE(first.at(0).skipped, 3);
        QCOMPARE(ledger(RQ::Birthday), sorted({"孙亮:号码无效", "周红:不接收短信", "张伟:已排队", "李娜:已排队", "赵敏:无手机号码"}));
        QCOMPARE(logEntries(), QStringList{QStringLiteral("自动提醒客户生日提醒（3月15日）：已排队2人，跳过3人（无手机号码1，号码无效1，不接收短信1）")});

        Database::con1().exec("update T_Customer set Cstm_MobilePhone='13800000004' where Cstm_Name='赵敏'");
        const QList<ReminderRun::Counts> again = runAt(at(2026, 3, 15, 15));
        QCOMPARE(again.at(0).queued, 1);
        QCOMPARE(again.at(0).already, 2);
        QCOMPARE(queued(), (QStringList{"13800000001:张伟生日快乐", "13800000002:李娜生日快乐", "13800000004:赵敏生日快乐"}));
        QVERIFY(logEntries().contains(QStringLiteral("自动提醒客户生日提醒（3月15日）：已排队1人，跳过2人（号码无效1，不接收短信1），此前已提醒2人")));
        QCOMPARE(count("select count(*) from T_ReminderRun"), 2);
    }

    // A text the kind cannot send is never sent as it stands.
    void unusableText_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outcome");
        for (const QString &e : TestDb::engines()) {
            QTest::addRow("%s empty", qPrintable(e)) << e << "" << "未设置短信内容";
            QTest::addRow("%s unknown placeholder", qPrintable(e)) << e << "{名字}生日快乐" << "短信内容有误";
        }
    }
    void unusableText()
    {
        QFETCH(QString, engine);
        QFETCH(QString, text);
        QFETCH(QString, outcome);
        TestDb::openFresh(engine);
        fillStudio();
        enable(RQ::Birthday, 0, text);
        runAt(at(2026, 3, 15));
        QCOMPARE(queued(), QStringList{});
        QCOMPARE(ledger(RQ::Birthday), sorted({"孙亮:" + outcome, "周红:不接收短信", "张伟:" + outcome, "李娜:" + outcome, "赵敏:" + outcome}));
    }

    // Not before the send time; once after it; again the next day; a kind
    // not enabled never.
    void sendTime()
    {
        TestDb::openFresh("sqlite");
        fillStudio();
        enable(RQ::Birthday, 0, "{姓名}", QTime(9, 30));
        ReminderSender sender;
        setNow(at(2026, 3, 15, 9, 29));
        QCOMPARE(sender.dueKinds(m_now), QList<RQ>{});
        QCOMPARE(sender.runDueNow().size(), 0);
        QCOMPARE(count("select count(*) from sms"), 0);
        setNow(at(2026, 3, 15, 9, 30));
        QVERIFY(sender.dueKinds(m_now) == QList<RQ>{RQ::Birthday});
        QCOMPARE(sender.runDueNow().size(), 1);
        QCOMPARE(count("select count(*) from sms"), 2);
        setNow(at(2026, 3, 15, 18));
        QCOMPARE(sender.dueKinds(m_now), QList<RQ>{});
        QCOMPARE(sender.runDueNow().size(), 0);
        QCOMPARE(count("select count(*) from T_ReminderRun"), 1);
        setNow(at(2026, 3, 16, 9, 30));
        QVERIFY(sender.dueKinds(m_now) == QList<RQ>{RQ::Birthday});
        sender.runDueNow();
        QCOMPARE(queued(), (QStringList{"13800000001:张伟", "13800000002:李娜", "13800000003:王强"}));

        // The window's sender goes in steps on the event loop, and only once a day.
        disableAll();
        enable(RQ::PickUp, 0, "{时间}取片", QTime(8, 0));
        setNow(at(2026, 3, 16, 8, 0));
        QSignalSpy finished(&sender, &ReminderSender::runFinished);
        QSignalSpy idle(&sender, &ReminderSender::idle);
        sender.check();
        QVERIFY(sender.isRunning());
        QVERIFY(idle.wait(5000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(RQ::PickUp));
        QCOMPARE(finished.at(0).at(1).toInt(), 1); // 王强; 赵敏 has no number
        sender.check();
        QVERIFY(!sender.isRunning());
    }

    // Days no desk ran are caught up only for occasions still ahead: a
    // birthday greeting never goes out the day after.
    void missedDays_data() { TestDb::addEngineRows(); }
    void missedDays()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        TestDb::openFresh(engine);
        fillStudio();
        enable(RQ::Birthday, 0, "{姓名}{日期}");
        runAt(at(2026, 3, 14));
        runAt(at(2026, 3, 16)); // 15 March went by with no desk on
        QCOMPARE(queued(), QStringList{"13800000003:王强3月16日"});

        TestDb::openFresh(engine);
        fillStudio();
        enable(RQ::Birthday, 2, "{姓名}{日期}");
        runAt(at(2026, 3, 12)); // reaches 14 March
        runAt(at(2026, 3, 14)); // 13 March missed: 15 and 16 March now
        QCOMPARE(queued(), (QStringList{"13800000001:张伟3月15日", "13800000002:李娜3月15日", "13800000003:王强3月16日"}));
        QCOMPARE(logEntries().filter(QStringLiteral("自动提醒客户生日提醒（3月15日至3月16日）：已排队3人")).size(), 1);

        // The first run of a kind reaches its own day only.
        TestDb::openFresh(engine);
        fillStudio();
        enable(RQ::Birthday, 2, "{姓名}{日期}"); // the settings live in the studio's database
        runAt(at(2026, 3, 14));
        QCOMPARE(queued(), QStringList{"13800000003:王强3月16日"});
    }

    // Two desks with the same kind enabled, let go at the same moment on one
    // database: one message per person.
    void twoDesksAtOnce_data() { TestDb::addEngineRows(); }
    void twoDesksAtOnce()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        fillBigDay(60);
        enable(RQ::Birthday, 0, "{姓名}生日快乐");
        const QString location = TestDb::locationOf(db);
        QProcess desks[2];
        for (QProcess &p : desks) {
            p.start(deskProgram(), {location, m_dir.path(), "2026-03-15T12:00:00", "3"});
            QVERIFY(p.waitForStarted());
        }
        for (QProcess &p : desks) {
            QVERIFY(p.waitForReadyRead(20000));
            QCOMPARE(p.readLine().trimmed(), QByteArray("ready"));
        }
        for (QProcess &p : desks)
            p.write("go\n");
        int total = 0;
        for (QProcess &p : desks) {
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            total += p.readAllStandardOutput().trimmed().toInt();
        }
        QCOMPARE(total, 62);
        checkOnePerPerson(62);
    }

    // A desk killed in the middle of a run, then started again: nobody
    // twice, nobody missed.
    void killedMidRun_data() { TestDb::addEngineRows(); }
    void killedMidRun()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        fillBigDay(30);
        enable(RQ::Birthday, 0, "{姓名}生日快乐");
        const QString location = TestDb::locationOf(db);
        QProcess desk;
        desk.start(deskProgram(), {location, m_dir.path(), "2026-03-15T12:00:00", "5", "3"});
        QVERIFY(desk.waitForReadyRead(20000));
        QCOMPARE(desk.readLine().trimmed(), QByteArray("ready"));
        desk.write("go\n");
        while (!desk.canReadLine())
            QVERIFY(desk.waitForReadyRead(20000));
        QCOMPARE(desk.readLine().trimmed(), QByteArray("stalled"));
        desk.kill(); // SIGKILL
        QVERIFY(desk.waitForFinished(10000));
        // The first batch (two queued, three skipped) is in; nothing of the second.
        QCOMPARE(count("select count(*) from sms"), 2);
        QCOMPARE(count("select count(*) from T_ReminderSent"), 5);

        QProcess again;
        again.start(deskProgram(), {location, m_dir.path(), "2026-03-15T12:30:00", "5"});
        QVERIFY(again.waitForReadyRead(20000));
        again.readLine();
        again.write("go\n");
        QVERIFY(again.waitForFinished(60000));
        QCOMPARE(again.readAllStandardOutput().trimmed().toInt(), 32 - 2);
        checkOnePerPerson(32);
    }

    // Mode 外网: the day's reminders leave through the gateway library to a
    // gateway on 127.0.0.1 and their rows end as sent.
    void throughTheGateway_data() { TestDb::addEngineRows(); }
    void throughTheGateway()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        TestDb::openFresh(engine);
        fillStudio();
        gwtest::LoopbackServer gateway([](gwtest::Connection &c) {
            c.ReadRequest();
            c.Send(gwtest::HttpReply("1"));
        });
        AppConfig::writeString("NoteSendNET", "address", QString::fromStdString(gateway.Url()));
        AppConfig::writeString("NoteSendNET", "username", "studio");
        AppConfig::writeString("NoteSendNET", "password", "pw");
        Session::current().smsRouteMode = QStringLiteral("外网");
        enable(RQ::Birthday, 0, "{姓名}生日快乐");
        SmsPlatformLink link(0);
        link.sendTimer()->setInterval(10);
        link.setNetSender(new NetSmsSender(&link));
        setNow(at(2026, 3, 15, 12));
        ReminderSender sender;
        sender.check();
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from sms where State='1'"), 2, 20000);
        QCOMPARE(count("select count(*) from sms"), 2);
        std::vector<std::string> numbers;
        for (const std::string &r : gateway.Requests())
            numbers.push_back(gwtest::Param(gwtest::Parse(r).target, "Mobile"));
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(numbers, (std::vector<std::string>{"13800000001", "13800000002"}));
        Session::current().reset();
    }

    // The settings dialog lists the kind's placeholders, shows what is wrong
    // with a text, previews it for a customer due tomorrow and counts them.
    void settingsDialog()
    {
        TestDb::openFresh("sqlite");
        fillStudio();
        setNow(at(2026, 3, 13, 9));
        TFrmTxSet dialog;
        dialog.kinds()->setCurrentIndex(int(RQ::Birthday));
        dialog.daysBox()->setValue(1); // tomorrow's run reaches 15 March
        QCOMPARE(dialog.dueTomorrowLabel()->text(), QStringLiteral("明天的提醒：5人（3月15日的生日）"));
        QVERIFY(!dialog.placeholderLabel()->text().contains(QStringLiteral("{时间}")));
        dialog.textEdit()->setPlainText(QStringLiteral("{姓名}{称呼}，{日期}生日快乐！{店名}"));
        QCOMPARE(dialog.previewLabel()->text(), QStringLiteral("张伟先生，3月15日生日快乐！光影"));
        QCOMPARE(dialog.problemLabel()->text(), QString());
        dialog.textEdit()->setPlainText(QStringLiteral("{名字}生日快乐"));
        QCOMPARE(dialog.problemLabel()->text(), QStringLiteral("未知的占位符{名字}：此内容不会发送"));
        QCOMPARE(dialog.previewLabel()->text(), QString());
        // An empty text matters only once the kind is on.
        dialog.textEdit()->clear();
        dialog.enabledBox()->setChecked(false);
        QCOMPARE(dialog.problemLabel()->text(), QString());
        dialog.enabledBox()->setChecked(true);
        QCOMPARE(dialog.problemLabel()->text(), QStringLiteral("短信内容为空：此内容不会发送"));
        dialog.kinds()->setCurrentIndex(int(RQ::PickUp));
        QVERIFY(dialog.placeholderLabel()->text().contains(QStringLiteral("{时间} 预约的时间")));
        dialog.daysBox()->setValue(2);
        QCOMPARE(dialog.dueTomorrowLabel()->text(), QStringLiteral("明天的提醒：2人（3月16日的取片日期）")); // 王强, 赵敏
        dialog.textEdit()->setPlainText(QStringLiteral("{姓名}请于{时间}取片"));
        QCOMPARE(dialog.previewLabel()->text(), QStringLiteral("王强请于10:00取片"));
    }

    // "今日自动提醒": today's people, queued and skipped with the reason,
    // the queue's state as it goes; opened from the reminder panel.
    void todaysList()
    {
        TestDb::openFresh("sqlite");
        fillStudio();
        enable(RQ::Birthday, 0, "{姓名}");
        runAt(at(2026, 3, 15, 12));
        Database::con1().exec("update sms set State='1' where Telephone='13800000001'");
        TFrmAutoRemind list(nullptr, QDate(2026, 3, 15));
        QCOMPARE(list.summary()->text(), QStringLiteral("2026-03-15 自动提醒：已排队2人，跳过3人。"));
        QStringList rows;
        for (int r = 0; r < list.model()->rowCount(); ++r)
            rows << list.model()->item(r, 2)->text() + ":" + list.model()->item(r, 6)->text();
        QCOMPARE(rows, (QStringList{"张伟:已发送", "李娜:已排队", "赵敏:跳过：无手机号码", "孙亮:跳过：号码无效",
                                    "周红:跳过：不接收短信"}));
        TFrmAutoRemind otherDay(nullptr, QDate(2026, 3, 16));
        QCOMPARE(otherDay.model()->rowCount(), 0);

        RecordingUiServices ui;
        WindowRegistry::clear();
        registerCareWindows();
        ReminderPanel panel;
        QString opened;
        QTimer::singleShot(0, [&] {
            QWidget *w = QApplication::activeModalWidget();
            QVERIFY(w);
            opened = w->windowTitle() + QString::number(static_cast<TFrmAutoRemind *>(w)->model()->rowCount());
            w->close();
        });
        emit panel.autoReminderLink()->clicked();
        QCOMPARE(opened, QStringLiteral("今日自动提醒5"));
    }

    // Midnight passes while the 23:59 run (0 days ahead) is writing: the
    // run belongs to the day it started, and the next day's greetings go
    // at the next day's 23:59.
    void midnightInARun_data() { TestDb::addEngineRows(); }
    void midnightInARun()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        TestDb::openFresh(engine);
        fillStudio();
        addCustomer({"K09", "钱多", "男", {1990, 3, 14}, {}, "", "13800000009"});
        addCustomer({"K09", "钱少", "女", {1991, 3, 14}, {}, "", "13800000010"});
        enable(RQ::Birthday, 0, "{姓名}{日期}", QTime(23, 59));
        ReminderRun::batchSize = 1;
        ReminderRun::setWriteHook([this](int) {
            if (m_now.date() == QDate(2026, 3, 14))
                setNow(at(2026, 3, 15, 0, 0) .addSecs(30)); // the clock passes midnight mid-run
        });
        ReminderSender sender;
        QSignalSpy idle(&sender, &ReminderSender::idle);
        setNow(at(2026, 3, 14, 23, 59));
        sender.check();
        QVERIFY(idle.wait(10000));
        QCOMPARE(queued(), (QStringList{"13800000009:钱多3月14日", "13800000010:钱少3月14日"}));
        QCOMPARE(DateText::toDate(Database::con1().value("select max(Rmrn_Date) from T_ReminderRun")), QDate(2026, 3, 14));
        ReminderRun::setWriteHook({});

        // Past midnight, before 23:59: nothing due yet.
        sender.check();
        QTest::qWait(50);
        QCOMPARE(count("select count(*) from sms"), 2);
        setNow(at(2026, 3, 15, 23, 59));
        QVERIFY(sender.dueKinds(m_now) == QList<RQ>{RQ::Birthday});
        sender.check();
        QVERIFY(idle.wait(10000));
        QCOMPARE(queued(), (QStringList{"13800000001:张伟3月15日", "13800000002:李娜3月15日", "13800000009:钱多3月14日",
                                        "13800000010:钱少3月14日"}));
    }

    // A greeting is checked again just before it leaves: changes to the
    // customer after it was queued withdraw it, and the ledger says why.
    void changedAfterQueuing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("change");    // statement run after queuing
        QTest::addColumn<int>("sendDay");       // day of March it is about to leave
        QTest::addColumn<QString>("outcome");   // 张伟's ledger afterwards
        for (const QString &e : TestDb::engines()) {
            const char *n = e == QStringLiteral("sqlite") ? "sqlite" : "postgres";
            QTest::addRow("%s unchanged", n) << e << QString() << 15 << QStringLiteral("已排队");
            QTest::addRow("%s deleted", n) << e << QStringLiteral("delete from T_Customer where Cstm_Name='张伟'") << 15
                                           << QStringLiteral("已撤回：客户已删除");
            QTest::addRow("%s opted out", n)
                << e << QStringLiteral("update T_Customer set Cstm_NoSms=true where Cstm_Name='张伟'") << 15
                << QStringLiteral("已撤回：客户不接收短信");
            QTest::addRow("%s birthday corrected", n)
                << e << QStringLiteral("update T_Customer set Cstm_Birthday='1990-04-02 00:00:00' where Cstm_Name='张伟'")
                << 15 << QStringLiteral("已撤回：日期已更改");
            QTest::addRow("%s its day is over", n) << e << QString() << 16 << QStringLiteral("已撤回：日期已过");
        }
    }
    void changedAfterQueuing()
    {
        QFETCH(QString, engine);
        QFETCH(QString, change);
        QFETCH(int, sendDay);
        QFETCH(QString, outcome);
        LUMENTA_REQUIRE_ENGINE(engine);
        TestDb::openFresh(engine);
        fillStudio();
        enable(RQ::Birthday, 0, "{姓名}生日快乐");
        runAt(at(2026, 3, 15, 12));
        QCOMPARE(queued(), (QStringList{"13800000001:张伟生日快乐", "13800000002:李娜生日快乐"}));
        if (!change.isEmpty())
            Database::con1().exec(change);
        setNow(at(2026, 3, sendDay, 12, 30));
        // What the senders take next, as they take it just before sending.
        const QString token = SmsQueue::Claim::newToken();
        QStringList left;
        while (const auto row = SmsQueue::Claim::takeNextToSend(token, 60)) {
            left << row->telephone;
            SmsQueue::Claim::finish(row->sn, token, SmsQueue::sent());
        }
        left.sort();
        const bool goes = outcome == QStringLiteral("已排队");
        if (sendDay == 16) // the day over: neither goes
            QCOMPARE(left, QStringList{});
        else
            QCOMPARE(left, goes ? (QStringList{"13800000001", "13800000002"}) : QStringList{"13800000002"});
        const QString zhang = Database::con1()
                                  .value("select Rmsn_State from T_ReminderSent where Rmsn_Phone='13800000001'")
                                  .toString();
        QCOMPARE(ReminderOutcome::text(zhang.toInt()), outcome);
        if (!goes) {
            QCOMPARE(count("select count(*) from sms where Telephone='13800000001'"), 0);
            QVERIFY(!logEntries().filter(outcome).isEmpty());
        }
    }

    // A couple sharing one phone: one greeting per occasion that names
    // both, however many desks or runs; the ledger has both.
    void sharedPhone_data() { TestDb::addEngineRows(); }
    void sharedPhone()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        TestDb::openFresh(engine);
        addCustomer({"K07", "陈晨", "男", {1990, 1, 1}, {2020, 3, 15}, "", "13900000007"});
        addCustomer({"K07", "林琳", "女", {1991, 1, 2}, {2020, 3, 15}, "", "139 0000 0007"});
        addOrder("O7", "K07");
        addEntry("O7", "取片", at(2026, 3, 15, 16), at(2026, 3, 15, 17));
        enable(RQ::WeddingAnniversary, 0, "{姓名}{称呼}，结婚周年快乐");
        enable(RQ::PickUp, 0, "{姓名}请于{时间}取片");
        const QList<ReminderRun::Counts> first = runAt(at(2026, 3, 15, 12));
        QCOMPARE(queued(), (QStringList{"13900000007:陈晨、林琳请于16:00取片", "13900000007:陈晨、林琳，结婚周年快乐"}));
        QCOMPARE(ledger(RQ::WeddingAnniversary), sorted({"陈晨:已排队", "林琳:与同号码的客户合发一条"}));
        QCOMPARE(ledger(RQ::PickUp), sorted({"陈晨:已排队", "林琳:与同号码的客户合发一条"}));
        // Another run that day (a second desk) sends nothing more.
        runAt(at(2026, 3, 15, 15));
        QCOMPARE(count("select count(*) from sms"), 2);
        // The day's list shows the shared greeting as queued for both.
        const QList<AutoReminderList::Row> rows = AutoReminderList::ofDay(QDate(2026, 3, 15));
        QCOMPARE(rows.size(), 4);
        for (const AutoReminderList::Row &r : rows)
            QCOMPARE(r.resultText(), QStringLiteral("已排队"));
        // 待确认 is shown as such, not as queued.
        Database::con1().exec("update sms set State='4'");
        for (const AutoReminderList::Row &r : AutoReminderList::ofDay(QDate(2026, 3, 15)))
            QCOMPARE(r.resultText(), QStringLiteral("待确认"));
    }

    // The settings are the studio's: two desks with different Config.ini
    // files go by one set, taken over once from the first desk's file;
    // switching a kind off at one desk stops it at the other.
    void settingsSharedByDesks_data() { TestDb::addEngineRows(); }
    void settingsSharedByDesks()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        TestDb::openFresh(engine);
        fillStudio();
        QTemporaryDir deskA, deskB;
        auto writeIni = [](const QString &dir, const QString &text) {
            QFile f(QDir(dir).filePath("Config.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toUtf8());
        };
        writeIni(deskA.path(), "[客户生日提醒]\r\n启用提醒=1\r\n提醒时间=09:00\r\n提前发送天数=0\r\n提醒内容={姓名}生日快乐——{店名}\r\n"
                               "[skin]\r\ncompony=星光婚纱摄影\r\n");
        writeIni(deskB.path(), "[客户生日提醒]\r\n启用提醒=1\r\n提醒时间=17:00\r\n提前发送天数=3\r\n提醒内容=另一台的内容\r\n");
        ReminderSender::setStudioName({}); // the studio's own setting
        AppConfig::setDirectory(deskA.path());
        const ReminderSetting atA = ReminderSetting::read("客户生日提醒");
        AppConfig::setDirectory(deskB.path());
        const ReminderSetting atB = ReminderSetting::read("客户生日提醒");
        QCOMPARE(atB, atA); // desk B's file is not read: the first desk's values were taken over
        QCOMPARE(atB.time, QTime(9, 0));
        QCOMPARE(atB.daysAhead, 0);
        QCOMPARE(ReminderSender::studioName(), QStringLiteral("星光婚纱摄影"));

        ReminderSender senderA, senderB;
        QVERIFY(senderB.dueKinds(at(2026, 3, 15, 9, 30)) == QList<RQ>{RQ::Birthday});
        runAt(at(2026, 3, 15, 9, 30));
        QCOMPARE(queued(), (QStringList{"13800000001:张伟生日快乐——星光婚纱摄影", "13800000002:李娜生日快乐——星光婚纱摄影"}));

        // Switched off at desk B: desk A no longer runs it.
        ReminderSetting off = atB;
        off.enabled = false;
        QVERIFY(off.write("客户生日提醒"));
        AppConfig::setDirectory(deskA.path());
        QVERIFY(senderA.dueKinds(at(2026, 3, 16, 9, 30)).isEmpty());
        ReminderSender::setStudioName(QStringLiteral("光影"));
        AppConfig::setDirectory(m_dir.path());
    }

    // {店名} with no studio name set: never sent unsigned; the dialog does
    // not let such a kind be switched on.
    void studioNameRequired()
    {
        TestDb::openFresh("sqlite");
        fillStudio();
        ReminderSender::setStudioName({});
        RecordingUiServices ui;
        {
            TFrmTxSet dialog;
            QCOMPARE(dialog.studioBox()->text(), QString());
            dialog.kinds()->setCurrentIndex(int(RQ::Birthday));
            dialog.enabledBox()->setChecked(true);
            dialog.textEdit()->setPlainText(QStringLiteral("{姓名}生日快乐——{店名}"));
            QVERIFY(dialog.problemLabel()->text().contains(QStringLiteral("店名还没有填写")));
            dialog.saveButton()->click();
            QCOMPARE(ui.messages.size(), 1);
            QVERIFY(ui.lastText().contains(QStringLiteral("请先填写店名")));
            QVERIFY(!dialog.enabledBox()->isChecked());
            QVERIFY(!ReminderSetting::read("客户生日提醒").enabled);
            // With the name filled the kind goes on, and the name is the studio's.
            dialog.studioBox()->setText(QStringLiteral("星光"));
            dialog.enabledBox()->setChecked(true);
            QCOMPARE(dialog.previewLabel()->text().right(4), QStringLiteral("——星光"));
            dialog.saveButton()->click();
            QCOMPARE(ui.messages.size(), 1);
            QVERIFY(ReminderSetting::read("客户生日提醒").enabled);
        }
        QCOMPARE(StudioSetting::studioName(), QStringLiteral("星光"));
        // A run finding the name gone again skips, never sends unsigned.
        StudioSetting::setStudioName({});
        const QList<ReminderRun::Counts> c = runAt(at(2026, 3, 8, 12)); // 7 days ahead: 15 March
        QCOMPARE(c.value(0).queued, 0);
        QCOMPARE(c.value(0).reasons.value(ReminderOutcome::NoStudioName), 4);
        ReminderSender::setStudioName(QStringLiteral("光影"));
    }

private:
    // 15 March birthdays of the two couples of the studio and `extra` more people.
    void fillBigDay(int extra)
    {
        fillStudio();
        QList<QVariantList> rows;
        for (int i = 0; i < extra; ++i)
            rows << QVariantList{QStringLiteral("B%1").arg(i / 2), QStringLiteral("客户%1").arg(i), i % 2 ? "女" : "男",
                                 QStringLiteral("1990-03-15 00:00:00"), QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'))};
        Database::con1().insertRows("T_Customer", {"Cstm_ID", "Cstm_Name", "Cstm_Sex", "Cstm_Birthday", "Cstm_MobilePhone"}, rows);
    }

    // Each person due has one ledger row, and each queued one exactly one
    // queue row, which is that row's.
    void checkOnePerPerson(int queuedPeople)
    {
        QCOMPARE(count("select count(*) from sms"), queuedPeople);
        QCOMPARE(count("select count(distinct Telephone) from sms"), queuedPeople);
        QCOMPARE(count("select count(*) from T_ReminderSent where Rmsn_State=0"), queuedPeople);
        QCOMPARE(count("select count(*) from T_ReminderSent l inner join sms s on s.Sn=l.Sn"), queuedPeople);
        QCOMPARE(count("select count(*) from (select Psnl_ID from T_ReminderSent group by Psnl_ID having count(*)>1) t"), 0);
    }
};

QTEST_MAIN(TestReminderSender)
#include "tst_remindersender.moc"
