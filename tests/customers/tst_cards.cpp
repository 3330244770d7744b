// Card writing, the card-writing button of the customer window and the
// sub-card / mother-card lookup, over the simulated card device and a real
// database of each engine.
#include "CardDevice.h"
#include "CustomerList.h"
#include "Database.h"
#include "CardLibrary.h"
#include "Hce300Simulator.h"
#include "LookupLists.h"
#include "RecordingUiServices.h"
#include "TFrmCustomEdit.h"
#include "TFrm_ckxr.h"
#include "TFrm_zmkcx.h"
#include "TestDb.h"
#include "WindowRegistry.h"
#include "DateText.h"

#include <QSqlField>

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

// Drives the card-writing window, the customer window's write button and the mother/sub-card
// lookup window against the simulated card device. It checks both the messages the windows show,
// as captured by RecordingUiServices, and what the simulator received. Every test starts with a
// fresh recorder and a loaded, reset and opened simulator, so a result set on the simulator for
// one row never reaches the next. The database-backed tests run once per engine row, each on a
// freshly opened database, and the shared connection is closed only after the last test.
class TestCards : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Created before any window exists so that each window's messages land in it; it is
        // deleted in cleanup, so each test sees only its own messages.
        m_ui = new RecordingUiServices;
        // The simulator, chosen explicitly as the demo studio does.
        QVERIFY(CardLibrary::load(QString::fromStdString(Hce300Simulator::libraryPath())));
        // Clears the write and reset results and the last written text left by the previous test,
        // so a test that sets no result writes successfully.
        Hce300Simulator::reset();
        CardLibrary::open(1); // as the program does at start
    }
    void cleanup()
    {
        delete m_ui;
        WindowRegistry::clear();
    }
    // Each engine row reopens the connection through TestDb::openFresh, so it is closed only once,
    // after every test has run.
    void cleanupTestCase() { Database::close(); }

    void writeWindow_data();
    void writeWindow();
    void writeWindowTakesTheCurrentCustomer();
    void resetDevice_data();
    void resetDevice();
    void withoutCardLibraryNothingSucceeds();
    void cardBoxesRefuseMoreThanTheDeviceTakes();
    void writeButtonOfTheCustomerWindow_data() { TestDb::addEngineRows(); }
    void writeButtonOfTheCustomerWindow();
    void motherAndSubCardLookup_data() { TestDb::addEngineRows(); }
    void motherAndSubCardLookup();
    void takeBackOnAnEmptyListDoesNothing_data() { TestDb::addEngineRows(); }
    void takeBackOnAnEmptyListDoesNothing();
    void takeBackOfASubCardGoneMeanwhileFails_data() { TestDb::addEngineRows(); }
    void takeBackOfASubCardGoneMeanwhileFails();
    void takeBackChangesOnlyTheChosenOfTwoWithTheSameNumbers_data() { TestDb::addEngineRows(); }
    void takeBackChangesOnlyTheChosenOfTwoWithTheSameNumbers();

private:
    // Valid only inside a test function, because init creates it and cleanup deletes it.
    RecordingUiServices *m_ui = nullptr;
};

// Each row gives the typed text, the code the simulator returns on write, the expected message
// (empty when none is shown), the monitor lines, and what the device received (empty when nothing
// was written).
void TestCards::writeWindow_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("monitor");
    QTest::addColumn<QString>("written");
    // 255 characters is the longest number the device takes; the 256-character row below shows the
    // box dropping the extra character before anything is written.
    const QString card255(255, QLatin1Char('7'));
    QTest::newRow("written") << "12'3" << 0 << "" << QStringList{"卡号：12'3已成功写入！"} << "12'3";
    QTest::newRow("255 characters written whole") << card255 << 0 << "" << QStringList{"卡号：" + card255 + "已成功写入！"} << card255;
    // A nonzero write result is shown as the message text itself, so -10 appears as "-10", while
    // the monitor gets the generic failure line.
    QTest::newRow("error code as a signed number") << "1001" << -10 << "-10" << QStringList{"写卡失败！"} << "";
    QTest::newRow("other error code") << "1001" << 3 << "3" << QStringList{"写卡失败！"} << "";
    // Spaces only count as blank, so the number is rejected before the device is called, the
    // monitor stays empty and nothing is written.
    QTest::newRow("blank number") << "   " << 0 << "卡号不能为空！" << QStringList{} << "";
    // The box takes no more than the device does.
    QTest::newRow("longer than the device takes") << QString(256, QLatin1Char('7')) << 0 << "" << QStringList{"卡号：" + card255 + "已成功写入！"} << card255;
}

void TestCards::writeWindow()
{
    QFETCH(QString, number);
    QFETCH(int, device);
    QFETCH(QString, message);
    QFETCH(QStringList, monitor);
    QFETCH(QString, written);
    // Set before the window is built and clicked, because the write reads the simulator's result
    // at click time.
    Hce300Simulator::setWriteResult(device);
    TFrm_ckxr window;
    QCOMPARE(window.windowTitle(), QStringLiteral("磁卡写入"));
    QVERIFY(window.cardBox()->text().isEmpty());
    window.cardBox()->setText(number);
    window.findChild<QPushButton *>()->click(); // 写入 is the first button
    // A successful write records no message, so the last text stays empty; a failure records the
    // device code, and a blank number records the error text.
    QCOMPARE(m_ui->lastText(), message);
    if (message == "卡号不能为空！")
        QCOMPARE(m_ui->last().caption, QStringLiteral("错误"));
    QCOMPARE(window.monitorLines(), monitor);
    QCOMPARE(QString::fromStdString(Hce300Simulator::lastWritten()), written);
    // After a successful write the number went to track 2 and the box is emptied for the next
    // card; after a failure the typed text stays in the box.
    if (!written.isEmpty()) {
        QCOMPARE(Hce300Simulator::lastTrack(), 2);
        QVERIFY(window.cardBox()->text().isEmpty());
    }
}

void TestCards::writeWindowTakesTheCurrentCustomer()
{
    // A record holding only the 客户卡号 field is enough, because the window reads the card number by
    // that field name.
    QSqlRecord customer;
    QSqlField card("客户卡号");
    card.setValue("12'3");
    customer.append(card);
    auto &ws = WindowRegistry::workspace();
    // The window takes the current customer's number only while the customer dock is open; with
    // the dock closed the box stays empty even though a customer is available.
    ws.currentCustomer = [customer] { return customer; };
    ws.customerDockOpen = false;
    QVERIFY(TFrm_ckxr().cardBox()->text().isEmpty());
    ws.customerDockOpen = true;
    QCOMPARE(TFrm_ckxr().cardBox()->text(), QStringLiteral("12'3"));
}

// Each reset result gives one monitor line: 0 gives success, while -10 and -1 give two different
// failure lines.
void TestCards::resetDevice_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("line");
    QTest::newRow("reset") << 0 << "复位成功！";
    QTest::newRow("open failed") << -10 << "打开读写器错误！";
    QTest::newRow("cannot open") << -1 << "无法打开读写器！";
}

void TestCards::resetDevice()
{
    QFETCH(int, device);
    QFETCH(QString, line);
    Hce300Simulator::setResetResult(device);
    TFrm_ckxr window;
    window.resetDevice();
    QCOMPARE(window.monitorLines(), QStringList{line});
    // Reset uses port 1, the same port init passes to CardLibrary::open.
    QCOMPARE(Hce300Simulator::lastPort(), 1);
}

// No reader library beside the program and none configured: the device
// answers as not connected and nothing reports success.
void TestCards::withoutCardLibraryNothingSucceeds()
{
    // After init has loaded the library, unloading it leaves the device answering as not
    // connected, so both write and reset must report failure.
    CardLibrary::unload();
    TFrm_ckxr window;
    window.cardBox()->setText("90001");
    window.findChild<QPushButton *>()->click();
    QCOMPARE(m_ui->lastText(), QStringLiteral("-12"));
    QCOMPARE(window.monitorLines(), QStringList{"写卡失败！"});
    // A failed write keeps the number in the box so it can be tried again.
    QCOMPARE(window.cardBox()->text(), QStringLiteral("90001"));
    window.resetDevice();
    QCOMPARE(window.monitorLines(), (QStringList{"写卡失败！", "打开读写器错误！"}));
    // Called directly with null pointers, the button's handler returns NotConnected and records
    // the plain failure text, not the code.
    QCOMPARE(CardWriting::writeButton(nullptr, "90001", nullptr), CardLibrary::NotConnected);
    QCOMPARE(m_ui->lastText(), QStringLiteral("写卡失败！"));
    // Every recorded message is scanned for the success marker, not only the last one.
    for (const auto &m : m_ui->messages)
        QVERIFY2(!m.text.contains("成功"), qPrintable(m.text));
    QVERIFY(Hce300Simulator::lastWritten().empty());
}

void TestCards::cardBoxesRefuseMoreThanTheDeviceTakes()
{
    TFrm_ckxr window;
    window.show();
    // Typing five characters past MaxCardText shows that the limit also holds for keyboard input,
    // not only for setText as in writeWindow.
    QTest::keyClicks(window.cardBox(), QString(CardWriting::MaxCardText + 5, QLatin1Char('8')));
    QCOMPARE(window.cardBox()->text().size(), CardWriting::MaxCardText);
}

void TestCards::writeButtonOfTheCustomerWindow()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // The doubled quotes store 12'3 and a name with an apostrophe, so quoting is exercised on the
    // write path.
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex) values ('12''3','O''Brien','男')");
    // Cleared so the customer window loads its lookup data from this engine's fresh database, not
    // from the previous row's.
    LookupLists::instance().clear();
    CustomerList list;
    list.open();
    TFrmCustomEdit window(list, 0);
    window.button("写磁卡")->click();
    QCOMPARE(m_ui->lastText(), QStringLiteral("写卡成功！"));
    QCOMPARE(QString::fromStdString(Hce300Simulator::lastWritten()), QStringLiteral("12'3"));
    // The next write fails, and this window records only the generic failure text, whereas the
    // card-writing window shows the code itself.
    Hce300Simulator::setWriteResult(-12);
    window.button("写磁卡")->click();
    QCOMPARE(m_ui->lastText(), QStringLiteral("写卡失败！"));
    // An empty number: the error, nothing written.
    window.button("修改")->click();
    window.textBox("客户卡号")->setText(" ");
    // Cleared so the checks below see only what the next click records.
    m_ui->clear();
    window.button("写磁卡")->click();
    QCOMPARE(m_ui->lastText(), QStringLiteral("卡号不能为空！"));
    QCOMPARE(m_ui->last().caption, QStringLiteral("错误"));
}

void TestCards::motherAndSubCardLookup()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // Two orders and two sub-cards sit under one mother number that contains an apostrophe, so
    // every lookup query has to quote it.
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name) values ('D1','12''3','O''Brien')");
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name) values ('D2','12''3','O''Brien')");
    db.exec("insert into T_SubCard (Pant_Card,SubC_Card,Revk_Flag,Revk_ManID) values ('12''3','S''1',false,'001')");
    db.exec("insert into T_SubCard (Pant_Card,SubC_Card,Revk_Flag,Revk_ManID) values ('12''3','S2',false,'001')");
    TFrm_zmkcx window;
    QCOMPARE(window.windowTitle(), QStringLiteral("子母卡互查"));
    window.motherBox()->setText("12'3");
    window.searchMother();
    QCOMPARE(window.orders().rowCount(), 2); // one row per order
    QCOMPARE(window.orders().value(0, "客户名称").toString(), QStringLiteral("O'Brien"));
    // The mother search also fills the sub-card grid with every sub-card of that mother.
    QCOMPARE(window.subCards().rowCount(), 2);

    window.subBox()->setText("S'1");
    // A sub-card search narrows the grid to that card and lists the orders of its mother card,
    // which are read back through the 母卡号 column.
    window.searchSub();
    QCOMPARE(window.subCards().rowCount(), 1);
    QCOMPARE(window.orders().value(0, "母卡号").toString(), QStringLiteral("12'3"));

    // The take-back action works on the current row of this grid, so the row is selected through a
    // cell in column 1.
    window.subCardGrid()->setCurrentIndex(window.subCards().index(0, 1));
    window.subCardMenu()->actions().first()->trigger(); // 回收
    // Only S'1 is marked taken back, with a parseable date and the Revk_ManID it was inserted
    // with; S2 is checked below to stay unchanged.
    const auto row = db.first("select * from T_SubCard where SubC_Card=:s", {{"s", "S'1"}});
    QVERIFY(row->value("Revk_Flag").toBool());
    QVERIFY(DateText::toDateTime(row->value("Revk_Date")).isValid());
    QCOMPARE(row->value("Revk_ManID").toString(), QStringLiteral("001"));
    QVERIFY(!db.first("select * from T_SubCard where SubC_Card='S2'")->value("Revk_Flag").toBool());

    // A sub-card nobody has: no orders.
    window.subBox()->setText("none");
    // An unknown sub-card empties both grids instead of leaving the earlier results in them.
    window.searchSub();
    QCOMPARE(window.subCards().rowCount(), 0);
    QCOMPARE(window.orders().rowCount(), 0);
}

void TestCards::takeBackOnAnEmptyListDoesNothing()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    db.exec("insert into T_SubCard (Pant_Card,SubC_Card,Revk_Flag) values ('1','S1',false)");
    TFrm_zmkcx window;
    window.takeBack(); // nothing searched yet
    window.motherBox()->setText("nobody");
    window.searchMother();
    // With an empty grid there is no current row, so take-back neither shows a message nor changes
    // the table.
    window.takeBack();
    QVERIFY(m_ui->messages.isEmpty());
    // The unrelated card S1 must still be flagged as not taken back.
    QCOMPARE(db.value("select count(*) from T_SubCard where Revk_Flag=true").toInt(), 0);
}

// The sub-card was deleted at another desk after the search: nothing can be
// taken back, and the window says so instead of showing it taken back.
void TestCards::takeBackOfASubCardGoneMeanwhileFails()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    const QString card = "insert into T_SubCard (Pant_Card,SubC_Card,Grnt_Date,Revk_Flag) values ('12''3',:s,:d,false)";
    db.exec(card, {{"s", "S'1"}, {"d", QDateTime(QDate(2026, 3, 1), QTime(9, 30, 15))}});
    db.exec(card, {{"s", "S2"}, {"d", QDateTime(QDate(2026, 3, 2), QTime(10, 0))}});
    TFrm_zmkcx window;
    window.motherBox()->setText("12'3");
    window.searchMother();
    QCOMPARE(window.subCards().rowCount(), 2);
    // A card issued on a known day is taken back as read.
    window.subCardGrid()->setCurrentIndex(window.subCards().index(1, 1));
    // S2 is still in the table, so it is taken back without any message.
    window.takeBack();
    QVERIFY(m_ui->messages.isEmpty());
    QVERIFY(db.value("select Revk_Flag from T_SubCard where SubC_Card='S2'").toBool());

    // Deleted straight in the database after the grid was filled, so the grid still shows the row.
    db.exec("delete from T_SubCard where SubC_Card=:s", {{"s", "S'1"}});
    window.subCardGrid()->setCurrentIndex(window.subCards().index(0, 1));
    window.takeBack();
    // The failed update is reported under the 提示 caption, and the grid row is left showing the
    // card as not taken back.
    QCOMPARE(m_ui->lastText(), QStringLiteral("修改时出现意外! 请重试"));
    QCOMPARE(m_ui->last().caption, QStringLiteral("提示"));
    QVERIFY(!window.subCards().value(0, "是否回收").toBool());
}

// A sub-card number issued twice under one mother card is two rows; taking
// back the new one must leave the old one's return date as it was.
void TestCards::takeBackChangesOnlyTheChosenOfTwoWithTheSameNumbers()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    const QDateTime returned(QDate(2025, 6, 1), QTime(15, 20));
    // Both rows share the mother and sub-card numbers and differ only in issue time, flag and
    // return date, so only the row key tells them apart.
    const QString card = "insert into T_SubCard (Pant_Card,SubC_Card,Grnt_Date,Revk_Flag,Revk_Date) values ('12''3','S''1',:g,:f,:r)";
    db.exec(card, {{"g", QDateTime(QDate(2025, 1, 1), QTime(9, 0))}, {"f", true}, {"r", returned}});
    db.exec(card, {{"g", QDateTime(QDate(2026, 1, 1), QTime(9, 0))}, {"f", false}, {"r", QVariant()}});
    // Ordered by issue time: index 0 is the older card that was already returned, and index 1 is
    // the fresh one.
    const QList<QSqlRecord> before = db.records("select SubC_ID,Grnt_Date from T_SubCard order by Grnt_Date");
    QCOMPARE(before.size(), 2);
    // The checks below reach each row through these distinct SubC_ID values.
    QVERIFY(before.at(0).value(0) != before.at(1).value(0));

    TFrm_zmkcx window;
    window.subBox()->setText("S'1");
    window.searchSub();
    QCOMPARE(window.subCards().rowCount(), 2);
    // The grid's order is not assumed; the row still flagged as not taken back is found by its
    // 是否回收 value.
    int fresh = -1;
    for (int r = 0; r < 2; ++r)
        if (!window.subCards().value(r, "是否回收").toBool())
            fresh = r;
    QVERIFY(fresh >= 0);
    window.subCardGrid()->setCurrentIndex(window.subCards().index(fresh, 1));
    // One second before now, so a return date stored with second precision during takeBack cannot
    // compare as earlier than start.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    window.takeBack();
    QVERIFY(m_ui->messages.isEmpty());

    const auto old = db.first("select * from T_SubCard where SubC_ID=:id", {{"id", before.at(0).value(0)}});
    QVERIFY(old->value("Revk_Flag").toBool());
    // The old row keeps its own return date, which shows the update did not match rows by card
    // numbers alone.
    QCOMPARE(DateText::toDateTime(old->value("Revk_Date")), returned);
    const auto now = db.first("select * from T_SubCard where SubC_ID=:id", {{"id", before.at(1).value(0)}});
    QVERIFY(now->value("Revk_Flag").toBool());
    QVERIFY(DateText::toDateTime(now->value("Revk_Date")) >= start);
}

QTEST_MAIN(TestCards)
#include "tst_cards.moc"
