// The classification windows (regions, grades, categories, the region
// picker) on a real database of each engine.
#include "Classification.h"
#include "ClassificationWindows.h"
#include "CustomerList.h"
#include "Database.h"
#include "EditController.h"
#include "EditWidgets.h"
#include "LookupLists.h"
#include "RecordingUiServices.h"
#include "LeadList.h"
#include "TFrm_qzkhzl.h"
#include "TestDb.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

// Exercises the region, grade, category and region-picker windows, and the Classification helpers
// behind them, on a freshly opened database for each engine row. A RecordingUiServices created for
// each test captures the messages the windows show. Answers queued in it decide confirmation
// prompts, and it answers Yes when the queue is empty. Data goes in through the windows or through
// Classification and is read back with plain SQL, which shows regions stored in T_VariedKind with
// Kind_Sign 4 and grades in T_AreaGrade. Amount entry is checked by typing into the grade limit
// boxes and into a lead's budget box.
class TestClassification : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_ui = new RecordingUiServices; }
    void cleanup() { delete m_ui; }
    void cleanupTestCase() { Database::close(); }

    void regionAddsInTwoPressesAndAcceptsAnEmptyName_data() { TestDb::addEngineRows(); }
    void regionAddsInTwoPressesAndAcceptsAnEmptyName();
    void deletedClassesLeaveCustomersWithEmptyNames_data() { TestDb::addEngineRows(); }
    void deletedClassesLeaveCustomersWithEmptyNames();
    void gradeNeedsANameAndDeleteAsks_data() { TestDb::addEngineRows(); }
    void gradeNeedsANameAndDeleteAsks();
    void gradeForAmount_data();
    void gradeForAmount();
    void categoryTreeAndSameNamedGrades_data() { TestDb::addEngineRows(); }
    void categoryTreeAndSameNamedGrades();
    void regionPickerHandsBackTheRegion_data() { TestDb::addEngineRows(); }
    void regionPickerHandsBackTheRegion();
    void amountBoxesTakeOnlyAmounts_data();
    void amountBoxesTakeOnlyAmounts();

private:
    // Created in init and deleted in cleanup; the first remove in gradeNeedsANameAndDeleteAsks
    // consumes the No queued there, and the second, finding the queue empty, gets Yes.
    RecordingUiServices *m_ui = nullptr;
};

void TestClassification::regionAddsInTwoPressesAndAcceptsAnEmptyName()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // A list with Kind_Sign 5 shares T_VariedKind with the regions (Kind_Sign 4), so the window
    // must filter by sign, which is why it starts empty.
    db.exec("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('部门',5)");
    TFrm_khqy window;
    QCOMPARE(window.windowTitle(), QStringLiteral("客户区域维护"));
    QCOMPARE(window.model().rowCount(), 0); // other lists are not regions
    QVERIFY(!window.nameBox()->isEnabled());
    // The first press enables the name box and turns 添加 into 保存; the second press saves and turns
    // the button back.
    window.addButton()->click();
    QCOMPARE(window.addButton()->text(), QStringLiteral("保存"));
    QVERIFY(window.nameBox()->isEnabled());
    window.nameBox()->setText("O'Hare");
    window.remarkBox()->setPlainText("机场");
    window.addButton()->click();
    QCOMPARE(window.addButton()->text(), QStringLiteral("添加"));
    QVERIFY(!window.nameBox()->isEnabled());
    QCOMPARE(db.value("select Kind_Remark from T_VariedKind where Kind_Name=:n and Kind_Sign=4", {{"n", "O'Hare"}}).toString(),
             QStringLiteral("机场"));
    // An empty name is saved too.
    window.addButton()->click();
    // With nothing typed, these two presses store a second region, so the count becomes 2.
    window.addButton()->click();
    QCOMPARE(db.value("select count(*) from T_VariedKind where Kind_Sign=4").toInt(), 2);
    QCOMPARE(window.model().rowCount(), 2);
    // 删除 removes the current one at once.
    window.list()->setCurrentIndex(window.model().index(0, 1));
    window.deleteButton()->click();
    // No confirmation is asked before a region is deleted.
    QVERIFY(m_ui->messages.isEmpty());
    QCOMPARE(db.value("select count(*) from T_VariedKind where Kind_Sign=4").toInt(), 1);
    // The Kind_Sign 5 row survives, so deleting stays within the regions.
    QCOMPARE(db.value("select count(*) from T_VariedKind where Kind_Sign=5").toInt(), 1);
}

void TestClassification::deletedClassesLeaveCustomersWithEmptyNames()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // The customer refers to this region and this grade by key, and both are removed afterwards.
    const QVariant region = Classification::addRegion("城东区", "");
    const QVariant grade = Classification::saveGrade({}, {{"Argd_Name", "金卡"}, {"Argd_Start", "0"}, {"Argd_End", "100"}});
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Area,Cstm_Grade) values ('1','王伟',:a,:g)", {{"a", region}, {"g", grade}});
    Classification::removeRegion(region);
    Classification::removeGrade(grade);
    // Cleared so the list looks the names up again after the removals.
    LookupLists::instance().clear();
    CustomerList list;
    list.open();
    // A key that no longer resolves shows as an empty name, not as the key itself or an error.
    QCOMPARE(list.gridModel()->index(0, CustomerList::columnIndex("客户区域")).data().toString(), QString());
    QCOMPARE(list.gridModel()->index(0, CustomerList::columnIndex("客户等级")).data().toString(), QString());
    QCOMPARE(list.record(0).value("客户区域").toLongLong(), region.toLongLong()); // the key stays
}

void TestClassification::gradeNeedsANameAndDeleteAsks()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    TFrm_khdjwh window;
    EditController *edit = window.controller();
    QVERIFY(edit->add());
    window.box("Argd_Start")->setText("5000");
    window.box("Argd_End")->setText("100");
    // Without a name the save fails with a message under the 提示 caption, and the controller stays
    // in editing so the typed limits are kept.
    QVERIFY(!edit->save());
    QCOMPARE(m_ui->lastText(), QStringLiteral("客户等级不能为空！"));
    QCOMPARE(m_ui->last().caption, QStringLiteral("提示"));
    QVERIFY(edit->isEditing());
    window.box("Argd_Name")->setText("O'Gold");
    QVERIFY(edit->save()); // start above end is not checked
    const auto row = db.first("select * from T_AreaGrade");
    QCOMPARE(row->value("Argd_Name").toString(), QStringLiteral("O'Gold"));
    QCOMPARE(row->value("Argd_Start").toDouble(), 5000.0);
    QCOMPARE(row->value("Argd_End").toDouble(), 100.0);

    // The queued No is used by the first delete prompt; the second remove finds the queue empty
    // and gets Yes.
    m_ui->answers.enqueue(UiServices::Answer::No);
    QVERIFY(!edit->remove());
    QCOMPARE(m_ui->last().caption, QStringLiteral("询问"));
    QCOMPARE(m_ui->lastText(), QStringLiteral("确定要删除该客户等级吗?"));
    QVERIFY(!m_ui->last().defaultYes); // Enter keeps the grade
    QCOMPARE(db.value("select count(*) from T_AreaGrade").toInt(), 1);
    QVERIFY(edit->remove());
    QCOMPARE(db.value("select count(*) from T_AreaGrade").toInt(), 0);
}

void TestClassification::gradeForAmount_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("grade");
    for (const QString engine : {"sqlite", "postgres"}) {
        // Both limits of a range count: 2999 is 普通 and 3000 is 金卡; 20000 lies only between the
        // limits of the reversed range (start 30000, end 10000), which does not match it, so no
        // grade key comes back.
        QTest::newRow(qPrintable(engine + ": lower bound")) << engine << 0.0 << "普通";
        QTest::newRow(qPrintable(engine + ": upper bound inclusive")) << engine << 2999.0 << "普通";
        QTest::newRow(qPrintable(engine + ": next grade")) << engine << 3000.0 << "金卡";
        QTest::newRow(qPrintable(engine + ": only the reversed range")) << engine << 20000.0 << "";
    }
}

void TestClassification::gradeForAmount()
{
    QFETCH(QString, engine);
    QFETCH(double, amount);
    QFETCH(QString, grade);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    Classification::saveGrade({}, {{"Argd_Name", "普通"}, {"Argd_Start", "0"}, {"Argd_End", "2999"}});
    Classification::saveGrade({}, {{"Argd_Name", "金卡"}, {"Argd_Start", "3000"}, {"Argd_End", "9999"}});
    Classification::saveGrade({}, {{"Argd_Name", "倒置"}, {"Argd_Start", "30000"}, {"Argd_End", "10000"}});
    const QVariant key = Classification::gradeForAmount(amount);
    // An invalid key means no grade matched, and it maps to an empty name.
    const QString name = key.isValid()
        ? Database::con1().value("select Argd_Name from T_AreaGrade where Argd_ID=:k", {{"k", key}}).toString() : QString();
    QCOMPARE(name, grade);
}

void TestClassification::categoryTreeAndSameNamedGrades()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // Two grades share the name 金卡 but have different keys; 室内 is filed under the first of them
    // and 外景 under the twin.
    const QVariant first = Classification::saveGrade({}, {{"Argd_Name", "金卡"}});
    Classification::saveGrade({}, {{"Argd_Name", "银卡"}});
    const QVariant twin = Classification::saveGrade({}, {{"Argd_Name", "金卡"}});
    db.exec("insert into T_PrinkArea (Pkar_Name,Argd_ID) values ('室内',:g)", {{"g", first}});
    db.exec("insert into T_PrinkArea (Pkar_Name,Argd_ID) values ('外景',:g)", {{"g", twin}});

    TFrm_khleibie window;
    QTreeWidget *tree = window.tree();
    QCOMPARE(tree->topLevelItemCount(), 3);
    // The reverse of the table's order.
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("金卡"));
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("银卡"));
    QCOMPARE(tree->topLevelItem(2)->text(0), QStringLiteral("金卡"));
    QCOMPARE(window.model().rowCount(), 2); // all at first

    // 添加 with no grade chosen does nothing.
    QVERIFY(!window.controller()->add());

    // Both 金卡 entries show and receive the categories of the first 金卡.
    for (int i : {0, 2}) {
        window.chooseGrade(tree->topLevelItem(i));
        QCOMPARE(window.model().rowCount(), 1);
        QCOMPARE(window.model().record(0).value("Pkar_Name").toString(), QStringLiteral("室内"));
    }
    // After the loop the tree's third item is the chosen grade, yet the check below finds the new
    // category stored under the first 金卡's key.
    QVERIFY(window.controller()->add());
    // An empty category name blocks the save with its own message.
    QVERIFY(!window.controller()->save());
    QCOMPARE(m_ui->lastText(), QStringLiteral("客户类别不能为空！"));
    window.box("Pkar_Name")->setText("D'Or");
    QVERIFY(window.controller()->save());
    QCOMPARE(db.value("select Argd_ID from T_PrinkArea where Pkar_Name=:n", {{"n", "D'Or"}}).toLongLong(), first.toLongLong());
    // The model now holds 室内 and D'Or.
    QCOMPARE(window.model().rowCount(), 2);

    QVERIFY(window.controller()->remove()); // the recording answers Yes
    QCOMPARE(m_ui->last().caption, QStringLiteral("询问"));
    QCOMPARE(m_ui->lastText(), QStringLiteral("确定要删除该客户类别吗?"));
    QVERIFY(!m_ui->last().defaultYes); // Enter would have kept it
    QCOMPARE(window.model().rowCount(), 1);
}

void TestClassification::regionPickerHandsBackTheRegion()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    Classification::addRegion("城东区", "");
    const QVariant quoted = Classification::addRegion("O'Hare", "");
    // The constructor's argument is handed back unchanged by side().
    TFrm_qylb picker("1");
    QCOMPARE(picker.windowTitle(), QStringLiteral("区域"));
    // Regions are listed in the order they were added, so row 1 is the second region; a cell in
    // column 1 selects the row.
    picker.list()->setCurrentIndex(picker.list()->model()->index(1, 1));
    picker.choose();
    // choose() accepts the dialog, after which the chosen row's name and key can be read.
    QCOMPARE(picker.result(), int(QDialog::Accepted));
    QCOMPARE(picker.regionName(), QStringLiteral("O'Hare"));
    QCOMPARE(picker.regionId().toLongLong(), quoted.toLongLong());
    QCOMPARE(picker.side(), QStringLiteral("1"));
}

void TestClassification::amountBoxesTakeOnlyAmounts_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Each row types the same text into every amount box: "-" is refused, letters and "," are
    // dropped, a second "." is refused, and a sign is taken only at the start, so "+5-" keeps
    // "+5".
    for (const QString engine : {"sqlite", "postgres"}) {
        QTest::newRow(qPrintable(engine + ": plain")) << engine << "12.5" << "12.5";
        QTest::newRow(qPrintable(engine + ": signed")) << engine << "-300" << "300";
        QTest::newRow(qPrintable(engine + ": letters")) << engine << "1a2b" << "12";
        QTest::newRow(qPrintable(engine + ": thousands")) << engine << "1,000" << "1000";
        QTest::newRow(qPrintable(engine + ": two points")) << engine << "1.2.3" << "1.23";
        QTest::newRow(qPrintable(engine + ": sign inside")) << engine << "+5-" << "+5";
    }
}

// Amount boxes (grade limits, a lead's budget) take digits, one "." and one
// leading "+" (amounts are never negative), so nothing typed is silently
// stored as no amount.
void TestClassification::amountBoxesTakeOnlyAmounts()
{
    QFETCH(QString, engine);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    TFrm_khdjwh grades;
    QVERIFY(grades.controller()->add());
    // Both limits of a new grade and, below, the budget of a lead window opened in add mode must
    // filter the typed text the same way.
    for (const char *column : {"Argd_Start", "Argd_End"}) {
        QLineEdit *box = grades.box(QString::fromLatin1(column));
        QTest::keyClicks(box, typed);
        QCOMPARE(box->text(), shown);
    }
    LeadList leads;
    leads.open();
    TFrm_qzkhzl lead(leads, -1, TFrm_qzkhzl::Mode::Add);
    QTest::keyClicks(lead.textBox("预算"), typed);
    QCOMPARE(lead.textBox("预算")->text(), shown);
}

QTEST_MAIN(TestClassification)
#include "tst_classification.moc"
