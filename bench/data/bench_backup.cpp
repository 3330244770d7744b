// Backup figures: how long a verified backup of the large studio takes, and
// how long the other desks' saves wait while it runs, on SQLite and (when a
// server is given) on PostgreSQL.
//
//   bench_backup [--customers N] [--pg URL]
//
// A desk keeps saving (a customer edit and a receipt, one transaction each)
// on con1 while the backup reads through its own connection on another
// thread; the longest wait of any save is the figure judged (goal on SQLite
// in WAL mode: no save waits more than 100 ms). --pg defaults to
// $LUMENTA_BENCH_PG, then $LUMENTA_TEST_PG (a maintenance database's URL; a
// fresh database is created beside it).
#include "Database.h"
#include "FreshPostgres.h"
#include "StudioBackup.h"
#include "admin/StudioData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>

namespace {

QTextStream out(stdout);

struct Saves
{
    QList<double> ms;
    double max() const { return ms.isEmpty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double pct(double p) const
    {
        if (ms.isEmpty())
            return 0;
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.at(qMin(s.size() - 1, int(p * s.size())));
    }
};

// One desk's save: a customer's remark and a receipt, in one transaction.
double saveOnce(Database &db, int n)
{
    QElapsedTimer t;
    t.start();
    db.transaction([&] {
        db.exec("update T_Customer set Cstm_Remark=:r where Psnl_ID=:id", {{"r", QStringLiteral("备注%1").arg(n)}, {"id", 1 + n % 1000}});
        db.exec("insert into T_ChargeTotal (Chtl_Log,Cstm_ID,Oder_ID,Chtl_Item,Chtl_MoneyFact,Chtl_Date,Chtl_Sign) "
                "values (:log,'BENCH','BENCH','现金支付',100,:d,0)",
                {{"log", QStringLiteral("B%1").arg(n)}, {"d", QDateTime::currentDateTime()}});
    });
    return t.nsecsElapsed() / 1e6;
}

void measure(const QString &engine, const DbSettings &settings, int customers, const QString &folder)
{
    Database &db = Database::open(settings);
    QElapsedTimer t;
    t.start();
    StudioData::seed(db, customers);
    out << engine << ": seeded " << customers << " customers in " << t.elapsed() << " ms\n";
    out.flush();

    Saves quiet;
    for (int i = 0; i < 200; ++i)
        quiet.ms << saveOnce(db, i);

    std::atomic<bool> running{true};
    qint64 backupMs = 0;
    QString backupError;
    StudioBackup::Entry entry;
    QThread *worker = QThread::create([&] {
        QElapsedTimer b;
        b.start();
        try {
            entry = StudioBackup::take(settings, folder, QDateTime::currentDateTime());
        } catch (const DbError &e) {
            backupError = e.message();
        }
        backupMs = b.elapsed();
        running = false;
    });
    Saves during;
    worker->start();
    int n = 1000;
    while (running) {
        during.ms << saveOnce(db, n++);
        QThread::msleep(2); // a busy desk, not a loop that starves the backup
    }
    worker->wait();
    delete worker;
    if (!backupError.isEmpty()) {
        out << engine << ": backup failed: " << backupError << "\n";
        Database::close();
        return;
    }
    out << engine << ": backup of " << QFileInfo(entry.file).size() / (1024 * 1024) << " MB (copy, verification, hash) took "
        << backupMs << " ms\n"
        << engine << ": saves without a backup: " << quiet.ms.size() << ", p99 " << QString::number(quiet.pct(0.99), 'f', 1)
        << " ms, longest " << QString::number(quiet.max(), 'f', 1) << " ms\n"
        << engine << ": saves during the backup: " << during.ms.size() << ", p99 " << QString::number(during.pct(0.99), 'f', 1)
        << " ms, longest " << QString::number(during.max(), 'f', 1) << " ms (goal on SQLite: longest <= 100 ms)\n";
    out.flush();
    Database::close();
}


} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int customers = 100000;
    QString pg = qEnvironmentVariable("LUMENTA_BENCH_PG", qEnvironmentVariable("LUMENTA_TEST_PG"));
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--customers")
            customers = args[i + 1].toInt();
        else if (args[i] == "--pg")
            pg = args[i + 1];
    }
    try {
        QTemporaryDir dir;
        measure("SQLite", DbSettings::fromLocation(dir.filePath("bench.db")), customers, dir.filePath("backup-sqlite"));
        if (!pg.isEmpty()) {
            const QString url = freshPostgres(pg, "lumenta_bench_backup", out);
            if (!url.isEmpty())
                measure("PostgreSQL", DbSettings::fromLocation(url), customers, dir.filePath("backup-pg"));
        } else {
            out << "PostgreSQL: no server given (--pg URL or LUMENTA_BENCH_PG)\n";
        }
    } catch (const DbError &e) {
        out << "error: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
