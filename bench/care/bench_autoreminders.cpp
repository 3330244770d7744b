// The day's automatic reminders on a large studio: all seven kinds enabled,
// run once as a desk without a window does (the database work, goal: under
// one second), and run again the way the program does it, in steps on the
// main window's event loop, while the gaps between turns of the loop are
// measured (goal: the window never kept busy over 100 ms). Prints figures;
// asserts nothing.
//
//   bench_autoreminders [--customers N] [--sqlite PATH] [--pg URL] [--runs R]
//
// (the studios as in CareBench.h). The reminders run on the day half of the studio's schedule entries lie
// before, with every text holding placeholders; the queue, the ledger and the
// runs are emptied before each run.
#include "AppConfig.h"
#include "CareBench.h"
#include "Database.h"
#include "DateText.h"
#include "LookupLists.h"
#include "ReminderSender.h"
#include "Session.h"
#include "SmsWindows.h"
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

int runs = 3;

void enableAllKinds()
{
    for (int k = 0; k < ReminderQueries::KindCount; ++k) {
        ReminderSetting s;
        s.enabled = true;
        s.time = QTime(0, 0);
        s.daysAhead = 0;
        s.text = ReminderQueries::isAnniversary(ReminderQueries::Kind(k)) ? QStringLiteral("{姓名}{称呼}，{日期}快乐！{店名}")
                                                                          : QStringLiteral("{姓名}{称呼}，请于{日期}{时间}到{店名}");
        s.write(ReminderQueries::caption(ReminderQueries::Kind(k)));
    }
}

void emptyLedger()
{
    Database &db = Database::con1();
    db.exec(QStringLiteral("delete from sms"));
    db.exec(QStringLiteral("delete from T_ReminderSent"));
    db.exec(QStringLiteral("delete from T_ReminderRun"));
}

QDate benchDay()
{
    Database &db = Database::con1();
    const int entries = db.value(QStringLiteral("select count(*) from T_RemindData")).toInt();
    const QDate d = DateText::toDate(db.value(QStringLiteral("select Rmdt_Date from T_RemindData order by Rmdt_Date limit 1 offset :n"),
                                              {{"n", entries / 2}}));
    return d.isValid() ? d : QDate::currentDate();
}

void figures(const QString &engine)
{
    const QDate day = benchDay();
    ReminderSender::setClock([day] { return QDateTime(day, QTime(0, 0)); });
    std::printf("\n[%s] the day's automatic reminders, all seven kinds, %s (median of %d)\n", qPrintable(engine),
                qPrintable(DateText::date(day)), runs);
    for (int k = 0; k < ReminderQueries::KindCount; ++k)
        std::printf("  %-16s due %6d\n", qPrintable(ReminderQueries::caption(ReminderQueries::Kind(k))),
                    ReminderRun::peopleDue(ReminderQueries::Kind(k), day));

    // The database work alone, on the calling thread.
    QList<double> whole;
    int queued = 0, skipped = 0;
    for (int i = 0; i < runs; ++i) {
        emptyLedger();
        ReminderSender sender;
        QElapsedTimer t;
        t.start();
        const QList<ReminderRun::Counts> counts = sender.runDueNow();
        whole << msSince(t);
        queued = skipped = 0;
        for (const ReminderRun::Counts &c : counts) {
            queued += c.queued;
            skipped += c.skipped;
        }
    }
    std::printf("  run to its end, database work        %8.1f ms  (%d queued, %d skipped)\n", median(whole), queued, skipped);

    // The same again at once: everyone is in the ledger already.
    {
        ReminderSender sender;
        QElapsedTimer t;
        t.start();
        sender.runDueNow();
        std::printf("  run again the same day (all recorded) %7.1f ms\n", msSince(t));
    }

    // In steps on the main window's event loop.
    QList<double> total, longest;
    for (int i = 0; i < runs; ++i) {
        emptyLedger();
        TFrmMain window(false);
        window.show();
        QApplication::processEvents();
        ReminderSender sender;
        QElapsedTimer since;
        double gap = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            gap = std::max(gap, msSince(since));
            since.restart();
        });
        QSignalSpy idle(&sender, &ReminderSender::idle);
        QElapsedTimer t;
        t.start();
        since.start();
        tick.start();
        sender.check();
        idle.wait(120000);
        total << msSince(t);
        longest << gap;
    }
    std::printf("  in steps on the window's event loop  %8.1f ms in all\n", median(total));
    std::printf("  longest the window was kept busy     %8.1f ms\n", median(longest));
    emptyLedger();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const CareBench::Args args = CareBench::parse(app.arguments(), 3);
    runs = args.runs;
    QTemporaryDir dir;
    AppConfig::setDirectory(dir.path());
    enableAllKinds();
    connectReminderOutbox();
    ReminderSender::setStudioName(QStringLiteral("光影婚纱"));
    Session::current().operatorName = QStringLiteral("测试");
    CareBench::open(CareBench::sqliteStudio(args, dir), "SQLite");
    LookupLists::instance().load(Database::con1());
    figures("SQLite");
    Database::close();
    if (!args.pg.isEmpty()) {
        std::printf("\n");
        CareBench::open(args.pg, "PostgreSQL");
        LookupLists::instance().clear();
        LookupLists::instance().load(Database::con1());
        figures("PostgreSQL");
        Database::close();
    }
    return 0;
}
