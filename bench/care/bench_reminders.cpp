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
#include "CareBench.h"
#include "Database.h"
#include "DateText.h"
#include "LookupLists.h"
#include "ReminderPanel.h"
#include "ReminderQueries.h"
#include "Session.h"
#include "TFrmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using CareBench::median;
using CareBench::msSince;

namespace {

int runs = 7;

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
    const CareBench::Args args = CareBench::parse(app.arguments(), 7);
    runs = args.runs;
    QTemporaryDir dir;
    const QString sqlite = CareBench::sqliteStudio(args, dir);
    Session::current().operatorName = QStringLiteral("测试");
    CareBench::open(sqlite, "SQLite");
    reminderQueries("SQLite");
    startupFigures("SQLite");
    Database::close();
    if (!args.pg.isEmpty()) {
        std::printf("\n");
        CareBench::open(args.pg, "PostgreSQL");
        reminderQueries("PostgreSQL");
        startupFigures("PostgreSQL");
        Database::close();
    }
    return 0;
}
