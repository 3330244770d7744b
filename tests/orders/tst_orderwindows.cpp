// The order and package windows driven offscreen as staff use them: typing,
// ticking packages, the toolbar states, saving, loading from the order list,
// the hand-offs to the cashier and other consumption, the package windows
// and the shoot-type chooser. Both engines.
#include "DateBox.h"
#include "EditController.h"
#include "EditWidgets.h"
#include "EnterWalk.h"
#include "OrderFixture.h"
#include "OrderListWindows.h"
#include "OrderWindows.h"
#include "PackageRecords.h"
#include "PackageWindows.h"
#include "RecordingUiServices.h"
#include "TestDb.h"
#include "TfrmRegister.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QSqlRecord>
#include <QSqlField>
#include <QTextEdit>

using namespace OrderFixture;
using Role = EditController::Role;

namespace {

// Types into a box: key by key where the test library has keys for the
// text, as one input (what an input method delivers) for Chinese.
void type(QLineEdit *box, const QString &text)
{
    // The box is emptied first, so the text replaces what was there instead of being appended.
    // Focus is moved in before typing, as a user's click would.
    box->clear();
    box->setFocus();
    // Any code point of 128 or more makes the text non-ASCII. For example, "W001" goes through
    // keyClicks one key at a time, while "陈刚" goes in with a single insert.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    // keyClicks sends a press and a release per character, so validators and per-key handlers see
    // every key. insert puts the whole string in at once.
    if (ascii)
        QTest::keyClicks(box, text);
    else
        box->insert(text);
}

void typeDate(DateBox *box, const QString &text)
{
    type(box->lineEdit(), text);
    // QVERIFY in a void helper returns from the helper only on failure; the calling test goes on,
    // but it is already marked failed. The date text must be accepted by commitTyped, which keeps
    // a mistyped date from passing silently as blank.
    QVERIFY(box->commitTyped());
}

// The editor open in a cell of the details grid (closed ones wait for deletion, hidden).
QLineEdit *cellEditor(TfrmRegister &w)
{
    // Closed cell editors linger as hidden children of the viewport until they are deleted, so
    // only a visible line edit is the one open now. The result is nullptr when no cell is being
    // edited, and callers check it with QVERIFY.
    for (QLineEdit *e : w.detailGrid()->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            return e;
    return nullptr;
}

QPushButton *toolbarButton(TfrmRegister &w, Role role)
{
    return w.toolbar()->button(role);
}

// Enabled state and caption of 添加, 修改, 删除, 取消 in that order.
QString toolbar(TfrmRegister &w)
{
    // Each caption is followed by "+" when the button is enabled and "-" when it is not, joined by
    // spaces in a fixed role order. Captions change with the state (the Add button reads 保存 while
    // inserting, the Modify button reads 保存 while modifying), so one string records both. A
    // freshly shown window gives "添加+ 修改- 删除- 取消-".
    QStringList out;
    for (Role r : {Role::Add, Role::Modify, Role::Delete, Role::Cancel}) {
        QPushButton *b = toolbarButton(w, r);
        out << b->text() + (b->isEnabled() ? "+" : "-");
    }
    return out.join(' ');
}

} // namespace

// Slots with a _data twin get their rows from TestDb::addEngineRows, so they run once per database
// engine. closingAsksOnlyAboutTypedEntries uses sqlite alone, and packageDialogChecks touches no
// database.
class TestOrderWindows : public QObject
{
    Q_OBJECT

private slots:
    // A new RecordingUiServices for every test means recorded messages and queued answers never
    // leak between tests. The registry is emptied so openers added by an earlier test are gone.
    void init() { m_ui = new RecordingUiServices; WindowRegistry::clear(); }
    // Openers registered by tests capture local variables by reference, so the registry is cleared
    // again here. Otherwise a later call could reach variables of a finished test.
    void cleanup() { delete m_ui; WindowRegistry::clear(); }
    void cleanupTestCase() { Database::close(); }

    void registrationTypedAndSaved_data() { TestDb::addEngineRows(); }
    void registrationTypedAndSaved();
    void returnInEveryBoxSavesNothing_data() { TestDb::addEngineRows(); }
    void returnInEveryBoxSavesNothing();
    void carriedOverOpensOtherConsumption_data() { TestDb::addEngineRows(); }
    void carriedOverOpensOtherConsumption();
    void closingAsksOnlyAboutTypedEntries();
    void cancelForgetsTheLeadAndEveryBox_data() { TestDb::addEngineRows(); }
    void cancelForgetsTheLeadAndEveryBox();
    void selectedCoupleStartsTheOrder_data() { TestDb::addEngineRows(); }
    void selectedCoupleStartsTheOrder();
    void leadOrderDeletesTheLead_data() { TestDb::addEngineRows(); }
    void leadOrderDeletesTheLead();
    void loadEditAndDelete_data() { TestDb::addEngineRows(); }
    void loadEditAndDelete();
    void packageCreatedInRegistration_data() { TestDb::addEngineRows(); }
    void packageCreatedInRegistration();
    void packageMaintenanceAndItems_data() { TestDb::addEngineRows(); }
    void packageMaintenanceAndItems();
    void packageMaintenanceSeesOtherDesks_data();
    void packageMaintenanceSeesOtherDesks();
    void packageDialogChecks();
    void smallWindowsHandBack_data() { TestDb::addEngineRows(); }
    void smallWindowsHandBack();
    void keyboardStartsTheOrderInItsFirstBox_data() { TestDb::addEngineRows(); }
    void keyboardStartsTheOrderInItsFirstBox();
    void shootTypeChooserStartsRegistration_data() { TestDb::addEngineRows(); }
    void shootTypeChooserStartsRegistration();
    void customerPackageDetails_data() { TestDb::addEngineRows(); }
    void customerPackageDetails();
    void editOfAnOrderChangedElsewhereStaysOnScreen_data() { TestDb::addEngineRows(); }
    void editOfAnOrderChangedElsewhereStaysOnScreen();
    void itemsOfAPackageGoneElsewhere_data() { TestDb::addEngineRows(); }
    void itemsOfAPackageGoneElsewhere();

private:
    // Owned by the test object and replaced in init. Tests read the messages and notices the
    // windows produced from it, and enqueue the answers their questions will get.
    RecordingUiServices *m_ui = nullptr;
};

void TestOrderWindows::registrationTypedAndSaved()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    // Every engine test starts from a fresh database filled by seed, so the counts and names
    // checked below refer to that fixture data.
    Database &db = TestDb::openFresh(engine);
    seed(db);
    QVariantMap cashierArgs;
    // The opener registered under the cashier window's name only keeps the arguments it is given.
    // This lets the save's hand-off be checked without a cashier window.
    WindowRegistry::addOpener("客户收银", [&](QWidget *, const QVariantMap &args) { cashierArgs = args; });

    TfrmRegister w;
    w.setShootType("婚纱照");
    w.show();
    // Waiting for exposure means the window is really shown and laid out before it is driven.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("客户资料登记"));
    QCOMPARE(w.stateName(), QStringLiteral("Normal"));
    QCOMPARE(toolbar(w), QStringLiteral("添加+ 修改- 删除- 取消-")); // no order loaded yet
    QVERIFY(!w.box("单号")->isEnabled());
    QVERIFY(w.box("子卡号")->isEnabled());
    QVERIFY(w.regDateBox()->isBlank() && w.marryDateBox()->isBlank());
    QVERIFY(!w.button("服务安排")->isEnabled()); // no arrangement window yet
    // Packages by descending price.
    QCOMPARE(w.packageList()->item(0, 0)->text(), QStringLiteral("豪华套系"));
    QCOMPARE(w.packageList()->item(2, 0)->text(), QStringLiteral("空套系"));
    // Four entries means one blank choice plus the three employees of the seed.
    QCOMPARE(w.receiverBox()->count(), 4); // a blank choice and every employee

    // Add switches to Insert: its button now reads 保存, 取消 becomes enabled, and the package add and
    // delete buttons are locked while the order is entered.
    toolbarButton(w, Role::Add)->click();
    QCOMPARE(w.stateName(), QStringLiteral("Insert"));
    QCOMPARE(toolbar(w), QStringLiteral("保存+ 修改- 删除- 取消+"));
    QVERIFY(!w.button("添加套系")->isEnabled());
    QVERIFY(!w.button("删除套系")->isEnabled());

    type(w.box("单号"), "W001");
    type(w.box("客户卡号"), "C100");
    type(w.box("男宾"), "陈刚");
    type(w.box("女宾"), "林静");
    type(w.box("女手机"), "13800000000");
    // Ticking two packages sums their prices into 套系金额 (4000) and joins their names with a space.
    // 实收金额 follows the total and the grade follows 实收金额. Their items fill three grid rows, and
    // their service texts are joined one per line.
    w.setPackageChecked("豪华套系", true);
    w.setPackageChecked("经典套系", true);
    QCOMPARE(w.box("套系金额")->text(), QStringLiteral("4000"));
    QCOMPARE(w.box("套系")->text(), QStringLiteral("豪华套系 经典套系"));
    QCOMPARE(w.box("实收金额")->text(), QStringLiteral("4000"));
    QCOMPARE(w.gradeLabel()->text(), QStringLiteral("VIP"));
    QCOMPARE(w.details().rowCount(), 3);
    QCOMPARE(w.serviceBox()->toPlainText(), QStringLiteral("外景一组\n内景两组"));
    // 实收金额 is recomputed from the discount: 4000 × 0.8 = 3200, then 4000 × 0.4 = 1600. The lower
    // amount falls into the 普通 grade, so the grade follows the actual amount.
    type(w.box("折扣"), "0.8");
    QCOMPARE(w.box("实收金额")->text(), QStringLiteral("3200"));
    type(w.box("折扣"), "0.4");
    QCOMPARE(w.box("实收金额")->text(), QStringLiteral("1600"));
    QCOMPARE(w.gradeLabel()->text(), QStringLiteral("普通"));
    // Once typed by hand, 1500 stays even though 4000 × 0.4 is 1600; the saved row later holds
    // both 0.4 and 1500.
    type(w.box("实收金额"), "1500"); // typed by hand: kept
    QCOMPARE(w.box("实收金额")->text(), QStringLiteral("1500"));
    // The discount box drops letters.
    QTest::keyClicks(w.box("折扣"), "x");
    QCOMPARE(w.box("折扣")->text(), QStringLiteral("0.4"));
    // The receiver is chosen by name; it is stored later as the employee ID E02.
    w.receiverBox()->setCurrentText("李四");

    // Without a registration date the save is refused and nothing is written.
    toolbarButton(w, Role::Add)->click();
    QCOMPARE(m_ui->lastText(), QStringLiteral("客户卡号,登记日期于不能为空！"));
    QCOMPARE(w.stateName(), QStringLiteral("Insert"));
    QCOMPARE(count(db, "T_Order"), 0);
    // Both date forms are accepted, the dashed one without leading zeros and the one with 年月日, and
    // both read back as QDates after the save.
    typeDate(w.regDateBox(), "2026-5-1");
    typeDate(w.marryDateBox(), "2026年10月1日");

    // A row typed into the grid and left open in its editor is saved with the order.
    w.detailGrid()->setFocus();
    w.detailGrid()->setCurrentIndex(w.details().index(2, 1));
    QTest::keyClick(w.detailGrid(), Qt::Key_Return); // past the last cell: a new row
    QCOMPARE(w.details().rowCount(), 4);
    // The new row's name is committed by moving to column 1. Its count "6" is left uncommitted in
    // an open editor, so the later checks (count 6, four detail rows) prove that saving commits
    // the open editor.
    w.detailGrid()->edit(w.details().index(3, 0));
    auto *editor = cellEditor(w);
    QVERIFY(editor);
    type(editor, "加片");
    w.detailGrid()->setCurrentIndex(w.details().index(3, 1));
    w.detailGrid()->edit(w.details().index(3, 1));
    editor = cellEditor(w);
    QVERIFY(editor);
    QTest::keyClicks(editor, "6"); // still in the editor when 保存 is pressed

    // Run under a real X server with LUMENTA_SHOT_DIR set, the filled window is kept as a picture.
    if (const QString dir = qEnvironmentVariable("LUMENTA_SHOT_DIR"); !dir.isEmpty()) {
        w.move(0, 0);
        QTest::qWait(200);
        QVERIFY(w.grab().save(dir + "/register-" + engine + ".png"));
    }
    // Clearing the recorder means the checks below cover only this save.
    m_ui->clear();
    toolbarButton(w, Role::Add)->click();
    QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->lastText()));
    // A successful save shows a notice, not a message box, so messages must stay empty while
    // notices holds exactly this text.
    QCOMPARE(m_ui->notices, QStringList{QStringLiteral("订单 W001 已保存。")});
    QCOMPARE(w.stateName(), QStringLiteral("Normal"));
    QVERIFY(!w.box("单号")->isEnabled());
    // The cashier opener received the order's card number, so the save handed over to the cashier
    // window by name.
    QCOMPARE(cashierArgs.value("cardId").toString(), QStringLiteral("C100"));

    // One row is read and its columns are checked by position, in the order of the select list.
    const auto o = db.first("select Cstm_Name,Oder_Money,Oder_Agio,Oder_MoneyFact,Oder_RegDate,Oder_marrydate,Oder_SalesManID,Phse_Name "
                            "from T_Order where Oder_ID='W001'");
    QVERIFY(o);
    // The customer name column holds groom and bride joined by a comma.
    QCOMPARE(o->value(0).toString(), QStringLiteral("陈刚,林静"));
    QCOMPARE(o->value(1).toDouble(), 4000.0);
    QCOMPARE(o->value(2).toDouble(), 0.4);
    QCOMPARE(o->value(3).toDouble(), 1500.0);
    QCOMPARE(DateText::toDate(o->value(4)), QDate(2026, 5, 1));
    QCOMPARE(DateText::toDate(o->value(5)), QDate(2026, 10, 1));
    QCOMPARE(o->value(6).toString(), QStringLiteral("E02"));
    QCOMPARE(o->value(7).toString(), QStringLiteral("豪华套系 经典套系"));
    QCOMPARE(db.value("select Elmt_Count from T_OrderDetails where Elmt_Name=:n", {{"n", "加片"}}).toInt(), 6);
    QCOMPARE(count(db, "T_OrderDetails", "Oder_ID='W001'"), 4);
    // Both customer rows for C100, one for the groom and one for the bride, get a grade.
    QCOMPARE(count(db, "T_Customer", "Cstm_ID='C100' and Cstm_Grade is not null"), 2);
    // The balance owed is the actual amount, 1500, not the package total.
    QCOMPARE(db.value("select Chtl_Balance from T_OughtChargeTotal where Oder_ID='W001'").toDouble(), 1500.0);
}

void TestOrderWindows::returnInEveryBoxSavesNothing()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    int cashier = 0;
    // Each call of the cashier opener is counted, so the walk below can prove no save reached the
    // hand-off.
    WindowRegistry::addOpener("客户收银", [&](QWidget *, const QVariantMap &) { ++cashier; });

    TfrmRegister w;
    w.setShootType("婚纱照");
    w.show();
    // The window is made active so key presses from the walk reach focused boxes as they would at
    // a desk.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    toolbarButton(w, Role::Add)->click();
    // Everything a save needs, except the receivers: a save would ask about them.
    type(w.box("单号"), "E001");
    type(w.box("客户卡号"), "C300");
    type(w.box("男宾"), "陈刚");
    type(w.box("女宾"), "林静");
    w.setPackageChecked("豪华套系", true);
    typeDate(w.regDateBox(), "2026-05-01");
    // Row counts per table are taken before the walk, so any insert or delete it causes shows up
    // as a changed count.
    auto before = EnterWalk::rowCounts(db);

    // The names visited are checked for 单号, 实收金额 and a combo box, so the walk is known to have
    // reached those boxes. The list is printed on failure.
    QStringList visited = EnterWalk::pressReturnInEveryBox(&w);
    QVERIFY2(visited.contains("单号") && visited.contains("实收金额") && visited.contains("QComboBox"),
             qPrintable(visited.join(',')));
    // No table changed, the window is still in Insert with no message shown, the cashier was never
    // opened, and the typed order number is intact.
    QVERIFY2(EnterWalk::changed(before, EnterWalk::rowCounts(db)).isEmpty(),
             qPrintable(EnterWalk::changed(before, EnterWalk::rowCounts(db)).join(", ")));
    QCOMPARE(w.stateName(), QStringLiteral("Insert"));
    QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->lastText()));
    QCOMPARE(cashier, 0);
    QCOMPARE(w.box("单号")->text(), QStringLiteral("E001"));

    // Saved by its button, the order is there; then Enter through the boxes of an edit.
    w.receiverBox()->setCurrentText("张三");
    toolbarButton(w, Role::Add)->click();
    QCOMPARE(count(db, "T_Order", "Oder_ID='E001'"), 1);
    // Reloading the saved order and entering Modify sets up the same walk for an edit. The new
    // discount is typed but not saved.
    w.loadOrder("E001");
    toolbarButton(w, Role::Modify)->click();
    QCOMPARE(w.stateName(), QStringLiteral("Modify"));
    type(w.box("折扣"), "0.9");
    before = EnterWalk::rowCounts(db);
    // The stored actual amount is kept so the walk can be shown not to have written the edited
    // discount.
    const QVariant fact = db.value("select Oder_MoneyFact from T_Order where Oder_ID='E001'");
    m_ui->clear();
    visited = EnterWalk::pressReturnInEveryBox(&w);
    QVERIFY2(visited.contains("折扣"), qPrintable(visited.join(',')));
    QVERIFY(EnterWalk::changed(before, EnterWalk::rowCounts(db)).isEmpty());
    QCOMPARE(db.value("select Oder_MoneyFact from T_Order where Oder_ID='E001'"), fact);
    QCOMPARE(w.stateName(), QStringLiteral("Modify"));
    QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->lastText()));
}

void TestOrderWindows::carriedOverOpensOtherConsumption()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    QVariantMap otherArgs;
    bool cashier = false;
    WindowRegistry::addOpener("客户收银", [&](QWidget *, const QVariantMap &) { cashier = true; });
    WindowRegistry::addOpener("其他消费", [&](QWidget *, const QVariantMap &args) { otherArgs = args; });
    TfrmRegister w;
    // The shoot type 其他 is what leaves the wedding date out of the order row, as checked at the
    // end of this test.
    w.setShootType("其他");
    toolbarButton(w, Role::Add)->click();
    type(w.box("单号"), "W002");
    type(w.box("客户卡号"), "C200");
    type(w.box("女宾"), "林静");
    w.setPackageChecked("经典套系", true);
    typeDate(w.regDateBox(), "2026-05-02");
    typeDate(w.marryDateBox(), "2026-10-01");
    // Ticking the carried-over choice makes the save open 其他消费 instead of the cashier. The opener
    // gets the card, this order's number and the carried-over flag, and one charge total row is
    // written for the order.
    w.carriedOverChoice()->setChecked(true);
    toolbarButton(w, Role::Add)->click(); // receiver blank: the question is answered Yes
    // m_ui->last() is the blank-receiver question itself, so the save went through it.
    QCOMPARE(m_ui->last().text, QStringLiteral("接单员没有填写,系统将默认操作员为接单员!请确认"));
    QVERIFY(!cashier);
    QCOMPARE(otherArgs.value("cardId").toString(), QStringLiteral("C200"));
    // The consumption is booked on this order, whatever other orders the card has.
    QCOMPARE(otherArgs.value("orderId").toString(), QStringLiteral("W002"));
    QVERIFY(otherArgs.value("carriedOver").toBool());
    QCOMPARE(count(db, "T_ChargeTotal", "Oder_ID='W002'"), 1);
    // "其他": the order has no wedding date; the bride's row has it.
    QVERIFY(db.value("select Oder_marrydate from T_Order where Oder_ID='W002'").isNull());
    // The wedding date typed into the window is stored on the customer row for card C200.
    QCOMPARE(DateText::toDate(db.value("select Cstm_MarryDate from T_Customer where Cstm_ID='C200'")), QDate(2026, 10, 1));
}

void TestOrderWindows::leadOrderDeletesTheLead()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    // registerOrderWindows puts the order windows' openers into the registry, as a lead's 订单
    // button would find them.
    registerOrderWindows();
    // The lead's 订单 opens registration through the registry; drive the window it makes.
    TfrmRegister w;
    // fillFromLead reads lead L100 from the seed into the card, names and phones, and sets the
    // shoot type label.
    w.fillFromLead("L100", "艺术写真");
    QCOMPARE(w.shootTypeLabel()->text(), QStringLiteral("艺术写真"));
    QCOMPARE(w.box("客户卡号")->text(), QStringLiteral("L100"));
    QCOMPARE(w.box("男宾")->text(), QStringLiteral("王强"));
    QCOMPARE(w.box("男手机")->text(), QStringLiteral("13900000001"));
    QCOMPARE(w.box("女宾")->text(), QStringLiteral("刘芳"));
    QCOMPARE(w.box("女电话")->text(), QStringLiteral("0571-2"));
    // The window opens ready for the order, the lead's values in place.
    QCOMPARE(w.stateName(), QStringLiteral("Insert"));
    QVERIFY(w.box("男宾")->isEnabled());
    type(w.box("单号"), "L-1");
    w.setPackageChecked("豪华套系", true);
    typeDate(w.regDateBox(), "2026-05-03");
    w.receiverBox()->setCurrentText("张三");
    toolbarButton(w, Role::Add)->click();
    QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->lastText()));
    // Saving the order removes every lead row for L100; the seed's one other lead row is left.
    QCOMPARE(count(db, "T_LatencyClient", "Cstm_id='L100'"), 0);
    QCOMPARE(count(db, "T_LatencyClient"), 1);
    // The lead's shoot type is stored as the order's kind.
    QCOMPARE(db.value("select Oder_PhyKind from T_Order where Oder_ID='L-1'").toString(), QStringLiteral("艺术写真"));
}

void TestOrderWindows::closingAsksOnlyAboutTypedEntries()
{
    // Run on sqlite only, since no data is written and the engine plays no part.
    Database &db = TestDb::openFresh("sqlite");
    seed(db);
    const QString question = QStringLiteral("录入的内容还没有保存，确实要关闭窗口吗？");
    {
        // Nothing typed: closes at once, also with a lead's values filled in.
        TfrmRegister w;
        w.fillFromLead("L100", "艺术写真");
        w.show();
        // reject is the close path checked. With nothing typed it closes without a question.
        w.reject();
        QVERIFY(!w.isVisible());
        QVERIFY(m_ui->messages.isEmpty());
    }
    TfrmRegister w;
    w.show();
    toolbarButton(w, Role::Add)->click();
    QTest::keyClicks(w.box("单号"), "Z1");
    // The queued No answers the close question, so the window stays open with the typed number.
    m_ui->answers.enqueue(UiServices::Answer::No);
    w.reject();
    QVERIFY(w.isVisible());
    QCOMPARE(m_ui->lastText(), question);
    QCOMPARE(m_ui->last().buttons, QStringLiteral("YesNo"));
    // defaultYes false means the question defaults to No.
    QVERIFY(!m_ui->last().defaultYes); // Enter keeps the entry
    QCOMPARE(w.box("单号")->text(), QStringLiteral("Z1"));
    // 取消 drops the entry: nothing left to ask about.
    m_ui->clear();
    toolbarButton(w, Role::Cancel)->click();
    w.reject();
    QVERIFY(!w.isVisible());
    QVERIFY(m_ui->messages.isEmpty());
    // A ticked package is typed work too; 是 closes.
    w.show();
    // With no answer queued the question is still asked, and the window closes after it.
    toolbarButton(w, Role::Add)->click();
    w.setPackageChecked("经典套系", true);
    w.reject();
    QCOMPARE(m_ui->lastText(), question);
    QVERIFY(!w.isVisible());
}

// A lead's order abandoned with 取消, then another couple's order: the lead stays.
void TestOrderWindows::cancelForgetsTheLeadAndEveryBox()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    // A no-op cashier opener, so the saves below have a window to hand off to.
    WindowRegistry::addOpener("客户收银", [](QWidget *, const QVariantMap &) {});
    // Fills just what a save accepts without questions: number, card, bride, one package,
    // registration date and receiver.
    auto fillOrder = [&](TfrmRegister &w, const QString &id, const QString &card) {
        type(w.box("单号"), id);
        type(w.box("客户卡号"), card);
        type(w.box("女宾"), "另一位");
        w.setPackageChecked("经典套系", true);
        typeDate(w.regDateBox(), "2026-05-04");
        w.receiverBox()->setCurrentText("张三");
    };

    TfrmRegister w;
    w.fillFromLead("L100", "艺术写真");
    // The second receiver and sub-card are set on top of the lead's values so 取消 can be seen
    // clearing boxes the lead did not fill.
    w.secondReceiverBox()->setCurrentText("李四");
    type(w.box("子卡号"), "S01");
    toolbarButton(w, Role::Cancel)->click();
    // Every box is empty again, the second receiver included.
    for (const char *name : {"单号", "客户卡号", "子卡号", "男宾", "女宾", "男手机", "女电话", "套系", "套系金额", "实收金额"})
        QVERIFY2(w.box(QString::fromUtf8(name))->text().isEmpty(), name);
    QCOMPARE(w.secondReceiverBox()->currentText(), QString());
    QCOMPARE(w.receiverBox()->currentText(), QString());
    // An empty lead card means a later save will not delete that lead.
    QVERIFY(w.form().leadCard.isEmpty());

    toolbarButton(w, Role::Add)->click();
    fillOrder(w, "U-1", "C700");
    toolbarButton(w, Role::Add)->click();
    QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->lastText()));
    QCOMPARE(count(db, "T_Order", "Oder_ID='U-1'"), 1);
    // The two L100 lead rows are still there after another couple's order is saved.
    QCOMPARE(count(db, "T_LatencyClient", "Cstm_id='L100'"), 2);

    // A new entry started over a lead's entry forgets the lead too.
    TfrmRegister again;
    again.fillFromLead("L100", "艺术写真");
    again.editController()->cancel();
    again.editController()->add();
    fillOrder(again, "U-2", "C701");
    toolbarButton(again, Role::Add)->click();
    QCOMPARE(count(db, "T_Order", "Oder_ID='U-2'"), 1);
    QCOMPARE(count(db, "T_LatencyClient", "Cstm_id='L100'"), 2);
}

// 预约订单 with a couple selected in the customer list: their card and names are there.
void TestOrderWindows::selectedCoupleStartsTheOrder()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    // Two customer rows share card K9, told apart by Cstm_Sex. Cstm_Phone and Cstm_MobilePhone1 of
    // the 男 row land in 男电话 and 男小灵通, and the 女 row's Cstm_MobilePhone lands in 女手机.
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_MobilePhone) values ('K9','周新娘','女','13700000002')");
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_Phone,Cstm_MobilePhone1) values ('K9','吴新郎','男','0571-9','13700000003')");
    TfrmRegister w;
    w.setShootType("婚纱照");
    w.fillFromCustomer("K9");
    QCOMPARE(w.stateName(), QStringLiteral("Insert"));
    QCOMPARE(w.box("客户卡号")->text(), QStringLiteral("K9"));
    QCOMPARE(w.box("男宾")->text(), QStringLiteral("吴新郎"));
    QCOMPARE(w.box("男电话")->text(), QStringLiteral("0571-9"));
    QCOMPARE(w.box("男小灵通")->text(), QStringLiteral("13700000003"));
    QCOMPARE(w.box("女宾")->text(), QStringLiteral("周新娘"));
    QCOMPARE(w.box("女手机")->text(), QStringLiteral("13700000002"));
    // Taken from a customer, not a lead, so there is no lead card to delete and the order number
    // is left for the user.
    QVERIFY(w.form().leadCard.isEmpty());
    QVERIFY(w.box("单号")->text().isEmpty());

    // Through the chooser, as 预约订单 opens it, with the couple selected.
    registerOrderWindows();
    // The workspace is set up as if the customer dock were open on its tab with K9 selected, and
    // currentCustomer hands the chooser a record holding that card.
    WindowRegistry::WorkspaceState &ws = WindowRegistry::workspace();
    ws.customerDockOpen = true;
    ws.customerTabCurrent = [] { return true; };
    ws.currentCustomer = [] {
        QSqlRecord r;
        r.append(QSqlField("客户卡号", QMetaType(QMetaType::QString)));
        r.setValue(0, "K9");
        return r;
    };
    QString opened;
    TFrm_xzpslx chooser;
    // The real opener is wrapped. A zero-time timer is queued before the registration window
    // opens, so it fires inside that window's modal event loop. It reads the boxes there and
    // rejects the window to end the loop.
    const auto real = chooser.openRegistration;
    chooser.openRegistration = [&](QWidget *parent, const QString &type) {
        QTimer::singleShot(0, [&opened] {
            if (auto *reg = qobject_cast<TfrmRegister *>(QApplication::activeModalWidget())) {
                opened = reg->box("客户卡号")->text() + "/" + reg->box("男宾")->text() + "/" + reg->box("女宾")->text();
                reg->reject();
            }
        });
        real(parent, type);
    };
    chooser.start();
    QCOMPARE(opened, QStringLiteral("K9/吴新郎/周新娘"));
    // The workspace is reset so later tests see no selected customer.
    ws = WindowRegistry::WorkspaceState{};
}

void TestOrderWindows::loadEditAndDelete()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    OrderForm f = form();
    // A groom region is set on the fixture order so loading it can be checked to show the region
    // name.
    f.groom.regionId = regionId(db);
    f.groom.regionName = "西湖区";
    QVERIFY(OrderRecords::saveNew(nullptr, f, details(), false, QDate::currentDate()).saved);

    TfrmRegister w;
    // askOrder returns A001 directly in place of the order search dialog.
    w.askOrder = [] { return QStringLiteral("A001"); };
    w.button("查找订单")->click();
    QCOMPARE(w.stateName(), QStringLiteral("Normal"));
    QCOMPARE(toolbar(w), QStringLiteral("添加+ 修改+ 删除+ 取消-"));
    QCOMPARE(w.box("男宾")->text(), QStringLiteral(" 陈刚 "));
    QCOMPARE(w.box("男区域")->text(), QStringLiteral("西湖区"));
    QCOMPARE(w.box("女手机")->text(), QStringLiteral("13800000000"));
    QCOMPARE(w.receiverBox()->currentText(), QStringLiteral("张三"));
    // After loading, the receiver combo is locked along with the other entry boxes.
    QVERIFY(!w.receiverBox()->isEnabled());
    QCOMPARE(w.details().rowCount(), 2);
    QCOMPARE(w.gradeLabel()->text(), QStringLiteral("VIP"));
    QVERIFY(m_ui->messages.isEmpty());

    toolbarButton(w, Role::Modify)->click();
    // In Modify, Add is disabled and the Modify button reads 保存. 折扣 can be edited while the order
    // number and names stay locked.
    QCOMPARE(toolbar(w), QStringLiteral("添加- 保存+ 删除- 取消+"));
    QVERIFY(w.box("折扣")->isEnabled());
    QVERIFY(!w.box("单号")->isEnabled());
    QVERIFY(!w.box("男宾")->isEnabled());
    // 2000 does not match 0.9 times the total, so the save is refused and the window stays in
    // Modify.
    type(w.box("折扣"), "0.9");
    type(w.box("实收金额"), "2000");
    toolbarButton(w, Role::Modify)->click();
    QCOMPARE(m_ui->lastText(), QStringLiteral("您的折扣与实收金额不符，请修改后保存！"));
    QCOMPARE(w.stateName(), QStringLiteral("Modify"));
    // Retyping the discount recomputes 实收金额 from it, replacing the typed 2000: 0.9 × 3000 = 2700,
    // the value stored below.
    type(w.box("折扣"), "0.9"); // the product again
    toolbarButton(w, Role::Modify)->click();
    QCOMPARE(m_ui->lastText(), QStringLiteral("修改成功"));
    QCOMPARE(w.stateName(), QStringLiteral("Normal"));
    QCOMPARE(db.value("select Oder_MoneyFact from T_Order").toDouble(), 2700.0);

    // 删除 asks; No keeps the order, Yes removes it and clears the window.
    m_ui->answers.enqueue(UiServices::Answer::No);
    toolbarButton(w, Role::Delete)->click();
    QCOMPARE(m_ui->last().caption, QStringLiteral("确认"));
    QCOMPARE(m_ui->lastText(), QStringLiteral("确实要删除吗？"));
    QCOMPARE(count(db, "T_Order"), 1);
    toolbarButton(w, Role::Delete)->click();
    QCOMPARE(count(db, "T_Order"), 0);
    QCOMPARE(count(db, "T_OughtChargeTotal"), 0);
    QCOMPARE(w.box("单号")->text(), QString());
    QCOMPARE(toolbar(w), QStringLiteral("添加+ 修改- 删除- 取消-"));
}

void TestOrderWindows::packageCreatedInRegistration()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    TfrmRegister w;
    // The dialog closed without a name: the list stays empty until 撤销.
    w.askPackage = [](QString &, QString &) { return false; };
    w.button("添加套系")->click();
    // The list shows no rows after the dialog is closed without a name, and 撤销 brings back all
    // three packages.
    QCOMPARE(w.packageList()->rowCount(), 0);
    w.button("撤销")->click();
    QCOMPARE(w.packageList()->rowCount(), 3);

    // askPackage now supplies a name and price, so 添加套系 becomes 保存套系. The toolbar and 删除套系 are
    // locked, only the pending package is listed, and its service text can be edited.
    w.askPackage = [](QString &name, QString &price) {
        name = "新套系";
        price = "5000";
        return true;
    };
    w.button("添加套系")->click();
    QCOMPARE(w.button("添加套系")->text(), QStringLiteral("保存套系"));
    QVERIFY(!w.toolbar()->isEnabled());
    QVERIFY(!w.button("删除套系")->isEnabled());
    QCOMPARE(w.packageList()->rowCount(), 1);
    QVERIFY(!w.serviceBox()->isReadOnly());

    // Saving an order while the package is pending is refused.
    w.button("添加套系")->click(); // reads 保存套系 now
    QCOMPARE(m_ui->lastText(), QStringLiteral("请添加套系内容。")); // the one empty row counts as none
    // Two items go into the grid. 相册 matches a product and is stored with its product ID, 10; 无此商品
    // matches none and gets 0.
    w.details().setData(w.details().index(0, 0), "相册");
    w.details().setData(w.details().index(0, 1), "2");
    w.details().appendEmpty();
    w.details().setData(w.details().index(1, 0), "无此商品");
    w.details().setData(w.details().index(1, 1), "1");
    w.serviceBox()->setPlainText("全天跟拍");
    w.button("添加套系")->click(); // reads 保存套系 now
    QCOMPARE(m_ui->lastText(), QStringLiteral("套系保存完毕。"));
    QCOMPARE(w.button("添加套系")->text(), QStringLiteral("添加套系"));
    QVERIFY(w.toolbar()->isEnabled());
    // At 5000 the new package is the dearest, so it heads the price-ordered list.
    QCOMPARE(w.packageList()->item(0, 0)->text(), QStringLiteral("新套系")); // the dearest now
    const QVariant id = db.value("select Phse_ID from T_PhotoSeries where Phse_Name=:n", {{"n", "新套系"}});
    QCOMPARE(db.value("select Phse_Service from T_PhotoSeries where Phse_ID=:k", {{"k", id}}).toString(), QStringLiteral("全天跟拍"));
    QCOMPARE(db.value("select Phdt_ID from T_PhSMembers where Phse_ID=:k and Phdt_Name=:n", {{"k", id}, {"n", "相册"}}).toInt(), 10);
    QCOMPARE(db.value("select Phdt_ID from T_PhSMembers where Phse_ID=:k and Phdt_Name=:n", {{"k", id}, {"n", "无此商品"}}).toInt(), 0);

    // The same name again is refused and writes nothing.
    w.button("添加套系")->click();
    w.details().setData(w.details().index(0, 0), "摆台");
    w.details().setData(w.details().index(0, 1), "1");
    w.button("添加套系")->click(); // reads 保存套系 now
    QCOMPARE(m_ui->last().text, QStringLiteral("套系名重复，请重新输入！"));
    QCOMPARE(m_ui->last().caption, QStringLiteral("错误"));
    QCOMPARE(m_ui->last().kind, QStringLiteral("error"));
    QCOMPARE(count(db, "T_PhotoSeries", "Phse_Name=:n", {{"n", "新套系"}}), 1);
    QCOMPARE(count(db, "T_PhSMembers", "Phse_ID=:k", {{"k", id}}), 2);
    w.button("撤销")->click();

    // 删除套系 deletes every ticked package with its items.
    w.setPackageChecked("新套系", true);
    w.setPackageChecked("经典套系", true);
    m_ui->answers.enqueue(UiServices::Answer::No);
    w.button("删除套系")->click();
    QCOMPARE(m_ui->last().caption, QStringLiteral("确认"));
    QCOMPARE(count(db, "T_PhotoSeries"), 4);
    w.button("删除套系")->click();
    QCOMPARE(count(db, "T_PhotoSeries"), 2);
    QCOMPARE(count(db, "T_PhSMembers", "Phse_ID=:k", {{"k", id}}), 0);
    QCOMPARE(count(db, "T_PhSMembers"), 2);
    QCOMPARE(w.packageList()->rowCount(), 2);
}

// Another desk changes or deletes the package this desk has on screen: a
// save (of any column) or a deletion here is refused with the message, and
// the other desk's row stays as it left it, items included.
void TestOrderWindows::packageMaintenanceSeesOtherDesks_data()
{
    // Columns: the engine, the SQL the other desk runs, whether this desk deletes (true) or saves
    // an edit (false), and the message expected. Five rows are added per engine, each name ending
    // in "@engine".
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("otherDesk");
    QTest::addColumn<bool>("deleteHere");
    QTest::addColumn<QString>("message");
    const QString changed = QStringLiteral("该记录已被其他工作站修改，请刷新后重试！");
    const QString deleted = QStringLiteral("该记录已被其他工作站删除，请刷新后重试！");
    const QString changeService = QStringLiteral("update T_PhotoSeries set Phse_Service='外景两组' where Phse_Name='豪华套系'");
    const QString changePrice = QStringLiteral("update T_PhotoSeries set Phse_Price=3200 where Phse_Name='豪华套系'");
    const QString remove = QStringLiteral("delete from T_PhotoSeries where Phse_Name='豪华套系'");
    perEngine([&](const QString &e) {
        const char *en = qPrintable(e);
        QTest::addRow("service changed there, name saved here@%s", en) << e << changeService << false << changed;
        QTest::addRow("price changed there, name saved here@%s", en) << e << changePrice << false << changed;
        QTest::addRow("deleted there, saved here@%s", en) << e << remove << false << deleted;
        QTest::addRow("changed there, deleted here@%s", en) << e << changeService << true << changed;
        QTest::addRow("deleted there, deleted here@%s", en) << e << remove << true << deleted;
    });
}

void TestOrderWindows::packageMaintenanceSeesOtherDesks()
{
    QFETCH(QString, engine);
    QFETCH(QString, otherDesk);
    QFETCH(bool, deleteHere);
    QFETCH(QString, message);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    TFrm_txwh w;
    EditController *e = w.editController();
    // Row 0 is the deluxe package because the model is ordered by key. Column 1 is the one the
    // name box shows.
    w.list()->setCurrentIndex(w.model().index(0, 1)); // 豪华套系, as read
    QCOMPARE(w.box("Phse_Name")->text(), QStringLiteral("豪华套系"));
    // Snapshot of every package's name, price and service plus the item count, so a refused write
    // can be shown to have changed nothing.
    const auto rowsNow = [&] {
        QStringList out;
        for (const QSqlRecord &r : db.records("select Phse_Name,Phse_Price,Phse_Service from T_PhotoSeries order by Phse_ID"))
            out << r.value(0).toString() + "/" + QString::number(r.value(1).toDouble()) + "/" + r.value(2).toString();
        return out << QString::number(count(db, "T_PhSMembers"));
    };
    OtherDesk other;
    // For a deletion the other desk acts first, while this window still shows the row as it was
    // read, and Yes is queued so the refusal cannot come from the question.
    if (deleteHere) {
        other.exec(otherDesk);
        const QStringList before = rowsNow();
        m_ui->answers.enqueue(UiServices::Answer::Yes);
        QVERIFY(!e->remove());
        QCOMPARE(rowsNow(), before);
    } else {
        // For a save the edit starts before the other desk's change. The refused save keeps
        // editing with the typed name on screen.
        QVERIFY(e->modify());
        type(w.box("Phse_Name"), "豪华套系二");
        other.exec(otherDesk);
        const QStringList before = rowsNow();
        QVERIFY(!e->save());
        QCOMPARE(rowsNow(), before);
        QVERIFY(e->isEditing()); // what was typed stays on screen
        QCOMPARE(w.box("Phse_Name")->text(), QStringLiteral("豪华套系二"));
    }
    QCOMPARE(m_ui->last().text, message);
    QCOMPARE(m_ui->last().caption, QStringLiteral("提示"));
}

void TestOrderWindows::packageMaintenanceAndItems()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    {
        TFrm_txwh w;
        QCOMPARE(w.windowTitle(), QStringLiteral("套系维护"));
        // The model is ordered by key, so the seed's deluxe package is row 0.
        QCOMPARE(w.model().record(0).value("Phse_Name").toString(), QStringLiteral("豪华套系")); // by key
        EditController *e = w.editController();
        // In Add the Add button is hidden and Save is shown, while Close is disabled and captioned
        // 取消(&C).
        QVERIFY(e->add());
        QVERIFY(!e->buttonState(Role::Add).visible);
        QVERIFY(e->buttonState(Role::Save).visible);
        QVERIFY(!e->buttonState(Role::Close).enabled);
        QCOMPARE(e->caption(Role::Close), QStringLiteral("取消(&C)"));
        type(w.box("Phse_Name"), "维护套系");
        type(w.box("Phse_Price"), "888");
        w.serviceBox()->setPlainText("一组");
        QVERIFY(e->save());
        QCOMPARE(db.value("select Phse_Price from T_PhotoSeries where Phse_Name=:n", {{"n", "维护套系"}}).toDouble(), 888.0);
        // Deleting the deluxe package asks and takes its items with it.
        w.list()->setCurrentIndex(w.model().index(0, 1));
        m_ui->answers.enqueue(UiServices::Answer::No);
        QVERIFY(!e->remove());
        QCOMPARE(m_ui->last().text, QStringLiteral("确定删除此类别吗?"));
        QCOMPARE(m_ui->last().caption, QStringLiteral("询问"));
        QVERIFY(e->remove());
        QCOMPARE(count(db, "T_PhotoSeries", "Phse_Name=:n", {{"n", "豪华套系"}}), 0);
        QCOMPARE(count(db, "T_PhSMembers"), 1);
    }
    {
        TFrm_txmx w;
        QCOMPARE(w.windowTitle(), QStringLiteral("套系明细"));
        w.selectPackage(0); // 经典套系
        QCOMPARE(w.items().rowCount(), 1);
        // An empty name and an empty count are each refused with the same message.
        const QList<std::tuple<QString, QString, QString>> refusals{
            {"", "1", "商品名称 ＆ 数量 不能为空！"}, {"相框", "", "商品名称 ＆ 数量 不能为空！"}};
        for (const auto &[name, n, message] : refusals) {
            w.nameBox()->setText(name);
            w.countBox()->setText(n);
            w.addItem();
            QCOMPARE(m_ui->lastText(), message);
        }
        w.nameBox()->setText("相框");
        w.countBox()->setText("2");
        w.addItem();
        QCOMPARE(w.items().rowCount(), 2);
        // The added 相框 is stored with a null product ID.
        QVERIFY(db.value("select Phdt_ID from T_PhSMembers where Phdt_Name=:n", {{"n", "相框"}}).isNull());
        // Two identical items: 删除 removes one of them, without asking.
        w.addItem();
        QCOMPARE(w.items().rowCount(), 3);
        const int before = int(m_ui->messages.size());
        w.itemList()->setCurrentIndex(w.items().index(2, 2));
        w.removeItem();
        QCOMPARE(int(m_ui->messages.size()), before + 1);
        QCOMPARE(m_ui->lastText(), QStringLiteral("确定要删除该套系项目吗?"));
        QVERIFY(!m_ui->last().defaultYes);
        QCOMPARE(count(db, "T_PhSMembers", "Phdt_Name=:n", {{"n", "相框"}}), 1);
        // A name edited in place is stored.
        w.packageList()->model()->setData(w.packageList()->model()->index(0, 1), "经典套系二");
        QCOMPARE(count(db, "T_PhotoSeries", "Phse_Name=:n", {{"n", "经典套系二"}}), 1);
    }
}

void TestOrderWindows::packageDialogChecks()
{
    // No database is opened: the dialog only checks its own boxes.
    TFrm_txtj d;
    QCOMPARE(d.windowTitle(), QStringLiteral("套系添加"));
    d.confirm();
    QCOMPARE(m_ui->lastText(), QStringLiteral("请输入套系名称。"));
    d.nameBox()->setText("  ");
    d.confirm();
    QCOMPARE(m_ui->lastText(), QStringLiteral("请输入套系名称。"));
    d.nameBox()->setText("A");
    d.confirm();
    QCOMPARE(m_ui->lastText(), QStringLiteral("请输入套系价格。"));
    // The price box keeps digits and the point only, so "12a.5-" ends as "12.5" and the dialog
    // accepts.
    QTest::keyClicks(d.priceBox(), "12a.5-");
    QCOMPARE(d.priceBox()->text(), QStringLiteral("12.5"));
    d.confirm();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.packageName(), QStringLiteral("A"));
    QCOMPARE(d.price(), QStringLiteral("12.5"));
}

void TestOrderWindows::smallWindowsHandBack()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    // Two orders with different cards, so a card search can single one out.
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Phse_Name) values ('Q1','C9','甲,乙','经典套系')");
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Phse_Name) values ('Q2','C8','丙,丁','经典套系')");
    {
        TFrm_ddlb list;
        QCOMPARE(list.model().rowCount(), 0); // empty until searched
        // Typing into a filter box ticks its box.
        QTest::keyClicks(list.cardBox(), "C8");
        QVERIFY(list.cardFilter()->isChecked());
        QVERIFY(!list.nameFilter()->isChecked() && !list.orderFilter()->isChecked());
        QTest::keyClicks(list.orderBox(), "Q");
        QVERIFY(list.orderFilter()->isChecked());
        QTest::keyClick(list.orderBox(), Qt::Key_Backspace);
        QVERIFY(!list.orderFilter()->isChecked());
        QTest::keyClick(list.cardBox(), Qt::Key_Return);
        QCOMPARE(list.model().rowCount(), 1);
        // choose returns the selected order number and accepts the dialog.
        list.choose();
        QCOMPARE(list.chosenOrder(), QStringLiteral("Q2"));
        QCOMPARE(list.result(), int(QDialog::Accepted));
    }
    {
        TFrm_czjsr search;
        QCOMPARE(search.textBox()->placeholderText(), QStringLiteral("请输入要查询的客户编号或客户姓名或工作单位"));
        // Searching "影业" finds the seeded introducer, and reject still hands back the current row.
        search.textBox()->setText("影业");
        search.search();
        search.reject(); // closing hands back the current row however it closes
        QCOMPARE(search.chosenName(), QStringLiteral("老介绍"));
        QCOMPARE(search.chosenCard(), QStringLiteral("M01"));
    }
    TfrmRegister w;
    // Both small windows are replaced by answers. The groom's region takes the seed's region ID;
    // 99 is only given to the bride's side, which is never asked here.
    w.askIntroducer = [](QString &name, QString &card) { name = "老介绍"; card = "M01"; return true; };
    w.askRegion = [&](bool groom, QString &name, QVariant &id) { name = groom ? "西湖区" : "别区"; id = groom ? regionId(db) : 99; return true; };
    toolbarButton(w, Role::Add)->click();
    w.button("查找介绍人")->click();
    w.button("男区域选择")->click();
    QCOMPARE(w.box("介绍人")->text(), QStringLiteral("老介绍"));
    QCOMPARE(w.form().introducerId, QStringLiteral("M01"));
    QCOMPARE(w.box("男区域")->text(), QStringLiteral("西湖区"));
    QCOMPARE(w.form().groom.regionId, regionId(db));
    // Only the groom's region button was pressed, so the bride's region box stays empty.
    QVERIFY(w.box("女区域")->text().isEmpty());
    // Enter in the sub-card box names the parent card's holder.
    type(w.box("子卡号"), "S01");
    w.setIntroducer("", "");
    QTest::keyClick(w.box("子卡号"), Qt::Key_Return);
    QCOMPARE(w.box("介绍人")->text(), QStringLiteral("老介绍"));
    type(w.box("子卡号"), "S99");
    QTest::keyClick(w.box("子卡号"), Qt::Key_Return);
    QCOMPARE(w.box("介绍人")->text(), QString());
    // 写入磁卡 with no card number.
    w.writeCard();
    QCOMPARE(m_ui->last().text, QStringLiteral("卡号不能为空！"));
    QCOMPARE(m_ui->last().caption, QStringLiteral("错误"));
    // 服务安排 needs a grade.
    w.arrangeService();
    QCOMPARE(m_ui->lastText(), QStringLiteral("对不起！由于实收金额没有找到与之配对的客户等级,所以不能进行服务安排."
                                              "请先在客户等级设定中添加该金额范围的服务等级!"));
}


// The way into a new order by keyboard: in 选择拍摄类型 an arrow picks the
// type and Enter starts the order; registration opened from a lead, or 添加
// in it, puts the cursor in 单号, so the number typed first is kept. Nothing
// is written on the way.
void TestOrderWindows::keyboardStartsTheOrderInItsFirstBox()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    // One snapshot serves every check below: nothing on the way may write.
    const auto before = EnterWalk::rowCounts(db);
    // Shows and activates a window so focus and key presses act as at a desk. Returns whether it
    // became active.
    auto active = [](QWidget &w) {
        w.show();
        QApplication::setActiveWindow(&w);
        return QTest::qWaitForWindowActive(&w);
    };

    TFrm_xzpslx chooser;
    QString started;
    chooser.openRegistration = [&](QWidget *, const QString &kind) { started = kind; };
    QVERIFY(active(chooser));
    // The chooser's first focused widget takes the arrow. Down moves from the default 婚纱照 to 艺术写真,
    // and Return starts with it and accepts the chooser.
    QWidget *first = QApplication::focusWidget();
    QVERIFY(first);
    QTest::keyClick(first, Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(started, QStringLiteral("艺术写真"));
    QCOMPARE(chooser.result(), int(QDialog::Accepted));

    {
        // Scoped so the lead's window is gone before the plain one opens.
        TfrmRegister w;
        w.fillFromLead("L100", "艺术写真");
        QVERIFY(active(w));
        // Focus is in 单号 right after the window opens from a lead, so the first keys typed become
        // the order number.
        QCOMPARE(QApplication::focusWidget(), w.box("单号"));
        QTest::keyClicks(QApplication::focusWidget(), "L-2");
        QCOMPARE(w.box("单号")->text(), QStringLiteral("L-2"));
        QCOMPARE(w.box("客户卡号")->text(), QStringLiteral("L100"));
        QVERIFY(EnterWalk::changed(before, EnterWalk::rowCounts(db)).isEmpty());
    }
    TfrmRegister w;
    QVERIFY(active(w));
    toolbarButton(w, Role::Add)->click();
    QCOMPARE(QApplication::focusWidget(), w.box("单号"));
    QVERIFY(EnterWalk::changed(before, EnterWalk::rowCounts(db)).isEmpty());
}

void TestOrderWindows::shootTypeChooserStartsRegistration()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    TFrm_xzpslx chooser;
    QCOMPARE(chooser.windowTitle(), QStringLiteral("选择拍摄类型"));
    // The chooser defaults to 婚纱照; 其他 is set to check that the chosen kind reaches registration.
    QCOMPARE(chooser.shootType(), QStringLiteral("婚纱照"));
    chooser.setShootType("其他");
    QString started;
    // The replaced opener drives a whole registration to a save inside start, so the stored kind
    // is checked after start returns.
    chooser.openRegistration = [&](QWidget *, const QString &kind) {
        started = kind;
        TfrmRegister w;
        w.setShootType(kind);
        toolbarButton(w, Role::Add)->click();
        type(w.box("单号"), "T1");
        type(w.box("客户卡号"), "C1");
        w.setPackageChecked("经典套系", true);
        typeDate(w.regDateBox(), "2026-05-04");
        typeDate(w.marryDateBox(), "2026-09-09");
        w.receiverBox()->setCurrentText("张三");
        toolbarButton(w, Role::Add)->click();
    };
    chooser.start();
    QCOMPARE(started, QStringLiteral("其他"));
    QCOMPARE(chooser.result(), int(QDialog::Accepted));
    QCOMPARE(db.value("select Oder_PhyKind from T_Order where Oder_ID='T1'").toString(), QStringLiteral("其他"));
    // A wedding date is typed, yet the 其他 order stores none.
    QVERIFY(db.value("select Oder_marrydate from T_Order where Oder_ID='T1'").isNull());
}

void TestOrderWindows::customerPackageDetails()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    // Two orders on the same card: A001 with the fixture's two items and A002 with the classic
    // package's one item, giving the three rows expected below.
    QVERIFY(OrderRecords::saveNew(nullptr, form("A001"), details(), false, QDate::currentDate()).saved);
    QVERIFY(OrderRecords::saveNew(nullptr, form("A002"), OrderRecords::choose({"经典套系"}).details, false, QDate::currentDate()).saved);
    TFrm_khtxmx w("C001", "经典套系");
    QCOMPARE(w.windowTitle(), QStringLiteral("套系明细"));
    // The service text shown is the named package's, and an unknown package name shows none.
    QCOMPARE(w.serviceBox()->toPlainText(), QStringLiteral("内景两组"));
    QCOMPARE(w.details().rowCount(), 3); // every order of the card
    // Column 7 is headed 商品名称.
    QCOMPARE(w.details().headerData(7, Qt::Horizontal).toString(), QStringLiteral("商品名称"));
    TFrm_khtxmx none("C001", "没有这个");
    QCOMPARE(none.serviceBox()->toPlainText(), QString());
    // The cashier's 查看订单明细 reaches it by name with the order's card.
    registerOrderWindows();
    QVERIFY(WindowRegistry::hasOpener("订单套系明细"));
    QVERIFY(WindowRegistry::hasOpener("预约订单"));
    QVERIFY(WindowRegistry::hasOpener("订单登记"));
    QVERIFY(WindowRegistry::hasOpener("套系设定"));
    QVERIFY(WindowRegistry::hasOpener("套系明细设定"));
}

// Another desk changes a line of the order this desk edits: 保存 tells it
// as every window does, the window stays in editing with what was typed;
// deleting an order another desk deleted says so.
void TestOrderWindows::editOfAnOrderChangedElsewhereStaysOnScreen()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    // The order saved here is loaded below through 查找订单 and edited.
    QVERIFY(OrderRecords::saveNew(nullptr, form(), details(), false, QDate::currentDate()).saved);
    TfrmRegister w;
    w.askOrder = [] { return QStringLiteral("A001"); };
    w.button("查找订单")->click();
    toolbarButton(w, Role::Modify)->click();
    type(w.box("折扣"), "0.9");
    type(w.box("实收金额"), "2700");
    OtherDesk other;
    // The other desk changes one detail line of the loaded order, which is enough for this desk's
    // save to be refused.
    other.exec("update T_OrderDetails set Elmt_Count=5 where Oder_ID='A001' and Elmt_Name='相册'");
    toolbarButton(w, Role::Modify)->click();
    QCOMPARE(m_ui->lastText(), QStringLiteral("该记录已被其他工作站修改，请刷新后重试！"));
    QCOMPARE(m_ui->last().caption, QStringLiteral("提示"));
    QCOMPARE(w.stateName(), QStringLiteral("Modify"));
    QCOMPARE(w.box("折扣")->text(), QStringLiteral("0.9"));
    QCOMPARE(w.box("实收金额")->text(), QStringLiteral("2700"));
    // Neither this desk's discount nor anything else was written; the other desk's count stands.
    QCOMPARE(db.value("select Oder_Agio from T_Order").toDouble(), 1.0);
    QCOMPARE(db.value("select Elmt_Count from T_OrderDetails where Elmt_Name='相册'").toInt(), 5);

    // Loaded afresh, the edit saves.
    toolbarButton(w, Role::Cancel)->click();
    w.button("查找订单")->click();
    QCOMPARE(w.details().data(w.details().index(0, 1)).toString(), QStringLiteral("5"));
    toolbarButton(w, Role::Modify)->click();
    type(w.box("折扣"), "0.9");
    type(w.box("实收金额"), "2700");
    toolbarButton(w, Role::Modify)->click();
    QCOMPARE(m_ui->lastText(), QStringLiteral("修改成功"));

    // The order is deleted elsewhere. Yes is queued so the question is passed, and the deletion is
    // then refused, with both detail lines left in place.
    other.exec("delete from T_Order where Oder_ID='A001'");
    m_ui->answers.enqueue(UiServices::Answer::Yes);
    toolbarButton(w, Role::Delete)->click();
    QCOMPARE(m_ui->lastText(), QStringLiteral("该记录已被其他工作站删除，请刷新后重试！"));
    QCOMPARE(count(db, "T_OrderDetails", "Oder_ID='A001'"), 2); // nothing deleted on a refused deletion
}

// 套系明细: an item added to a package another desk deleted meanwhile is
// refused (no item without its package); an item another desk removed is
// said, not removed twice.
void TestOrderWindows::itemsOfAPackageGoneElsewhere()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    TFrm_txmx w;
    // Row 0 is the deluxe package because the list is ordered by key; it has two items.
    w.selectPackage(0); // 豪华套系, listed by its key
    QCOMPARE(w.items().rowCount(), 2);
    const QVariant deluxe = db.value("select Phse_ID from T_PhotoSeries where Phse_Name='豪华套系'");
    OtherDesk other;
    // The other desk removes one of the two items. Removing it here is refused, and the list is
    // reread to the one item stored now.
    other.exec("delete from T_PhSMembers where Phse_ID=:k and Phdt_Name='放大照'", {{"k", deluxe}});
    w.itemList()->setCurrentIndex(w.items().index(1, 2));
    w.removeItem();
    QCOMPARE(m_ui->lastText(), QStringLiteral("该记录已被其他工作站删除，请刷新后重试！"));
    QCOMPARE(w.items().rowCount(), 1); // the list shows what is stored now

    // The whole package goes elsewhere, so adding an item to it is refused and no item is written
    // under its ID.
    other.exec("delete from T_PhSMembers where Phse_ID=:k", {{"k", deluxe}});
    other.exec("delete from T_PhotoSeries where Phse_ID=:k", {{"k", deluxe}});
    w.nameBox()->setText("相框");
    w.countBox()->setText("2");
    w.addItem();
    QCOMPARE(m_ui->lastText(), QStringLiteral("该记录已被其他工作站删除，请刷新后重试！"));
    QCOMPARE(count(db, "T_PhSMembers", "Phse_ID=:k", {{"k", deluxe}}), 0);
}

// QTEST_MAIN builds the application and runs every slot. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestOrderWindows)
#include "tst_orderwindows.moc"
