// A cashier desk for the concurrency and kill runs: opens its own connection
// to the studio database and, at machine pace, takes money of every kind
// against the owed rows at random (cash, cash with points, advance deposits
// by points, security deposits and their refunds, paying in full) until its
// time is up (or it is killed).
//
//   cashier_client LOCATION MILLISECONDS SEED
//
// Prints "ready" once connected, then one line per action that wrote
// ("paid"), and at the end
//   "done WRITTEN RECEIPTS REFUSED BUSY DEADLOCKS OTHER"
// where REFUSED counts the rules' refusals (more than is owed, points short,
// already paid), BUSY the refusals because another desk held the database,
// DEADLOCKS the server's deadlock errors and OTHER any other failure.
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
    int written = 0, receipts = 0, refused = 0, busy = 0, deadlocks = 0, other = 0;
    QElapsedTimer clock;
    clock.start();
    while (duration <= 0 || clock.elapsed() < duration) {
        const qint64 row = rows.at(random.bounded(int(rows.size())));
        const QString cents = Money::text(Money::Cents(random.bounded(1, 200)));
        const int kind = random.bounded(100);
        bool ok = false;
        int slips = 1;
        if (kind < 50) {
            ok = cashier.pay(row, PaymentInput{true, cents});
        } else if (kind < 65) {
            ok = cashier.pay(row, PaymentInput{true, cents, true, QStringLiteral("1"), Money::text(Money::Cents(random.bounded(1, 50)))});
            slips = 2;
        } else if (kind < 80) {
            ok = cashier.takeAdvanceDeposit(row, PaymentInput{false, {}, true, QStringLiteral("2"), cents});
        } else if (kind < 88) {
            ok = cashier.takeSecurityDeposit(row, PaymentInput{true, cents});
        } else if (kind < 95) {
            // Give back a deposit of the row (another desk may be giving back the same one).
            qint64 deposit = 0;
            if (const auto owed = Cashier::owedRow(row)) {
                for (const QSqlRecord &r : Cashier::receipts(*owed))
                    if (r.value("Chtl_Remark").toString() == Cashier::itemSecurityDeposit())
                        deposit = r.value("Chtl_ID").toLongLong();
            }
            ok = deposit != 0 && cashier.refundDeposit(row, deposit);
        } else {
            ok = cashier.payInFull(row);
        }
        if (ok) {
            ++written;
            receipts += slips;
            std::printf("paid\n");
            std::fflush(stdout);
        } else {
            const QString why = ui.lastText();
            if (why.contains(QStringLiteral("数据库正被其他电脑或程序占用")))
                ++busy;
            else if (why.contains(QStringLiteral("deadlock"), Qt::CaseInsensitive))
                ++deadlocks;
            else if (ui.last().kind == QStringLiteral("error"))
                ++other;
            else
                ++refused;
        }
        ui.clear();
    }
    std::printf("done %d %d %d %d %d %d\n", written, receipts, refused, busy, deadlocks, other);
    std::fflush(stdout);
    return 0;
}
