// Employee performance (员工业绩分析): the order view cell by cell on a
// fixture small enough to check by hand, the service view's runs and scratch
// tables, the other view, and the window with its prints.
#include "EmployeePerformance.h"
#include "PdfText.h"
#include "RecordingUiServices.h"
#include "ReportDesigner.h"
#include "TFrm_ygyjfx.h"
#include "TestDb.h"
#include "WindowRun.h"

#include "DateBox.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using EmployeePerformance::Employee;

namespace {

const Employee Lin{"001", "林小雨"};
const Employee OneChar{"002", "林"};
const Employee Quoted{"003", "O'Neil"};
const Employee Photographer{"004", "张摄影"};
const Employee Nobody{"", ""};

const AnalysisPeriod ThreeDays{QDate(2012, 6, 1), QDate(2012, 6, 3)};

// Three days of a small studio, every figure checkable by hand.
//
// Orders (registration day, main taker, amount, remark naming the second taker):
//   A1 06-01 001 1000 -        A2 06-01 001 2000 林小雨     A3 06-01 001 0 -
//   A4 06-02 002  500 O'Neil   A5 06-03 003  800 林
// Receipts and billed lines as commented below; schedule entries for the
// service view on A5 and A4.
void studio(Database &db)
{
    for (const Employee &e : {Lin, OneChar, Quoted, Photographer})
        db.exec("insert into T_Employee (Empe_ID,Empe_Name) values (:i,:n)", {{"i", e.id}, {"n", e.name}});
    QHash<QString, qint64> item;
    for (const char *name : {"安瓶", "加片", "新娘妆", "礼服", "精修加洗"})
        item[QString::fromUtf8(name)] = db.insert("insert into T_ChargeItem (charge_Item,charge_money) values (:n,0)",
                                                  {{"n", QString::fromUtf8(name)}}, "id");
    struct Order { const char *id; QDate day; const char *sales; double money; QVariant remark; const char *name; };
    const QList<Order> orders = {
        {"A1", QDate(2012, 6, 1), "001", 1000, QVariant(), "甲,乙"},
        {"A2", QDate(2012, 6, 1), "001", 2000, QStringLiteral("林小雨"), "丙,丁"},
        {"A3", QDate(2012, 6, 1), "001", 0, QVariant(), "戊,己"},
        {"A4", QDate(2012, 6, 2), "002", 500, QStringLiteral("O'Neil"), "庚,辛"},
        {"A5", QDate(2012, 6, 3), "003", 800, QStringLiteral("林"), "壬,癸"},
    };
    for (const Order &o : orders)
        db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Oder_MoneyFact,Oder_RegDate,Oder_SalesManID,Oder_Remark,Oder_Sign,Oder_ls) "
                "values (:o,:c,:n,:m,:d,:s,:r,false,false)",
                {{"o", o.id}, {"c", QStringLiteral("C%1").arg(o.id)}, {"n", QString::fromUtf8(o.name)}, {"m", o.money},
                 {"d", o.day}, {"s", o.sales}, {"r", o.remark}});
    auto receipt = [&](const char *order, const char *itemName, double money, double moved, const QDateTime &at, int sign,
                       const char *sale) {
        const QString name = QString::fromUtf8(itemName);
        db.exec("insert into T_ChargeTotal (Chtl_Log,Cstm_ID,Oder_ID,Chtl_ItemID,Chtl_Item,Chtl_Money,Chtl_MoneyFact,"
                "Chtl_OperateDate,Chtl_Date,Chtl_Sign,Chtl_saleid,Chtl_print) values (:l,:c,:o,:ii,:i,:m,:f,:d,:d,:s,:sale,false)",
                {{"l", at.toString("yyyyMMddHHmmss")}, {"c", QStringLiteral("C%1").arg(order)}, {"o", order},
                 {"ii", item.contains(name) ? QVariant(item.value(name)) : QVariant()}, {"i", name}, {"m", money},
                 {"f", moved}, {"d", at}, {"s", sign}, {"sale", sale}});
    };
    const QDateTime d1(QDate(2012, 6, 1), QTime(10, 0)), d2(QDate(2012, 6, 2), QTime(15, 0)), d3(QDate(2012, 6, 3), QTime(9, 0));
    receipt("A1", "定金", 1000, 300, d1, 0, "001");                                                  // 001 settled day 1
    receipt("A1", "押金", 500, 500, d1.addSecs(3600), 0, "001");                                     // never performance
    receipt("A2", "婚纱照", 2000, 1500, QDateTime(QDate(2012, 6, 1), QTime(23, 59, 59)), 0, "001");  // last second of day 1
    receipt("A2", "婚纱照", 2000, 100, QDateTime(QDate(2012, 6, 2), QTime(0, 0, 0)), 0, "001");      // first second of day 2
    receipt("A1", "加片", 200, 200, d2, 0, "001");                                                   // 加片 of any kind
    receipt("A1", "安瓶", 80, 80, d2, 0, "001");                                                     // 安瓶 only as other consumption
    receipt("A1", "安瓶", 120, 120, d3, 1, "001");
    receipt("A4", "加片", 300, 300, d3, 1, "002");
    receipt("A4", "定金", 500, 200, d2, 0, "002");
    receipt("A4", "精修加洗", 200, 150, d2, 1, "001");                                               // other view, settled
    auto billed = [&](const char *order, const char *itemName, double money, const QDateTime &at, int sign, const char *sale) {
        const QString name = QString::fromUtf8(itemName);
        db.exec("insert into T_OughtChargeTotal (Cstm_ID,Oder_ID,Chtl_ItemID,Chtl_Item,Chtl_Money,Chtl_MoneyFact,Chtl_OperateDate,"
                "Chtl_Sign,Chtl_saleid) values (:c,:o,:ii,:i,:m,:m,:d,:s,:sale)",
                {{"c", QStringLiteral("C%1").arg(order)}, {"o", order}, {"ii", item.value(name)}, {"i", name}, {"m", money},
                 {"d", at}, {"s", sign}, {"sale", sale}});
    };
    billed("A1", "加片", 200, d2.addSecs(-3600), 1, "001");
    billed("A1", "加片", 50, d2.addSecs(-1800), 0, "001");
    billed("A1", "新娘妆", 680, d3.addSecs(3600), 1, "001");
    billed("A1", "安瓶", 120, d3, 0, "001");               // not other consumption: not counted
    billed("A4", "精修加洗", 200, d2, 1, "001");            // other view, billed
    billed("A4", "加片", 300, QDateTime(QDate(2012, 6, 20), QTime(9, 0)), 1, "002");
    auto entry = [&](const char *order, const char *action, const QDateTime &end, const QString &sy, const QString &hz,
                     const QString &remark, bool done) {
        db.exec("insert into T_RemindData (Oder_ID,Rmdt_Date,Rmdt_dateend,Rmdt_Action,Rmdt_SyId,Rmdt_HzId,Rmdt_remark,Rmdt_bit) "
                "values (:o,:s,:e,:a,:sy,:hz,:r,:b)",
                {{"o", order}, {"s", end.addSecs(-7200)}, {"e", end}, {"a", QString::fromUtf8(action)}, {"sy", sy}, {"hz", hz},
                 {"r", remark}, {"b", done}});
    };
    entry("A5", "拍照(内景)", QDateTime(QDate(2012, 6, 1), QTime(12, 0)), "004", "", "", true);
    entry("A5", "新娘妆", QDateTime(QDate(2012, 6, 2), QTime(12, 0)), "", "004", "", false);
    entry("A5", "取片", QDateTime(QDate(2012, 6, 10), QTime(12, 0)), "004", "", "", true);  // after the period
    entry("A4", "选片", QDateTime(QDate(2012, 6, 3), QTime(10, 0)), "", "", "张摄影", true);
}

// Row of a day in the order view's grids (row 0 is the header).
int dayRow(const QDate &d)
{
    return int(ThreeDays.from.daysTo(d)) + 1;
}

} // namespace

class TestEmployeePerformance : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_ui = std::make_unique<RecordingUiServices>(); }
    void cleanup() { m_ui.reset(); }

    void orderCells_data();
    void orderCells();
    void orderShape_data();
    void orderShape();
    void orderFooters_data() { TestDb::addEngineRows(); }
    void orderFooters();
    void serviceView_data() { TestDb::addEngineRows(); }
    void serviceView();
    void otherView_data() { TestDb::addEngineRows(); }
    void otherView();
    void windowRunsAndPrints_data() { TestDb::addEngineRows(); }
    void windowRunsAndPrints();
    void serviceViewOneRowPerOrder_data() { TestDb::addEngineRows(); }
    void serviceViewOneRowPerOrder();
    void windowByKeyboard_data() { TestDb::addEngineRows(); }
    void windowByKeyboard();

private:
    std::unique_ptr<RecordingUiServices> m_ui;
};

// One cell of the order view per case, on both engines.
void TestEmployeePerformance::orderCells_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("settled");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");
    struct Case { const char *tag; Employee e; bool settled; QDate day; int column; const char *expected; };
    const QDate d1(2012, 6, 1), d2(2012, 6, 2), d3(2012, 6, 3);
    const QList<Case> cases = {
        {"three main orders 1000/2000/0", Lin, false, d1, 1, "3000.00"},
        {"second taker by name", Lin, false, d1, 2, "2000.00"},
        {"one-character name matches longer names", OneChar, false, d1, 2, "2000.00"},
        {"one-character name, own remark", OneChar, false, d3, 2, "800.00"},
        {"name with a quote", Quoted, false, d2, 2, "500.00"},
        {"加片 billed of any kind", Lin, false, d2, 3, "250.00"},
        {"安瓶 billed only as other consumption", Lin, false, d3, 4, "0.00"},
        {"新娘妆 billed", Lin, false, d3, 5, "680.00"},
        {"a day without business", Lin, false, d2, 1, "0.00"},
        {"paid in, security deposit left out", Lin, true, d1, 1, "1800.00"},
        {"paid in on the day's first second", Lin, true, d2, 1, "380.00"},
        {"second taker's orders paid in", Lin, true, d1, 2, "1500.00"},
        {"second taker paid in next day", Lin, true, d2, 2, "100.00"},
        {"加片 paid of any kind", Lin, true, d2, 3, "200.00"},
        {"安瓶 paid as other consumption", Lin, true, d3, 4, "120.00"},
        {"安瓶 paid with the order not counted", Lin, true, d2, 4, "0.00"},
        {"nobody chosen: numbers match nothing", Nobody, false, d1, 1, "0.00"},
        {"nobody chosen: every remark matches", Nobody, false, d2, 2, "500.00"},
        {"nobody chosen: paid by every second taker", Nobody, true, d2, 2, "300.00"},
    };
    for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")})
        for (const Case &c : cases)
            QTest::newRow(qPrintable(engine + QStringLiteral(": ") + QString::fromUtf8(c.tag)))
                << engine << c.e.id << c.e.name << c.settled << c.day << c.column << QString::fromUtf8(c.expected);
}

void TestEmployeePerformance::orderCells()
{
    QFETCH(QString, engine);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(bool, settled);
    QFETCH(QDate, day);
    QFETCH(int, column);
    LUMENTA_REQUIRE_ENGINE(engine);
    static QString opened;
    if (opened != engine) { // one fixture per engine for the whole table
        studio(TestDb::openFresh(engine));
        opened = engine;
    }
    AnalysisContext ctx(Database::con1());
    const auto v = EmployeePerformance::orderView(ctx, {id, name}, ThreeDays);
    const QList<QStringList> &grid = settled ? v.settled : v.occurred;
    QCOMPARE(grid.at(dayRow(day)).at(0), day.toString("yyyy-MM-dd"));
    QTEST(grid.at(dayRow(day)).at(column), "expected");
}

// Rows: the header, a row per day, three footers (occurred) or one (settled).
void TestEmployeePerformance::orderShape_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("occurredRows");
    QTest::addColumn<int>("settledRows");
    QTest::newRow("one day") << QDate(2012, 6, 1) << QDate(2012, 6, 1) << 5 << 3;
    QTest::newRow("three days") << QDate(2012, 6, 1) << QDate(2012, 6, 3) << 7 << 5;
    QTest::newRow("over the year's end") << QDate(2011, 12, 31) << QDate(2012, 1, 1) << 6 << 4;
    QTest::newRow("reversed: footers only") << QDate(2012, 6, 3) << QDate(2012, 6, 1) << 4 << 2;
}

void TestEmployeePerformance::orderShape()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    if (!Database::isOpen())
        studio(TestDb::openFresh("sqlite"));
    AnalysisContext ctx(Database::con1());
    const auto v = EmployeePerformance::orderView(ctx, Lin, {from, to});
    QTEST(int(v.occurred.size()), "occurredRows");
    QTEST(int(v.settled.size()), "settledRows");
    QCOMPARE(v.occurred.first(), EmployeePerformance::occurredHeader());
    QCOMPARE(v.occurred.last().first(), QStringLiteral("项目平均金额:"));
    QCOMPARE(v.settled.last().first(), QStringLiteral("合计:"));
    for (const QStringList &row : v.occurred)
        QCOMPARE(row.size(), 7);
}

// The three footer rows: totals, counts, averages ("无意义" without items),
// the same on a second run.
void TestEmployeePerformance::orderFooters()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    studio(TestDb::openFresh(engine));
    AnalysisContext ctx(Database::con1());
    const auto v = EmployeePerformance::orderView(ctx, Lin, ThreeDays);
    const int n = int(v.occurred.size());
    QCOMPARE(v.occurred.at(n - 3), (QStringList{"合计:", "3000.00", "2000.00", "250.00", "0.00", "680.00", "0.00"}));
    QCOMPARE(v.occurred.at(n - 2), (QStringList{"合计发生项目数量:", "3", "1", "2", "0", "1", "0"}));
    QCOMPARE(v.occurred.at(n - 1), (QStringList{"项目平均金额:", "1000.00", "2000.00", "125.00", "无意义", "680.00", "无意义"}));
    QCOMPARE(v.settled.last(), (QStringList{"合计:", "2180.00", "1600.00", "200.00", "120.00", "0.00", "0.00"}));
    const auto again = EmployeePerformance::orderView(ctx, Lin, ThreeDays);
    QCOMPARE(again.occurred, v.occurred);
    QCOMPARE(again.settled, v.settled);
}

// The photographer of one entry and make-up artist of another of the same
// order: one row, the services joined after a space, the amount once; an
// entry ending after the period is left out; the settled list holds finished
// entries only and what is still owed.
void TestEmployeePerformance::serviceView()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    studio(TestDb::openFresh(engine));
    AnalysisContext ctx(Database::con1(), EmployeePerformance::scratchTables());
    const auto v = EmployeePerformance::serviceView(ctx, Photographer, ThreeDays);
    QVERIFY(v.warnings.isEmpty());
    QCOMPARE(v.occurred.captions, (QStringList{"时间日期", "姓名", "服务订单金额", "加片项目发生金额", "服务项目"}));
    QCOMPARE(v.occurred.rows.size(), 2);
    QCOMPARE(v.occurred.rows.at(0).at(0).toString(), QStringLiteral("2012-06-01"));
    QCOMPARE(v.occurred.rows.at(0).at(1).toString(), QStringLiteral("壬,癸"));
    QCOMPARE(v.occurred.rows.at(0).at(2).toDouble(), 800.0);
    QCOMPARE(v.occurred.rows.at(0).at(3).toDouble(), 0.0);
    QCOMPARE(v.occurred.rows.at(0).at(4).toString(), QStringLiteral(" 拍照(内景)新娘妆"));
    QCOMPARE(v.occurred.rows.at(1).at(4).toString(), QStringLiteral(" 选片")); // by the name in 其他人员
    QCOMPARE(v.occurred.rows.at(1).at(3).toDouble(), 300.0);                   // the order's 加片, billed any day
    QCOMPARE(v.occurred.sum(2), Money::cents(1300.0));
    QCOMPARE(v.occurred.sum(3), Money::cents(300.0));

    QCOMPARE(v.settled.captions, (QStringList{"时间日期", "姓名", "服务订单业绩", "加片项目完帐金额", "欠款", "服务项目"}));
    QCOMPARE(v.settled.rows.size(), 2);
    QCOMPARE(v.settled.rows.at(0).at(5).toString(), QStringLiteral(" 拍照(内景)")); // the make-up entry is not finished
    QCOMPARE(v.settled.rows.at(0).at(4).toDouble(), 800.0); // nothing paid in the period: all of it owed
    QCOMPARE(v.settled.rows.at(1).at(3).toDouble(), 300.0); // 加片 paid in the period
    QCOMPARE(v.settled.rows.at(1).at(4).toDouble(), 300.0); // 500 less the 200 paid
    QCOMPARE(v.settled.sum(4), Money::cents(1100.0));

    // Running again replaces the scratch rows.
    const auto again = EmployeePerformance::serviceView(ctx, Photographer, ThreeDays);
    QCOMPARE(again.occurred.rows, v.occurred.rows);
    QCOMPARE(again.settled.rows, v.settled.rows);
    // Outside the period nothing is listed.
    const auto later = EmployeePerformance::serviceView(ctx, Photographer, {QDate(2012, 7, 1), QDate(2012, 7, 31)});
    QVERIFY(later.occurred.rows.isEmpty());
}

void TestEmployeePerformance::otherView()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    studio(TestDb::openFresh(engine));
    AnalysisContext ctx(Database::con1());
    const auto v = EmployeePerformance::otherView(ctx, Lin, ThreeDays);
    QCOMPARE(v.occurred.rows.size(), 1); // the four items of the order view are not other performance
    QCOMPARE(v.occurred.rows.at(0).at(0).toString(), QStringLiteral("A4"));
    QCOMPARE(v.occurred.rows.at(0).at(2).toString(), QStringLiteral("精修加洗"));
    QCOMPARE(v.occurred.sum(3), Money::cents(200.0));
    QCOMPARE(v.settled.rows.size(), 1);
    QCOMPARE(v.settled.rows.at(0).at(3).toDouble(), 150.0);
    QCOMPARE(v.settled.rows.at(0).at(4).toDouble(), 50.0);
}

// The window: a name picks the number, 确定 fills the three views off the
// window thread, the order view prints through its template with the named
// fields and totals on the page, the service view as a grid report with
// its title line.
void TestEmployeePerformance::windowRunsAndPrints()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    studio(TestDb::openFresh(engine));
    QTemporaryDir dir;
    QFile::remove(QDir(ReportTemplate::folder()).filePath("ygyjfx_ddyj_fs.txt"));
    TFrm_ygyjfx w;
    QCOMPARE(w.windowTitle(), QStringLiteral("员工业绩分析"));
    QVERIFY(w.pages()->isTabVisible(TFrm_ygyjfx::Orders));
    QVERIFY(!w.pages()->isTabVisible(TFrm_ygyjfx::Services));
    QCOMPARE(w.model(TFrm_ygyjfx::Orders, TFrm_ygyjfx::Occurred)->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("主接单发生金额"));
    w.employeeBox()->setCurrentText(QStringLiteral("林小雨"));
    QCOMPARE(w.employeeNumber()->text(), QStringLiteral("001"));
    w.fromBox()->setValue(ThreeDays.from);
    w.toBox()->setValue(ThreeDays.to);
    QSignalSpy ended(&w, &AnalysisWindow::runEnded);
    w.runButton()->click();
    QVERIFY(!w.runButton()->isEnabled());
    QVERIFY(ended.wait(20000));
    QVERIFY(w.runButton()->isEnabled());
    QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->lastText()));
    QAbstractItemModel *orders = w.model(TFrm_ygyjfx::Orders, TFrm_ygyjfx::Occurred);
    QCOMPARE(orders->rowCount(), 6); // three days and three footers
    QCOMPARE(orders->index(0, 1).data().toString(), QStringLiteral("3000.00"));
    QCOMPARE(orders->index(5, 4).data().toString(), QStringLiteral("无意义"));
    QCOMPARE(w.model(TFrm_ygyjfx::Services, TFrm_ygyjfx::Occurred)->rowCount(), 1); // only its footer: 001 served nothing
    QCOMPARE(w.model(TFrm_ygyjfx::Others, TFrm_ygyjfx::Occurred)->rowCount(), 2);  // a row and the footer

    w.viewButton(TFrm_ygyjfx::Services)->click();
    QVERIFY(w.pages()->isTabVisible(TFrm_ygyjfx::Services));
    QVERIFY(!w.pages()->isTabVisible(TFrm_ygyjfx::Orders));

    m_ui->pdfPath = dir.filePath("orders.pdf");
    w.printButton(TFrm_ygyjfx::Orders, TFrm_ygyjfx::Occurred)->click();
    // The studio's copy, written from the shipped one.
    QVERIFY(QFile::exists(QDir(ReportTemplate::folder()).filePath("ygyjfx_ddyj_fs.txt")));
    const QString text = PdfText::pdfText(m_ui->pdfPath);
    QVERIFY2(PdfText::holds(text, "员工业绩分析"), qPrintable(text));
    QVERIFY(PdfText::holds(text, "员工:林小雨"));
    QVERIFY(PdfText::holds(text, "时间: 2012-06-01 至 2012-06-03"));
    QVERIFY(PdfText::holds(text, "主接单发生金额"));
    QVERIFY2(QRegularExpression("合计:\\s+3000\\.00\\s+2000\\.00\\s+250\\.00\\s+0\\.00\\s+680\\.00\\s+0\\.00").match(text).hasMatch(), qPrintable(text));
    QVERIFY(PdfText::holds(text, "无意义"));

    w.printButton(TFrm_ygyjfx::Services, TFrm_ygyjfx::Occurred)->click();
    QVERIFY(m_ui->previewTexts.last().startsWith(QStringLiteral("员工:林小雨") + QString(21, ' ')
                                                 + QStringLiteral("时间: 2012-06-01 至 2012-06-03\r  ")));
}

// Entries of two orders whose ids interleave (and an order entered last
// though served first): one row per order, its services once each in date
// order, its amount once in the totals, the rows by date; an order with two
// billed "加片" lines shows their sum.
void TestEmployeePerformance::serviceViewOneRowPerOrder()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    studio(db);
    auto entry = [&](const char *order, const char *action, const QDateTime &end) {
        db.exec("insert into T_RemindData (Oder_ID,Rmdt_Date,Rmdt_dateend,Rmdt_Action,Rmdt_SyId,Rmdt_bit) values (:o,:s,:e,:a,'004',true)",
                {{"o", order}, {"s", end.addSecs(-3600)}, {"e", end}, {"a", QString::fromUtf8(action)}});
    };
    // After the studio's A5 拍照(内景) 06-01, A5 新娘妆 06-02 12:00, A5 取片
    // 06-10 and A4 选片 06-03 (by name):
    entry("A4", "拍照(外景)", QDateTime(QDate(2012, 6, 2), QTime(10, 0)));
    entry("A5", "选片", QDateTime(QDate(2012, 6, 2), QTime(16, 0)));
    entry("A1", "拍照(内景)", QDateTime(QDate(2012, 6, 1), QTime(8, 0)));

    AnalysisContext ctx(db, EmployeePerformance::scratchTables());
    const auto v = EmployeePerformance::serviceView(ctx, Photographer, ThreeDays);
    QVERIFY(v.warnings.isEmpty());
    QStringList rows;
    for (const QVariantList &r : v.occurred.rows)
        rows << QStringList{r.at(0).toString(), r.at(1).toString(), Analysis::plain(r.at(2)), Analysis::plain(r.at(3)), r.at(4).toString()}
                    .join('|');
    QCOMPARE(rows, (QStringList{"2012-06-01|甲,乙|1000.00|250.00| 拍照(内景)",
                                "2012-06-01|壬,癸|800.00|0.00| 拍照(内景)新娘妆选片",
                                "2012-06-02|庚,辛|500.00|300.00| 拍照(外景)选片"}));
    QCOMPARE(v.occurred.sum(2), Money::cents(2300.0));
    QCOMPARE(v.occurred.sum(3), Money::cents(550.0));

    // Finished entries only: A5's make-up is not; each order once.
    rows.clear();
    for (const QVariantList &r : v.settled.rows)
        rows << QStringList{r.at(0).toString(), r.at(1).toString(), Analysis::plain(r.at(2)), r.at(5).toString()}.join('|');
    QCOMPARE(rows, (QStringList{"2012-06-01|甲,乙|1000.00| 拍照(内景)", "2012-06-01|壬,癸|800.00| 拍照(内景)选片",
                                "2012-06-02|庚,辛|500.00| 拍照(外景)选片"}));
    QCOMPARE(v.settled.sum(2), Money::cents(2300.0));
}

// The window as staff drive it with the keyboard: Enter on 确定 with no
// employee chosen asks for one and runs nothing; the arrow key picks the
// first employee, Enter on 确定 runs; over a whole year the order view's
// totals, counts and averages are in view without scrolling, to the cent.
void TestEmployeePerformance::windowByKeyboard()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    studio(db);
    // Eleven more main orders of 2012: with the studio's three, 14 orders of
    // 73189.30, an average of 5227.81 (not 5227.80714285714).
    for (int i = 0; i < 11; ++i)
        db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Oder_MoneyFact,Oder_RegDate,Oder_SalesManID,Oder_Sign,Oder_ls) "
                "values (:o,'CY','子,丑',:m,:d,'001',false,false)",
                {{"o", QStringLiteral("Y%1").arg(i)}, {"m", i == 0 ? 73189.3 - 3000 - 10 * 6000.0 : 6000.0},
                 {"d", QDate(2012, 9, 1).addDays(i)}});
    TFrm_ygyjfx w;
    w.resize(1100, 680);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.fromBox()->setValue(QDate(2012, 1, 1));
    w.toBox()->setValue(QDate(2012, 12, 31));

    QSignalSpy ended(&w, &AnalysisWindow::runEnded);
    w.runButton()->setFocus();
    QTest::keyClick(w.runButton(), Qt::Key_Return);
    QCOMPARE(m_ui->lastText(), QStringLiteral("请选择员工！"));
    QVERIFY(!w.isRunning());
    QVERIFY(!ended.wait(300));
    QCOMPARE(w.model(TFrm_ygyjfx::Orders, TFrm_ygyjfx::Occurred)->rowCount(), 0); // the header alone, as opened
    QCOMPARE(QApplication::focusWidget(), w.employeeBox());

    QTest::keyClick(w.employeeBox(), Qt::Key_Down);
    QCOMPARE(w.employeeBox()->currentText(), QStringLiteral("林小雨"));
    QCOMPARE(w.employeeNumber()->text(), QStringLiteral("001"));
    m_ui->clear();
    w.runButton()->setFocus();
    QTest::keyClick(w.runButton(), Qt::Key_Return);
    QVERIFY(ended.count() > 0 || ended.wait(60000));
    QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->lastText()));

    AnalysisModel *orders = w.model(TFrm_ygyjfx::Orders, TFrm_ygyjfx::Occurred);
    QCOMPARE(orders->rowCount(), 366 + 3);
    QCOMPARE(orders->index(orders->rowCount() - 3, 1).data().toString(), QStringLiteral("73189.30"));
    QCOMPARE(orders->index(orders->rowCount() - 2, 1).data().toString(), QStringLiteral("14"));
    QCOMPARE(orders->index(orders->rowCount() - 1, 1).data().toString(), QStringLiteral("5227.81"));
    QTableView *grid = w.grid(TFrm_ygyjfx::Orders, TFrm_ygyjfx::Occurred);
    QTableView *footer = Analysis::footerView(grid);
    QVERIFY(footer && footer->isVisible());
    for (int back = 1; back <= 3; ++back) {
        const QModelIndex i = orders->index(orders->rowCount() - back, 0);
        QVERIFY(grid->isRowHidden(i.row()));
        QVERIFY(!footer->isRowHidden(i.row()));
        QVERIFY2(footer->viewport()->rect().contains(footer->visualRect(i)), qPrintable(i.data().toString()));
    }
    // The strip is on the screen, under the grid, inside the window.
    const QRect strip(footer->mapTo(&w, QPoint(0, 0)), footer->size());
    QVERIFY(w.rect().contains(strip));
    QVERIFY(strip.top() >= grid->mapTo(&w, QPoint(0, grid->height())).y());
    shoot(w, "ygyjfx-orders-year");
    w.viewButton(TFrm_ygyjfx::Services)->click();
    shoot(w, "ygyjfx-services");
}

QTEST_MAIN(TestEmployeePerformance)
#include "tst_employeeperformance.moc"
