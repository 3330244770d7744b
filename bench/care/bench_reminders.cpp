// The reminder lists on a large studio, and what the reminder panel costs the
// main window at start-up. Prints figures; asserts nothing.
//
//   - each reminder tab's period query (a month for the anniversaries, a week
//     for the appointments) and each of today's lists, every row read
//     (goal: under 200 ms each);
//   - the main window built and shown with the reminder panel against
//     without it (goal: no difference: the panel reads its numbers after the
//     window is on screen), the time until the panel's numbers are in, and
//     the longest the window is kept busy by one of them.
//
//   bench_reminders [--customers N] [--sqlite PATH] [--pg URL] [--runs R]
//
// SQLite: without --sqlite it lays out a fresh studio of N customers
// (default 100000) in a temporary folder. PostgreSQL (optional): an existing
// database the admin tool seeded (lumenta-admin seed URL --customers 100000).
#include "Database.h"
#include "DateText.h"
#include "LookupLists.h"
#include "ReminderPanel.h"
#include "ReminderQueries.h"
#include "Session.h"
#include "DateBox.h"
#include "TFrmMain.h"
#include "TFrmRemind.h"
#include "admin/StudioData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTimer>
#include <QSqlQueryModel>
#include <cstdio>

namespace {

int runs = 7;

double median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times.isEmpty() ? 0 : times.at(times.size() / 2);
}

double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// Runs a statement and reads every row; median time of the runs.
double queryMs(const ReminderQueries::Statement &st, int *rows)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        QSqlQuery q = Database::con1().query(st.sql, st.params);
        int n = 0;
        while (q.next())
            ++n;
        times << msSince(t);
        *rows = n;
    }
    return median(times);
}

void reminderQueries(const QString &engine)
{
    using namespace ReminderQueries;
    const QDate today = QDate::currentDate();
    // The appointment lists are timed on the last week the studio has
    // entries of that service in (a seeded studio's schedule may lie in the past).
    auto lastDayOf = [&](Kind kind) {
        const QDate d = DateText::toDate(Database::con1().value("select max(Rmdt_Date) from T_RemindData where Rmdt_Action=:a",
                                                                {{"a", action(kind)}}));
        return d.isValid() ? d : today;
    };
    std::printf("\n[%s] reminder queries (median of %d, every row read)\n", qPrintable(engine), runs);
    std::printf("  %-16s %-24s %10s %8s\n", "tab", "list", "ms", "rows");
    for (int k = 0; k < KindCount; ++k) {
        const Kind kind = Kind(k);
        int rows = 0;
        const QDate lastDay = lastDayOf(kind);
        const QDate from = isAnniversary(kind) ? QDate(today.year(), today.month(), 1) : lastDay.addDays(-6);
        const QDate to = isAnniversary(kind) ? from.addMonths(1).addDays(-1) : lastDay;
        double ms = queryMs(period(kind, from, to), &rows);
        std::printf("  %-16s %-24s %10.1f %8d\n", qPrintable(caption(kind)),
                    qPrintable(QStringLiteral("%1 to %2").arg(from.toString("MM-dd"), to.toString("MM-dd"))), ms, rows);
        if (isAnniversary(kind) || kind == BridalMakeup) {
            ms = queryMs(ReminderQueries::today(kind, isAnniversary(kind) ? today : lastDay), &rows);
            std::printf("  %-16s %-24s %10.1f %8d\n", qPrintable(caption(kind)), "today", ms, rows);
        }
    }
    // The period that runs round the year end.
    int rows = 0;
    const double ms = queryMs(period(Birthday, QDate(today.year(), 12, 20), QDate(today.year() + 1, 1, 10)), &rows);
    std::printf("  %-16s %-24s %10.1f %8d\n", qPrintable(caption(Birthday)), "12-20 to 01-10", ms, rows);
}

// Each tab as the window runs it: the list read into the tab's grid, the
// columns sized and the tab painted; today's list for the anniversaries (the
// navigation items), a day for the appointment lists. Goal: under 100 ms
// each at 1,000,000 customers.
void windowFigures(const QString &engine)
{
    using namespace ReminderQueries;
    const QDate today = QDate::currentDate();
    TFrmRemind w;
    w.resize(900, 560);
    w.show();
    QApplication::processEvents();
    std::printf("\n[%s] reminder window, each tab as it runs (median of %d, goal under 100 ms at 1M)\n", qPrintable(engine), runs);
    std::printf("  %-16s %-12s %10s %8s\n", "tab", "day", "ms", "rows");
    for (int k = 0; k < KindCount; ++k) {
        const Kind kind = Kind(k);
        QDate day = today;
        if (!isAnniversary(kind)) {
            day = DateText::toDate(Database::con1().value("select max(Rmdt_Date) from T_RemindData where Rmdt_Action=:a",
                                                          {{"a", action(kind)}}));
            if (!day.isValid())
                day = today;
        }
        const Statement st = isAnniversary(kind) ? ReminderQueries::today(kind, day) : period(kind, day, day);
        if (count(st) == 0) { // the empty list's message box would wait for a click
            std::printf("  %-16s %-12s %10s %8d\n", qPrintable(caption(kind)), qPrintable(day.toString("MM-dd")), "-", 0);
            continue;
        }
        QList<double> times;
        int rows = 0;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            if (isAnniversary(kind)) {
                rows = w.runToday(kind, day);
            } else {
                w.tabs()->setCurrentIndex(kind);
                w.tab(kind).from->setDate(day);
                w.tab(kind).to->setDate(day);
                w.runPeriod(kind);
                rows = w.tab(kind).model->rowCount();
            }
            QApplication::processEvents(); // painted
            times << msSince(t);
        }
        std::printf("  %-16s %-12s %10.1f %8d %s\n", qPrintable(caption(kind)), qPrintable(day.toString("MM-dd")), median(times),
                    rows, median(times) < 100 ? "" : "(over 100 ms)");
    }
}

struct Startup
{
    double shownMs = 0;      // constructor to the window painted
    double numbersMs = 0;    // from shown until the panel's numbers are in
    double longestStepMs = 0; // the longest the event loop was held by one step
};

Startup startup(bool withPanel)
{
    ReminderPanel::setShownAtStartup(withPanel);
    QList<double> shown, numbers, longest;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        auto *w = new TFrmMain(false);
        w->show();
        QApplication::processEvents(); // the first paint
        shown << msSince(t);
        auto *panel = w->findChild<ReminderPanel *>();
        if (panel) {
            // Measures the gaps between turns of the event loop while the
            // panel reads: the longest is how long the window stayed busy.
            QElapsedTimer since;
            since.start();
            double gap = 0;
            QTimer tick;
            tick.setInterval(0);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                gap = std::max(gap, msSince(since));
                since.restart();
            });
            tick.start();
            QSignalSpy done(panel, &ReminderPanel::refreshed);
            QElapsedTimer n;
            n.start();
            done.wait(60000);
            numbers << msSince(n);
            longest << gap;
        }
        delete w;
    }
    return {median(shown), median(numbers), median(longest)};
}

void startupFigures(const QString &engine)
{
    LookupLists::instance().clear();
    LookupLists::instance().load(Database::con1());
    startup(true); // warms caches
    const Startup without = startup(false);
    const Startup with = startup(true);
    std::printf("\n[%s] main window at start-up (median of %d)\n", qPrintable(engine), runs);
    std::printf("  shown without the reminder panel   %8.1f ms\n", without.shownMs);
    std::printf("  shown with the reminder panel      %8.1f ms\n", with.shownMs);
    std::printf("  panel numbers in, after showing    %8.1f ms\n", with.numbersMs);
    std::printf("  longest busy stretch meanwhile     %8.1f ms\n", with.longestStepMs);
    ReminderPanel::setShownAtStartup(true);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int customers = 100000;
    QString sqlite, pg;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--customers")
            customers = args[i + 1].toInt();
        else if (args[i] == "--sqlite")
            sqlite = args[i + 1];
        else if (args[i] == "--pg")
            pg = args[i + 1];
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    if (sqlite.isEmpty()) {
        sqlite = dir.filePath("studio.db");
        std::printf("laying out a studio of %d customers on SQLite ...\n", customers);
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        StudioData::seed(Database::open(DbSettings::fromLocation(sqlite)), customers);
        std::printf("  done in %.0f s\n", t.elapsed() / 1000.0);
        Database::close();
    }
    Session::current().operatorName = QStringLiteral("测试");
    Database::open(DbSettings::fromLocation(sqlite));
    std::printf("SQLite: %d customers, %d schedule entries\n",
                Database::con1().value("select count(*) from T_Customer").toInt(),
                Database::con1().value("select count(*) from T_RemindData").toInt());
    reminderQueries("SQLite");
    windowFigures("SQLite");
    startupFigures("SQLite");
    Database::close();
    if (!pg.isEmpty()) {
        Database::open(DbSettings::fromLocation(pg));
        std::printf("\nPostgreSQL: %d customers, %d schedule entries\n",
                    Database::con1().value("select count(*) from T_Customer").toInt(),
                    Database::con1().value("select count(*) from T_RemindData").toInt());
        reminderQueries("PostgreSQL");
        windowFigures("PostgreSQL");
        startupFigures("PostgreSQL");
        Database::close();
    }
    return 0;
}
