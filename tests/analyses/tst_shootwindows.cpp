// The follow-up, shoot and booking windows offscreen on both engines: the
// month shoot volume run off the window thread with its busy panel, printed
// through its template and read back from the PDF; the store person's
// bookings (the refusal without a person, the empty message, the template's
// fields); the unclosed follow-ups with their detail lists; unfinished shoots.
#include "AnalysisFixture.h"
#include "DateBox.h"
#include "LookupLists.h"
#include "PdfText.h"
#include "RecordingUiServices.h"
#include "ShootWindows.h"
#include "TestDb.h"
#include "WindowRun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace AnalysisFixture;

namespace {

// The indoor and outdoor shoot items that addEntry takes; any other item, like 选片 in the
// shoot-records data, is not a shoot.
const QString In = QStringLiteral("拍照(内景)");
const QString Out = QStringLiteral("拍照(外景)");

// Traced for 3 June: lead Q1 plus orders N1 and N2 are the three walk-ins, and N1 and N2 the two
// deals, so the rate is 2 of 3, shown as 67%.
void fillStudio()
{
    addEmployee("E1", "周敏");
    addEmployee("E2", "王芳");
    // 3 June: a lead and two orders not lost (2 of 3), an order of 10 May
    // whose last shoot ends that day.
    addLead("Q1", "陈静", {2026, 6, 3});
    addOrder({"N1", "K11", "甲,乙", "韩式婚纱", {2026, 6, 3}, 1000, "婚纱照"});
    addOrder({"N2", "K12", "丙,丁", "写真", {2026, 6, 3}, 2000, "艺术写真"});
    // M1 carries the same trailing true as the shoot-records fixture's lost order N3. Registered
    // 10 May and shot on 3 June, it lands in 婚纱照's 上月 column.
    addOrder({"M1", "K21", "子,丑", "韩式婚纱", {2026, 5, 10}, 5000, "婚纱照", true});
    addEntry("M1", Out, at(2026, 6, 3, 8), at(2026, 6, 3, 18), true);
    // N1's two unfinished entries make one indoor/outdoor pair, so the bookings list has one row
    // for it. The not-yet-shot list takes its later start, 13 June 08:00.
    addEntry("N1", In, at(2026, 6, 12, 8), at(2026, 6, 12, 10), false);
    addEntry("N1", Out, at(2026, 6, 13, 8), at(2026, 6, 13, 10), false);
    // N1's only payment: the 300 behind both the bookings footer's 已收金额 and the unfinished list's
    // 已付金额.
    addPayment({"N1", "K11", at(2026, 6, 3), 300});
    addPerson({"K21", "子", "男", "13800000001"});
    // A follow-up tied to order M1 through Oder_id. A second one, tied to lead Q1 through Cstm_id,
    // comes next. Both are dated 4 June, inside the unclosed follow-ups test's May–June period.
    Database::con1().exec("insert into ZhuiDanJiLu (Oder_id,Zd_mode,Zd_yg,Zd_date) values ('M1','电话 描述:再联系','王芳',:d)",
                          {{"d", QDate(2026, 6, 4)}});
    Database::con1().exec("insert into ZhuiDanJiLu (Cstm_id,Zd_mode,Zd_yg,Zd_date) values ('Q1','短信 描述:发了报价','周敏',:d)",
                          {{"d", QDate(2026, 6, 4)}});
}

} // namespace

class ShootWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function and data row, so each engine's run starts from
    // the same studio.
    void init()
    {
        ANALYSIS_STUDIO(fillStudio, false);
    }
    void cleanupTestCase() { Database::close(); }

    void monthShootVolumePrinted_data() { TestDb::addEngineRows(); }
    // The busy panel must be visible straight after the click, which proves the click returned
    // while the run was still going. It is hidden again only once runEnded fires, within 20
    // seconds.
    void monthShootVolumePrinted()
    {
        RecordingUiServices ui;
        QTemporaryDir dir;
        ui.pdfPath = dir.filePath("ypslhz.pdf");
        TFrm_ypslhz w;
        w.fromBox()->setDate({2026, 6, 3});
        w.toBox()->setDate({2026, 6, 3});
        QSignalSpy ended(&w, &AnalysisWindow::runEnded);
        QTest::mouseClick(w.startButton(), Qt::LeftButton);
        QVERIFY(!w.busyPanel()->isHidden());
        QVERIFY(ended.wait(20000));
        QVERIFY(w.busyPanel()->isHidden());
        // The day and the totals.
        QCOMPARE(w.table().rows().size(), 2);
        QCOMPARE(w.table().rows().at(0).mid(0, 5), QStringList({"2026-06-03", "3", "3", "2", "67%"}));
        QCOMPARE(w.table().rows().at(0).at(12), QStringLiteral("1")); // M1 in 婚纱照's 上月
        QCOMPARE(w.table().rows().at(1).at(0), QStringLiteral("合计:"));
        QCOMPARE(w.table().rows().at(1).at(4), QStringLiteral("67%"));

        // RecordingUiServices records the preview title and writes the PDF to pdfPath. The text
        // read back from that PDF shows what the template printed.
        QTest::mouseClick(w.printButton(), Qt::LeftButton);
        QCOMPARE(ui.previewTitles, QStringList({"月拍摄量汇总表"}));
        const QString pdf = PdfText::pdfText(ui.pdfPath);
        QVERIFY2(PdfText::holds(pdf, "月拍摄量汇总表"), qPrintable(pdf));
        QVERIFY(PdfText::holds(pdf, "时间: 2026-06-03 至 2026-06-03"));
        QVERIFY(PdfText::holds(pdf, "店内成交量"));
        QVERIFY(PdfText::holds(pdf, "合计:"));
        QVERIFY(PdfText::holds(pdf, "67%"));
    }

    void bookings_data() { TestDb::addEngineRows(); }
    // With no person chosen, the window refuses before any query runs. 王芳 takes no orders here, so
    // her run is empty and printing previews nothing.
    void bookings()
    {
        RecordingUiServices ui;
        TFrm_msgrdj w;
        QTest::mouseClick(w.okButton(), Qt::LeftButton);
        QCOMPARE(ui.lastText(), QStringLiteral("请选择门市人员！"));

        w.personBox()->setCurrentText("王芳");
        QVERIFY(pressAndWait(w, w.okButton()));
        QCOMPARE(w.list().rowCount(), 0);
        QCOMPARE(ui.lastText(), QStringLiteral("没有找到任何记录!"));
        ui.clear();
        QTest::mouseClick(w.printButton(), Qt::LeftButton); // nothing to print
        QVERIFY(ui.previewTitles.isEmpty());

        // N1 has one indoor and one outdoor entry: one row; M1 and N2 none.
        w.personBox()->setCurrentText("周敏");
        // Limited to 3 June, only N1 and N2 are listed. The order amount is 1000 + 2000 = 3000,
        // and the received amount is N1's 300.
        w.periodBox()->setChecked(true);
        w.fromBox()->setDate({2026, 6, 3});
        w.toBox()->setDate({2026, 6, 3});
        QVERIFY(pressAndWait(w, w.okButton()));
        QCOMPARE(w.list().rowCount(), 2);
        QVERIFY(w.footer()->text().contains("已收金额 300"));
        QVERIFY(w.footer()->text().contains("订单金额 3000"));
        const ReportData d = w.reportData();
        QCOMPARE(d.fields.value("Memo4").toString(), QStringLiteral("门市人员:周敏"));
        QCOMPARE(d.fields.value("Memo5").toString(), QStringLiteral("日期: 2026-06-03 至 2026-06-03"));
        QCOMPARE(d.fields.value("Memo20").toString(), QStringLiteral("3000.00"));
        QCOMPARE(d.fields.value("Memo21").toString(), QStringLiteral("300.00"));
        QTest::mouseClick(w.printButton(), Qt::LeftButton);
        QCOMPARE(ui.previewTitles.size(), 1);
        QVERIFY(ui.previewTexts.first().contains("门市人员:周敏"));
    }

    void unclosedFollowUps_data() { TestDb::addEngineRows(); }
    void unclosedFollowUps()
    {
        RecordingUiServices ui;
        TFrm_wcjzdhz w;
        w.fromBox()->setDate({2026, 5, 1});
        w.toBox()->setDate({2026, 6, 30});
        QVERIFY(pressAndWait(w, w.okButton()));
        QCOMPARE(w.orders().rowCount(), 1);
        QCOMPARE(w.orders().text(0, "订单号"), QStringLiteral("M1"));
        QCOMPARE(w.orders().text(0, "接单员"), QStringLiteral("周敏"));
        QCOMPARE(w.orderFollowUps().rowCount(), 1);
        QCOMPARE(w.orderFollowUps().text(0, "追单方式"), QStringLiteral("电话 描述:再联系"));
        QCOMPARE(w.customers().rowCount(), 1);
        QCOMPARE(w.leads().rowCount(), 1);
        QCOMPARE(w.leadFollowUps().text(0, "追单人"), QStringLiteral("周敏"));

        // The potential-customer page prints without its 客户姓名 and 预算.
        w.pages()->setCurrentIndex(1);
        w.print();
        QVERIFY(ui.previewTexts.last().contains("时间: 2026-05-01 至 2026-06-30"));
        QVERIFY(!ui.previewTexts.last().contains("陈静"));
        QVERIFY(!ui.previewTexts.last().contains("预算"));
        QVERIFY(ui.previewTexts.last().contains("较欣赏套系"));
    }

    void unfinishedShoots_data() { TestDb::addEngineRows(); }
    void unfinishedShoots()
    {
        RecordingUiServices ui;
        TFrm_pswwckhhz w;
        // With Both chosen, N1's indoor and outdoor items share one row. N2 has no entries in this
        // data, so it is absent.
        w.choice(ShootRecords::ShootKind::Both)->setChecked(true);
        QVERIFY(pressAndWait(w, w.okButton()));
        QCOMPARE(w.list().rowCount(), 1);
        QCOMPARE(w.list().text(0, "已付金额"), QStringLiteral("300.00"));
        QCOMPARE(w.list().text(0, "提醒事项"), QStringLiteral("拍照(内景) 拍照(外景)"));
        w.print();
        QVERIFY(ui.previewTexts.last().contains("全部显示"));

        TFrm_wpsjl list;
        QVERIFY(pressAndWait(list, list.showButton()));
        QCOMPARE(list.list().rowCount(), 1);
        QCOMPARE(list.list().text(0, "预约时间"), QStringLiteral("2026-06-13 08:00:00"));
    }
};

QTEST_MAIN(ShootWindowsTest)
#include "tst_shootwindows.moc"
