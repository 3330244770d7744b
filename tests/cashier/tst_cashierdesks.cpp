// Several desks taking money for the same owed rows at once, and a desk
// killed in the middle of payments: afterwards every row's paid amount is the
// sum of its receipts, paid + balance is the amount to pay, and no row owes
// less than nothing.
#include "Cashier.h"
#include "DeskRun.h"
#include "MoneyFixture.h"
#include "TestDb.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

using namespace MoneyFixture;

namespace {

void checkRows(const QList<qint64> &rows, const char *when)
{
    for (qint64 id : rows) {
        QString why;
        QVERIFY2(balanced(id, &why), qPrintable(QString::fromLatin1(when) + QStringLiteral(": ") + why));
        QVERIFY2(row(id).balance >= 0, qPrintable(QStringLiteral("%1: row %2 owes %3").arg(when).arg(id).arg(row(id).balance)));
    }
}

int receiptCount() { return Database::con1().value(QStringLiteral("select count(*) from T_ChargeTotal")).toInt(); }

} // namespace

class TestCashierDesks : public QObject
{
    Q_OBJECT

private slots:
    void fourDesksPayTheSameRows_data() { TestDb::addEngineRows(); }
    void fourDesksPayTheSameRows();
    void killedDesk_data() { TestDb::addEngineRows(); }
    void killedDesk();
};

// Four desks at machine pace for a few seconds (the cashier bench runs them
// for a minute): no payment lost or written twice, no row paid beyond what
// it owes, no points from nothing, no deposit given back twice; on the
// embedded file a desk waits for another's write instead of being refused
// (at most a handful of refusals), and on the server no two desks deadlock.
void TestCashierDesks::fourDesksPayTheSameRows()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    const QList<qint64> rows = DeskRun::layOut();
    const DeskRun::Counts c = DeskRun::run(QStringLiteral(CASHIER_CLIENT), DeskRun::locationOf(db), 4, 4000);
    QCOMPARE(c.finished, 4);
    QVERIFY2(c.written > 20, "the desks wrote too little to have met each other");
    checkRows(rows, "after four desks");
    // No payment lost and none written twice: exactly the receipts the desks were told were written.
    QCOMPARE(receiptCount(), c.receipts);
    const DeskRun::Books b = DeskRun::check(rows);
    QCOMPARE(b.pointsFromNothing, 0);
    QCOMPARE(b.depositsRefundedTwice, 0);
    QCOMPARE(c.deadlocks, 0);
    QCOMPARE(c.other, 0);
    QVERIFY2(c.busy <= 5, qPrintable(QStringLiteral("%1 refusals because another desk wrote").arg(c.busy)));
    qInfo("%d actions by four desks, %d refused by the rules, %d busy, %d deadlocks", c.written, c.refused, c.busy, c.deadlocks);
}

void TestCashierDesks::killedDesk()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    const QList<qint64> rows = DeskRun::layOut();
    const QString location = DeskRun::locationOf(db);
    Database::close(); // the desk has the database to itself while it runs

    QRandomGenerator random(13);
    int kills = 0;
    for (int round = 0; round < 8; ++round) {
        QProcess desk;
        desk.start(QStringLiteral(CASHIER_CLIENT), {location, QStringLiteral("0"), QString::number(100 + round)});
        QVERIFY(desk.waitForReadyRead(60000)); // "ready"
        QTest::qWait(int(random.bounded(20, 300)));
        if (desk.state() == QProcess::Running) {
            desk.kill(); // SIGKILL: no chance to finish the payment in hand
            ++kills;
        }
        QVERIFY(desk.waitForFinished(60000));

        Database::open(DbSettings::fromLocation(location));
        checkRows(rows, qPrintable(QStringLiteral("after kill %1").arg(round)));
        Database::close();
    }
    QVERIFY(kills > 0);
    Database::open(DbSettings::fromLocation(location));
    QVERIFY(receiptCount() > 0);
}

QTEST_MAIN(TestCashierDesks)
#include "tst_cashierdesks.moc"
