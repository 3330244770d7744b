// The internet sender's drain of a large queue against a gateway on
// 127.0.0.1, set against the gateway library's own rate: the same number of
// qxtelSend calls, one after the other, with no queue at all. What the drain
// adds per row is our own work: holding the row on the database's clock,
// the request, and recording the verdict. Goal: the drain within 10% of the
// library's rate.
//
// Usage: bench_netdrain [database location] [rows]
//   location: a SQLite file (default: a temporary one) or
//             postgresql://user@host:port/dbname (its sms table is emptied)
#include "LoopbackServer.h"

#include "Database.h"
#include "NetSmsSender.h"
#include "SmsLinkProtocol.h"
#include "SmsQueue.h"
#include "vantrel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString location = argc > 1 && argv[1][0] ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("bench.db"));
    const int rows = argc > 2 ? std::max(10, atoi(argv[2])) : 10000;
    Database &db = Database::open(DbSettings::fromLocation(location));
    gwtest::LoopbackServer gateway([](gwtest::Connection &c) {
        c.ReadRequest();
        c.Send(gwtest::HttpReply("1"));
    });
    const NetSmsSender::Gateway account{QString::fromStdString(gateway.Url()), QStringLiteral("studio"),
                                        QStringLiteral("pw")};
    const QString text = QStringLiteral("您的婚纱照已可取件，请于本周内到店领取。");
    std::printf("外网 drain of %d rows against a loopback gateway (%s)\n", rows, qPrintable(db.settings().describe()));

    // The library alone.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rows; ++i)
        NetSmsSender::sendThroughGateway(account, QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')), text);
    const double rawPerSecond = rows / (double(t.nsecsElapsed()) / 1e9);

    // The queue drained through the sender.
    db.exec(QStringLiteral("delete from sms"));
    QList<QVariantList> batch;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < rows; ++i) {
        batch << QVariantList{QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')), text, now, QStringLiteral("0")};
        if (batch.size() == 5000) {
            db.insertRows(QStringLiteral("sms"), {"Telephone", "SmsMatter", "ReceiveTime", "State"}, batch);
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        db.insertRows(QStringLiteral("sms"), {"Telephone", "SmsMatter", "ReceiveTime", "State"}, batch);
    t.restart();
    int drained = 0;
    while (NetSmsSender::sendOneNow(account))
        ++drained;
    const double drainPerSecond = drained / (double(t.nsecsElapsed()) / 1e9);
    const int sent = db.value(QStringLiteral("select count(*) from sms where State='1'")).toInt();

    // The database's part alone: each row held and its verdict recorded,
    // with no request in between.
    db.exec(QStringLiteral("update sms set State='0', HoldBy=null, HoldUntil=null"));
    t.restart();
    int recorded = 0;
    for (;;) {
        SmsQueue::Claim::expireHoldsNowAndThen();
        const QString token = SmsQueue::Claim::newToken();
        const auto row = SmsQueue::Claim::takeNext(token, NetSmsSender::holdSeconds());
        if (!row)
            break;
        SmsQueue::Claim::finish(row->sn, token, QStringLiteral("1"));
        ++recorded;
    }
    const double dbPerSecond = recorded / (double(t.nsecsElapsed()) / 1e9);

    std::printf("  library alone: %8.0f sends/s (%6.1f us each)\n", rawPerSecond, 1e6 / rawPerSecond);
    std::printf("  database alone: %7.0f rows/s  (%6.1f us each: the row held, its verdict recorded)\n", dbPerSecond,
                1e6 / dbPerSecond);
    std::printf("  queue drained: %8.0f rows/s  (%6.1f us each), %d of %d rows sent\n", drainPerSecond,
                1e6 / drainPerSecond, sent, rows);
    std::printf("  drain / library: %.2f (goal: at least 0.90)\n", drainPerSecond / rawPerSecond);
    Database::close();
    return sent == rows ? 0 : 1;
}
