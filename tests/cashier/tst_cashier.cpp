// The cashier's rules without a screen: payments, deposits, refunds, paying
// in full, charge items, other consumption and the receipt journal, on both
// engines, with every message checked.
#include "Cashier.h"
#include "ChargeItems.h"
#include "MoneyFixture.h"
#include "OtherConsumption.h"
#include "ReceiptJournal.h"
#include "RecordingUiServices.h"
#include "ServerLink.h"
#include "Session.h"
#include "TestDb.h"

#include "DateText.h"

#include <QtTest>

// Registering PaymentInput lets it be a QTest data column, which payments needs. Every test
// function gets its rows from a _data function that adds one row per engine. It then opens a fresh
// database for that engine and creates a RecordingUiServices, which records each message the code
// under test shows and answers its questions from a queue. Rows are seeded with the MoneyFixture
// inserts, and the calls into Cashier, ChargeItems or OtherConsumption are checked by return
// value, exact message text and caption, balances in cents, receipts and points. Most money tests
// end with balanced(), which ties the paid column to the receipts.
Q_DECLARE_METATYPE(PaymentInput)

using namespace MoneyFixture;

namespace {

// A receipt reduced to what the comparisons need: the item, the remark and the amount paid.
struct ReceiptLine
{
    QString item, remark;
    double amount;
};

// row() dereferences Cashier::owedRow, so the owed row must still exist when this is called.
QList<ReceiptLine> receiptLines(qint64 owedId)
{
    QList<ReceiptLine> out;
    for (const QSqlRecord &r : Cashier::receipts(row(owedId)))
        out << ReceiptLine{r.value("Chtl_Item").toString(), r.value("Chtl_Remark").toString(), r.value("Chtl_MoneyFact").toDouble()};
    return out;
}

// Builds "item/remark/amount" for each receipt, joined by "; ", for example "全家福/现金支付/300". No
// receipts give an empty string, which matches the `none` column of payments_data.
QString describe(const QList<ReceiptLine> &lines)
{
    QStringList s;
    for (const ReceiptLine &l : lines)
        s << l.item + QLatin1Char('/') + l.remark + QLatin1Char('/') + Money::text(l.amount);
    return s.join(QStringLiteral("; "));
}

// Cashier::points gives nullopt for a card with no point rows (see listsOfACard), and this reads
// that as 0 so it can be compared with a double.
double pointsOf(const QString &card) { return Cashier::points(card).value_or(0); }

} // namespace

class TestCashier : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before every data row. Each row therefore starts as operator e9 with the
    // real clock, which the operator checks on point rows and receipts rely on.
    void init() { startAsCashier(); }

    void payments_data();
    void payments();
    // These slots need only the engine column, so TestDb::addEngineRows is enough. payments needs
    // more columns and builds its rows with addEngineCaseRow.
    void tenthsLeaveExactlyZero_data() { TestDb::addEngineRows(); }
    void tenthsLeaveExactlyZero();
    void advanceDeposit_data() { TestDb::addEngineRows(); }
    void advanceDeposit();
    void securityDepositAndRefund_data() { TestDb::addEngineRows(); }
    void securityDepositAndRefund();
    void payInFull_data() { TestDb::addEngineRows(); }
    void payInFull();
    void listsOfACard_data() { TestDb::addEngineRows(); }
    void listsOfACard();
    void chargeItems_data() { TestDb::addEngineRows(); }
    void chargeItems();
    void otherConsumption_data() { TestDb::addEngineRows(); }
    void otherConsumption();
    void carriedOverConsumption_data() { TestDb::addEngineRows(); }
    void carriedOverConsumption();
    void receiptsFollowTheDatabaseClock_data() { TestDb::addEngineRows(); }
    void receiptsFollowTheDatabaseClock();
};

void TestCashier::payments_data()
{
    // Each row's `<<` values must follow this column order. addEngineCaseRow supplies the engine
    // itself.
    QTest::addColumn<QString>("engine");
    QTest::addColumn<PaymentInput>("input");
    QTest::addColumn<double>("pointsHeld");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("balance");
    QTest::addColumn<QString>("receipts");
    QTest::addColumn<double>("pointsAfter");

    // An empty message means the payment is expected to succeed with nothing shown. An empty
    // receipts text means no receipt is expected.
    const QString none;
    // PaymentInput is {cash ticked, cash, points ticked, points spent, cash value of those
    // points}. Here 300 + 200 settles the 500 owed, and the customer's 500 points fall to 300.
    addEngineCaseRow("cash 300 and points worth 200 pay 500", [&](QTestData &d) {
        d << PaymentInput{true, "300", true, "200", "200"} << 500.0 << none << 0.0
          << QStringLiteral("全家福/现金支付/300; 全家福/消费积分200/200") << 300.0;
    });
    addEngineCaseRow("cash 600 on 500 is refused", [&](QTestData &d) {
        d << PaymentInput{true, "600", false, {}, {}} << 0.0 << QStringLiteral("收款金额大于未收金额 不能继续！") << 500.0 << none << 0.0;
    });
    // 400 + 100.01 = 500.01 is more than the 500 owed. The refusal leaves the 500 points
    // untouched, so no partial payment is written.
    addEngineCaseRow("cash and points together beyond the balance", [&](QTestData &d) {
        d << PaymentInput{true, "400", true, "200", "100.01"} << 500.0 << QStringLiteral("收款金额大于未收金额 不能继续！")
          << 500.0 << none << 500.0;
    });
    addEngineCaseRow("cash ticked but empty", [&](QTestData &d) {
        d << PaymentInput{true, "", false, {}, {}} << 0.0 << QStringLiteral("请输入完整的现金付款信息！") << 500.0 << none << 0.0;
    });
    addEngineCaseRow("cash that is no number", [&](QTestData &d) {
        d << PaymentInput{true, "-", false, {}, {}} << 0.0 << QStringLiteral("“本次收费”不是数字，请只输入数字和一个小数点，例如 300 或 12.50！")
          << 500.0 << none << 0.0;
    });
    // The points used and their cash value must both be filled in, so leaving either one empty
    // gets the same message.
    addEngineCaseRow("points without their cash value", [&](QTestData &d) {
        d << PaymentInput{false, {}, true, "100", ""} << 500.0 << QStringLiteral("请输入完整的积分消费信息！") << 500.0 << none << 500.0;
    });
    addEngineCaseRow("cash value without the points", [&](QTestData &d) {
        d << PaymentInput{false, {}, true, "", "100"} << 500.0 << QStringLiteral("请输入完整的积分消费信息！") << 500.0 << none << 500.0;
    });
    // With neither box ticked, the filled-in texts are ignored and only the missing choice is
    // reported.
    addEngineCaseRow("no way of paying ticked", [&](QTestData &d) {
        d << PaymentInput{false, "100", false, "100", "100"} << 500.0 << QStringLiteral("请选择现金收费或积分消费！") << 500.0 << none
          << 500.0;
    });
    // 300 points are asked of a customer holding 200, and the message shows the points held.
    addEngineCaseRow("more points than the customer holds", [&](QTestData &d) {
        d << PaymentInput{false, {}, true, "300", "30"} << 200.0
          << QStringLiteral("消费积分大于客户现有积分 不能继续！当前积分：200") << 500.0 << none << 200.0;
    });
    // 500.00 − 123.45 = 376.55 exactly, as the balance column is compared with ==.
    addEngineCaseRow("cash with cents is kept to the cent", [&](QTestData &d) {
        d << PaymentInput{true, "123.45", false, {}, {}} << 0.0 << none << 376.55 << QStringLiteral("全家福/现金支付/123.45")
          << 0.0;
    });
    // 123.456 has a third decimal place, which is refused outright and not rounded to 123.46.
    addEngineCaseRow("a fraction of a cent is refused, not rounded", [&](QTestData &d) {
        d << PaymentInput{true, "123.456", false, {}, {}} << 0.0 << QStringLiteral("“本次收费”最多两位小数（到分），请改正后再保存！")
          << 500.0 << none << 0.0;
    });
}

// One owed row of 500 for card C1, plus points when the row gives any. The result of pay must be
// true exactly when no message is expected.
void TestCashier::payments()
{
    QFETCH(QString, engine);
    QFETCH(PaymentInput, input);
    QFETCH(double, pointsHeld);
    QFETCH(QString, message);
    QFETCH(double, balance);
    QFETCH(QString, receipts);
    QFETCH(double, pointsAfter);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    const qint64 id = owe("C1", "D1", "全家福", 500);
    if (pointsHeld > 0)
        givePoints("C1", pointsHeld);

    Cashier cashier;
    QCOMPARE(cashier.pay(id, input), message.isEmpty());
    QCOMPARE(ui.lastText(), message);
    if (!message.isEmpty())
        QCOMPARE(ui.last().caption, QStringLiteral("提示"));
    // The balance is held in cents and turned back into an amount so it can be compared with the
    // double column.
    QCOMPARE(Money::amount(row(id).balance), balance);
    QCOMPARE(describe(receiptLines(id)), receipts);
    QCOMPARE(pointsOf("C1"), pointsAfter);
    QString why;
    QVERIFY2(balanced(id, &why), qPrintable(why));
    // The fixture seeds only positive points, so a negative row can come only from the spending
    // being tested. It must be marked as points spent and carry the operator set in init.
    if (message.isEmpty() && input.points) {
        const auto point = Database::con1().first("select Cstm_Point,Cmpt_Cause,Cmpt_OperatorID from T_CustomerPoint where Cstm_Point<0");
        QVERIFY(point);
        QCOMPARE(point->value(1).toString(), QStringLiteral("消费积分"));
        QCOMPARE(point->value(2).toString(), QStringLiteral("e9"));
    }
}

// Adding 0.1 ten times in double arithmetic comes to 0.9999999999999999. So an exact 0 balance and
// an exact 1 paid show that the amounts are kept in cents.
void TestCashier::tenthsLeaveExactlyZero()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    const qint64 id = owe("C1", "D1", "全家福", 1.0);
    Cashier cashier;
    for (int i = 0; i < 10; ++i)
        QVERIFY(cashier.pay(id, PaymentInput{true, "0.1"}));
    QVERIFY(ui.messages.isEmpty());
    // Exactly, not within a tolerance: the columns hold what the customer sees.
    QCOMPARE(Database::con1().value("select Chtl_Balance from T_OughtChargeTotal").toDouble(), 0.0);
    QCOMPARE(Database::con1().value("select Chtl_Charged from T_OughtChargeTotal").toDouble(), 1.0);
    // With nothing left owing, even one cent more is refused, and the row drops out of the list
    // shown on a swipe.
    QVERIFY(!cashier.pay(id, PaymentInput{true, "0.01"}));
    QCOMPARE(ui.lastText(), QStringLiteral("收款金额大于未收金额 不能继续！"));
    QCOMPARE(Cashier::owedRows("C1", true).size(), 0);
    QVERIFY(balanced(id));
}

void TestCashier::advanceDeposit()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    const qint64 package = owe("C1", "D1", "全家福", 3000);
    Cashier cashier;
    for (const QString &item : ChargeItems::builtIns()) {
        // Each built-in item is owed as 200 with nothing paid, sign 1 and item id 7, the shape of
        // an other-consumption row.
        const qint64 extra = owe("C1", "D1", item, 200, 0, 1, 7);
        ui.clear();
        QVERIFY(!cashier.takeAdvanceDeposit(extra, PaymentInput{true, "50"}));
        QCOMPARE(ui.lastText(), QStringLiteral("安瓶,加片,新娘妆,礼服项目不能收取定金！"));
        // The refusal writes nothing: 200 is still owed, which is 20000 cents.
        QCOMPARE(row(extra).balance, Money::Cents(20000));
    }
    givePoints("C1", 1000);
    // 500 in cash plus 1000 points worth 100 come to 600 paid. Of the 3000 owed, 2400 (240000
    // cents) remains, and all 1000 points are spent.
    QVERIFY(cashier.takeAdvanceDeposit(package, PaymentInput{true, "500", true, "1000", "100"}));
    QCOMPARE(describe(receiptLines(package)), QStringLiteral("定金/定金/500; 定金/消费积分1000/100"));
    QCOMPARE(row(package).balance, Money::Cents(240000));
    QCOMPARE(row(package).charged, Money::Cents(60000));
    QCOMPARE(pointsOf("C1"), 0.0);
    // The order's own deposit column is not the cashier's.
    QVERIFY(balanced(package));
}

void TestCashier::securityDepositAndRefund()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    const qint64 id = owe("C1", "D1", "全家福", 2000);
    const qint64 other = owe("C1", "D2", "全家福", 800);
    Cashier cashier;

    // Points are refused for a security deposit before the cash is even looked at. An empty cash
    // field gets the usual cash message.
    QVERIFY(!cashier.takeSecurityDeposit(id, PaymentInput{false, {}, true, "10", "10"}));
    QCOMPARE(ui.last().caption, QStringLiteral("提示"));
    QCOMPARE(ui.lastText(), QStringLiteral("押金不能用积分来兑换！"));
    QVERIFY(!cashier.takeSecurityDeposit(id, PaymentInput{true, ""}));
    QCOMPARE(ui.lastText(), QStringLiteral("请输入完整的现金付款信息！"));

    // The clock is fixed so the deposit's Chtl_Log can be predicted: 10:00:05 on that day gives
    // "20260501100005".
    Cashier::setClock([] { return QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0)); });
    QVERIFY(cashier.pay(id, PaymentInput{true, "100"}));
    Cashier::setClock([] { return QDateTime(QDate(2026, 5, 1), QTime(10, 0, 5)); });
    QVERIFY(cashier.takeSecurityDeposit(id, PaymentInput{true, "300"}));
    // The 100 payment leaves 1900 (190000 cents). The 300 deposit does not lower the balance, and
    // the other order's row is untouched.
    QCOMPARE(row(id).balance, Money::Cents(190000));
    QCOMPARE(row(other).balance, Money::Cents(80000));
    // Receipts come back in the order written, so the payment is first and the deposit second.
    const auto receipts = Cashier::receipts(row(id));
    QCOMPARE(receipts.size(), 2);
    const qint64 payment = receipts.at(0).value("Chtl_ID").toLongLong();
    const qint64 deposit = receipts.at(1).value("Chtl_ID").toLongLong();
    QCOMPARE(receipts.at(1).value("Chtl_Item").toString(), QStringLiteral("押金"));
    QCOMPARE(receipts.at(1).value("Chtl_Remark").toString(), QStringLiteral("押金"));
    QCOMPARE(receipts.at(1).value("Chtl_Log").toString(), QStringLiteral("20260501100005"));
    QCOMPARE(receipts.at(1).value("Chtl_TreasurerID").toString(), QStringLiteral("e9"));

    ui.clear();
    // Id 0 means no deposit was chosen, and the payment's id is not a deposit. Both are refused
    // before any question is asked.
    QVERIFY(!cashier.refundDeposit(id, 0));
    QVERIFY(!cashier.refundDeposit(id, payment));
    // The queued No turns down the first question, and nothing is written. With no answer queued,
    // the next refund goes through after the same question.
    ui.answers.enqueue(UiServices::Answer::No);
    QVERIFY(!cashier.refundDeposit(id, deposit));
    QCOMPARE(Cashier::receipts(row(id)).size(), 2);
    QVERIFY(cashier.refundDeposit(id, deposit));
    // A deposit already given back is refused. Its refund row cannot be given back either.
    QVERIFY(!cashier.refundDeposit(id, deposit));
    const qint64 refund = Cashier::receipts(row(id)).at(2).value("Chtl_ID").toLongLong();
    QVERIFY(!cashier.refundDeposit(id, refund));
    QStringList shown;
    for (const auto &m : ui.messages)
        shown << m.kind + QLatin1Char(':') + m.caption + QLatin1Char(':') + m.text;
    // Message 2 is the first refund question, and its default answer must be No.
    QVERIFY(!ui.messages.at(2).defaultYes); // 否 is the default of the refund question
    QCOMPARE(shown, (QStringList{"information:提示:请选择押金！", "information:提示:非押金不能进行操作！",
                                 "question:询问:确定将此押金返还吗?", "question:询问:确定将此押金返还吗?",
                                 "information:提示:押金已经返还！", "information:提示:请选择正确的押金选项!"}));

    const auto after = Cashier::receipts(row(id));
    QCOMPARE(after.size(), 3);
    // The refund is a negative copy of the deposit: its log is the deposit's log plus 押金返还, the
    // amount is −300 and the item is still 押金.
    QCOMPARE(after.at(2).value("Chtl_Log").toString(), QStringLiteral("20260501100005押金返还"));
    QCOMPARE(after.at(2).value("Chtl_MoneyFact").toDouble(), -300.0);
    QCOMPARE(after.at(2).value("Chtl_Remark").toString(), QStringLiteral("押金返还!"));
    QCOMPARE(after.at(2).value("Chtl_Item").toString(), QStringLiteral("押金"));
    // Deposit and refund leave every balance as it was.
    QCOMPARE(row(id).balance, Money::Cents(190000));
    QCOMPARE(row(id).charged, Money::Cents(10000));
    QCOMPARE(row(other).balance, Money::Cents(80000));
    // balanced() leaves out receipts whose item is 押金. The 100 paid therefore still equals the 100
    // in cash receipts.
    QVERIFY(balanced(id));
}

void TestCashier::payInFull()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    // 800 of the 2000 owed is already paid. The receipt inserted next backs that 800, so receipts
    // and the paid column agree from the start.
    const qint64 id = owe("C1", "D1", "全家福", 2000, 800);
    Database::con1().exec("insert into T_ChargeTotal (Chtl_Log,Oder_ID,Chtl_Item,Chtl_MoneyFact,Chtl_Sign) values ('1','D1','全家福',800,0)");
    Cashier cashier;

    // Declining the question leaves 1200 owing and adds no receipt.
    ui.answers.enqueue(UiServices::Answer::No);
    QVERIFY(!cashier.payInFull(id));
    QCOMPARE(ui.last().caption, QStringLiteral("询问"));
    QCOMPARE(ui.lastText(), QStringLiteral("确定要将订单【 D1 】单费用一次收齐吗？"));
    QCOMPARE(row(id).balance, Money::Cents(120000));
    QCOMPARE(Cashier::receipts(row(id)).size(), 1);

    QVERIFY(cashier.payInFull(id));
    QCOMPARE(row(id).charged, Money::Cents(200000));
    QCOMPARE(row(id).balance, Money::Cents(0));
    // Paying in full writes one cash receipt for the 1200 left, next to the seeded 800, whose
    // remark is empty.
    QCOMPARE(describe(receiptLines(id)), QStringLiteral("全家福//800; 全家福/现金支付/1200"));
    QVERIFY(balanced(id));

    ui.clear();
    // On a row already settled, only the "already finished" notice is shown, and no question is
    // asked.
    QVERIFY(!cashier.payInFull(id));
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.last().caption, QStringLiteral("提示"));
    QCOMPARE(ui.lastText(), QStringLiteral("该项目已经结束!"));

    // A row another desk deleted meanwhile.
    Database::con1().exec("delete from T_OughtChargeTotal");
    // The row is gone, so pay reports that it no longer exists and asks for the card to be swiped
    // again.
    QVERIFY(!cashier.pay(id, PaymentInput{true, "1"}));
    QCOMPARE(ui.lastText(), QStringLiteral("该收费项目已不存在，请重新刷卡！"));
}

void TestCashier::listsOfACard()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    const qint64 paid = owe("C1", "D1", "全家福", 1000, 1000);
    // This row and the paid 全家福 row share order D1 but differ in item and sign. The receipt
    // filters must tell them apart.
    const qint64 small = owe("C1", "D1", "加片", 50, 0, 1, 2);
    const qint64 large = owe("C1", "D2", "婚纱", 5000);
    // This row belongs to another card and must appear in neither list.
    owe("C2", "D9", "全家福", 700);

    auto ids = [](const QList<OwedRow> &rows) {
        QList<qint64> out;
        for (const OwedRow &r : rows)
            out << r.id;
        return out;
    };
    // Opening: every row of the card, the largest balance first.
    QCOMPARE(ids(Cashier::owedRows("C1", false)), (QList<qint64>{large, small, paid}));
    // A swipe: only rows still owing, in the order written.
    QCOMPARE(ids(Cashier::owedRows("C1", true)), (QList<qint64>{small, large}));

    // Receipts of a package are those of its order and sign; of other consumption those of its order and item.
    Cashier cashier;
    QVERIFY(cashier.pay(small, PaymentInput{true, "20"}));
    // The paid row is reset to owing 1000 so it can take a payment. Each row then shows only its
    // own receipt, though both share the same order.
    Database::con1().exec("update T_OughtChargeTotal set Chtl_Balance=1000, Chtl_Charged=0 where Octl_ID=:id", {{"id", paid}});
    QVERIFY(cashier.pay(paid, PaymentInput{true, "30"}));
    QCOMPARE(describe(receiptLines(small)), QStringLiteral("加片/现金支付/20"));
    QCOMPARE(describe(receiptLines(paid)), QStringLiteral("全家福/现金支付/30"));
    // No point rows for the card give nullopt, not 0. A fractional 12.5 comes back unrounded.
    QCOMPARE(Cashier::points("C1"), std::nullopt);
    givePoints("C1", 12.5);
    QCOMPARE(Cashier::points("C1"), std::optional<double>(12.5));
}

void TestCashier::chargeItems()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    Database &db = Database::con1();
    // Two items are seeded before ensureBuiltIns. Afterwards the list equals builtIns() exactly
    // and every charge_money sums to 0.
    db.exec("insert into T_ChargeItem (charge_Item,charge_money) values ('相册',0)");
    db.exec("insert into T_ChargeItem (charge_Item,charge_money) values ('安瓶',0)");

    auto names = [] {
        QStringList out;
        for (const auto &i : ChargeItems::all())
            out << i.name;
        return out;
    };
    QVERIFY(ChargeItems::ensureBuiltIns());
    QCOMPARE(names(), ChargeItems::builtIns());
    QCOMPARE(db.value("select sum(charge_money) from T_ChargeItem").toDouble(), 0.0);
    // Once an extra item is added, ensureBuiltIns finds nothing to do and returns false, and the
    // list holds five items.
    const qint64 extra = ChargeItems::add("放大");
    QVERIFY(extra > 0);
    QVERIFY(!ChargeItems::ensureBuiltIns()); // five items stay as they are
    QCOMPARE(names().size(), 5);

    ui.clear();
    const auto items = ChargeItems::all();
    // The first two items listed are protected. The third, 新娘妆 by the names left, can be deleted,
    // while the added 放大 stays at the end.
    QVERIFY(!ChargeItems::remove(items.at(0)));
    QVERIFY(!ChargeItems::remove(items.at(1)));
    QVERIFY(ChargeItems::remove(items.at(2)));
    // The two built-in items are refused; the third is deleted after its question.
    QCOMPARE(ui.messages.size(), 3);
    QCOMPARE(ui.messages.at(0).text, QStringLiteral("该收费项目不能删除，删除后会发生异常！"));
    QCOMPARE(ui.messages.at(1).text, QStringLiteral("该收费项目不能删除，删除后会发生异常！"));
    QCOMPARE(ui.lastText(), QStringLiteral("确定要删除该收费项目吗?"));
    QCOMPARE(names(), (QStringList{"安瓶", "加片", "礼服", "放大"}));

    // Renaming only what is still as it was read.
    QVERIFY(ChargeItems::rename({extra, "放大"}, "放大照"));
    QVERIFY(!ChargeItems::rename({extra, "放大"}, "水晶"));
    QCOMPARE(ui.lastText(), QStringLiteral("该记录已被其他工作站修改，请刷新后重试！"));
    QCOMPARE(ui.last().caption, QStringLiteral("提示"));
    QCOMPARE(ChargeItems::idOf("放大照"), extra);
    // An unknown name gives id 0.
    QCOMPARE(ChargeItems::idOf("没有"), 0);

    // An item deleted twice (two desks, or a list not refreshed) is said the
    // second time; one renamed by another desk is not deleted as read.
    ui.clear();
    QVERIFY(ChargeItems::remove({extra, "放大照"}));
    QVERIFY(!ChargeItems::remove({extra, "放大照"}));
    QCOMPARE(ui.lastText(), QStringLiteral("该记录已被其他工作站删除，请刷新后重试！"));
    QVERIFY(!ChargeItems::rename({extra, "放大照"}, "水晶"));
    QCOMPARE(ui.lastText(), QStringLiteral("该记录已被其他工作站删除，请刷新后重试！"));
    const qint64 dress = ChargeItems::idOf("礼服");
    // The name is changed behind the reader's back. The delete using the old name is then refused,
    // and the row keeps its new name.
    db.exec("update T_ChargeItem set charge_Item='礼服租赁' where id=:id", {{"id", dress}});
    QVERIFY(!ChargeItems::remove({dress, "礼服"}));
    QCOMPARE(ui.lastText(), QStringLiteral("该记录已被其他工作站修改，请刷新后重试！"));
    QCOMPARE(ChargeItems::idOf("礼服租赁"), dress);
}

void TestCashier::otherConsumption()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    Database &db = Database::con1();
    ChargeItems::ensureBuiltIns();
    db.exec("insert into T_Employee (Empe_ID,Empe_Name) values ('e5','王五')");
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name) values ('C1','张三')");
    // OwedInput is, in order: card, name, order, item, money, discount, amount due, sales staff
    // name, other staff text, and whether to add the customer.
    const OtherConsumption::OwedInput full{"C1", "张三", "D1", "新娘妆", "300", "0.9", "270", "王五", "  赵六", false};

    // Every field the row needs.
    for (QString OtherConsumption::OwedInput::*field :
         {&OtherConsumption::OwedInput::card, &OtherConsumption::OwedInput::name, &OtherConsumption::OwedInput::moneyText,
          &OtherConsumption::OwedInput::agioText, &OtherConsumption::OwedInput::moneyFactText,
          &OtherConsumption::OwedInput::item, &OtherConsumption::OwedInput::staffName}) {
        OtherConsumption::OwedInput in = full;
        in.*field = QString();
        ui.clear();
        QVERIFY(!OtherConsumption::saveOwed(in));
        QCOMPARE(ui.lastText(), QStringLiteral("请将内容填写完整！"));
        QCOMPARE(ui.last().caption, QStringLiteral("提示"));
    }
    // None of the refused saves wrote an owed row.
    QCOMPARE(db.value("select count(*) from T_OughtChargeTotal").toInt(), 0);

    // A card that has a customer is not added again, and nothing is written.
    OtherConsumption::OwedInput in = full;
    in.addCustomer = true;
    QVERIFY(!OtherConsumption::saveOwed(in));
    QCOMPARE(ui.lastText(), QStringLiteral("已检测到数据库中有此卡号的客户！"));
    QCOMPARE(db.value("select count(*) from T_OughtChargeTotal").toInt(), 0);
    QCOMPARE(db.value("select count(*) from T_Customer").toInt(), 1);

    // The saved row gets the item's id and sign 1, and owes the amount due (270) with nothing
    // paid. It also gets the sales staff's Empe_ID found by the name 王五, the other staff text with
    // its leading spaces, and the operator from init.
    QVERIFY(OtherConsumption::saveOwed(full));
    auto r = db.first("select * from T_OughtChargeTotal");
    QVERIFY(r);
    QCOMPARE(r->value("Chtl_ItemID").toLongLong(), ChargeItems::idOf("新娘妆"));
    QCOMPARE(r->value("Chtl_Sign").toInt(), 1);
    QCOMPARE(r->value("Chtl_Balance").toDouble(), 270.0);
    QCOMPARE(r->value("Chtl_Charged").toDouble(), 0.0);
    QCOMPARE(r->value("Chtl_saleid").toString(), QStringLiteral("e5"));
    QCOMPARE(r->value("Chtl_Remark").toString(), QStringLiteral("  赵六"));
    QCOMPARE(r->value("Chtl_OperatorID").toString(), QStringLiteral("e9"));

    // An item no longer in the list, for a new customer: empty item id, customer added.
    in = full;
    in.card = "C7";
    in.name = "孙七";
    in.item = "旧项目";
    in.staffName = "不在职";
    in.addCustomer = true;
    QVERIFY(OtherConsumption::saveOwed(in));
    r = db.first("select * from T_OughtChargeTotal where Cstm_ID='C7'");
    QVERIFY(r->value("Chtl_ItemID").isNull());
    QCOMPARE(r->value("Chtl_saleid").toString(), QString());
    QCOMPARE(OtherConsumption::customerName("C7"), QStringLiteral("孙七"));
    // A couple by both names, groom first, as its orders name it (the bride entered first).
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex) values ('C8','林静','女')");
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex) values ('C8','陈刚','男')");
    QCOMPARE(OtherConsumption::customerName("C8"), QStringLiteral("陈刚,林静"));
    QCOMPARE(OtherConsumption::customerName("C9"), QString());
    // The cashier collects it like any owed row.
    RecordingUiServices quiet;
    QVERIFY(Cashier().pay(r->value("Octl_ID").toLongLong(), PaymentInput{true, "270"}));
    QCOMPARE(Cashier::owedRows("C7", true).size(), 0);

    // Each name is prefixed with two spaces, the same form kept in the remark above.
    QCOMPARE(OtherConsumption::otherStaffText({"赵六", "钱七"}), QStringLiteral("  赵六  钱七"));
}

void TestCashier::carriedOverConsumption()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    Database &db = Database::con1();
    // Of the two orders for card C3, D3 is the later one both in registration date and in
    // insertion, and lastOrderOf picks it.
    addOrder("C3", "D0", QDate(2020, 1, 1));
    addOrder("C3", "D3", QDate(2026, 4, 2));
    db.exec("insert into T_Employee (Empe_ID,Empe_Name) values ('e9','收银甲')");
    const auto order = OtherConsumption::lastOrderOf("C3");
    QVERIFY(order);
    QCOMPARE(order->orderId, QStringLiteral("D3"));
    // What order registration hands over wins over what the order row says.
    const auto handed = OtherConsumption::carriedOverOrder(
        "C3", {{"groomName", "王一"}, {"brideName", "李二"}, {"regDate", QDate(2026, 4, 3)}, {"carriedOver", true}});
    QCOMPARE(handed->orderId, QStringLiteral("D3"));
    QCOMPARE(handed->name, QStringLiteral("王一,李二"));
    QCOMPARE(handed->regDate, QDate(2026, 4, 3));
    QCOMPARE(OtherConsumption::carriedOverOrder("C3", {{"orderId", "D0"}})->regDate, QDate(2020, 1, 1));
    QVERIFY(!OtherConsumption::carriedOverOrder("C3", {{"orderId", "D7"}}));

    // The second field, the amount due, is empty, so the save is refused.
    QVERIFY(!OtherConsumption::saveCarriedOver(*order, {"礼服", "", "1", "100", ""}));
    QCOMPARE(ui.lastText(), QStringLiteral("请将内容输入完整！"));
    // The save uses the order read by lastOrderOf and not the handed-over one. So the journal
    // below shows the order row's name 张三,李四 and its date of 2026-04-02.
    QVERIFY(OtherConsumption::saveCarriedOver(*order, {"礼服", "120", "1", "100", "备注"}));
    // A paid consumption of a carried-over customer never reaches the cashier.
    QCOMPARE(db.value("select count(*) from T_OughtChargeTotal").toInt(), 0);
    QCOMPARE(Cashier::owedRows("C3", false).size(), 0);

    // ... and is in the journal, with the order just saved and its registration date,
    // next to a receipt the cashier wrote (whose cashier's name the journal shows).
    const qint64 id = owe("C4", "D4", "全家福", 100);
    QVERIFY(Cashier().pay(id, PaymentInput{true, "100"}));
    const auto rows = db.records(ReceiptJournal::statement());
    // Two journal rows come back: the carried-over consumption first, with 120 due and 100 paid,
    // and then the cashier's receipt for D4.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).value("订单号").toString(), QStringLiteral("D3"));
    QCOMPARE(rows.at(0).value("客户名称").toString(), QStringLiteral("张三,李四"));
    QCOMPARE(rows.at(0).value("收费项目名称").toString(), QStringLiteral("礼服"));
    QCOMPARE(rows.at(0).value("实收金额").toDouble(), 100.0);
    QCOMPARE(rows.at(0).value("应收金额").toDouble(), 120.0);
    QCOMPARE(DateText::toDate(rows.at(0).value("收款日期")), QDate(2026, 4, 2));
    QVERIFY(rows.at(0).value("收银员").toString().isEmpty());
    QCOMPARE(rows.at(1).value("订单号").toString(), QStringLiteral("D4"));
    // The cashier's name is the Empe_Name of operator e9, seeded above. The carried-over row has
    // no cashier name.
    QCOMPARE(rows.at(1).value("收银员").toString(), QStringLiteral("收银甲"));
}

// A desk whose clock is a day behind: on the shared server its receipts are
// dated, and numbered, by the server's clock; on the embedded file the desk's
// clock is the database's.
void TestCashier::receiptsFollowTheDatabaseClock()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    // The desk clock is set a day behind. Restore puts it back when the function returns,
    // including an early return from a failed QVERIFY.
    ServerLink::setDeskClock([] { return QDateTime::currentDateTime().addDays(-1); });
    struct Restore
    {
        ~Restore() { ServerLink::setDeskClock(nullptr); }
    } restore;
    TestDb::openFresh(engine);
    const qint64 id = owe(QStringLiteral("K1"), QStringLiteral("O1"), QStringLiteral("全家福"), 100);
    RecordingUiServices ui;
    QVERIFY(Cashier().pay(id, PaymentInput{true, QStringLiteral("10")}));
    const QSqlRecord r = Cashier::receipts(row(id)).first();
    // On postgres the receipt is dated by the server's clock (today). On sqlite it takes the desk
    // clock (yesterday).
    const QDate expected = engine == QLatin1String("postgres") ? QDate::currentDate() : QDate::currentDate().addDays(-1);
    QCOMPARE(DateText::toDateTime(r.value("Chtl_Date")).date(), expected);
    // Chtl_Log starts with the receipt's date as yyyyMMdd, so the numbering follows the same clock
    // as the date.
    QVERIFY2(r.value("Chtl_Log").toString().startsWith(expected.toString(QStringLiteral("yyyyMMdd"))),
             qPrintable(r.value("Chtl_Log").toString()));
    if (engine == QLatin1String("postgres")) {
        QVERIFY(!ServerLink::clockWarning().isEmpty());
        // The offset seen from the server is about one day (86400 seconds), with 10 seconds
        // allowed for the time the test takes.
        QVERIFY(qAbs(ServerLink::clockOffsetSeconds() - 24 * 3600) < 10);
    } else {
        QVERIFY(ServerLink::clockWarning().isEmpty());
    }
}

// QTEST_MAIN supplies main for this class. Because the class with Q_OBJECT is declared in this
// .cpp, the generated moc file must be included after it.
QTEST_MAIN(TestCashier)
#include "tst_cashier.moc"
