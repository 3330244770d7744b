// Two desks on one database (a second real connection plays the other desk),
// on every engine: each maintenance window's save of a row another desk
// changed or deleted since the window read it is refused with the studio's
// message, the user's edit stays on screen and nothing is written; saves
// write only the columns changed.
#include "Classification.h"
#include "ClassificationWindows.h"
#include "CustomerEditor.h"
#include "CustomerList.h"
#include "EditWidgets.h"
#include "KeyedTable.h"
#include "KindWindows.h"
#include "LeadEditor.h"
#include "LeadList.h"
#include "RecordingUiServices.h"
#include "TFrm_ygzl.h"
#include "TestDb.h"

#include "FileGuard.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTest>
#include <memory>
#include <unistd.h>

using Role = EditController::Role;
using State = EditController::State;

namespace {

// These are the messages the maintenance windows show on a refused save or delete. The customer
// window has its own wording, checked where it is used.
const QString Changed = QStringLiteral("该记录已被其他工作站修改，请刷新后重试！");
const QString Deleted = QStringLiteral("该记录已被其他工作站删除，请刷新后重试！");

// press fails with the button's text when the button is hidden or disabled. So a test cannot press
// a button the user could not.
void press(EditButtonBar *bar, Role role)
{
    QPushButton *b = bar->button(role);
    QVERIFY2(b->isVisible() && b->isEnabled(), qPrintable(b->text() + " is not pressable"));
    QTest::mouseClick(b, Qt::LeftButton);
}

// count returns the first value of the query on con1 as an int; a query that finds nothing gives
// 0.
int count(const QString &sql, const SqlParams &params = {})
{
    return Database::con1().value(sql, params).toInt();
}

// Where con1 is, as another program is told it.
QString location()
{
    // The text describes con1's settings and goes on the command line of the desk program, which
    // opens the same database.
    return Database::con1().settings().describe();
}

// Runs other workstations' programs at once; returns what each printed.
QStringList runDesks(const QList<QStringList> &commands)
{
    // All processes start before any is waited on, so they run at the same time. Each gets up to
    // 60 seconds before it is killed, and its output is trimmed.
    std::vector<std::unique_ptr<QProcess>> running;
    for (const QStringList &args : commands) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(LUMENTA_DESK), args);
        running.push_back(std::move(p));
    }
    QStringList out;
    for (auto &p : running) {
        if (!p->waitForFinished(60000))
            p->kill();
        out << QString::fromUtf8(p->readAllStandardOutput()).trimmed();
    }
    return out;
}

} // namespace

class TestSeveralDesks : public QObject
{
    Q_OBJECT

private slots:
    // Each _data slot left to TestDb adds one row per engine, and the test skips engines that are
    // not available.
    void saveWritesOnlyChangedColumns_data() { TestDb::addEngineRows(); }
    void saveWritesOnlyChangedColumns();
    void editedValueMeansValueRead_data();
    void editedValueMeansValueRead();
    void windowRefusesRowChangedElsewhere_data();
    void windowRefusesRowChangedElsewhere();
    void deleteOfRowChangedElsewhereRefused_data();
    void deleteOfRowChangedElsewhereRefused();
    void deletedEmployeeGetsNoAccount_data() { TestDb::addEngineRows(); }
    void deletedEmployeeGetsNoAccount();
    void updateByKeyOfMissingRowFails_data() { TestDb::addEngineRows(); }
    void updateByKeyOfMissingRowFails();
    void concurrentAddsOfOneNumber_data() { TestDb::addEngineRows(); }
    void concurrentAddsOfOneNumber();
    void jobTypeWindowsOpenedTogether_data() { TestDb::addEngineRows(); }
    void jobTypeWindowsOpenedTogether();
    void longListDoesNotBlockSaves_data() { TestDb::addEngineRows(); }
    void longListDoesNotBlockSaves();
    void fileDialogCannotDropTheLocks();
    void guardCoversOnlyTheOpenDatabase();

    // Closes the shared database once, after the last test of the class.
    void cleanupTestCase() { Database::close(); }
};

void TestSeveralDesks::saveWritesOnlyChangedColumns()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // KeyedTable works on T_Customer by its key Psnl_ID; with AutoKey, insert returns the new key.
    KeyedTable customers("T_Customer", "Psnl_ID", KeyedTable::AutoKey);
    const QVariant id = customers.insert({{"Cstm_ID", "1001"}, {"Cstm_Name", "王强"}, {"Cstm_Phone", "111"},
                                          {"Cstm_Birthday", QDateTime(QDate(1990, 3, 4), QTime(0, 0))},
                                          {"Cstm_Grade", 2}, {"Cstm_pic", QByteArray("\xff\xd8jpeg", 6)}});
    // asRead is kept as the first reading, to compare every later save with it.
    const QSqlRecord asRead = *customers.read(id);
    // The boxes give back what was read in their own types: nothing changed.
    QVariantMap edited{{"Cstm_ID", "1001"}, {"Cstm_Name", "王强"}, {"Cstm_Phone", "111"}, {"Cstm_Birthday", QDate(1990, 3, 4)},
                       {"Cstm_Grade", "2"}, {"Cstm_pic", QByteArray("\xff\xd8jpeg", 6)}, {"Cstm_Remark", ""}};
    // Every edited value here means the value read: a date for the stored date-time, "2" for 2,
    // and empty text for the null remark. So saveRow returns 0 and writes nothing.
    QCOMPARE(customers.saveRow(asRead, edited), 0);
    edited.insert("Cstm_Remark", "老客户");
    // With the remark now differing, saveRow returns 1 and the new remark is stored.
    QCOMPARE(customers.saveRow(asRead, edited), 1);
    QCOMPARE(db.value("select Cstm_Remark from T_Customer where Psnl_ID=:i", {{"i", id}}).toString(), QString("老客户"));
    // Read again, a second save compares with what is stored now.
    edited.insert("Cstm_Phone", "222");
    // Compared with a fresh reading, only the phone differs from what is stored now.
    QCOMPARE(customers.saveRow(*customers.read(id), edited), 1);
    QCOMPARE(db.value("select Cstm_Phone from T_Customer where Psnl_ID=:i", {{"i", id}}).toString(), QString("222"));
    // The first reading is stale now: refused, nothing written.
    edited.insert("Cstm_Name", "王刚");
    // The stored name is still 王强: RowConflict is thrown before any value is written.
    QVERIFY_THROWS_EXCEPTION(RowConflict, customers.saveRow(asRead, edited));
    QCOMPARE(db.value("select Cstm_Name from T_Customer where Psnl_ID=:i", {{"i", id}}).toString(), QString("王强"));
}

void TestSeveralDesks::editedValueMeansValueRead_data()
{
    // Each row pairs a stored value with a value a box gives back, and says whether sameValue must
    // treat them as equal.
    QTest::addColumn<QVariant>("read");
    QTest::addColumn<QVariant>("edited");
    QTest::addColumn<bool>("same");
    QTest::newRow("null and empty text") << QVariant() << QVariant(QString("")) << true;
    QTest::newRow("null and text") << QVariant() << QVariant(QString("x")) << false;
    // A date-time stored as text matches a date box on the same day, even when a time of day was
    // stored.
    QTest::newRow("stored day, date box") << QVariant("2012-05-01 00:00:00") << QVariant(QDate(2012, 5, 1)) << true;
    QTest::newRow("stored time, same day") << QVariant("2012-05-01 10:30:00") << QVariant(QDate(2012, 5, 1)) << true;
    QTest::newRow("other day") << QVariant("2012-05-01 00:00:00") << QVariant(QDate(2012, 5, 2)) << false;
    QTest::newRow("server date-time") << QVariant(QDateTime(QDate(2012, 5, 1), QTime(10, 30)))
                                      << QVariant(QDateTime(QDate(2012, 5, 1), QTime(10, 30))) << true;
    QTest::newRow("integer and its text") << QVariant(3) << QVariant("3") << true;
    QTest::newRow("integer and other text") << QVariant(3) << QVariant("4") << false;
    QTest::newRow("amount") << QVariant(12.5) << QVariant("12.5") << true;
    // A yes/no box's true matches a stored 1 and not a stored 0.
    QTest::newRow("yes stored as 1") << QVariant(1) << QVariant(true) << true;
    QTest::newRow("no stored as 0") << QVariant(0) << QVariant(true) << false;
    // Text is compared case by case, and pictures byte by byte.
    QTest::newRow("text differs in case") << QVariant("abc") << QVariant("ABC") << false;
    QTest::newRow("picture") << QVariant(QByteArray("ab")) << QVariant(QByteArray("ac")) << false;
}

void TestSeveralDesks::editedValueMeansValueRead()
{
    QFETCH(QVariant, read);
    QFETCH(QVariant, edited);
    QFETCH(bool, same);
    QCOMPARE(KeyedTable::sameValue(read, edited), same);
}

// Desk B (the window under test) reads a row, desk A changes or deletes it,
// desk B saves its own edit.
void TestSeveralDesks::windowRefusesRowChangedElsewhere_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("deleted");
    // 2 engines × 7 windows × changed/deleted gives 28 rows.
    for (const char *engine : {"sqlite", "postgres"})
        for (const char *window : {"部门", "工种", "员工", "客户", "潜在客户", "客户等级", "客户类别"})
            for (bool deleted : {false, true})
                QTest::addRow("%s %s %s", engine, window, deleted ? "deleted" : "changed")
                    << QString(engine) << QString::fromUtf8(window) << deleted;
}

void TestSeveralDesks::windowRefusesRowChangedElsewhere()
{
    QFETCH(QString, engine);
    QFETCH(QString, window);
    QFETCH(bool, deleted);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    RecordingUiServices ui;
    // a is the other desk: it holds its own connection, so its writes reach the database while
    // this desk's window is still editing.
    OtherDesk a;
    const QString expected = deleted ? Deleted : Changed;

    // 部门 is Kind_Sign 5 shown in TFrm_bmzl, and 工种 is Kind_Sign 6 shown in TFrm_gzwh. The job-type
    // case first lays out the fixed job types.
    if (window == "部门" || window == "工种") {
        const int sign = window == "部门" ? 5 : 6;
        if (sign == 6)
            KindMaintenance::ensureFixedJobTypes();
        db.exec("insert into T_VariedKind (Kind_Name,Kind_Sign,Kind_Remark) values ('摄影部',:s,'二楼')", {{"s", sign}});
        std::unique_ptr<KindWindow> w(sign == 5 ? static_cast<KindWindow *>(new TFrm_bmzl) : new TFrm_gzwh);
        w->show();
        // This desk selects the row and starts editing it. Then the other desk changes a column
        // this desk did not edit, or deletes the row.
        QVERIFY(w->binding()->selectWhere("Kind_Name", "摄影部"));
        press(w->buttons(), Role::Modify);
        w->nameBox()->setText("前台部");
        if (deleted)
            a.exec("delete from T_VariedKind where Kind_Name='摄影部'");
        else
            a.exec("update T_VariedKind set Kind_Remark='三楼' where Kind_Name='摄影部'");
        // The save must be refused: a message with caption 提示, the window still in Modify, the
        // typed name still in the box, no 前台部 row, and the other desk's remark kept.
        press(w->buttons(), Role::Save);
        QCOMPARE(ui.lastText(), expected);
        QCOMPARE(ui.last().caption, QString("提示"));
        QCOMPARE(w->editor()->state(), State::Modify);
        QCOMPARE(w->nameBox()->text(), QString("前台部"));
        QCOMPARE(count("select count(*) from T_VariedKind where Kind_Name='前台部'"), 0);
        QCOMPARE(count("select count(*) from T_VariedKind where Kind_Name='摄影部' and Kind_Remark='三楼'"), deleted ? 0 : 1);
    } else if (window == "员工") {
        db.exec("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('门市部',5)");
        db.exec("insert into T_Employee (Empe_ID,Empe_Name,Empe_Phone,Empe_DeptID,Empe_IsOperator) "
                "values ('001','周敏','111',(select max(Kind_ID) from T_VariedKind),false)");
        TFrm_ygzl w;
        w.show();
        // Same flow for an employee: the name is edited here, while the other desk changes only
        // the phone.
        QVERIFY(w.binding()->selectWhere("Empe_ID", "001"));
        press(w.buttons(), Role::Modify);
        qobject_cast<QLineEdit *>(w.box("Empe_Name"))->setText("周慧敏");
        if (deleted)
            a.exec("delete from T_Employee where Empe_ID='001'");
        else
            a.exec("update T_Employee set Empe_Phone='222' where Empe_ID='001'");
        press(w.buttons(), Role::Save);
        QCOMPARE(ui.lastText(), expected);
        QCOMPARE(w.editor()->state(), State::Modify);
        QCOMPARE(qobject_cast<QLineEdit *>(w.box("Empe_Name"))->text(), QString("周慧敏"));
        QCOMPARE(count("select count(*) from T_Employee where Empe_Name='周慧敏'"), 0);
        QCOMPARE(count("select count(*) from T_Employee where Empe_Phone='222' and Empe_Name='周敏'"), deleted ? 0 : 1);
    } else if (window == "客户") {
        db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_MobilePhone) values ('1001','王强','男','139')");
        CustomerList list;
        list.open();
        // The customer editor works on row 0 of the opened list, the only customer.
        CustomerEditor editor(list, 0);
        editor.modify();
        editor.setValue("备注", "想拍外景");
        if (deleted)
            a.exec("delete from T_Customer where Cstm_ID='1001'");
        else
            a.exec("update T_Customer set Cstm_MobilePhone='138' where Cstm_ID='1001'");
        QVERIFY(!editor.save());
        // The customer window's message uses ASCII punctuation and asks the user to refresh the
        // customer list.
        QCOMPARE(ui.lastText(), deleted ? QString("该记录已被其他工作站删除,请刷新客户资料列表后重试!")
                                        : QString("该记录已被其他工作站修改,请刷新客户资料列表后重试!"));
        QVERIFY(editor.isEditing());
        QCOMPARE(editor.value("备注").toString(), QString("想拍外景"));
        QCOMPARE(count("select count(*) from T_Customer where Cstm_Remark='想拍外景'"), 0);
        QCOMPARE(count("select count(*) from T_Customer where Cstm_MobilePhone='138'"), deleted ? 0 : 1);
    } else if (window == "潜在客户") {
        db.exec("insert into T_LatencyClient (Cstm_id,Cstm_name,Cstm_sex,Oder_salesmanid,Cstm_date,Cstm_phone) "
                "values ('Q1','李四','男','001',:d,'111')", {{"d", QDate(2026, 1, 5)}});
        LeadList leads;
        leads.open();
        LeadEditor editor(leads, 0);
        editor.modify();
        // The 手机 value is saved to Cstm_mobilephone, so a count of 0 there shows nothing was
        // written.
        editor.setValue("手机", "13900000000");
        if (deleted)
            a.exec("delete from T_LatencyClient where Cstm_id='Q1'");
        else
            a.exec("update T_LatencyClient set Cstm_phone='222' where Cstm_id='Q1'");
        QVERIFY(!editor.save());
        QCOMPARE(ui.lastText(), expected);
        QCOMPARE(ui.last().caption, QString("提示"));
        QVERIFY(editor.isEditing());
        QCOMPARE(editor.values().value("手机").toString(), QString("13900000000"));
        QCOMPARE(count("select count(*) from T_LatencyClient where Cstm_mobilephone='13900000000'"), 0);
        QCOMPARE(count("select count(*) from T_LatencyClient where Cstm_phone='222'"), deleted ? 0 : 1);
    } else if (window == "客户等级") {
        // A grade saved with an empty first argument is a new row, which the window then selects
        // by name.
        Classification::saveGrade({}, {{"Argd_Name", "金卡"}, {"Argd_Start", "0"}, {"Argd_End", "100"}});
        TFrm_khdjwh w;
        w.show();
        QVERIFY(w.binding()->selectWhere("Argd_Name", "金卡"));
        QVERIFY(w.controller()->modify());
        w.box("Argd_Name")->setText("钻石卡");
        if (deleted)
            a.exec("delete from T_AreaGrade where Argd_Name='金卡'");
        else
            a.exec("update T_AreaGrade set Argd_End=200 where Argd_Name='金卡'");
        QVERIFY(!w.controller()->save());
        QCOMPARE(ui.lastText(), expected);
        QCOMPARE(w.controller()->state(), State::Modify);
        QCOMPARE(w.box("Argd_Name")->text(), QString("钻石卡"));
        QCOMPARE(count("select count(*) from T_AreaGrade where Argd_Name='钻石卡'"), 0);
        QCOMPARE(count("select count(*) from T_AreaGrade where Argd_End=200"), deleted ? 0 : 1);
    } else if (window == "客户类别") {
        // saveGrade returns the grade's key, which the category is filed under.
        const QVariant grade = Classification::saveGrade({}, {{"Argd_Name", "金卡"}});
        Classification::saveCategory({}, grade, {{"Pkar_Name", "影楼"}, {"Pkar_Remark", "一"}});
        TFrm_khleibie w;
        w.show();
        QVERIFY(w.binding()->selectWhere("Pkar_Name", "影楼"));
        QVERIFY(w.controller()->modify());
        w.box("Pkar_Name")->setText("外景");
        if (deleted)
            a.exec("delete from T_PrinkArea where Pkar_Name='影楼'");
        else
            a.exec("update T_PrinkArea set Pkar_Remark='二' where Pkar_Name='影楼'");
        QVERIFY(!w.controller()->save());
        QCOMPARE(ui.lastText(), expected);
        QCOMPARE(w.controller()->state(), State::Modify);
        QCOMPARE(count("select count(*) from T_PrinkArea where Pkar_Name='外景'"), 0);
        QCOMPARE(count("select count(*) from T_PrinkArea where Pkar_Remark='二'"), deleted ? 0 : 1);
    } else {
        QFAIL("unknown window");
    }
}

// 删除 of a row another desk changed since it was read is refused too; the
// other desk's change stays.
void TestSeveralDesks::deleteOfRowChangedElsewhereRefused_data()
{
    // 2 engines × 4 windows; each case checks the same Changed message at the end.
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("window");
    for (const char *engine : {"sqlite", "postgres"})
        for (const char *window : {"部门", "员工", "客户", "客户区域"})
            QTest::addRow("%s %s", engine, window) << QString(engine) << QString::fromUtf8(window);
}

// The windows are not told a row here; each deletes the one it shows after show(), which is the
// only row.
void TestSeveralDesks::deleteOfRowChangedElsewhereRefused()
{
    QFETCH(QString, engine);
    QFETCH(QString, window);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    RecordingUiServices ui;
    OtherDesk a;
    if (window == "部门") {
        db.exec("insert into T_VariedKind (Kind_Name,Kind_Sign,Kind_Remark) values ('摄影部',5,'二楼')");
        TFrm_bmzl w;
        w.show();
        a.exec("update T_VariedKind set Kind_Remark='三楼'");
        press(w.buttons(), Role::Delete);
        // Remark still 三楼 means the row survived, with the other desk's change.
        QCOMPARE(count("select count(*) from T_VariedKind where Kind_Remark='三楼'"), 1);
    } else if (window == "员工") {
        // The employee also has an operator account; a refused delete must leave the employee and
        // the account.
        db.exec("insert into T_Employee (Empe_ID,Empe_Name,Empe_IsOperator) values ('001','周敏',true)");
        db.exec("insert into T_Operator (Oper_ID,Oper_Name,Oper_Pwd) values ('001','周敏','')");
        TFrm_ygzl w;
        w.show();
        a.exec("update T_Employee set Empe_Phone='222'");
        press(w.buttons(), Role::Delete);
        QCOMPARE(count("select count(*) from T_Employee where Empe_Phone='222'"), 1);
        QCOMPARE(count("select count(*) from T_Operator"), 1);
    } else if (window == "客户") {
        db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex) values ('1001','王强','男')");
        CustomerList list;
        list.open();
        CustomerEditor editor(list, 0);
        a.exec("update T_Customer set Cstm_Remark='已付定金'");
        editor.remove();
        QCOMPARE(count("select count(*) from T_Customer where Cstm_Remark='已付定金'"), 1);
    } else {
        // addRegion returns the region's key, which lets the other desk change exactly that row.
        // Regions are Kind_Sign 4 rows, as the final count shows.
        const QVariant region = Classification::addRegion("东区", "");
        TFrm_khqy w;
        w.show();
        // Selects the first region in the list, column 1, before the other desk writes and the
        // delete button is pressed.
        w.list()->setCurrentIndex(w.model().index(0, 1));
        a.exec("update T_VariedKind set Kind_Remark='改' where Kind_ID=:k", {{"k", region}});
        QTest::mouseClick(w.deleteButton(), Qt::LeftButton);
        QCOMPARE(count("select count(*) from T_VariedKind where Kind_Sign=4"), 1);
    }
    QCOMPARE(ui.lastText(), Changed);
}

// An employee marked 是否操作员 that another desk deleted gets no login account.
void TestSeveralDesks::deletedEmployeeGetsNoAccount()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    db.exec("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('门市部',5)");
    db.exec("insert into T_Employee (Empe_ID,Empe_Name,Empe_DeptID,Empe_IsOperator) "
            "values ('007','甲',(select max(Kind_ID) from T_VariedKind),false)");
    RecordingUiServices ui;
    OtherDesk a;
    TFrm_ygzl w;
    w.show();
    QVERIFY(w.binding()->selectWhere("Empe_ID", "007"));
    press(w.buttons(), Role::Modify);
    auto *op = qobject_cast<QComboBox *>(w.box("Empe_IsOperator"));
    // Sets 是否操作员 to 是, which would give the employee a login account if the save went through.
    op->setCurrentIndex(op->findText("是"));
    a.exec("delete from T_Employee where Empe_ID='007'");
    press(w.buttons(), Role::Save);
    QCOMPARE(ui.lastText(), Deleted);
    // The refusal comes before any account is written: no operator row exists, and the deleted
    // employee stays deleted.
    QCOMPARE(count("select count(*) from T_Operator"), 0);
    QCOMPARE(count("select count(*) from T_Employee"), 0);
}

void TestSeveralDesks::updateByKeyOfMissingRowFails()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    KeyedTable kinds("T_VariedKind", "Kind_ID", KeyedTable::AutoKey);
    // Every way of writing or removing by key throws RowConflict when no row has the key 4242,
    // instead of quietly affecting nothing.
    QVERIFY_THROWS_EXCEPTION(RowConflict, kinds.update(4242, {{"Kind_Name", "x"}}));
    QVERIFY_THROWS_EXCEPTION(RowConflict, kinds.remove(4242));
    QVERIFY_THROWS_EXCEPTION(RowConflict, kinds.removeRow(QVariantMap{{"Kind_ID", 4242}}));
}

// Three desks add one employee number at the same moment: one row, one
// login account, and the others are told the number exists.
void TestSeveralDesks::concurrentAddsOfOneNumber()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    // Four rounds, each with a new number, so each round starts from a number no desk has saved.
    for (int round = 0; round < 4; ++round) {
        const QString number = QStringLiteral("N%1").arg(round);
        // A moment 1.5 seconds ahead is given to all three desks as their common start, so their
        // adds meet at the same time.
        const QString at = QString::number(QDateTime::currentMSecsSinceEpoch() + 1500);
        const QStringList out = runDesks({{"employee", location(), number, at},
                                          {"employee", location(), number, at},
                                          {"employee", location(), number, at}});
        // Exactly one desk prints "saved" and the other two print the duplicate-number message.
        // The database holds one employee and one account.
        QCOMPARE(out.count("saved"), 1);
        QCOMPARE(out.count("检测到有重复的员工编号不能继续！"), 2);
        QCOMPARE(count("select count(*) from T_Employee where Empe_ID=:n", {{"n", number}}), 1);
        QCOMPARE(count("select count(*) from T_Operator where Oper_ID=:n", {{"n", number}}), 1);
    }
    // One account per number, whatever writes the table.
    QVERIFY_THROWS_EXCEPTION(DbError, Database::con1().exec("insert into T_Operator (Oper_ID,Oper_Name,Oper_Pwd) values ('N0','x','')"));
}

void TestSeveralDesks::jobTypeWindowsOpenedTogether()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    const QString at = QString::number(QDateTime::currentMSecsSinceEpoch() + 1500);
    // Three desks open the job-type windows at one moment. One prints "laid out", two print
    // "kept", and the fixed job types exist once each: 4 rows, 4 distinct names.
    const QStringList out = runDesks({{"jobtypes", location(), at}, {"jobtypes", location(), at}, {"jobtypes", location(), at}});
    QCOMPARE(out.count("laid out"), 1);
    QCOMPARE(out.count("kept"), 2);
    QCOMPARE(count("select count(*) from T_VariedKind where Kind_Sign=6"), 4);
    QCOMPARE(count("select count(distinct Kind_Name) from T_VariedKind where Kind_Sign=6"), 4);
}

// A list of several pages stays open while another program writes; this
// desk's next save still goes through.
void TestSeveralDesks::longListDoesNotBlockSaves()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    QList<QVariantList> rows;
    // 700 rows one second apart give a long list in a fixed date order.
    for (int i = 0; i < 700; ++i)
        rows << QVariantList{"001", QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(i), QStringLiteral("操作%1").arg(i)};
    db.insertRows("T_Log", {"Empe_ID", "Oper_Date", "Oper_Action"}, rows);
    QSqlQueryModel list;
    // The model stays open on this long result while the other program writes.
    db.setQuery(&list, "select * from T_Log order by Oper_Date");
    QVERIFY(list.rowCount() > 256);
    // The other program adds 3 kinds named 别处 and prints nothing.
    QCOMPARE(runDesks({{"kinds", location(), "别处", "3"}}), QStringList{""});
    db.exec("insert into T_Log (Empe_ID,Oper_Date,Oper_Action) values ('001',:d,'清空日志')", {{"d", QDateTime::currentDateTime()}});
    // This desk then inserts a row and updates one inside a transaction. Both go through: 701 log
    // rows, and the other program's 3 kinds are there.
    db.transaction([&] { db.exec("update T_Log set Oper_Action='x' where Oper_Action='操作0'"); });
    QCOMPARE(count("select count(*) from T_Log"), 701);
    QCOMPARE(count("select count(*) from T_VariedKind"), 3);
}

// The export dialog opened on the studio folder looks at every file there;
// another program then writes, and this one writes again: no row of either
// is lost.
void TestSeveralDesks::fileDialogCannotDropTheLocks()
{
    Database &db = TestDb::openFresh("sqlite");
    const QString file = QFileInfo(db.settings().database).absoluteFilePath();
    const QString folder = QFileInfo(file).absolutePath();
    db.exec("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('本机前',5)");
    // A -wal file beside the database after a write means the database runs in write-ahead-log
    // mode.
    QVERIFY(QFileInfo::exists(file + "-wal"));

    QFileDialog dialog(nullptr, QStringLiteral("另存为"), folder);
    // Qt's own dialog is used, so its QFileSystemModel can be found and driven.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.show();
    auto *model = dialog.findChild<QFileSystemModel *>();
    QVERIFY(model);
    const QModelIndex root = model->index(folder);
    // The model fills in the background, so the test waits up to 10 seconds for at least three
    // entries in the folder.
    QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(root) >= 3, 10000);
    const int refusedBefore = lumenta_guard_refused_count();
    QMimeDatabase mime;
    // For each entry the test asks for the icon, the type and the MIME type by content, then
    // selects it. Each of these may open the file.
    for (int r = 0; r < model->rowCount(root); ++r) {
        const QModelIndex i = model->index(r, 0, root);
        model->data(i, Qt::DecorationRole);
        model->type(i);
        mime.mimeTypeForFile(model->filePath(i)); // reads the first bytes of a file it cannot name
        dialog.selectFile(model->filePath(i));
        QTest::qWait(20);
    }
    QTest::qWait(300);
    dialog.close();
    QVERIFY(lumenta_guard_refused_count() > refusedBefore); // they did try

    // The other program adds 20 rows named 别处 while this desk adds 20 named 本机. With the earlier
    // 本机前 that makes 21 rows matching 本机%.
    QCOMPARE(runDesks({{"kinds", file, "别处", "20"}}), QStringList{""});
    for (int i = 0; i < 20; ++i)
        db.exec("insert into T_VariedKind (Kind_Name,Kind_Sign) values (:n,5)", {{"n", QStringLiteral("本机%1").arg(i)}});
    Database::close();

    Database &again = Database::open(DbSettings::fromLocation(file));
    QCOMPARE(again.value("select count(*) from T_VariedKind where Kind_Name like '别处%'").toInt(), 20);
    QCOMPARE(again.value("select count(*) from T_VariedKind where Kind_Name like '本机%'").toInt(), 21);
    QCOMPARE(again.value("PRAGMA integrity_check").toString(), QString("ok"));
}

// The guard keeps away only the files of the database that is open, by any
// name that reaches them. Once it is closed they are ordinary files: the
// program's own checks may open it again, and a file that now carries one
// of their inodes (here the database file itself, moved to an export's name;
// after a deletion, a new file given the freed number) opens like any other.
void TestSeveralDesks::guardCoversOnlyTheOpenDatabase()
{
    Database &db = TestDb::openFresh("sqlite");
    const QString file = QFileInfo(db.settings().database).absoluteFilePath();
    const QString folder = QFileInfo(file).absolutePath();
    db.exec("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('一',5)");
    const QString link = folder + QStringLiteral("/另一个名字.db");
    QFile::remove(link);
    // A hard link gives the database file a second name for the same inode; ::link returns 0 on
    // success.
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
    const QString beside = folder + QStringLiteral("/客户资料.xls");
    {
        QFile direct(file), viaLink(link), wal(file + "-wal"), other(beside);
        // While the database is open, opening it by its path, through the link or through its -wal
        // file is refused.
        QVERIFY(!direct.open(QIODevice::ReadOnly));
        QVERIFY(!viaLink.open(QIODevice::ReadOnly));
        QVERIFY(!wal.open(QIODevice::ReadOnly));
        QVERIFY(other.open(QIODevice::WriteOnly)); // a file beside it is no business of the guard
    }
    Database::close();
    {
        QFile direct(file), viaLink(link);
        // After close, both names open like ordinary files, read-write and read-only.
        QVERIFY(direct.open(QIODevice::ReadWrite));
        QVERIFY(viaLink.open(QIODevice::ReadOnly));
    }
    QVERIFY(QFile::remove(beside));
    // The database file moves to the export's name. Opened there it is an ordinary file whose
    // first 15 bytes are the SQLite header text.
    QVERIFY(QFile::rename(file, beside));
    QFile moved(beside);
    QVERIFY(moved.open(QIODevice::ReadWrite));
    QCOMPARE(moved.read(15), QByteArray("SQLite format 3"));
    moved.close();
    QVERIFY(QFile::remove(beside));
    // Removes both names, so nothing is left in the test folder.
    QVERIFY(QFile::remove(link));
}

QTEST_MAIN(TestSeveralDesks)
#include "tst_severaldesks.moc"
