// How many queued rows per second the SMS link hands to a companion program
// that answers at once, with the two-second pace of the send timer set
// aside: the time spent per row in our own code (taking the next queued
// row, the request, the result's update). Run with 10 rows queued, and with
// 100,000 queued behind 50,000 just sent (rows that were queued a moment
// ago and sort before the queued ones, as after a large batch): one row
// should cost about the same either way (goal: the ratio at most 2), since
// the index of queued rows hands out the first one directly.
//
// Usage: bench_smslink [database location] [rows handed per run]
//   location: a SQLite file (default: a temporary one) or
//             postgresql://user@host:port/dbname (its sms table is emptied)
#include "Database.h"
#include "Session.h"
#include "SmsLinkProtocol.h"
#include "SmsPlatformLink.h"
#include "SmsQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void insertQueued(Database &db, int rows, int firstNumber)
{
    const QDateTime now = QDateTime::currentDateTime();
    QList<QVariantList> batch;
    for (int i = 0; i < rows; ++i) {
        batch << QVariantList{QStringLiteral("138%1").arg(firstNumber + i, 8, 10, QLatin1Char('0')),
                              QStringLiteral("您的婚纱照已可取件。"), now, QStringLiteral("0")};
        if (batch.size() == 5000) {
            db.insertRows(QStringLiteral("sms"), {"Telephone", "SmsMatter", "ReceiveTime", "State"}, batch);
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        db.insertRows(QStringLiteral("sms"), {"Telephone", "SmsMatter", "ReceiveTime", "State"}, batch);
}

// `justSent` rows queued and then sent (they sort before the queued ones),
// then `queued` rows waiting.
void fill(Database &db, int queued, int justSent)
{
    db.exec(QStringLiteral("delete from sms"));
    if (justSent > 0) {
        insertQueued(db, justSent, 90000000);
        db.exec(QStringLiteral("update sms set State='1'"));
    }
    insertQueued(db, queued, 0);
    // What the server's autovacuum does after such a change; without it the
    // planner still believes the table is empty.
    if (db.engine() == DbSettings::Engine::Postgres)
        db.exec(QStringLiteral("ANALYZE sms"));
}

// Hands `count` rows through a real link and a peer that answers each request at once.
double rowsPerSecond(int count)
{
    SmsPlatformLink link(0);
    link.sendTimer()->setInterval(0);
    QTcpSocket peer;
    SmsLink::FrameReader reader;
    int answered = 0;
    QEventLoop loop;
    QObject::connect(&peer, &QTcpSocket::readyRead, [&] {
        for (const QString &m : reader.feed(peer.readAll())) {
            const QStringList f = SmsLink::SplitLinkMessage(m, -1);
            if (f.value(0) != SmsLink::codeSend())
                continue;
            peer.write(SmsLink::encodeMessage({SmsLink::codeSend(), f.value(1), f.value(2), QStringLiteral("1")}));
            if (++answered == count)
                loop.quit();
        }
    });
    peer.connectToHost(QHostAddress::LocalHost, link.port());
    peer.waitForConnected(5000);
    while (link.connectionCount() == 0)
        QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    link.armSendTimer();
    loop.exec();
    const qint64 ns = t.nsecsElapsed();
    return count / (double(ns) / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString location = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("bench.db"));
    const int handed = argc > 2 ? std::max(10, atoi(argv[2])) : 2000;
    Database &db = Database::open(DbSettings::fromLocation(location));
    Session::current().smsRouteMode = QStringLiteral("内网");
    std::printf("SMS link, rows handed to a peer that answers at once (%s)\n", qPrintable(db.settings().describe()));
    struct Case
    {
        int queued, justSent;
    };
    double perRowSmall = 0, perRowLarge = 0;
    for (const Case c : {Case{10, 0}, Case{handed, 0}, Case{100000, 50000}}) {
        fill(db, c.queued, c.justSent);
        // What each tick reads: the next queued row, with the queue as it is.
        const int reads = 2000;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < reads; ++i)
            SmsQueue::nextQueued();
        const double readUs = double(t.nsecsElapsed()) / 1e3 / reads;
        const int n = std::min(handed, c.queued);
        const double rate = rowsPerSecond(n);
        const double perRow = 1e6 / rate;
        std::printf("  %6d queued, %5d just sent: next-row read %6.1f us; %5d rows handed, %6.0f rows/s, %7.1f us per row\n",
                    c.queued, c.justSent, readUs, n, rate, perRow);
        if (c.queued == 10)
            perRowSmall = perRow;
        if (c.justSent > 0)
            perRowLarge = perRow;
    }
    std::printf("  per row, 100000 queued behind 50000 just sent / 10 queued: %.2f (goal: at most 2)\n",
                perRowLarge / perRowSmall);
    Database::close();
    return 0;
}
