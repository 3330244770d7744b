// Store-front performance: targets (创建 / 删除 / 保存 and their messages,
// several desks), the day-by-day view, the month summary against targets and
// the rise table, on a fixture small enough to check by hand; the summary
// printed to PDF and read back.
#include "StorePerformance.h"
#include "StoreWindows.h"
#include "LinkLabel.h"
#include "PdfText.h"
#include "RecordingUiServices.h"
#include "TestDb.h"

#include "DateBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Two store-front employees and a photographer; a customer (K1) with two
// orders of 林小雨; June 2012, and December 2011 against January 2012.
void studio(Database &db)
{
    // Store-front staff are the employees whose Empe_Job is this id. That is why only 林小雨 and 陈晓峰
    // get targets, summary rows and the targets test's count of two.
    const qint64 front = db.insert("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('门市',6)", {}, "Kind_ID");
    const qint64 photo = db.insert("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('摄影师',6)", {}, "Kind_ID");
    // This row shares the name 门市 but has another Kind_Sign and another id, and no employee points
    // at it.
    db.insert("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('门市',5)", {}, "Kind_ID"); // a department of that name
    // In insertion order the photographer 003 comes between the two store-front employees. The
    // rise test expects him as its second row.
    for (const auto &[id, name, job] : {std::tuple{"001", "林小雨", front}, {"003", "张摄影", photo}, {"002", "陈晓峰", front}})
        db.exec("insert into T_Employee (Empe_ID,Empe_Name,Empe_Job) values (:i,:n,:j)",
                {{"i", id}, {"n", QString::fromUtf8(name)}, {"j", job}});
    // The id of the 加片 charge item. Receipts and ought-charges that carry it get Chtl_Sign 1; 定金
    // and 押金 receipts pass a null id and get 0.
    const qint64 extra = db.insert("insert into T_ChargeItem (charge_Item,charge_money) values ('加片',0)", {}, "id");
    // done goes to Oder_Sign and lost to Oder_ls. M1 and M2 are K1's two orders of 001 in June. M3
    // is 002's lost order. M4 (December 2011) and M5 (January 2012) feed the year-end rise
    // comparison.
    struct Order { const char *id, *card; QDate day; const char *sales; double money; bool done, lost; };
    for (const Order &o : QList<Order>{{"M1", "K1", QDate(2012, 6, 5), "001", 3000, true, false},
                                       {"M2", "K1", QDate(2012, 6, 10), "001", 2000, false, false},
                                       {"M3", "K2", QDate(2012, 6, 10), "002", 4000, false, true},
                                       {"M4", "K3", QDate(2011, 12, 20), "001", 1000, true, false},
                                       {"M5", "K4", QDate(2012, 1, 15), "001", 1500, false, false}})
        db.exec("insert into T_Order (Oder_ID,Cstm_ID,Oder_RegDate,Oder_SalesManID,Oder_MoneyFact,Oder_Sign,Oder_ls) "
                "values (:o,:c,:d,:s,:m,:done,:lost)",
                {{"o", o.id}, {"c", o.card}, {"d", o.day}, {"s", o.sales}, {"m", o.money}, {"done", o.done}, {"lost", o.lost}});
    // There is one latency client per store-front employee, both dated inside June 2012; L1 falls
    // on 2012-06-10, a day of the store view.
    db.exec("insert into T_LatencyClient (Cstm_id,Cstm_date,Oder_salesmanid) values ('L1',:d,'001')", {{"d", QDate(2012, 6, 10)}});
    db.exec("insert into T_LatencyClient (Cstm_id,Cstm_date,Oder_salesmanid) values ('L2',:d,'002')", {{"d", QDate(2012, 6, 11)}});
    // Chtl_Log is the timestamp to the second, so each receipt needs a distinct time. Chtl_Money
    // and Chtl_MoneyFact both take the same amount.
    auto receipt = [&](const char *card, const char *item, double money, const QDateTime &at, const char *sale, const QVariant &itemId) {
        db.exec("insert into T_ChargeTotal (Chtl_Log,Cstm_ID,Chtl_Item,Chtl_ItemID,Chtl_Money,Chtl_MoneyFact,Chtl_Date,Chtl_OperateDate,"
                "Chtl_Sign,Chtl_saleid,Chtl_print) values (:l,:c,:i,:ii,:m,:m,:d,:d,:s,:sale,false)",
                {{"l", at.toString("yyyyMMddHHmmss")}, {"c", card}, {"i", QString::fromUtf8(item)}, {"ii", itemId}, {"m", money},
                 {"d", at}, {"s", itemId.isNull() ? 0 : 1}, {"sale", sale}});
    };
    // This is K1's only deposit. K1 has two orders of 001 in June, so the rise table counts it
    // twice: 2 × 500 = 1000.
    receipt("K1", "定金", 500, QDateTime(QDate(2012, 6, 5), QTime(10, 0)), "001", {});
    receipt("K1", "押金", 300, QDateTime(QDate(2012, 6, 6), QTime(10, 0)), "001", {});
    receipt("K1", "加片", 200, QDateTime(QDate(2012, 6, 10), QTime(15, 0)), "001", extra);
    receipt("K2", "定金", 800, QDateTime(QDate(2012, 6, 10), QTime(16, 0)), "002", {});
    receipt("K3", "定金", 100, QDateTime(QDate(2011, 12, 20), QTime(10, 0)), "001", {});
    receipt("K4", "定金", 150, QDateTime(QDate(2012, 1, 15), QTime(10, 0)), "001", {});
    // This is the amount owed for the same 加片 that the 200 receipt at 15:00 pays, and it is dated
    // an hour earlier.
    db.exec("insert into T_OughtChargeTotal (Cstm_ID,Chtl_ItemID,Chtl_Item,Chtl_Money,Chtl_MoneyFact,Chtl_OperateDate,Chtl_Sign,"
            "Chtl_saleid) values ('K1',:ii,'加片',200,200,:d,1,'001')",
            {{"ii", extra}, {"d", QDateTime(QDate(2012, 6, 10), QTime(14, 0))}});
    // Every target shares mb_ds 10, mb_dj 5000, mb_ps 8 and mb_ecxf 3000; only mb_je differs.
    // Months are stored unpadded, e.g. "2012-6".
    auto target = [&](const char *id, const char *name, const char *month, const char *je) {
        db.exec("insert into mbsd (ygbh,ygxm,yf,mb_ds,mb_dj,mb_ps,mb_je,mb_ecxf) values (:i,:n,:m,'10','5000','8',:je,'3000')",
                {{"i", id}, {"n", QString::fromUtf8(name)}, {"m", month}, {"je", je}});
    };
    target("001", "林小雨", "2012-6", "50000");
    target("002", "陈晓峰", "2012-6", "40000");
    // The January 2012 and December 2011 targets give the rise row's 20000 (this month) and 15000
    // (month before).
    target("001", "林小雨", "2012-1", "20000");
    target("001", "林小雨", "2011-12", "15000");
}

} // namespace

// Each slot opens a fresh database for its engine row and refills it with studio(), so no test
// depends on another's writes.
class TestStorePerformance : public QObject
{
    Q_OBJECT

private slots:
    // A new recorder for each test, so m_ui->last() only ever sees messages raised by the current
    // test.
    void init() { m_ui = std::make_unique<RecordingUiServices>(); }
    void cleanup() { m_ui.reset(); }

    // One row per engine; summary_data and rise_data build their own rows because they add a month
    // column.
    void targetsCreateDeleteSave_data() { TestDb::addEngineRows(); }
    void targetsCreateDeleteSave();
    void targetWindow_data() { TestDb::addEngineRows(); }
    void targetWindow();
    void storeView_data() { TestDb::addEngineRows(); }
    void storeView();
    void summary_data();
    void summary();
    void rise_data();
    void rise();
    void summaryWindowPrints_data() { TestDb::addEngineRows(); }
    void summaryWindowPrints();

private:
    std::unique_ptr<RecordingUiServices> m_ui;
};

void TestStorePerformance::targetsCreateDeleteSave()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    studio(db);
    // The year comes from the given date and the month stays unpadded: 6 with 2013-03-01 gives
    // "2013-6".
    const QString june = StorePerformance::targetMonth(6, QDate(2013, 3, 1));
    QCOMPARE(june, QStringLiteral("2013-6"));
    // 2013-6 has no rows yet, so this creates them; the second call returns AlreadyThere and the
    // count stays 2.
    QCOMPARE(StorePerformance::createTargets(db, june), StorePerformance::CreateResult::Created);
    const auto rows = StorePerformance::targets(db, june);
    QCOMPARE(rows.size(), 2); // the store-front staff, the photographer not
    QCOMPARE(rows.at(0).value("ygxm").toString(), QStringLiteral("林小雨"));
    QCOMPARE(rows.at(1).value("ygxm").toString(), QStringLiteral("陈晓峰"));
    QCOMPARE(StorePerformance::createTargets(db, june), StorePerformance::CreateResult::AlreadyThere);
    QCOMPARE(StorePerformance::targets(db, june).size(), 2);

    // Saved through KeyedTable: what changed, while nobody else changed the row.
    StorePerformance::saveTarget(rows.at(0), {{"mb_ds", "12"}, {"je_wcl", "80%"}});
    QCOMPARE(db.value("select mb_ds from mbsd where id=:i", {{"i", rows.at(0).value("id")}}).toString(), QStringLiteral("12"));
    // Another connection changes row 1 after it was read. Saving the read copy then throws
    // RowConflict, and the other desk's 9000 survives.
    OtherDesk other;
    other.exec("update mbsd set mb_dj='9000' where id=:i", {{"i", rows.at(1).value("id")}});
    QVERIFY_THROWS_EXCEPTION(RowConflict, StorePerformance::saveTarget(rows.at(1), {{"mb_dj", "7000"}}));
    QCOMPARE(db.value("select mb_dj from mbsd where id=:i", {{"i", rows.at(1).value("id")}}).toString(), QStringLiteral("9000"));

    // Only June 2013 goes; the fixture's 2012-6 targets remain.
    StorePerformance::deleteTargets(db, june);
    QCOMPARE(StorePerformance::targets(db, june).size(), 0);
    QCOMPARE(StorePerformance::targets(db, "2012-6").size(), 2); // other months stay
}

void TestStorePerformance::targetWindow()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    studio(db);
    TFrm_msmbsd w;
    QCOMPARE(w.windowTitle(), QStringLiteral("门市部全体业绩目标设定"));
    // The window pairs the box's month with the current year, so the expected text is built from
    // QDate::currentDate().
    w.monthBox()->setCurrentText("6");
    const QString month = QStringLiteral("%1-6").arg(QDate::currentDate().year());
    QCOMPARE(w.monthText(), month);
    // The first click creates the month's two rows and shows them with the id column hidden.
    emit w.createLink()->clicked();
    QCOMPARE(w.model()->rowCount(), 2);
    QVERIFY(w.grid()->isColumnHidden(0));
    QCOMPARE(w.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("员工姓名"));
    // A second click only shows the 提示 message; the table still holds two rows for the month.
    emit w.createLink()->clicked();
    QCOMPARE(m_ui->last().text, QStringLiteral("该月信息已经存在,不需要再次创建!"));
    QCOMPARE(m_ui->last().caption, QStringLiteral("提示"));
    QCOMPARE(db.value("select count(*) from mbsd where yf=:m", {{"m", month}}).toInt(), 2);

    // A cell typed and 保存: the row is written; leaving a row writes it too.
    w.grid()->setCurrentIndex(w.model()->index(0, 2));
    w.model()->item(0, 2)->setText("15");
    // 保存 writes the current row, here row 0 with 15 in mb_ds.
    emit w.saveLink()->clicked();
    QCOMPARE(db.value("select mb_ds from mbsd where yf=:m and ygbh='001'", {{"m", month}}).toString(), QStringLiteral("15"));
    w.model()->item(0, 8)->setText("60000");
    // Moving to row 1 writes row 0's edited mb_je of 60000 without pressing 保存.
    w.grid()->setCurrentIndex(w.model()->index(1, 2));
    QCOMPARE(db.value("select mb_je from mbsd where yf=:m and ygbh='001'", {{"m", month}}).toString(), QStringLiteral("60000"));

    // The grid and the month's rows in mbsd are emptied together.
    emit w.deleteLink()->clicked();
    QCOMPARE(w.model()->rowCount(), 0);
    QCOMPARE(db.value("select count(*) from mbsd where yf=:m", {{"m", month}}).toInt(), 0);
}

// One employee day by day; without the period box the from-date alone.
void TestStorePerformance::storeView()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    studio(TestDb::openFresh(engine));
    AnalysisContext ctx(Database::con1());
    // Two days give two header rows, one row per day and the 合计 footer, five in all.
    const auto v = StorePerformance::storeView(ctx, "001", {QDate(2012, 6, 10), QDate(2012, 6, 11)});
    QCOMPARE(v.cells.size(), 5);
    // 2000.00 is M2, the only order of 001 dated 2012-06-10; M3 that day belongs to 002.
    QCOMPARE(v.cells.at(2), (QStringList{"2012-06-10", "2000.00", "1000.00", "200.00", "200.00", "1", "1"}));
    // A day with no orders or payments still gets a row, with money as "0.00" and counts as "0".
    QCOMPARE(v.cells.at(3), (QStringList{"2012-06-11", "0.00", "0.00", "0.00", "0.00", "0", "0"})); // no payments: "0.00"
    QCOMPARE(v.cells.at(4), (QStringList{"合计:", "2000.00", "1000.00", "200.00", "200.00", "1", "1"}));

    TFrm_msyj w;
    w.employeeBox()->setCurrentText("林小雨");
    w.fromBox()->setValue(QDate(2012, 6, 10));
    w.toBox()->setValue(QDate(2012, 6, 30));
    // The period box is unchecked, so only 2012-06-10 is shown despite the to-date of 2012-06-30.
    QVERIFY(!w.periodBox()->isChecked());
    // The run ends asynchronously, so the test waits on runEnded before reading cells.
    QSignalSpy ended(&w, &AnalysisWindow::runEnded);
    w.runButton()->click();
    QVERIFY(ended.wait(20000));
    QCOMPARE(w.cells().size(), 4); // two header rows, the from-date, the footer
    QCOMPARE(w.model()->rowCount(), 2);
    QCOMPARE(w.model()->index(0, 1).data().toString(), QStringLiteral("2000.00"));
    QVERIFY(!w.reportData().fields.contains("Memo4"));
    QCOMPARE(w.reportData().fields.value("Memo3").toString(), QStringLiteral("门市人员:林小雨"));
}

// The month typed as "06" finds no targets of "2012-6": the target columns
// stay empty while the counts and sums are filled.
void TestStorePerformance::summary_data()
{
    // The second, fifth, seventh, ninth and eleventh columns come from the targets (10, 5000,
    // 50000/40000, 3000, 8). In the "06" rows they are blank.
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QStringList>("lin");
    QTest::addColumn<QStringList>("chen");
    for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        QTest::newRow(qPrintable(engine + ": 6")) << engine << "6"
            << QStringList{"林小雨", "10", "3", "2", "5000", "500.00", "50000", "700.00", "3000", "200.00", "8", "1"}
            << QStringList{"陈晓峰", "10", "2", "1", "5000", "800.00", "40000", "800.00", "3000", "", "8", "0"};
        QTest::newRow(qPrintable(engine + ": 06")) << engine << "06"
            << QStringList{"林小雨", "", "3", "2", "", "500.00", "", "700.00", "", "200.00", "", "1"}
            << QStringList{"陈晓峰", "", "2", "1", "", "800.00", "", "800.00", "", "", "", "0"};
    }
}

void TestStorePerformance::summary()
{
    QFETCH(QString, engine);
    QFETCH(QString, month);
    LUMENTA_REQUIRE_ENGINE(engine);
    studio(TestDb::openFresh(engine));
    AnalysisContext ctx(Database::con1());
    // The year and the month box's text are parsed; QVERIFY(m) fails the test if parsing gave
    // nothing.
    const auto m = AnalysisMonth::typed("2012", month);
    QVERIFY(m);
    const auto s = StorePerformance::summary(ctx, *m);
    QCOMPARE(s.cells.size(), 3); // the header and the two store-front employees
    QCOMPARE(s.cells.at(0), StorePerformance::summaryHeader());
    QTEST(s.cells.at(1), "lin");
    QTEST(s.cells.at(2), "chen");
    // A second run on the same context returns the same rows, so nothing from the first run
    // carries over.
    QCOMPARE(StorePerformance::summary(ctx, *m).cells, s.cells); // a second run, the same rows
}

// The chosen month against the month before; January against December of
// the year before; a customer with two orders of the employee counts twice.
void TestStorePerformance::rise_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QVariantList>("lin");
    for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        // January is compared with December 2011: targets 15000 and 20000, one order each (M4,
        // M5), one done and one not, and deposits 100 and 150.
        QTest::newRow(qPrintable(engine + ": January against December")) << engine << "1"
            << QVariantList{"林小雨", "15000", "20000", 1, 1, 1, 0, 100, 150, 100, 150, 0, 0};
        // May has no target, hence the empty string. M1 and M2 give two orders, one done. K1's 500
        // deposit and 200 加片, each counted for both orders, give 1000 and 400.
        QTest::newRow(qPrintable(engine + ": June, the deposit of two orders")) << engine << "6"
            << QVariantList{"林小雨", "", "50000", 0, 2, 0, 1, 0, 1000, 0, 1400, 0, 400};
    }
}

void TestStorePerformance::rise()
{
    QFETCH(QString, engine);
    QFETCH(QString, month);
    QFETCH(QVariantList, lin);
    LUMENTA_REQUIRE_ENGINE(engine);
    studio(TestDb::openFresh(engine));
    AnalysisContext ctx(Database::con1());
    const auto r = StorePerformance::rise(ctx, *AnalysisMonth::typed("2012", month));
    QCOMPARE(r.table.captions, StorePerformance::riseCaptions());
    QCOMPARE(r.table.rows.size(), 3); // every employee, the photographer too
    const QVariantList row = r.table.rows.at(0);
    QCOMPARE(row.size(), lin.size());
    // Values match either after Analysis::plain or as strings, so a text "15000" in the
    // expectation can meet a stored number.
    for (int c = 0; c < lin.size(); ++c)
        QVERIFY2(Analysis::plain(row.at(c)) == Analysis::plain(lin.at(c)) || row.at(c).toString() == lin.at(c).toString(),
                 qPrintable(QStringLiteral("column %1: %2, expected %3").arg(c).arg(row.at(c).toString(), lin.at(c).toString())));
    // The photographer is listed too, as the second row.
    QCOMPARE(r.table.rows.at(1).at(0).toString(), QStringLiteral("张摄影"));
    // The title is 43 spaces, the year and month, then a carriage return and four spaces.
    QCOMPARE(StorePerformance::riseTitle(*AnalysisMonth::typed("2012", month)),
             QString(43, ' ') + "时间: 2012 年 " + month + " 月\r    ");
}

// 开始统计 with an incomplete month says so; a run fills the grid; 打 印
// writes the summary through its template: the month and the figures on paper.
void TestStorePerformance::summaryWindowPrints()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    studio(TestDb::openFresh(engine));
    TFrm_msyjhz w;
    w.yearBox()->setText("2012");
    emit w.runLink()->clicked();
    // With only the year filled, the run is refused with this message.
    QCOMPARE(m_ui->last().text, QStringLiteral("请将年份于月份信息填写完整!"));
    QCOMPARE(m_ui->last().caption, QStringLiteral("提示"));
    w.monthBox()->setText("6");
    QSignalSpy ended(&w, &AnalysisWindow::runEnded);
    emit w.runLink()->clicked();
    QVERIFY(ended.wait(20000));
    QCOMPARE(w.model()->rowCount(), 2);
    emit w.runLink()->clicked();
    QVERIFY(ended.wait(20000));
    // Running again replaces the grid instead of appending.
    QCOMPARE(w.model()->rowCount(), 2); // a second run, as many rows

    QTemporaryDir dir;
    // The recorder sends print output to this file, which PdfText then reads back.
    m_ui->pdfPath = dir.filePath("summary.pdf");
    w.print();
    const QString text = PdfText::pdfText(m_ui->pdfPath);
    QVERIFY2(PdfText::holds(text, "门市业绩汇总报表"), qPrintable(text));
    QVERIFY(PdfText::holds(text, "2012年6月"));
    QVERIFY(PdfText::holds(text, "二次消费比较"));
    QVERIFY(PdfText::holds(text, "实际二次消费"));
    // The printed row must show the same twelve figures as the summary test's "6" row, separated
    // by any whitespace.
    QVERIFY2(QRegularExpression("林小雨\\s+10\\s+3\\s+2\\s+5000\\s+500\\.00\\s+50000\\s+700\\.00\\s+3000\\s+200\\.00\\s+8\\s+1")
                 .match(text).hasMatch(), qPrintable(text));

    // The rise table prints as a grid report with its title line.
    TFrm_yjsfb rise;
    rise.yearBox()->setText("2012");
    rise.monthBox()->setText("1");
    QSignalSpy riseEnded(&rise, &AnalysisWindow::runEnded);
    emit rise.runLink()->clicked();
    QVERIFY(riseEnded.wait(20000));
    QCOMPARE(rise.model()->rowCount(), 3);
    // The rise grid's first figure header stacks 目标金额 over 上月 on two lines.
    QVERIFY(rise.model()->headerData(1, Qt::Horizontal).toString().startsWith(QStringLiteral("目标金额\n上月")));
    rise.print();
    // The printed preview begins with the same line that riseTitle builds.
    QVERIFY(m_ui->previewTexts.last().startsWith(QString(43, ' ') + "时间: 2012 年 1 月\r    "));
}

QTEST_MAIN(TestStorePerformance)
#include "tst_storeperformance.moc"
