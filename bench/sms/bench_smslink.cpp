// How many queued rows per second the SMS link hands to a companion program
// that answers at once, with the two-second pace of the send timer set
// aside: the time spent per row in our own code (reading the next queued
// row, the request, the result's update). Run with 10 and with 100,000 rows
// queued: one row costs the same either way when the link does not read the
// whole queue on each tick.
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

void fill(Database &db, int rows)
{
    db.exec(QStringLiteral("delete from sms"));
    const QDateTime now = QDateTime::currentDateTime();
    QList<QVariantList> batch;
    for (int i = 0; i < rows; ++i) {
        batch << QVariantList{QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("您的婚纱照已可取件。"), now,
                              QStringLiteral("0")};
        if (batch.size() == 5000) {
            db.insertRows(QStringLiteral("sms"), {"Telephone", "SmsMatter", "ReceiveTime", "State"}, batch);
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        db.insertRows(QStringLiteral("sms"), {"Telephone", "SmsMatter", "ReceiveTime", "State"}, batch);
    // Rows already handled, as a studio's table holds them.
    db.exec(QStringLiteral("insert into sms (Telephone,SmsMatter,State) values ('1','x','1')"));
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
    for (const int queued : {10, handed, 100000}) {
        fill(db, queued);
        // What each tick reads: the next queued row, with the queue as it is.
        const int reads = 2000;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < reads; ++i)
            SmsQueue::nextQueued();
        const double readUs = double(t.nsecsElapsed()) / 1e3 / reads;
        const int n = std::min(handed, queued);
        const double rate = rowsPerSecond(n);
        std::printf("  %6d queued: next-row read %6.1f us; %5d rows handed, %6.0f rows/s, %7.1f us per row\n", queued,
                    readUs, n, rate, 1e6 / rate);
    }
    Database::close();
    return 0;
}
