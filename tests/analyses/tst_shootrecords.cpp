// The summaries over follow-ups and shoots and the month shoot-volume table
// on both engines: walk-ins and deals per day and their rate, shoots
// finished per day, orders counted in the month of their last shoot as new,
// last month's or the month before's (across the year end), lost orders,
// unfinished shoots with their paid amounts, the not-yet-shot list and the
// store person's bookings (one row per indoor and outdoor pair, each order
// summed once).
#include "AnalysisFixture.h"
#include "ShootRecords.h"
#include "TestDb.h"

#include <QSqlRecord>
#include <QTest>

using namespace AnalysisFixture;
using namespace ShootRecords;

namespace {

const QString In = QStringLiteral("拍照(内景)");
const QString Out = QStringLiteral("拍照(外景)");

// 2026-06-03 (a Wednesday): three walk-ins who did not book or booked (one
// lead, two orders) and a lost order, which is no deal. Orders registered
// 10 May, 15 April, 20 March and 1 June finish their shoots on 3 June.
void fillStudio()
{
    addEmployee("E1", "周敏");
    addEmployee("E2", "王芳");
    addEmployee("E3", "周敏"); // a second employee of the same name: the first one counts

    // Walk-ins of 3 June: one lead and two orders that were not lost, one lost.
    addLead("Q1", "陈静", {2026, 6, 3});
    addOrder({"N1", "K11", "甲,乙", "韩式婚纱", {2026, 6, 3}, 1000, "婚纱照"});
    addOrder({"N2", "K12", "丙,丁", "写真", {2026, 6, 3}, 2000, "艺术写真"});
    addOrder({"N3", "K13", "戊,己", "其他", {2026, 6, 3}, 3000, "其他", true});
    // 4 June: one order, no lead: 1 of 1.
    addOrder({"N4", "K14", "庚,辛", "韩式婚纱", {2026, 6, 4}, 4000, "婚纱照", false, "E2"});

    // Orders shot on 3 June: their last finished indoor/outdoor entry ends that day.
    addOrder({"M1", "K21", "子,丑", "韩式婚纱", {2026, 5, 10}, 5000, "婚纱照"});   // 上月
    addOrder({"M2", "K22", "寅,卯", "写真", {2026, 4, 15}, 6000, "艺术写真"});     // 上二月
    addOrder({"M3", "K23", "辰,巳", "其他", {2026, 3, 20}, 7000, "其他"});         // three months: nowhere
    addOrder({"M4", "K24", "午,未", "韩式婚纱", {2026, 6, 1}, 8000, "婚纱照"});    // 新单
    addEntry("M1", In, at(2026, 5, 30, 9), at(2026, 5, 30, 12), true);
    addEntry("M1", Out, at(2026, 6, 3, 8), at(2026, 6, 3, 18), true);
    addEntry("M2", In, at(2026, 6, 3, 9), at(2026, 6, 3, 11), true);
    addEntry("M3", In, at(2026, 6, 3, 13), at(2026, 6, 3, 15), true);
    addEntry("M4", In, at(2026, 6, 3, 0, 0, 0), at(2026, 6, 3, 23, 59, 59), true);
    addEntry("M4", "选片", at(2026, 6, 3, 10), at(2026, 6, 3, 11), true); // not a shoot
    // M5's outdoor shoot on 3 June was not its last: it shoots again on the 5th.
    addOrder({"M5", "K25", "申,酉", "韩式婚纱", {2026, 5, 2}, 9000, "婚纱照"});
    addEntry("M5", Out, at(2026, 6, 3, 8), at(2026, 6, 3, 17), true);
    addEntry("M5", In, at(2026, 6, 5, 8), at(2026, 6, 5, 17), true);
    // Unfinished: counted nowhere in the volume table.
    addEntry("N1", In, at(2026, 6, 3, 8), at(2026, 6, 3, 10), false);

    // Year end: registered in November and December 2026, shot in January 2027.
    addOrder({"Y1", "K31", "戌,亥", "韩式婚纱", {2026, 11, 30}, 1000, "婚纱照"});
    addOrder({"Y2", "K32", "甲,丙", "写真", {2026, 12, 31}, 1000, "艺术写真"});
    addEntry("Y1", Out, at(2027, 1, 2, 8), at(2027, 1, 2, 18), true);
    addEntry("Y2", In, at(2027, 1, 2, 8), at(2027, 1, 2, 18), true);

    // Payments for the unfinished-shoot and booking lists.
    addPayment({"N1", "K11", at(2026, 6, 3), 300});
    addPayment({"N1", "K11", at(2026, 6, 3), 200, "押金"});
    addPayment({"N1", "K11", at(2026, 6, 4), 100, "加片", 1, 3}); // other consumption: not a package payment
    addEntry("N1", Out, at(2026, 6, 10, 8), at(2026, 6, 10, 18), false);
    addEntry("N1", In, at(2026, 6, 12, 8), at(2026, 6, 12, 10), false);
    addEntry("N2", Out, at(2026, 6, 11, 8), at(2026, 6, 11, 18), false);
}

} // namespace

class ShootRecordsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanupTestCase() { Database::close(); }

    void rateAndMonths_data()
    {
        QTest::addColumn<QDate>("registered");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("before");
        QTest::newRow("same month") << QDate(2026, 6, 1) << QDate(2026, 6, 30) << 0;
        QTest::newRow("10 May, 3 June") << QDate(2026, 5, 10) << QDate(2026, 6, 3) << 1;
        QTest::newRow("December, January") << QDate(2026, 12, 31) << QDate(2027, 1, 1) << 1;
        QTest::newRow("November, January") << QDate(2026, 11, 30) << QDate(2027, 1, 2) << 2;
        QTest::newRow("December, February") << QDate(2026, 12, 1) << QDate(2027, 2, 28) << 2;
        QTest::newRow("three months") << QDate(2026, 3, 20) << QDate(2026, 6, 3) << 3;
    }
    void rateAndMonths()
    {
        QFETCH(QDate, registered);
        QFETCH(QDate, day);
        QFETCH(int, before);
        QCOMPARE(monthsBefore(registered, day), before);
        QCOMPARE(rate(2, 3), QStringLiteral("67%"));
        QCOMPARE(rate(1, 3), QStringLiteral("33%"));
        QCOMPARE(rate(0, 0), QString());
        QCOMPARE(rate(1, 1), QStringLiteral("100%"));
    }

    void monthShootVolume_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("rows");
        for (const QString e : {"sqlite", "postgres"}) {
            // date/weekday/walk-ins/deals/rate/婚纱/艺术/其他/内景/外景/拍完/
            // then new, last month, month before for 婚纱照, 艺术写真, 其他.
            QTest::newRow(qPrintable(e + " 3 June")) << e << QDate(2026, 6, 3) << QDate(2026, 6, 3) << QStringList{
                "2026-06-03/3/3/2/67%/1/1/1/3/2/2/1/1/0/0/0/1/0/0/0",
                "合计://3/2/67%/1/1/1/3/2/2/1/1/0/0/0/1/0/0/0"};
            QTest::newRow(qPrintable(e + " 3 to 5 June")) << e << QDate(2026, 6, 3) << QDate(2026, 6, 5) << QStringList{
                "2026-06-03/3/3/2/67%/1/1/1/3/2/2/1/1/0/0/0/1/0/0/0",
                "2026-06-04/4/1/1/100%/1/0/0/0/0/0/0/0/0/0/0/0/0/0/0",
                "2026-06-05/5/0/0//0/0/0/1/0/0/0/1/0/0/0/0/0/0/0",
                "合计://4/3/75%/2/1/1/4/2/2/1/2/0/0/0/1/0/0/0"};
            // A day with nothing: empty rate; the total rate is only "%".
            QTest::newRow(qPrintable(e + " empty day")) << e << QDate(2026, 7, 1) << QDate(2026, 7, 1) << QStringList{
                "2026-07-01/3/0/0//0/0/0/0/0/0/0/0/0/0/0/0/0/0/0",
                "合计://0/0/%/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0"};
            // Across the year end: November's order is 上二月, December's 上月.
            QTest::newRow(qPrintable(e + " 2 January")) << e << QDate(2027, 1, 2) << QDate(2027, 1, 2) << QStringList{
                "2027-01-02/6/0/0//0/0/0/1/1/1/0/0/1/0/1/0/0/0/0",
                "合计://0/0/%/0/0/0/1/1/1/0/0/1/0/1/0/0/0/0"};
            QTest::newRow(qPrintable(e + " reversed period")) << e << QDate(2026, 6, 4) << QDate(2026, 6, 3)
                << QStringList{"合计://0/0/%/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0"};
        }
    }
    void monthShootVolume()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, rows);
        ANALYSIS_STUDIO(fillStudio, true);
        QList<int> told;
        const QList<QStringList> table = ShootRecords::monthShootVolume(Database::con1(), from, to, [&](int row) {
            told << row;
            return true;
        });
        QStringList got;
        for (const QStringList &r : table) {
            QCOMPARE(r.size(), 20);
            got << r.join('/');
        }
        QCOMPARE(got, rows);
        QCOMPARE(told.size(), qMax(0, int(from.daysTo(to)) + 1));
    }

    void monthShootVolumeStopsWhenCancelled_data() { TestDb::addEngineRows(); }
    void monthShootVolumeStopsWhenCancelled()
    {
        ANALYSIS_STUDIO(fillStudio, true);
        int calls = 0;
        const auto table = ShootRecords::monthShootVolume(Database::con1(), {2026, 6, 1}, {2026, 6, 30}, [&](int) {
            return ++calls < 5;
        });
        QVERIFY(table.isEmpty());
        QCOMPARE(calls, 5);
        QCOMPARE(volumeHeaders().size(), 20);
        QCOMPARE(volumeColumnWidths().size(), 20);
    }

    void summaries_data() { TestDb::addEngineRows(); }
    void summaries()
    {
        ANALYSIS_STUDIO(fillStudio, true);
        // Lost orders of the period.
        QCOMPARE(cells(lostOrders({2026, 6, 1}, {2026, 6, 30}), {"订单号", "客户编号", "金额", "接单员"}),
                 QStringList({"N3/K13/3000/E1"}));
        QCOMPARE(cells(lostOrders({2026, 6, 4}, {2026, 6, 30}), {"订单号"}), QStringList());
        QCOMPARE(cells(leadsRegistered({2026, 6, 3}, {2026, 6, 3}), {"客户卡号", "客户姓名", "预算", "接洽门市"}),
                 QStringList({"Q1/陈静/8000/E1"}));
        QCOMPARE(leadColumnsHiddenInPrint(), QList<int>({1, 7}));

        // Unfinished shoots: N1's package payment counts (300), not the
        // deposit nor the extra prints; "全部显示" lists N1 once, naming both shoots.
        QCOMPARE(cells(unfinishedShoots(ShootKind::Indoor), {"订单号", "提醒事项", "已付金额"}),
                 QStringList({"N1/拍照(内景)/300", "N1/拍照(内景)/300"}));
        QCOMPARE(cells(unfinishedShoots(ShootKind::Outdoor), {"订单号", "提醒事项", "已付金额"}),
                 QStringList({"N1/拍照(外景)/300", "N2/拍照(外景)/"}));
        QCOMPARE(cells(unfinishedShoots(ShootKind::Both), {"订单号", "提醒事项", "已付金额"}),
                 QStringList({"N1/拍照(内景) 拍照(外景)/300", "N2/拍照(外景)/"}));
        QCOMPARE(unfinishedTitle(ShootKind::Outdoor), QString(50, ' ') + "外景未拍");

        // Not yet shot: the latest start of the unfinished shoots.
        QCOMPARE(cells(notYetShot(), {"订单号", "定金", "预约时间"}),
                 QStringList({"N1/500/2026-06-12 08:00:00", "N2/500/2026-06-11 08:00:00"}));
    }

    void bookings_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("person");
        QTest::addColumn<bool>("period");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("totals");
        for (const QString e : {"sqlite", "postgres"}) {
            // E2 took N4 only, without shoots: one row with empty times.
            QTest::newRow(qPrintable(e + " one order, no shoots")) << e << "王芳" << false
                << QStringList{"N4///4000"} << "0/4000";
            // N1 has two indoor entries and one outdoor entry: two rows, its
            // money summed once (its extra prints are received money, its
            // deposit is not).
            QTest::newRow(qPrintable(e + " pairs of shoots")) << e << "周敏" << true
                << QStringList{"N1/2026-06-03 08:00:00/2026-06-10 08:00:00/1000",
                               "N1/2026-06-12 08:00:00/2026-06-10 08:00:00/1000",
                               "N2//2026-06-11 08:00:00/2000", "N3///3000"}
                << "400/6000";
        }
    }
    void bookings()
    {
        QFETCH(QString, person);
        QFETCH(bool, period);
        QFETCH(QStringList, rows);
        QFETCH(QString, totals);
        ANALYSIS_STUDIO(fillStudio, true);
        const QString id = Analysis::employeeIdOf(Database::con1(), person);
        QVERIFY(!id.isEmpty());
        std::optional<AnalysisPeriod> p;
        if (period)
            p = AnalysisPeriod{QDate(2026, 6, 3), QDate(2026, 6, 3)};
        const AnalysisQuery q = ShootRecords::bookings(id, p);
        QCOMPARE(cells(q, {"订单号", "内景拍摄时间", "外景拍摄时间", "订单金额"}), rows);
        const BookingTotals t = bookingTotals(Database::con1().records(q.sql, q.params));
        QCOMPARE(Money::text(t.received) + "/" + Money::text(t.ordered), totals);
    }
};

QTEST_MAIN(ShootRecordsTest)
#include "tst_shootrecords.moc"
