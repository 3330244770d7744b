// The customer summaries offscreen on both engines: each reads its list on
// its button, the customer summary's card filter (and its refusal), its
// chart, and a printed summary read back from the PDF; the income list
// prints without 折扣 and 操作员.
#include "AnalysisCharts.h"
#include "AnalysisFixture.h"
#include "LookupLists.h"
#include "PdfText.h"
#include "RecordingUiServices.h"
#include "SummaryWindows.h"
#include "TestDb.h"
#include "WindowRun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace AnalysisFixture;

namespace {

void fillStudio()
{
    addEmployee("E1", "周敏");
    addPerson({"K1", "张伟", "男", "13800000001"});
    addPerson({"K1", "李娜", "女", "13800000002"});
    addPerson({"K2", "王强", "男", ""});
    addOrder({"O1", "K1", "张伟,李娜", "韩式婚纱", {2026, 5, 1}, 5000});
    addOrder({"O2", "K1", "张伟,李娜", "欧式婚纱", {2026, 5, 2}, 3000});
    addOrder({"O3", "K2", "王强,赵敏", "韩式婚纱", {2026, 5, 3}, 8000});
    addSubCard("K1", "S1", false);
    addSubCard("K1", "S2", true);
    addPoints("K1", 88);
    addPayment({"O1", "K1", at(2026, 5, 1), 1000});
    addPayment({"O1", "K1", at(2026, 5, 1), 500, "押金"});
}

// A workbook's first sheet as xlrd reads it: a number cell comes as a
// number, a text cell as a string.
QJsonArray readSheet(const QString &file)
{
    QProcess p;
    p.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {"-c", R"(
import json, sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(json.dumps([[sheet.cell_value(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)]))
)", file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

} // namespace

class SummaryWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ANALYSIS_STUDIO(fillStudio, false);
    }
    void cleanupTestCase() { Database::close(); }

    void customerSummary_data() { TestDb::addEngineRows(); }
    void customerSummary()
    {
        RecordingUiServices ui;
        QTemporaryDir dir;
        ui.pdfPath = dir.filePath("summary.pdf");
        TFrmCustomInfoList w;
        QCOMPARE(w.list().rowCount(), 0); // opens empty
        QVERIFY(pressAndWait(w, w.loadButton()));
        QCOMPARE(w.list().rowCount(), 2);
        QCOMPARE(w.list().columnOf("来电数"), -1); // hidden
        QCOMPARE(w.list().text(1, "子卡总数"), QString()); // K2: empty, not 0
        QVERIFY(w.footer()->text().contains("交易金额 1000"));
        QVERIFY(AnalysisCharts::bars(w.chart()).contains("子卡总数|张伟,李娜=2"));
        QVERIFY(AnalysisCharts::bars(w.chart()).contains("交易金额|王强,赵敏=0"));

        // The name picks the card; the ticked card narrows the list.
        w.nameBox()->setCurrentText("王强");
        emit w.nameBox()->textActivated("王强");
        QCOMPARE(w.cardBox()->text(), QStringLiteral("K2"));
        w.cardTick()->setChecked(true);
        QVERIFY(pressAndWait(w, w.loadButton()));
        QCOMPARE(w.list().rowCount(), 1);
        // A card that cannot filter: the message, and every row.
        emit w.nameBox()->textActivated("无此人");
        QCOMPARE(w.cardBox()->text(), QStringLiteral("未知客户"));
        QVERIFY(pressAndWait(w, w.loadButton()));
        QCOMPARE(ui.lastText(), QStringLiteral("客户卡号格式不正确!"));
        QCOMPARE(w.list().rowCount(), 2);

        QTest::mouseClick(w.printButton(), Qt::LeftButton);
        const QString pdf = PdfText::pdfText(ui.pdfPath);
        QVERIFY2(PdfText::holds(pdf, "客 户 资 料 汇 总"), qPrintable(pdf));
        QVERIFY(PdfText::holds(pdf, "张伟,李娜"));
        QVERIFY(PdfText::holds(pdf, "交易金额"));
        QVERIFY(PdfText::holds(pdf, "1000"));
    }

    void subCardsAndIncome_data() { TestDb::addEngineRows(); }
    void subCardsAndIncome()
    {
        RecordingUiServices ui;
        TFrmSubCardList cards;
        QVERIFY(pressAndWait(cards, cards.loadButton()));
        QCOMPARE(cards.list().rowCount(), 4); // two sub-cards, two orders of the mother card
        QCOMPARE(cards.list().columnOf("客户姓名"), -1);
        QCOMPARE(cards.list().headerData(cards.list().columnOf("操作员编号"), Qt::Horizontal).toString(), QStringLiteral("操作员"));
        QCOMPARE(cards.list().text(0, "操作员编号"), QStringLiteral("周敏"));
        cards.print();
        QVERIFY(ui.previewTexts.last().contains("子 卡 信 息 汇 总"));

        TFrmChargeList income;
        QVERIFY(pressAndWait(income, income.loadButton()));
        QCOMPARE(income.list().rowCount(), 1);
        QVERIFY(income.footer()->text().contains("实收金额 1000"));
        QVERIFY(income.list().columnOf("折扣") >= 0);
        income.print();
        const QString printed = ui.previewTexts.last();
        QVERIFY(printed.contains("订 单 交 易 收 入 统 计"));
        QVERIFY(!printed.contains("折扣"));
        QVERIFY(!printed.contains("操作员"));
        QVERIFY(printed.contains("收银员"));
    }

    // 导出 of each summary, read back cell by cell: figures are numbers (a
    // spreadsheet's SUM adds them), the footer's totals are the last row,
    // and a file that is there is replaced only when the user says so.
    void exportsNumbersAndTotals_data() { TestDb::addEngineRows(); }
    void exportsNumbersAndTotals()
    {
        RecordingUiServices ui;
        QTemporaryDir dir;

        TFrmCustomInfoList customers;
        QVERIFY(pressAndWait(customers, customers.loadButton()));
        ui.fileNames.enqueue(dir.filePath("客户"));
        ui.selectedFilters.enqueue("EXCEL文件 (*.xls)");
        QTest::mouseClick(customers.exportButton(), Qt::LeftButton);
        QVERIFY(ui.messages.isEmpty());
        QJsonArray rows = readSheet(dir.filePath("客户.xls"));
        QCOMPARE(rows.size(), 4); // header, two customers, totals
        QCOMPARE(rows.at(0).toArray().at(5).toString(), QStringLiteral("交易金额"));
        QCOMPARE(rows.at(1).toArray().at(0).toString(), QStringLiteral("K1"));
        QVERIFY(rows.at(1).toArray().at(2).isDouble()); // 子卡总数
        QCOMPARE(rows.at(1).toArray().at(2).toDouble(), 2.0);
        QCOMPARE(rows.at(1).toArray().at(4).toDouble(), 88.0); // 积分
        QCOMPARE(rows.at(1).toArray().at(5).toDouble(), 1000.0);
        QCOMPARE(rows.at(2).toArray().at(2).toString(), QString()); // K2: nothing to count, empty
        const QJsonArray total = rows.at(3).toArray();
        QCOMPARE(total.at(0).toString(), QStringLiteral("合计"));
        QCOMPARE(total.at(2).toDouble(), 2.0);
        QCOMPARE(total.at(3).toDouble(), 1.0);
        QCOMPARE(total.at(4).toDouble(), 88.0);
        QVERIFY(total.at(5).isDouble());
        QCOMPARE(total.at(5).toDouble(), 1000.0);

        TFrmChargeList income;
        QVERIFY(pressAndWait(income, income.loadButton()));
        ui.fileNames.enqueue(dir.filePath("收入.xls"));
        ui.selectedFilters.enqueue("EXCEL文件 (*.xls)");
        QTest::mouseClick(income.exportButton(), Qt::LeftButton);
        rows = readSheet(dir.filePath("收入.xls"));
        QCOMPARE(rows.size(), 3); // header, one payment, totals
        const QJsonArray header = rows.at(0).toArray();
        const int paid = int(header.toVariantList().indexOf(QStringLiteral("实收金额")));
        const int rate = int(header.toVariantList().indexOf(QStringLiteral("折扣")));
        QVERIFY(paid > 0 && rate > 0);
        QVERIFY(rows.at(1).toArray().at(paid).isDouble());
        QCOMPARE(rows.at(1).toArray().at(paid).toDouble(), 1000.0);
        QCOMPARE(rows.at(1).toArray().at(rate).toDouble(), 1.0);
        QCOMPARE(rows.at(2).toArray().at(0).toDouble(), 1.0); // one receipt counted
        QCOMPARE(rows.at(2).toArray().at(1).toString(), QStringLiteral("合计"));
        QCOMPARE(rows.at(2).toArray().at(paid).toDouble(), 1000.0);

        // The same name again: asked, 否 the default; 否 leaves the file be.
        QFile f(dir.filePath("收入.xls"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kept");
        f.close();
        ui.fileNames.enqueue(dir.filePath("收入"));
        ui.selectedFilters.enqueue("EXCEL文件 (*.xls)");
        ui.answers.enqueue(UiServices::Answer::No);
        QTest::mouseClick(income.exportButton(), Qt::LeftButton);
        QCOMPARE(ui.last().kind, QStringLiteral("question"));
        QVERIFY(!ui.last().defaultYes);
        QVERIFY(ui.lastText().contains(QStringLiteral("收入.xls")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("kept"));
        f.close();
        ui.fileNames.enqueue(dir.filePath("收入.xls"));
        ui.selectedFilters.enqueue("EXCEL文件 (*.xls)");
        ui.answers.enqueue(UiServices::Answer::Yes);
        QTest::mouseClick(income.exportButton(), Qt::LeftButton);
        QCOMPARE(readSheet(dir.filePath("收入.xls")).size(), 3);
    }
};

QTEST_MAIN(SummaryWindowsTest)
#include "tst_summarywindows.moc"
