// The sales and cash analyses on one small studio, on SQLite and PostgreSQL:
// which customers each area list and chart counts, package sales, the
// bounds of the income comparison and of the cashier statistics (the first
// second of a day, the next day's midnight), deposits left out of income,
// the bars of the income comparison and the order-taking days.
#include "AnalysisFixture.h"
#include "SalesRecords.h"
#include "TestDb.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QTest>

using namespace AnalysisFixture;
using namespace SalesRecords;

Q_DECLARE_METATYPE(SalesRecords::Side)
Q_DECLARE_METATYPE(SalesRecords::Choice)
Q_DECLARE_METATYPE(std::optional<SalesRecords::Period>)

namespace {

const QDate Today(2026, 5, 20);

// Card K1: groom in 城东 with three orders in May; bride in 城西.
// Card K2: groom in 城西 (one order in April); bride without an area or mobile.
// Card K3: a bride-only card in 城东 with one order in May.
// Card K4: customers without orders.
void fillStudio()
{
    const qint64 east = addArea("城东"), west = addArea("城西");
    addPerson({"K1", "张伟", "男", "13800000001", east});
    addPerson({"K1", "李娜", "女", "13800000002", west});
    addPerson({"K2", "王强", "男", "", west});
    addPerson({"K2", "赵敏", "女", "", {}});
    addPerson({"K3", "孙丽", "女", "13800000003", east});
    addPerson({"K4", "周杰", "男", "13800000004", east});
    addOrder({"O1", "K1", "张伟,李娜", "韩式婚纱", {2026, 5, 1}, 5000});
    addOrder({"O2", "K1", "张伟,李娜", "欧式婚纱", {2026, 5, 10}, 3000});
    addOrder({"O3", "K1", "张伟,李娜", "韩式婚纱", {2026, 5, 20}, 2000});
    addOrder({"O4", "K2", "王强,赵敏", "韩式婚纱", {2026, 4, 30}, 8000});
    addOrder({"O5", "K3", "孙丽", "欧式婚纱", {2026, 5, 19}, 1000});

    // Payments around the edges of 19 and 20 May.
    addPayment({"O1", "K1", at(2026, 5, 19, 0, 0, 0), 100});            // first instant of the 19th
    addPayment({"O1", "K1", at(2026, 5, 19, 0, 0, 1), 200});            // one second later
    addPayment({"O2", "K1", at(2026, 5, 19, 23, 59, 59), 300});         // last second of the 19th
    addPayment({"O2", "K1", at(2026, 5, 20, 0, 0, 0), 400});            // today's midnight
    addPayment({"O3", "K1", at(2026, 5, 20, 12, 0, 0), 500, "押金"});   // security deposit
    addPayment({"O3", "K1", at(2026, 5, 20, 15, 0, 0), 50.5});
    addPayment({"O4", "K2", at(2026, 5, 21, 0, 0, 0), 600});            // tomorrow's midnight
    addPayment({"O4", "K2", at(2026, 5, 21, 0, 0, 1), 700});
}

QStringList column(const AnalysisQuery &q, const QString &caption)
{
    QStringList out;
    for (const QSqlRecord &r : Database::con1().records(q.sql, q.params))
        out << r.value(caption).toString();
    return out;
}

} // namespace

class SalesRecordsTest : public QObject
{
    Q_OBJECT
    static void engineRows(const std::function<void(const QString &prefix)> &rowsOf)
    {
        for (const QString e : {"sqlite", "postgres"})
            rowsOf(e);
    }

private slots:
    void cleanupTestCase() { Database::close(); }

    void areaLists_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<Side>("side");
        QTest::addColumn<std::optional<Period>>("period");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("chart");
        const std::optional<Period> none;
        const std::optional<Period> may = Period{{2026, 5, 1}, {2026, 5, 31}};
        engineRows([&](const QString &e) {
            // The groom's side: one row per groom with orders (K4 has none).
            QTest::newRow(qPrintable(e + " groom, all time")) << e << Side::Groom << none
                << QStringList{"K1/张伟/O3/城东", "K2/王强/O4/城西"} << QStringList{"城西/1", "城东/3"};
            QTest::newRow(qPrintable(e + " groom, May")) << e << Side::Groom << may
                << QStringList{"K1/张伟/O3/城东"} << QStringList{"城东/3"};
            // The bride's side counts the brides' areas: K2's bride has none
            // and comes last in the list and not at all in the chart.
            QTest::newRow(qPrintable(e + " bride, all time")) << e << Side::Bride << none
                << QStringList{"K1/李娜/O3/城西", "K3/孙丽/O5/城东", "K2/赵敏/O4/"} << QStringList{"城西/3", "城东/1"};
            QTest::newRow(qPrintable(e + " bride, May by name")) << e << Side::Bride << may
                << QStringList{"K3/孙丽/O5/城东", "K1/李娜/O3/城西"} << QStringList{"城西/3", "城东/1"};
        });
    }

    void areaLists()
    {
        QFETCH(Side, side);
        QFETCH(std::optional<Period>, period);
        QFETCH(QStringList, list);
        QFETCH(QStringList, chart);
        ANALYSIS_STUDIO(fillStudio, true);
        QStringList got = cells(areaList(side, period), {"客户卡号", "客户姓名", "订单号", "客户区域"});
        // Area names sort by the server's collation; compare the set of rows
        // when areas differ and the exact order within what both agree on.
        QStringList chartGot = cells(areaChart(side, period), {"客户区域", "数量"});
        QCOMPARE(QSet<QString>(got.begin(), got.end()), QSet<QString>(list.begin(), list.end()));
        QCOMPARE(got.size(), list.size());
        QCOMPARE(QSet<QString>(chartGot.begin(), chartGot.end()), QSet<QString>(chart.begin(), chart.end()));
        QCOMPARE(chartGot.size(), chart.size());
        // Customers without an area come last.
        if (list.last().endsWith('/'))
            QCOMPARE(got.last(), list.last());
    }

    void areaListShowsTheLatestOrderAndTheSides_data() { TestDb::addEngineRows(); }
    void areaListShowsTheLatestOrderAndTheSides()
    {
        ANALYSIS_STUDIO(fillStudio, true);
        const QList<QSqlRecord> r = Database::con1().records(areaList(Side::Groom, std::nullopt).sql,
                                                             areaList(Side::Groom, std::nullopt).params);
        QCOMPARE(r.size(), 2);
        for (const QSqlRecord &row : r) {
            QCOMPARE(row.value("性别").toString(), QStringLiteral("男"));
            if (row.value("客户卡号").toString() == "K1")
                QCOMPARE(DateText::toDate(row.value("登记日期")), QDate(2026, 5, 20));
        }
        QCOMPARE(otherSide(Side::Groom), Side::Bride);
        QCOMPARE(areaTitle(Side::Bride, Period{{2026, 5, 1}, {2026, 5, 31}}),
                 QString(37, ' ') + "以女宾为主" + QString(7, ' ') + "时间: 2026-05-01 至 2026-05-31\n ");
        QCOMPARE(areaTitle(Side::Groom, std::nullopt), QString(37, ' ') + "以男宾为主" + QString(7, ' ') + "时间: \n ");
    }

    void packageSales_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<std::optional<Period>>("period");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("chart");
        engineRows([](const QString &e) {
            // One row per order; K2 has no mobile on either partner, K3 only the bride's.
            QTest::newRow(qPrintable(e + " all time")) << e << std::optional<Period>()
                << QStringList{"O2/13800000001/欧式婚纱", "O5/13800000003/欧式婚纱", "O1/13800000001/韩式婚纱",
                               "O3/13800000001/韩式婚纱", "O4//韩式婚纱"}
                << QStringList{"欧式婚纱/2", "韩式婚纱/3"};
            QTest::newRow(qPrintable(e + " 19-20 May")) << e << std::optional<Period>(Period{{2026, 5, 19}, {2026, 5, 20}})
                << QStringList{"O5/13800000003/欧式婚纱", "O3/13800000001/韩式婚纱"}
                << QStringList{"欧式婚纱/1", "韩式婚纱/1"};
        });
    }

    void packageSales()
    {
        QFETCH(std::optional<Period>, period);
        QFETCH(QStringList, list);
        QFETCH(QStringList, chart);
        ANALYSIS_STUDIO(fillStudio, true);
        QStringList got = cells(packageList(period), {"订单号", "手机号", "套系名称"});
        QStringList chartGot = cells(packageChart(period), {"套系名称", "数量"});
        // Package names sort by collation; within a package by order number.
        std::stable_sort(got.begin(), got.end(), [](const QString &a, const QString &b) {
            return a.section('/', 2) < b.section('/', 2);
        });
        std::sort(chartGot.begin(), chartGot.end());
        QCOMPARE(got, list);
        QCOMPARE(chartGot, chart);
    }

    void smsTakesTheMobilesOfTheChosenRows()
    {
        QSqlRecord a, b, c;
        for (QSqlRecord *r : {&a, &b, &c})
            r->append(QSqlField("手机号", QMetaType(QMetaType::QString)));
        a.setValue(0, "13800000001");
        b.setValue(0, "  ");
        c.setValue(0, "13800000003");
        QCOMPARE(mobileNumbers({a, b, c}, "手机号"), QStringList({"13800000001", "13800000003"}));
        QCOMPARE(mobileNumbers({}, "手机号"), QStringList());
    }

    void incomeComparison_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("paid");
        QTest::addColumn<QString>("total");
        engineRows([](const QString &e) {
            // The first instant of the first day is not in (the period starts
            // one second later); the deposit never is.
            QTest::newRow(qPrintable(e + " the 19th")) << e << QDate(2026, 5, 19) << QDate(2026, 5, 19)
                << QStringList{"200", "300"} << "500";
            QTest::newRow(qPrintable(e + " the 20th")) << e << QDate(2026, 5, 20) << QDate(2026, 5, 20)
                << QStringList{"50.5"} << "50.5";
            QTest::newRow(qPrintable(e + " 19th to 21st")) << e << QDate(2026, 5, 19) << QDate(2026, 5, 21)
                << QStringList{"200", "300", "400", "50.5", "600", "700"} << "2250.5";
            QTest::newRow(qPrintable(e + " nothing")) << e << QDate(2026, 6, 1) << QDate(2026, 6, 30) << QStringList{} << "0";
        });
    }

    void incomeComparison()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, paid);
        QFETCH(QString, total);
        ANALYSIS_STUDIO(fillStudio, true);
        const AnalysisQuery q = incomeList({from, to});
        QCOMPARE(cells(q, {"实收金额"}), paid);
        const IncomeTotals t = incomeTotals(Database::con1().records(q.sql, q.params));
        QCOMPARE(Money::text(t.paid), total);
        QCOMPARE(t.rows, paid.size());
    }

    void incomeBars_data()
    {
        QTest::addColumn<QList<int>>("presses");
        QTest::addColumn<QStringList>("bars");
        QTest::newRow("first pane") << QList<int>{1} << QStringList{"时间段[1]=100"};
        QTest::newRow("both panes") << QList<int>{1, 2} << QStringList{"时间段[1]=100", "时间段[2]=200"};
        QTest::newRow("second pane twice") << QList<int>{2, 2} << QStringList{"时间段[2]=200", "时间段[2]=200"};
        QTest::newRow("second twice then first") << QList<int>{2, 2, 1} << QStringList{"时间段[1]=100"};
        QTest::newRow("first twice") << QList<int>{1, 1} << QStringList{"时间段[1]=100"};
    }

    void incomeBars()
    {
        QFETCH(QList<int>, presses);
        QFETCH(QStringList, bars);
        IncomeChart chart;
        for (int pane : presses)
            chart.add(pane, pane * 10000);
        QStringList got;
        for (const IncomeChart::Bar &b : chart.bars())
            got << b.label + "=" + Money::text(b.value);
        QCOMPARE(got, bars);
        // Each pane its own file.
        QCOMPARE(incomeExportName(Today, 1), QStringLiteral("EXCEL/收入 2026-05-20 时间段1.xls"));
        QCOMPARE(incomeExportName(Today, 2), QStringLiteral("EXCEL/收入 2026-05-20 时间段2.xls"));
    }

    void cashierStatistics_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("paid");
        engineRows([](const QString &e) {
            // Today runs to tomorrow's midnight, which it includes; yesterday
            // includes today's midnight. Deposits are listed.
            QTest::newRow(qPrintable(e + " today")) << e << Choice::Today << QDate() << QDate()
                << QStringList{"400", "500", "50.5", "600"};
            QTest::newRow(qPrintable(e + " yesterday")) << e << Choice::Yesterday << QDate() << QDate()
                << QStringList{"100", "200", "300", "400"};
            QTest::newRow(qPrintable(e + " chosen 19th")) << e << Choice::Chosen << QDate(2026, 5, 19) << QDate(2026, 5, 19)
                << QStringList{"100", "200", "300"};
            QTest::newRow(qPrintable(e + " chosen, nothing")) << e << Choice::Chosen << QDate(2026, 1, 1) << QDate(2026, 1, 2)
                << QStringList{};
        });
    }

    void cashierStatistics()
    {
        QFETCH(Choice, choice);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, paid);
        ANALYSIS_STUDIO(fillStudio, true);
        QCOMPARE(cells(cashierList(choice, Today, from, to), {"收费金额"}), paid);
    }

    void cashierTitles()
    {
        const QString lead = QString(44, ' ') + "时间: ";
        QCOMPARE(cashierTitle(Choice::Today, Today, {}, {}), lead + "2026-05-20\n ");
        QCOMPARE(cashierTitle(Choice::Yesterday, Today, {}, {}), lead + "2026-05-19\n ");
        QCOMPARE(cashierTitle(Choice::Chosen, Today, {2026, 5, 1}, {2026, 5, 2}), lead + "2026-05-01 至 2026-05-02\n ");
        // Across the month and the year end.
        QCOMPARE(cashierBounds(Choice::Today, {2026, 12, 31}, {}, {}).to, at(2027, 1, 1, 0, 0, 0));
        QCOMPARE(cashierBounds(Choice::Yesterday, {2026, 3, 1}, {}, {}).from, at(2026, 2, 28, 0, 0, 0));
    }

    void orderTaking_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("orders");
        engineRows([](const QString &e) {
            // 已收金额 leaves out the deposit; an order without payments shows empty.
            QTest::newRow(qPrintable(e + " today")) << e << Choice::Today << QDate() << QDate()
                << QStringList{"O3/K1/2000/50.5/E1"};
            QTest::newRow(qPrintable(e + " yesterday")) << e << Choice::Yesterday << QDate() << QDate()
                << QStringList{"O5/K3/1000//E1"};
            QTest::newRow(qPrintable(e + " chosen")) << e << Choice::Chosen << QDate(2026, 4, 30) << QDate(2026, 5, 10)
                << QStringList{"O4/K2/8000/1300/E1", "O1/K1/5000/300/E1", "O2/K1/3000/700/E1"};
            QTest::newRow(qPrintable(e + " nothing")) << e << Choice::Chosen << QDate(2026, 6, 1) << QDate(2026, 6, 1)
                << QStringList{};
        });
    }

    void orderTaking()
    {
        QFETCH(Choice, choice);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, orders);
        ANALYSIS_STUDIO(fillStudio, true);
        QCOMPARE(cells(SalesRecords::orderTaking(choice, Today, from, to), {"订单号", "客户卡号", "应收金额", "已收金额", "接单人"}),
                 orders);
    }
};

QTEST_MAIN(SalesRecordsTest)
#include "tst_salesrecords.moc"
