// The frame the analysis windows share: periods and months, runs on their own
// read-only connection off the window thread (progress, cancel, failures),
// scratch tables private to a run, and the year of business the benchmarks seed.
#include "AnalysisFrame.h"
#include "ReaderConnection.h"
#include "RecordingUiServices.h"
#include "TestDb.h"
#include "admin/BusinessData.h"
#include "admin/StudioData.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>

class TestAnalysisFrame : public QObject
{
    Q_OBJECT

private slots:
    void typedMonth_data();
    void typedMonth();
    void periodDays();

    void runReadsOffTheWindowThread_data() { TestDb::addEngineRows(); }
    void runReadsOffTheWindowThread();
    void runCannotWriteTheStudio_data() { TestDb::addEngineRows(); }
    void runCannotWriteTheStudio();
    void cancelStopsTheRun_data() { TestDb::addEngineRows(); }
    void cancelStopsTheRun();
    void readerIsKeptUntilTheStudioCloses_data() { TestDb::addEngineRows(); }
    void readerIsKeptUntilTheStudioCloses();
    void scratchTablesArePrivateToARun_data() { TestDb::addEngineRows(); }
    void scratchTablesArePrivateToARun();

    void yearOfBusiness_data() { TestDb::addEngineRows(); }
    void yearOfBusiness();
};

void TestAnalysisFrame::typedMonth_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("lastDay");
    QTest::newRow("june") << "2012" << "6" << true << "2012-6" << "2012-5" << "2012-06-30";
    QTest::newRow("june typed 06") << "2012" << "06" << true << "2012-06" << "2012-5" << "2012-06-30";
    QTest::newRow("january against december") << "2012" << "1" << true << "2012-1" << "2011-12" << "2012-01-31";
    QTest::newRow("leap february") << "2012" << "2" << true << "2012-2" << "2012-1" << "2012-02-29";
    QTest::newRow("month 13") << "2012" << "13" << false << "" << "" << "";
    QTest::newRow("month 0") << "2012" << "0" << false << "" << "" << "";
    QTest::newRow("no month") << "2012" << "" << false << "" << "" << "";
    QTest::newRow("no year") << "" << "6" << false << "" << "" << "";
    QTest::newRow("sign only") << "2012" << "-" << false << "" << "" << "";
}

void TestAnalysisFrame::typedMonth()
{
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(bool, valid);
    const auto m = AnalysisMonth::typed(year, month);
    QCOMPARE(m.has_value(), valid);
    if (!valid)
        return;
    QTEST(m->text(), "text");
    QTEST(m->previous().text(), "previous");
    QCOMPARE(m->period().fromBound(), QStringLiteral("%1-%2-01 00:00:00").arg(m->year).arg(m->month, 2, 10, QLatin1Char('0')));
    QFETCH(QString, lastDay);
    QCOMPARE(m->period().toBound(), lastDay + QStringLiteral(" 23:59:59"));
}

void TestAnalysisFrame::periodDays()
{
    const QDate d(2012, 6, 1);
    QCOMPARE(AnalysisPeriod({d, d}).days(), QList<QDate>{d});
    QCOMPARE(AnalysisPeriod({d, d}).fromBound(), QStringLiteral("2012-06-01 00:00:00"));
    QCOMPARE(AnalysisPeriod({d, d}).toBound(), QStringLiteral("2012-06-01 23:59:59"));
    QCOMPARE(AnalysisPeriod({d, d.addDays(-1)}).days().size(), 0);
    QCOMPARE(AnalysisPeriod({QDate(2011, 12, 30), QDate(2012, 1, 2)}).days().size(), 4);
}

// A run reads on its own connection while the window thread keeps turning:
// a timer of the window thread fires all along, progress arrives in order.
void TestAnalysisFrame::runReadsOffTheWindowThread()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openDemo(engine);
    const int orders = Database::con1().value("select count(*) from T_Order").toInt();

    std::atomic<Qt::HANDLE> workThread{nullptr};
    int seen = -1;
    AnalysisRun run([&](AnalysisContext &ctx) {
        workThread = QThread::currentThreadId();
        for (int i = 0; i < 20; ++i) {
            ctx.step(i, 20);
            QThread::msleep(10);
        }
        seen = ctx.db().value("select count(*) from T_Order").toInt();
    });
    QList<int> progress;
    connect(&run, &AnalysisRun::progressed, this, [&](int done, int) { progress << done; });
    QSignalSpy completed(&run, &AnalysisRun::completed);
    QSignalSpy ended(&run, &AnalysisRun::ended);
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
    tick.start(10);
    run.start();
    QVERIFY(run.isRunning());
    QVERIFY(ended.wait(10000));
    QCOMPARE(completed.count(), 1);
    QVERIFY(!run.isRunning());
    QCOMPARE(seen, orders);
    QVERIFY(workThread.load() != QThread::currentThreadId());
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QVERIFY(!progress.isEmpty());
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
}

// The studio's tables are never written by an analysis: a write on the
// run's connection fails, and the failure reaches the window as one.
void TestAnalysisFrame::runCannotWriteTheStudio()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openDemo(engine);
    const int before = Database::con1().value("select count(*) from mbsd").toInt();
    AnalysisRun run([](AnalysisContext &ctx) {
        ctx.db().exec("insert into mbsd (ygbh,ygxm,yf) values (:a,:b,:c)", {{"a", "001"}, {"b", "周经理"}, {"c", "2012-6"}});
    });
    QSignalSpy failed(&run, &AnalysisRun::failed);
    QSignalSpy ended(&run, &AnalysisRun::ended);
    run.start();
    QVERIFY(ended.wait(10000));
    QCOMPARE(failed.count(), 1);
    QVERIFY(!failed.first().at(0).toString().isEmpty());
    QCOMPARE(Database::con1().value("select count(*) from mbsd").toInt(), before);
}

// Runs without scratch tables share one reader connection, kept open from
// one run to the next; each still reads what con1 has written since, and
// closing the studio closes the kept connection with it (on the embedded
// file nothing keeps the write-ahead log, which the next start would take
// for an unclean exit).
void TestAnalysisFrame::readerIsKeptUntilTheStudioCloses()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openDemo(engine);
    auto runCounting = [](int *targets) {
        QString connection;
        AnalysisRun run([&](AnalysisContext &ctx) {
            connection = ReaderConnection::threadConnection();
            *targets = ctx.db().value("select count(*) from mbsd").toInt();
        });
        QSignalSpy completed(&run, &AnalysisRun::completed);
        run.start();
        return completed.wait(10000) ? connection : QString();
    };
    int targets = -1;
    const QString first = runCounting(&targets);
    QVERIFY(!first.isEmpty());
    const int before = targets;
    Database::con1().exec("insert into mbsd (ygbh,ygxm,yf) values (:a,:b,:c)", {{"a", "001"}, {"b", "周经理"}, {"c", "2012-6"}});
    QCOMPARE(runCounting(&targets), first);
    QCOMPARE(targets, before + 1);

    // A kept connection the server dropped meanwhile is opened anew.
    if (engine == QLatin1String("postgres")) {
        Database::con1().value("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                               "where datname=current_database() and pid<>pg_backend_pid()");
        const QString reopened = runCounting(&targets);
        QVERIFY(!reopened.isEmpty());
        QVERIFY(reopened != first);
        QCOMPARE(targets, before + 1);
    }

    const QString file = Database::con1().settings().database;
    Database::close();
    if (engine == QLatin1String("sqlite"))
        QVERIFY2(!QFile::exists(file + "-wal"), qPrintable(file));
    TestDb::openDemo(engine);
    const QString again = runCounting(&targets);
    QVERIFY(!again.isEmpty());
    QVERIFY(again != first);
    QCOMPARE(targets, before);
}

// 取消 ends the run at its next step: no completion, the window can start again.
void TestAnalysisFrame::cancelStopsTheRun()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openDemo(engine);
    std::atomic_int steps{0};
    AnalysisRun run([&](AnalysisContext &ctx) {
        for (int i = 0; i < 100000; ++i) {
            ctx.step(i, 100000);
            ++steps;
            QThread::msleep(1);
        }
    });
    QSignalSpy completed(&run, &AnalysisRun::completed);
    QSignalSpy cancelled(&run, &AnalysisRun::cancelled);
    QSignalSpy ended(&run, &AnalysisRun::ended);
    run.start();
    QTRY_VERIFY(steps.load() > 3);
    run.cancel();
    QVERIFY(ended.wait(10000));
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(completed.count(), 0);
    QVERIFY(steps.load() < 100000);
}

// Two desks run the service view at once: each run fills and reads its own
// T_LSYJ, neither sees the other's rows, and the shared table stays as it was.
void TestAnalysisFrame::scratchTablesArePrivateToARun()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openDemo(engine);
    std::atomic_int filled{0};
    QStringList names[2];
    auto work = [&](int desk) {
        return [&, desk](AnalysisContext &ctx) {
            ctx.db().exec("delete from T_LSYJ");
            for (int i = 0; i < 3; ++i)
                ctx.db().exec("insert into T_LSYJ(LS_datetime,LS_name,LS_Dmoney,LS_Jmoney,LS_remark) values(:a,:b,:c,:d,:e)",
                              {{"a", QDate(2012, 6, 1 + i)}, {"b", QStringLiteral("客户%1-%2").arg(desk).arg(i)}, {"c", 1000.0},
                               {"d", 0.0}, {"e", " 选片"}});
            ++filled;
            // Both have written before either reads.
            for (int wait = 0; filled.load() < 2 && wait < 1000; ++wait)
                QThread::msleep(5);
            QSqlQuery q = ctx.db().query("select LS_name from T_LSYJ");
            while (q.next())
                names[desk] << q.value(0).toString();
        };
    };
    AnalysisRun first(work(0), {QStringLiteral("T_LSYJ"), QStringLiteral("T_WZYJ")});
    AnalysisRun second(work(1), {QStringLiteral("T_LSYJ"), QStringLiteral("T_WZYJ")});
    QSignalSpy firstEnded(&first, &AnalysisRun::ended), secondEnded(&second, &AnalysisRun::ended);
    QSignalSpy firstDone(&first, &AnalysisRun::completed), secondDone(&second, &AnalysisRun::completed);
    first.start();
    second.start();
    QVERIFY(firstEnded.count() || firstEnded.wait(10000));
    QVERIFY(secondEnded.count() || secondEnded.wait(10000));
    QCOMPARE(firstDone.count(), 1);
    QCOMPARE(secondDone.count(), 1);
    names[0].sort();
    names[1].sort();
    QCOMPARE(names[0], (QStringList{"客户0-0", "客户0-1", "客户0-2"}));
    QCOMPARE(names[1], (QStringList{"客户1-0", "客户1-1", "客户1-2"}));
    QCOMPARE(Database::con1().value("select count(*) from T_LSYJ").toInt(), 0);
}

// The benchmarks' year of business: proportional to the customers, inside
// the year, the same rows every time, staff in every role.
void TestAnalysisFrame::yearOfBusiness()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    StudioData::seed(db, 400);
    const int before = db.value("select count(*) from T_Order").toInt();
    const BusinessData::Figures f = BusinessData::seedYear(db, 2025);
    QCOMPARE(f.orders, 50); // one a year for every eight customers
    QCOMPARE(db.value("select count(*) from T_Order").toInt(), before + 50);
    QCOMPARE(db.value("select count(*) from T_Order where Oder_RegDate between :a and :b",
                      {{"a", QStringLiteral("2025-01-01 00:00:00")}, {"b", QStringLiteral("2025-12-31 23:59:59")}})
                 .toInt(),
             50);
    QCOMPARE(f.scheduleEntries, 300);
    QCOMPARE(db.value("select count(*) from T_RemindData where Oder_ID like 'B2025%'").toInt(), 300);
    QVERIFY(f.receipts >= 100);
    QVERIFY(f.otherConsumption > 0);
    QCOMPARE(db.value("select count(*) from T_Order where Oder_ID like 'B2025%' and Cstm_ID not in (select Cstm_ID from T_Customer)").toInt(), 0);
    QCOMPARE(Analysis::storeFrontEmployees(db).size(), 5);
    QCOMPARE(db.value("select count(*) from mbsd where yf='2025-6'").toInt(), 5);
    const double total = db.value("select sum(Chtl_MoneyFact) from T_ChargeTotal").toDouble();

    // Another database with the same customers gets the same year.
    Database &again = TestDb::openFresh(engine);
    StudioData::seed(again, 400);
    BusinessData::seedYear(again, 2025);
    QCOMPARE(again.value("select sum(Chtl_MoneyFact) from T_ChargeTotal").toDouble(), total);
}

QTEST_MAIN(TestAnalysisFrame)
#include "tst_analysisframe.moc"
