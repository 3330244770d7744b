// How the customer workspace behaves on a large studio: the time to open it
// on a database of N customers against an empty one (the goal is a ratio
// below 2: the list fetches rows as the grid scrolls, it never reads them all
// up front), and the time to select a row and open each side dock (goal:
// under 50 ms each). Prints figures; asserts nothing.
//
//   bench_customers [--customers N] [--db PATH]
//
// Without --db it lays out a fresh SQLite studio of N customers (default
// 100000) in a temporary folder with the admin tool's seed.
#include "CustomerWorkspace.h"
#include "Database.h"
#include "LookupLists.h"
#include "admin/StudioData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Opening: a workspace created and opened as "客户资料" does it; median of runs.
double openMs(const QString &location, int runs)
{
    Database &db = Database::open(DbSettings::fromLocation(location));
    LookupLists::instance().clear();
    LookupLists::instance().load(db);
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        auto *w = new CustomerWorkspace;
        w->resize(1000, 700);
        w->show();
        w->openWorkspace();
        QApplication::processEvents();
        times << t.nsecsElapsed() / 1e6;
        delete w;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int customers = 100000;
    QString location;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--customers"))
            customers = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--db"))
            location = args.at(i + 1);
    }
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.db"));
    Database::open(DbSettings::fromLocation(empty));
    Database::close();
    if (location.isEmpty()) {
        location = dir.filePath(QStringLiteral("large.db"));
        std::printf("seeding %d customers ...\n", customers);
        std::fflush(stdout);
        StudioData::seed(Database::open(DbSettings::fromLocation(location)), customers);
        Database::close();
    }

    const int runs = 5;
    const double emptyMs = openMs(empty, runs);
    Database::close();
    const double largeMs = openMs(location, runs);
    const int rows = Database::con1().value(QStringLiteral("select count(*) from T_Customer")).toInt();
    std::printf("open workspace, empty database:      %8.2f ms (median of %d)\n", emptyMs, runs);
    std::printf("open workspace, %7d customers:    %8.2f ms (median of %d)\n", rows, largeMs, runs);
    std::printf("ratio large / empty:                 %8.2f (goal below 2)\n", largeMs / qMax(emptyMs, 0.001));

    // Selecting rows and opening each side dock on the large database.
    auto *w = new CustomerWorkspace;
    w->resize(1000, 700);
    w->show();
    w->openWorkspace();
    QApplication::processEvents();
    QTableView *grid = w->customerGrid();
    const QList<int> picks = {0, 57, 211};
    double selectWorst = 0;
    for (int row : picks) {
        QElapsedTimer t;
        t.start();
        grid->setCurrentIndex(grid->model()->index(row, 1));
        QApplication::processEvents();
        selectWorst = qMax(selectWorst, t.nsecsElapsed() / 1e6);
    }
    std::printf("select a customer row (worst of %lld):  %8.2f ms (goal under 50)\n", qlonglong(picks.size()), selectWorst);
    for (SideDocks::Kind kind : SideDocks::all()) {
        double worst = 0;
        int shownRows = 0;
        for (int row : picks) {
            grid->setCurrentIndex(grid->model()->index(row, 1));
            QApplication::processEvents();
            QElapsedTimer t;
            t.start();
            w->showSideDock(kind, SideDocks::caption(kind));
            QApplication::processEvents();
            worst = qMax(worst, t.nsecsElapsed() / 1e6);
            shownRows = w->sideDock(kind)->model().rowCount();
        }
        std::printf("side dock %-12s (worst of %lld):  %8.2f ms, %d rows (goal under 50)\n",
                    qPrintable(SideDocks::caption(kind)), qlonglong(picks.size()), worst, shownRows);
    }
    delete w;
    Database::close();
    return 0;
}
