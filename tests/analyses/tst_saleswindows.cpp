// The sales and cash windows offscreen on both engines, each run off the
// window thread: the area tree and chart, SMS to the chosen rows' mobiles,
// the income comparison's bars over the two panes' presses and its export
// read back as a spreadsheet, the cashier statistics' day choices and
// print title, the order-taking query's empty message.
#include "AnalysisCharts.h"
#include "AnalysisFixture.h"
#include "DateBox.h"
#include "KingFilter.h"
#include "LookupLists.h"
#include "RecordingUiServices.h"
#include "SalesWindows.h"
#include "TestDb.h"
#include "WindowRun.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>

using namespace AnalysisFixture;

namespace {

const QDate Today(2026, 5, 20);

void fillStudio()
{
    addEmployee("E1", "周敏");
    const qint64 east = addArea("城东"), west = addArea("城西");
    addPerson({"K1", "张伟", "男", "13800000001", east});
    addPerson({"K1", "李娜", "女", "13800000002", west});
    addPerson({"K2", "王强", "男", "", east});
    addPerson({"K2", "赵敏", "女", "13800000004", west});
    addOrder({"O1", "K1", "张伟,李娜", "韩式婚纱", {2026, 5, 1}, 5000});
    addOrder({"O2", "K1", "张伟,李娜", "欧式婚纱", {2026, 5, 10}, 3000});
    addOrder({"O3", "K2", "王强,赵敏", "韩式婚纱", {2026, 5, 19}, 2000});
    addPayment({"O1", "K1", at(2026, 5, 19, 0, 0, 0), 100});
    addPayment({"O1", "K1", at(2026, 5, 19, 9, 0, 0), 200});
    addPayment({"O2", "K1", at(2026, 5, 20, 10, 0, 0), 300.5});
    addPayment({"O2", "K1", at(2026, 5, 20, 11, 0, 0), 500, "押金"});
    addPayment({"O3", "K2", at(2026, 5, 21, 0, 0, 0), 700});
}

// A workbook's first sheet as xlrd reads it: numbers come as numbers.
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

QStringList column(const ResultModel &m, const QString &caption)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.text(r, caption);
    return out;
}

} // namespace

class SalesWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ANALYSIS_STUDIO(fillStudio, false);
    }
    void cleanupTestCase() { Database::close(); }

    void areaTreeChartAndSms_data() { TestDb::addEngineRows(); }
    void areaTreeChartAndSms()
    {
        RecordingUiServices ui;
        QStringList sent;
        WindowRegistry::addOpener(QStringLiteral("发送短信"), [&](QWidget *, const QVariantMap &args) {
            sent = args.value("recipients").toStringList();
        });
        TFrm_qyfx w;
        QVERIFY(pressAndWait(w, w.okButton()));
        // One group (城东) holding both grooms, each with his bride underneath.
        QStandardItemModel *m = w.treeModel();
        QCOMPARE(m->rowCount(), 1);
        QVERIFY(m->item(0)->text().contains("城东"));
        QVERIFY(m->item(0)->text().contains("总数：2"));
        QCOMPARE(m->item(0)->rowCount(), 2);
        QCOMPARE(m->item(0)->child(0)->rowCount(), 1);
        QCOMPARE(AnalysisCharts::bars(w.chart()), QStringList({"数量|城东=3"}));

        // SMS to the chosen grooms: the one without a mobile is skipped.
        w.tree()->selectionModel()->select(m->item(0)->child(0)->index(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w.tree()->selectionModel()->select(m->item(0)->child(1)->index(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w.sendSms();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent, w.chosenMobiles());
        QVERIFY(sent.first() == "13800000001");

        // The brides' side in May: their areas.
        w.brideButton()->setChecked(true);
        w.periodBox()->setChecked(true);
        w.fromBox()->setDate({2026, 5, 1});
        w.toBox()->setDate({2026, 5, 31});
        QVERIFY(pressAndWait(w, w.okButton()));
        QCOMPARE(AnalysisCharts::bars(w.chart()), QStringList({"数量|城西=3"}));
        w.print();
        QCOMPARE(ui.previewTexts.size(), 1);
        QVERIFY(ui.previewTexts.first().contains("以女宾为主"));
        QVERIFY(ui.previewTexts.first().contains("2026-05-01 至 2026-05-31"));
        WindowRegistry::clear();
    }

    void packageSales_data() { TestDb::addEngineRows(); }
    void packageSales()
    {
        RecordingUiServices ui;
        TFrm_txxsfx w;
        QVERIFY(pressAndWait(w, w.okButton()));
        QCOMPARE(w.list().rowCount(), 3);
        QStringList bars = AnalysisCharts::bars(w.chart());
        bars.sort();
        QCOMPARE(bars, QStringList({"数量|欧式婚纱=1", "数量|韩式婚纱=2"}));
        // K2's groom has no mobile: the bride's is taken.
        QVERIFY(column(w.list(), "手机号").contains("13800000004"));
    }

    void incomeComparison_data() { TestDb::addEngineRows(); }
    void incomeComparison()
    {
        RecordingUiServices ui;
        for (int pane : {1, 2}) // left by an earlier run
            QFile::remove(QDir(QCoreApplication::applicationDirPath()).filePath(SalesRecords::incomeExportName(QDate::currentDate(), pane)));
        TFrm_srbj w;
        auto &one = w.pane(1);
        auto &two = w.pane(2);
        one.from->setDate({2026, 5, 19});
        one.to->setDate({2026, 5, 19});
        two.from->setDate({2026, 5, 20});
        two.to->setDate({2026, 5, 21});

        // The second pane twice: two bars; then the first: one bar.
        QVERIFY(pressAndWait(w, two.run));
        QVERIFY(pressAndWait(w, two.run));
        QCOMPARE(AnalysisCharts::bars(w.chart()),
                 QStringList({"时间段[2]|实收金额=1000.5", "时间段[2]|实收金额=1000.5"}));
        QVERIFY(pressAndWait(w, one.run));
        // 00:00:00 of the first day is not in; the deposit never is.
        QCOMPARE(AnalysisCharts::bars(w.chart()), QStringList({"时间段[1]|实收金额=200"}));
        QCOMPARE(column(*one.model, "实收金额"), QStringList({"200.00"}));
        QCOMPARE(one.model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("订单号"));
        QCOMPARE(column(*one.model, "收银员编号"), QStringList({"周敏"}));
        QVERIFY(two.footer->text().contains("1000.50"));
        QVERIFY(ui.messages.isEmpty());

        // 300.5 of the second period was paid with points: counted in 实收金额,
        // shown apart from the cash that reached the drawer.
        Database::con1().exec("update T_ChargeTotal set Chtl_Remark=:r where Oder_ID='O2' and Chtl_Item<>'押金'",
                              {{"r", QStringLiteral("消费积分3005")}});
        QVERIFY(pressAndWait(w, two.run));
        QCOMPARE(column(*two.model, "实收金额"), QStringList({"300.50", "700.00"}));
        QCOMPARE(column(*two.model, "付款方式"), QStringList({"积分", "现金"}));
        QVERIFY2(two.footer->text().contains("实收金额 1000.50（现金 700.00，积分 300.50）"), qPrintable(two.footer->text()));

        // 过滤 keeps the payments over 500: the footer and the export follow it.
        TKingFilterDialog::setRunner([](TKingFilter &d) {
            d.fieldBox()->setCurrentIndex(d.fieldBox()->findText("实收金额"));
            d.operatorBox()->setCurrentIndex(d.operatorBox()->findData(2)); // 大于
            d.valueBox()->setEditText("500");
            d.button("添加条件")->click();
            d.button("筛    选")->click();
            return d.result();
        });
        w.filterPane(2);
        TKingFilterDialog::setRunner({});
        QCOMPARE(two.proxy->rowCount(), 1);
        QVERIFY2(two.footer->text().contains("实收金额 700.00（现金 700.00，积分 0.00）"), qPrintable(two.footer->text()));
        QVERIFY(two.footer->text().contains("共 1 笔"));
        const QString filtered = w.exportPane(2);
        QVERIFY(!filtered.isEmpty());
        QFile::remove(filtered);
        two.proxy->setFiltered(false);

        // The export, read back as a spreadsheet: figures are numbers, the
        // totals and the two parts of 实收金额 under the rows.
        const QString file = w.exportPane(2);
        QVERIFY(!file.isEmpty());
        QCOMPARE(file, QDir(QCoreApplication::applicationDirPath()).filePath("EXCEL/收入 " + QDate::currentDate().toString("yyyy-MM-dd")
                                                                              + " 时间段2.xls"));
        const QJsonArray rows = readSheet(file);
        QVERIFY(rows.at(0).toArray().at(0).toString().startsWith("收入统计"));
        QCOMPARE(rows.at(1).toArray().at(0).toString(), QStringLiteral("开始日期：2026-05-20"));
        QCOMPARE(rows.at(2).toArray().at(0).toString(), QStringLiteral("结束日期：2026-05-21"));
        QCOMPARE(rows.at(3).toArray().at(0).toString(), QStringLiteral("用户：系统管理员"));
        QCOMPARE(rows.at(5).toArray().at(0).toString(), QStringLiteral("订单号"));
        QCOMPARE(rows.at(5).toArray().at(5).toString(), QStringLiteral("实收金额"));
        QCOMPARE(rows.at(5).toArray().at(6).toString(), QStringLiteral("付款方式"));
        QCOMPARE(rows.size(), 11); // title block, header, two payments, 合计, 其中现金, 其中积分
        for (int r = 6; r <= 8; ++r) {
            QVERIFY2(rows.at(r).toArray().at(3).isDouble(), qPrintable(QString::number(r))); // 应收金额
            QVERIFY2(rows.at(r).toArray().at(5).isDouble(), qPrintable(QString::number(r))); // 实收金额
        }
        QCOMPARE(rows.at(6).toArray().at(5).toDouble(), 300.5);
        QCOMPARE(rows.at(6).toArray().at(6).toString(), QStringLiteral("积分"));
        QCOMPARE(rows.at(7).toArray().at(5).toDouble(), 700.0);
        QCOMPARE(rows.at(7).toArray().at(8).toString(), QStringLiteral("周敏"));
        QCOMPARE(rows.at(8).toArray().at(0).toString(), QStringLiteral("合计:"));
        QCOMPARE(rows.at(8).toArray().at(3).toDouble(), 1000.5);
        QCOMPARE(rows.at(8).toArray().at(5).toDouble(), 1000.5);
        QCOMPARE(rows.at(9).toArray().at(0).toString(), QStringLiteral("其中现金:"));
        QCOMPARE(rows.at(9).toArray().at(5).toDouble(), 700.0);
        QCOMPARE(rows.at(10).toArray().at(0).toString(), QStringLiteral("其中积分:"));
        QCOMPARE(rows.at(10).toArray().at(5).toDouble(), 300.5);

        // The first pane goes to a file of its own: nothing to ask.
        ui.clear();
        const QString first = w.exportPane(1);
        QVERIFY(!first.isEmpty());
        QVERIFY(first != file);
        QVERIFY(ui.messages.isEmpty());
        QCOMPARE(readSheet(file).size(), 11); // the second pane's file is still whole

        // The second pane again, through its button: the file is there, so
        // the user is asked, 否 first; 否 writes nothing.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kept");
        f.close();
        ui.answers.enqueue(UiServices::Answer::No);
        QTest::mouseClick(two.exportButton, Qt::LeftButton);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.last().kind, QStringLiteral("question"));
        QVERIFY(!ui.last().defaultYes);
        QVERIFY(ui.lastText().contains(QDir::toNativeSeparators(file)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("kept"));
        f.close();
        // 是 replaces it and says where it went.
        ui.answers.enqueue(UiServices::Answer::Yes);
        QTest::mouseClick(two.exportButton, Qt::LeftButton);
        QCOMPARE(ui.last().kind, QStringLiteral("information"));
        QVERIFY(ui.lastText().startsWith(QStringLiteral("已导出到")));
        QCOMPARE(readSheet(file).size(), 11);
        QFile::remove(file);
        QFile::remove(first);
        w.resize(1366, 700);
        shoot(w, "srbj");

        // A period without payments says so (in the studio's words).
        one.from->setDate({2026, 1, 1});
        one.to->setDate({2026, 1, 1});
        QVERIFY(pressAndWait(w, one.run));
        QCOMPARE(ui.lastText(), QStringLiteral("没有找个任何记录！"));
    }

    void cashierStatistics_data() { TestDb::addEngineRows(); }
    void cashierStatistics()
    {
        RecordingUiServices ui;
        TFrm_sytj w;
        w.setToday(Today);
        // 今天 runs on its click, to tomorrow's midnight included, deposits too.
        QVERIFY(pressAndWait(w, w.todayButton()));
        QCOMPARE(column(w.list(), "收费金额"), QStringList({"300.50", "500.00", "700.00"}));
        QCOMPARE(column(w.list(), "收银员"), QStringList({"周敏", "周敏", "周敏"}));
        QVERIFY(pressAndWait(w, w.yesterdayButton()));
        QCOMPARE(column(w.list(), "收费金额"), QStringList({"100.00", "200.00"}));
        w.print();
        QVERIFY(ui.previewTexts.last().contains("时间: 2026-05-19"));

        w.chosenButton()->setChecked(true);
        w.fromBox()->setDate({2026, 1, 1});
        w.toBox()->setDate({2026, 1, 2});
        QVERIFY(pressAndWait(w, w.findButton()));
        QCOMPARE(w.list().rowCount(), 0);
        QCOMPARE(ui.last().text, QStringLiteral("没有找到符合条件的记录"));
        QCOMPARE(ui.last().caption, QStringLiteral("提示"));
    }

    void orderTaking_data() { TestDb::addEngineRows(); }
    void orderTaking()
    {
        RecordingUiServices ui;
        TFrm_jdcx w;
        w.setToday(Today);
        QVERIFY(pressAndWait(w, w.yesterdayButton()));
        QCOMPARE(column(w.list(), "订单号"), QStringList({"O3"}));
        QCOMPARE(column(w.list(), "已收金额"), QStringList({"700.00"}));
        QCOMPARE(column(w.list(), "接单人"), QStringList({"周敏"}));
        QVERIFY(pressAndWait(w, w.todayButton()));
        QCOMPARE(w.list().rowCount(), 0);
        QCOMPARE(ui.lastText(), QStringLiteral("没有找到符合条件的记录"));
    }
};

QTEST_MAIN(SalesWindowsTest)
#include "tst_saleswindows.moc"
