// A cashier desk for the concurrency and kill tests: opens its own connection
// to the studio database and takes small payments of every kind against the
// owed rows, at random, until its time is up (or it is killed).
//
//   cashier_client LOCATION MILLISECONDS SEED
//
// Prints "ready" once connected, then one line per payment written ("paid"),
// and at the end "done WRITTEN RECEIPTS REFUSED".
#include "Cashier.h"
#include "Database.h"
#include "RecordingUiServices.h"
#include "Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: cashier_client LOCATION MILLISECONDS SEED\n");
        return 2;
    }
    const qint64 duration = args.at(2).toLongLong();
    QRandomGenerator random(args.at(3).toUInt());
    Database &db = Database::open(DbSettings::fromLocation(args.at(1)));
    Session::current().operatorId = QStringLiteral("desk") + args.at(3);
    RecordingUiServices ui;

    QList<qint64> rows;
    for (const QSqlRecord &r : db.records(QStringLiteral("select Octl_ID from T_OughtChargeTotal order by Octl_ID")))
        rows << r.value(0).toLongLong();
    std::printf("ready\n");
    std::fflush(stdout);

    Cashier cashier;
    int written = 0, receipts = 0, refused = 0;
    QElapsedTimer clock;
    clock.start();
    while (duration <= 0 || clock.elapsed() < duration) {
        const qint64 row = rows.at(random.bounded(int(rows.size())));
        const QString cents = Money::text(Money::Cents(random.bounded(1, 200)));
        const int kind = random.bounded(100);
        bool ok = false;
        int slips = 1;
        if (kind < 60) {
            ok = cashier.pay(row, PaymentInput{true, cents});
        } else if (kind < 80) {
            ok = cashier.pay(row, PaymentInput{true, cents, true, QStringLiteral("1"), Money::text(Money::Cents(random.bounded(1, 50)))});
            slips = 2;
        } else if (kind < 99) {
            ok = cashier.takeAdvanceDeposit(row, PaymentInput{false, {}, true, QStringLiteral("2"), cents});
        } else {
            ok = cashier.payInFull(row);
        }
        if (ok) {
            ++written;
            receipts += slips;
        } else {
            ++refused;
        }
        if (ok) {
            std::printf("paid\n");
            std::fflush(stdout);
        }
        ui.clear();
    }
    std::printf("done %d %d %d\n", written, receipts, refused);
    std::fflush(stdout);
    return 0;
}
