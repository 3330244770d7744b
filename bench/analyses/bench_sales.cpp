// The sales, cash, follow-up and shoot analyses and the customer summaries
// on a large studio with a year of business. Prints figures; asserts nothing.
//
//   - each window's run as the window makes it (off the window thread, on a
//     read-only connection of its own, every row read into the rows the grid
//     shows), against the one statement that computes its table on con1,
//     every value read (goal: at most 2x);
//   - the month shoot volume over 365 days (goal: under one second), against
//     one statement that groups its day counts (the orders' last shoots are
//     a fourth statement of the window's);
//   - while a run works, the longest the window thread waits between two
//     ticks of a 10 ms timer (goal: never over 100 ms).
//
//   bench_sales [--customers N] [--sqlite PATH] [--pg URL] [--runs R] [--year Y]
//
// SQLite: without --sqlite it lays out a fresh studio of N customers
// (default 40000) and a year of its business in a temporary folder.
// PostgreSQL (optional): an existing database the admin tool seeded
// (lumenta-admin seed URL --customers 40000 --business).
#include "AnalysisFrame.h"
#include "CustomerSummaries.h"
#include "Database.h"
#include "SalesRecords.h"
#include "ShootRecords.h"
#include "admin/BusinessData.h"
#include "admin/StudioData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

int runs = 5;
int year = 2025;

double median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times.isEmpty() ? 0 : times.at(times.size() / 2);
}

struct Timed
{
    double ms = 0;
    double longestTickGap = 0;
    int rows = 0;
};

// The work as a window runs it: an AnalysisRun on its own connection, the
// window thread answering a 10 ms timer meanwhile.
Timed asWindow(const AnalysisWork &work, const std::function<int()> &rows)
{
    QList<double> times;
    double gap = 0;
    for (int i = 0; i < runs; ++i) {
        AnalysisRun run(work);
        QEventLoop loop;
        QObject::connect(&run, &AnalysisRun::ended, &loop, &QEventLoop::quit);
        QElapsedTimer tick;
        double longest = 0;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            longest = qMax(longest, tick.nsecsElapsed() / 1e6);
            tick.restart();
        });
        QElapsedTimer t;
        t.start();
        tick.start();
        timer.start();
        run.start();
        loop.exec();
        times << t.nsecsElapsed() / 1e6;
        timer.stop();
        gap = qMax(gap, longest);
    }
    return {median(times), gap, rows()};
}

// One statement on con1, every value of every row read.
Timed statement(const QString &sql, const SqlParams &params)
{
    QList<double> times;
    int n = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        QSqlQuery q = Database::con1().query(sql, params);
        const int columns = q.record().count();
        n = 0;
        QVariant v;
        while (q.next()) {
            for (int c = 0; c < columns; ++c)
                v = q.value(c);
            ++n;
        }
        times << t.nsecsElapsed() / 1e6;
    }
    return {median(times), 0, n};
}

void line(const char *name, const Timed &window, const Timed &base)
{
    std::printf("  %-22s %9.1f %9.1f %6.2fx %9.1f %8d\n", name, window.ms, base.ms, base.ms > 0 ? window.ms / base.ms : 0.0,
                window.longestTickGap, window.rows);
}

// A list analysis: the window runs the statement; the base is the same statement on con1.
void list(const char *name, const AnalysisQuery &q)
{
    auto rows = std::make_shared<QList<QSqlRecord>>();
    const Timed w = asWindow([=](AnalysisContext &ctx) { *rows = readAll(ctx.db(), q); },
                             [=] { return int(rows->size()); });
    line(name, w, statement(q.sql, q.params));
}

void bench(const QString &engine)
{
    using namespace SalesRecords;
    const QDate from(year, 1, 1), to(year, 12, 31);
    const Period whole{from, to};
    const Period month{QDate(year, 6, 1), QDate(year, 6, 30)};
    std::printf("\n[%s] %d orders, %d receipts (median of %d runs, every row read)\n", qPrintable(engine),
                Database::con1().value("select count(*) from T_Order").toInt(),
                Database::con1().value("select count(*) from T_ChargeTotal").toInt(), runs);
    std::printf("  %-22s %9s %9s %7s %9s %8s\n", "analysis", "window ms", "stmt ms", "ratio", "max gap", "rows");
    list("区域客户分析 (year)", areaList(Side::Groom, whole));
    list("区域 chart (year)", areaChart(Side::Groom, whole));
    list("套系销售分析 (year)", packageList(whole));
    list("套系 chart (year)", packageChart(whole));
    list("收入比较 (June)", incomeList(month));
    list("收入比较 (year)", incomeList(whole));
    list("收银统计 (June)", cashierList(Choice::Chosen, to, month.from, month.to));
    list("接单查询 (June)", orderTaking(Choice::Chosen, to, month.from, month.to));
    list("未成交追单 (year)", ShootRecords::lostOrders(from, to));
    list("潜在客户追单 (year)", ShootRecords::leadsRegistered(from, to));
    list("拍摄未完成 (全部)", ShootRecords::unfinishedShoots(ShootRecords::ShootKind::Both));
    list("未拍摄记录单", ShootRecords::notYetShot());
    const QString person = Database::con1().value("select max(Oder_SalesManID) from T_Order").toString();
    list("门市个人预约 (year)", ShootRecords::bookings(person, AnalysisPeriod{from, to}));
    list("客户资料汇总", CustomerSummaries::customerSummary());
    list("子卡信息汇总", CustomerSummaries::subCardSummary());
    list("订单交易收入统计", CustomerSummaries::orderIncome());

    // The month shoot volume over the year: its four grouped statements and
    // the day rows, against one statement grouping all four sources (the
    // last of them, each order's last finished shoot, is most of the work).
    auto table = std::make_shared<QList<QStringList>>();
    const Timed w = asWindow(
        [=](AnalysisContext &ctx) {
            *table = ShootRecords::monthShootVolume(ctx.db(), from, to, [&ctx](int row) {
                ctx.step(row, 364);
                return true;
            });
        },
        [=] { return int(table->size()); });
    const SqlParams p{{"a", AnalysisPeriod::dayStart(from)}, {"b", AnalysisPeriod::dayEnd(to)},
                      {"i", QStringLiteral("拍照(内景)")}, {"o", QStringLiteral("拍照(外景)")}};
    const Timed base = statement(
        "select 1,Cstm_date,'',count(*) from T_LatencyClient where Cstm_date between :a and :b group by Cstm_date "
        "union all select 2,Oder_RegDate,Oder_PhyKind,count(*) from T_Order "
        "where Oder_RegDate between :a and :b group by Oder_RegDate,Oder_PhyKind "
        "union all select 3,Rmdt_dateend,Rmdt_Action,count(*) from T_RemindData "
        "where (Rmdt_bit=true)and(Rmdt_dateend between :a and :b)and((Rmdt_Action=:i)or(Rmdt_Action=:o)) "
        "group by Rmdt_dateend,Rmdt_Action "
        // The orders whose last finished shoot ended that day, by kind and
        // registration day (the window counts the months before from it).
        "union all select 4,m.e,b.Oder_PhyKind,count(*) from (select a.Oder_ID,max(a.Rmdt_dateend) as e "
        "from T_RemindData a where (a.Rmdt_bit=true)and((a.Rmdt_Action=:i)or(a.Rmdt_Action=:o)) "
        "and a.Oder_ID in (select c.Oder_ID from T_RemindData c where (c.Rmdt_dateend between :a and :b)"
        "and(c.Rmdt_bit=true)and((c.Rmdt_Action=:i)or(c.Rmdt_Action=:o))) group by a.Oder_ID) m "
        "inner join T_Order b on b.Oder_ID=m.Oder_ID where m.e between :a and :b "
        "group by m.e,b.Oder_PhyKind,b.Oder_RegDate",
        p);
    line("月拍摄量汇总 (365 days)", w, base);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char *name) {
        const int at = int(args.indexOf(QString::fromUtf8(name)));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    const int customers = option("--customers").isEmpty() ? 40000 : option("--customers").toInt();
    if (!option("--runs").isEmpty())
        runs = option("--runs").toInt();
    if (!option("--year").isEmpty())
        year = option("--year").toInt();

    QTemporaryDir dir;
    QString sqlite = option("--sqlite");
    const bool fresh = sqlite.isEmpty();
    if (fresh)
        sqlite = dir.filePath("bench.db");
    try {
        Database &db = Database::open(DbSettings::fromLocation(sqlite));
        if (fresh) {
            std::printf("laying out %d customers and the business of %d ...\n", customers, year);
            std::fflush(stdout);
            StudioData::seed(db, customers);
            BusinessData::seedYear(db, year);
        }
        bench(QStringLiteral("SQLite"));
        const QString pg = option("--pg");
        if (!pg.isEmpty()) {
            Database::open(DbSettings::fromLocation(pg));
            bench(QStringLiteral("PostgreSQL"));
        }
        Database::close();
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(e.message()), qPrintable(e.statement()));
        return 1;
    }
    return 0;
}
