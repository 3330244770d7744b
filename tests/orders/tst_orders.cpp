// Order registration without a screen: the checks of a new order and their
// messages, the rows one save writes, the rules for money, grades and dates,
// a save that fails half-way, edits, deletion, the order list and the
// introducer search. Every case runs on SQLite and PostgreSQL.
#include "OrderFixture.h"
#include "OrderRecords.h"
#include "RecordingUiServices.h"
#include "TestDb.h"

#include "PagedQueryModel.h"
#include <QTest>

using namespace OrderFixture;

namespace {

// Makes inserts into a table fail, the way a broken column or a constraint
// would: a trigger that raises on every insert or update.
void breakTable(Database &db, const QString &engine, const QString &table)
{
    // The trigger statements run directly on the test's connection; each QVERIFY stops the test if
    // the engine refuses a statement.
    QSqlQuery q(db.handle());
    if (engine == QLatin1String("sqlite")) {
        // SQLite triggers take one event each, so three are made, named broken_<table>_<event>;
        // for T_Order the first is broken_T_Order_INSERT. RAISE(ABORT) fails the statement that
        // fired it.
        for (const char *when : {"INSERT", "UPDATE", "DELETE"})
            QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER broken_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, 'broken'); END")
                               .arg(table, QLatin1String(when))));
    } else {
        // One plpgsql function that raises 'broken', shared by every broken table; CREATE OR
        // REPLACE lets it be issued again over an existing one.
        QVERIFY(q.exec(QStringLiteral("CREATE OR REPLACE FUNCTION broken() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'broken'; END $$ "
                                      "LANGUAGE plpgsql")));
        // One row-level trigger covers all three events, so it fires for each row written or
        // deleted, and a statement that touches no row passes.
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER broken_%1 BEFORE INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW EXECUTE FUNCTION broken()")
                           .arg(table)));
    }
}

} // namespace

// Each slot with a _data slot runs once per engine row; init and cleanup give every row a fresh
// RecordingUiServices, so messages and queued answers never carry over from one row to the next.
class TestOrders : public QObject
{
    Q_OBJECT

private slots:
    // The messages the saves show are read back from this object, and answers queued on it are the
    // replies to their questions.
    void init() { m_ui = new RecordingUiServices; }
    void cleanup() { delete m_ui; }
    // Closes the shared connection once, after the last row of the last slot.
    void cleanupTestCase() { Database::close(); }

    // No engine column here: the money arithmetic needs no database.
    void moneyRules_data();
    void moneyRules();
    void gradeByChargedAmount_data() { TestDb::addEngineRows(); }
    void gradeByChargedAmount();
    void twoPackagesChosen_data() { TestDb::addEngineRows(); }
    void twoPackagesChosen();
    void saveChecksStopInOrder_data();
    void saveChecksStopInOrder();
    void newOrderWritesEveryRow_data() { TestDb::addEngineRows(); }
    void newOrderWritesEveryRow();
    void carriedOverCustomerGetsAReceipt_data() { TestDb::addEngineRows(); }
    void carriedOverCustomerGetsAReceipt();
    void weddingDateByShootType_data();
    void weddingDateByShootType();
    void coupleNamesAndRepeatedCouple_data() { TestDb::addEngineRows(); }
    void coupleNamesAndRepeatedCouple();
    void failingStepLeavesNoRowOfTheOrder_data();
    void failingStepLeavesNoRowOfTheOrder();
    void editChecksAndWritesOnlyChanges_data() { TestDb::addEngineRows(); }
    void editChecksAndWritesOnlyChanges();
    void editRefusedWhenAnotherDeskChangedTheOrder_data();
    void editRefusedWhenAnotherDeskChangedTheOrder();
    void detailLinesOfAnEditAreNotLost_data() { TestDb::addEngineRows(); }
    void detailLinesOfAnEditAreNotLost();
    void deletingADeletedOrderIsTold_data() { TestDb::addEngineRows(); }
    void deletingADeletedOrderIsTold();
    void blankQuantities_data() { TestDb::addEngineRows(); }
    void blankQuantities();
    void deleteRemovesTheOrderEverywhere_data() { TestDb::addEngineRows(); }
    void deleteRemovesTheOrderEverywhere();
    void orderListFilters_data();
    void orderListFilters();
    void loadingOrders_data() { TestDb::addEngineRows(); }
    void loadingOrders();
    void introducerSearch_data();
    void introducerSearch();
    void subCardNamesTheIntroducer_data() { TestDb::addEngineRows(); }
    void subCardNamesTheIntroducer();

private:
    // Created in init and deleted in cleanup, so it is valid only while a row runs.
    RecordingUiServices *m_ui = nullptr;
};

void TestOrders::moneyRules_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("charged");
    // 1000 × 0.8 gives 800, printed without a fraction.
    QTest::newRow("discount 0.8 on 1000") << "1000" << "0.8" << "800";
    QTest::newRow("no discount") << "3999" << "1" << "3999";
    // 1999 × 0.333 gives 665.667; the result is not rounded to cents.
    QTest::newRow("not rounded to cents") << "1999" << "0.333" << "665.667";
    // 0.1 × 3 as a double prints in its shortest round-trip form, not as 0.3.
    QTest::newRow("shortest form of a sum") << "0.1" << "3" << "0.30000000000000004";
    QTest::newRow("large amount without exponent") << "2500000" << "1" << "2500000";
    // A leading plus sign parses as a positive amount, so +1000 × 0.5 gives 500.
    QTest::newRow("leading plus") << "+1000" << "0.5" << "500";
    // A blank or unparsable input gives an empty charged sum rather than zero.
    QTest::newRow("blank discount") << "1000" << "" << "";
    QTest::newRow("blank amount") << "" << "0.8" << "";
    QTest::newRow("not a number") << "12a" << "1" << "";
    QTest::newRow("two points") << "1.2.3" << "1" << "";
}

void TestOrders::moneyRules()
{
    QFETCH(QString, amount);
    QFETCH(QString, discount);
    QFETCH(QString, charged);
    // The result is text and is compared exactly, digits and all.
    QCOMPARE(OrderRecords::chargedFor(amount, discount), charged);
}

void TestOrders::gradeByChargedAmount()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    const QList<QPair<QString, QString>> cases{{"800", "普通"}, {"2000", "VIP"}, {"1999.99", "普通"}, {"1999.995", ""}, {"100001", ""}, {"", ""}};
    for (const auto &[charged, grade] : cases) {
        // An optional is returned: present whenever the text is a number or blank, with an empty
        // name when no grade covers it.
        const auto g = OrderRecords::gradeFor(charged);
        QVERIFY2(g.has_value(), qPrintable(charged));
        QCOMPARE(g->name, grade);
        // The id is a real value exactly when a grade was found, e.g. 800 lands in 普通, while
        // 1999.995 falls in the gap and gets a null id.
        QCOMPARE(g->id.isValid() && !g->id.isNull(), !grade.isEmpty());
    }
    QVERIFY(!OrderRecords::gradeFor("abc").has_value()); // the label is left as it was
}

void TestOrders::twoPackagesChosen()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    const auto c = OrderRecords::choose({"豪华套系", "经典套系"});
    // 3000 + 1000, the prices of both packages.
    QCOMPARE(c.sum, 4000.0);
    // Names are joined with a space and services with a newline, in the order chosen.
    QCOMPARE(c.names, QStringLiteral("豪华套系 经典套系"));
    QCOMPARE(c.service, QStringLiteral("外景一组\n内景两组"));
    QStringList items;
    for (const DetailRow &r : c.details)
        items << r.itemName + "x" + r.count;
    // The lines of both packages in sequence, each with its stored quantity.
    QCOMPARE(items, QStringList({"相册x1", "放大照x2", "摆台x3"}));
    // The first line carries the id of the product whose name it matches.
    QCOMPARE(c.details.first().itemId.toInt(), 10);

    // Saved, every detail row carries both names.
    OrderForm f = form();
    // The joined names go on the form, so each saved detail row carries "豪华套系 经典套系".
    f.packages = c.names;
    QVERIFY(OrderRecords::saveNew(nullptr, f, c.details, false, QDate::currentDate()).saved);
    // All three lines of the order carry the joined package names.
    QCOMPARE(count(db, "T_OrderDetails", "Oder_ID='A001' and Phse_Name=:n", {{"n", "豪华套系 经典套系"}}), 3);

    // A package without items still gives one row (its name empty), as the join does.
    QCOMPARE(OrderRecords::choose({"空套系"}).details.size(), 1);
}

void TestOrders::saveChecksStopInOrder_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    // The focus is stored as an int so QFETCH and QCOMPARE handle it without registering the enum.
    QTest::addColumn<int>("focus");
    using F = OrderRecords::Focus;
    // Each case breaks one field of an otherwise valid form; cases shown in 婚纱影楼 or 询问 boxes move
    // the focus nowhere.
    const QList<std::tuple<const char *, const char *, const char *, F>> cases{
        {"package pending", "请先保存套系。", "提示", F::PackageList},
        {"order number blanks", "请填写订单号。", "提示", F::OrderId},
        {"order number in use", "订单号重复，请重新输入。", "提示", F::OrderId},
        {"no details", "消费明细不能为空！，请输入。", "提示", F::Details},
        {"amount blank", "请输入套系金额，折扣，实收金额。", "提示", F::Amount},
        {"discount blank", "请输入套系金额，折扣，实收金额。", "提示", F::Amount},
        {"charged blank", "请输入套系金额，折扣，实收金额。", "提示", F::Amount},
        {"card blank", "客户卡号,登记日期于不能为空！", "婚纱影楼", F::None},
        {"registration date blank", "客户卡号,登记日期于不能为空！", "婚纱影楼", F::None},
        {"receiver blank, answered No", "接单员没有填写,系统将默认操作员为接单员!请确认", "询问", F::None},
        {"only empty detail rows", "消费明细为空，不能生成订单！", "婚纱影楼", F::None},
    };
    // One row per case per engine, named "<case>@<engine>".
    perEngine([&](const QString &engine) {
        for (const auto &[change, message, caption, focus] : cases)
            QTest::addRow("%s@%s", change, qPrintable(engine)) << engine << QString::fromUtf8(change) << QString::fromUtf8(message)
                                                              << QString::fromUtf8(caption) << int(focus);
    });
}

void TestOrders::saveChecksStopInOrder()
{
    QFETCH(QString, engine);
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(int, focus);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    // A saved order numbered USED gives "order number in use" something to clash with; the count
    // of 1 at the end shows no other order was written.
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Phse_Name) values ('USED','X','经典套系')");

    OrderForm f = form();
    QList<DetailRow> rows = details();
    bool pending = false;
    if (change == "package pending") {
        pending = true;
        f.orderId.clear(); // the pending package is told first
    } else if (change == "order number blanks")
        f.orderId = "   ";
    else if (change == "order number in use")
        f.orderId = "USED";
    else if (change == "no details")
        rows.clear();
    else if (change == "amount blank")
        f.amount = " ";
    else if (change == "discount blank")
        f.discount.clear();
    else if (change == "charged blank")
        f.charged.clear();
    else if (change == "card blank")
        f.cardId.clear();
    else if (change == "registration date blank")
        f.regDate = QDate();
    else if (change == "receiver blank, answered No") {
        // With no receiver the save asks whether the operator should stand in; answering No stops
        // it, and that question is the one message.
        f.receiver.clear();
        m_ui->answers.enqueue(UiServices::Answer::No);
    } else if (change == "only empty detail rows")
        rows = {DetailRow{}, DetailRow{}};

    // The pending flag is passed separately from the form; today serves as the opening day.
    const auto r = OrderRecords::saveNew(nullptr, f, rows, pending, QDate::currentDate());
    QVERIFY(!r.saved);
    QCOMPARE(int(r.focus), focus);
    QCOMPARE(m_ui->messages.size(), 1);
    QCOMPARE(m_ui->last().text, message);
    QCOMPARE(m_ui->last().caption, caption);
    QCOMPARE(count(db, "T_Order"), 1);
    // Nothing of order A001 or card C001 was written, and the leads are untouched.
    QCOMPARE(traces(db, "A001", "C001"), QString());
}

void TestOrders::newOrderWritesEveryRow()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    OrderForm f = form();
    // Card and lead card are both L100, so this save also deletes the two leads.
    f.cardId = "L100";
    f.leadCard = "L100";
    f.subCard = "S01";
    f.introducer = "老介绍";
    f.introducerId = "M01";
    // 50 points go to introducer M01, with sub-card S01 revoked.
    f.points = "50";
    // 3000 × 0.8 would be 2400, yet the 2500 typed below is stored.
    f.discount = "0.8";
    f.charged = "2500"; // typed by hand on a new order: accepted as typed
    f.marryDate = QDate(2026, 10, 1);
    f.groom.regionName = "西湖区";
    f.groom.regionId = regionId(db);
    f.gradeName = "VIP";
    f.gradeId = db.value("select Argd_ID from T_AreaGrade where Argd_Name='VIP'");
    QList<DetailRow> rows = details();
    rows << DetailRow{{}, {}, {}, "手写商品", "4"}; // typed in by hand: no package
    QVERIFY(OrderRecords::saveNew(nullptr, f, rows, false, QDate::currentDate()).saved);
    QVERIFY(m_ui->messages.isEmpty());

    // Columns are read by position below: 0 is Cstm_ID, through 16, Oder_Remark.
    const auto o = db.first("select Cstm_ID,Cstm_Name,Phse_Name,Oder_Money,Oder_Agio,Oder_MoneyFact,Oder_RegDate,Oder_PhyKind,"
                            "Oder_Introducer,Oder_IntroID,Oder_marrydate,Oder_Service,Oder_SalesManID,Oder_OperatorID,Oder_Sign,"
                            "Oder_ls,Oder_Remark from T_Order where Oder_ID='A001'");
    QVERIFY(o);
    // The order stores both names trimmed and joined with a comma.
    QCOMPARE(o->value(1).toString(), QStringLiteral("陈刚,林静"));
    QCOMPARE(o->value(2).toString(), QStringLiteral("豪华套系"));
    QCOMPARE(o->value(3).toDouble(), 3000.0);
    QCOMPARE(o->value(4).toDouble(), 0.8);
    QCOMPARE(o->value(5).toDouble(), 2500.0);
    QCOMPARE(DateText::toDate(o->value(6)), QDate(2026, 5, 1));
    QCOMPARE(o->value(7).toString(), QStringLiteral("婚纱照"));
    QCOMPARE(o->value(9).toString(), QStringLiteral("M01"));
    QCOMPARE(DateText::toDate(o->value(10)), QDate(2026, 10, 1));
    QCOMPARE(o->value(12).toString(), QStringLiteral("E01")); // the first employee of that name
    QCOMPARE(o->value(13).toString(), QStringLiteral("001"));
    // Oder_Sign and Oder_ls both start false.
    QVERIFY(!o->value(14).toBool());
    QVERIFY(!o->value(15).toBool());
    // The remark holds the second receiver's name.
    QCOMPARE(o->value(16).toString(), QStringLiteral("李四"));

    const QList<QSqlRecord> d = db.records("select Phse_ID,Elmt_ID,Elmt_Name,Elmt_Count,Cstm_ID from T_OrderDetails where Oder_ID='A001' order by Dtal_ID");
    // The two package lines plus the hand-typed one.
    QCOMPARE(d.size(), 3);
    const QVariant deluxe = db.value("select Phse_ID from T_PhotoSeries where Phse_Name='豪华套系'");
    QCOMPARE(d.at(0).value(1).toInt(), 10);
    QCOMPARE(d.at(1).value(3).toInt(), 2);
    // The hand-typed row takes the package listed first (the most expensive).
    QCOMPARE(d.at(2).value(0).toInt(), deluxe.toInt());
    QCOMPARE(d.at(2).value(2).toString(), QStringLiteral("手写商品"));

    const auto owed = db.first("select Cstm_Name,Chtl_Item,Chtl_Money,Chtl_Agio,Chtl_MoneyFact,Chtl_Charged,Chtl_Balance,Chtl_OperatorID,"
                               "Chtl_Sign,Chtl_saleid,Chtl_Remark,Chtl_ItemID from T_OughtChargeTotal where Oder_ID='A001'");
    QVERIFY(owed);
    QCOMPARE(owed->value(0).toString(), QStringLiteral(" 陈刚 ,林静")); // as typed
    // Owed is the charged sum, nothing is paid yet, so the balance is the full 2500.
    QCOMPARE(owed->value(4).toDouble(), 2500.0);
    QCOMPARE(owed->value(5).toDouble(), 0.0);
    QCOMPARE(owed->value(6).toDouble(), 2500.0);
    QCOMPARE(owed->value(8).toInt(), 0);
    // The sale is booked to E01, the receiver.
    QCOMPARE(owed->value(9).toString(), QStringLiteral("E01"));
    // The remark is built from the order id.
    QCOMPARE(owed->value(10).toString(), QStringLiteral("订单A001收费"));
    // The owed row has no item id.
    QVERIFY(owed->value(11).isNull());
    // A new order that is not carried over writes no receipt.
    QCOMPARE(count(db, "T_ChargeTotal"), 0);

    const QList<QSqlRecord> people = db.records("select Cstm_Name,Cstm_Sex,Cstm_Phone,Cstm_MobilePhone,Cstm_MarryDate,Cstm_Area,"
                                                "Cstm_Address,Cstm_Grade,Cstm_IntroID from T_Customer where Cstm_ID='L100' order by Psnl_ID");
    // One customer row per partner, groom first by Psnl_ID.
    QCOMPARE(people.size(), 2);
    QCOMPARE(people.at(0).value(0).toString(), QStringLiteral(" 陈刚 "));
    QCOMPARE(people.at(0).value(1).toString(), QStringLiteral("男"));
    // The area column holds the region's id and the address column its name.
    QCOMPARE(people.at(0).value(5).toInt(), regionId(db).toInt());
    QCOMPARE(people.at(0).value(6).toString(), QStringLiteral("西湖区"));
    QCOMPARE(people.at(1).value(1).toString(), QStringLiteral("女"));
    // The bride was given no region, so her area stays null.
    QVERIFY(people.at(1).value(5).isNull());
    // Wedding date, grade and introducer are checked on the bride's row.
    QCOMPARE(DateText::toDate(people.at(1).value(4)), QDate(2026, 10, 1));
    QCOMPARE(people.at(1).value(7).toInt(), f.gradeId.toInt());
    QCOMPARE(people.at(1).value(8).toString(), QStringLiteral("M01"));

    // The points are credited to the introducer with their cause.
    const auto points = db.first("select Cstm_ID,Cstm_Point,Cmpt_Cause from T_CustomerPoint");
    QVERIFY(points);
    QCOMPARE(points->value(0).toString(), QStringLiteral("M01"));
    QCOMPARE(points->value(1).toDouble(), 50.0);
    QCOMPARE(points->value(2).toString(), QStringLiteral("介绍积分"));
    // The sub-card is revoked today by the session's operator.
    const auto sub = db.first("select Revk_Flag,Revk_Date,Revk_ManID from T_SubCard where SubC_Card='S01'");
    QVERIFY(sub->value(0).toBool());
    QCOMPARE(DateText::toDate(sub->value(1)), QDate::currentDate());
    QCOMPARE(sub->value(2).toString(), QStringLiteral("001"));
    // The potential customer became a customer; other leads stay.
    QCOMPARE(count(db, "T_LatencyClient", "Cstm_id='L100'"), 0);
    // The lead under L200 stays.
    QCOMPARE(count(db, "T_LatencyClient"), 1);
}

void TestOrders::carriedOverCustomerGetsAReceipt()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    OrderForm f = form();
    f.carriedOver = true;
    // No answer is queued; the save goes on with the operator as receiver.
    f.receiver.clear(); // the question is answered Yes: the operator took it
    QVERIFY(OrderRecords::saveNew(nullptr, f, details(), false, QDate::currentDate()).saved);
    // The question about the receiver is the only message.
    QCOMPARE(m_ui->messages.size(), 1);
    QCOMPARE(m_ui->last().kind, QStringLiteral("question"));
    // A carried-over order is booked as a receipt in T_ChargeTotal instead of an owed charge.
    QCOMPARE(count(db, "T_OughtChargeTotal"), 0);
    const auto r = db.first("select Chtl_Log,Cstm_Name,Chtl_Item,Chtl_MoneyFact,Chtl_OperatorID,Chtl_OperateDate,Chtl_Date,"
                            "Chtl_TreasurerID,Chtl_Sign from T_ChargeTotal where Oder_ID='A001'");
    QVERIFY(r);
    // The receipt's log key is a timestamp in yyyyMMddHHmmss form.
    QVERIFY(QDateTime::fromString(r->value(0).toString(), "yyyyMMddHHmmss").isValid());
    QCOMPARE(r->value(2).toString(), QStringLiteral("豪华套系"));
    QCOMPARE(r->value(3).toDouble(), 3000.0);
    // The operate date is today, while the charge date is the registration date.
    QCOMPARE(DateText::toDate(r->value(5)), QDate::currentDate());
    QCOMPARE(DateText::toDate(r->value(6)), QDate(2026, 5, 1));
    QCOMPARE(r->value(7).toString(), QStringLiteral("001"));
    // With the receiver left blank, the operator is both treasurer and salesman.
    QCOMPARE(db.value("select Oder_SalesManID from T_Order").toString(), QStringLiteral("001"));
}

void TestOrders::weddingDateByShootType_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("shootType");
    QTest::addColumn<bool>("picked");
    QTest::addColumn<QString>("orderDate");    // expected Oder_marrydate, "" for none, "opened" for the opening day
    QTest::addColumn<QString>("customerDate"); // expected Cstm_MarryDate
    perEngine([](const QString &e) {
        const char *en = qPrintable(e);
        QTest::addRow("wedding, picked@%s", en) << e << "婚纱照" << true << "2026-10-01" << "2026-10-01";
        // A wedding without a picked date stores the opening day on the order and nothing on the
        // customers.
        QTest::addRow("wedding, not picked@%s", en) << e << "婚纱照" << false << "opened" << "";
        // Other shoot types store no wedding date on the order, but a picked date still goes to
        // the customers.
        QTest::addRow("portrait, picked@%s", en) << e << "艺术写真" << true << "" << "2026-10-01";
        QTest::addRow("other, picked@%s", en) << e << "其他" << true << "" << "2026-10-01";
        QTest::addRow("other, not picked@%s", en) << e << "其他" << false << "" << "";
    });
}

void TestOrders::weddingDateByShootType()
{
    QFETCH(QString, engine);
    QFETCH(QString, shootType);
    QFETCH(bool, picked);
    QFETCH(QString, orderDate);
    QFETCH(QString, customerDate);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    OrderForm f = form();
    f.shootType = shootType;
    if (picked)
        f.marryDate = QDate(2026, 10, 1);
    // The opening day is passed in rather than taken from today, so the fallback date in the
    // "opened" rows is known.
    const QDate opened(2026, 4, 20);
    QVERIFY(OrderRecords::saveNew(nullptr, f, details(), false, opened).saved);
    const QVariant stored = db.value("select Oder_marrydate from T_Order where Oder_ID='A001'");
    // "opened" stands for the opening day, formatted the same way as the stored date.
    const QString expected = orderDate == "opened" ? DateText::date(opened) : orderDate;
    // Null becomes an empty string, and stored dates are compared as formatted text so each
    // engine's date type reads the same.
    QCOMPARE(stored.isNull() ? QString() : DateText::date(DateText::toDate(stored)), expected);
    QCOMPARE(db.value("select Oder_PhyKind from T_Order").toString(), shootType);
    // One check per customer row on card C001.
    for (const QSqlRecord &c : db.records("select Cstm_MarryDate from T_Customer where Cstm_ID='C001'"))
        QCOMPARE(c.value(0).isNull() ? QString() : DateText::date(DateText::toDate(c.value(0))), customerDate);
}

void TestOrders::coupleNamesAndRepeatedCouple()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    // Both names blank: the order stands with "," and no customer row is made.
    OrderForm blank = form("B001", "C900");
    // Spaces alone count as blank once trimmed.
    blank.groom.name = "  ";
    blank.bride.name.clear();
    QVERIFY(OrderRecords::saveNew(nullptr, blank, details(), false, QDate::currentDate()).saved);
    // With both names blank, only the comma of the joined name is left.
    QCOMPARE(db.value("select Cstm_Name from T_Order where Oder_ID='B001'").toString(), QStringLiteral(","));
    QCOMPARE(count(db, "T_Customer", "Cstm_ID='C900'"), 0);

    // The same couple twice on one card: two orders, still two customers.
    QVERIFY(OrderRecords::saveNew(nullptr, form("A001"), details(), false, QDate::currentDate()).saved);
    QVERIFY(OrderRecords::saveNew(nullptr, form("A002"), details(), false, QDate::currentDate()).saved);
    QCOMPARE(count(db, "T_Order", "Cstm_ID='C001'"), 2);
    // The second save finds the same couple on the card and adds no customer rows, leaving two
    // rather than four.
    QCOMPARE(count(db, "T_Customer", "Cstm_ID='C001'"), 2);
    // Each order still gets its own owed charge.
    QCOMPARE(count(db, "T_OughtChargeTotal", "Cstm_ID='C001'"), 2);
    // An order not started from a potential customer deletes none.
    QCOMPARE(count(db, "T_LatencyClient"), 3);
}

void TestOrders::failingStepLeavesNoRowOfTheOrder_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("broken"); // a table that refuses writes, or "count" / "points" for bad values
    // Only a carried-over order writes T_ChargeTotal, so that row alone sets it.
    QTest::addColumn<bool>("carriedOver");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    const QList<std::tuple<const char *, bool, const char *, const char *>> cases{
        {"T_Order", false, "保存订单遇到意外! 请重试", "提示"},
        {"T_OrderDetails", false, "保存订单明细时数据非法,请检查后重试!", "提示"},
        {"count", false, "保存订单明细时数据非法,请检查后重试!\n第 2 行「放大照」的数量“两”不是整数。", "提示"},
        {"T_OughtChargeTotal", false, "添加收费记录时遇到异常,请重试!", "提示"},
        {"T_ChargeTotal", true, "保存老客户资料失败!", "提示"},
        {"T_SubCard", false, "更新积分时出现错误,请检查数据类型是否对应!", "提示"},
        {"T_Customer", false, "保存客户资料时数据类型不匹配!", "提示"},
        {"T_CustomerPoint", false, "添加积分失败,数据类型不匹配!", "提示"},
        {"points", false, "添加积分失败,数据类型不匹配!", "提示"},
        {"T_LatencyClient", false, "删除潜在客户时遇到意外! 请在潜在客户列表中手动删除", "删除提示"},
    };
    // One row per case per engine, named "<broken>@<engine>".
    perEngine([&](const QString &engine) {
        for (const auto &[broken, old, message, caption] : cases)
            QTest::addRow("%s@%s", broken, qPrintable(engine))
                << engine << QString::fromUtf8(broken) << old << QString::fromUtf8(message) << QString::fromUtf8(caption);
    });
}

void TestOrders::failingStepLeavesNoRowOfTheOrder()
{
    QFETCH(QString, engine);
    QFETCH(QString, broken);
    QFETCH(bool, carriedOver);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    // Lead card, sub-card, introducer and points are all set, so every step of the save runs and
    // each can be the one that fails.
    OrderForm f = form("A001", "L100");
    f.leadCard = "L100";
    f.subCard = "S01";
    f.introducerId = "M01";
    // A points value that is not a number makes the points step fail.
    f.points = broken == "points" ? "五十" : "50";
    f.carriedOver = carriedOver;
    QList<DetailRow> rows = details();
    if (broken == "count")
        rows.last().count = "两";
    // Only rows naming a table get a trigger; "count" and "points" break a value instead.
    if (broken.startsWith("T_"))
        breakTable(db, engine, broken);

    const auto r = OrderRecords::saveNew(nullptr, f, rows, false, QDate::currentDate());
    QVERIFY(!r.saved);
    QCOMPARE(m_ui->messages.size(), 1);
    QCOMPARE(m_ui->last().text, message);
    QCOMPARE(m_ui->last().caption, caption);
    // The whole save is undone: no order rows, no customer, no points, the sub-card not revoked
    // and both leads still there.
    QCOMPARE(traces(db, "A001", "L100"), QString());

    // The connection is usable afterwards: the same order saves once the fault is gone.
    if (broken == "count" || broken == "points") {
        // Rows and points are reset to good values, since these cases altered them.
        rows = details();
        f.points = "50";
        QVERIFY(OrderRecords::saveNew(nullptr, f, rows, false, QDate::currentDate()).saved);
        QCOMPARE(count(db, "T_Order"), 1);
    }
}

void TestOrders::editChecksAndWritesOnlyChanges()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    QVERIFY(OrderRecords::saveNew(nullptr, form(), details(), false, QDate::currentDate()).saved);
    auto loaded = OrderRecords::load("A001");
    QVERIFY(loaded);
    // Loading gives back the form as saved, amount included.
    QCOMPARE(loaded->form.amount, QStringLiteral("3000"));
    QCOMPARE(loaded->details.size(), 2);

    OrderForm f = loaded->form;
    f.discount = "0.9";
    f.charged = "2800"; // not 3000 × 0.9
    // Unlike a new order, an edit checks the sum: 3000 × 0.9 is 2700, not 2800.
    QVERIFY(!OrderRecords::saveEdit(nullptr, f, loaded->details, false, *loaded).saved);
    QCOMPARE(m_ui->lastText(), QStringLiteral("您的折扣与实收金额不符，请修改后保存！"));
    f.charged = "2700";
    // A single empty line is refused even though the money now agrees.
    QVERIFY(!OrderRecords::saveEdit(nullptr, f, {DetailRow{}}, false, *loaded).saved);
    QCOMPARE(m_ui->lastText(), QStringLiteral("消费明细为空，不能生成订单！"));
    // A blank amount is refused with the money message.
    f.amount.clear();
    QVERIFY(!OrderRecords::saveEdit(nullptr, f, loaded->details, false, *loaded).saved);
    QCOMPARE(m_ui->lastText(), QStringLiteral("请输入套系金额，折扣，实收金额。"));
    // None of the refused edits wrote anything; the discount is still 1.
    QCOMPARE(db.value("select Oder_Agio from T_Order").toDouble(), 1.0);

    // Another desk meanwhile changes a column this edit leaves alone: both changes stay.
    db.exec("update T_Order set Oder_Service='改过的服务' where Oder_ID='A001'");
    f.amount = "3000";
    f.marryDate = QDate(2027, 1, 1);
    QList<DetailRow> rows = loaded->details;
    // 放大照 is dropped and 加片 added in its place.
    rows.removeLast();
    rows << DetailRow{{}, {}, {}, "加片", "10"};
    QVERIFY(OrderRecords::saveEdit(nullptr, f, rows, false, *loaded).saved);
    QCOMPARE(m_ui->lastText(), QStringLiteral("修改成功"));
    const auto o = db.first("select Oder_Agio,Oder_MoneyFact,Oder_marrydate,Oder_Service from T_Order where Oder_ID='A001'");
    QCOMPARE(o->value(0).toDouble(), 0.9);
    QCOMPARE(o->value(1).toDouble(), 2700.0);
    QCOMPARE(DateText::toDate(o->value(2)), QDate(2027, 1, 1));
    // The other desk's service survives, so the edit writes only the columns it changed.
    QCOMPARE(o->value(3).toString(), QStringLiteral("改过的服务"));
    QStringList items;
    for (const QSqlRecord &r : db.records("select Elmt_Name from T_OrderDetails where Oder_ID='A001' order by Dtal_ID"))
        items << r.value(0).toString();
    QCOMPARE(items, QStringList({"相册", "加片"}));
    // The new wedding date reaches both customer rows of the card.
    QCOMPARE(count(db, "T_Customer", "Cstm_ID='C001' and Cstm_MarryDate is not null"), 2);
    // The owed charge is not touched by an edit.
    QCOMPARE(db.value("select Chtl_MoneyFact from T_OughtChargeTotal").toDouble(), 3000.0);
}

void TestOrders::editRefusedWhenAnotherDeskChangedTheOrder_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("message");
    // The house message for an order changed by another desk.
    const QString changed = QStringLiteral("该记录已被其他工作站修改，请刷新后重试！");
    const QList<std::pair<const char *, const char *>> changes{
        {"money", "update T_Order set Oder_MoneyFact=1 where Oder_ID='A001'"},
        {"packages", "update T_Order set Phse_Name='经典套系' where Oder_ID='A001'"},
        {"wedding date", "update T_Order set Oder_marrydate='2030-01-01' where Oder_ID='A001'"},
        {"receiver", "update T_Order set Oder_SalesManID='E02' where Oder_ID='A001'"},
        // The detail lines are part of what the edit read.
        {"a line's count", "update T_OrderDetails set Elmt_Count=5 where Oder_ID='A001' and Elmt_Name='相册'"},
        {"a line added", "insert into T_OrderDetails (Oder_ID,Cstm_ID,Elmt_Name,Elmt_Count) values ('A001','C001','摆台',1)"},
        {"a line removed", "delete from T_OrderDetails where Oder_ID='A001' and Elmt_Name='放大照'"},
    };
    perEngine([&](const QString &e) {
        for (const auto &[name, sql] : changes)
            QTest::addRow("%s@%s", name, qPrintable(e)) << e << QString::fromUtf8(sql) << changed;
        // A deleted order gets its own message.
        QTest::addRow("deleted@%s", qPrintable(e)) << e << "delete from T_Order where Oder_ID='A001'"
                                                    << "该记录已被其他工作站删除，请刷新后重试！";
    });
}

// Another desk saved a change to the order after this desk loaded it: the
// edit is refused with the house message, as every window says it, and
// nothing of it is written; the other desk's change stays.
void TestOrders::editRefusedWhenAnotherDeskChangedTheOrder()
{
    QFETCH(QString, engine);
    QFETCH(QString, meanwhile);
    QFETCH(QString, message);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    QVERIFY(OrderRecords::saveNew(nullptr, form(), details(), false, QDate::currentDate()).saved);
    const auto loaded = OrderRecords::load("A001");
    // Every line of the database in id order, so an added or lost line shows whichever order it
    // belongs to.
    auto lines = [&] {
        QStringList out;
        for (const QSqlRecord &r : db.records("select Elmt_Name,Elmt_Count from T_OrderDetails order by Dtal_ID"))
            out << r.value(0).toString() + "x" + r.value(1).toString();
        return out;
    };
    {
        // The change is made through OtherDesk inside its own block, which ends before this desk
        // saves.
        OtherDesk other;
        other.exec(meanwhile);
    }
    // Taken after the other desk's change, so the comparison shows only what this edit might have
    // written.
    const QStringList linesBefore = lines();
    OrderForm f = loaded->form;
    f.discount = "0.5";
    f.charged = "1500";
    QList<DetailRow> rows = loaded->details;
    // The edit changes both the money and the lines, so a write of either would show.
    rows << DetailRow{{}, {}, {}, "新", "1"};
    QVERIFY(!OrderRecords::saveEdit(nullptr, f, rows, false, *loaded).saved);
    QCOMPARE(m_ui->messages.size(), 1);
    // Shown as information with the 提示 caption.
    QCOMPARE(m_ui->last().kind, QStringLiteral("information"));
    QCOMPARE(m_ui->last().caption, QStringLiteral("提示"));
    QCOMPARE(m_ui->lastText(), message);
    QCOMPARE(lines(), linesBefore); // nothing of the edit written
    // The discount of 0.5 reached no order.
    QCOMPARE(count(db, "T_Order", "Oder_Agio=0.5"), 0);

    // Loaded again, the same edit saves over the other desk's change.
    if (const auto again = OrderRecords::load("A001")) {
        // For the deleted case nothing loads and this block is skipped.
        f = again->form;
        f.discount = "0.5";
        // The charged sum is computed to agree, e.g. 3000 × 0.5 gives 1500.
        f.charged = OrderRecords::chargedFor(f.amount, f.discount);
        QVERIFY(OrderRecords::saveEdit(nullptr, f, again->details, false, *again).saved);
        QCOMPARE(m_ui->lastText(), QStringLiteral("修改成功"));
        // This edit keeps the loaded lines, so they stay as the other desk left them.
        QCOMPARE(lines(), linesBefore);
    }
}

// Two desks load the same order; the first saves its change of a line, the
// second then saves its own older edit: refused, the first desk's change
// stays and no line is there twice. An edit that leaves the lines alone
// does not write them again.
void TestOrders::detailLinesOfAnEditAreNotLost()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    QVERIFY(OrderRecords::saveNew(nullptr, form(), details(), false, QDate::currentDate()).saved);
    // Both desks load the same state of the order.
    const auto deskA = OrderRecords::load("A001");
    const auto deskB = OrderRecords::load("A001");
    // The id of the first line before any edit.
    const QVariant firstLine = db.value("select min(Dtal_ID) from T_OrderDetails");

    // A: 相册 1 -> 5.
    QList<DetailRow> rowsA = deskA->details;
    // The first line is 相册.
    rowsA[0].count = "5";
    QVERIFY(OrderRecords::saveEdit(nullptr, deskA->form, rowsA, false, *deskA).saved);
    QCOMPARE(m_ui->lastText(), QStringLiteral("修改成功"));

    // B: adds 摆台 to the lines it read.
    QList<DetailRow> rowsB = deskB->details;
    rowsB << DetailRow{{}, {}, {}, "摆台", "1"};
    // B's lines were read before A's save, so B is refused.
    QVERIFY(!OrderRecords::saveEdit(nullptr, deskB->form, rowsB, false, *deskB).saved);
    QCOMPARE(m_ui->lastText(), QStringLiteral("该记录已被其他工作站修改，请刷新后重试！"));
    QStringList lines;
    for (const QSqlRecord &r : db.records("select Elmt_Name,Elmt_Count from T_OrderDetails where Oder_ID='A001' order by Dtal_ID"))
        lines << r.value(0).toString() + "x" + r.value(1).toString();
    // A's count stands and no line is there twice.
    QCOMPARE(lines, QStringList({"相册x5", "放大照x2"}));

    // An edit of the money alone keeps the lines' rows as they are.
    const auto again = OrderRecords::load("A001");
    const QVariant keptLine = db.value("select min(Dtal_ID) from T_OrderDetails");
    // A's save wrote the lines anew, so the first line's id changed.
    QVERIFY(keptLine != firstLine);
    OrderForm f = again->form;
    f.discount = "0.9";
    f.charged = "2700";
    QVERIFY(OrderRecords::saveEdit(nullptr, f, again->details, false, *again).saved);
    // A money-only edit leaves the line rows and their ids alone.
    QCOMPARE(db.value("select min(Dtal_ID) from T_OrderDetails"), keptLine);
    QCOMPARE(count(db, "T_OrderDetails"), 2);
}

// A deletion that finds the order gone says so and deletes nothing.
void TestOrders::deletingADeletedOrderIsTold()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    QVERIFY(OrderRecords::saveNew(nullptr, form(), details(), false, QDate::currentDate()).saved);
    // The first removal finds the order and deletes it.
    OrderRecords::remove("A001");
    QCOMPARE(count(db, "T_Order"), 0);
    try {
        // The second must throw rather than report success.
        OrderRecords::remove("A001");
        QFAIL("a second deletion of the same order passed as done");
    } catch (const RowConflict &e) {
        // The conflict is reported as a deletion, with the house message.
        QCOMPARE(e.kind(), RowConflict::Deleted);
        QCOMPARE(e.message(), QStringLiteral("该记录已被其他工作站删除，请刷新后重试！"));
    }
}

// A package item stored without a quantity is one of it; a package with no
// items at all makes an order of one line without item or quantity; a
// quantity typed that is no whole number is refused naming its line, on a
// new order and on an edit, before anything is written.
void TestOrders::blankQuantities()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    db.exec("insert into T_PhotoSeries (Phse_Name,Phse_Price,Phse_Service) values ('未数套系',500,'')");
    // An item stored with a null quantity.
    db.exec("insert into T_PhSMembers (Phse_ID,Phdt_ID,Phdt_Name,Phdt_MembersCut) "
            "select Phse_ID,0,'相框',null from T_PhotoSeries where Phse_Name='未数套系'");

    OrderForm f = form("B1", "C1");
    f.packages = "未数套系";
    QVERIFY(OrderRecords::saveNew(nullptr, f, OrderRecords::choose({"未数套系"}).details, false, QDate::currentDate()).saved);
    // A null quantity is saved as 1.
    QCOMPARE(db.value("select Elmt_Count from T_OrderDetails where Oder_ID='B1' and Elmt_Name='相框'").toInt(), 1);

    f = form("B2", "C2");
    f.packages = "空套系";
    QVERIFY(OrderRecords::saveNew(nullptr, f, OrderRecords::choose({"空套系"}).details, false, QDate::currentDate()).saved);
    QCOMPARE(count(db, "T_OrderDetails", "Oder_ID='B2'"), 1);
    // An empty package gives one line with a package id but no quantity.
    QCOMPARE(count(db, "T_OrderDetails", "Oder_ID='B2' and Elmt_Count is null and Phse_ID is not null"), 1);
    // ... and the loaded order edits and saves as it is.
    const auto loaded = OrderRecords::load("B2");
    OrderForm edit = loaded->form;
    edit.discount = "0.5";
    edit.charged = "1500";
    // That loaded order saves again with its quantity still null.
    QVERIFY(OrderRecords::saveEdit(nullptr, edit, loaded->details, false, *loaded).saved);

    // Cleared so the next message checked is the refusal.
    m_ui->messages.clear();
    QList<DetailRow> rows = details();
    rows[0].count = "1本";
    const auto r = OrderRecords::saveNew(nullptr, form("B3", "C3"), rows, false, QDate::currentDate());
    QVERIFY(!r.saved);
    QCOMPARE(r.focus, OrderRecords::Focus::Details);
    QCOMPARE(m_ui->lastText(), QStringLiteral("保存订单明细时数据非法,请检查后重试!\n第 1 行「相册」的数量“1本”不是整数。"));
    // The refusal comes before any write, so order B3 does not exist.
    QCOMPARE(count(db, "T_Order", "Oder_ID='B3'"), 0);

    const auto b1 = OrderRecords::load("B1");
    rows = b1->details;
    rows << DetailRow{{}, {}, {}, "摆台", "二"};
    QVERIFY(!OrderRecords::saveEdit(nullptr, b1->form, rows, false, *b1).saved);
    QCOMPARE(m_ui->lastText(), QStringLiteral("保存订单明细时数据非法,请检查后重试!\n第 2 行「摆台」的数量“二”不是整数。"));
    // The refused edit leaves B1 with its single line.
    QCOMPARE(count(db, "T_OrderDetails", "Oder_ID='B1'"), 1);
}

void TestOrders::deleteRemovesTheOrderEverywhere()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    OrderForm f = form();
    f.introducerId = "M01";
    // The introducer gets 5 points, to show that deletion leaves them.
    f.points = "5";
    QVERIFY(OrderRecords::saveNew(nullptr, f, details(), false, QDate::currentDate()).saved);
    QVERIFY(OrderRecords::saveNew(nullptr, form("A002"), details(), false, QDate::currentDate()).saved);
    // Rows in other tables tied to A001 that the deletion must also remove.
    db.exec("insert into T_ImportPhoto (Oder_ID) values ('A001')");
    db.exec("insert into T_RemindData (Oder_ID,Rmdt_Action) values ('A001','拍照')");
    db.exec("insert into T_ChargeTotal (Oder_ID,Chtl_Item) values ('A001','定金')");
    OrderRecords::remove("A001");
    for (const char *t : {"T_ImportPhoto", "T_OughtChargeTotal", "T_ChargeTotal", "T_RemindData", "T_OrderDetails", "T_Order"})
        QCOMPARE(count(db, QString::fromLatin1(t), "Oder_ID='A001'"), 0);
    // Only A002 remains.
    QCOMPARE(count(db, "T_Order"), 1);
    // The customers outlive the order.
    QCOMPARE(count(db, "T_Customer", "Cstm_ID='C001'"), 2);
    // The point row stays too.
    QCOMPARE(count(db, "T_CustomerPoint"), 1);

    // A failing deletion takes none of the six with it.
    breakTable(db, engine, "T_Order");
    // The trigger on T_Order makes the removal throw DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, OrderRecords::remove("A002"));
    // A002's lines and owed charge are intact, so the earlier deletes of that removal were undone
    // as well.
    QCOMPARE(count(db, "T_OrderDetails", "Oder_ID='A002'"), 2);
    QCOMPARE(count(db, "T_OughtChargeTotal", "Oder_ID='A002'"), 1);
}

void TestOrders::orderListFilters_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("found");
    // Marks a filter left unset, kept apart from an empty value.
    const QString none = QStringLiteral("<off>");
    perEngine([&](const QString &e) {
        const char *en = qPrintable(e);
        // B001, whose package name is an empty string, is listed; only N001, with no package name
        // at all, is left out.
        QTest::addRow("no filter: every order with packages@%s", en) << e << none << none << none << QStringList{"A001", "A002", "B001"};
        QTest::addRow("card@%s", en) << e << "C001" << none << none << QStringList{"A001", "A002"};
        // A card matches only as a whole, so C00 finds nothing.
        QTest::addRow("card is exact@%s", en) << e << "C00" << none << none << QStringList{};
        // The name matches the whole joined name of the couple.
        QTest::addRow("name@%s", en) << e << none << "王五,赵六" << none << QStringList{"B001"};
        QTest::addRow("order@%s", en) << e << none << none << "A002" << QStringList{"A002"};
        // Both filters must hold, so no order matches.
        QTest::addRow("card and order@%s", en) << e << "C001" << none << "B001" << QStringList{};
        // A quote in a value matches nothing and raises no error.
        QTest::addRow("quote in a value@%s", en) << e << "C'1" << none << none << QStringList{};
    });
}

void TestOrders::orderListFilters()
{
    QFETCH(QString, engine);
    QFETCH(QString, card);
    QFETCH(QString, name);
    QFETCH(QString, order);
    QFETCH(QStringList, found);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    for (const char *id : {"A001", "A002"})
        db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Phse_Name) values (:o,'C001','陈刚,林静','豪华套系')", {{"o", id}});
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Phse_Name) values ('B001','C002','王五,赵六','')");
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name) values ('N001','C001','陈刚,林静')"); // no package name: never listed
    OrderRecords::OrderFilter f;
    if (card != "<off>")
        f.cardId = card;
    if (name != "<off>")
        f.customerName = name;
    if (order != "<off>")
        f.orderId = order;
    PagedQueryModel model;
    OrderRecords::searchOrders(model, f);
    QStringList ids;
    for (int r = 0; r < model.rowCount(); ++r)
        ids << model.record(r).value(QStringLiteral("订单号")).toString();
    // Sorted because the model's row order is not under test here.
    ids.sort();
    QCOMPARE(ids, found);
    // The second column's header is the card heading.
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("客户卡号"));
}

void TestOrders::loadingOrders()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    // R1 has a blank name, a 0.85 discount and receiver E02.
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Phse_Name,Oder_Money,Oder_Agio,Oder_MoneyFact,Oder_RegDate,Oder_SalesManID,"
            "Oder_Introducer) values ('R1','BR','',:p,1000,0.85,850,'2026-03-04','E02','老介绍')",
            {{"p", "经典套系"}});
    // Only the bride has a customer row, and it carries the region's id.
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_MobilePhone,Cstm_Area) values ('BR','只有新娘','女','139',:a)",
            {{"a", regionId(db)}});
    db.exec("insert into T_OrderDetails (Oder_ID,Cstm_ID,Phse_ID,Phse_Name,Elmt_Name,Elmt_Count) values ('R1','BR',2,'经典套系','摆台',3)");
    const auto l = OrderRecords::load("R1");
    QVERIFY(l);
    // The order's customers exist, so the load reports them complete.
    QVERIFY(l->customersComplete);
    QCOMPARE(l->form.bride.name, QStringLiteral("只有新娘"));
    QCOMPARE(l->form.bride.regionName, QStringLiteral("西湖区"));
    // No groom row, so the groom's name is empty.
    QCOMPARE(l->form.groom.name, QString());
    // The receiver's id E02 is turned back into 李四.
    QCOMPARE(l->receiverName, QStringLiteral("李四"));
    QCOMPARE(l->form.discount, QStringLiteral("0.85"));
    QCOMPARE(l->form.charged, QStringLiteral("850"));
    QCOMPARE(l->form.regDate, QDate(2026, 3, 4));
    // A wedding date that was never stored loads as a null date.
    QVERIFY(l->form.marryDate.isNull());
    QCOMPARE(l->details.size(), 1);
    QCOMPARE(l->details.first().count, QStringLiteral("3"));
    // An unknown order loads as nothing.
    QVERIFY(!OrderRecords::load("NOPE"));

    db.exec("delete from T_Customer where Cstm_ID='BR'");
    // Without any customer row the order still loads but is marked incomplete.
    QVERIFY(!OrderRecords::load("R1")->customersComplete);
}

void TestOrders::introducerSearch_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    perEngine([](const QString &e) {
        const char *en = qPrintable(e);
        QTest::addRow("empty text lists everyone@%s", en)
            << e << "" << QStringList{"M01", "P01", "P02", "W1", "W2", "W3", "W4"};
        QTest::addRow("part of a name@%s", en) << e << "介绍" << QStringList{"M01"};
        QTest::addRow("employer@%s", en) << e << "影业" << QStringList{"M01"};
        QTest::addRow("card number@%s", en) << e << "P0" << QStringList{"P01", "P02"};
        QTest::addRow("no match@%s", en) << e << "无此人" << QStringList{};
        // The name is stored with its quote doubled in the SQL and is found by the quote as typed.
        QTest::addRow("quote@%s", en) << e << "O'B" << QStringList{"P02"};
        // What is typed is looked for as it stands: wildcards and escape
        // characters included.
        QTest::addRow("percent sign@%s", en) << e << "%" << QStringList{"W1"};
        QTest::addRow("digit and percent sign@%s", en) << e << "0%" << QStringList{"W1"};
        QTest::addRow("underscore@%s", en) << e << "_" << QStringList{"W2"};
        QTest::addRow("letter and underscore@%s", en) << e << "A_" << QStringList{"W2"};
        QTest::addRow("exclamation mark@%s", en) << e << "!" << QStringList{"W3"};
        QTest::addRow("backslash@%s", en) << e << "\\" << QStringList{"W4"};
        // No name holds a backslash followed by a percent sign, so nothing is found.
        QTest::addRow("backslash and percent sign@%s", en) << e << "\\%" << QStringList{};
    });
}

void TestOrders::introducerSearch()
{
    QFETCH(QString, engine);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex) values ('P01','周一','男')");
    // P02 has a null employer and is still found by name or card.
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_Employer) values ('P02','O''Brien','女',null)");
    // Bound values store the backslash and the percent sign as they are.
    for (auto [card, name] : {std::pair{"W1", "满意100%"}, {"W2", "A_B"}, {"W3", "好!"}, {"W4", "E\\F"}})
        db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex) values (:c,:n,'男')", {{"c", card}, {"n", name}});
    PagedQueryModel model;
    OrderRecords::searchIntroducers(model, text);
    QStringList cards;
    for (int r = 0; r < model.rowCount(); ++r)
        cards << model.record(r).value(QStringLiteral("客户编号")).toString();
    QCOMPARE(cards, found);
    // The third column's header is the employer heading.
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("工作单位"));
}

void TestOrders::subCardNamesTheIntroducer()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    // The sub-card gives the introducer's name and card.
    QCOMPARE(OrderRecords::introducerForSubCard("S01"), qMakePair(QStringLiteral("老介绍"), QStringLiteral("M01")));
    // An unknown sub-card gives two empty strings.
    QCOMPARE(OrderRecords::introducerForSubCard("S99"), qMakePair(QString(), QString()));
    // The quoted text is looked up as a value and finds nothing.
    QCOMPARE(OrderRecords::introducerForSubCard("S01' or '1'='1"), qMakePair(QString(), QString()));
}

QTEST_MAIN(TestOrders)
#include "tst_orders.moc"
