// Money is exact to the cent from the order to the last receipt, on both
// engines: what is typed is read strictly or refused with the box's message,
// a discounted amount is rounded to the cent once and stored so, the cashier
// pays any balance down to nothing without spinning, a desk waits for
// another desk's write instead of being refused, and receipts (the studio's
// record of money taken) are told apart by their keys and never erased.
#include "../orders/OrderFixture.h"
#include "Cashier.h"
#include "ChargeItems.h"
#include "MoneyFixture.h"
#include "OrderRecords.h"
#include "OtherConsumption.h"
#include "PackageRecords.h"
#include "RecordingUiServices.h"
#include "Session.h"
#include "TestDb.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <future>
#include <thread>

// Data-driven Qt Test cases, each run once per database engine row on a freshly opened database.
// Owed rows are built through fixtures or through the order and consumption records. The cases
// then drive the Cashier, OrderRecords, PackageRecords and OtherConsumption entry points and check
// the outcome in the tables and in the recorded UI messages. init runs before every row and gives
// it a new RecordingUiServices, whose messages the cases compare word for word with the refusal
// text each box would show. Registering PaymentInput as a metatype lets it serve as a QTest data
// column.
Q_DECLARE_METATYPE(PaymentInput)

using namespace MoneyFixture;

namespace {

// Returns the query's first value as an int, so it suits the count(*) checks; parameters are bound
// by name on the first connection.
int count(const QString &sql, const SqlParams &p = {}) { return Database::con1().value(sql, p).toInt(); }

// Looks up the key (Octl_ID) of the owed charge row that belongs to an order; that key is what the
// Cashier calls take.
qint64 owedOf(const QString &order)
{
    return Database::con1().value("select Octl_ID from T_OughtChargeTotal where Oder_ID=:o", {{"o", order}}).toLongLong();
}

// Each helper builds the exact text Money gives for one kind of refusal in a named box, so
// expectations follow that single source of wording.
const QString tooLarge(const QString &box) { return Money::refusalText(Money::Refusal::TooLarge, box); }
const QString decimals(const QString &box) { return Money::refusalText(Money::Refusal::TooManyDecimals, box); }
const QString negative(const QString &box) { return Money::refusalText(Money::Refusal::Negative, box); }
const QString notNumber(const QString &box) { return Money::refusalText(Money::Refusal::NotANumber, box); }
const QString zero(const QString &box) { return Money::refusalText(Money::Refusal::Zero, box); }

// Order A001 of card C001: the deluxe package at 1999, no discount.
bool saveOrderOf1999(Database &db)
{
    // The fixture is seeded first, because the form and details refer to what it creates.
    OrderFixture::seed(db);
    OrderForm f = OrderFixture::form();
    // Amount and charged are equal, so the order is saved undiscounted and its owed row starts at
    // 199900 cents.
    f.amount = "1999";
    f.charged = "1999";
    return OrderRecords::saveNew(nullptr, f, OrderFixture::details(), false, QDate::currentDate()).saved;
}

} // namespace

// Each test slot is paired with a _data table; the tables that only vary the engine come from
// TestDb::addEngineRows, and the others add per-engine case rows.
class TestMoneyExact : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before every data row, so every row starts as cashier with an empty
    // recorder, and messages.size() counts only that row's messages.
    void init()
    {
        startAsCashier();
        m_ui = new RecordingUiServices;
    }
    // Pairs with init: the recorder is deleted after every row and never outlives it.
    void cleanup() { delete m_ui; }

    void halfCentOrdersPayToZero_data() { TestDb::addEngineRows(); }
    void halfCentOrdersPayToZero();
    void halfCentRowsOfAnOlderRelease_data();
    void halfCentRowsOfAnOlderRelease();
    void amountsRefusedAtTheCashier_data();
    void amountsRefusedAtTheCashier();
    void amountsRefusedInOtherConsumption_data();
    void amountsRefusedInOtherConsumption();
    void orderAmountsRefused_data();
    void orderAmountsRefused();
    void packagePriceRefused_data();
    void packagePriceRefused();
    void orderShownAndEditedInCents_data();
    void orderShownAndEditedInCents();
    void editMovesTheOwedCharge_data();
    void editMovesTheOwedCharge();
    void deleteKeepsReceipts_data();
    void deleteKeepsReceipts();
    void depositsOfOneSecondRefundedEach_data() { TestDb::addEngineRows(); }
    void depositsOfOneSecondRefundedEach();
    void consumptionWithoutOrderByCustomer_data() { TestDb::addEngineRows(); }
    void consumptionWithoutOrderByCustomer();
    void paymentWaitsForAnotherDesk_data() { TestDb::addEngineRows(); }
    void paymentWaitsForAnotherDesk();

private:
    // Owned by the test object and replaced on each row by init.
    RecordingUiServices *m_ui = nullptr;
};

// Half-yuan prices times two-decimal discounts, each saved as an order and
// paid in two steps (收费, 收取定金 or points, then 收费 or 一次付清 for the
// rest): every owed row ends at exactly nothing, paid is the sum of its
// receipts, and no payment is refused. A third of these products lie on a
// half cent (2999.5 × 0.95 = 2849.525); an older release stored them so and
// its cashier spun for ever on them.
void TestMoneyExact::halfCentOrdersPayToZero()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    OrderFixture::seed(db);
    const QList<DetailRow> details = OrderFixture::details();
    // A fixed seed makes the 1200 price and discount pairs the same on every run and on both
    // engines.
    QRandomGenerator random(2849525);
    Cashier cashier;
    int halfCents = 0;
    const int pairs = 1200;
    for (int i = 0; i < pairs; ++i) {
        // bounded's upper end is exclusive, so the price is 50 to 500000 cents, in steps of half a
        // yuan.
        const Money::Cents price = 50 * random.bounded(1, 10001); // 0.5 .. 5000
        // The rate runs from 100 to 10000 in steps of 100, which the comment reads as discounts
        // from 0.01 to 1.00.
        const Money::Rate rate = 100 * random.bounded(1, 101);   // 0.01 .. 1.00
        // Counts the pairs whose exact product ends on half a cent: a remainder of exactly half of
        // RateOne, as with 2999.5 × 0.95. The bool comparison adds 0 or 1.
        halfCents += (price * rate) % Money::RateOne == Money::RateOne / 2;
        // Distinct ids per pair keep the 1200 orders from colliding on one database.
        OrderForm f = OrderFixture::form(QStringLiteral("H%1").arg(i), QStringLiteral("K%1").arg(i));
        f.amount = Money::text(price);
        f.discount = Money::rateText(rate);
        // The charged text comes from the order module's own rule, so the save must accept what it
        // would itself propose.
        f.charged = OrderRecords::chargedFor(f.amount, f.discount);
        const QString pair = f.amount + QStringLiteral(" × ") + f.discount + QStringLiteral(" = ") + f.charged;
        if (!OrderRecords::saveNew(nullptr, f, details, false, QDate::currentDate()).saved)
            QFAIL(qPrintable(pair + QStringLiteral(": not saved: ") + m_ui->lastText()));
        const qint64 id = owedOf(f.orderId);
        const Money::Cents fact = row(id).moneyFact;
        // The stored fact must equal the single rounding of the exact product in
        // Money::discounted. A second rounding step or a float product would show up here.
        if (fact != Money::discounted(price, rate))
            QFAIL(qPrintable(pair + QStringLiteral(": stored as %1 cents").arg(fact)));

        // Half the fact in integer cents. For 284953 the first step is 1424.76 and leaves 1424.77
        // for the second.
        const QString first = Money::text(fact / 2);
        bool ok = true;
        // A fact of 0 or 1 cent halves to 0, which the boxes refuse as zero, so those rows go
        // straight to the second step.
        if (fact / 2 > 0) {
            // The first step rotates among a cash payment, an advance deposit and a points
            // payment.
            switch (i % 3) {
            case 0: ok = cashier.pay(id, PaymentInput{true, first}); break;
            case 1: ok = cashier.takeAdvanceDeposit(id, PaymentInput{true, first}); break;
            default:
                // The card first receives 100 points, so paying with 100 points valued at the
                // first amount is not refused for lack of points.
                givePoints(f.cardId, 100);
                ok = cashier.pay(id, PaymentInput{false, {}, true, QStringLiteral("100"), first});
            }
        }
        if (ok)
            ok = i % 2 ? cashier.payInFull(id) : cashier.pay(id, PaymentInput{true, Money::text(row(id).balance)});
        if (!ok)
            QFAIL(qPrintable(pair + QStringLiteral(": refused: ") + m_ui->lastText()));
        QString why;
        // balanced fills why with the mismatch it found, so the failure names both the pair and
        // the cause.
        if (row(id).balance != 0 || !balanced(id, &why))
            QFAIL(qPrintable(pair + QStringLiteral(": ") + why));
    }
    // With 1200 pairs the sweep must meet more than 240 half cents, or it would not be testing
    // what its name says.
    QVERIFY2(halfCents > pairs / 5, "the sweep should meet many half cents");
    // Checks the whole table at the end, not only each row as it was paid.
    QCOMPARE(count("select count(*) from T_OughtChargeTotal where Chtl_Balance<>0"), 0);
}

// Rows an older release wrote with a half-cent balance are paid off too:
// the balance counts as the cents it shows (2849.53) and the row is matched
// by exactly what was read, so no payment spins or is refused for it.
void TestMoneyExact::halfCentRowsOfAnOlderRelease_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("steps"); // "pay:X", "deposit:X", "full"
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("balance");
    // 1424.76 + 1424.77 = 2849.53, the cents the half-cent balance shows, so two payments clear it
    // exactly.
    addEngineCaseRow("收费 twice", [](QTestData &d) { d << "pay:1424.76 pay:1424.77" << "" << qint64(0); });
    addEngineCaseRow("收取定金, then 一次付清", [](QTestData &d) { d << "deposit:1000 full" << "" << qint64(0); });
    addEngineCaseRow("一次付清", [](QTestData &d) { d << "full" << "" << qint64(0); });
    // 2849.54 is one cent over the shown balance, so it is refused and the balance stays 284953
    // cents.
    addEngineCaseRow("a cent more is refused", [](QTestData &d) {
        d << "pay:2849.54" << "收款金额大于未收金额 不能继续！" << qint64(284953);
    });
}

void TestMoneyExact::halfCentRowsOfAnOlderRelease()
{
    QFETCH(QString, engine);
    QFETCH(QString, steps);
    QFETCH(QString, message);
    QFETCH(qint64, balance);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    // The owed row is created directly with the half-cent amount 2849.525, the way an older
    // release stored it.
    const qint64 id = owe("C1", "D1", "全家福", 2849.525);
    Cashier cashier;
    bool ok = true;
    // Steps are separated by spaces. section after ':' yields the amount, which is empty for
    // "full".
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        const QString amount = step.section(QLatin1Char(':'), 1);
        if (step.startsWith("pay:"))
            ok = cashier.pay(id, PaymentInput{true, amount});
        else if (step.startsWith("deposit:"))
            ok = cashier.takeAdvanceDeposit(id, PaymentInput{true, amount});
        else
            ok = cashier.payInFull(id);
    }
    // A step must succeed exactly when no message is expected; a refused row must show the exact
    // text.
    QCOMPARE(ok, message.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(m_ui->lastText(), message);
    QCOMPARE(row(id).balance, balance);
    QString why;
    QVERIFY2(balanced(id, &why), qPrintable(why));
}

// Every payment box takes a positive amount of at most 10 digits before the
// point and 2 after it; anything else is refused with the box's message and
// nothing is written: no receipt, no change of balance or points.
void TestMoneyExact::amountsRefusedAtTheCashier_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("action"); // 收费, 收取定金, 收押金
    QTest::addColumn<PaymentInput>("input");
    QTest::addColumn<QString>("message");
    // Twenty and four hundred nines both exceed the ten digits allowed before the point.
    const QString twentyNines(20, QLatin1Char('9'));
    const QString fourHundred(400, QLatin1Char('9'));
    const QString cash = QStringLiteral("本次收费"), points = QStringLiteral("消费积分"), value = QStringLiteral("折合现金");
    addEngineCaseRow("twenty nines (a receipt of -92,233,720,368,547,760)",
                  [&](QTestData &d) { d << "收费" << PaymentInput{true, twentyNines} << tooLarge(cash); });
    addEngineCaseRow("400 digits", [&](QTestData &d) { d << "收费" << PaymentInput{true, fourHundred} << tooLarge(cash); });
    // Ten zeros after a one make eleven digits, one over the limit, so even a deposit is refused
    // as too large.
    addEngineCaseRow("eleven digits of deposit",
                  [&](QTestData &d) { d << "收押金" << PaymentInput{true, "10000000000"} << tooLarge(cash); });
    addEngineCaseRow("cash -100 (raised the balance)", [&](QTestData &d) { d << "收费" << PaymentInput{true, "-100"} << negative(cash); });
    addEngineCaseRow("cash 0", [&](QTestData &d) { d << "收费" << PaymentInput{true, "0"} << zero(cash); });
    addEngineCaseRow("cash 0.001 (a receipt of 0.00)", [&](QTestData &d) { d << "收费" << PaymentInput{true, "0.001"} << decimals(cash); });
    addEngineCaseRow("cash 1.005 (taken as 1.00)", [&](QTestData &d) { d << "收费" << PaymentInput{true, "1.005"} << decimals(cash); });
    addEngineCaseRow("points -500 (raised the points to 510)", [&](QTestData &d) {
        // Points rows leave cash off and give a points count and its cash value. Only the field
        // named in the message is bad.
        d << "收费" << PaymentInput{false, {}, true, "-500", "10"} << negative(points);
    });
    addEngineCaseRow("points worth -10", [&](QTestData &d) {
        d << "收取定金" << PaymentInput{false, {}, true, "5", "-10"} << negative(value);
    });
    addEngineCaseRow("points worth 1e20", [&](QTestData &d) {
        d << "收取定金" << PaymentInput{false, {}, true, "5", "1e20"} << notNumber(value);
    });
    addEngineCaseRow("security deposit -300 (was taken)", [&](QTestData &d) {
        d << "收押金" << PaymentInput{true, "-300"} << negative(cash);
    });
    addEngineCaseRow("advance deposit 0", [&](QTestData &d) { d << "收取定金" << PaymentInput{true, "0.00"} << zero(cash); });
}

void TestMoneyExact::amountsRefusedAtTheCashier()
{
    QFETCH(QString, engine);
    QFETCH(QString, action);
    QFETCH(PaymentInput, input);
    QFETCH(QString, message);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    // The owed row starts at 500, which is 50000 cents; the last checks prove a refusal left it at
    // that.
    const qint64 id = owe("C1", "D1", "全家福", 500);
    givePoints("C1", 10);
    Cashier cashier;
    // The action column picks which cashier entry receives the input; any other value goes to the
    // security deposit.
    const bool ok = action == "收费"       ? cashier.pay(id, input)
                    : action == "收取定金" ? cashier.takeAdvanceDeposit(id, input)
                                           : cashier.takeSecurityDeposit(id, input);
    QVERIFY(!ok);
    // Exactly one message must appear, shown under the 提示 caption.
    QCOMPARE(m_ui->messages.size(), 1);
    QCOMPARE(m_ui->lastText(), message);
    QCOMPARE(m_ui->last().caption, QStringLiteral("提示"));
    // No receipt row was written for the refused input.
    QCOMPARE(count("select count(*) from T_ChargeTotal"), 0);
    QCOMPARE(row(id).balance, Money::Cents(50000));
    QCOMPARE(Cashier::points("C1"), std::optional<double>(10));
}

void TestMoneyExact::amountsRefusedInOtherConsumption_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("carriedOver"); // the page 老客户多次消费
    QTest::addColumn<QStringList>("typed"); // 收费金额, 折扣, 实收金额
    QTest::addColumn<QString>("message");
    const QString money = QStringLiteral("收费金额"), fact = QStringLiteral("实收金额");
    // The first typed column is refused before the others are looked at. Here the amount carries
    // the half cent, and the fact's half cent is tested in the next row.
    addEngineCaseRow("1749.125 (stored as 1749.13)",
                  [&](QTestData &d) { d << false << QStringList{"1749.125", "1", "1749.125"} << decimals(money); });
    addEngineCaseRow("amount to pay with a half cent",
                  [&](QTestData &d) { d << false << QStringList{"1749", "1", "1749.125"} << decimals(fact); });
    addEngineCaseRow("a point alone (an owed row with no amount)",
                  [&](QTestData &d) { d << false << QStringList{"100", "1", "."} << notNumber(fact); });
    addEngineCaseRow("a minus alone", [&](QTestData &d) { d << false << QStringList{"-", "1", "100"} << notNumber(money); });
    addEngineCaseRow("twenty nines (a flipped sign)",
                  [&](QTestData &d) { d << false << QStringList{"100", "1", QString(20, QLatin1Char('9'))} << tooLarge(fact); });
    addEngineCaseRow("negative", [&](QTestData &d) { d << false << QStringList{"100", "1", "-100"} << negative(fact); });
    addEngineCaseRow("a discount that is no number", [&](QTestData &d) {
        d << false << QStringList{"100", "0.9x", "90"} << notNumber(QStringLiteral("折扣"));
    });
    addEngineCaseRow("carried over: half a cent", [&](QTestData &d) { d << true << QStringList{"10", "1", "1.005"} << decimals(fact); });
    addEngineCaseRow("carried over: nothing paid", [&](QTestData &d) { d << true << QStringList{"10", "1", "0"} << zero(fact); });
}

void TestMoneyExact::amountsRefusedInOtherConsumption()
{
    QFETCH(QString, engine);
    QFETCH(bool, carriedOver);
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // Built-in charge items are put in place, and the employee named in the save is inserted,
    // before any consumption is saved.
    ChargeItems::ensureBuiltIns();
    db.exec("insert into T_Employee (Empe_ID,Empe_Name) values ('e5','王五')");
    bool ok = false;
    if (carriedOver) {
        // The carried-over page attaches to an existing order, so the case first adds one for C1
        // and passes its last order.
        addOrder("C1", "D1", QDate(2026, 1, 1));
        ok = OtherConsumption::saveCarriedOver(*OtherConsumption::lastOrderOf("C1"), {"礼服", typed[0], typed[1], typed[2], ""});
    } else {
        // The three typed texts fill the amount, discount and fact slots of the owed consumption.
        ok = OtherConsumption::saveOwed({"C1", "张三", "", "礼服", typed[0], typed[1], typed[2], "王五", "", true});
    }
    QVERIFY(!ok);
    QCOMPARE(m_ui->messages.size(), 1);
    QCOMPARE(m_ui->lastText(), message);
    QCOMPARE(count("select count(*) from T_OughtChargeTotal"), 0);
    QCOMPARE(count("select count(*) from T_ChargeTotal"), 0);
    QCOMPARE(count("select count(*) from T_Customer"), 0); // the customer is added only with the row
}

// Order registration stores its three amounts as typed only when they are
// amounts (1.005, 0.001 and 1e20 were stored as typed); introducer points
// are positive and need an introducer (they were credited to card '').
void TestMoneyExact::orderAmountsRefused_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    const QString amount = QStringLiteral("套系金额"), charged = QStringLiteral("实收金额");
    addEngineCaseRow("amount 1.005", [&](QTestData &d) { d << "amount" << "1.005" << decimals(amount); });
    addEngineCaseRow("charged 0.001", [&](QTestData &d) { d << "charged" << "0.001" << decimals(charged); });
    addEngineCaseRow("charged 1e20", [&](QTestData &d) { d << "charged" << "1e20" << notNumber(charged); });
    addEngineCaseRow("amount of eleven digits", [&](QTestData &d) { d << "amount" << "12345678901" << tooLarge(amount); });
    addEngineCaseRow("charged -5", [&](QTestData &d) { d << "charged" << "-5" << negative(charged); });
    addEngineCaseRow("discount of five decimals", [&](QTestData &d) {
        // A discount is a rate, so its refusal text comes from rateRefusalText, not from the money
        // wording.
        d << "discount" << "0.12345" << Money::rateRefusalText(Money::Refusal::TooManyDecimals, QStringLiteral("折扣"));
    });
    addEngineCaseRow("points -500", [&](QTestData &d) { d << "points" << "-500" << negative(QStringLiteral("积分")); });
    addEngineCaseRow("points 0", [&](QTestData &d) { d << "points" << "0" << zero(QStringLiteral("积分")); });
    addEngineCaseRow("points without an introducer", [&](QTestData &d) {
        d << "introducer" << "50" << QStringLiteral("填写了积分，但没有介绍人：积分无处可记。请先选择介绍人，或清空积分。");
    });
}

void TestMoneyExact::orderAmountsRefused()
{
    QFETCH(QString, engine);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    OrderFixture::seed(db);
    OrderForm f = OrderFixture::form();
    // An introducer is set by default so the points rows are refused only for their value. The
    // introducer row clears it to test points that have no introducer.
    f.introducerId = "M01";
    if (field == "amount")
        f.amount = typed;
    else if (field == "discount")
        f.discount = typed;
    else if (field == "charged")
        f.charged = typed;
    else if (field == "points")
        f.points = typed;
    else if (field == "introducer") {
        f.points = typed;
        f.introducerId.clear();
    }
    QVERIFY(!OrderRecords::saveNew(nullptr, f, OrderFixture::details(), false, QDate::currentDate()).saved);
    QCOMPARE(m_ui->messages.size(), 1);
    QCOMPARE(m_ui->lastText(), message);
    // After a refused save, OrderFixture::traces must report nothing for order A001 or card C001.
    QCOMPARE(OrderFixture::traces(db, "A001", "C001"), QString());
}

// A package price that is no amount is refused (a price "." was stored as NULL).
void TestMoneyExact::packagePriceRefused_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("message");
    const QString box = QStringLiteral("套系价格");
    addEngineCaseRow("a point alone", [&](QTestData &d) { d << "." << notNumber(box); });
    addEngineCaseRow("half a cent", [&](QTestData &d) { d << "2999.995" << decimals(box); });
    addEngineCaseRow("negative", [&](QTestData &d) { d << "-1" << negative(box); });
    addEngineCaseRow("eleven digits", [&](QTestData &d) { d << "10000000000" << tooLarge(box); });
}

void TestMoneyExact::packagePriceRefused()
{
    QFETCH(QString, engine);
    QFETCH(QString, price);
    QFETCH(QString, message);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    // The maintenance window's save, and a package made in order registration.
    try {
        // The maintenance save reports a bad price by throwing Refusal, so a return means it was
        // saved and the case fails.
        PackageRecords::save(QSqlRecord(), "新套系", price, "");
        QFAIL("saved");
    } catch (const Refusal &e) {
        QCOMPARE(e.message(), message);
    }
    // The create path reports BadPrice and shows the same message through the UI services.
    QCOMPARE(PackageRecords::create(nullptr, "新套系", price, "", {PackageItem{"相册", "1"}}), PackageRecords::CreateResult::BadPrice);
    QCOMPARE(m_ui->lastText(), message);
    // Neither path left a package or any package member.
    QCOMPARE(count("select count(*) from T_PhotoSeries"), 0);
    QCOMPARE(count("select count(*) from T_PhSMembers"), 0);
    // A price in cents is taken as typed.
    PackageRecords::save(QSqlRecord(), "新套系", "2999.5", "");
    QCOMPARE(PackageRecords::byName("新套系").price, 2999.5);
}

// 实收金额 is shown and compared in cents: 1999 × 0.9 shows 1799.1 (not
// 1799.1000000000001) and an edit typed as 1799.1 is accepted.
void TestMoneyExact::orderShownAndEditedInCents_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("charged");
    QTest::addColumn<QString>("message"); // empty: saved
    const QString mismatch = QStringLiteral("您的折扣与实收金额不符，请修改后保存！");
    addEngineCaseRow("1999 × 0.9 typed as 1799.1", [&](QTestData &d) { d << "1999" << "0.9" << "1799.1" << ""; });
    addEngineCaseRow("1999 × 0.9 typed as 1799.10", [&](QTestData &d) { d << "1999" << "0.9" << "1799.10" << ""; });
    // 2999.5 × 0.95 = 2849.525 rounds up to 2849.53, which matches the discount.
    addEngineCaseRow("a half cent rounded up", [&](QTestData &d) { d << "2999.5" << "0.95" << "2849.53" << ""; });
    addEngineCaseRow("a half cent rounded down is not the product", [&](QTestData &d) {
        // 2849.52 is one cent below the rounded product, so the save sees a discount that does not
        // match.
        d << "2999.5" << "0.95" << "2849.52" << mismatch;
    });
    addEngineCaseRow("the half cent itself", [&](QTestData &d) {
        d << "2999.5" << "0.95" << "2849.525" << decimals(QStringLiteral("实收金额"));
    });
}

void TestMoneyExact::orderShownAndEditedInCents()
{
    QFETCH(QString, engine);
    QFETCH(QString, amount);
    QFETCH(QString, discount);
    QFETCH(QString, charged);
    QFETCH(QString, message);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // The 1999 order is saved first, then its stored values are overwritten.
    QVERIFY(saveOrderOf1999(db));
    // As an older release left it: the product in full floating point.
    db.exec("update T_Order set Oder_Agio=0.9, Oder_MoneyFact=:f", {{"f", 1999 * 0.9}});
    db.exec("update T_OughtChargeTotal set Chtl_Agio=0.9, Chtl_MoneyFact=:f, Chtl_Balance=:f", {{"f", 1999 * 0.9}});
    auto loaded = OrderRecords::load("A001");
    // Loading must show the float as its cents, 1799.1, and the rate as 0.9.
    QCOMPARE(loaded->form.charged, QStringLiteral("1799.1"));
    QCOMPARE(loaded->form.discount, QStringLiteral("0.9"));

    OrderForm f = loaded->form;
    f.amount = amount;
    f.discount = discount;
    f.charged = charged;
    // Clears the load's messages so lastText is the save's own result.
    m_ui->clear();
    const bool saved = OrderRecords::saveEdit(nullptr, f, loaded->details, false, *loaded).saved;
    QCOMPARE(saved, message.isEmpty());
    QCOMPARE(m_ui->lastText(), message.isEmpty() ? QStringLiteral("修改成功") : message);
    if (saved) {
        // The cents of the typed text, e.g. "1799.10" gives 179910, which the stored fact must
        // equal.
        const Money::Cents typed = Money::read(charged).value;
        QCOMPARE(Money::cents(db.value("select Oder_MoneyFact from T_Order")), typed);
        // The stored double must be exactly the amount of those cents, not a leftover float
        // product.
        QCOMPARE(db.value("select Oder_MoneyFact from T_Order").toDouble(), Money::amount(typed)); // stored as its cents
        QCOMPARE(OrderRecords::load("A001")->form.charged, Money::text(typed));
    }
}

// Editing an order's money moves its owed charge in the same save: the
// cashier then asks for the new amount less what was paid. An edit below
// what was already paid is refused and changes nothing.
void TestMoneyExact::editMovesTheOwedCharge_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("charged");
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::addColumn<qint64>("fact");
    QTest::addColumn<qint64>("balance");
    // 1999 × 0.9 = 1799.1, so 179910 cents; nothing was paid, so the balance equals the fact.
    addEngineCaseRow("nothing paid", [](QTestData &d) { d << "" << "0.9" << "1799.1" << "" << qint64(179910) << qint64(179910); });
    // 179910 − 100000 paid leaves 79910.
    addEngineCaseRow("part paid", [](QTestData &d) { d << "1000" << "0.9" << "1799.1" << "" << qint64(179910) << qint64(79910); });
    addEngineCaseRow("paid exactly the new amount", [](QTestData &d) {
        d << "1799.1" << "0.9" << "1799.1" << "" << qint64(179910) << qint64(0);
    });
    // 1999 × 1.1 = 2198.9, which is 219890; less 50000 paid, the balance is 169890.
    addEngineCaseRow("raised after a payment", [](QTestData &d) { d << "500" << "1.1" << "2198.9" << "" << qint64(219890) << qint64(169890); });
    // 1800 paid exceeds 1799.1, so the edit is refused and the row keeps 199900, less 180000 paid,
    // a balance of 19900.
    addEngineCaseRow("paid more than the new amount", [](QTestData &d) {
        d << "1800" << "0.9" << "1799.1"
          << "订单【A001】已收款 1800 元，多于修改后的实收金额 1799.1 元，不能保存修改。请先在收银处核对收款，或把实收金额改为不少于已收金额。"
          << qint64(199900) << qint64(19900);
    });
}

void TestMoneyExact::editMovesTheOwedCharge()
{
    QFETCH(QString, engine);
    QFETCH(QString, paid);
    QFETCH(QString, discount);
    QFETCH(QString, charged);
    QFETCH(QString, message);
    QFETCH(qint64, fact);
    QFETCH(qint64, balance);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    QVERIFY(saveOrderOf1999(db));
    const qint64 id = owedOf("A001");
    Cashier cashier;
    // The payment is made before loading, so the edit works against the paid row.
    if (!paid.isEmpty())
        QVERIFY(cashier.pay(id, PaymentInput{true, paid}));

    const auto loaded = OrderRecords::load("A001");
    OrderForm f = loaded->form;
    f.discount = discount;
    f.charged = charged;
    m_ui->clear();
    QCOMPARE(OrderRecords::saveEdit(nullptr, f, loaded->details, false, *loaded).saved, message.isEmpty());
    QCOMPARE(m_ui->lastText(), message.isEmpty() ? QStringLiteral("修改成功") : message);
    QCOMPARE(row(id).moneyFact, fact);
    QCOMPARE(row(id).balance, balance);
    QCOMPARE(Money::cents(db.value("select Oder_MoneyFact from T_Order")), fact);
    QString why;
    QVERIFY2(balanced(id, &why), qPrintable(why));
    // The cashier asks for exactly what is left.
    if (balance > 0) {
        // One cent over the balance is refused; 一次付清 then takes the rest, and charged ends equal
        // to the fact.
        QVERIFY(!cashier.pay(id, PaymentInput{true, Money::text(balance + 1)}));
        QVERIFY(cashier.payInFull(id));
        QCOMPARE(row(id).charged, fact);
    }
}

// Deleting an order never erases its receipts; an order whose receipts
// still hold money is refused with the reason and what to do.
void TestMoneyExact::deleteKeepsReceipts_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("money");   // what happened to the order's money before the deletion
    QTest::addColumn<QString>("message"); // empty: deleted
    QTest::addColumn<int>("receipts");    // receipts of the order afterwards
    const QString held = QStringLiteral("订单【A001】有 %1 笔收款记录，合计 %2 元。收款记录是本店收到钱款的凭据，订单不能删除。"
                                        "如客户退单，请先退款；订单内容有误请用“修改”更正。");
    // Nothing taken: the order and its owed row are deleted and no receipts exist.
    addEngineCaseRow("nothing taken", [&](QTestData &d) { d << "" << "" << 0; });
    // 500.50 is shown in the message as 500.5.
    addEngineCaseRow("a payment", [&](QTestData &d) { d << "pay" << held.arg(1).arg("500.5") << 1; });
    // The deposit and its refund are two receipts that net to zero, so the deletion goes ahead and
    // both receipts stay.
    addEngineCaseRow("a deposit taken and refunded", [&](QTestData &d) { d << "deposit refunded" << "" << 2; });
    addEngineCaseRow("a deposit still held", [&](QTestData &d) { d << "deposit" << held.arg(1).arg("300") << 1; });
    // By this row's expectations, saving a carried-over order leaves one receipt of 3000.
    addEngineCaseRow("a carried-over customer's order", [&](QTestData &d) { d << "carried over" << held.arg(1).arg("3000") << 1; });
}

void TestMoneyExact::deleteKeepsReceipts()
{
    QFETCH(QString, engine);
    QFETCH(QString, money);
    QFETCH(QString, message);
    QFETCH(int, receipts);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    OrderFixture::seed(db);
    OrderForm f = OrderFixture::form();
    f.carriedOver = money == "carried over";
    QVERIFY(OrderRecords::saveNew(nullptr, f, OrderFixture::details(), false, QDate::currentDate()).saved);
    Cashier cashier;
    const qint64 id = owedOf("A001");
    if (money == "pay")
        QVERIFY(cashier.pay(id, PaymentInput{true, "500.50"}));
    if (money.startsWith("deposit"))
        QVERIFY(cashier.takeSecurityDeposit(id, PaymentInput{true, "300"}));
    if (money == "deposit refunded")
        QVERIFY(cashier.refundDeposit(id, db.value("select Chtl_ID from T_ChargeTotal").toLongLong()));

    // Counted before, so a refused deletion can be shown to leave the owed rows as they were.
    const int owedBefore = count("select count(*) from T_OughtChargeTotal");
    try {
        OrderRecords::remove("A001");
        // When a refusal was expected, reaching this line fails the case with "deleted".
        QVERIFY2(message.isEmpty(), "deleted");
        QCOMPARE(count("select count(*) from T_Order"), 0);
        QCOMPARE(count("select count(*) from T_OughtChargeTotal"), 0);
    } catch (const Refusal &e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(e.caption(), QStringLiteral("提示"));
        QCOMPARE(count("select count(*) from T_Order"), 1);
        // The fixture's two detail rows survive a refused deletion.
        QCOMPARE(count("select count(*) from T_OrderDetails"), 2);
        QCOMPARE(count("select count(*) from T_OughtChargeTotal"), owedBefore);
    }
    // Receipts are counted after either outcome; deletion removes none of them.
    QCOMPARE(count("select count(*) from T_ChargeTotal where Oder_ID='A001'"), receipts);
}

// Two security deposits taken in the same second share their receipt number;
// each can be refunded once (the second was refused "押金已经返还！").
void TestMoneyExact::depositsOfOneSecondRefundedEach()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    const qint64 id = owe("C1", "D1", "全家福", 2000);
    // A fixed clock gives both deposits the same second, so both get the log 20260501100000.
    Cashier::setClock([] { return QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0)); });
    Cashier cashier;
    QVERIFY(cashier.takeSecurityDeposit(id, PaymentInput{true, "300"}));
    QVERIFY(cashier.takeSecurityDeposit(id, PaymentInput{true, "200"}));
    const auto deposits = Cashier::receipts(row(id));
    QCOMPARE(deposits.size(), 2);
    QCOMPARE(deposits.at(0).value("Chtl_Log"), deposits.at(1).value("Chtl_Log"));
    const qint64 first = deposits.at(0).value("Chtl_ID").toLongLong(), second = deposits.at(1).value("Chtl_ID").toLongLong();

    // Refunds are made by Chtl_ID, newer first, so each deposit is told apart even though the logs
    // are equal.
    QVERIFY(cashier.refundDeposit(id, second));
    QVERIFY2(cashier.refundDeposit(id, first), qPrintable(m_ui->lastText()));
    m_ui->clear();
    // Each second refund is refused, giving exactly two messages, both 押金已经返还！.
    QVERIFY(!cashier.refundDeposit(id, first));
    QVERIFY(!cashier.refundDeposit(id, second));
    QCOMPARE(m_ui->messages.size(), 2);
    QCOMPARE(m_ui->lastText(), QStringLiteral("押金已经返还！"));

    // 300 + 200 − 300 − 200 nets to 0 cents across the four receipts.
    Money::Cents net = 0;
    QStringList logs;
    for (const QSqlRecord &r : Cashier::receipts(row(id))) {
        net += Money::cents(r.value("Chtl_MoneyFact"));
        logs << r.value("Chtl_Log").toString();
    }
    QCOMPARE(net, Money::Cents(0));
    QCOMPARE(logs, (QStringList{"20260501100000", "20260501100000", "20260501100000押金返还", "20260501100000押金返还"}));
    // Deposits do not touch the owed balance, which stays at 2000, or 200000 cents.
    QCOMPARE(row(id).balance, Money::Cents(200000));
}

// Other consumption without an order: the receipts of one customer's row are
// listed (and summed and printed) without another customer's receipts for
// the same item.
void TestMoneyExact::consumptionWithoutOrderByCustomer()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    ChargeItems::ensureBuiltIns();
    db.exec("insert into T_Employee (Empe_ID,Empe_Name) values ('e5','王五')");
    // Two customers owe for the same item 加片, which would mix their receipts if the item alone
    // were the key.
    QVERIFY(OtherConsumption::saveOwed({"C1", "张三", "", "加片", "100", "1", "100", "王五", "", false}));
    QVERIFY(OtherConsumption::saveOwed({"C2", "李四", "", "加片", "80", "1", "80", "王五", "", false}));
    // Each customer has one owed row, and its id is taken from the first entry.
    const qint64 one = Cashier::owedRows("C1", false).at(0).id, two = Cashier::owedRows("C2", false).at(0).id;
    Cashier cashier;
    QVERIFY(cashier.pay(one, PaymentInput{true, "40"}));
    QVERIFY(cashier.pay(two, PaymentInput{true, "30"}));
    QVERIFY(cashier.pay(two, PaymentInput{true, "50"}));
    // C1 has one receipt (40) and C2 has two (30 and 50), which together pay its 80.
    QCOMPARE(Cashier::receipts(row(one)).size(), 1);
    QCOMPARE(Cashier::receipts(row(two)).size(), 2);
    for (const QSqlRecord &r : Cashier::receipts(row(one)))
        QCOMPARE(r.value("Cstm_ID").toString(), QStringLiteral("C1"));
    QString why;
    QVERIFY2(balanced(one, &why), qPrintable(why));
    QVERIFY2(balanced(two, &why), qPrintable(why));
}

// Another desk is in the middle of a payment on the same row when this desk
// pays: this desk waits for it and then pays against the new balance. On
// the embedded file a transaction that read before it wrote was refused
// ("数据库正被其他电脑或程序占用") instead of waiting.
void TestMoneyExact::paymentWaitsForAnotherDesk()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    const qint64 id = owe("C1", "D1", "全家福", 500);
    // Only the embedded engine needs an explicit BEGIN IMMEDIATE to take its write lock at once.
    const bool sqlite = engine == "sqlite";

    // The second desk opens its own connection from the same settings as the main one.
    const DbSettings settings = Database::con1().settings();
    // The other desk, on its own connection in its own thread: it writes a
    // payment of 100 and holds its transaction open for a moment.
    std::promise<bool> holding;
    // Written by the thread and read only after join.
    bool committed = false;
    std::thread other([&, id] {
        {
            QSqlDatabase desk = QSqlDatabase::addDatabase(settings.qtDriverName(), "paying-desk");
            desk.setDatabaseName(settings.database);
            desk.setHostName(settings.host);
            desk.setPort(settings.port);
            desk.setUserName(settings.user);
            QSqlQuery q(desk);
            // Every step must succeed for the desk to hold its lock. It moves the row from 500 to
            // 100 charged and 400 left, and writes a receipt of 100.
            const bool held = desk.open() && (sqlite ? q.exec("BEGIN IMMEDIATE") : desk.transaction())
                              && q.exec(QStringLiteral("update T_OughtChargeTotal set Chtl_Charged=100, Chtl_Balance=400 "
                                                       "where Octl_ID=%1").arg(id))
                              && q.exec("insert into T_ChargeTotal (Chtl_Log,Cstm_ID,Oder_ID,Chtl_Item,Chtl_MoneyFact,Chtl_Sign,"
                                        "Chtl_Remark) values ('1','C1','D1','全家福',100,0,'现金支付')");
            // Signals before the sleep, so the main thread starts its payment while the
            // transaction is still open.
            holding.set_value(held);
            if (held) {
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                // The commit runs after 800 ms. Waiting means the main payment sees the balance of
                // 400 and leaves 200.
                committed = sqlite ? q.exec("COMMIT") : desk.commit();
            }
        }
        QSqlDatabase::removeDatabase("paying-desk");
    });
    // get blocks until the desk reports. On failure the thread is joined before QFAIL, because
    // destroying a joinable std::thread terminates.
    if (!holding.get_future().get()) {
        other.join();
        QFAIL("the other desk could not start its payment");
    }
    // Pays 200 while the other transaction is held; it must wait, not be refused.
    const bool paid = Cashier().pay(id, PaymentInput{true, "200"});
    other.join();
    QVERIFY(committed);
    QVERIFY2(paid, qPrintable(m_ui->lastText()));
    QVERIFY(m_ui->messages.isEmpty());
    // 400 − 200 leaves 20000 cents, which proves the payment read the committed balance.
    QCOMPARE(row(id).balance, Money::Cents(20000));
    QString why;
    QVERIFY2(balanced(id, &why), qPrintable(why));
}

// Generates main, which creates the application object and runs every slot and data row.
QTEST_MAIN(TestMoneyExact)
#include "tst_moneyexact.moc"
