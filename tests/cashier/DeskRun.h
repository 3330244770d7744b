#pragma once

// Several cashier desks (cashier_client processes, each with its own
// connection) taking money for the same owed rows at once, and what the
// money looks like afterwards. The desks test and the cashier bench share it.
#include "Cashier.h"
#include "Database.h"
#include "MoneyFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <memory>

namespace DeskRun {

// Owed rows of a few customers, each with points enough for every redemption:
// small rows the desks pay off early (and are then refused), large ones they keep paying.
inline QList<qint64> layOut()
{
    QList<qint64> rows;
    for (int c = 0; c < 3; ++c) {
        const QString card = QStringLiteral("C%1").arg(c);
        MoneyFixture::givePoints(card, 1000000);
        rows << MoneyFixture::owe(card, QStringLiteral("D%1S").arg(c), QStringLiteral("全家福"), 5);
        rows << MoneyFixture::owe(card, QStringLiteral("D%1L").arg(c), QStringLiteral("全家福"), 3000);
    }
    return rows;
}

// Where a second process finds the open database.
inline QString locationOf(const Database &db)
{
    const DbSettings &s = db.settings();
    if (s.engine == DbSettings::Engine::Sqlite)
        return s.database;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(s.user, s.host).arg(s.port).arg(s.database);
}

// What the desks said they did, summed.
struct Counts
{
    int desks = 0, finished = 0;
    int written = 0, receipts = 0, refused = 0, busy = 0, deadlocks = 0, other = 0;
};

// Runs `desks` desks for `milliseconds` against the database at `location`
// and sums their final lines. A desk that did not finish is not counted.
inline Counts run(const QString &client, const QString &location, int desks, qint64 milliseconds)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < desks; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(client, {location, QString::number(milliseconds), QString::number(i + 1)});
        processes.push_back(std::move(p));
    }
    Counts c;
    c.desks = desks;
    for (auto &p : processes) {
        if (!p->waitForFinished(int(milliseconds) + 120000) || p->exitCode() != 0)
            continue;
        const QStringList lines = QString::fromLatin1(p->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.isEmpty() || !lines.last().startsWith(QStringLiteral("done ")))
            continue;
        const QStringList n = lines.last().split(QLatin1Char(' '));
        if (n.size() < 7)
            continue;
        ++c.finished;
        c.written += n.at(1).toInt();
        c.receipts += n.at(2).toInt();
        c.refused += n.at(3).toInt();
        c.busy += n.at(4).toInt();
        c.deadlocks += n.at(5).toInt();
        c.other += n.at(6).toInt();
    }
    return c;
}

// The money afterwards, read from the database (con1).
struct Books
{
    int rows = 0;
    int unbalanced = 0;       // paid is not the sum of the row's receipts, or paid + balance is not the amount to pay
    int overpaid = 0;         // a balance below nothing
    int receipts = 0;         // receipts written
    int pointsFromNothing = 0; // cards whose points grew, or whose redemptions have no receipt
    int depositsRefundedTwice = 0;
    QStringList why;
};

inline Books check(const QList<qint64> &rows)
{
    Database &db = Database::con1();
    Books b;
    for (qint64 id : rows) {
        ++b.rows;
        QString why;
        if (!MoneyFixture::balanced(id, &why)) {
            ++b.unbalanced;
            b.why << why;
        }
        if (MoneyFixture::row(id).balance < 0)
            ++b.overpaid;
    }
    b.receipts = db.value(QStringLiteral("select count(*) from T_ChargeTotal")).toInt();
    // Points: only the three grants are positive, and every point spent is on a receipt.
    static const QRegularExpression spent(QStringLiteral("^消费积分(\\d+(\\.\\d+)?)$"));
    for (const QString &card : {QStringLiteral("C0"), QStringLiteral("C1"), QStringLiteral("C2")}) {
        const int grants = db.value(QStringLiteral("select count(*) from T_CustomerPoint where Cstm_ID=:c and Cstm_Point>0"), {{"c", card}}).toInt();
        const Money::Cents held = Money::cents(Cashier::points(card).value_or(0));
        Money::Cents onReceipts = 0;
        for (const QSqlRecord &r : db.records(QStringLiteral("select Chtl_Remark from T_ChargeTotal where Cstm_ID=:c"), {{"c", card}})) {
            const auto m = spent.match(r.value(0).toString());
            if (m.hasMatch())
                onReceipts += Money::read(m.captured(1)).value;
        }
        if (grants != 1 || held > Money::Cents(100000000) || Money::Cents(100000000) - held != onReceipts)
            ++b.pointsFromNothing;
    }
    b.depositsRefundedTwice = db.value(QStringLiteral("select count(*) from (select Chtl_RefundOf from T_ChargeTotal "
                                                      "where Chtl_RefundOf is not null group by Chtl_RefundOf having count(*)>1) t"))
                                  .toInt();
    return b;
}

} // namespace DeskRun
