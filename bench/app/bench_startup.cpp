// Time from process start to the login dialog, on an empty studio database and
// on one with 100,000 customers (and their orders; --customers 1000000 for
// the goal's studio), as a ratio (goal: at most 1.5). The program is
// run with LUMENTA_EXIT_AT_LOGIN=1, which makes it quit as soon as the login
// dialog is up and print how long that took from its own start.
//
//   bench_startup [--customers N] [--runs N]
#include "Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

struct Timing
{
    double wallMs;    // measured here, from spawning the process
    double reportedMs; // measured by the program from its main()
};

bool run(const QString &program, const QStringList &args, const QString &dir, QByteArray *out = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(30 * 60 * 1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

bool timeStartup(const QString &lumenta, const QString &dir, int runs, Timing *result)
{
    QList<double> wall, reported;
    for (int i = 0; i < runs + 1; ++i) { // the first run warms the file cache and is not counted
        QProcess p;
        p.setWorkingDirectory(dir);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LUMENTA_EXIT_AT_LOGIN", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // A machine without a card reader's library would stop at the box
        // that says so, before the login: the simulated device is chosen.
        env.insert("LUMENTA_CARD_LIBRARY", QString::fromUtf8(LUMENTA_CARD_SIMULATOR));
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(lumenta, {});
        if (!p.waitForFinished(120000))
            return false;
        const double ms = t.nsecsElapsed() / 1e6;
        const QByteArray out = p.readAllStandardOutput();
        const int at = out.indexOf("login-dialog-shown-ms ");
        if (at < 0) {
            std::fprintf(stderr, "the login dialog was not reached: %s\n", p.readAllStandardError().constData());
            return false;
        }
        if (i == 0)
            continue;
        wall << ms;
        reported << out.mid(at + 22).trimmed().toDouble();
    }
    *result = {median(wall), median(reported)};
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int customers = 100000, runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--customers")
            customers = args[i + 1].toInt();
        if (args[i] == "--runs")
            runs = qMax(1, args[i + 1].toInt());
    }
    const QString lumenta = QStringLiteral(LUMENTA_PROGRAM);
    const QString admin = QStringLiteral(LUMENTA_ADMIN);

    QTemporaryDir emptyDir, largeDir;
    // Empty studio: every table, one operator so that the login dialog (not the
    // first-run dialog) comes up.
    if (!run(admin, {"init", "qorimdata.db"}, emptyDir.path()))
        return 1;
    {
        Database &db = Database::open(DbSettings::fromLocation(emptyDir.filePath("qorimdata.db")));
        db.exec("insert into T_Employee (Empe_ID,Empe_Name,Empe_IsOperator) values ('001','周经理',true)");
        db.exec("insert into T_Operator (Oper_ID,Oper_Name,Oper_Pwd) values ('001','周经理','')");
        Database::close();
    }
    std::printf("seeding a studio with %d customers...\n", customers);
    std::fflush(stdout);
    if (!run(admin, {"seed", "qorimdata.db", "--customers", QString::number(customers)}, largeDir.path()))
        return 1;
    {
        Database &db = Database::open(DbSettings::fromLocation(largeDir.filePath("qorimdata.db")));
        std::printf("large studio: %d customers, %d orders, %d operators\n",
                    db.value("select count(*) from T_Customer").toInt(), db.value("select count(*) from T_Order").toInt(),
                    db.value("select count(*) from T_Operator").toInt());
        Database::close();
    }

    Timing empty{}, large{};
    if (!timeStartup(lumenta, emptyDir.path(), runs, &empty) || !timeStartup(lumenta, largeDir.path(), runs, &large))
        return 1;
    std::printf("start to login dialog, median of %d runs:\n", runs);
    std::printf("  empty database:          %8.1f ms wall, %8.1f ms in the program\n", empty.wallMs, empty.reportedMs);
    std::printf("  %6d-customer database: %8.1f ms wall, %8.1f ms in the program\n", customers, large.wallMs, large.reportedMs);
    const double ratio = large.wallMs / empty.wallMs;
    std::printf("  ratio large/empty: %.2f (goal: at most 1.5) %s\n", ratio, ratio <= 1.5 ? "met" : "NOT met");
    return 0;
}
