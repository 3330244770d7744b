// Customer and potential-customer records on a real database of each engine:
// the customer window's rules, the lead window's pending changes, the
// detail view and the customer field search.
#include "CustomerEditor.h"
#include "CustomerList.h"
#include "Database.h"
#include "LeadEditor.h"
#include "LeadList.h"
#include "LookupLists.h"
#include "RecordingUiServices.h"
#include "Session.h"
#include "TFrmCustomEdit.h"
#include "TFrm_finddate.h"
#include "TFrm_khzlck.h"
#include "TFrm_qzkhzl.h"
#include "TestDb.h"

#include "DateText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include "DateBox.h"
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Generated keys of the fixture's lookup rows, kept so tests can compare the stored region, grade
// and category columns and find combo entries by their data.
struct Ids
{
    // All four stay 0 until fixture() fills them; region2 is the region whose name carries an
    // apostrophe.
    qint64 region = 0, region2 = 0, grade = 0, kind = 0;
};

// Builds the shared data. It inserts two regions (Kind_Sign 4), one grade spanning 0 to 9999, a
// category bound to that grade, employee '001', and two customers. Wang (card 1001) has every
// lookup, an introducer and both dates. O'Brien (card 12'3) has quotes in card and name and nulls
// elsewhere. It returns the lookup keys so tests can check them against stored columns.
Ids fixture(Database &db)
{
    Ids ids;
    // db.insert returns the generated key read from the named column, so the tests never hard-code
    // ids.
    ids.region = db.insert("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('城东区',4)", {}, "Kind_ID");
    // The doubled quote is SQL's escape and stores O'Hare; choosingARegionOverwritesTheAddress
    // expects exactly that text in the address.
    ids.region2 = db.insert("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('O''Hare',4)", {}, "Kind_ID");
    ids.grade = db.insert("insert into T_AreaGrade (Argd_Name,Argd_Start,Argd_End) values ('金卡',0,9999)", {}, "Argd_ID");
    // The category is tied to the grade just created, through the bound :g.
    ids.kind = db.insert("insert into T_PrinkArea (Pkar_Name,Argd_ID) values ('室内',:g)", {{"g", ids.grade}}, "Pkar_ID");
    // Employee '001' is the salesman the lead rows use (Oder_salesmanid) and the entry the lead
    // window's 接洽门市 box is set to by findData("001").
    db.exec("insert into T_Employee (Empe_ID,Empe_Name) values ('001','周经理')");
    // One parameterised statement serves both persons, so quotes in the values never reach the SQL
    // text.
    const QString person = "insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_Address,Cstm_Area,Cstm_Grade,Cstm_Kind,"
                           "Cstm_Introducer,Cstm_IntroID,Cstm_MarryDate,Cstm_Birthday) values (:c,:n,:s,:a,:r,:g,:k,:i,:ii,:m,:b)";
    db.exec(person, {{"c", "1001"}, {"n", "王伟"}, {"s", "男"}, {"a", "东街1号"}, {"r", ids.region}, {"g", ids.grade}, {"k", ids.kind},
                     {"i", "老张"}, {"ii", "0900"}, {"m", QDate(2026, 10, 1)}, {"b", QDate(1990, 5, 23)}});
    // An invalid QVariant binds SQL NULL; O'Brien therefore has no region, grade, category or
    // dates, which the spouse and detail-view tests rely on.
    db.exec(person, {{"c", "12'3"}, {"n", "O'Brien"}, {"s", "男"}, {"a", "西街"}, {"r", QVariant()}, {"g", QVariant()}, {"k", QVariant()},
                     {"i", ""}, {"ii", ""}, {"m", QVariant()}, {"b", QVariant()}});
    return ids;
}

// List row positions of the two fixture persons in the list's order, where card 1001 sorts before
// 12'3.
enum { Wang = 0, OBrien = 1 };

// Types a text into a box as staff would (keyClicks knows no Chinese).
void type(QLineEdit *box, const QString &text)
{
    // Appends to the current text rather than replacing it. textEdited is emitted by hand because
    // setText alone does not emit it, and the window listens for edits.
    box->setText(box->text() + text);
    emit box->textEdited(box->text());
}

} // namespace

// Runs each customer and lead scenario on every engine row the data functions supply, against a
// database rebuilt by open() or openLarge().
class TestCustomers : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets its own recorder, so messages and queued answers never leak from one test to
    // the next.
    void init() { m_ui = new RecordingUiServices; }
    void cleanup() { delete m_ui; }
    // Closes the shared database connection once, after the last test.
    void cleanupTestCase() { Database::close(); }

    // Has its own data function because it adds card, name and message columns to the engine
    // column.
    void saveRefusesEmptyCardOrName_data();
    void saveRefusesEmptyCardOrName();
    // The plain tests take only the engine rows from TestDb; the test body fetches them as
    // "engine".
    void addAndEditAreSavedWithQuotes_data() { TestDb::addEngineRows(); }
    void addAndEditAreSavedWithQuotes();
    void noSmsFlagIsEditedAndKept_data() { TestDb::addEngineRows(); }
    void noSmsFlagIsEditedAndKept();
    void newRowFromTheListOpensInBrowsingState_data() { TestDb::addEngineRows(); }
    void newRowFromTheListOpensInBrowsingState();
    void addSpouseCopiesTheCouple_data() { TestDb::addEngineRows(); }
    void addSpouseCopiesTheCouple();
    void choosingARegionOverwritesTheAddress_data() { TestDb::addEngineRows(); }
    void choosingARegionOverwritesTheAddress();
    void closingWhileEditingAsks_data() { TestDb::addEngineRows(); }
    void closingWhileEditingAsks();
    void saveOfARowDeletedElsewhereFails_data() { TestDb::addEngineRows(); }
    void saveOfARowDeletedElsewhereFails();
    void deleteInTheWindowAsksFirst_data() { TestDb::addEngineRows(); }
    void deleteInTheWindowAsksFirst();
    void photoIsStoredAsJpeg_data() { TestDb::addEngineRows(); }
    void photoIsStoredAsJpeg();
    void photoIsScaledAndReadPerPerson_data();
    void photoIsScaledAndReadPerPerson();
    void savesPlaceTheRowWithoutReadingTheList_data() { TestDb::addEngineRows(); }
    void savesPlaceTheRowWithoutReadingTheList();
    void deleteBeyondTheFirstPageSelectsTheNeighbour_data() { TestDb::addEngineRows(); }
    void deleteBeyondTheFirstPageSelectsTheNeighbour();
    void listPagesComeStraightFromTheIndex_data() { TestDb::addEngineRows(); }
    void listPagesComeStraightFromTheIndex();
    void detailViewShowsGroomAndBride_data() { TestDb::addEngineRows(); }
    void detailViewShowsGroomAndBride();
    void deletedLeadReappearsAfterCancel_data() { TestDb::addEngineRows(); }
    void deletedLeadReappearsAfterCancel();
    void leadEditOfARowDeletedElsewhereFails_data() { TestDb::addEngineRows(); }
    void leadEditOfARowDeletedElsewhereFails();
    void leadCheckNeedsOnlyFiveFields_data();
    void leadCheckNeedsOnlyFiveFields();
    void leadWindowByKeyboard_data() { TestDb::addEngineRows(); }
    void leadWindowByKeyboard();
    void leadWindowAsksBeforeClosingUnsaved_data() { TestDb::addEngineRows(); }
    void leadWindowAsksBeforeClosingUnsaved();
    void fieldSearch_data();
    void fieldSearch();

private:
    // Rebuilds the database with the fixture and reopens m_list; returns the fixture's lookup
    // keys.
    Ids open(const QString &engine);
    // The fixture and 5,000 more persons (cards C0001 ... C2500, groom and bride each).
    void openLarge(const QString &engine);
    // Owned here: created in init(), deleted in cleanup().
    RecordingUiServices *m_ui = nullptr;
    // Parented to the test object; replaced on every open so each test sees a list read from its
    // own database.
    CustomerList *m_list = nullptr;
};

// Order matters. The database is rebuilt first, then the fixture written, then the lookup lists
// reloaded so combos see the new regions and grades. Only then is the list opened on the fresh
// data.
Ids TestCustomers::open(const QString &engine)
{
    Database &db = TestDb::openFresh(engine);
    const Ids ids = fixture(db);
    // Cleared before loading so entries from the previous test's database are not kept alongside
    // the new ones.
    LookupLists::instance().clear();
    LookupLists::instance().load(db);
    // Deleting the null pointer on the first call does nothing; later calls drop the previous
    // test's list.
    delete m_list;
    m_list = new CustomerList(this);
    m_list->open();
    return ids;
}

// Same as open() but with 5,000 extra persons, enough that the list cannot hold them all in its
// first page.
void TestCustomers::openLarge(const QString &engine)
{
    Database &db = TestDb::openFresh(engine);
    fixture(db);
    QList<QVariantList> rows;
    // i/2+1 pairs consecutive persons on one card, and odd i is 男. So i=0 gives C0001 女 客户0, i=1
    // gives C0001 男 客户1, and i=4999 gives C2500 男 客户4999.
    for (int i = 0; i < 5000; ++i)
        rows << QVariantList{QStringLiteral("C%1").arg(i / 2 + 1, 4, 10, QLatin1Char('0')), i % 2 ? "男" : "女",
                             QStringLiteral("客户%1").arg(i)};
    // One bulk insert; only card, sex and name are set, the other columns stay empty.
    db.insertRows("T_Customer", {"Cstm_ID", "Cstm_Sex", "Cstm_Name"}, rows);
    LookupLists::instance().clear();
    LookupLists::instance().load(db);
    delete m_list;
    m_list = new CustomerList(this);
    m_list->open();
}

// The 个人编号 of every row of a list read to its end.
static QStringList wholeList(CustomerList &list)
{
    // Fetches page after page until the model reports nothing more, so loadedRows() covers the
    // whole list.
    while (list.gridModel()->canFetchMore({}))
        list.gridModel()->fetchMore({});
    QStringList ids;
    for (int r = 0; r < list.loadedRows(); ++r)
        ids << list.record(r).value(0).toString();
    return ids;
}

// For each engine: card missing, name missing, and both missing. The last row expects the card
// message, so the card is checked before the name.
void TestCustomers::saveRefusesEmptyCardOrName_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // Engines are listed here instead of using TestDb::addEngineRows because this data function
    // needs extra columns.
    for (const QString engine : {"sqlite", "postgres"}) {
        QTest::newRow(qPrintable(engine + ": no card")) << engine << "" << "新人" << "客户卡号不能为空!";
        QTest::newRow(qPrintable(engine + ": no name")) << engine << "2002" << "" << "客户姓名不能为空!";
        QTest::newRow(qPrintable(engine + ": neither")) << engine << "" << "" << "客户卡号不能为空!";
    }
}

void TestCustomers::saveRefusesEmptyCardOrName()
{
    QFETCH(QString, engine);
    QFETCH(QString, card);
    QFETCH(QString, name);
    QFETCH(QString, message);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    TFrmCustomEdit window(*m_list, Wang);
    // 添加 puts the window into entry; 保存 must be enabled before anything is typed.
    window.button("添加")->click();
    QVERIFY(window.button("保存")->isEnabled());
    type(window.textBox("客户卡号"), card);
    type(window.textBox("客户姓名"), name);
    // The save is refused with the expected message; the checks below show the window stays in
    // entry.
    window.button("保存")->click();
    QCOMPARE(m_ui->lastText(), message);
    QCOMPARE(m_ui->last().caption, QStringLiteral("提示"));
    // Nothing written, the buttons as they were.
    QVERIFY(window.button("保存")->isEnabled());
    QVERIFY(window.button("放弃")->isEnabled());
    QVERIFY(!window.button("添加")->isEnabled());
    QCOMPARE(window.editor().rowState(), CustomerEditor::RowState::Insert);
    // Still only the two fixture persons: the refused save wrote nothing.
    QCOMPARE(Database::con1().value("select count(*) from T_Customer").toInt(), 2);
}

// Quotes in card, name and phone must survive both an insert and an update on each engine.
void TestCustomers::addAndEditAreSavedWithQuotes()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    TFrmCustomEdit window(*m_list, Wang);
    window.button("添加")->click();
    type(window.textBox("客户卡号"), "77'7");
    type(window.textBox("客户姓名"), "D'Arcy");
    // Index 2 of 性别 is stored as 女, as the query below shows. activated is emitted by hand because
    // setCurrentIndex alone does not emit it.
    window.choiceBox("性别")->setCurrentIndex(2);
    emit window.choiceBox("性别")->activated(2);
    window.button("保存")->click();
    // An empty message record means the save raised no complaint.
    QVERIFY(m_ui->messages.isEmpty());
    QVERIFY(window.button("添加")->isEnabled());
    QVERIFY(!window.button("保存")->isEnabled());
    // Two fixture rows plus the new one.
    QCOMPARE(m_list->loadedRows(), 3);
    // The list shows the new row as current, and it is in the database.
    const int row = window.editor().currentRow();
    QCOMPARE(m_list->record(row).value("客户姓名").toString(), QStringLiteral("D'Arcy"));
    QCOMPARE(Database::con1().value("select Cstm_Sex from T_Customer where Cstm_ID=:c", {{"c", "77'7"}}).toString(),
             QStringLiteral("女"));

    // Edit O'Brien through the window opened on his row.
    TFrmCustomEdit edit(*m_list, m_list->rowOfPersonalId(m_list->record(OBrien).value(0)));
    QCOMPARE(edit.textBox("客户姓名")->text(), QStringLiteral("O'Brien"));
    // Fields are read-only while browsing and become editable only after 修改.
    QVERIFY(edit.textBox("客户姓名")->isReadOnly());
    edit.button("修改")->click();
    QVERIFY(!edit.textBox("客户姓名")->isReadOnly());
    // Replaces the text and emits textEdited itself, unlike type(), which appends.
    edit.textBox("手机")->setText("139'00");
    emit edit.textBox("手机")->textEdited("139'00");
    edit.button("保存")->click();
    QCOMPARE(Database::con1().value("select Cstm_MobilePhone from T_Customer where Cstm_Name=:n", {{"n", "O'Brien"}}).toString(),
             QStringLiteral("139'00"));
}

// 不接收短信: ticked in the window it is stored and shown again; a new
// customer is off without anyone touching it.
void TestCustomers::noSmsFlagIsEditedAndKept()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    // Reads the stored flag by customer name, so it works whichever row the list shows.
    auto flagOf = [](const QString &name) {
        return Database::con1().value("select Cstm_NoSms from T_Customer where Cstm_Name=:n", {{"n", name}}).toBool();
    };
    {
        TFrmCustomEdit window(*m_list, Wang);
        QVERIFY(!window.noSmsBox()->isChecked());
        // The box follows the window's state: disabled while browsing, enabled after 修改.
        QVERIFY(!window.noSmsBox()->isEnabled()); // browsing
        window.button("修改")->click();
        QVERIFY(window.noSmsBox()->isEnabled());
        window.noSmsBox()->click();
        window.button("保存")->click();
        QVERIFY(m_ui->messages.isEmpty());
    }
    // The tick must reach both the database and the list row the window edited.
    QVERIFY(flagOf(m_list->record(Wang).value("客户姓名").toString()));
    QCOMPARE(m_list->record(Wang).value("不接收短信").toBool(), true);
    {
        TFrmCustomEdit again(*m_list, Wang);
        QVERIFY(again.noSmsBox()->isChecked());
        // 添加 starts with the flag off, even though the previously shown person had it ticked.
        again.button("添加")->click();
        QVERIFY(!again.noSmsBox()->isChecked());
        type(again.textBox("客户卡号"), "888");
        type(again.textBox("客户姓名"), "新客户");
        again.button("保存")->click();
        QVERIFY(m_ui->messages.isEmpty());
    }
    // The new customer was saved without touching the box, so its stored flag is false.
    QVERIFY(!flagOf(QStringLiteral("新客户")));
}

void TestCustomers::newRowFromTheListOpensInBrowsingState()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    TFrmCustomEdit window(*m_list, Wang);
    // A new row started from the list leaves the window browsing: 添加 on, 保存 off, fields blank.
    window.editor().startNewRow();
    QVERIFY(window.button("添加")->isEnabled());
    QVERIFY(!window.button("保存")->isEnabled());
    QCOMPARE(window.textBox("客户姓名")->text(), QString());
    {
        // 添加 on the list's untouched new row starts entering at once, with no message.
        TFrmCustomEdit other(*m_list, Wang);
        other.editor().startNewRow();
        other.button("添加")->click();
        QVERIFY(m_ui->messages.isEmpty());
        QVERIFY(other.button("保存")->isEnabled());
        QCOMPARE(other.editor().rowState(), CustomerEditor::RowState::Insert);
        // 放弃 ends this window's entry before it is destroyed at the end of the block.
        other.button("放弃")->click();
    }
    // 修改 on the new row keeps it a new row; 保存 inserts it.
    window.button("修改")->click();
    // 修改 on a row that was never stored keeps it an insert, so 保存 adds a person instead of
    // updating one.
    QCOMPARE(window.editor().rowState(), CustomerEditor::RowState::Insert);
    type(window.textBox("客户卡号"), "3003");
    type(window.textBox("客户姓名"), "新人");
    window.button("保存")->click();
    // Two fixture rows plus the one just inserted.
    QCOMPARE(Database::con1().value("select count(*) from T_Customer").toInt(), 3);
    QCOMPARE(window.editor().rowState(), CustomerEditor::RowState::Browse);
}

// addSpouse starts a new person on the current couple's card. It copies card, address, introducer,
// grade, category, region and wedding date, and leaves the name for staff to fill in.
void TestCustomers::addSpouseCopiesTheCouple()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    const Ids ids = open(engine);

    // Groom with grade, category, region and a wedding date.
    CustomerEditor wang(*m_list, Wang);
    wang.addSpouse();
    QVERIFY(wang.isEditing());
    QCOMPARE(wang.value("客户卡号").toString(), QStringLiteral("1001"));
    QCOMPARE(wang.value("住址").toString(), QStringLiteral("东街1号"));
    QCOMPARE(wang.value("介绍人").toString(), QStringLiteral("老张"));
    QCOMPARE(wang.value("介绍人编号").toString(), QStringLiteral("0900"));
    QCOMPARE(wang.value("客户等级").toLongLong(), ids.grade);
    QCOMPARE(wang.value("客户类别").toLongLong(), ids.kind);
    QCOMPARE(wang.value("客户区域").toLongLong(), ids.region);
    QCOMPARE(DateText::toDate(wang.value("结婚日期")), QDate(2026, 10, 1));
    QVERIFY(wang.value("客户姓名").toString().isEmpty());
    wang.setValue("客户姓名", "李芳");
    wang.setValue("性别", "女");
    QVERIFY(wang.save());
    // The new spouse shares card 1001 with 王伟, so two rows now carry it.
    QCOMPARE(Database::con1().value("select count(*) from T_Customer where Cstm_ID='1001'").toInt(), 2);

    // Without a wedding date the new row has none either (no invented date); empty grade stays out.
    const int row = m_list->rowOfPersonalId(Database::con1().value("select Psnl_ID from T_Customer where Cstm_Name=:n", {{"n", "O'Brien"}}));
    CustomerEditor obrien(*m_list, row);
    obrien.addSpouse();
    QVERIFY(obrien.value("结婚日期").isNull());
    // A null grade is left out of the copied values altogether, rather than being copied as an
    // empty value.
    QVERIFY(!obrien.values().contains("客户等级"));
    QCOMPARE(obrien.value("客户卡号").toString(), QStringLiteral("12'3"));
    obrien.setValue("客户姓名", "Mrs O'Brien");
    QVERIFY(obrien.save());
    const auto saved = Database::con1().first("select * from T_Customer where Cstm_Name=:n", {{"n", "Mrs O'Brien"}});
    QVERIFY(saved);
    QCOMPARE(saved->value("Cstm_ID").toString(), QStringLiteral("12'3"));
    // The spouse's wedding date is stored as NULL, the same as O'Brien's.
    QVERIFY(saved->value("Cstm_MarryDate").isNull());
}

// Choosing a region replaces whatever was already typed in 住址 with the region's name, and the save
// stores both.
void TestCustomers::choosingARegionOverwritesTheAddress()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    const Ids ids = open(engine);
    TFrmCustomEdit window(*m_list, OBrien);
    window.button("修改")->click();
    window.textBox("住址")->setText("typed first");
    emit window.textBox("住址")->textEdited("typed first");
    QComboBox *region = window.choiceBox("客户区域");
    // The region is looked up by its key; index > 0 requires the match to lie beyond the box's
    // first entry.
    const int index = region->findData(ids.region2);
    QVERIFY(index > 0);
    region->setCurrentIndex(index);
    // activated is emitted by hand, since only user interaction emits it; the address is filled in
    // on that signal.
    emit region->activated(index);
    QCOMPARE(window.textBox("住址")->text(), QStringLiteral("O'Hare"));
    window.button("保存")->click();
    const auto saved = Database::con1().first("select * from T_Customer where Cstm_Name=:n", {{"n", "O'Brien"}});
    QCOMPARE(saved->value("Cstm_Address").toString(), QStringLiteral("O'Hare"));
    QCOMPARE(saved->value("Cstm_Area").toLongLong(), ids.region2);
}

void TestCustomers::closingWhileEditingAsks()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    TFrmCustomEdit window(*m_list, Wang);
    // Shown so that isVisible() below really tells whether reject() closed it.
    window.show();
    window.button("修改")->click();
    window.textBox("客户姓名")->setText("changed");
    emit window.textBox("客户姓名")->textEdited("changed");
    // The recorder hands this answer to the next question, so the first close attempt is refused.
    m_ui->answers.enqueue(UiServices::Answer::No);
    // reject() asks before closing while there are unsaved edits; with No the window stays open.
    window.reject();
    QVERIFY(window.isVisible());
    QCOMPARE(m_ui->lastText(), QStringLiteral("记录未保存，是否退出?"));
    QCOMPARE(m_ui->last().buttons, QStringLiteral("OkCancel"));
    QCOMPARE(m_ui->last().caption, QStringLiteral("提示"));
    // With the queue empty the recorder answers affirmatively, as this line's expectation shows.
    window.reject(); // OK this time: closes without saving
    QVERIFY(!window.isVisible());
    // The edited name was never written: 王伟 is still stored once.
    QCOMPARE(Database::con1().value("select count(*) from T_Customer where Cstm_Name='王伟'").toInt(), 1);
}

// Another desk deleted the row being edited: the save writes nothing, so it
// must say so and leave the row unsaved (放弃 still takes it back).
void TestCustomers::saveOfARowDeletedElsewhereFails()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    TFrmCustomEdit window(*m_list, OBrien);
    window.button("修改")->click();
    // Deleting through the test's own connection stands in for another workstation removing the
    // row mid-edit.
    Database::con1().exec("delete from T_Customer where Cstm_ID=:c", {{"c", "12'3"}});
    type(window.textBox("客户姓名"), " Jr");
    window.button("保存")->click();
    QCOMPARE(m_ui->lastText(), QStringLiteral("该记录已被其他工作站删除,请刷新客户资料列表后重试!"));
    QVERIFY(window.button("放弃")->isEnabled());
    // The failed save leaves the window editing, with the typed text still in place.
    QCOMPARE(window.editor().rowState(), CustomerEditor::RowState::Edit);
    QCOMPARE(window.textBox("客户姓名")->text(), QStringLiteral("O'Brien Jr"));
    // Only 王伟 remains; the failed update did not recreate O'Brien.
    QCOMPARE(Database::con1().value("select count(*) from T_Customer").toInt(), 1);
    // 放弃 leaves entry, and the window goes back to browsing.
    window.button("放弃")->click();
    QVERIFY(window.button("修改")->isEnabled());
}

void TestCustomers::deleteInTheWindowAsksFirst()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    // The window is opened on O'Brien, the last of the two rows.
    TFrmCustomEdit window(*m_list, OBrien);
    // A reflex Enter answers 否: the row stays.
    const QString shown = window.textBox("客户姓名")->text();
    m_ui->answers.enqueue(UiServices::Answer::No);
    window.button("删除")->click();
    QCOMPARE(m_ui->lastText(), QStringLiteral("确定要删除这条记录吗?"));
    QCOMPARE(m_ui->last().caption, QStringLiteral("删除提示"));
    // The question defaults to the negative answer, so an Enter pressed by reflex keeps the row.
    QVERIFY(!m_ui->last().defaultYes);
    QCOMPARE(Database::con1().value("select count(*) from T_Customer").toInt(), 2);
    QCOMPARE(window.textBox("客户姓名")->text(), shown);
    // No answer is queued, so the recorder confirms and the row is deleted.
    window.button("删除")->click(); // 是
    // Exactly the two confirmation questions were shown; the deletion raised no further message.
    QCOMPARE(m_ui->messages.size(), 2);
    QCOMPARE(Database::con1().value("select count(*) from T_Customer").toInt(), 1);
    // After deleting the last row the window shows the remaining neighbour, 王伟.
    QCOMPARE(window.textBox("客户姓名")->text(), QStringLiteral("王伟"));
}

void TestCustomers::photoIsStoredAsJpeg()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    QTemporaryDir dir;
    QImage image(40, 50, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString file = dir.filePath("photo.png");
    // The source file is a PNG; what ends up in Cstm_pic must be JPEG regardless.
    QVERIFY(image.save(file));
    TFrmCustomEdit window(*m_list, Wang);
    QVERIFY(!window.loadPhoto(file)); // not while browsing
    window.button("修改")->click();
    QVERIFY(window.loadPhoto(file));
    window.button("保存")->click();
    const QByteArray stored = Database::con1().value("select Cstm_pic from T_Customer where Cstm_Name='王伟'").toByteArray();
    // FF D8 is the JPEG start-of-image marker.
    QVERIFY(stored.startsWith("\xFF\xD8")); // JPEG
    // A small picture is stored at its own size.
    QCOMPARE(QImage::fromData(stored, "JPG").size(), QSize(40, 50));
}

// Each engine gets four rows. The two scaled rows show the longer side brought to 1600 with the
// aspect kept: 3200x2400 halves to 1600x1200, and 1000x4000 divides by 2.5 to 400x1600. An invalid
// size stands for a file that is not an image.
void TestCustomers::photoIsScaledAndReadPerPerson_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("stored");
    for (const QString engine : {"sqlite", "postgres"}) {
        QTest::newRow(qPrintable(engine + ": small stays")) << engine << QSize(40, 50) << QSize(40, 50);
        QTest::newRow(qPrintable(engine + ": wide scaled")) << engine << QSize(3200, 2400) << QSize(1600, 1200);
        QTest::newRow(qPrintable(engine + ": tall scaled")) << engine << QSize(1000, 4000) << QSize(400, 1600);
        QTest::newRow(qPrintable(engine + ": not a picture")) << engine << QSize() << QSize();
    }
}

// A chosen photo is stored as a JPEG of a sensible size; the list carries
// only whether a person has one; the card reads the one photo it shows.
void TestCustomers::photoIsScaledAndReadPerPerson()
{
    QFETCH(QString, engine);
    QFETCH(QSize, picture);
    QFETCH(QSize, stored);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    QTemporaryDir dir;
    QString file = dir.filePath("photo.png");
    // A valid size writes a real PNG; otherwise a text file is written under a .jpg name, so the
    // extension alone cannot pass it.
    if (picture.isValid()) {
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(file));
    } else {
        file = dir.filePath("photo.jpg"); // named like a picture, but text
        QFile text(file);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture at all");
    }
    {
        TFrmCustomEdit window(*m_list, Wang);
        window.button("修改")->click();
        // loadPhoto reports whether the file could be read as a picture.
        QCOMPARE(window.loadPhoto(file), picture.isValid());
        window.button("保存")->click();
    }
    Database &db = Database::con1();
    const QByteArray bytes = db.value("select Cstm_pic from T_Customer where Cstm_Name='王伟'").toByteArray();
    // On a refused file a message is shown, nothing is stored, and the list's photo cell stays
    // empty.
    if (!picture.isValid()) {
        QCOMPARE(m_ui->lastText(), QStringLiteral("所选文件不是图片，请选择 JPG、PNG 或 BMP 图片文件!"));
        QCOMPARE(m_ui->last().caption, QStringLiteral("提示"));
        QVERIFY(bytes.isEmpty());
        QCOMPARE(m_list->gridModel()->index(Wang, CustomerList::columnIndex("相片")).data().toString(), QString());
        return;
    }
    QVERIFY(m_ui->messages.isEmpty());
    QVERIFY(bytes.startsWith("\xFF\xD8"));
    QCOMPARE(QImage::fromData(bytes, "JPG").size(), stored);

    // The list holds a mark, not the picture; the card shows the picture.
    m_list->refresh();
    const int photoColumn = CustomerList::columnIndex("相片");
    // The list's photo column holds 1 for a person with a photo and shows it as (图片); O'Brien's
    // cell stays empty.
    QCOMPARE(m_list->record(Wang).value(photoColumn).toInt(), 1);
    QCOMPARE(m_list->gridModel()->index(Wang, photoColumn).data().toString(), QStringLiteral("(图片)"));
    QCOMPARE(m_list->gridModel()->index(OBrien, photoColumn).data().toString(), QString());
    // A window opened on the row reads the bytes itself, since the list holds only the mark.
    TFrmCustomEdit card(*m_list, Wang);
    QCOMPARE(card.editor().photo(), bytes);
    QVERIFY(!card.photoBox()->pixmap().isNull());
    // Saving another change keeps the stored photo.
    card.button("修改")->click();
    type(card.textBox("职业"), "摄影");
    card.button("保存")->click();
    // Saving an unrelated field must not clear or re-encode the stored photo.
    QCOMPARE(db.value("select Cstm_pic from T_Customer where Cstm_Name='王伟'").toByteArray(), bytes);
}

// At 5,000 persons a save shows the written row where it sorts without
// reading the list: the model reads the row itself, not the pages before it.
void TestCustomers::savesPlaceTheRowWithoutReadingTheList()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    openLarge(engine);
    // Rows fetched by opening the list: fewer than the 5,004 persons, so most of the list is still
    // unread.
    const qint64 page = m_list->fetchedRows();
    QVERIFY(page < 5000);

    // Starts a new person in the editor and saves it.
    const auto addPerson = [](CustomerEditor &editor, const char *card, const char *name, const char *sex) {
        editor.add();
        editor.setValue("客户卡号", QString::fromUtf8(card));
        editor.setValue("客户姓名", QString::fromUtf8(name));
        editor.setValue("性别", QString::fromUtf8(sex));
        return editor.save();
    };
    // A new customer sorting after everyone: found and current at once.
    CustomerEditor added(*m_list, 0);
    // Card Z9999 sorts after every other card, so the row lands at the far end of the list.
    QVERIFY(addPerson(added, "Z9999", "末位新人", "男"));
    const int last = added.currentRow();
    QVERIFY(last >= 0);
    QCOMPARE(m_list->record(last).value("客户姓名").toString(), QStringLiteral("末位新人"));
    QCOMPARE(added.value("客户姓名").toString(), QStringLiteral("末位新人"));
    // At most two rows were read beyond the first page, so the save found the row's place without
    // paging through the list.
    QVERIFY(m_list->fetchedRows() - page <= 2);
    QVERIFY(m_list->loadedRows() < 1000);

    // Edited in place; edited so that it sorts elsewhere: moved there.
    added.modify();
    added.setValue("职业", "教师");
    QVERIFY(added.save());
    QCOMPARE(added.currentRow(), last);
    // This person's card is changed to Z0000, which sorts just before Z9999, so the row must move
    // next to 末位新人.
    CustomerEditor moved(*m_list, 10);
    const QVariant movedId = moved.value("个人编号");
    moved.modify();
    moved.setValue("客户卡号", "Z0000");
    QVERIFY(moved.save());
    // Column 0 is the 个人编号, so this checks the same person is current after the move.
    QCOMPARE(m_list->record(moved.currentRow()).value(0), movedId);
    QCOMPARE(m_list->record(moved.currentRow() + 1).value("客户姓名").toString(), QStringLiteral("末位新人"));
    // A second bride added to an early card goes in after its groom and bride.
    CustomerEditor bride(*m_list, 0);
    QVERIFY(addPerson(bride, "C0002", "新娘", "女"));
    // Even after three saves, no more than eight rows beyond the first page have been read in
    // total.
    QVERIFY(m_list->fetchedRows() - page <= 8);
    const int brideRow = bride.currentRow();
    QCOMPARE(m_list->record(brideRow - 2).value("客户卡号").toString(), QStringLiteral("C0002"));
    QCOMPARE(m_list->record(brideRow - 2).value("性别").toString(), QStringLiteral("男"));
    QCOMPARE(m_list->record(brideRow - 1).value("性别").toString(), QStringLiteral("女"));
    QCOMPARE(m_list->record(brideRow + 1).value("客户卡号").toString(), QStringLiteral("C0003"));

    // Read to its end, the list is exactly what a fresh reading gives.
    CustomerList fresh;
    fresh.open();
    const QStringList expected = wholeList(fresh);
    QCOMPARE(expected.size(), 5004);
    QCOMPARE(wholeList(*m_list), expected);
    // The bride's position in the incrementally kept list equals her position in a fresh reading.
    QCOMPARE(expected.indexOf(m_list->record(brideRow).value(0).toString()), brideRow);
}

void TestCustomers::deleteBeyondTheFirstPageSelectsTheNeighbour()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    openLarge(engine);
    QAbstractItemModel *grid = m_list->gridModel();
    // One more page is fetched so row 300 lies within the rows read.
    grid->fetchMore({});
    const int loaded = m_list->loadedRows();
    QVERIFY(loaded > 300);
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass deletes inside the rows read. The second deletes the last row read, whose
        // successor has not been fetched yet.
        const int row = pass == 0 ? 300 : m_list->loadedRows() - 1; // then the last row read
        // When row+1 is not loaded its record is empty, and no neighbour is known in advance.
        const QVariant next = m_list->record(row + 1).isEmpty() ? QVariant() : m_list->record(row + 1).value(0);
        CustomerEditor editor(*m_list, row);
        const QVariant gone = editor.value("个人编号");
        editor.remove();
        // The current row keeps its index and now shows the person that followed the deleted one.
        QCOMPARE(editor.currentRow(), row);
        QVERIFY(editor.value("个人编号") != gone);
        if (next.isValid())
            QCOMPARE(editor.value("个人编号"), next);
        // The last row read: its neighbour is read for it.
        QVERIFY(editor.value("个人编号").isValid());
        // The deleted person is gone from the database, not just from the list.
        QCOMPARE(Database::con1().value("select count(*) from T_Customer where Psnl_ID=:id", {{"id", gone}}).toInt(), 0);
    }
}

// The list's order (card, groom before bride, person) is the ordering
// index's: a page far down a long list is read from the index without sorting
// the customers first, on both engines.
void TestCustomers::listPagesComeStraightFromTheIndex()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    openLarge(engine);
    Database &db = Database::con1();
    // A page deep in the list is built from the list's own statement, so the plan checked is that
    // of a real page read.
    const QString page = m_list->statement() + QStringLiteral(" LIMIT 256 OFFSET 2048");
    QStringList plan;
    // SQLite's EXPLAIN QUERY PLAN puts the plan text in its fourth column; PostgreSQL's EXPLAIN
    // returns one text column per plan line.
    if (engine == "sqlite") {
        QSqlQuery q = db.query("EXPLAIN QUERY PLAN " + page);
        while (q.next())
            plan << q.value(3).toString();
    } else {
        // ANALYZE gives the PostgreSQL planner statistics for the 5,004 rows before the plan is
        // read.
        db.exec("ANALYZE T_Customer");
        QSqlQuery q = db.query("EXPLAIN " + page);
        while (q.next())
            plan << q.value(0).toString();
    }
    const QString text = plan.join('\n');
    // The plan must use ix_customer_order. It must contain neither SQLite's TEMP B-TREE sort nor a
    // PostgreSQL Sort node.
    QVERIFY2(text.contains("ix_customer_order"), qPrintable(text));
    QVERIFY2(!text.contains("TEMP B-TREE") && !text.contains("Sort"), qPrintable(text));
}

void TestCustomers::detailViewShowsGroomAndBride()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    const Ids ids = open(engine);
    Database &db = Database::con1();
    // These rows add a bride with grade 999 and 城东区 to card 1001, a second groom on 1001, and a
    // second groom on 12'3 with no bride.
    const QString person = "insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_Grade,Cstm_Area) values (:c,:n,:s,:g,:a)";
    db.exec(person, {{"c", "1001"}, {"n", "李芳"}, {"s", "女"}, {"g", 999}, {"a", ids.region}});
    db.exec(person, {{"c", "1001"}, {"n", "第三人"}, {"s", "男"}, {"g", QVariant()}, {"a", QVariant()}});
    db.exec(person, {{"c", "12'3"}, {"n", "Second O'Brien"}, {"s", "男"}, {"g", QVariant()}, {"a", QVariant()}});

    // The view is built from a card number, not a list row.
    TFrm_khzlck view("1001");
    QCOMPARE(view.windowTitle(), QStringLiteral("客户详细资料"));
    QCOMPARE(view.groomPanel()->title(), QStringLiteral("男客户资料 客户卡号1001"));
    QCOMPARE(view.bridePanel()->title(), QStringLiteral("女客户资料 客户卡号1001"));
    QCOMPARE(view.box(0, "姓名")->text(), QStringLiteral("王伟")); // the first of two grooms
    // Dates are shown in year-month-day form; a missing birthday shows as empty text.
    QCOMPARE(view.box(0, "生日")->text(), QStringLiteral("1990-05-23"));
    QCOMPARE(view.box(0, "客户等级")->text(), QStringLiteral("金卡"));
    QCOMPARE(view.box(0, "客户类别")->text(), QStringLiteral("室内"));
    QCOMPARE(view.box(0, "客户区域")->text(), QStringLiteral("城东区"));
    QCOMPARE(view.box(1, "姓名")->text(), QStringLiteral("李芳"));
    QCOMPARE(view.box(1, "生日")->text(), QString());
    QCOMPARE(view.box(1, "客户等级")->text(), QString()); // a grade that names nothing
    QCOMPARE(view.box(1, "客户区域")->text(), QStringLiteral("城东区"));

    // Two rows of the same sex: the first returned; no bride: the panel stays empty.
    const CoupleDetail quoted = CoupleDetail::load("12'3");
    QCOMPARE(quoted.groom.name, QStringLiteral("O'Brien"));
    QVERIFY(!quoted.bride.found);
    QCOMPARE(quoted.bride.name, QString());
}

void TestCustomers::deletedLeadReappearsAfterCancel()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    Database &db = Database::con1();
    // Leads live in T_LatencyClient, with 001 from the fixture as the salesman.
    const QString lead = "insert into T_LatencyClient (Cstm_id,Cstm_name,Cstm_sex,Oder_salesmanid,Cstm_date) values (:c,:n,'男','001',:d)";
    db.exec(lead, {{"c", "Q'1"}, {"n", "O'Neil"}, {"d", QDate(2026, 1, 5)}});
    db.exec(lead, {{"c", "Q2"}, {"n", "李四"}, {"d", QDate(2026, 1, 6)}});
    LeadList leads;
    leads.open();
    LeadEditor editor(leads, 0);
    // remove() only marks the deletion as pending: the lead list drops the row, but the table
    // keeps both rows.
    editor.remove();
    QCOMPARE(leads.rowCount(), 1);
    QCOMPARE(db.value("select count(*) from T_LatencyClient").toInt(), 2); // pending only
    // Cancelling after modify drops the pending deletion too, so the row comes back.
    editor.modify();
    editor.cancel();
    QCOMPARE(leads.rowCount(), 2);
    QCOMPARE(leads.values(0).value("客户名称").toString(), QStringLiteral("O'Neil"));

    // Delete, then a save writes the pending deletion together with the edit.
    editor.remove();
    editor.modify();
    editor.setValue("电话", "010-'1");
    QVERIFY(editor.save());
    QCOMPARE(db.value("select count(*) from T_LatencyClient").toInt(), 1);
    QCOMPARE(db.value("select Cstm_phone from T_LatencyClient").toString(), QStringLiteral("010-'1"));
}

void TestCustomers::leadEditOfARowDeletedElsewhereFails()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    Database &db = Database::con1();
    db.exec("insert into T_LatencyClient (Cstm_id,Cstm_name,Cstm_sex,Oder_salesmanid,Cstm_date) values ('Q''1','O''Neil','男','001',:d)",
            {{"d", QDate(2026, 1, 5)}});
    LeadList leads;
    leads.open();
    LeadEditor editor(leads, 0);
    editor.modify();
    // Every lead is removed behind the editor's back, so the edit has no row to update.
    db.exec("delete from T_LatencyClient");
    editor.setValue("电话", "010-1");
    // The failed save shows an information message mentioning 删除, keeps the editor editing, and
    // writes nothing back.
    QVERIFY(!editor.save());
    QCOMPARE(m_ui->last().kind, QStringLiteral("information"));
    QVERIFY(m_ui->lastText().contains(QStringLiteral("删除")));
    QVERIFY(editor.isEditing());
    QCOMPARE(db.value("select count(*) from T_LatencyClient").toInt(), 0);
}

// Per engine there is one row with all five required fields and one row leaving out each of them.
void TestCustomers::leadCheckNeedsOnlyFiveFields_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("saved");
    for (const QString engine : {"sqlite", "postgres"}) {
        QTest::newRow(qPrintable(engine + ": all five")) << engine << "" << true;
        for (const char *f : {"客户卡号", "客户名称", "性别", "接洽门市", "录入时间"})
            QTest::newRow(qPrintable(engine + ": without " + f)) << engine << QString::fromUtf8(f) << false;
    }
}

void TestCustomers::leadCheckNeedsOnlyFiveFields()
{
    QFETCH(QString, engine);
    QFETCH(QString, missing);
    QFETCH(bool, saved);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    LeadList leads;
    leads.open();
    // Row -1 with Mode::Add makes the window start a new lead at once.
    TFrm_qzkhzl window(leads, -1, TFrm_qzkhzl::Mode::Add);
    QVERIFY(window.button("保存")->isEnabled()); // 添加 performed at once
    // Each required field is filled unless it is the one this row leaves out.
    if (missing != "客户卡号")
        window.textBox("客户卡号")->setText("Q'9");
    if (missing != "客户名称")
        window.textBox("客户名称")->setText("O'Hara");
    if (missing != "性别")
        window.choiceBox("性别")->setCurrentIndex(1);
    if (missing != "接洽门市")
        window.choiceBox("接洽门市")->setCurrentIndex(window.choiceBox("接洽门市")->findData("001"));
    if (missing != "录入时间")
        window.dateBox()->setDate(QDate(2026, 2, 3));
    window.button("保存")->click();
    Database &db = Database::con1();
    if (saved) {
        QVERIFY(m_ui->messages.isEmpty());
        const auto row = db.first("select * from T_LatencyClient where Cstm_id=:c", {{"c", "Q'9"}});
        QVERIFY(row);
        QCOMPARE(row->value("Cstm_name").toString(), QStringLiteral("O'Hara"));
        QCOMPARE(row->value("Oder_salesmanid").toString(), QStringLiteral("001"));
        QCOMPARE(DateText::toDate(row->value("Cstm_date")), QDate(2026, 2, 3));
        // The budget was never set and is stored as NULL: only the five fields are required.
        QVERIFY(row->value("Oder_money").isNull());
        QVERIFY(window.button("添加")->isEnabled());
    } else {
        // Whichever field is missing, the one message names all five.
        QCOMPARE(m_ui->lastText(), QStringLiteral("客户卡号,客户姓名,性别,接洽门市,时间  不能为空！"));
        QCOMPARE(m_ui->last().caption, QStringLiteral("提示"));
        QCOMPARE(db.value("select count(*) from T_LatencyClient").toInt(), 0);
        QVERIFY(window.button("保存")->isEnabled());
    }
}

// The lead window walked with the keyboard: the cursor starts in 客户卡号;
// Enter goes through every box to 保存 (never back to the card number with
// its text selected); nothing is written until Enter on 保存.
void TestCustomers::leadWindowByKeyboard()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    Database &db = Database::con1();
    LeadList leads;
    leads.open();
    TFrm_qzkhzl window(leads, -1, TFrm_qzkhzl::Mode::Add);
    window.show();
    // The window must be active before focus, and so Enter handling, behaves as for a user.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QApplication::focusWidget(), window.textBox("客户卡号"));
    QStringList walked;
    // Stops once a push button takes focus; 20 steps is a ceiling so a focus loop cannot hang the
    // test.
    for (int step = 0; step < 20 && !qobject_cast<QPushButton *>(QApplication::focusWidget()); ++step) {
        QWidget *box = QApplication::focusWidget();
        QVERIFY(box);
        // Combos take Down to pick an entry, the date box gets a typed date, 预算 gets 8000, and any
        // other line edit gets Q9.
        if (auto *combo = qobject_cast<QComboBox *>(box)) {
            QTest::keyClick(combo, Qt::Key_Down);
        } else if (window.dateBox()->isAncestorOf(box)) {
            QTest::keyClicks(box, "2026-02-03");
        } else if (auto *line = qobject_cast<QLineEdit *>(box)) {
            QTest::keyClicks(line, line == window.textBox("预算") ? QStringLiteral("8000") : QStringLiteral("Q9"));
        }
        // One entry per step; only the count and the card text are checked afterwards.
        walked << window.textBox("客户卡号")->text();
        QTest::keyClick(box, Qt::Key_Return);
        // Enter in a box moves on without saving, so the table stays empty throughout.
        QCOMPARE(db.value("select count(*) from T_LatencyClient").toInt(), 0);
    }
    QCOMPARE(QApplication::focusWidget(), window.button("保存"));
    QCOMPARE(window.textBox("客户卡号")->text(), QStringLiteral("Q9"));
    // The card box still holds Q9 with nothing selected, so Enter never came back round to it.
    QVERIFY(!window.textBox("客户卡号")->hasSelectedText());
    QCOMPARE(walked.size(), 11); // every box once
    // Only Enter on 保存 writes the lead.
    QTest::keyClick(window.button("保存"), Qt::Key_Return);
    QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->lastText()));
    QCOMPARE(db.value("select count(*) from T_LatencyClient where Cstm_id='Q9'").toInt(), 1);
    // 添加 again: the cursor is back in the first box.
    window.button("添加")->click();
    QCOMPARE(QApplication::focusWidget(), window.textBox("客户卡号"));
}

void TestCustomers::leadWindowAsksBeforeClosingUnsaved()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    LeadList leads;
    leads.open();
    TFrm_qzkhzl window(leads, -1, TFrm_qzkhzl::Mode::Add);
    window.show();
    // Add mode has already put the new, unsaved row into the lead list.
    QCOMPARE(leads.rowCount(), 1); // the new row, pending
    m_ui->answers.enqueue(UiServices::Answer::No);
    window.reject();
    QVERIFY(window.isVisible());
    QCOMPARE(m_ui->last().caption, QStringLiteral("退出提示"));
    QCOMPARE(m_ui->lastText(), QStringLiteral("记录尚未保存！您确定要退出吗?"));
    // The close question defaults to the negative answer.
    QVERIFY(!m_ui->last().defaultYes); // a reflex Enter keeps the entry
    // The queue is empty, so the close is confirmed; the unsaved row is dropped from the list.
    window.reject();
    QVERIFY(!window.isVisible());
    QCOMPARE(leads.rowCount(), 0);
}

void TestCustomers::fieldSearch_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    for (const QString engine : {"sqlite", "postgres"}) {
        // Adds one row under the current engine's name; text and field are converted from UTF-8.
        auto row = [&](const char *name, const char *field, const char *text, QStringList names) {
            QTest::newRow(qPrintable(engine + ": " + name)) << engine << QString::fromUtf8(field) << QString::fromUtf8(text) << names;
        };
        row("name with a quote", "客户姓名", "'Bri", {"O'Brien"});
        // Matching ignores letter case: o'b finds O'Brien.
        row("any letter case", "客户姓名", "o'b", {"O'Brien"});
        row("card with a quote", "客户卡号", "2'3", {"O'Brien"});
        // Region and grade are searched by the looked-up name, not by the stored key.
        row("region by its name", "客户区域", "城东", {"王伟"});
        row("grade by its name", "客户等级", "金", {"王伟"});
        // A date column is searched against its text, so a year and month find the birthday
        // 1990-05-23.
        row("a date column", "生日", "1990-05", {"王伟"});
        row("nothing found", "住址", "无此地址", {});
        // Empty text filters nothing out, and both persons come back in list order.
        row("empty text finds all", "客户姓名", "", {"王伟", "O'Brien"});
    }
}

void TestCustomers::fieldSearch()
{
    QFETCH(QString, engine);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    LUMENTA_REQUIRE_ENGINE(engine);
    open(engine);
    TFrm_finddate dialog(*m_list);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("查找"));
    // The photo column is not offered as a search field.
    QVERIFY(dialog.fieldBox()->findText("相片") < 0);
    // The field is chosen by its shown name.
    dialog.fieldBox()->setCurrentText(field);
    type(dialog.textBox(), text);
    dialog.findButton()->click();
    // After the search the list holds only the matching rows; their names must equal the expected
    // list, in order.
    QStringList found;
    for (int r = 0; r < m_list->loadedRows(); ++r)
        found << m_list->record(r).value("客户姓名").toString();
    QCOMPARE(found, names);
    // The list counts as filtered even when the search text was empty.
    QVERIFY(m_list->isFiltered());
}

QTEST_MAIN(TestCustomers)
#include "tst_customers.moc"
