// Follow-up records on both engines: the channel text, adding follow-ups
// to an order and to a potential customer, the refusal without an employee,
// and several desks: two desks adding to one customer keep both, a change
// or deletion of a follow-up (and of the lost flag of an order) another desk
// changed meanwhile is refused with the house message and writes nothing.
#include "AnalysisFixture.h"
#include "FollowUpRecords.h"
#include "KeyedTable.h"
#include "TestDb.h"

#include <QSqlRecord>
#include <QTest>

using namespace AnalysisFixture;
using namespace FollowUpRecords;

namespace {

QList<QSqlRecord> read(const AnalysisQuery &q)
{
    return Database::con1().records(q.sql, q.params);
}

QStringList modes(Target target, const QString &key)
{
    QStringList out;
    for (const QSqlRecord &r : read(followUps(target, key)))
        out << r.value("追单人").toString() + ":" + r.value("追单方式").toString();
    return out;
}

void fillStudio()
{
    addOrder({"O1", "K1", "张伟,李娜", "韩式婚纱", {2026, 5, 1}, 5000});
    addOrder({"O2", "K1", "张伟,李娜", "欧式婚纱", {2026, 5, 2}, 3000});
    addLead("Q1", "陈静", {2026, 5, 3});
}

} // namespace

class FollowUpsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { Database::close(); }

    void modeText_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("sms");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("mode");
        QTest::newRow("both") << true << true << "X" << "电话短信 描述:X";
        QTest::newRow("phone") << true << false << "约周六来店" << "电话 描述:约周六来店";
        QTest::newRow("sms") << false << true << "" << "短信 描述:";
        QTest::newRow("none") << false << false << "只是路过" << " 描述:只是路过";
    }
    void modeText()
    {
        QFETCH(bool, phone);
        QFETCH(bool, sms);
        QFETCH(QString, description);
        QFETCH(QString, mode);
        QCOMPARE(FollowUpRecords::modeText(phone, sms, description), mode);
    }

    void addsToOrdersAndLeads_data() { TestDb::addEngineRows(); }
    void addsToOrdersAndLeads()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        TestDb::openFresh(engine);
        fillStudio();

        QCOMPARE(refusal({"  ", {2026, 5, 4}, true, false, "x"}), QStringLiteral("请填写追单人！"));
        QVERIFY(refusal({"周敏", {2026, 5, 4}, true, false, "x"}).isEmpty());

        add(Target::Order, "O1", {"周敏", {2026, 5, 4}, true, true, "X"});
        add(Target::Order, "O1", {"王芳", {2026, 5, 5}, false, true, "再约"});
        add(Target::Order, "O2", {"周敏", {2026, 5, 6}, true, false, ""});
        add(Target::Lead, "Q1", {"王芳", {2026, 5, 7}, true, false, "预算不够"});

        QCOMPARE(modes(Target::Order, "O1"), QStringList({"周敏:电话短信 描述:X", "王芳:短信 描述:再约"}));
        QCOMPARE(modes(Target::Order, "O2"), QStringList({"周敏:电话 描述:"}));
        QCOMPARE(modes(Target::Lead, "Q1"), QStringList({"王芳:电话 描述:预算不够"}));
        // A lead's follow-ups are not an order's, even with the same text as key.
        QCOMPARE(modes(Target::Order, "Q1"), QStringList());

        const QList<QSqlRecord> o1 = read(followUps(Target::Order, "O1"));
        QCOMPARE(o1.first().value("单号").toString(), QStringLiteral("O1"));
        QCOMPARE(DateText::toDate(o1.first().value("追单时间")), QDate(2026, 5, 4));

        // The orders of the card with their lost flag, and the lead of the card.
        const QList<QSqlRecord> orders = read(ordersOf("K1"));
        QCOMPARE(orders.size(), 2);
        QCOMPARE(orders.first().value("订单号").toString(), QStringLiteral("O1"));
        QVERIFY(!orders.first().value("是否流失").toBool());
        QCOMPARE(read(leadOf("Q1")).first().value("客户名称").toString(), QStringLiteral("陈静"));

        // Deleting a follow-up as read takes only that row.
        remove(o1.first());
        QCOMPARE(modes(Target::Order, "O1"), QStringList({"王芳:短信 描述:再约"}));
    }

    void twoDesksAddingKeepBoth_data() { TestDb::addEngineRows(); }
    void twoDesksAddingKeepBoth()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        TestDb::openFresh(engine);
        fillStudio();
        // This desk read the (empty) list; another desk adds one; this desk adds its own.
        QCOMPARE(read(followUps(Target::Lead, "Q1")).size(), 0);
        OtherDesk other;
        other.exec("insert into ZhuiDanJiLu (Cstm_id,Zd_mode,Zd_yg,Zd_date) values ('Q1','电话 描述:另一台','李梅',:d)",
                   {{"d", "2026-05-08 00:00:00"}});
        add(Target::Lead, "Q1", {"王芳", {2026, 5, 8}, false, true, "这一台"});
        QStringList got = modes(Target::Lead, "Q1");
        got.sort();
        QCOMPARE(got, QStringList({"李梅:电话 描述:另一台", "王芳:短信 描述:这一台"}));
    }

    void changesRefusedAfterAnotherDesk_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("what");
        for (const QString e : {"sqlite", "postgres"})
            for (const char *what : {"change", "remove", "lost"})
                QTest::newRow(qPrintable(e + " " + what)) << e << QString(what);
    }
    void changesRefusedAfterAnotherDesk()
    {
        QFETCH(QString, engine);
        QFETCH(QString, what);
        LUMENTA_REQUIRE_ENGINE(engine);
        TestDb::openFresh(engine);
        fillStudio();
        add(Target::Order, "O1", {"周敏", {2026, 5, 4}, true, false, "第一次"});
        const QSqlRecord followUp = read(followUps(Target::Order, "O1")).first();
        const QSqlRecord order = read(ordersOf("K1")).first();

        // Unchanged by anyone else, each write goes through.
        if (what == "change") {
            change(followUp, {{"追单方式", "电话 描述:改过"}});
            QCOMPARE(modes(Target::Order, "O1"), QStringList({"周敏:电话 描述:改过"}));
        } else if (what == "lost") {
            setLost(order, true);
            QVERIFY(read(ordersOf("K1")).first().value("是否流失").toBool());
        }

        // Now another desk changes the rows this desk still shows as read.
        const QSqlRecord followUp2 = read(followUps(Target::Order, "O1")).first();
        const QSqlRecord order2 = read(ordersOf("K1")).first();
        OtherDesk other;
        other.exec("update ZhuiDanJiLu set Zd_yg='李梅' where Oder_id='O1'");
        other.exec("update T_Order set Oder_MoneyFact=4800 where Oder_ID='O1'");
        try {
            if (what == "change")
                change(followUp2, {{"追单方式", "电话 描述:又改"}});
            else if (what == "remove")
                remove(followUp2);
            else
                setLost(order2, false);
            QFAIL("a row another desk changed was written");
        } catch (const RowConflict &e) {
            QCOMPARE(e.message(), QStringLiteral("该记录已被其他工作站修改，请刷新后重试！"));
        }
        // Nothing of this desk's was written.
        if (what == "lost")
            QVERIFY(read(ordersOf("K1")).first().value("是否流失").toBool());
        else
            QCOMPARE(modes(Target::Order, "O1").value(0).section(':', 0, 0), QStringLiteral("李梅"));
        QCOMPARE(read(followUps(Target::Order, "O1")).size(), 1);
    }
};

QTEST_MAIN(FollowUpsTest)
#include "tst_followups.moc"
