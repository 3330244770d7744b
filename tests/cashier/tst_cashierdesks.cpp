// Several desks taking money for the same owed rows at once, and a desk
// killed in the middle of payments: afterwards every row's paid amount is the
// sum of its receipts, paid + balance is the amount to pay, and no row owes
// less than nothing.
#include "Cashier.h"
#include "MoneyFixture.h"
#include "TestDb.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

using namespace MoneyFixture;

namespace {

QString locationOf(const Database &db)
{
    const DbSettings &s = db.settings();
    if (s.engine == DbSettings::Engine::Sqlite)
        return s.database;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(s.user, s.host).arg(s.port).arg(s.database);
}

// Owed rows of a few customers, each with points enough for every redemption:
// small rows the desks pay off early (and are then refused), large ones they keep paying.
QList<qint64> layOut()
{
    QList<qint64> rows;
    for (int c = 0; c < 3; ++c) {
        const QString card = QStringLiteral("C%1").arg(c);
        givePoints(card, 1000000);
        rows << owe(card, QStringLiteral("D%1S").arg(c), QStringLiteral("全家福"), 5);
        rows << owe(card, QStringLiteral("D%1L").arg(c), QStringLiteral("全家福"), 3000);
    }
    return rows;
}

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
    void fourDesksPayTheSameRows();
    void killedDesk_data() { TestDb::addEngineRows(); }
    void killedDesk();
};

void TestCashierDesks::fourDesksPayTheSameRows()
{
    LUMENTA_REQUIRE_ENGINE(QStringLiteral("postgres"));
    Database &db = TestDb::openFresh(QStringLiteral("postgres"));
    const QList<qint64> rows = layOut();

    // Four desks, four connections, for a bounded time.
    QList<QProcess *> desks;
    for (int i = 0; i < 4; ++i) {
        auto *p = new QProcess(this);
        p->start(QStringLiteral(CASHIER_CLIENT), {locationOf(db), QStringLiteral("3000"), QString::number(i + 1)});
        desks << p;
    }
    int written = 0, receipts = 0;
    for (QProcess *p : desks) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitCode(), 0);
        const QStringList lines = QString::fromLatin1(p->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty() && lines.last().startsWith(QStringLiteral("done ")));
        written += lines.last().section(QLatin1Char(' '), 1, 1).toInt();
        receipts += lines.last().section(QLatin1Char(' '), 2, 2).toInt();
        delete p;
    }
    QVERIFY2(written > 20, "the desks wrote too little to have met each other");
    checkRows(rows, "after four desks");
    // No payment lost and none written twice: exactly the receipts the desks were told were written.
    QCOMPARE(receiptCount(), receipts);
    Money::Cents left = 0;
    for (qint64 id : rows)
        left += row(id).balance;
    qInfo("%d payments by four desks, %s of 9015 still owed", written, qPrintable(Money::text(left)));
}

void TestCashierDesks::killedDesk()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    const QList<qint64> rows = layOut();
    const QString location = locationOf(db);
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
