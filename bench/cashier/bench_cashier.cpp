// Four cashier desks at machine pace on one studio database: each desk is a
// process of its own with its own connection, taking cash, points,
// advance and security deposits, refunds and payments in full against the
// same owed rows. Prints, per engine, what the desks did (actions written,
// refusals by the rules, refusals because another desk held the database,
// deadlocks, other failures) and what the books look like afterwards (rows
// whose paid amount is not the sum of their receipts, rows paid beyond what
// they owe, points from nothing, deposits given back twice). Asserts nothing.
//
//   bench_cashier [--seconds N] [--desks N] [--pg URL]
//
// SQLite always (a fresh file in a temporary folder); PostgreSQL when a
// server URL is given with --pg or in LUMENTA_TEST_PG (a fresh database is
// created on that server, as the tests do).
#include "Database.h"
#include "DeskRun.h"
#include "TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

void runOn(const QString &engine, int desks, int seconds)
{
    Database &db = TestDb::openFresh(engine);
    const QList<qint64> rows = DeskRun::layOut();
    QElapsedTimer clock;
    clock.start();
    const DeskRun::Counts c = DeskRun::run(QStringLiteral(CASHIER_CLIENT), DeskRun::locationOf(db), desks, qint64(seconds) * 1000);
    const double took = clock.elapsed() / 1000.0;
    const DeskRun::Books b = DeskRun::check(rows);
    std::printf("%s: %d desks for %d s (%.1f s), %d finished\n", qPrintable(engine), c.desks, seconds, took, c.finished);
    std::printf("  actions written                %8d (%.0f a second)\n", c.written, c.written / took);
    std::printf("  receipts said / in the books   %8d / %d\n", c.receipts, b.receipts);
    std::printf("  refused by the rules           %8d\n", c.refused);
    std::printf("  refused, database busy         %8d\n", c.busy);
    std::printf("  deadlocks                      %8d\n", c.deadlocks);
    std::printf("  other failures                 %8d\n", c.other);
    std::printf("  rows whose paid != receipts    %8d of %d\n", b.unbalanced, b.rows);
    std::printf("  rows paid beyond what they owe %8d\n", b.overpaid);
    std::printf("  cards with points from nothing %8d\n", b.pointsFromNothing);
    std::printf("  deposits given back twice      %8d\n", b.depositsRefundedTwice);
    for (const QString &why : b.why)
        std::printf("    %s\n", qPrintable(why));
    std::fflush(stdout);
    Database::close();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 60, desks = 4;
    QString pg = qEnvironmentVariable("LUMENTA_TEST_PG");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QStringLiteral("--seconds"))
            seconds = args.at(i + 1).toInt();
        else if (args.at(i) == QStringLiteral("--desks"))
            desks = args.at(i + 1).toInt();
        else if (args.at(i) == QStringLiteral("--pg"))
            pg = args.at(i + 1);
    }
    if (!pg.isEmpty())
        qputenv("LUMENTA_TEST_PG", pg.toUtf8());
    runOn(QStringLiteral("sqlite"), desks, seconds);
    if (TestDb::postgresConfigured())
        runOn(QStringLiteral("postgres"), desks, seconds);
    else
        std::printf("postgres: skipped (no --pg URL and no LUMENTA_TEST_PG)\n");
    return 0;
}
