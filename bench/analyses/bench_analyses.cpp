// The employee and store analyses on a year of a large studio: the order
// view of one employee over 365 days against one hand-written grouped
// statement computing the same 18 columns (goal: at most 2x), the service
// view over a month, the month summary and the rise table (goal: each under
// one second), and the longest the window thread went without turning while
// the employee window ran the whole year (goal: under 100 ms). Prints
// figures; asserts nothing.
//
//   bench_analyses [--customers N] [--db PATH-OR-URL ...] [--year Y]
//
// Without --db it lays out a fresh SQLite studio of N customers (default
// 100000) with a year of business in a temporary folder (lumenta-admin seed
// --business). Each --db names a studio seeded that way beforehand (a
// PostgreSQL server's, for instance); every one is measured in turn.
#include "AnalysisFrame.h"
#include "Database.h"
#include "EmployeePerformance.h"
#include "StorePerformance.h"
#include "TFrm_ygyjfx.h"
#include "UiServices.h"
#include "admin/BusinessData.h"
#include "admin/StudioData.h"

#include "DateBox.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

// Lets the analyses and their window run without a screen. Messages print to standard output, and
// ask returns true, so every confirmation goes ahead. File names come back empty, and printing
// returns false.
class SilentUi final : public UiServices
{
public:
    void information(QWidget *, const QString &text, const QString &) override { std::printf("  message: %s\n", qPrintable(text)); }
    void warning(QWidget *, const QString &text, const QString &) override { std::printf("  warning: %s\n", qPrintable(text)); }
    void error(QWidget *, const QString &text, const QString &) override { std::printf("  error: %s\n", qPrintable(text)); }
    bool ask(QWidget *, const QString &, Buttons, bool, const QString &) override { return true; }
    Answer questionYesNoCancel(QWidget *, const QString &, const QString &) override { return Answer::Yes; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &, QString *) override { return {}; }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    void printPreview(QWidget *, const QString &, QTextDocument &) override {}
    void previewPages(QWidget *, const QString &, const PagePainter &, const QString &) override {}
    bool printPages(QWidget *, const QString &, const PagePainter &, const QString &) override { return false; }
};

// The list is taken by value, so sorting leaves the caller's list as it was. With an even count,
// the upper of the two middle values is picked: 3,1,4,2 sorts to 1,2,3,4, and index 2 gives 3. An
// empty list gives 0.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// Each run is timed on its own, and the median is returned in milliseconds, so one slow run (a
// cold cache on the first, say) does not move the figure. nsecsElapsed divided by 1e6 keeps the
// fractions of a millisecond.
template<typename Work>
double timed(int runs, Work work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times << t.nsecsElapsed() / 1e6;
    }
    return median(times);
}

// The day of a date column, as text, on each engine.
QString dayOf(const Database &db, const QString &column)
{
    // On PostgreSQL the date is formatted with to_char. Otherwise, the first ten characters of the
    // column's text are taken, which give YYYY-MM-DD when the value begins with the date.
    return db.engine() == DbSettings::Engine::Postgres ? QStringLiteral("to_char(%1,'YYYY-MM-DD')").arg(column)
                                                       : QStringLiteral("substr(%1,1,10)").arg(column);
}

// The 18 columns of the order view for every day, in one grouped statement
// written by hand: six sums and six counts billed, six sums paid in.
int handWritten(Database &db, const EmployeePerformance::Employee &e, const AnalysisPeriod &period)
{
    // Builds one select of the union: the day as d, then c0 to c17. The target column carries the
    // money, the next column carries 1 to count the row while column is below 12, and every other
    // column is 0. For example, part(4, ...) gives c4 = money and c5 = 1, while part(12, ...)
    // gives c12 = money and c13 = 0.
    const auto part = [&](int column, const QString &date, const QString &money, const QString &from) {
        QStringList cols{dayOf(db, date) + QStringLiteral(" as d")};
        for (int c = 0; c < 18; ++c)
            cols << (c == column ? money : c == column + 1 && column < 12 ? QStringLiteral("1") : QStringLiteral("0"))
                        + QStringLiteral(" as c%1").arg(c);
        return QStringLiteral("select ") + cols.join(QLatin1Char(',')) + QStringLiteral(" from ") + from;
    };
    // The trailing parenthesis closes the one each from clause opens, so every condition reads
    // (date between :a and :b)and(...).
    const QString between = QStringLiteral(" between :a and :b)");
    QStringList parts;
    // c0 and c1 hold the orders registered under the employee's id; c2 and c3 hold the orders
    // whose remark contains the employee's name.
    parts << part(0, "Oder_RegDate", "Oder_MoneyFact", "T_Order where (Oder_RegDate" + between + "and(Oder_SalesManID=:id)")
          << part(2, "Oder_RegDate", "Oder_MoneyFact", "T_Order where (Oder_RegDate" + between + "and(Oder_Remark like :name)");
    // The four items fill the billed columns 4 to 11 and the paid-in columns 14 to 17. Only the
    // first item is taken without the Chtl_Sign=1 condition.
    const QStringList items = {"加片", "安瓶", "新娘妆", "礼服"};
    for (int i = 0; i < 4; ++i)
        parts << part(4 + 2 * i, "Chtl_OperateDate", "Chtl_MoneyFact",
                      QStringLiteral("T_OughtChargeTotal where (Chtl_OperateDate") + between
                          + QStringLiteral("and(Chtl_saleid=:id)and(Chtl_Item=:i%1)").arg(i) + (i ? "and(Chtl_Sign=1)" : ""));
    // c12 holds the employee's receipts of sign 0 other than deposits. c13 holds the same kind of
    // receipts for orders whose remark contains the name.
    parts << part(12, "Chtl_Date", "Chtl_MoneyFact",
                  "T_ChargeTotal where (Chtl_Item<>:deposit)and(Chtl_Date" + between + "and(Chtl_Sign=0)and(Chtl_saleid=:id)")
          << part(13, "Chtl_Date", "Chtl_MoneyFact",
                  "T_ChargeTotal where (Chtl_Date" + between + "and(Chtl_Sign=0)and(Chtl_Item<>:deposit)"
                  "and Oder_ID in (select Oder_ID from T_Order where Oder_Remark like :name)");
    for (int i = 0; i < 4; ++i)
        parts << part(14 + i, "Chtl_Date", "Chtl_MoneyFact",
                      QStringLiteral("T_ChargeTotal where (Chtl_Date") + between
                          + QStringLiteral("and(Chtl_saleid=:id)and(Chtl_Item=:i%1)").arg(i) + (i ? "and(Chtl_Sign=1)" : ""));
    // The outer statement sums each column per day, so the union's rows collapse to one row for
    // each day with business, in day order.
    QStringList sums;
    for (int c = 0; c < 18; ++c)
        sums << QStringLiteral("sum(c%1)").arg(c);
    const QString sql = QStringLiteral("select d,") + sums.join(QLatin1Char(',')) + QStringLiteral(" from (")
                        + parts.join(QStringLiteral(" union all ")) + QStringLiteral(") t group by d order by d");
    // The name is wrapped in % so that like matches it anywhere in the remark. The four item names
    // are bound as i0 to i3 below.
    SqlParams p{{"a", period.fromBound()}, {"b", period.toBound()}, {"id", e.id}, {"name", "%" + e.name + "%"},
                {"deposit", QStringLiteral("押金")}};
    for (int i = 0; i < 4; ++i)
        p.insert(QStringLiteral("i%1").arg(i), items.at(i));
    // Only the rows are counted; no value is read. The count is the number of days with business,
    // printed beside the order view.
    int rows = 0;
    QSqlQuery q = db.query(sql, p);
    while (q.next())
        ++rows;
    return rows;
}

// Opens the studio and prints its size. It picks the employees to analyse, times each analysis
// five times, and then runs the employee window over the whole year.
void measure(const QString &location, int year)
{
    Database &db = Database::open(DbSettings::fromLocation(location));
    std::printf("\n%s\n", qPrintable(db.settings().describe()));
    std::printf("  %d customers, %d orders, %d receipts, %d schedule entries\n",
                db.value("select count(*) from T_Customer").toInt(), db.value("select count(*) from T_Order").toInt(),
                db.value("select count(*) from T_ChargeTotal").toInt(), db.value("select count(*) from T_RemindData").toInt());
    const AnalysisPeriod yearPeriod{QDate(year, 1, 1), QDate(year, 12, 31)};
    const AnalysisPeriod june{QDate(year, 6, 1), QDate(year, 6, 30)};
    // The busiest order-taker of the year and the busiest photographer of June.
    const auto taker = db.first("select Oder_SalesManID,count(*) from T_Order where Oder_RegDate between :a and :b "
                                "group by Oder_SalesManID order by count(*) desc",
                                {{"a", yearPeriod.fromBound()}, {"b", yearPeriod.toBound()}});
    const auto photographer = db.first("select Rmdt_SyId,count(*) from T_RemindData where Rmdt_dateend between :a and :b "
                                       "group by Rmdt_SyId order by count(*) desc",
                                       {{"a", june.fromBound()}, {"b", june.toBound()}});
    if (!taker || !photographer) {
        std::printf("  no business in %d: seed it with lumenta-admin business\n", year);
        // The database is closed before returning, so the next location opens on its own.
        Database::close();
        return;
    }
    // Pairs an id with the name read from T_Employee. An unknown id gives an empty name.
    auto employee = [&](const QString &id) {
        return EmployeePerformance::Employee{id, db.value("select Empe_Name from T_Employee where Empe_ID=:i", {{"i", id}}).toString()};
    };
    const auto e = employee(taker->value(0).toString());
    const auto p = employee(photographer->value(0).toString());
    AnalysisContext ctx(db, EmployeePerformance::scratchTables());

    EmployeePerformance::OrderView v;
    // v is assigned on each run, and the last run's view stays behind to print counts[0].
    const double orderView = timed(5, [&] { v = EmployeePerformance::orderView(ctx, e, yearPeriod); });
    int groupedDays = 0;
    const double grouped = timed(5, [&] { groupedDays = handWritten(db, e, yearPeriod); });
    std::printf("  order view, %s, 365 days:                 %8.1f ms (%lld orders taken, %d days with business)\n",
                qPrintable(e.name), orderView, v.counts[0], groupedDays);
    std::printf("  one grouped statement, the same 18 columns:  %8.1f ms\n", grouped);
    // The goal is met when the ratio is at most 2. A grouped time of 0 would make the division
    // meaningless, though the statement always takes some time.
    std::printf("  ratio order view / grouped statement:        %8.2f   (goal <= 2)\n", orderView / grouped);

    EmployeePerformance::ServiceView s;
    const double service = timed(5, [&] { s = EmployeePerformance::serviceView(ctx, p, june); });
    std::printf("  service view, %s, June:                   %8.1f ms (%lld rows)   (goal < 1000)\n", qPrintable(p.name), service,
                qlonglong(s.occurred.rows.size()));
    const AnalysisMonth month = AnalysisMonth::of(year, 6);
    const double summary = timed(5, [&] { StorePerformance::summary(ctx, month); });
    std::printf("  month summary, June:                         %8.1f ms   (goal < 1000)\n", summary);
    const double rise = timed(5, [&] { StorePerformance::rise(ctx, month); });
    std::printf("  rise table, June against May:                %8.1f ms   (goal < 1000)\n", rise);

    // The window running the whole year: the window thread must keep turning.
    {
        // The employee and the dates are set through the window's own boxes, as an operator would
        // set them, and the run is started with the run button.
        TFrm_ygyjfx w;
        w.show();
        w.employeeBox()->setCurrentText(e.name);
        w.fromBox()->setValue(yearPeriod.from);
        w.toBox()->setValue(yearPeriod.to);
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        // Each 5 ms timeout records the time since the previous tick. A gap well over 5 ms means
        // the window thread was busy and could not turn.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = qMax(longest, sinceTick.elapsed());
            sinceTick.restart();
        });
        QSignalSpy ended(&w, &AnalysisWindow::runEnded);
        QElapsedTimer total;
        total.start();
        sinceTick.start();
        tick.start(5);
        w.runButton()->click();
        // QSignalSpy::wait runs an event loop until runEnded, for up to ten minutes, so the timer
        // keeps firing while the run works.
        ended.wait(600000);
        tick.stop();
        // The stretch from the last tick to the run's end counts too, in case the thread was
        // blocked at the very end.
        longest = qMax(longest, sinceTick.elapsed());
        std::printf("  employee window, the whole year, all views:  %8.1f ms; window thread blocked at most %lld ms   (goal < 100)\n",
                    total.nsecsElapsed() / 1e6, longest);
    }
    Database::close();
}

} // namespace

int main(int argc, char **argv)
{
    // Without a platform chosen, the offscreen one is used, so the window can be shown on a
    // machine without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SilentUi ui;
    // Installed before any analysis, so that messages print instead of blocking. It is removed
    // before ui goes out of scope at the end of main.
    UiServices::install(&ui);
    int customers = 100000, year = 2025;
    QStringList locations;
    const QStringList args = app.arguments();
    // i + 1 < size makes every option take the argument after it. A last option with no value is
    // ignored, and a value that is not a number reads as 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--customers"))
            customers = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--db"))
            locations << args.at(i + 1);
        else if (args.at(i) == QLatin1String("--year"))
            year = args.at(i + 1).toInt();
    }
    // The temporary folder lives until main returns, so the seeded file stays in place while it is
    // measured.
    QTemporaryDir dir;
    if (locations.isEmpty()) {
        const QString location = dir.filePath(QStringLiteral("large.db"));
        std::printf("seeding %d customers and a year of business ...\n", customers);
        std::fflush(stdout);
        Database &db = Database::open(DbSettings::fromLocation(location));
        StudioData::seed(db, customers);
        BusinessData::seedYear(db, year);
        // The database is closed after seeding, so measure opens it afresh like any --db location.
        Database::close();
        locations << location;
    }
    // Every location is measured for the same year; one without business in it only says so.
    for (const QString &location : std::as_const(locations))
        measure(location, year);
    UiServices::install(nullptr);
    return 0;
}
