// Data-store figures: how long seeding a large studio takes, and how long a
// grouped receipt total over it takes, on SQLite and (when a server is given)
// on PostgreSQL.
//
//   bench_data [--customers N] [--pg URL] [--keep PATH]
//
// --pg defaults to $LUMENTA_BENCH_PG, then $LUMENTA_TEST_PG (the server URL
// of a maintenance database; a fresh database is created beside it).
// --keep leaves the seeded SQLite file at PATH for other benchmarks.
#include "Database.h"
#include "FreshPostgres.h"
#include "admin/StudioData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <algorithm>

namespace {

QTextStream out(stdout);

const char *GroupedTotal =
    "select Cstm_ID, sum(Chtl_MoneyFact) as 实收合计 from T_ChargeTotal "
    "where Chtl_Item<>'押金' and Chtl_Date between :a and :b group by Cstm_ID";

double medianMs(const std::function<void()> &work, int runs)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void measure(const QString &engine, const DbSettings &settings, int customers)
{
    QElapsedTimer t;
    t.start();
    Database &db = Database::open(settings);
    StudioData::seed(db, customers);
    const qint64 seedMs = t.elapsed();

    int groups = 0;
    const double totalMs = medianMs([&] {
        QSqlQuery q = db.query(GroupedTotal, {{"a", "2020-01-01 00:00:00"}, {"b", "2025-12-31 23:59:59"}});
        groups = 0;
        while (q.next())
            ++groups;
    }, 5);
    const int receipts = db.value("select count(*) from T_ChargeTotal").toInt();
    out << engine << ": seed " << customers << " customers: " << seedMs << " ms; "
        << "grouped receipt total over " << receipts << " receipts (" << groups << " groups): median "
        << QString::number(totalMs, 'f', 1) << " ms\n";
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
    QString keep;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--customers")
            customers = args[i + 1].toInt();
        else if (args[i] == "--pg")
            pg = args[i + 1];
        else if (args[i] == "--keep")
            keep = args[i + 1];
    }

    try {
        QTemporaryDir dir;
        const QString file = keep.isEmpty() ? dir.filePath("bench.db") : keep;
        QFile::remove(file);
        measure("SQLite", DbSettings::fromLocation(file), customers);
        if (!pg.isEmpty()) {
            const QString url = freshPostgres(pg, "lumenta_bench", out);
            if (!url.isEmpty())
                measure("PostgreSQL", DbSettings::fromLocation(url), customers);
        } else {
            out << "PostgreSQL: no server given (--pg URL or LUMENTA_BENCH_PG)\n";
        }
    } catch (const DbError &e) {
        out << "error: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
