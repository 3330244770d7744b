// The customer workspace on a real database of each engine, driven offscreen:
// side docks of the selected customer, the pop-up menus, the swipe box and
// what the workspace publishes to the rest of the program.
#include "CustomerWorkspace.h"
#include "Database.h"
#include "LookupLists.h"
#include "RecordingUiServices.h"
#include "Session.h"
#include "SystemMessage.h"
#include "TFrmCustomEdit.h"
#include "TestDb.h"
#include "DateText.h"
#include "WindowRegistry.h"

#include <QDockWidget>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Three persons: the couple 1001 (the bride without a mobile) and O'Brien on card 12'3.
void fixture(Database &db)
{
    // Region and grade rows are inserted first; insert returns the generated key named by its last
    // argument, which is then bound into 王伟's Cstm_Area and Cstm_Grade.
    const qint64 region = db.insert("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('城东区',4)", {}, "Kind_ID");
    const qint64 grade = db.insert("insert into T_AreaGrade (Argd_Name,Argd_Start,Argd_End) values ('金卡',0,9999)", {}, "Argd_ID");
    // Employee 001 is the operator set in init, and the name 周经理 is expected wherever that id is
    // shown by name.
    db.exec("insert into T_Employee (Empe_ID,Empe_Name) values ('001','周经理')");
    const QString person = "insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_MobilePhone,Cstm_EMail,Cstm_Area,Cstm_Grade) "
                           "values (:c,:n,:s,:m,:e,:a,:g)";
    db.exec(person, {{"c", "1001"}, {"n", "王伟"}, {"s", "男"}, {"m", "13800000001"}, {"e", "ww@example.com"}, {"a", region}, {"g", grade}});
    // 李芳 shares card 1001 with 王伟. Her mobile, region and grade are null and her e-mail is empty,
    // which the SMS, grade and mail checks below rely on.
    db.exec(person, {{"c", "1001"}, {"n", "李芳"}, {"s", "女"}, {"m", QVariant()}, {"e", ""}, {"a", QVariant()}, {"g", QVariant()}});
    // The card and name contain a quote, so every query on this customer tests that values are
    // quoted or bound correctly.
    db.exec(person, {{"c", "12'3"}, {"n", "O'Brien"}, {"s", "男"}, {"m", "13900000003"}, {"e", ""}, {"a", QVariant()}, {"g", QVariant()}});
    // Two leads with different dates, both with salesman 001; Q1 and Q2 are the ones the lead
    // tests select and delete.
    db.exec("insert into T_LatencyClient (Cstm_id,Cstm_name,Cstm_sex,Oder_salesmanid,Cstm_date) values ('Q1','张三','男','001',:d)",
            {{"d", QDate(2026, 1, 5)}});
    db.exec("insert into T_LatencyClient (Cstm_id,Cstm_name,Cstm_sex,Oder_salesmanid,Cstm_date) values ('Q2','李四','女','001',:d)",
            {{"d", QDate(2026, 1, 6)}});
}


} // namespace

// Every test runs once per engine row from TestDb::addEngineRows, or from its own data rows that
// list both engines.
class TestWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    // Runs once after all tests and closes the database connection that each test's openFresh
    // reused.
    void cleanupTestCase() { Database::close(); }

    void opensAndPublishesTheCurrentCustomer_data() { TestDb::addEngineRows(); }
    void opensAndPublishesTheCurrentCustomer();
    void pointsOfACustomerWithoutPointsSumToZero_data() { TestDb::addEngineRows(); }
    void pointsOfACustomerWithoutPointsSumToZero();
    void smsOfACustomerWithoutMobileShowsEmptyNumberMessages_data() { TestDb::addEngineRows(); }
    void smsOfACustomerWithoutMobileShowsEmptyNumberMessages();
    void sideDocksLoadForTheQuotedCard_data();
    void sideDocksLoadForTheQuotedCard();
    void orderListShowsTheDepositTaken_data() { TestDb::addEngineRows(); }
    void orderListShowsTheDepositTaken();
    void onlyOneSideDockAndChangingCustomerHidesIt_data() { TestDb::addEngineRows(); }
    void onlyOneSideDockAndChangingCustomerHidesIt();
    void publishedRowsAndRefreshKeepingThem_data() { TestDb::addEngineRows(); }
    void publishedRowsAndRefreshKeepingThem();
    void smsRecipientsInSelectionOrder_data() { TestDb::addEngineRows(); }
    void smsRecipientsInSelectionOrder();
    void closingTheCustomerDockIsRefusedAndClosesTheSite_data() { TestDb::addEngineRows(); }
    void closingTheCustomerDockIsRefusedAndClosesTheSite();
    void deleteAsksFirst_data() { TestDb::addEngineRows(); }
    void deleteAsksFirst();
    void swipeFiltersAndOpensTheEditWindow_data() { TestDb::addEngineRows(); }
    void swipeFiltersAndOpensTheEditWindow();
    void addOpensANewRecordReadyToType_data() { TestDb::addEngineRows(); }
    void addOpensANewRecordReadyToType();
    void printShowsThePreviewWithTheTitle_data() { TestDb::addEngineRows(); }
    void printShowsThePreviewWithTheTitle();
    void subCardsAndPointsAreIssuedAndSaved_data() { TestDb::addEngineRows(); }
    void subCardsAndPointsAreIssuedAndSaved();
    void scheduleEditNeedsAGrade_data() { TestDb::addEngineRows(); }
    void scheduleEditNeedsAGrade();
    void exportAndMail_data() { TestDb::addEngineRows(); }
    void exportAndMail();
    void leadDeleteAsksAndWritesAtOnce_data() { TestDb::addEngineRows(); }
    void leadDeleteAsksAndWritesAtOnce();
    void groomIsListedBeforeBride_data() { TestDb::addEngineRows(); }
    void groomIsListedBeforeBride();
    void dockCellsTakeTheirColumnsType_data();
    void dockCellsTakeTheirColumnsType();
    void refreshKeepsTheCurrentRows_data() { TestDb::addEngineRows(); }
    void refreshKeepsTheCurrentRows();

private:
    // Builds a fresh database for the current engine row, fills it, loads the lookup lists, then
    // opens the workspace and records which list row holds each person.
    Database &open();
    RecordingUiServices *m_ui = nullptr;
    CustomerWorkspace *m_ws = nullptr;
    // Collects "command=hint" strings that the workspace posts through the window registry, in the
    // order they were sent.
    QStringList m_hints;
    // Rows of the three persons in the list.
    int m_wang = -1, m_li = -1, m_obrien = -1;
};

Database &TestWorkspace::open()
{
    QFETCH(QString, engine);
    Database &db = TestDb::openFresh(engine);
    fixture(db);
    // The lookup lists are cleared and reloaded before the workspace opens, so region and grade
    // ids resolve against this database and not a previous engine's.
    LookupLists::instance().clear();
    LookupLists::instance().load(db);
    m_ws = new CustomerWorkspace;
    m_ws->resize(900, 600);
    m_ws->show();
    // The workspace is shown before openWorkspace, since the docks and grids are tested as visible
    // widgets offscreen.
    m_ws->openWorkspace();
    // List order comes from the workspace's own sort, so rows are found by name. Any name other
    // than 王伟 or 李芳 is stored as O'Brien's row.
    for (int r = 0; r < m_ws->customers().loadedRows(); ++r) {
        const QString name = m_ws->customers().record(r).value("客户姓名").toString();
        (name == "王伟" ? m_wang : name == "李芳" ? m_li : m_obrien) = r;
    }
    return db;
}

void TestWorkspace::init()
{
    m_ui = new RecordingUiServices;
    // New sub-card and points rows are expected to carry this operator id (001).
    Session::current().operatorId = QStringLiteral("001");
    m_hints.clear();
    // Replaces the registry's hint hook for each test; the hook captures this test object.
    WindowRegistry::workspace().setCommandHint = [this](const QString &command, const QString &hint) {
        m_hints << command + QLatin1Char('=') + hint;
    };
}

void TestWorkspace::cleanup()
{
    // The workspace is deleted before the message recorder it may still report to.
    delete m_ws;
    m_ws = nullptr;
    delete m_ui;
    m_ui = nullptr;
    CustomerWorkspace::setDialogRunner({});
    // Clears openers and hooks that tests registered with lambdas capturing their locals.
    WindowRegistry::clear();
}

void TestWorkspace::opensAndPublishesTheCurrentCustomer()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open();
    QVERIFY(WindowRegistry::workspace().customerDockOpen);
    QCOMPARE(m_ws->customers().loadedRows(), 3);
    QAbstractItemModel *grid = m_ws->customerGrid()->model();
    // Column 1 is headed 客户卡号 and column 5 客户区域; other tests select rows through column 1.
    QCOMPARE(grid->headerData(1, Qt::Horizontal).toString(), QStringLiteral("客户卡号"));
    QCOMPARE(grid->headerData(5, Qt::Horizontal).toString(), QStringLiteral("客户区域"));
    // Region and grade shown by name.
    QCOMPARE(grid->index(m_wang, 5).data().toString(), QStringLiteral("城东区"));
    // The grade column's position is looked up by caption, and the grade id is shown by its name.
    QCOMPARE(grid->index(m_wang, CustomerList::columnIndex("客户等级")).data().toString(), QStringLiteral("金卡"));

    // Making a row current publishes it to the registry, so other windows read O'Brien, with the
    // quoted card intact, as the current customer.
    m_ws->customerGrid()->setCurrentIndex(grid->index(m_obrien, 1));
    const QSqlRecord current = WindowRegistry::workspace().currentCustomer();
    QCOMPARE(current.value("客户卡号").toString(), QStringLiteral("12'3"));
    QCOMPARE(current.value("客户姓名").toString(), QStringLiteral("O'Brien"));
    // With no order selected, the 预约订单 command's hint asks the user to choose a customer.
    QVERIFY(m_hints.contains(QStringLiteral("预约订单=请选择客户")));
    QVERIFY(WindowRegistry::workspace().customerTabCurrent());
}

void TestWorkspace::pointsOfACustomerWithoutPointsSumToZero()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = open();
    // The doubled quote in the SQL text stores the card 12'3, so the points belong to O'Brien and
    // not to 王伟.
    db.exec("insert into T_CustomerPoint (Cstm_ID,Cstm_Point,Cmpt_Cause) values ('12''3',500,'介绍积分')");
    m_ws->customerGrid()->setCurrentIndex(m_ws->customerGrid()->model()->index(m_wang, 1));
    QVERIFY(m_ws->showSideDock(SideDocks::Kind::Points));
    SideDockPanel *dock = m_ws->sideDock(SideDocks::Kind::Points);
    QVERIFY(!dock->isHidden());
    // 王伟 has no points row, so the dock is empty, the sum is 0.0 and the footer prints the total
    // as "0", not "0.00".
    QCOMPARE(dock->model().rowCount(), 0);
    QCOMPARE(dock->model().sum("客户积分"), 0.0);
    QCOMPARE(dock->footer()->text(), QStringLiteral("客户积分合计: 0"));
}

void TestWorkspace::smsOfACustomerWithoutMobileShowsEmptyNumberMessages()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = open();
    // Three messages: two with an empty number (states "0" and "2") and one to 王伟's mobile.
    const QString sms = "insert into sms (Telephone,SmsMatter,State) values (:t,:m,:s)";
    db.exec(sms, {{"t", ""}, {"m", "queued to nobody"}, {"s", "0"}});
    db.exec(sms, {{"t", ""}, {"m", "received from nobody"}, {"s", "2"}});
    db.exec(sms, {{"t", "13800000001"}, {"m", "to 王伟"}, {"s", "1"}});
    // 李芳 has a null mobile. Her dock is expected to show only the queued message with an empty
    // number, not the state "2" one or 王伟's.
    m_ws->customerGrid()->setCurrentIndex(m_ws->customerGrid()->model()->index(m_li, 1));
    QVERIFY(m_ws->showSideDock(SideDocks::Kind::Sms));
    RecordGridModel &model = m_ws->sideDock(SideDocks::Kind::Sms)->model();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.value(0, "内容").toString(), QStringLiteral("queued to nobody"));
}

void TestWorkspace::sideDocksLoadForTheQuotedCard_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("expected");
    // The data has more columns than the engine rows, so both engines are listed here and each
    // dock kind gets a row per engine.
    for (const QString engine : {"sqlite", "postgres"}) {
        auto row = [&](const char *name, SideDocks::Kind kind, int rows, const char *caption, const char *expected) {
            QTest::newRow(qPrintable(engine + ": " + name)) << engine << int(kind) << rows << caption << QString::fromUtf8(expected);
        };
        // Only D1 belongs to 12'3; its salesman id 001 is shown by name.
        row("orders", SideDocks::Kind::Orders, 1, "接单员编号", "周经理");
        // D1 has two schedule entries; D2's entry belongs to card 1001.
        row("schedule", SideDocks::Kind::Schedule, 2, "服务人员", "周经理");
        row("sub-cards", SideDocks::Kind::SubCards, 1, "子卡编号", "S'1");
        // The two receipts of 12'3, whose money columns the footer totals.
        row("charges", SideDocks::Kind::Charges, 2, "收费项目名称", "定金");
        row("points", SideDocks::Kind::Points, 1, "加分原因", "介绍积分");
        // Only the state "0" message is expected in the queue dock; the state "1" one is left out.
        row("queue", SideDocks::Kind::SmsQueue, 1, "短信内容", "queued");
    }
}

void TestWorkspace::sideDocksLoadForTheQuotedCard()
{
    QFETCH(QString, engine);
    QFETCH(int, kind);
    QFETCH(int, rows);
    QFETCH(QString, caption);
    QFETCH(QString, expected);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = open();
    // Orders, schedule entries, sub-cards, receipts and points are written for both O'Brien and
    // card 1001, so each dock also shows that it keeps only the selected customer's rows.
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Oder_SalesManID,Oder_Money) values ('D1','12''3','O''Brien','001',5000)");
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name) values ('D2','1001','王伟')");
    db.exec("insert into T_RemindData (Oder_ID,Rmdt_Action,Rmdt_EmployeeID,Rmdt_bit) values ('D1','拍照(内景)','001',false)");
    db.exec("insert into T_RemindData (Oder_ID,Rmdt_Action,Rmdt_EmployeeID,Rmdt_bit) values ('D1','取片','001',true)");
    db.exec("insert into T_RemindData (Oder_ID,Rmdt_Action,Rmdt_bit) values ('D2','取片',false)");
    db.exec("insert into T_SubCard (Pant_Card,SubC_Card,Revk_Flag) values ('12''3','S''1',false)");
    db.exec("insert into T_SubCard (Pant_Card,SubC_Card,Revk_Flag) values ('1001','S2',false)");
    db.exec("insert into T_ChargeTotal (Cstm_ID,Chtl_Item,Chtl_Money,Chtl_MoneyFact) values ('12''3','定金',1000,800.5)");
    db.exec("insert into T_ChargeTotal (Cstm_ID,Chtl_Item,Chtl_Money,Chtl_MoneyFact) values ('12''3','套系',4000,4000)");
    db.exec("insert into T_CustomerPoint (Cstm_ID,Cstm_Point,Cmpt_Cause) values ('12''3',300,'介绍积分')");
    db.exec("insert into sms (Telephone,SmsMatter,State) values ('1','queued','0')");
    db.exec("insert into sms (Telephone,SmsMatter,State) values ('1','sent','1')");

    m_ws->customerGrid()->setCurrentIndex(m_ws->customerGrid()->model()->index(m_obrien, 1));
    // The second argument is the dock title; only the schedule dock's title is checked elsewhere.
    QVERIFY(m_ws->showSideDock(SideDocks::Kind(kind), "摄控安排"));
    SideDockPanel *dock = m_ws->sideDock(SideDocks::Kind(kind));
    QCOMPARE(dock->model().rowCount(), rows);
    const int col = dock->model().columnOf(caption);
    QVERIFY(col >= 0);
    QCOMPARE(dock->model().index(0, col).data().toString(), expected);
    if (SideDocks::Kind(kind) == SideDocks::Kind::Charges) {
        // Totals of both money columns: 1000 + 4000 = 5000 due and 800.5 + 4000 = 4800.5 received,
        // each printed without trailing zeros.
        QCOMPARE(dock->footer()->text(), QStringLiteral("应收金额合计: 5000    实收金额合计: 4800.5"));
        // The operator column is expected four columns to the right of 收费项目名称.
        QCOMPARE(dock->model().headerData(col + 4, Qt::Horizontal).toString(), QStringLiteral("操作员"));
    }
    // The order dock shows its Oder_Sign column under the heading 完成否.
    if (SideDocks::Kind(kind) == SideDocks::Kind::Orders)
        QCOMPARE(dock->model().headerData(dock->model().columnOf("Oder_Sign"), Qt::Horizontal).toString(), QStringLiteral("完成否"));
}

void TestWorkspace::orderListShowsTheDepositTaken()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = open();
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Oder_RegDate) values ('D1','12''3','O''Brien','2026-05-01')");
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Oder_RegDate) values ('D2','12''3','O''Brien','2026-05-02')");
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Oder_RegDate,Oder_Earnest) values ('D3','12''3','O''Brien','2026-05-03',100)");
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Oder_RegDate,Oder_Earnest) values ('D4','12''3','O''Brien','2026-05-04',800)");
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name) values ('X1','1001','王伟')");
    const QString receipt = "insert into T_ChargeTotal (Cstm_ID,Oder_ID,Chtl_Item,Chtl_MoneyFact) values (:c,:o,:i,:m)";
    // Two advance deposits on D1; a security deposit and a payment are no deposit; another card's order has its own.
    db.exec(receipt, {{"c", "12'3"}, {"o", "D1"}, {"i", "定金"}, {"m", 300}});
    db.exec(receipt, {{"c", "12'3"}, {"o", "D1"}, {"i", "定金"}, {"m", 200.5}});
    db.exec(receipt, {{"c", "12'3"}, {"o", "D1"}, {"i", "押金"}, {"m", 50}});
    db.exec(receipt, {{"c", "12'3"}, {"o", "D2"}, {"i", "全家福"}, {"m", 1000}});
    // Card 1001's order X1 has its own deposit, which must not reach O'Brien's orders.
    db.exec(receipt, {{"c", "1001"}, {"o", "X1"}, {"i", "定金"}, {"m", 999}});
    // An order whose deposit is both on the order and in a receipt counts it once.
    db.exec(receipt, {{"c", "12'3"}, {"o", "D4"}, {"i", "定金"}, {"m", 800}});

    m_ws->customerGrid()->setCurrentIndex(m_ws->customerGrid()->model()->index(m_obrien, 1));
    QVERIFY(m_ws->showSideDock(SideDocks::Kind::Orders));
    RecordGridModel &orders = m_ws->sideDock(SideDocks::Kind::Orders)->model();
    // Keyed by order id, so the comparison does not depend on the dock's row order; D2 shows an
    // empty cell rather than 0.
    QMap<QString, QString> shown;
    for (int r = 0; r < orders.rowCount(); ++r)
        shown.insert(orders.value(r, "订单号").toString(),
                     orders.index(r, orders.columnOf("定金")).data().toString());
    QCOMPARE(shown, (QMap<QString, QString>{{"D1", "500.5"}, {"D2", ""}, {"D3", "100"}, {"D4", "800"}}));
}

void TestWorkspace::onlyOneSideDockAndChangingCustomerHidesIt()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open();
    QTableView *grid = m_ws->customerGrid();
    grid->setCurrentIndex(grid->model()->index(m_wang, 1));
    // The dock title comes from the argument, so the same schedule dock can open under different
    // captions.
    QVERIFY(m_ws->showSideDock(SideDocks::Kind::Schedule, "流程进度"));
    QCOMPARE(m_ws->visibleSideDock()->windowTitle(), QStringLiteral("流程进度"));
    // Showing another dock hides the first: at most one side dock is visible at a time.
    QVERIFY(m_ws->showSideDock(SideDocks::Kind::Orders));
    QCOMPARE(m_ws->visibleSideDock(), m_ws->sideDock(SideDocks::Kind::Orders));
    int visible = 0;
    for (SideDocks::Kind k : SideDocks::all())
        visible += m_ws->sideDock(k)->isHidden() ? 0 : 1;
    QCOMPARE(visible, 1);
    // Selecting a different customer hides the side dock, so no dock keeps showing the previous
    // customer's rows.
    grid->setCurrentIndex(grid->model()->index(m_obrien, 1));
    QCOMPARE(m_ws->visibleSideDock(), nullptr);
}

// What other windows read: the current customer, lead, order and schedule
// entry; and a refresh (after another window wrote) that keeps them current.
void TestWorkspace::publishedRowsAndRefreshKeepingThem()
{
    // After each refresh the published current customer, order, schedule entry and lead must still
    // point at the same records.
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = open();
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name) values ('D1','12''3','O''Brien')");
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name) values ('D3','12''3','O''Brien')");
    db.exec("insert into T_RemindData (Oder_ID,Rmdt_Action,Rmdt_bit) values ('D1','拍照(内景)',false)");
    db.exec("insert into T_RemindData (Oder_ID,Rmdt_Action,Rmdt_bit) values ('D1','取片',false)");
    const auto &ws = WindowRegistry::workspace();
    QTableView *grid = m_ws->customerGrid();
    grid->setCurrentIndex(grid->model()->index(m_obrien, 1));

    // No side dock shown for this customer: no current order or entry.
    QVERIFY(ws.currentOrder().isEmpty());
    // The current order and schedule entry are expected to be empty until their dock is shown and
    // a row chosen in it.
    QVERIFY(ws.currentScheduleEntry().isEmpty());

    QVERIFY(m_ws->showSideDock(SideDocks::Kind::Orders));
    SideDockPanel *orders = m_ws->sideDock(SideDocks::Kind::Orders);
    // Row 1 of the order dock; the dock's sort is not checked, so either of O'Brien's orders may
    // sit there.
    orders->grid()->setCurrentIndex(orders->model().index(1, 0));
    const QString order = ws.currentOrder().value("订单号").toString();
    QVERIFY(order == "D1" || order == "D3");
    QCOMPARE(ws.currentOrder().value("客户名称").toString(), QStringLiteral("O'Brien"));

    // Another desk adds a customer; the refresh keeps O'Brien and the order row.
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex) values ('0999','安娜','女')");
    // refreshLists is the registry's refresh, called as other windows do after writing. The list
    // grows to four rows, yet the current customer and order stay the same.
    ws.refreshLists();
    QCOMPARE(m_ws->customers().loadedRows(), 4);
    QCOMPARE(ws.currentCustomer().value("客户姓名").toString(), QStringLiteral("O'Brien"));
    QVERIFY(!orders->isHidden());
    QCOMPARE(ws.currentOrder().value("订单号").toString(), order);

    QVERIFY(m_ws->showSideDock(SideDocks::Kind::Schedule, "摄控安排"));
    // Showing the schedule dock hides the order dock, and a hidden dock publishes no current
    // order.
    QVERIFY(ws.currentOrder().isEmpty()); // its dock is hidden now
    SideDockPanel *schedule = m_ws->sideDock(SideDocks::Kind::Schedule);
    schedule->grid()->setCurrentIndex(schedule->model().index(0, 0));
    QCOMPARE(ws.currentScheduleEntry().value("订单号").toString(), QStringLiteral("D1"));
    QVERIFY(!ws.currentScheduleEntry().value("摄控事项").toString().isEmpty());

    // The current lead is kept across a refresh too.
    QTableView *leads = m_ws->leadGrid();
    // Finds Q2 by card wherever it sits, since the lead list's order is not fixed here.
    for (int r = 0; r < leads->model()->rowCount(); ++r)
        if (m_ws->leads().record(r).value("客户卡号").toString() == "Q2")
            leads->setCurrentIndex(leads->model()->index(r, 0));
    QCOMPARE(ws.currentLead().value("客户卡号").toString(), QStringLiteral("Q2"));
    // A new lead added before the refresh must not move the current lead away from Q2.
    db.exec("insert into T_LatencyClient (Cstm_id,Cstm_name,Cstm_sex) values ('Q0','赵六','男')");
    ws.refreshLists();
    QCOMPARE(ws.currentLead().value("客户卡号").toString(), QStringLiteral("Q2"));
    QCOMPARE(ws.currentScheduleEntry().value("订单号").toString(), QStringLiteral("D1"));
}

void TestWorkspace::smsRecipientsInSelectionOrder()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open();
    QStringList opened;
    // The opener receives the recipients in its argument map, which is how the SMS window gets its
    // numbers.
    WindowRegistry::addOpener("发送短信", [&](QWidget *, const QVariantMap &args) { opened = args.value("recipients").toStringList(); });

    // Rows selected in the order O'Brien, 李芳, 王伟. The recipients keep that order, and 李芳, who has
    // no mobile, is skipped.
    m_ws->selectCustomerRows({m_obrien, m_li, m_wang});
    QCOMPARE(m_ws->smsRecipients(), (QStringList{"13900000003", "13800000001"}));
    m_ws->sendSms();
    QCOMPARE(opened, (QStringList{"13900000003", "13800000001"}));

    // Only the customer without a mobile: the SMS window opens with no recipient.
    m_ws->selectCustomerRows({m_li});
    // The marker is overwritten only if the opener runs, so the empty result shows that the window
    // opened with no recipient.
    opened = QStringList{"unchanged"};
    m_ws->sendSms();
    QCOMPARE(opened, QStringList());
}

void TestWorkspace::closingTheCustomerDockIsRefusedAndClosesTheSite()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open();
    m_hints.clear();
    QVERIFY(m_ws->showSideDock(SideDocks::Kind::Orders));
    // Afterwards the registry and the workspace both report the customer dock closed, and no side
    // dock stays visible.
    m_ws->customerDock()->close();
    QVERIFY(!WindowRegistry::workspace().customerDockOpen);
    QVERIFY(!m_ws->isCustomerDockOpen());
    QCOMPARE(m_ws->visibleSideDock(), nullptr);
    // The list stays loaded, the commands' hints say why they are refused.
    QCOMPARE(m_ws->customers().loadedRows(), 3);
    // Order and transaction commands post a hint to open 客户资料 first. The 积分信息 command gets no such
    // hint.
    QVERIFY(m_hints.contains(QStringLiteral("订单列表=请先打开客户资料")));
    QVERIFY(m_hints.contains(QStringLiteral("交易记录=请先打开客户资料")));
    QVERIFY(!m_hints.contains(QStringLiteral("积分信息=请先打开客户资料")));

    // "客户资料" shows it again.
    m_hints.clear();
    // Opening the workspace again shows the dock, and the hints are cleared to an empty text.
    m_ws->openWorkspace();
    QVERIFY(WindowRegistry::workspace().customerDockOpen);
    QVERIFY(!m_ws->customerDock()->isHidden());
    QVERIFY(m_hints.contains(QStringLiteral("订单列表=")));
}

void TestWorkspace::deleteAsksFirst()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = open();
    // O'Brien is made current, so the delete targets the quoted card 12'3.
    m_ws->customerGrid()->setCurrentIndex(m_ws->customerGrid()->model()->index(m_obrien, 1));
    const int rows = m_ws->customers().loadedRows();
    // 否, the default, keeps the row.
    m_ui->answers.enqueue(UiServices::Answer::No);
    m_ws->customerAction("删除")->trigger();
    QCOMPARE(m_ui->lastText(), QStringLiteral("确定要删除这条记录吗?"));
    QCOMPARE(m_ui->last().caption, QStringLiteral("删除提示"));
    QVERIFY(!m_ui->last().defaultYes);
    QCOMPARE(m_ws->customers().loadedRows(), rows);
    QCOMPARE(db.value("select count(*) from T_Customer where Cstm_ID=:c", {{"c", "12'3"}}).toInt(), 1);
    // No answer is queued this time, so the question is answered with 是, and the row is removed
    // both from the list and from T_Customer.
    m_ws->customerAction("删除")->trigger(); // 是
    QCOMPARE(m_ws->customers().loadedRows(), 2);
    QCOMPARE(db.value("select count(*) from T_Customer where Cstm_ID=:c", {{"c", "12'3"}}).toInt(), 0);
}

void TestWorkspace::addOpensANewRecordReadyToType()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = open();
    const int before = db.value("select count(*) from T_Customer").toInt();
    int round = 0;
    // Every dialog the workspace opens comes here instead of running modally; dialogs other than
    // the edit window return 0 at once.
    CustomerWorkspace::setDialogRunner([&](QDialog &d) {
        auto *edit = qobject_cast<TFrmCustomEdit *>(&d);
        if (!edit)
            return 0;
        // Typed into at once and saved by 保存, no 修改 first.
        [&] {
            // A new record opens editable with 保存 on and 添加 off; the checks sit in a void lambda
            // because QVERIFY may return without a value.
            QVERIFY(edit->button("保存")->isEnabled());
            QVERIFY(!edit->textBox("客户姓名")->isReadOnly());
            QVERIFY(!edit->button("添加")->isEnabled());
        }();
        if (round++ == 0) {
            // setText alone does not emit textEdited, so the signal is sent by hand, as typing
            // would, and the window sees the change.
            for (const auto &[box, text] : {std::pair{"客户卡号", "5005"}, std::pair{"客户姓名", "新客人"}}) {
                edit->textBox(box)->setText(text);
                emit edit->textBox(box)->textEdited(text);
            }
            // Only the first opening saves, adding one customer; later openings are closed
            // untouched.
            edit->button("保存")->click();
        }
        // Closing an untouched new record asks nothing.
        edit->reject();
        return 0;
    });
    m_ws->customerMenu()->actions().at(0)->trigger();
    QCOMPARE(db.value("select count(*) from T_Customer").toInt(), before + 1);
    // Cleared so that the check below sees only messages from the second opening.
    m_ui->clear();
    m_ws->customerMenu()->actions().at(0)->trigger();
    QCOMPARE(round, 2);
    // Closing a new record nobody typed into must ask nothing; on failure the last message is
    // printed.
    QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->lastText()));
    QCOMPARE(db.value("select count(*) from T_Customer").toInt(), before + 1);
}

void TestWorkspace::swipeFiltersAndOpensTheEditWindow()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open();
    QList<QStringList> shown; // names the edit window showed, per opening
    CustomerWorkspace::setDialogRunner([&](QDialog &d) {
        if (auto *edit = qobject_cast<TFrmCustomEdit *>(&d))
            shown << QStringList{edit->textBox("客户卡号")->text(), edit->textBox("客户姓名")->text()};
        return 0;
    });
    // Typing alone does nothing; Return filters on the card and opens the edit window on the
    // match.
    QTest::keyClicks(m_ws->swipeBox(), "12'3");
    QTest::keyClick(m_ws->swipeBox(), Qt::Key_Return);
    QCOMPARE(m_ws->customers().loadedRows(), 1);
    // The filter is on 客户卡号 with the quote kept in the value.
    QCOMPARE(m_ws->customers().filterText(), QStringLiteral("客户卡号=12'3"));
    QCOMPARE(shown, (QList<QStringList>{{"12'3", "O'Brien"}}));

    // A card that matches nobody: the window opens on an empty list.
    m_ws->swipeBox()->setText("0000");
    QTest::keyClick(m_ws->swipeBox(), Qt::Key_Return);
    QCOMPARE(m_ws->customers().loadedRows(), 0);
    QCOMPARE(shown.size(), 2);
    // A card that matches nobody still opens the edit window, this time with empty boxes, and the
    // 预约订单 hint says there is nothing to show.
    QCOMPARE(shown.last(), (QStringList{"", ""}));
    QVERIFY(m_hints.contains(QStringLiteral("预约订单=无记录显示")));

    // Typing without Enter does nothing; Enter in the empty box shows all.
    m_ws->swipeBox()->clear();
    // Clearing the box without Return keeps the filter.
    QCOMPARE(m_ws->customers().loadedRows(), 0);
    // Return on an empty box shows all three rows and opens no edit window, since shown stays at
    // two entries.
    QTest::keyClick(m_ws->swipeBox(), Qt::Key_Return);
    QCOMPARE(m_ws->customers().loadedRows(), 3);
    QCOMPARE(shown.size(), 2);

    // "全部显示" removes a filter too.
    m_ws->customers().setCardFilter("1001");
    QCOMPARE(m_ws->customers().loadedRows(), 2);
    m_ws->button("全部显示")->click();
    QCOMPARE(m_ws->customers().loadedRows(), 3);
}

void TestWorkspace::printShowsThePreviewWithTheTitle()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open();
    m_ws->customerAction("打印")->trigger();
    // The preview title is compared exactly, including the carriage return and the trailing space.
    QCOMPARE(m_ui->previewTitles, QStringList{"客户资料列表\r "});
    QVERIFY(m_ui->previewTexts.value(0).contains("O'Brien"));
    // The printed text shows the region by name, not by its id.
    QVERIFY(m_ui->previewTexts.value(0).contains("城东区"));
}

void TestWorkspace::subCardsAndPointsAreIssuedAndSaved()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = open();
    m_ws->customerGrid()->setCurrentIndex(m_ws->customerGrid()->model()->index(m_obrien, 1));

    QVERIFY(m_ws->showSideDock(SideDocks::Kind::SubCards));
    SideDockPanel *cards = m_ws->sideDock(SideDocks::Kind::SubCards);
    // 发放子卡 adds a row that already carries the parent card 12'3 and the operator 001.
    cards->action("发放子卡")->trigger();
    RecordGridModel &m = cards->model();
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(m.value(0, "母卡编号").toString(), QStringLiteral("12'3"));
    QCOMPARE(m.value(0, "操作员编号").toString(), QStringLiteral("001"));
    QVERIFY(m.setData(m.index(0, m.columnOf("子卡编号")), "S'9"));
    // Saving writes the new sub-card, quote included, as not revoked.
    cards->action("保存")->trigger();
    QCOMPARE(db.value("select SubC_Card from T_SubCard where Pant_Card=:c and Revk_Flag=false", {{"c", "12'3"}}).toString(),
             QStringLiteral("S'9"));
    // Edit a saved row (by the key the database gave it) and take the change back with 放弃.
    QVERIFY(m.setData(m.index(0, m.columnOf("备注")), "lost"));
    // 放弃 drops the unsaved remark and brings back the saved value, which is empty.
    cards->action("放弃")->trigger();
    QCOMPARE(m.value(0, "备注").toString(), QString());
    QVERIFY(m.setData(m.index(0, m.columnOf("备注")), "O'Brien's"));
    cards->action("保存")->trigger();
    // The second save changes the saved row, found by its key, instead of adding another one.
    QCOMPARE(db.value("select SubC_Remark from T_SubCard where SubC_Card=:s", {{"s", "S'9"}}).toString(), QStringLiteral("O'Brien's"));
    cards->grid()->setCurrentIndex(m.index(0, 1));
    // Deletes the current sub-card row, and the table is left empty.
    cards->action("删除子卡")->trigger();
    QCOMPARE(db.value("select count(*) from T_SubCard").toInt(), 0);

    QVERIFY(m_ws->showSideDock(SideDocks::Kind::Points));
    SideDockPanel *points = m_ws->sideDock(SideDocks::Kind::Points);
    points->action("添加积分")->trigger();
    RecordGridModel &p = points->model();
    QVERIFY(p.setData(p.index(0, p.columnOf("客户积分")), 120.5));
    // The footer total follows the edited cell before anything is saved.
    QCOMPARE(points->footer()->text(), QStringLiteral("客户积分合计: 120.5"));
    points->action("保存")->trigger();
    // The row is saved with the session operator 001 as Cmpt_OperatorID.
    QCOMPARE(db.value("select Cstm_Point from T_CustomerPoint where Cstm_ID=:c and Cmpt_OperatorID='001'", {{"c", "12'3"}}).toDouble(), 120.5);
    // The row just written carries the key the database gave it: it can be
    // changed and deleted without reopening the dock.
    QVERIFY(!p.value(0, "Cmpt_ID").isNull());
    // The saved row holds the key the database gave it, so the update below and the delete after
    // it work without reloading the dock.
    points->grid()->setCurrentIndex(p.index(0, p.columnOf("客户积分")));
    QVERIFY(p.setData(p.index(0, p.columnOf("加分原因")), "O'Brien's gift"));
    points->action("保存")->trigger();
    QCOMPARE(db.value("select Cmpt_Cause from T_CustomerPoint where Cstm_ID=:c", {{"c", "12'3"}}).toString(),
             QStringLiteral("O'Brien's gift"));
    points->action("删除积分")->trigger();
    QCOMPARE(p.rowCount(), 0);
    QCOMPARE(db.value("select count(*) from T_CustomerPoint where Cstm_ID=:c", {{"c", "12'3"}}).toInt(), 0);
}

void TestWorkspace::scheduleEditNeedsAGrade()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open();
    int opened = 0;
    // This opener takes only the parent widget; opened counts how often the schedule window is
    // asked for.
    WindowRegistry::addOpener("摄控添加", [&](QWidget *) { ++opened; });
    m_ws->customerGrid()->setCurrentIndex(m_ws->customerGrid()->model()->index(m_obrien, 1));
    QVERIFY(m_ws->showSideDock(SideDocks::Kind::Schedule, "摄控安排"));
    // O'Brien has no grade, so 编辑 shows a 提示 message and opens nothing.
    m_ws->sideDock(SideDocks::Kind::Schedule)->action("编辑")->trigger();
    QCOMPARE(m_ui->lastText(), QStringLiteral("该客户的等级资料没有填写,不能继续!"));
    QCOMPARE(m_ui->last().caption, QStringLiteral("提示"));
    QCOMPARE(opened, 0);
    // 王伟 has the 金卡 grade, so the same action opens the schedule window once.
    m_ws->customerGrid()->setCurrentIndex(m_ws->customerGrid()->model()->index(m_wang, 1));
    QVERIFY(m_ws->showSideDock(SideDocks::Kind::Schedule, "摄控安排"));
    m_ws->sideDock(SideDocks::Kind::Schedule)->action("编辑")->trigger();
    QCOMPARE(opened, 1);
}

void TestWorkspace::leadDeleteAsksAndWritesAtOnce()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = open();
    QCOMPARE(m_ws->leads().rowCount(), 2);
    // Column 9 of the lead grid shows salesman 001 by name.
    QCOMPARE(m_ws->leadGrid()->model()->index(0, 9).data().toString(), QStringLiteral("周经理"));
    m_ws->leadGrid()->setCurrentIndex(m_ws->leads().index(0, 0));
    // The first delete question takes this No and the two leads stay.
    m_ui->answers.enqueue(UiServices::Answer::No);
    m_ws->leadAction("删除")->trigger();
    QCOMPARE(m_ui->last().caption, QStringLiteral("删除提示"));
    QCOMPARE(m_ui->lastText(), QStringLiteral("确定要删除这条记录吗?"));
    QCOMPARE(m_ws->leads().rowCount(), 2);
    // No answer is queued, so the delete goes ahead and reaches T_LatencyClient at once, with no
    // separate save.
    m_ws->leadAction("删除")->trigger();
    QCOMPARE(m_ws->leads().rowCount(), 1);
    QCOMPARE(db.value("select count(*) from T_LatencyClient").toInt(), 1);
    m_ws->leadGrid()->setCurrentIndex(m_ws->leads().index(0, 0));
    // Row 0 was Q1; after its deletion Q2 becomes row 0 and the published current lead.
    QCOMPARE(WindowRegistry::workspace().currentLead().value("客户卡号").toString(), QStringLiteral("Q2"));
    // Windows of later parts of the program stay disabled.
    QVERIFY(!m_ws->leadAction("订单")->isEnabled());
    QVERIFY(!m_ws->leadAction("添加追单记录")->isEnabled());
}

// 女 sorts before 男 by code point; the list puts the groom first by an
// explicit order on every engine, whichever row was written first.
void TestWorkspace::groomIsListedBeforeBride()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = open();
    // The bride is written first. 女 (U+5973) sorts before 男 (U+7537) by code point, so only an
    // explicit order puts the groom first.
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex) values ('2002','赵敏','女')");
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex) values ('2002','张无忌','男')");
    m_ws->refreshCustomers();
    QStringList names;
    for (int r = 0; r < m_ws->customers().loadedRows(); ++r)
        names << m_ws->customers().record(r).value("客户姓名").toString();
    // Within each card the man comes first: 王伟 before 李芳 and 张无忌 before 赵敏.
    QCOMPARE(names, QStringList({"王伟", "李芳", "O'Brien", "张无忌", "赵敏"}));
    // A swipe opens the card on the groom.
    m_ws->swipeBox()->setText("2002");
    QString shown;
    CustomerWorkspace::setDialogRunner([&](QDialog &d) {
        // Every dialog in this test is cast to the edit window to read the name it opened on.
        shown = static_cast<TFrmCustomEdit &>(d).textBox("客户姓名")->text();
        return 0;
    });
    // The swipe matches both persons of card 2002 and opens the window on the groom.
    m_ws->swipe();
    QCOMPARE(shown, QStringLiteral("张无忌"));
}

void TestWorkspace::dockCellsTakeTheirColumnsType_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("typed");
    // An invalid QVariant marks a refused entry and goes with the message that is expected.
    QTest::addColumn<QVariant>("stored"); // invalid: refused
    QTest::addColumn<QString>("message");
    // The same message is expected for an impossible day and for words.
    const QString dateRefused = "日期格式不正确，请按 2012-05-23 或 2012-05-23 10:00 的格式输入!";
    for (const QString engine : {"sqlite", "postgres"}) {
        auto row = [&](const char *name, const char *caption, const char *typed, const QVariant &stored, const QString &message = {}) {
            QTest::newRow(qPrintable(engine + ": " + name))
                << engine << QString::fromUtf8(caption) << QString::fromUtf8(typed) << stored << message;
        };
        row("date with minutes", "加分日期", "2012-05-23 10:00", QDateTime(QDate(2012, 5, 23), QTime(10, 0)));
        // Slashes, an unpadded month and seconds are expected to be read as well.
        row("date with slashes and seconds", "加分日期", "2012/5/23 10:00:30", QDateTime(QDate(2012, 5, 23), QTime(10, 0, 30)));
        // A day without a time is stored as midnight.
        row("day only", "加分日期", "2012-05-23", QDateTime(QDate(2012, 5, 23), QTime(0, 0)));
        // 2012 has no 30 February, so the text has a date's shape but is refused.
        row("no such day", "加分日期", "2012-02-30", QVariant(), dateRefused);
        row("words for a date", "加分日期", "明天", QVariant(), dateRefused);
        row("number", "客户积分", "12.5", 12.5);
        // "-3" is stored as the number -3.0.
        row("signed number", "客户积分", "-3", -3.0);
        row("letters for a number", "客户积分", "abc", QVariant(), "此处只能输入数字，请重新输入!");
    }
}

// Typed into a new points row through the grid's own editor, as staff do.
void TestWorkspace::dockCellsTakeTheirColumnsType()
{
    QFETCH(QString, engine);
    QFETCH(QString, caption);
    QFETCH(QString, typed);
    QFETCH(QVariant, stored);
    QFETCH(QString, message);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = open();
    m_ws->customerGrid()->setCurrentIndex(m_ws->customerGrid()->model()->index(m_obrien, 1));
    QVERIFY(m_ws->showSideDock(SideDocks::Kind::Points));
    SideDockPanel *points = m_ws->sideDock(SideDocks::Kind::Points);
    points->action("添加积分")->trigger();
    RecordGridModel &p = points->model();
    const QModelIndex cell = p.index(0, p.columnOf(caption));
    // Kept so a refused entry can be shown to leave the cell's value untouched.
    const QVariant before = cell.data(Qt::EditRole);
    points->grid()->setCurrentIndex(cell);
    // Opens the grid's own editor on the cell; the QLineEdit it puts in the viewport is then found
    // and typed into.
    points->grid()->edit(cell);
    auto *editor = points->grid()->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText(typed);
    // Return asks the editor to commit, which is where the column's type check runs.
    QTest::keyClick(editor, Qt::Key_Return);

    if (!stored.isValid()) {
        // Refused with a message; the text stays in the cell's editor.
        QCOMPARE(m_ui->lastText(), message);
        QCOMPARE(m_ui->last().caption, QStringLiteral("提示"));
        // A refused entry leaves the same editor open with the typed text still in it.
        QCOMPARE(points->grid()->viewport()->findChild<QLineEdit *>(), editor);
        QCOMPARE(editor->text(), typed);
        QCOMPARE(cell.data(Qt::EditRole), before);
        // The model refuses the text too when it is set directly, not only through the editor.
        QVERIFY(!p.setData(cell, typed)); // the model refuses it too
        return;
    }
    QVERIFY(m_ui->messages.isEmpty());
    // When only the points were typed, the date column is given a value as well before saving.
    if (caption == "客户积分")
        p.setData(p.index(0, p.columnOf("加分日期")), QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
    points->action("保存")->trigger();
    QVERIFY(m_ui->messages.isEmpty());
    const auto row = db.first("select * from T_CustomerPoint where Cstm_ID=:c", {{"c", "12'3"}});
    QVERIFY(row);
    // Dates are read back through DateText::toDateTime, so the check can compare them with the
    // expected QDateTime.
    if (stored.metaType().id() == QMetaType::QDateTime)
        QCOMPARE(DateText::toDateTime(row->value("Cmpt_Date")), stored.toDateTime());
    else
        QCOMPARE(row->value("Cstm_Point").toDouble(), stored.toDouble());
}

// "刷新", and the refresh order registration calls, keep the current rows.
void TestWorkspace::refreshKeepsTheCurrentRows()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = open();
    m_ws->customerGrid()->setCurrentIndex(m_ws->customerGrid()->model()->index(m_obrien, 1));
    // Lead row 1 is made current; the delete of Q1 below must still leave it published.
    m_ws->leadGrid()->setCurrentIndex(m_ws->leads().index(1, 0));
    // Another desk adds a customer sorting before O'Brien and takes lead Q1.
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex) values ('1002','钱多','男')");
    // Another desk also removes lead Q1, shifting the rows of the lead list.
    db.exec("delete from T_LatencyClient where Cstm_id='Q1'");
    // refreshLists is a hook the workspace sets in the registry, so it is checked before it is
    // called.
    QVERIFY(WindowRegistry::workspace().refreshLists);
    WindowRegistry::workspace().refreshLists();
    QCOMPARE(m_ws->customers().loadedRows(), 4);
    QCOMPARE(m_ws->currentCustomer().value("客户姓名").toString(), QStringLiteral("O'Brien"));
    // Q2 stays the current lead even though Q1's deletion moved it to another row.
    QCOMPARE(WindowRegistry::workspace().currentLead().value("客户卡号").toString(), QStringLiteral("Q2"));
    // The current lead itself gone: the one that took its place.
    db.exec("insert into T_LatencyClient (Cstm_id,Cstm_name,Cstm_sex,Oder_salesmanid,Cstm_date) values ('Q3','王五','男','001',:d)",
            {{"d", QDate(2026, 1, 7)}});
    // Reloads the leads so Q3 is listed before one of them is made current.
    m_ws->refreshLeads();
    m_ws->leadGrid()->setCurrentIndex(m_ws->leads().index(0, 0));
    // The current lead itself is deleted, so 刷新 cannot keep it and is expected to settle on Q3 in
    // its place.
    db.exec("delete from T_LatencyClient where Cstm_id='Q2'");
    m_ws->leadAction("刷新")->trigger();
    QCOMPARE(WindowRegistry::workspace().currentLead().value("客户卡号").toString(), QStringLiteral("Q3"));
    // The customer list's own 刷新 keeps O'Brien current too.
    m_ws->customerAction("刷新")->trigger();
    QCOMPARE(m_ws->currentCustomer().value("客户姓名").toString(), QStringLiteral("O'Brien"));
}

void TestWorkspace::exportAndMail()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open();
    QTemporaryDir dir;
    // The recorded file dialog answers with a name without extension, and the chosen filter's text
    // decides that ".txt" is added.
    m_ui->fileNames.enqueue(dir.filePath("customers"));
    m_ui->selectedFilters.enqueue("TEXT文本文件 (*.txt)");
    m_ws->customerAction("导出")->trigger();
    QFile file(dir.filePath("customers.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.contains("O'Brien"));
    // The exported text shows the region by name, like the grid and the print preview.
    QVERIFY(text.contains("城东区"));

    // No e-mail address: the system message instead of the mail program.
    m_ws->customerGrid()->setCurrentIndex(m_ws->customerGrid()->model()->index(m_obrien, 1));
    // The spy is connected before the action, so it catches the message sent instead of opening a
    // mail program.
    QSignalSpy shown(&SystemMessage::instance(), &SystemMessage::shown);
    m_ws->customerAction("发送邮件")->trigger();
    // O'Brien's e-mail is empty, so exactly one system message is sent, with the text 邮箱为空!.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("邮箱为空!"));
}

QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
