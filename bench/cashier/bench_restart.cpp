// The desks and a server restart, on a PostgreSQL server of the bench's own
// (started by scripts/pg-test-server.sh with fsync and synchronous commit
// on, restarted with pg_ctl restart -m fast and -m immediate). Prints:
//
//  1. the time from the server being back (pg_ctl restart returned) to the
//     first successful save at a desk that was idle over the restart and at
//     one that kept saving (goal: under 2 s);
//  2. payments per second of four cashier desks (cashier_client processes)
//     over a minute with one restart in it, against the same minute
//     without: the payments acknowledged, those in the books, and the
//     longest stretch without a payment next to how long the restart took
//     (goal: no acknowledged payment lost; the dip no longer than the
//     restart plus 2 s).
//
//   bench_restart [--seconds N] [--mode fast|immediate]
#include "Database.h"
#include "DeskRun.h"
#include "ServerLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>

namespace {

QString script() { return QStringLiteral(PG_TEST_SERVER_SCRIPT); }

struct Server
{
    QString dir = QStringLiteral("/tmp/lumenta-bench-restart-%1").arg(QCoreApplication::applicationPid());
    QString url;
    Server()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        ::close(fd);
        const quint16 port = ntohs(a.sin_port);
        QProcess p;
        p.start(QStringLiteral("bash"), {script(), QStringLiteral("start"), dir, QString::number(port), QStringLiteral("durable")});
        p.waitForFinished(120000);
        url = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    ~Server() { QProcess::execute(QStringLiteral("bash"), {script(), QStringLiteral("stop"), dir}); }
    QProcess *restart(const QString &mode)
    {
        auto *p = new QProcess;
        p->start(QStringLiteral("bash"), {script(), QStringLiteral("restart"), dir, mode});
        return p;
    }
};

bool save(int n)
{
    try {
        Database::con1().exec(QStringLiteral("insert into T_Customer (Cstm_ID,Cstm_Name) values (:c,'重启')"),
                              {{"c", QStringLiteral("B%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(n)}});
        return true;
    } catch (const DbError &) {
        return false;
    }
}

// Milliseconds from the restart's end to the first save that worked.
qint64 backToFirstSave(Server &server, const QString &mode, bool saving)
{
    int n = 0;
    save(++n);
    std::unique_ptr<QProcess> restart(server.restart(mode));
    QElapsedTimer clock;
    qint64 backAt = -1;
    for (;;) {
        if (backAt < 0 && restart->state() == QProcess::NotRunning) {
            backAt = 0;
            clock.start();
            if (!saving)
                break;
        }
        if (saving) {
            const bool ok = save(++n);
            if (ok && backAt >= 0)
                return clock.elapsed();
            QThread::msleep(50);
        } else {
            restart->waitForFinished(100);
        }
    }
    // The idle desk: its first action after the server is back.
    while (!save(++n))
        QThread::msleep(20);
    return clock.elapsed();
}

struct Minute
{
    int acknowledged = 0, inBooks = 0, saidReceipts = 0;
    qint64 longestGapMs = 0, restartMs = 0;
    QList<int> perSecond;
};

Minute cashierMinute(Server &server, int seconds, const QString &restartMode)
{
    Minute m;
    Database &db = Database::open(DbSettings::fromLocation(server.url));
    db.exec(QStringLiteral("delete from T_ChargeTotal"));
    db.exec(QStringLiteral("delete from T_OughtChargeTotal"));
    db.exec(QStringLiteral("delete from T_CustomerPoint"));
    const QList<qint64> rows = DeskRun::layOut();
    const int before = db.value(QStringLiteral("select count(*) from T_ChargeTotal")).toInt();
    Database::close();

    std::vector<std::unique_ptr<QProcess>> desks;
    for (int i = 0; i < 4; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(CASHIER_CLIENT), {server.url, QString::number(qint64(seconds) * 1000), QString::number(i + 1)});
        desks.push_back(std::move(p));
    }
    QElapsedTimer clock;
    clock.start();
    m.perSecond = QList<int>(seconds + 5, 0);
    qint64 lastPaid = 0;
    std::unique_ptr<QProcess> restart;
    qint64 restartStart = -1;
    auto running = [&] {
        for (auto &p : desks)
            if (p->state() != QProcess::NotRunning)
                return true;
        return false;
    };
    QList<QByteArray> pending(4);
    while (running()) {
        if (!restartMode.isEmpty() && !restart && clock.elapsed() > seconds * 1000 / 2) {
            restart.reset(server.restart(restartMode));
            restartStart = clock.elapsed();
        }
        if (restart && m.restartMs == 0 && restart->state() == QProcess::NotRunning)
            m.restartMs = clock.elapsed() - restartStart;
        for (size_t i = 0; i < desks.size(); ++i) {
            desks[i]->waitForReadyRead(5);
            pending[int(i)] += desks[i]->readAllStandardOutput();
            qsizetype nl;
            while ((nl = pending[int(i)].indexOf('\n')) >= 0) {
                const QByteArray line = pending[int(i)].left(nl);
                pending[int(i)].remove(0, nl + 1);
                if (line == "paid") {
                    const qint64 at = clock.elapsed();
                    if (lastPaid > 0)
                        m.longestGapMs = qMax(m.longestGapMs, at - lastPaid);
                    lastPaid = at;
                    const int s = int(at / 1000);
                    if (s < m.perSecond.size())
                        ++m.perSecond[s];
                } else if (line.startsWith("done ")) {
                    const QList<QByteArray> n = line.split(' ');
                    m.acknowledged += n.value(1).toInt();
                    m.saidReceipts += n.value(2).toInt();
                }
            }
        }
    }
    if (restart)
        restart->waitForFinished(60000);
    Database::open(DbSettings::fromLocation(server.url));
    const DeskRun::Books b = DeskRun::check(rows);
    m.inBooks = b.receipts - before;
    if (b.unbalanced || b.overpaid)
        std::printf("  books: %d rows unbalanced, %d overpaid\n", b.unbalanced, b.overpaid);
    Database::close();
    return m;
}

void print(const char *what, const Minute &m)
{
    int total = 0;
    for (int n : m.perSecond)
        total += n;
    std::printf("%s: %d payments acknowledged (%.0f a minute), receipts said %d / in the books %d, longest gap %lld ms",
                what, m.acknowledged, total * 60.0 / qMax(1, int(m.perSecond.size()) - 5), m.saidReceipts, m.inBooks, m.longestGapMs);
    if (m.restartMs > 0)
        std::printf(", restart took %lld ms", m.restartMs);
    std::printf("\n  per second:");
    for (int n : m.perSecond)
        std::printf(" %d", n);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 60;
    QString mode = QStringLiteral("fast");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QStringLiteral("--seconds"))
            seconds = args.at(i + 1).toInt();
        else if (args.at(i) == QStringLiteral("--mode"))
            mode = args.at(i + 1);
    }
    Server server;
    if (server.url.isEmpty()) {
        std::printf("could not start a PostgreSQL server (scripts/pg-test-server.sh)\n");
        return 1;
    }
    Database::open(DbSettings::fromLocation(server.url));
    for (const QString &m : {QStringLiteral("fast"), QStringLiteral("immediate")}) {
        std::printf("restart -m %s: idle desk saves %lld ms after the server is back; saving desk %lld ms\n", qPrintable(m),
                    backToFirstSave(server, m, false), backToFirstSave(server, m, true));
        std::fflush(stdout);
    }
    Database::close();
    print("four desks, a minute without a restart", cashierMinute(server, seconds, {}));
    print(qPrintable(QStringLiteral("four desks, a minute with restart -m %1").arg(mode)), cashierMinute(server, seconds, mode));
    return 0;
}
