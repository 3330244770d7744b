// The cashier, charge-item, receipt-journal and other-consumption windows,
// driven offscreen as staff use them.
#include "CashierWindows.h"
#include "EnterWalk.h"
#include "ChargeItems.h"
#include "KingFilter.h"
#include "MoneyFixture.h"
#include "RecordGridModel.h"
#include "RecordingUiServices.h"
#include "Session.h"
#include "TFrm_ElseConsume.h"
#include "TFrm_sf.h"
#include "TFrm_sfjl.h"
#include "TFrm_sfxm.h"
#include "Report.h"
#include "ReportDesigner.h"
#include "TestDb.h"
#include "WindowRegistry.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace MoneyFixture;

namespace {

// Reads the display text of column c for every row of the model, top to bottom, so a whole column
// can be compared with one QCOMPARE.
QStringList column(const QAbstractItemModel &m, int c)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, c).data().toString();
    return out;
}

// Finds the column by its heading first, so the checks keep working if the grid's column order
// changes.
QStringList column(const RecordGridModel &m, const QString &caption) { return column(m, m.columnOf(caption)); }

// With LUMENTA_SHOT_DIR set, saves a picture of the window as staff see it.
void shoot(QWidget &w, const QString &name)
{
    // Without the variable set, nothing is shown or saved and the test runs unchanged; with it,
    // the window is shown and pending events are processed so the grab catches a laid-out window.
    const QString dir = qEnvironmentVariable("LUMENTA_SHOT_DIR");
    if (dir.isEmpty())
        return;
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Sets the whole text at once and then presses Return on the box, the way a card reader delivers a
// number followed by Enter, so the box's Enter handling runs.
void press(QLineEdit *box, const QString &text)
{
    box->setText(text);
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

// Each slot with a matching _data slot gets its rows from TestDb::addEngineRows and runs once per
// database engine row, opening a fresh database for that engine.
class TestCashierWindows : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Every test starts as the same operator; receiptJournal and receiptPrintsTickedReceipts
        // rely on the id e9 resolving to the employee name they insert.
        Session::current().reset();
        Session::current().operatorId = QStringLiteral("e9");
        Session::current().operatorName = QStringLiteral("收银甲");
        WindowRegistry::clear();
    }
    void cleanup()
    {
        // Openers added by a test must not leak into the next one, and the filter runner and
        // pickers go back to their interactive form so later tests can't be answered by an earlier
        // test's lambda.
        WindowRegistry::clear();
        TKingFilterDialog::setRunner({});
        TFrm_ElseConsume::setPickers({}, {});
    }

    void openersAreRegistered();
    void cashierTakesMoney_data() { TestDb::addEngineRows(); }
    void cashierTakesMoney();
    void returnInEveryBoxTakesNoMoney_data() { TestDb::addEngineRows(); }
    void returnInEveryBoxTakesNoMoney();
    void cashierSwipeAndMenus_data() { TestDb::addEngineRows(); }
    void cashierSwipeAndMenus();
    void chargeItemWindow_data() { TestDb::addEngineRows(); }
    void chargeItemWindow();
    void receiptJournal_data() { TestDb::addEngineRows(); }
    void receiptJournal();
    void otherConsumptionWindow_data() { TestDb::addEngineRows(); }
    void otherConsumptionWindow();
    void otherConsumptionAsksBeforeDroppingTypedMoney();
    void carriedOverPage_data() { TestDb::addEngineRows(); }
    void carriedOverPage();
    void receiptPrintsTickedReceipts_data() { TestDb::addEngineRows(); }
    void enterAfterATickGoesToItsAmount_data() { TestDb::addEngineRows(); }
    void enterAfterATickGoesToItsAmount();
    void otherConsumptionByKeyboard_data() { TestDb::addEngineRows(); }
    void otherConsumptionByKeyboard();
    void receiptAmounts_data();
    void receiptAmounts();
    void receiptPrintsTickedReceipts();
    void receiptDesigner();
};

void TestCashierWindows::openersAreRegistered()
{
    // Registration is done here explicitly, because init cleared the registry before this slot.
    registerCashierWindows();
    for (const char *c : {"客户收银", "其他消费", "收费项目设定", "收银流水帐"})
        QVERIFY2(WindowRegistry::hasOpener(QString::fromUtf8(c)), c);
}

void TestCashierWindows::cashierTakesMoney()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    // The package owes 500 with nothing paid; the second row owes 80 already paid in full, so the
    // window totals 580 owed, 80 paid, 500 balance.
    const qint64 package = owe("C1", "D1", "全家福", 500);
    owe("C1", "D1", "加片", 80, 80, 1, 2);
    givePoints("C1", 250);

    TFrm_sf w("C1");
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("客户消费记录"));
    QCOMPARE(w.label("收费项目数")->text(), QStringLiteral("2"));
    QCOMPARE(column(w.owed(), "收费项目"), (QStringList{"全家福", "加片"}));
    QCOMPARE(w.label("订单号")->text(), QStringLiteral("D1"));
    QCOMPARE(w.label("客户姓名")->text(), QStringLiteral("张三,李四"));
    QCOMPARE(w.label("客户编号")->text(), QStringLiteral("C1"));
    QCOMPARE(w.label("积分")->text(), QStringLiteral("250"));
    QCOMPARE(w.label("合计")->text(), QStringLiteral("合计：  实收金额 580    已收金额 80    余额 500"));
    // The balance column of the first owed row is painted red.
    QCOMPARE(w.owedGrid()->model()->index(0, w.owed().columnOf("余额")).data(Qt::ForegroundRole).value<QBrush>().color(),
             QColor(Qt::red));

    // The fields are enabled by their boxes and take amounts only.
    QVERIFY(!w.cashField()->isEnabled());
    // Ticking the box is what enables the amount field; typing into it first would be lost.
    w.cashBox()->setChecked(true);
    QVERIFY(w.cashField()->isEnabled());
    QTest::keyClicks(w.cashField(), "3a,00");
    // The field drops the letter and the comma, so the typed "3a,00" arrives as 300.
    QCOMPARE(w.cashField()->text(), QStringLiteral("300"));
    w.pointsBox()->setChecked(true);
    w.pointsField()->setText("200");
    w.pointsCashField()->setText("200");
    // 300 cash plus 200 paid in points clears the 500 balance: two receipts, the points go from
    // 250 to 50, and the totals line shows 580 paid and 0 left.
    w.button("收费")->click();
    QVERIFY(ui.messages.isEmpty());
    // A successful payment speaks only through the status-bar notice; no message box is recorded.
    QCOMPARE(ui.notices, QStringList{QStringLiteral("已收费：D1 全家福。")}); // said in the status bar, no box
    QCOMPARE(column(w.receipts(), "备注"), (QStringList{"现金支付", "消费积分200"}));
    QCOMPARE(column(w.receipts(), "收款金额"), (QStringList{"300", "200"}));
    QCOMPARE(w.label("已收合计")->text(), QStringLiteral("合计：  收款金额 500"));
    QCOMPARE(w.label("积分")->text(), QStringLiteral("50"));
    // After a payment the boxes are unticked and the fields emptied and disabled, so the next
    // payment must be ticked and typed afresh.
    QVERIFY(!w.cashBox()->isChecked() && !w.pointsBox()->isChecked());
    QVERIFY(w.cashField()->text().isEmpty() && !w.cashField()->isEnabled() && !w.pointsCashField()->isEnabled());
    QCOMPARE(row(package).balance, Money::Cents(0));
    QCOMPARE(w.label("合计")->text(), QStringLiteral("合计：  实收金额 580    已收金额 580    余额 0"));
    shoot(w, "cashier");

    // A refusal keeps what was typed.
    w.cashBox()->setChecked(true);
    // The package now owes 0, so even 1 is more than is unpaid and the payment is refused.
    w.cashField()->setText("1");
    w.button("收费")->click();
    QCOMPARE(ui.lastText(), QStringLiteral("收款金额大于未收金额 不能继续！"));
    QCOMPARE(w.cashField()->text(), QStringLiteral("1"));
    // The notice count is still the one from the first payment.
    QCOMPARE(ui.notices.size(), 1); // a refusal is no payment

    // The receipts ticked in the first column are the receipt's lines, with the operator and their total.
    QAbstractItemModel *m = w.receiptGrid()->model();
    // Column 0 of the receipt grid is the tick column; the other columns cannot be edited.
    QVERIFY(m->flags(m->index(0, 0)) & Qt::ItemIsUserCheckable);
    QVERIFY(!(m->flags(m->index(0, 2)) & Qt::ItemIsEditable));
    // Ticking row 1, the points receipt, puts only that receipt on the report: 200 shown as 20000
    // cents, under the package it paid.
    QVERIFY(m->setData(m->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    const ReceiptReport::Data d = w.reportData();
    QCOMPARE(d.lines.size(), 1);
    QCOMPARE(d.lines.at(0).amount, Money::Cents(20000));
    QCOMPARE(d.lines.at(0).item, QStringLiteral("全家福"));
    QCOMPARE(d.total, Money::Cents(20000));
    // The operator on the report is the session's operator set in init.
    QCOMPARE(d.operatorName, QStringLiteral("收银甲"));
    QCOMPARE(d.customerName, QStringLiteral("张三,李四"));
    // The marks stay in the window.
    QCOMPARE(Database::con1().value("select count(*) from T_ChargeTotal where Chtl_print=:t", {{"t", true}}).toInt(), 0);

    // 一次付清 on the paid row.
    ui.clear();
    // Pressing 一次付清 on a row with nothing left to pay is refused with a message.
    w.button("一次付清")->click();
    QCOMPARE(ui.lastText(), QStringLiteral("该项目已经结束!"));
}

void TestCashierWindows::returnInEveryBoxTakesNoMoney()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    RecordingUiServices ui;
    // The package owes 5000, stored as 500000 cents, which the balance check below compares
    // against.
    const qint64 package = owe("C1", "D1", "全家福", 5000);
    givePoints("C1", 250);

    TFrm_sf w("C1");
    w.show();
    // The window must be active for the key presses sent by EnterWalk to reach its widgets.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // 收取定金 pressed before the amount was typed, then the amount and Enter.
    w.button("收取定金")->click();
    ui.clear();
    w.cashBox()->setChecked(true);
    w.pointsBox()->setChecked(true);
    w.cashField()->setFocus();
    QTest::keyClicks(w.cashField(), "1000");
    w.pointsField()->setText("100");
    w.pointsCashField()->setText("100");
    w.swipeBox()->setText("C1");
    // Row counts of the tables are taken before the walk so any row written by a stray Enter shows
    // up as a difference.
    const auto before = EnterWalk::rowCounts(db);

    // Presses Return in each box of the window in turn; the walk must at least have reached a
    // check box and a line edit to mean anything.
    const QStringList visited = EnterWalk::pressReturnInEveryBox(&w);
    QVERIFY2(visited.contains("QCheckBox") && visited.contains("QLineEdit"), qPrintable(visited.join(',')));

    // No table gained or lost rows and the package still owes its whole amount: Enter in any box
    // never takes money.
    QVERIFY2(EnterWalk::changed(before, EnterWalk::rowCounts(db)).isEmpty(),
             qPrintable(EnterWalk::changed(before, EnterWalk::rowCounts(db)).join(", ")));
    QCOMPARE(row(package).balance, Money::Cents(500000));
    QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.lastText()));
    // What was typed waits for its button.
    QCOMPARE(w.cashField()->text(), QStringLiteral("1000"));
    QVERIFY(w.isVisible());
}

void TestCashierWindows::cashierSwipeAndMenus()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    // C1 owes nothing: its only row is paid in full.
    owe("C1", "D1", "全家福", 500, 500);
    // C2 has three rows: 婚纱 owes 900 with 100 paid, 礼服 is paid in full, 写真 owes 200 with nothing
    // paid.
    owe("C2", "D2", "婚纱", 900, 100);
    owe("C2", "D2", "礼服", 300, 300, 1, 4);
    const qint64 owing = owe("C2", "D3", "写真", 200);

    TFrm_sf w("C1");
    // Swiping C2 in the swipe box switches the window to that card; the owed list shows only the
    // two C2 rows that still owe, leaving out the paid 礼服.
    press(w.swipeBox(), "C2");
    QCOMPARE(w.card(), QStringLiteral("C2"));
    QCOMPARE(column(w.owed(), "收费项目"), (QStringList{"婚纱", "写真"}));
    QCOMPARE(w.label("收费项目数")->text(), QStringLiteral("2"));

    // 查看订单明细 opens the order's package details where that window exists.
    QVariantMap opened;
    // The opener records the arguments it is given instead of opening a window.
    WindowRegistry::addOpener(QStringLiteral("订单套系明细"), [&](QWidget *, const QVariantMap &args) { opened = args; });
    // Selecting row 1, the 写真 row, makes D3 the current order for the menus and buttons below.
    w.owedGrid()->setCurrentIndex(w.owedGrid()->model()->index(1, 2));
    QCOMPARE(w.label("订单号")->text(), QStringLiteral("D3"));
    w.owedMenu()->actions().at(0)->trigger();
    QCOMPARE(opened, (QVariantMap{{"cardId", "C2"}, {"orderId", "D3"}}));

    // 收押金 on the current row; the refund from the receipts' menu. Receipts a second apart.
    int tick = 0;
    // Each call to the clock returns one second later than the last, so every receipt gets its own
    // time and the receipts keep a fixed order.
    Cashier::setClock([&tick] { return QDateTime(QDate(2026, 5, 1), QTime(9, 0, tick++)); });
    w.cashBox()->setChecked(true);
    w.cashField()->setText("100");
    // A deposit is taken on the current row but does not count against what it owes: the balance
    // stays at 200.
    w.button("收押金")->click();
    QCOMPARE(column(w.receipts(), "收费项目名称"), (QStringList{"押金"}));
    QCOMPARE(row(owing).balance, Money::Cents(20000));
    // The first action of the receipts' menu gives the deposit back after asking; the refund is a
    // second receipt of -100, so the receipts total 0.
    w.receiptMenu()->actions().at(0)->trigger();
    QCOMPARE(ui.lastText(), QStringLiteral("确定将此押金返还吗?"));
    QCOMPARE(column(w.receipts(), "收款金额"), (QStringList{"100", "-100"}));
    QCOMPARE(w.label("已收合计")->text(), QStringLiteral("合计：  收款金额 0"));

    // 收取定金 and 一次付清 (answered yes).
    w.cashBox()->setChecked(true);
    w.cashField()->setText("50");
    // 50 is taken as 定金 first, then 一次付清 takes the remaining 150, leaving the row at 0.
    w.button("收取定金")->click();
    w.button("一次付清")->click();
    QCOMPARE(ui.lastText(), QStringLiteral("确定要将订单【 D3 】单费用一次收齐吗？"));
    QCOMPARE(row(owing).balance, Money::Cents(0));
    QCOMPARE(column(w.receipts(), "收款金额"), (QStringList{"100", "-100", "50", "150"}));
    QVERIFY(balanced(owing));
    // An empty function puts the cashier back on its normal clock.
    Cashier::setClock({});

    // A customer who owes nothing: the buttons that need a row are off.
    TFrm_sf empty("C9");
    QCOMPARE(empty.label("收费项目数")->text(), QStringLiteral("0"));
    QVERIFY(!empty.button("收费")->isEnabled());
    QVERIFY(empty.button("打印")->isEnabled());
}

void TestCashierWindows::chargeItemWindow()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    // Two items are put straight into the item table before the window opens.
    Database::con1().exec("insert into T_ChargeItem (charge_Item,charge_money) values ('相册',0)");
    Database::con1().exec("insert into T_ChargeItem (charge_Item,charge_money) values ('礼服',0)");

    TFrm_sfxm w;
    QCOMPARE(w.windowTitle(), QStringLiteral("收费项目维护"));
    auto names = [&] {
        QStringList out;
        for (int i = 0; i < w.list()->count(); ++i)
            out << w.list()->item(i)->text();
        return out;
    };
    // The list opens with the built-in items, and the first of them is shown in the name field.
    QCOMPARE(names(), ChargeItems::builtIns());
    QCOMPARE(w.nameField()->text(), QStringLiteral("安瓶"));

    // 添加 switches the button to 保存 and clears the name field; saving an empty name is refused and
    // the window stays in adding mode.
    w.addButton()->click();
    QCOMPARE(w.addButton()->text(), QStringLiteral("保存"));
    QVERIFY(w.nameField()->text().isEmpty());
    w.addButton()->click();
    QCOMPARE(ui.lastText(), QStringLiteral("请输入收费项目名称！"));
    w.nameField()->setText("放大");
    // A named item is added at the end of the list, becomes the current item, and the button goes
    // back to 添加.
    w.addButton()->click();
    QCOMPARE(w.addButton()->text(), QStringLiteral("添加"));
    QCOMPARE(names().last(), QStringLiteral("放大"));
    QCOMPARE(w.list()->currentItem()->text(), QStringLiteral("放大"));

    // Enter in the name field renames the current item.
    press(w.nameField(), "放大照");
    QCOMPARE(names().last(), QStringLiteral("放大照"));

    w.list()->setCurrentRow(1); // 加片
    ui.clear();
    // The built-in at row 1 is refused deletion outright, without a question.
    w.deleteButton()->click();
    QCOMPARE(ui.lastText(), QStringLiteral("该收费项目不能删除，删除后会发生异常！"));
    w.list()->setCurrentRow(2); // 新娘妆
    // Asked first; 否, the default of a reflex Enter, keeps it.
    ui.answers.enqueue(UiServices::Answer::No);
    // The queued No keeps the item; the question's default button is No.
    w.deleteButton()->click();
    QCOMPARE(ui.lastText(), QStringLiteral("确定要删除该收费项目吗?"));
    QVERIFY(!ui.last().defaultYes);
    QCOMPARE(names(), (QStringList{"安瓶", "加片", "新娘妆", "礼服", "放大照"}));
    w.list()->setCurrentRow(2);
    // With no answer queued the recorder's default answer lets the deletion go through; since the
    // clear the recorded messages are the refusal and the two questions, three in all.
    w.deleteButton()->click();
    QCOMPARE(names(), (QStringList{"安瓶", "加片", "礼服", "放大照"}));
    QCOMPARE(ui.messages.size(), 3);
    shoot(w, "chargeitems");
}

void TestCashierWindows::receiptJournal()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    // Remembered filter conditions are dropped so the journal's first filter starts from none.
    KingFilter::forgetAll();
    Session::current().companyName = QStringLiteral("玫瑰婚纱摄影");
    Database::con1().exec("insert into T_Employee (Empe_ID,Empe_Name) values ('e9','收银甲')");
    Cashier cashier;
    // Two payments on two owed rows: 300.5 of 500 and 0.25 of 900, so the journal totals 1400 owed
    // and 300.75 paid.
    QVERIFY(cashier.pay(owe("C1", "D1", "全家福", 500), PaymentInput{true, "300.5"}));
    QVERIFY(cashier.pay(owe("C2", "D2", "婚纱", 900), PaymentInput{true, "0.25"}));

    TFrm_sfjl w;
    QCOMPARE(w.windowTitle(), QStringLiteral("收费记录"));
    // The journal opens empty with printing off; the headings are already in place before any
    // filter runs.
    QCOMPARE(w.list()->rowCount(), 0);
    QVERIFY(!w.button("打印")->isEnabled());
    const QStringList journalHeads{"订单号", "客户名称", "收费流水号", "收费项目名称", "应收金额", "折扣", "实收金额", "收银员", "收款日期"};
    {
        // The headings show before 过滤.
        QStringList heads;
        for (int c = 0; c < w.list()->columnCount(); ++c)
            heads << w.list()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(heads, journalHeads);
    }

    // A runner that accepts the dialog without adding a condition shows every receipt.
    TKingFilterDialog::setRunner([](TKingFilter &d) { return int(QDialog::Accepted); });
    w.button("过滤")->click();
    QCOMPARE(w.list()->rowCount(), 2);
    QStringList heads;
    for (int c = 0; c < w.list()->columnCount(); ++c)
        heads << w.list()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(heads, journalHeads);
    // Column 7, 收银员, shows the employee name found for the session's operator id, not the id.
    QCOMPARE(column(*w.list(), 7), (QStringList{"收银甲", "收银甲"}));
    QCOMPARE(w.footer()->text(), QStringLiteral("合计:  应收金额 1400    实收金额 300.75"));
    shoot(w, "journal");

    // The smart filter narrows the list and the footer follows.
    TKingFilterDialog::setRunner([](TKingFilter &d) {
        d.fieldBox()->setCurrentIndex(d.fieldBox()->findText("订单号"));
        d.operatorBox()->setCurrentIndex(d.operatorBox()->findData(0));
        d.valueBox()->setEditText("D2");
        d.button("添加条件")->click();
        d.button("筛    选")->click();
        return d.result();
    });
    w.button("过滤")->click();
    // Only the D2 receipt is left and the footer totals only that row: 900 owed, 0.25 paid.
    QCOMPARE(w.list()->rowCount(), 1);
    QCOMPARE(w.footer()->text(), QStringLiteral("合计:  应收金额 900    实收金额 0.25"));

    // The printed journal carries the company name and title, leaves out the 收费流水号 and 折扣 columns,
    // and contains only the filtered rows.
    w.button("打印")->click();
    QCOMPARE(ui.previewTitles, (QStringList{"收银流水帐"}));
    const QString text = ui.previewTexts.value(0);
    QVERIFY2(text.contains("玫瑰婚纱摄影") && text.contains("收银流水帐") && text.contains("D2"), qPrintable(text));
    QVERIFY2(!text.contains("收费流水号") && !text.contains("折扣") && !text.contains("D1"), qPrintable(text));
}

void TestCashierWindows::otherConsumptionWindow()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    Database &db = Database::con1();
    // The built-in items fill the item box, which has 4 entries below.
    ChargeItems::ensureBuiltIns();
    db.exec("insert into T_Employee (Empe_ID,Empe_Name) values ('e5','王五')");
    db.exec("insert into T_Employee (Empe_ID,Empe_Name) values ('e6','赵六')");
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name) values ('C2','孙七')");
    // C1 has two orders, D1 and D5, so the order box lists 2; C2's single order D2 shows after the
    // swipe.
    addOrder("C1", "D1", QDate(2026, 1, 1));
    addOrder("C1", "D5", QDate(2026, 2, 1));
    addOrder("C2", "D2", QDate(2026, 3, 1));

    // On the 添加消费 page only tab 0 is visible, and until 添加 is pressed the amount, 保存 and the
    // customer list button are off.
    TFrm_ElseConsume w(TFrm_ElseConsume::Page::AddConsumption, "C1", "张三");
    QCOMPARE(w.windowTitle(), QStringLiteral("其他消费"));
    QVERIFY(w.tabs()->isTabVisible(0) && !w.tabs()->isTabVisible(1));
    QCOMPARE(w.orderBox()->count(), 2);
    QCOMPARE(w.itemBox()->count(), 4);
    QVERIFY(!w.field("收费金额")->isEnabled() && !w.button("保存")->isEnabled() && !w.button("...")->isEnabled());

    // 添加 turns into 取消 and enables the entry; saving it blank is refused.
    w.button("添加")->click();
    QCOMPARE(w.button("添加")->text(), QStringLiteral("取消"));
    QVERIFY(w.field("收费金额")->isEnabled() && w.button("保存")->isEnabled());
    w.button("保存")->click();
    QCOMPARE(ui.lastText(), QStringLiteral("请将内容填写完整！"));

    // Swipe another card, pick staff, save.
    press(w.field("刷卡处"), "C2");
    QCOMPARE(w.field("客户姓名")->text(), QStringLiteral("孙七"));
    QCOMPARE(w.orderBox()->count(), 1);
    // The staff picker returns every name it is offered; the field then shows each name after two
    // spaces.
    TFrm_ElseConsume::setPickers({}, [](QWidget *, const QStringList &names) { return std::optional<QStringList>(names); });
    w.button("选择")->click();
    QCOMPARE(w.field("其他服务人员")->text(), QStringLiteral("  王五  赵六"));
    w.itemBox()->setCurrentIndex(w.itemBox()->findText("礼服"));
    w.field("收费金额")->setText("300");
    w.field("折扣")->setText("0.9");
    w.field("实收金额")->setText("270");
    w.staffBox()->setCurrentIndex(0);
    shoot(w, "otherconsumption");
    // The save ends entry mode, empties and disables the fields, and leaves one owed row for C2 on
    // order D2.
    w.button("保存")->click();
    QCOMPARE(w.button("添加")->text(), QStringLiteral("添加"));
    QVERIFY(w.field("收费金额")->text().isEmpty() && !w.field("收费金额")->isEnabled());
    QCOMPARE(Cashier::owedRows("C2", true).size(), 1);
    QCOMPARE(Cashier::owedRows("C2", true).at(0).orderId, QStringLiteral("D2"));

    // The customer list fills name and card.
    TFrm_ElseConsume::setPickers([](QWidget *) { return std::optional<std::pair<QString, QString>>({"周八", "C8"}); }, {});
    w.button("添加")->click();
    w.button("...")->click();
    QCOMPARE(w.field("客户卡号")->text(), QStringLiteral("C8"));
    QCOMPARE(w.orderBox()->count(), 0);
    // Pressing the button while it reads 取消 leaves entry mode without saving.
    w.button("添加")->click(); // 取消
    QCOMPARE(w.button("添加")->text(), QStringLiteral("添加"));

    // 收银 opens the cashier on the card.
    QVariantMap cashier;
    WindowRegistry::addOpener(QStringLiteral("客户收银"), [&](QWidget *, const QVariantMap &args) { cashier = args; });
    // 收银 hands the card in the 客户卡号 field to the cashier window's opener.
    w.button("收银")->click();
    QCOMPARE(cashier, (QVariantMap{{"cardId", "C8"}}));
    // With the name cleared the customer is incomplete: a message is shown and the opener is never
    // called.
    w.field("客户姓名")->clear();
    cashier.clear();
    w.button("收银")->click();
    QCOMPARE(ui.lastText(), QStringLiteral("请输入完整的用户信息！"));
    QVERIFY(cashier.isEmpty());
}

void TestCashierWindows::otherConsumptionAsksBeforeDroppingTypedMoney()
{
    TestDb::openFresh("sqlite");
    RecordingUiServices ui;
    ChargeItems::ensureBuiltIns();
    const QString question = QStringLiteral("录入的内容还没有保存，确实要关闭窗口吗？");
    TFrm_ElseConsume w(TFrm_ElseConsume::Page::AddConsumption, "C1", "张三,李四");
    w.show();
    // Entry started with nothing typed: rejecting closes the dialog without asking.
    w.button("添加")->click(); // started, nothing typed: closes without a word
    w.reject();
    QVERIFY(!w.isVisible());
    QVERIFY(ui.messages.isEmpty());
    // Showing the dialog again keeps it in entry mode, still reading 取消.
    w.show(); // still entering
    QCOMPARE(w.button("添加")->text(), QStringLiteral("取消"));
    w.field("收费金额")->setText("60");
    ui.answers.enqueue(UiServices::Answer::No);
    // With an amount typed, closing asks first; No, which is also the default, keeps the dialog
    // open and the amount.
    w.reject();
    QVERIFY(w.isVisible());
    QCOMPARE(ui.lastText(), question);
    QVERIFY(!ui.last().defaultYes);
    QCOMPARE(w.field("收费金额")->text(), QStringLiteral("60"));

    TFrm_ElseConsume old(TFrm_ElseConsume::Page::CarriedOver, "C1", QString());
    old.show();
    old.button("老客户添加")->click();
    old.oldField("实收金额")->setText("60");
    // No answer is queued, so the recorder's default answer closes the dialog; the typed amount
    // was never saved, so T_ChargeTotal stays empty.
    old.reject(); // 是: closes, nothing written
    QVERIFY(!old.isVisible());
    QCOMPARE(ui.lastText(), question);
    QCOMPARE(Database::con1().value("select count(*) from T_ChargeTotal").toInt(), 0);
}

void TestCashierWindows::carriedOverPage()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    ChargeItems::ensureBuiltIns();
    addOrder("C3", "D3", QDate(2026, 4, 2));

    TFrm_ElseConsume w(TFrm_ElseConsume::Page::CarriedOver, "C3", QString());
    // The 结转 page shows only tab 1, with the order and customer found for the card.
    QVERIFY(!w.tabs()->isTabVisible(0) && w.tabs()->isTabVisible(1));
    QCOMPARE(w.carriedOverOrderLabel()->text(), QStringLiteral("D3    张三,李四"));
    QVERIFY(!w.oldField("收费金额")->isEnabled());
    // The same button starts entry as 添加, reads 保存 while entering, and refuses an empty entry.
    w.button("老客户添加")->click();
    QCOMPARE(w.button("老客户添加")->text(), QStringLiteral("保存"));
    w.button("老客户添加")->click();
    QCOMPARE(ui.lastText(), QStringLiteral("请将内容输入完整！"));
    w.oldItemBox()->setCurrentIndex(w.oldItemBox()->findText("加片"));
    w.oldField("收费金额")->setText("60");
    w.oldField("折扣")->setText("1");
    w.oldField("实收金额")->setText("60");
    w.oldField("备注")->setText("十张");
    shoot(w, "carriedover");
    // Saving writes one receipt to T_ChargeTotal with the order, item and remark typed, and
    // nothing to T_OughtChargeTotal: a carried-over charge is paid, not owed.
    w.button("老客户添加")->click();
    QCOMPARE(w.button("老客户添加")->text(), QStringLiteral("添加"));
    QVERIFY(w.oldField("实收金额")->text().isEmpty());
    const auto r = Database::con1().first("select * from T_ChargeTotal");
    QVERIFY(r);
    QCOMPARE(r->value("Oder_ID").toString(), QStringLiteral("D3"));
    QCOMPARE(r->value("Chtl_Item").toString(), QStringLiteral("加片"));
    QCOMPARE(r->value("Chtl_Remark").toString(), QStringLiteral("十张"));
    QCOMPARE(Database::con1().value("select count(*) from T_OughtChargeTotal").toInt(), 0);
}

namespace {

// The studio's copy of the receipt template starts from the program's own.
void freshTemplate()
{
    // Deleting the studio's file makes the next print write the program's default template again.
    QFile::remove(QDir(ReportTemplate::folder()).filePath(ReceiptReport::templateFile()));
}

// Runs an external program and returns its output; on timeout or a nonzero exit it returns a
// marker with the error output, so the checks that follow fail with that text shown.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

void TestCashierWindows::receiptPrintsTickedReceipts()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    // Starts from the default template so the file read back below equals the program's copy.
    freshTemplate();
    Session::current().companyName = QStringLiteral("玫瑰婚纱摄影");
    Database::con1().exec("insert into T_Employee (Empe_ID,Empe_Name) values ('e9','收银甲')");
    const qint64 id = owe("C1", "D1", "全家福", 1000);
    int tick = 0;
    // The seconds counter gives the three receipts consecutive times, so the first two receipts'
    // numbers and times differ by one second.
    Cashier::setClock([&tick] { return QDateTime(QDate(2026, 5, 1), QTime(9, 0, tick++)); });
    Cashier cashier;
    // The three receipts pay 500 of the 1000 owed; the 49.5 one stays unticked and is left off the
    // receipt.
    for (const char *amount : {"300", "150.5", "49.5"})
        QVERIFY(cashier.pay(id, PaymentInput{true, amount}));
    Cashier::setClock({});
    // The receipt names the session's operator at print time as 收银员, while each line keeps the
    // cashier who took that payment.
    Session::current().operatorName = QStringLiteral("打印员乙");

    TFrm_sf w("C1");
    QAbstractItemModel *m = w.receiptGrid()->model();
    // Ticking rows 0 and 1, the 300 and 150.5 receipts, makes 本次合计 450.50.
    QVERIFY(m->setData(m->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(m->setData(m->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QTemporaryDir dir;
    // The recording services write the printed page to this PDF so its text can be read back.
    ui.pdfPath = dir.filePath("receipt.pdf");
    QCOMPARE(w.printMenu()->actions().at(0)->text(), QStringLiteral("打印"));
    w.printMenu()->actions().at(0)->trigger();
    QCOMPARE(ui.printedTitles, (QStringList{"收银单"}));
    // The template the studio edits was written beside the program from the program's copy.
    QFile written(QDir(ReportTemplate::folder()).filePath("sy_ls.txt"));
    // Printing wrote the template file beside the program, equal to the default.
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(written.readAll()), ReceiptReport::defaultTemplate());
    written.close();

    // What the paper says, read back from the PDF.
    // (Some glyphs come back as their compatibility forms, 金 as the radical ⾦: read them as the characters.)
    const QString text = run("pdftotext", {"-layout", ui.pdfPath, "-"}).normalized(QString::NormalizationForm_KC);
    // Each line is numbered with its receipt's own number; amounts are to
    // the cent; under the lines what the order costs, what is paid of it
    // (all three receipts) and what is still owed.
    for (const QString &expected : {"收银单", "贵宾: 张三,李四", "订单号: D1", "套系: 全家福", "单号", "付款时间", "款项", "金额",
                                    "收银员", "20260501090000", "20260501090001", "2026-05-01 09:00:00",
                                    "2026-05-01 09:00:01", "300.00", "150.50", "收银甲", "贵宾签名:", "收银员: 打印员乙",
                                    "玫瑰婚纱摄影", "本次合计: 450.50", "订单总额: 1000.00", "已付: 500.00", "尚欠: 500.00"})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
    // The order number is in the heading only: no line is numbered with it.
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("\\bD1\\b"))), 1);
    // The page number (页 comes back as the radical ⻚, the blanks squeezed out).
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("第\\s*1\\s*[页⻚]\\s*/\\s*共\\s*1\\s*[页⻚]"))), qPrintable(text));
    // The receipt left unticked is not on it.
    QVERIFY2(!text.contains("49.5") && !text.contains("09:00:02"), qPrintable(text));
    // With the variable set, the first page of the PDF is also saved as a picture.
    const QString shots = qEnvironmentVariable("LUMENTA_SHOT_DIR");
    if (!shots.isEmpty())
        run("pdftoppm", {"-png", "-r", "80", "-f", "1", "-l", "1", "-singlefile", ui.pdfPath, shots + "/receipt"});

    // 预览 shows the same receipt; with nothing ticked neither prints an
    // empty receipt with a total of 0: staff are told what to tick.
    w.printMenu()->actions().at(1)->trigger();
    QCOMPARE(ui.previewTitles, (QStringList{"收银单"}));
    QVERIFY(ui.previewTexts.last().contains("合计: 450.50"));
    QVERIFY(m->setData(m->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(m->setData(m->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    ui.clear();
    // With nothing ticked, both printing and previewing only show the hint; no preview appears and
    // the printed list still holds only the first print.
    for (int action : {0, 1}) {
        w.printMenu()->actions().at(action)->trigger();
        QCOMPARE(ui.lastText(), QStringLiteral("请先在“已收费用”的“打印”一列勾选要打印的收费记录！"));
        QCOMPARE(ui.last().caption, QStringLiteral("提示"));
    }
    QVERIFY(ui.previewTitles.isEmpty());
    QCOMPARE(ui.printedTitles, (QStringList{"收银单"}));
    // One receipt is ticked again so the next print fails only because of the template.
    QVERIFY(m->setData(m->index(0, 0), Qt::Checked, Qt::CheckStateRole));

    // A template the studio broke is named, and nothing prints.
    QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
    written.write("[columns]\ncolumn =\n");
    written.close();
    ui.clear();
    w.printMenu()->actions().at(0)->trigger();
    QVERIFY2(ui.lastText().startsWith(QStringLiteral("收银单模板有误，请用“设计报表”修改。\n")) && ui.lastText().contains("第 2 行"),
             qPrintable(ui.lastText()));
    QCOMPARE(ui.printedTitles.size(), 1);
    // The broken file is removed so later tests get the default template.
    freshTemplate();
}


// The cashier ticks 现金收费 with Space and presses Enter: the cursor is in
// 本次收费 (not in 积分消费), and so on through the points; nothing is paid.
void TestCashierWindows::enterAfterATickGoesToItsAmount()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    RecordingUiServices ui;
    owe("C1", "D1", "全家福", 5000);
    givePoints("C1", 250);
    TFrm_sf w("C1");
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Row counts before the key presses; unchanged() lists any table whose count moved, empty when
    // none did.
    const auto before = EnterWalk::rowCounts(db);
    auto unchanged = [&] { return EnterWalk::changed(before, EnterWalk::rowCounts(db)).join(", "); };

    w.cashBox()->setFocus();
    // Space ticks the box; Enter then moves focus into its amount field instead of paying.
    QTest::keyClick(w.cashBox(), Qt::Key_Space);
    QVERIFY(w.cashBox()->isChecked());
    QTest::keyClick(w.cashBox(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.cashField());
    QTest::keyClicks(w.cashField(), "500");
    QCOMPARE(unchanged(), QString());
    // Enter in the cash amount moves on to the points box rather than taking the 500.
    QTest::keyClick(w.cashField(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.pointsBox());
    QTest::keyClick(w.pointsBox(), Qt::Key_Space);
    QTest::keyClick(w.pointsBox(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.pointsField());
    QTest::keyClicks(w.pointsField(), "100");
    // Enter in the points field moves to the points' cash field; no row was written, the cash
    // amount is still there, and no message appeared.
    QTest::keyClick(w.pointsField(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.pointsCashField());
    QCOMPARE(unchanged(), QString());
    QCOMPARE(w.cashField()->text(), QStringLiteral("500"));
    QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.lastText()));
}

// 其他消费 by keyboard: the cursor starts in the swipe box; a swipe (the
// card number and Enter) fills the customer and moves on, so what is typed
// next does not run on into the swipe box, which keeps the card number
// alone; 添加 puts the cursor in the first box of the entry.
void TestCashierWindows::otherConsumptionByKeyboard()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    RecordingUiServices ui;
    ChargeItems::ensureBuiltIns();
    // A customer with one order, found by this card number.
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name) values ('900103000','陈晓')");
    addOrder("900103000", "D9", QDate(2026, 3, 1));
    TFrm_ElseConsume w(TFrm_ElseConsume::Page::AddConsumption, QString(), QString());
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const auto before = EnterWalk::rowCounts(db);
    // The dialog opens with the cursor in the swipe box.
    QCOMPARE(QApplication::focusWidget(), w.field("刷卡处"));
    QTest::keyClicks(w.field("刷卡处"), "900103000");
    QTest::keyClick(w.field("刷卡处"), Qt::Key_Return);
    QCOMPARE(w.field("客户姓名")->text(), QStringLiteral("陈晓"));
    // After the swipe the cursor has left the swipe box, so the "0.9" typed next lands elsewhere
    // and the card number stays alone; no rows were written.
    QVERIFY(QApplication::focusWidget() != w.field("刷卡处"));
    QTest::keyClicks(QApplication::focusWidget(), "0.9");
    QCOMPARE(w.field("刷卡处")->text(), QStringLiteral("900103000"));
    QVERIFY(EnterWalk::changed(before, EnterWalk::rowCounts(db)).isEmpty());

    // 添加 by keyboard: the cursor goes to the entry's first box, not the button.
    QPushButton *add = w.button("添加");
    add->setFocus();
    // Space on the focused 添加 presses it; the cursor goes to the item box, the first box of the
    // entry.
    QTest::keyClick(add, Qt::Key_Space);
    QCOMPARE(add->text(), QStringLiteral("取消"));
    QCOMPARE(QApplication::focusWidget(), w.itemBox());
    // A card typed wrong stays for correction, whole and selected.
    w.field("刷卡处")->setFocus();
    w.field("刷卡处")->selectAll();
    // The typed card is trimmed of its spaces; no customer has it, so the cursor stays in the
    // swipe box with the whole number selected for retyping.
    QTest::keyClicks(w.field("刷卡处"), " 12345 ");
    QTest::keyClick(w.field("刷卡处"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.field("刷卡处"));
    QCOMPARE(w.field("刷卡处")->text(), QStringLiteral("12345"));
    QCOMPARE(w.field("刷卡处")->selectedText(), QStringLiteral("12345"));
    QVERIFY(EnterWalk::changed(before, EnterWalk::rowCounts(db)).isEmpty());
}

void TestCashierWindows::receiptAmounts_data()
{
    // Each row is an amount in cents and the text it must print as.
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("printed");
    QTest::newRow("whole") << qint64(50000) << "500.00";
    QTest::newRow("cents") << qint64(284953) << "2849.53";
    QTest::newRow("ten cents") << qint64(10) << "0.10";
    QTest::newRow("nothing") << qint64(0) << "0.00";
    // A refund keeps its sign and prints -300.50.
    QTest::newRow("refund") << qint64(-30050) << "-300.50";
}

// What the receipt's amounts read: always to the cent.
void TestCashierWindows::receiptAmounts()
{
    QFETCH(qint64, cents);
    QFETCH(QString, printed);
    // The same text appears as the plain amount, as the report's 合计 field and as the line's 金额.
    QCOMPARE(ReceiptReport::amountText(cents), printed);
    ReceiptReport::Data d;
    d.total = cents;
    // 284953 owed minus 50000 paid leaves 234953 cents, printed 2349.53 as 尚欠金额 with both cents
    // places.
    d.owed = 284953;
    d.paid = 50000;
    d.balance = 234953;
    d.lines << ReceiptReport::Line{"20260501090000", "D1", QDateTime(QDate(2026, 5, 1), QTime(9, 0)), "全家福", cents, "张三", "甲"};
    const ReportData r = ReceiptReport::reportData(d);
    QCOMPARE(r.fields.value("合计").toString(), printed);
    QCOMPARE(r.fields.value("应收金额").toString(), QStringLiteral("2849.53"));
    QCOMPARE(r.fields.value("已收金额").toString(), QStringLiteral("500.00"));
    QCOMPARE(r.fields.value("尚欠金额").toString(), QStringLiteral("2349.53"));
    QCOMPARE(r.rows.at(0).value("金额").toString(), printed);
    // The line's receipt number is passed through as the 单号 value unchanged.
    QCOMPARE(r.rows.at(0).value("单号").toString(), QStringLiteral("20260501090000"));
}

void TestCashierWindows::receiptDesigner()
{
    RecordingUiServices ui;
    // The designer starts from the default template, which the editor shows and reports as
    // correct.
    freshTemplate();
    ReceiptReport::Data data;
    data.customerName = QStringLiteral("张三,李四");
    data.operatorName = QStringLiteral("收银甲");
    data.total = 12345;
    data.lines << ReceiptReport::Line{"20260501090000", "D1", QDateTime(QDate(2026, 5, 1), QTime(9, 0)), "全家福", 12345,
                                      "张三,李四", "收银甲"};

    ReportDesigner d(ReceiptReport::templateFile(), ReceiptReport::defaultTemplate(), ReceiptReport::reportData(data));
    QCOMPARE(d.editor()->toPlainText(), ReceiptReport::defaultTemplate());
    QCOMPARE(d.status()->text(), QStringLiteral("模板正确"));
    // What staff read and edit is Chinese: no English key in the shipped template.
    for (const QString &line : d.editor()->toPlainText().split('\n'))
        if (!line.startsWith('#'))
            QVERIFY2(!line.contains(QRegularExpression("[A-Za-z]{3,}")), qPrintable(line));
    // The preview fills the template with the data: 12345 cents gives 合计 123.45.
    QVERIFY(d.previewText().contains("合计: 123.45"));
    shoot(d, "designer");

    // The preview follows the text.
    d.editor()->setPlainText(d.editor()->toPlainText().replace("标题 = 收银单", "标题 = 收银凭条"));
    d.refresh();
    QVERIFY(d.previewText().contains("收银凭条"));
    // A line that does not read is named; the preview keeps the last good layout; it is not saved.
    d.editor()->appendPlainText("[columns]\ncolumn = 只有标题\n");
    d.refresh();
    QVERIFY2(d.status()->text().startsWith(QStringLiteral("模板有误（预览为上一次正确的模板）：第 ")), qPrintable(d.status()->text()));
    QVERIFY(d.previewText().contains("收银凭条"));
    QVERIFY(!d.save());
    QVERIFY(ui.lastText().startsWith(QStringLiteral("模板有误，不能保存：")));

    // Back to the default plus the title change, the designer is modified and saves; reading the
    // file back gives the new title.
    d.restoreDefault();
    d.editor()->setPlainText(d.editor()->toPlainText().replace("标题 = 收银单", "标题 = 收银凭条"));
    QVERIFY(d.isModified());
    QVERIFY(d.save());
    ReportTemplate saved;
    QVERIFY(saved.load(ReceiptReport::templateFile()));
    QCOMPARE(saved.title, QStringLiteral("收银凭条"));

    // Closing with changes asks; 取消 keeps the window open.
    d.show();
    d.editor()->appendPlainText("# 备注");
    // Closing with unsaved changes asks; Cancel keeps the window open.
    ui.answers.enqueue(UiServices::Answer::Cancel);
    d.button("关闭")->click();
    QCOMPARE(ui.lastText(), QStringLiteral("模板已修改，是否保存？"));
    QVERIFY(d.isVisible());
    ui.answers.enqueue(UiServices::Answer::No);
    // No closes without saving; the saved file still loads.
    d.button("关闭")->click();
    QVERIFY(!d.isVisible());
    QVERIFY(saved.load(ReceiptReport::templateFile()));
    // The edited template is removed so later runs start from the default.
    freshTemplate();
}

QTEST_MAIN(TestCashierWindows)
#include "tst_cashierwindows.moc"
