// The desk and a server that restarts, a desk that freezes, a desk whose
// clock is wrong. These run on a PostgreSQL server of their own, started
// with fsync and synchronous commit on, so that a commit the server
// acknowledged survives even an immediate restart and a lost one can be told
// from a sound one.
#include "Database.h"
#include "ServerLink.h"
#include "TestDb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class tst_Reconnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void savesSurviveRestart_data();
    void savesSurviveRestart();
    void idleDeskSavesRightAfterRestart_data();
    void idleDeskSavesRightAfterRestart();
    void paymentsDuringRestartAreWholeAndKnown_data();
    void paymentsDuringRestartAreWholeAndKnown();
    void lostCommitAnswerIsLookedUpByKey();
    void backgroundReconnectSignalsRestored();
    void frozenDeskIsToldAndEnded();
    void clockFollowsServer();

private:
    void restart(const QString &mode);
    QProcess *startRestart(const QString &mode);
    int count(const QString &sql, const SqlParams &params = {});

    QString m_dir;
    QString m_url;
    bool m_started = false;
};

namespace {

QString script()
{
    return QStringLiteral(PG_TEST_SERVER_SCRIPT);
}

// A port nothing listens on now, for the test's own server.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// One save of a desk: a customer row.
void saveCustomer(const QString &card)
{
    Database::con1().exec(QStringLiteral("insert into T_Customer (Cstm_ID,Cstm_Name) values (:c,'重连测试')"), {{"c", card}});
}

} // namespace

void tst_Reconnect::initTestCase()
{
    LUMENTA_REQUIRE_ENGINE(QStringLiteral("postgres"));
    m_dir = QStringLiteral("/tmp/lumenta-pgr-%1").arg(QCoreApplication::applicationPid());
    QProcess p;
    p.start(QStringLiteral("bash"), {script(), QStringLiteral("start"), m_dir, QString::number(freePort()), QStringLiteral("durable")});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    m_url = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    QVERIFY(!m_url.isEmpty());
    m_started = true;
    Database::open(DbSettings::fromLocation(m_url));
}

void tst_Reconnect::cleanupTestCase()
{
    ServerLink::setDeskClock(nullptr);
    Database::close();
    if (m_started)
        QProcess::execute(QStringLiteral("bash"), {script(), QStringLiteral("stop"), m_dir});
}

void tst_Reconnect::init()
{
    if (!Database::isOpen())
        Database::open(DbSettings::fromLocation(m_url));
    QVERIFY(ServerLink::reconnectNow());
}

QProcess *tst_Reconnect::startRestart(const QString &mode)
{
    auto *p = new QProcess(this);
    p->start(QStringLiteral("bash"), {script(), QStringLiteral("restart"), m_dir, mode});
    return p;
}

void tst_Reconnect::restart(const QString &mode)
{
    QProcess *p = startRestart(mode);
    QVERIFY(p->waitForFinished(120000));
    QCOMPARE(p->exitCode(), 0);
    delete p;
}

int tst_Reconnect::count(const QString &sql, const SqlParams &params)
{
    // Asked until the server answers (it may still be coming back).
    QElapsedTimer t;
    t.start();
    for (;;) {
        try {
            return Database::con1().value(sql, params).toInt();
        } catch (const ConnectionLost &) {
            if (t.elapsed() > 30000)
                throw;
            QTest::qWait(100);
        }
    }
}

void tst_Reconnect::savesSurviveRestart_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("fast") << QStringLiteral("fast");
    QTest::newRow("immediate") << QStringLiteral("immediate");
}

// A desk saving every few milliseconds through a restart: every save it was
// told succeeded is in the database, every other one failed with the one
// plain message, and it saves again soon after the server is back.
void tst_Reconnect::savesSurviveRestart()
{
    QFETCH(QString, mode);
    const QString run = QStringLiteral("R%1%2-").arg(mode.left(1)).arg(QDateTime::currentMSecsSinceEpoch());
    QStringList acknowledged;
    int lost = 0;
    QStringList otherErrors;
    QProcess *restarting = nullptr;
    QElapsedTimer clock;
    clock.start();
    qint64 backAt = -1, firstSaveAfter = -1;
    for (int n = 0; clock.elapsed() < 60000; ++n) {
        if (n == 20)
            restarting = startRestart(mode);
        const QString card = run + QString::number(n);
        try {
            saveCustomer(card);
            acknowledged << card;
            if (backAt >= 0 && firstSaveAfter < 0)
                firstSaveAfter = clock.elapsed();
        } catch (const ConnectionLost &e) {
            QCOMPARE(e.message(), QStringLiteral("与数据库服务器的连接已中断，正在重新连接…"));
            ++lost;
        } catch (const DbError &e) {
            otherErrors << e.message();
        }
        if (restarting && backAt < 0 && restarting->state() == QProcess::NotRunning) {
            QCOMPARE(restarting->exitCode(), 0);
            backAt = clock.elapsed();
        }
        if (firstSaveAfter >= 0 && n > 40)
            break;
        QTest::qWait(10);
    }
    delete restarting;
    QVERIFY2(otherErrors.isEmpty(), qPrintable(otherErrors.join(QLatin1Char('\n'))));
    QVERIFY2(backAt >= 0, "the restart did not finish");
    QVERIFY2(firstSaveAfter >= 0, "no save worked after the restart");
    QVERIFY2(firstSaveAfter - backAt < 5000, qPrintable(QStringLiteral("%1 ms").arg(firstSaveAfter - backAt)));
    // Every acknowledged save is there. (A save whose answer was lost may be
    // there too: it was not acknowledged, and is not repeated.)
    for (const QString &card : std::as_const(acknowledged))
        QVERIFY2(count(QStringLiteral("select count(*) from T_Customer where Cstm_ID=:c"), {{"c", card}}) == 1, qPrintable(card));
    QVERIFY(count(QStringLiteral("select count(*) from T_Customer where Cstm_ID like :r"), {{"r", run + QLatin1Char('%')}})
            <= acknowledged.size() + lost);
    qInfo("%s: %d saves acknowledged, %d failed with the lost connection, back %lld ms after the server",
          qPrintable(mode), int(acknowledged.size()), lost, firstSaveAfter - backAt);
}

void tst_Reconnect::idleDeskSavesRightAfterRestart_data()
{
    savesSurviveRestart_data();
}

// A desk that was idle over the restart: its next save works, with no
// error at all (the closed connection is found and reopened before it).
void tst_Reconnect::idleDeskSavesRightAfterRestart()
{
    QFETCH(QString, mode);
    saveCustomer(QStringLiteral("IDLE-%1-before-%2").arg(mode).arg(QDateTime::currentMSecsSinceEpoch()));
    restart(mode);
    QElapsedTimer t;
    t.start();
    saveCustomer(QStringLiteral("IDLE-%1-after-%2").arg(mode).arg(QDateTime::currentMSecsSinceEpoch()));
    QVERIFY(t.elapsed() < 2000);
    QVERIFY(!ServerLink::isLost());
}

void tst_Reconnect::paymentsDuringRestartAreWholeAndKnown_data()
{
    savesSurviveRestart_data();
}

// Orders with their receipts, each one transaction under a commit key,
// through a restart: nothing is half written (an order without its receipt),
// every acknowledged one is there, and one whose commit answer was lost is
// found or not found by its key, and that matches the database.
void tst_Reconnect::paymentsDuringRestartAreWholeAndKnown()
{
    QFETCH(QString, mode);
    Database &db = Database::con1();
    const QString run = QStringLiteral("P%1%2-").arg(mode.left(1)).arg(QDateTime::currentMSecsSinceEpoch());
    QStringList written, notWritten;
    QProcess *restarting = nullptr;
    QElapsedTimer clock;
    clock.start();
    bool back = false;
    int afterBack = 0;
    for (int n = 0; clock.elapsed() < 60000 && afterBack < 10; ++n) {
        if (n == 10)
            restarting = startRestart(mode);
        const QString id = run + QString::number(n);
        const QString key = ServerLink::newCommitKey();
        try {
            db.transaction([&] {
                ServerLink::recordCommitKey(key);
                db.exec(QStringLiteral("insert into T_Order (Oder_ID,Cstm_ID,Oder_MoneyFact) values (:id,'RC',100)"), {{"id", id}});
                db.exec(QStringLiteral("insert into T_ChargeTotal (Chtl_Log,Cstm_ID,Oder_ID,Chtl_MoneyFact,Chtl_Sign) values (:id,'RC',:id,100,0)"),
                        {{"id", id}});
            });
            written << id;
            if (back)
                ++afterBack;
        } catch (const ConnectionLost &e) {
            if (e.commitUnknown()) {
                std::optional<bool> known;
                QElapsedTimer wait;
                wait.start();
                while (!(known = ServerLink::wasCommitted(key)) && wait.elapsed() < 30000)
                    QTest::qWait(100);
                QVERIFY2(known.has_value(), "the lost commit could not be looked up");
                (*known ? written : notWritten) << id;
            } else {
                notWritten << id;
            }
        } catch (const DbError &e) {
            QFAIL(qPrintable(QStringLiteral("%1 [%2]").arg(e.message(), e.statement())));
        }
        if (restarting && !back && restarting->state() == QProcess::NotRunning)
            back = true;
        QTest::qWait(5);
    }
    delete restarting;
    QVERIFY(back);
    QVERIFY(afterBack >= 10);
    for (const QString &id : std::as_const(written))
        QVERIFY2(count(QStringLiteral("select count(*) from T_Order where Oder_ID=:id"), {{"id", id}}) == 1, qPrintable(id));
    for (const QString &id : std::as_const(notWritten))
        QVERIFY2(count(QStringLiteral("select count(*) from T_Order where Oder_ID=:id"), {{"id", id}}) == 0, qPrintable(id));
    // Nothing half: each order has its one receipt.
    QCOMPARE(count(QStringLiteral("select count(*) from T_ChargeTotal where Oder_ID like :r"), {{"r", run + QLatin1Char('%')}}),
             count(QStringLiteral("select count(*) from T_Order where Oder_ID like :r"), {{"r", run + QLatin1Char('%')}}));
}

// The server ends the session between the last statement and COMMIT: the
// desk learns the outcome is unknown, and the key says it was not written
// (and stays not written: the lookup wrote the key itself).
void tst_Reconnect::lostCommitAnswerIsLookedUpByKey()
{
    Database &db = Database::con1();
    const QString id = QStringLiteral("LOST-%1").arg(QDateTime::currentMSecsSinceEpoch());
    const QString key = ServerLink::newCommitKey();
    const int pid = db.value(QStringLiteral("select pg_backend_pid()")).toInt();
    bool unknown = false;
    try {
        db.transaction([&] {
            ServerLink::recordCommitKey(key);
            db.exec(QStringLiteral("insert into T_Order (Oder_ID,Cstm_ID) values (:id,'LC')"), {{"id", id}});
            // Another session ends this one before it commits.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("killer"));
            const DbSettings s = DbSettings::fromLocation(m_url);
            other.setHostName(s.host);
            other.setPort(s.port);
            other.setUserName(s.user);
            other.setDatabaseName(s.database);
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid)));
            other.close();
        });
        QSqlDatabase::removeDatabase(QStringLiteral("killer"));
    } catch (const ConnectionLost &e) {
        QSqlDatabase::removeDatabase(QStringLiteral("killer"));
        unknown = e.commitUnknown();
    }
    QVERIFY(unknown);
    QCOMPARE(ServerLink::wasCommitted(key), std::optional<bool>(false));
    QCOMPARE(count(QStringLiteral("select count(*) from T_Order where Oder_ID=:id"), {{"id", id}}), 0);

    // A transaction that did commit is found by its key.
    const QString done = ServerLink::newCommitKey();
    db.transaction([&] { ServerLink::recordCommitKey(done); });
    QCOMPARE(ServerLink::wasCommitted(done), std::optional<bool>(true));
}

// With an event loop, the link finds a connection the server closed while
// the desk was idle and reopens it by itself, saying so.
void tst_Reconnect::backgroundReconnectSignalsRestored()
{
    // What earlier cases left queued is delivered first.
    QTest::qWait(100);
    QSignalSpy lost(&ServerLink::instance(), &ServerLink::lost);
    QSignalSpy restored(&ServerLink::instance(), &ServerLink::restored);
    QSignalSpy status(&ServerLink::instance(), &ServerLink::statusChanged);
    restart(QStringLiteral("fast"));
    QTRY_VERIFY_WITH_TIMEOUT(restored.count() >= 1, 15000);
    QVERIFY(lost.count() >= 1);
    QVERIFY(!ServerLink::isLost());
    QVERIFY(!status.isEmpty());
    QVERIFY(status.last().at(0).toString().isEmpty()); // the status bar clears once back
    saveCustomer(QStringLiteral("BG-%1").arg(QDateTime::currentMSecsSinceEpoch()));
}

// A desk that froze (a laptop asleep) inside a transaction holding a row:
// another desk wanting the row is told within seconds, and the server ends
// the frozen session within a minute, freeing the row.
void tst_Reconnect::frozenDeskIsToldAndEnded()
{
    Database &db = Database::con1();
    const QString id = QStringLiteral("FROZEN-%1").arg(QDateTime::currentMSecsSinceEpoch());
    db.exec(QStringLiteral("insert into T_Order (Oder_ID,Cstm_ID) values (:id,'FZ')"), {{"id", id}});
    QProcess desk;
    desk.start(QStringLiteral(BACKUP_DESK), {m_url, QStringLiteral("lock"), id});
    QVERIFY(desk.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += desk.readAllStandardOutput()).contains("locked") || desk.state() != QProcess::Running, 20000);
    QVERIFY2(desk.state() == QProcess::Running, desk.readAllStandardError().constData());
    ::kill(pid_t(desk.processId()), SIGSTOP);

    QElapsedTimer t;
    t.start();
    bool told = false;
    try {
        db.transaction([&] {
            db.lockRows(QStringLiteral("T_Order"), QStringLiteral("Oder_ID"), QStringLiteral("Oder_ID=:id"), {{"id", id}});
        });
    } catch (const RowBusy &e) {
        told = e.message() == QStringLiteral("该记录正被其他工作站使用，请稍后再试");
    }
    QVERIFY(told);
    QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));

    // The frozen session is ended by the server; the row is free again.
    bool freed = false;
    while (!freed && t.elapsed() < 60000) {
        try {
            db.transaction([&] {
                db.lockRows(QStringLiteral("T_Order"), QStringLiteral("Oder_ID"), QStringLiteral("Oder_ID=:id"), {{"id", id}});
            });
            freed = true;
        } catch (const RowBusy &) {
        }
    }
    QVERIFY2(freed, "the frozen desk's session still holds the row after a minute");
    ::kill(pid_t(desk.processId()), SIGKILL);
    ::kill(pid_t(desk.processId()), SIGCONT);
    desk.waitForFinished();
}

// A desk whose clock is a day behind records the server's time, and is told
// at login with both times.
void tst_Reconnect::clockFollowsServer()
{
    const qint64 day = 24 * 3600;
    ServerLink::setDeskClock([] { return QDateTime::currentDateTime().addDays(-1); });
    Database::close();
    Database::open(DbSettings::fromLocation(m_url));
    const QDateTime server = Database::con1().value(QStringLiteral("select localtimestamp")).toDateTime();
    QVERIFY(qAbs(ServerLink::clockOffsetSeconds() - day) < 5);
    QVERIFY(qAbs(ServerLink::now().secsTo(server)) < 5);
    const QString warning = ServerLink::clockWarning();
    QVERIFY(warning.contains(QDateTime::currentDateTime().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"))));
    QVERIFY(warning.contains(server.toString(QStringLiteral("yyyy-MM-dd"))));

    // A desk whose clock agrees with the server's is not bothered.
    ServerLink::setDeskClock(nullptr);
    Database::close();
    Database::open(DbSettings::fromLocation(m_url));
    QVERIFY(ServerLink::clockWarning().isEmpty());
    QVERIFY(qAbs(ServerLink::clockOffsetSeconds()) < 5);
}

QTEST_GUILESS_MAIN(tst_Reconnect)
#include "tst_reconnect.moc"
