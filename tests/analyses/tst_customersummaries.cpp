// The customer summaries on both engines: one row per card and name of the
// orders, empty (not 0) where nothing counts and footers that skip those,
// deposits left out of the paid sum, sub-cards listed once per order of
// their mother card, the income list without deposits and other
// consumption, and the card filter of the customer summary.
#include "AnalysisFixture.h"
#include "CustomerSummaries.h"
#include "TestDb.h"

#include <QSqlRecord>
#include <QTest>

using namespace AnalysisFixture;
using namespace CustomerSummaries;

namespace {

// K1: two orders under one name, three sub-cards (one returned), points,
// a call, payments with a deposit. K2: one order, nothing else. K3: sub-cards
// and customers but no order.
void fillStudio()
{
    addPerson({"K1", "张伟", "男", "13800000001"});
    addPerson({"K1", "李娜", "女", "13800000002"});
    addPerson({"K3", "李娜", "女", ""});
    addOrder({"O1", "K1", "张伟,李娜", "韩式婚纱", {2026, 5, 1}, 5000});
    addOrder({"O2", "K1", "张伟,李娜", "欧式婚纱", {2026, 5, 2}, 3000});
    addOrder({"O3", "K2", "王强,赵敏", "韩式婚纱", {2026, 5, 3}, 8000});
    addSubCard("K1", "S1", false);
    addSubCard("K1", "S2", true);
    addSubCard("K1", "S3", false);
    addSubCard("K3", "S9", false);
    addPoints("K1", 120.5);
    addPoints("K1", 30);
    addCall("K1");
    addPayment({"O1", "K1", at(2026, 5, 1), 1000});
    addPayment({"O1", "K1", at(2026, 5, 1), 500, "押金"});
    addPayment({"O2", "K1", at(2026, 5, 2), 250.25, "加片", 1, 2});
}

} // namespace

class CustomerSummariesTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { Database::close(); }

    void summaries_data() { TestDb::addEngineRows(); }
    void summaries()
    {
        ANALYSIS_STUDIO(fillStudio, false);

        // K1 once for its two orders; K2 empty where nothing counts; K3 absent.
        const AnalysisQuery summary = customerSummary();
        QCOMPARE(cells(summary, {"客户卡号", "客户姓名", "子卡总数", "子卡回收数", "积分", "交易金额", "来电数"}),
                 QStringList({"K1/张伟,李娜/3/1/150.5/1250.25/1", "K2/王强,赵敏/////"}));
        const SummaryTotals t = summaryTotals(Database::con1().records(summary.sql));
        QCOMPARE(t.subCards, 3);
        QCOMPARE(t.returned, 1);
        QCOMPARE(Money::text(t.points), QStringLiteral("150.5"));
        QCOMPARE(Money::text(t.paid), QStringLiteral("1250.25"));
        QCOMPARE(t.calls, 1);

        // Each sub-card of K1 once per order of K1; K3 has no order.
        QCOMPARE(cells(subCardSummary(), {"母卡编号", "子卡编号", "是否回收"}),
                 QStringList({"K1/S1/false", "K1/S1/false", "K1/S2/true", "K1/S2/true", "K1/S3/false", "K1/S3/false"}));

        // Order payments only, deposits left out.
        QCOMPARE(cells(orderIncome(), {"客户编号", "收费项目名称", "实收金额"}), QStringList({"K1/定金/1000"}));

        // The name choice: the first customer of a name; unknown names.
        QCOMPARE(cardOfName("李娜"), QStringLiteral("K1"));
        QCOMPARE(cardOfName("无此人"), QStringLiteral("未知客户"));
        QCOMPARE(customerNames(), QStringList({"张伟", "李娜", "李娜"}));
        const QList<QSqlRecord> all = Database::con1().records(summary.sql);
        QCOMPARE(withCard(all, "K2").size(), 1);
        QCOMPARE(withCard(all, "K3").size(), 0);
    }

    void cardFilter_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("valid");
        QTest::newRow("digits") << "1001" << true;
        QTest::newRow("letters and dash") << "K-01_a" << true;
        QTest::newRow("unknown customer") << "未知客户" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("quote") << "12'3" << false;
        QTest::newRow("space inside") << "10 01" << false;
    }
    void cardFilter()
    {
        QFETCH(QString, card);
        QFETCH(bool, valid);
        QCOMPARE(validCard(card), valid);
        QCOMPARE(badCardMessage(), QStringLiteral("客户卡号格式不正确!"));
    }
};

QTEST_MAIN(CustomerSummariesTest)
#include "tst_customersummaries.moc"
