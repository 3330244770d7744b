// What the analysis grids show and hand on: money to the cent with two
// decimals (averages too), figures exported as numbers, the footer rows
// pinned under a long list, employee numbers the lookup does not know, and
// charts of many categories cut down to the largest and 其他.
#include "AnalysisCharts.h"
#include "AnalysisFrame.h"
#include "ExportGrid.h"
#include "ResultModel.h"
#include "WindowRun.h"

#include <QChartView>
#include <QHeaderView>
#include <QSqlField>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QSqlRecord record(const QList<std::pair<QString, QVariant>> &fields)
{
    QSqlRecord r;
    for (const auto &[name, value] : fields) {
        QSqlField f(name, value.metaType());
        f.setValue(value);
        r.append(f);
    }
    return r;
}

} // namespace

class TestAnalysisDisplay : public QObject
{
    Q_OBJECT

private slots:
    void money_data();
    void money();
    void average_data();
    void average();
    void figureValue_data();
    void figureValue();
    void resultModelCells();
    void tableFooterAndNumbers();
    void footerStaysInView();
    void chartKeepsTheLargest();
};

void TestAnalysisDisplay::money_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << "0.00";
    QTest::newRow("whole") << qint64(300000) << "3000.00";
    QTest::newRow("ten cents") << qint64(179910) << "1799.10";
    QTest::newRow("one cent") << qint64(1) << "0.01";
    QTest::newRow("owed back") << qint64(-5050) << "-50.50";
    QTest::newRow("largest amount") << qint64(999'999'999'999) << "9999999999.99";
}

void TestAnalysisDisplay::money()
{
    QFETCH(qint64, cents);
    QTEST(Analysis::plain(Money::Cents(cents)), "text");
}

void TestAnalysisDisplay::average_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    // The studio's own figures that showed fifteen digits.
    QTest::newRow("73189.30 over 11") << qint64(7318930) << qint64(11) << "6653.57";
    QTest::newRow("15647 over 3") << qint64(1564700) << qint64(3) << "5215.67";
    QTest::newRow("even") << qint64(300000) << qint64(3) << "1000.00";
    QTest::newRow("half a cent away from zero") << qint64(5) << qint64(2) << "0.03";
    QTest::newRow("negative half a cent") << qint64(-5) << qint64(2) << "-0.03";
    QTest::newRow("under half a cent") << qint64(1) << qint64(3) << "0.00";
    QTest::newRow("nothing counted") << qint64(0) << qint64(0) << "无意义";
}

void TestAnalysisDisplay::average()
{
    QFETCH(qint64, total);
    QFETCH(qint64, count);
    QTEST(Analysis::average(total, count), "text");
}

void TestAnalysisDisplay::figureValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("money") << "3000.00" << QVariant(3000.0);
    QTest::newRow("cents") << "6653.57" << QVariant(6653.57);
    QTest::newRow("count") << "7" << QVariant(7.0);
    QTest::newRow("zero") << "0" << QVariant(0.0);
    QTest::newRow("negative") << "-12.50" << QVariant(-12.5);
    QTest::newRow("leading zero stays text") << "007" << QVariant();
    QTest::newRow("rate with %") << "67%" << QVariant();
    QTest::newRow("no average") << "无意义" << QVariant();
    QTest::newRow("a date") << "2012-06-01" << QVariant();
    QTest::newRow("empty") << "" << QVariant();
    QTest::newRow("point only") << "." << QVariant();
    QTest::newRow("sign only") << "-" << QVariant();
}

void TestAnalysisDisplay::figureValue()
{
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    const QVariant got = Analysis::figureValue(text);
    QCOMPARE(got.isValid(), value.isValid());
    if (value.isValid())
        QCOMPARE(got.toDouble(), value.toDouble());
}

// A result row: money to the cent, a discount as stored, a count whole, an
// employee the lookup does not know by number; each figure exports as a
// number, names and dates as text.
void TestAnalysisDisplay::resultModelCells()
{
    ResultModel m;
    m.setEmployeeColumns({QStringLiteral("收银员编号")});
    m.setRows({record({{"订单号", QStringLiteral("O1")},
                       {"应收金额", 2999.5},
                       {"折扣", 0.9525},
                       {"实收金额", 2849.53},
                       {"数量", qlonglong(3)},
                       {"收银员编号", QStringLiteral("E99")},
                       {"收银日期", QStringLiteral("2026-05-20 10:00:00")}})});
    auto cell = [&](const char *caption, int role = Qt::DisplayRole) {
        return m.index(0, m.columnOf(QString::fromUtf8(caption))).data(role);
    };
    QCOMPARE(cell("应收金额").toString(), QStringLiteral("2999.50"));
    QCOMPARE(cell("实收金额").toString(), QStringLiteral("2849.53"));
    QCOMPARE(cell("折扣").toString(), QStringLiteral("0.9525"));
    QCOMPARE(cell("数量").toString(), QStringLiteral("3"));
    QCOMPARE(cell("收银员编号").toString(), QStringLiteral("E99"));
    QCOMPARE(cell("应收金额", ExportGrid::NumberRole), QVariant(2999.5));
    QCOMPARE(cell("折扣", ExportGrid::NumberRole), QVariant(0.9525));
    QCOMPARE(cell("数量", ExportGrid::NumberRole), QVariant(3.0));
    QVERIFY(!cell("订单号", ExportGrid::NumberRole).isValid());
    QVERIFY(!cell("收银员编号", ExportGrid::NumberRole).isValid());
    QVERIFY(!cell("收银日期", ExportGrid::NumberRole).isValid());
}

// A record class's table: money to the cent, a count whole, the footer row
// of sums; figures answer their number, the footer is counted as one.
void TestAnalysisDisplay::tableFooterAndNumbers()
{
    AnalysisTable t;
    t.captions = {QStringLiteral("姓名"), QStringLiteral("金额"), QStringLiteral("单数")};
    t.rows << QVariantList{QStringLiteral("甲"), 1000.5, qlonglong(2)} << QVariantList{QStringLiteral("乙"), 0.25, qlonglong(1)};
    t.summed = {1};
    AnalysisModel m;
    Analysis::fillTable(m, t);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(m.footerRows(), 1);
    QCOMPARE(m.index(0, 1).data().toString(), QStringLiteral("1000.50"));
    QCOMPARE(m.index(0, 2).data().toString(), QStringLiteral("2"));
    QCOMPARE(m.index(2, 0).data().toString(), QStringLiteral("合计"));
    QCOMPARE(m.index(2, 1).data().toString(), QStringLiteral("1000.75"));
    QCOMPARE(m.index(2, 1).data(ExportGrid::NumberRole), QVariant(1000.75));
    QCOMPARE(m.index(0, 2).data(ExportGrid::NumberRole), QVariant(2.0));
    QVERIFY(!m.index(0, 0).data(ExportGrid::NumberRole).isValid());
    QVERIFY(!m.index(2, 0).data(ExportGrid::NumberRole).isValid());
}

// A year of days: the three footer rows sit in the strip under the grid,
// in view without scrolling, under columns as wide as the grid's; the
// list itself no longer holds them.
void TestAnalysisDisplay::footerStaysInView()
{
    QWidget window;
    window.resize(900, 500);
    AnalysisModel m;
    auto *grid = Analysis::makeGrid(&window, &m, Analysis::Widths::Stretch);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(Analysis::withPinnedFooter(grid, &m));
    QList<QStringList> cells{{"日期", "金额"}};
    for (int d = 0; d < 365; ++d)
        cells << QStringList{QDate(2025, 1, 1).addDays(d).toString("yyyy-MM-dd"), "1.00"};
    cells << QStringList{"合计:", "365.00"} << QStringList{"合计发生项目数量:", "365"} << QStringList{"项目平均金额:", "1.00"};
    Analysis::fillCells(m, cells);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTableView *footer = Analysis::footerView(grid);
    QVERIFY(footer);
    QVERIFY(footer->isVisible());
    QCOMPARE(m.footerRows(), 3);
    int shown = 0;
    for (int r = 0; r < m.rowCount(); ++r)
        if (!footer->isRowHidden(r)) {
            ++shown;
            QVERIFY(grid->isRowHidden(r));
            // Each footer row lies inside the strip's visible area.
            const QRect rect = footer->visualRect(m.index(r, 0));
            QVERIFY2(footer->viewport()->rect().contains(rect), qPrintable(QStringLiteral("row %1").arg(r)));
        }
    QCOMPARE(shown, 3);
    QCOMPARE(footer->visualRect(m.index(m.rowCount() - 1, 0)).isValid(), true);
    QVERIFY(!grid->isRowHidden(0));
    QCOMPARE(footer->columnWidth(0), grid->columnWidth(0));
    QCOMPARE(footer->columnWidth(1), grid->columnWidth(1));

    // A shorter run lays the strip out again.
    Analysis::fillCells(m, {{"日期", "金额"}, {"2025-01-01", "1.00"}, {"合计:", "1.00"}});
    QCOMPARE(m.footerRows(), 1);
    QVERIFY(!grid->isRowHidden(0));
    QVERIFY(grid->isRowHidden(1));
    QVERIFY(footer->isRowHidden(0));
    QVERIFY(!footer->isRowHidden(1));
}

// 1,500 couples: the twenty largest, largest first, and 其他 with the sum of
// the rest in each series; twenty or fewer stay as they came; equal names
// stay apart.
void TestAnalysisDisplay::chartKeepsTheLargest()
{
    QStringList names;
    AnalysisCharts::Series paid{QStringLiteral("交易金额"), {}};
    AnalysisCharts::Series cards{QStringLiteral("子卡总数"), {}};
    double rest = 0;
    for (int i = 0; i < 1500; ++i) {
        names << QStringLiteral("客户%1").arg(i);
        const double money = (i * 7919) % 1500; // every value once, in no order
        paid.values << money;
        cards.values << 1;
        if (money < 1480)
            rest += money;
    }
    const AnalysisCharts::Drawn d = AnalysisCharts::condense(names, {paid, cards});
    QCOMPARE(d.categories.size(), 21);
    QCOMPARE(d.categories.last(), QStringLiteral("其他（1480项）"));
    QCOMPARE(d.series.size(), 2);
    QCOMPARE(d.series.at(0).values.first(), 1499.0);
    QCOMPARE(d.series.at(0).values.at(19), 1480.0);
    QCOMPARE(d.series.at(0).values.last(), rest);
    QCOMPARE(d.series.at(1).values.last(), 1480.0);
    for (int k = 1; k < 20; ++k)
        QVERIFY(d.series.at(0).values.at(k - 1) >= d.series.at(0).values.at(k));

    const AnalysisCharts::Drawn few = AnalysisCharts::condense({"北区", "南区", "北区"}, {{QStringLiteral("数量"), {1, 5, 2}}});
    QCOMPARE(few.categories, (QStringList{"北区", "南区", "北区 (2)"}));
    QCOMPARE(few.series.at(0).values, (QList<double>{1, 5, 2}));

    // What the chart draws.
    QChartView *view = AnalysisCharts::makeView(nullptr);
    AnalysisCharts::showBars(view, QStringLiteral("客户姓名"), names, {paid, cards}, QString());
    const QStringList bars = AnalysisCharts::bars(view);
    QCOMPARE(bars.size(), 42);
    QVERIFY(bars.contains(QStringLiteral("交易金额|其他（1480项）=%1").arg(QString::number(rest, 'g', 15))));
    view->resize(1100, 560);
    shoot(*view, "chart-1500-couples");
    // One series of counts (areas): upright labels over each bar.
    AnalysisCharts::showBars(view, QStringLiteral("客户区域"), names.mid(0, 60), {{QStringLiteral("数量"), paid.values.mid(0, 60)}},
                             QStringLiteral("数量"));
    shoot(*view, "chart-60-areas");
    delete view;
}

QTEST_MAIN(TestAnalysisDisplay)
#include "tst_analysisdisplay.moc"
