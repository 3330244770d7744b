// The employee, department and job-type windows driven offscreen through
// their buttons, on every engine: required fields, duplicate numbers, login
// accounts kept in step, the fixed job types and the deletion questions.
#include "EditWidgets.h"
#include "KindWindows.h"
#include "PasswordHash.h"
#include "RecordingUiServices.h"
#include "StaffWindows.h"
#include "TFrm_ygzl.h"
#include "TestDb.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using Role = EditController::Role;
using State = EditController::State;

namespace {

// Any failed check here returns only from this helper, so the calling test goes on after the
// failure is logged. A hidden or disabled button fails with its caption in the message instead of
// being clicked without effect.
void press(EditButtonBar *bar, Role role)
{
    QPushButton *b = bar->button(role);
    QVERIFY2(b->isVisible() && b->isEnabled(), qPrintable(b->text() + " is not pressable"));
    QTest::mouseClick(b, Qt::LeftButton);
}

// Writes into the line edit bound to the column through setText, with no key events. The check
// fails if the column's box is missing or is not a QLineEdit.
void type(TFrm_ygzl &w, const QString &column, const QString &text)
{
    auto *e = qobject_cast<QLineEdit *>(w.box(column));
    QVERIFY(e);
    e->setText(text);
}

// An empty text sets index -1 and leaves the combo with no choice. Any other text must be one of
// the items, or the check fails naming it. For example, choose(w, "Empe_IsOperator", "") clears
// the box for the blank-flag case in operatorAccount.
void choose(TFrm_ygzl &w, const QString &column, const QString &text)
{
    auto *b = qobject_cast<QComboBox *>(w.box(column));
    QVERIFY(b);
    const int i = text.isEmpty() ? -1 : b->findText(text);
    QVERIFY2(text.isEmpty() || i >= 0, qPrintable(text));
    b->setCurrentIndex(i);
}

// Fills the boxes of a new employee: number, name, department 门市部 and 是否操作员.
void enterEmployee(TFrm_ygzl &w, const QString &number, const QString &name, const QString &isOperator)
{
    type(w, "Empe_ID", number);
    type(w, "Empe_Name", name);
    // Sex and job type are always 女 and 门市, so only number, name and operator flag vary between
    // callers.
    choose(w, "Empe_Sex", "女");
    choose(w, "Empe_DeptID", "门市部");
    choose(w, "Empe_Job", "门市");
    choose(w, "Empe_IsOperator", isOperator);
}

// Runs a scalar query on con1 and reads the value as an int. Named parameters bind by name; for
// example, {{"id", "020"}} fills :id.
int count(const QString &sql, const SqlParams &params = {})
{
    return Database::con1().value(sql, params).toInt();
}

// Moves the window's current record to the first employee with that number. The check fails if
// there is none, and later presses would then act on whatever row was current.
void selectEmployee(TFrm_ygzl &w, const QString &number)
{
    QVERIFY(w.binding()->selectWhere("Empe_ID", number));
}

} // namespace

// Each slot paired with a _data slot that calls TestDb::addEngineRows runs once per engine row.
// The first thing each such slot does is fetch that row's engine and open a database for it.
class TestStaffWindows : public QObject
{
    Q_OBJECT

private slots:
    void openersAreRegistered();

    // Departments
    void departmentAddEditDelete_data() { TestDb::addEngineRows(); }
    void departmentAddEditDelete();

    // Job types
    void jobTypesReset_data();
    void jobTypesReset();
    void fixedJobTypesProtected_data() { TestDb::addEngineRows(); }
    void fixedJobTypesProtected();

    // Employees
    void requiredFields_data();
    void requiredFields();
    void duplicateNumber_data() { TestDb::addEngineRows(); }
    void duplicateNumber();
    void operatorAccount_data() { TestDb::addEngineRows(); }
    void operatorAccount();
    void deleteEmployee_data() { TestDb::addEngineRows(); }
    void deleteEmployee();
    void listShowsJobNameAndBoxesFollowState_data() { TestDb::addEngineRows(); }
    void listShowsJobNameAndBoxesFollowState();

    void cleanupTestCase() { Database::close(); }
};

// Needs no database and no engine rows; it only checks the window registry.
void TestStaffWindows::openersAreRegistered()
{
    // Clearing first means the checks see only what registerStaffWindows adds. Clearing again
    // afterwards leaves the registry empty.
    WindowRegistry::clear();
    registerStaffWindows();
    // The command names are UTF-8 literals turned into QString. The raw literal doubles as the
    // failure message.
    for (const char *command : {"员工资料", "部门信息", "工种维护", "员工考勤"})
        QVERIFY2(WindowRegistry::hasOpener(QString::fromUtf8(command)), command);
    WindowRegistry::clear();
}

void TestStaffWindows::departmentAddEditDelete()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    // A fresh database starts with no departments, so the list is empty and Modify and Delete
    // start disabled.
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    TFrm_bmzl w;
    w.show();
    QCOMPARE(w.windowTitle(), QString("部门设置"));
    QCOMPARE(w.list()->model()->headerData(1, Qt::Horizontal).toString(), QString("部门名称"));
    QVERIFY(w.list()->isColumnHidden(0));

    // Nothing to edit or delete in an empty list.
    QVERIFY(!w.buttons()->button(Role::Modify)->isEnabled());
    QVERIFY(!w.buttons()->button(Role::Delete)->isEnabled());

    // Add enables the name box and disables the list, so the selection cannot move during an
    // insert.
    press(w.buttons(), Role::Add);
    QVERIFY(w.nameBox()->isEnabled());
    QVERIFY(!w.list()->isEnabled());
    // Saving with an empty name shows the 提示 message and leaves the editor in Insert, so the user
    // can still fill the name.
    press(w.buttons(), Role::Save);
    QCOMPARE(ui.lastText(), QString("部门名称不能为空！"));
    QCOMPARE(ui.last().caption, QString("提示"));
    QCOMPARE(w.editor()->state(), State::Insert);

    w.nameBox()->setText("门市部");
    w.remarkBox()->setText("一楼");
    press(w.buttons(), Role::Save);
    QCOMPARE(w.editor()->state(), State::Normal);
    // Departments are T_VariedKind rows with Kind_Sign 5; job types use sign 6 in the tests below.
    QCOMPARE(count("select count(*) from T_VariedKind where Kind_Sign=5 and Kind_Name='门市部' and Kind_Remark='一楼'"), 1);
    QVERIFY(!w.nameBox()->isEnabled());
    QVERIFY(w.list()->isEnabled());
    QVERIFY(w.list()->isColumnHidden(0)); // still hidden after the list was reloaded
    // Column 3 stays hidden too after the reload.
    QVERIFY(w.list()->isColumnHidden(3));

    press(w.buttons(), Role::Modify);
    w.nameBox()->setText("前台部");
    press(w.buttons(), Role::Save);
    QCOMPARE(count("select count(*) from T_VariedKind where Kind_Sign=5 and Kind_Name='前台部'"), 1);
    // One row in the whole table proves Modify updated the department in place rather than
    // inserting a second one.
    QCOMPARE(count("select count(*) from T_VariedKind"), 1);

    // Deleting asks; No keeps the row, Yes deletes it at once.
    ui.clear();
    // The queued No answers the first question only. The second Delete press has nothing queued,
    // and the checks show the row is then gone.
    ui.answers.enqueue(UiServices::Answer::No);
    press(w.buttons(), Role::Delete);
    QCOMPARE(ui.last().kind, QString("question"));
    QCOMPARE(ui.last().caption, QString("询问"));
    QCOMPARE(ui.lastText(), QString("确定删除此部门吗?"));
    QCOMPARE(ui.last().buttons, QString("YesNo"));
    QVERIFY(!ui.last().defaultYes); // a stray Enter keeps the row
    QCOMPARE(count("select count(*) from T_VariedKind where Kind_Sign=5"), 1);
    press(w.buttons(), Role::Delete);
    QCOMPARE(count("select count(*) from T_VariedKind where Kind_Sign=5"), 0);
    QCOMPARE(w.list()->model()->rowCount(), 0);
}

// Each engine gets four rows: the job types seeded before the window opens and those expected
// afterwards. Fewer than four seeded types, fixed or own, are replaced by the four fixed ones in
// fixed order. Four types of any name are kept as they are.
void TestStaffWindows::jobTypesReset_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    const QStringList fixed{"摄影师", "化妆师", "服装师", "门市"};
    // The engines are listed here rather than taken from TestDb::addEngineRows, because these rows
    // carry two more columns.
    for (const char *engine : {"sqlite", "postgres"}) {
        QTest::addRow("%s: none", engine) << engine << QStringList{} << fixed;
        QTest::addRow("%s: two", engine) << engine << QStringList{"摄影师", "门市"} << fixed;
        QTest::addRow("%s: three own", engine) << engine << QStringList{"灯光师", "后期", "司机"} << fixed;
        QTest::addRow("%s: four of any name stay", engine) << engine << QStringList{"灯光师", "后期", "司机", "保洁"}
                                                          << QStringList{"灯光师", "后期", "司机", "保洁"};
    }
}

void TestStaffWindows::jobTypesReset()
{
    QFETCH(QString, engine);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    RecordingUiServices ui;
    // One department is seeded so the check below can show the job-type reset leaves sign-5 rows
    // alone.
    db.exec("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('门市部',5)");
    QList<qint64> oldKeys;
    // insert returns the generated Kind_ID, so oldKeys keeps the seeded keys in insertion order.
    for (const QString &name : before)
        oldKeys << db.insert("insert into T_VariedKind (Kind_Name,Kind_Sign) values (:n,6)", {{"n", name}}, "Kind_ID");
    // Employee 101 points at the first seeded job type, so the test can see what a reset does to
    // an employee's reference.
    if (!oldKeys.isEmpty())
        db.exec("insert into T_Employee (Empe_ID,Empe_Name,Empe_Job,Empe_IsOperator) values ('101','甲',:j,false)",
                {{"j", oldKeys.first()}});

    // The window is only constructed, never shown, and the checks that follow find the reset
    // already done.
    TFrm_gzwh w;
    QStringList names;
    QList<qint64> keys;
    // Ordering by Kind_ID makes the names comparable, in insertion order, with the expected list.
    for (const QSqlRecord &r : db.records("select Kind_ID,Kind_Name from T_VariedKind where Kind_Sign=6 order by Kind_ID")) {
        names << r.value(1).toString();
        keys << r.value(0).toLongLong();
    }
    QCOMPARE(names, after);
    QCOMPARE(w.list()->model()->rowCount(), after.size());
    QCOMPARE(w.list()->model()->headerData(1, Qt::Horizontal).toString(), QString("工种名称"));
    QCOMPARE(count("select count(*) from T_VariedKind where Kind_Sign=5"), 1); // departments untouched
    // When the list was replaced, every key is new. When it was kept, the keys are exactly the
    // seeded ones. For example, the "two" row seeds 摄影师 and 门市, yet ends with four rows none of
    // whose keys is among the two old ones.
    if (before != after) {
        // New keys: the employee pointing at the old key has lost its job type.
        for (qint64 k : keys)
            QVERIFY(!oldKeys.contains(k));
        if (!oldKeys.isEmpty()) {
            TFrm_ygzl employees;
            QVERIFY(employees.binding()->selectWhere("Empe_ID", "101"));
            // Index -1 shows the job combo finds no entry for the key employee 101 still holds.
            QCOMPARE(qobject_cast<QComboBox *>(employees.box("Empe_Job"))->currentIndex(), -1);
        }
    } else {
        QCOMPARE(keys, oldKeys);
    }
}

void TestStaffWindows::fixedJobTypesProtected()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    // A fresh database ends with exactly the four fixed job types once the window is built, as the
    // count of 4 below confirms.
    TestDb::openFresh(engine);
    RecordingUiServices ui;
    TFrm_gzwh w;
    w.show();
    QCOMPARE(w.windowTitle(), QString("工种维护"));

    // Each fixed job type can be neither edited nor deleted.
    for (const QString &name : {"摄影师", "化妆师", "服装师", "门市"}) {
        QVERIFY(w.binding()->selectWhere("Kind_Name", name));
        ui.clear();
        press(w.buttons(), Role::Modify);
        QCOMPARE(ui.lastText(), QString("系统固定工种不能修改，删除后会发生异常！"));
        QCOMPARE(w.editor()->state(), State::Normal);
        QVERIFY(!w.nameBox()->isEnabled());
        press(w.buttons(), Role::Delete);
        QCOMPARE(ui.lastText(), QString("系统固定工种不能删除，删除后会发生异常！"));
        // Two messages, the Modify and the Delete warnings, show that neither press reached the
        // deletion question.
        QCOMPARE(ui.messages.size(), 2); // no question asked
    }
    QCOMPARE(count("select count(*) from T_VariedKind where Kind_Sign=6"), 4);

    // A job type of the studio's own: empty name refused, then saved with sign 6.
    press(w.buttons(), Role::Add);
    // Saving an own type with an empty name is refused the same way as for departments, and the
    // editor stays in Insert.
    press(w.buttons(), Role::Save);
    QCOMPARE(ui.lastText(), QString("工种名称不能为空！"));
    QCOMPARE(w.editor()->state(), State::Insert);
    w.nameBox()->setText("灯光师");
    press(w.buttons(), Role::Save);
    QCOMPARE(count("select count(*) from T_VariedKind where Kind_Sign=6 and Kind_Name='灯光师'"), 1);

    // It can be edited; renamed to 门市 it becomes protected.
    QCOMPARE(w.binding()->currentRecord().value("Kind_Name").toString(), QString("灯光师"));
    press(w.buttons(), Role::Modify);
    QCOMPARE(w.editor()->state(), State::Modify);
    w.nameBox()->setText("门市");
    // The renamed row keeps its own new key but is now named 门市. The refusals that follow show
    // protection goes by the current name, not by key.
    press(w.buttons(), Role::Save);
    ui.clear();
    press(w.buttons(), Role::Modify);
    QCOMPARE(ui.lastText(), QString("系统固定工种不能修改，删除后会发生异常！"));
    press(w.buttons(), Role::Delete);
    QCOMPARE(ui.lastText(), QString("系统固定工种不能删除，删除后会发生异常！"));
    // Five sign-6 rows: the four fixed ones plus the renamed row, so two rows are now named 门市 and
    // neither can be deleted.
    QCOMPARE(count("select count(*) from T_VariedKind where Kind_Sign=6"), 5);

    // Another own type is deleted after the question.
    press(w.buttons(), Role::Add);
    w.nameBox()->setText("司机");
    press(w.buttons(), Role::Save);
    ui.clear();
    // As with departments, No keeps the row, and a second press with nothing queued removes it.
    ui.answers.enqueue(UiServices::Answer::No);
    press(w.buttons(), Role::Delete);
    QCOMPARE(ui.lastText(), QString("确定删除此工种吗?"));
    QCOMPARE(ui.last().buttons, QString("YesNo"));
    QVERIFY(!ui.last().defaultYes);
    QCOMPARE(ui.last().caption, QString("询问"));
    QCOMPARE(count("select count(*) from T_VariedKind where Kind_Name='司机'"), 1);
    press(w.buttons(), Role::Delete);
    QCOMPARE(count("select count(*) from T_VariedKind where Kind_Name='司机'"), 0);
}

// Each row blanks exactly one of the three required boxes and fills the others with valid values.
void TestStaffWindows::requiredFields_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("department");
    for (const char *engine : {"sqlite", "postgres"}) {
        QTest::addRow("%s: no number", engine) << engine << "" << "新人" << "门市部";
        QTest::addRow("%s: no name", engine) << engine << "201" << "" << "门市部";
        // An empty department makes choose clear the combo to index -1.
        QTest::addRow("%s: no department", engine) << engine << "201" << "新人" << "";
    }
}

void TestStaffWindows::requiredFields()
{
    QFETCH(QString, engine);
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, department);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openDemo(engine);
    RecordingUiServices ui;
    TFrm_ygzl w;
    w.show();
    // The employee count taken before the attempt must be unchanged after the refused save.
    const int before = count("select count(*) from T_Employee");
    press(w.buttons(), Role::Add);
    type(w, "Empe_ID", number);
    type(w, "Empe_Name", name);
    choose(w, "Empe_DeptID", department);
    press(w.buttons(), Role::Save);
    // The same message naming all three fields appears whichever one is empty.
    QCOMPARE(ui.lastText(), QString("【员工编号】【员工姓名】【所属部门】不能为空！"));
    QCOMPARE(ui.last().caption, QString("提示"));
    QCOMPARE(w.editor()->state(), State::Insert);
    QCOMPARE(count("select count(*) from T_Employee"), before);
}

void TestStaffWindows::duplicateNumber()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    // The demo data already holds employees 002, 008 and 009, which the checks below rely on.
    TestDb::openDemo(engine);
    RecordingUiServices ui;
    TFrm_ygzl w;
    w.show();

    // A new employee with an existing number is refused and stays in editing.
    press(w.buttons(), Role::Add);
    QCOMPARE(w.modeLabel()->text(), QString("添加"));
    enterEmployee(w, "002", "新人", "否");
    press(w.buttons(), Role::Save);
    QCOMPARE(ui.lastText(), QString("检测到有重复的员工编号不能继续！"));
    QCOMPARE(ui.last().caption, QString("错误提示"));
    QCOMPARE(w.editor()->state(), State::Insert);
    QCOMPARE(count("select count(*) from T_Employee where Empe_ID='002'"), 1);
    // Cancel returns the editor to Normal before the next selection.
    press(w.buttons(), Role::Cancel);

    // Changing the number of an existing employee to a used one is accepted.
    selectEmployee(w, "009");
    press(w.buttons(), Role::Modify);
    QCOMPARE(w.modeLabel()->text(), QString("修改"));
    // Moving 009 to the used number 008 is saved without the duplicate message. The duplicate
    // check is only met when adding, and afterwards two rows hold 008.
    type(w, "Empe_ID", "008");
    press(w.buttons(), Role::Save);
    QCOMPARE(w.editor()->state(), State::Normal);
    QCOMPARE(count("select count(*) from T_Employee where Empe_ID='008'"), 2);
    QCOMPARE(count("select count(*) from T_Employee where Empe_ID='009'"), 0);

    // Two employees now share 008: editing or deleting one leaves the other alone.
    QVERIFY(w.binding()->selectWhere("Empe_Name", "吴修图"));
    // Editing the selected 008 holder changes only its row, as the next two counts show.
    press(w.buttons(), Role::Modify);
    type(w, "Empe_Phone", "0571-1234567");
    press(w.buttons(), Role::Save);
    QCOMPARE(count("select count(*) from T_Employee where Empe_Phone='0571-1234567'"), 1);
    // 孙衣橱 is the other holder of 008 and must keep its old phone.
    QCOMPARE(count("select count(*) from T_Employee where Empe_Name='孙衣橱' and Empe_Phone='0571-1234567'"), 0);
    QVERIFY(w.binding()->selectWhere("Empe_Name", "孙衣橱"));
    // Nothing is queued here; afterwards one 008 row, 吴修图's, remains.
    press(w.buttons(), Role::Delete);
    QCOMPARE(count("select count(*) from T_Employee where Empe_ID='008'"), 1);
    QCOMPARE(count("select count(*) from T_Employee where Empe_Name='吴修图'"), 1);
}

void TestStaffWindows::operatorAccount()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openDemo(engine);
    RecordingUiServices ui;
    TFrm_ygzl w;
    w.show();
    // The :id parameter lets one query count accounts for any number.
    const QString accounts = "select count(*) from T_Operator where Oper_ID=:id";

    // A new operator gets one account, with an empty password.
    press(w.buttons(), Role::Add);
    enterEmployee(w, "020", "何新", "是");
    press(w.buttons(), Role::Save);
    // The save of a new operator shows no message box at all.
    QCOMPARE(ui.messages.size(), 0);
    QCOMPARE(count(accounts, {{"id", "020"}}), 1);
    auto account = Database::con1().first("select Oper_Name,Oper_Pwd from T_Operator where Oper_ID='020'");
    QCOMPARE(account->value(0).toString(), QString("何新"));
    // The account stores an empty Oper_Pwd. PasswordHash::matches accepts only an empty input
    // against it, so "1234" and even a single space are rejected.
    QCOMPARE(account->value(1).toString(), QString(""));
    // It logs in with an empty password box and with nothing else.
    QVERIFY(PasswordHash::matches("", account->value(1).toString()));
    QVERIFY(!PasswordHash::matches("1234", account->value(1).toString()));
    QVERIFY(!PasswordHash::matches(" ", account->value(1).toString()));

    // Saving again with 是 does not make a second account; renaming keeps the login name.
    selectEmployee(w, "020");
    press(w.buttons(), Role::Modify);
    type(w, "Empe_Name", "何新新");
    // Saving again with 是 leaves the one account in place. The account keeps its old Oper_Name
    // while only the employee row takes the new name.
    press(w.buttons(), Role::Save);
    QCOMPARE(count(accounts, {{"id", "020"}}), 1);
    QCOMPARE(Database::con1().value("select Oper_Name from T_Operator where Oper_ID='020'").toString(), QString("何新"));
    QCOMPARE(Database::con1().value("select Empe_Name from T_Employee where Empe_ID='020'").toString(), QString("何新新"));

    // An existing account keeps its password.
    Database::con1().exec("update T_Operator set Oper_Pwd=:p where Oper_ID='020'", {{"p", PasswordHash::hash("secret")}});
    selectEmployee(w, "020");
    press(w.buttons(), Role::Modify);
    press(w.buttons(), Role::Save);
    QVERIFY(PasswordHash::matches("secret", Database::con1().value("select Oper_Pwd from T_Operator where Oper_ID='020'").toString()));

    // 否 removes the account; 是 again makes a new one with an empty password.
    selectEmployee(w, "020");
    press(w.buttons(), Role::Modify);
    choose(w, "Empe_IsOperator", "否");
    // Switching to 否 deletes the account row.
    press(w.buttons(), Role::Save);
    QCOMPARE(count(accounts, {{"id", "020"}}), 0);
    selectEmployee(w, "020");
    press(w.buttons(), Role::Modify);
    choose(w, "Empe_IsOperator", "是");
    // Switching back to 是 creates a fresh account with the current employee name, 何新新, and an
    // empty password, not the earlier secret.
    press(w.buttons(), Role::Save);
    QCOMPARE(count(accounts, {{"id", "020"}}), 1);
    account = Database::con1().first("select Oper_Name,Oper_Pwd from T_Operator where Oper_ID='020'");
    QCOMPARE(account->value(0).toString(), QString("何新新"));
    QVERIFY(PasswordHash::matches("", account->value(1).toString()));

    // A blank 是否操作员 counts as "not 是": the account goes, the flag is stored as 否.
    selectEmployee(w, "020");
    press(w.buttons(), Role::Modify);
    choose(w, "Empe_IsOperator", "");
    // A cleared combo is treated as 否: the account row is deleted and Empe_IsOperator is stored
    // false.
    press(w.buttons(), Role::Save);
    QCOMPARE(count(accounts, {{"id", "020"}}), 0);
    QCOMPARE(count("select count(*) from T_Employee where Empe_ID='020' and Empe_IsOperator=false"), 1);

    // The demo operators keep their accounts when saved unchanged.
    selectEmployee(w, "002");
    // Demo employee 002 is an operator whose password is 1234 both before and after the unchanged
    // save.
    QCOMPARE(qobject_cast<QComboBox *>(w.box("Empe_IsOperator"))->currentText(), QString("是"));
    press(w.buttons(), Role::Modify);
    press(w.buttons(), Role::Save);
    QVERIFY(PasswordHash::matches("1234", Database::con1().value("select Oper_Pwd from T_Operator where Oper_ID='002'").toString()));
}

void TestStaffWindows::deleteEmployee()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openDemo(engine);
    RecordingUiServices ui;
    TFrm_ygzl w;
    w.show();
    selectEmployee(w, "003");
    // The queued No keeps 003. The second Delete, with nothing queued, removes the employee.
    ui.answers.enqueue(UiServices::Answer::No);
    press(w.buttons(), Role::Delete);
    QCOMPARE(ui.lastText(), QString("确定删除此员工吗?"));
    QCOMPARE(ui.last().buttons, QString("YesNo"));
    QVERIFY(!ui.last().defaultYes);
    QCOMPARE(ui.last().caption, QString("询问"));
    QCOMPARE(ui.last().kind, QString("question"));
    QCOMPARE(count("select count(*) from T_Employee where Empe_ID='003'"), 1);
    selectEmployee(w, "003");
    press(w.buttons(), Role::Delete);
    QCOMPARE(count("select count(*) from T_Employee where Empe_ID='003'"), 0);
    // The login account goes with the employee: a former employee cannot log in.
    QCOMPARE(count("select count(*) from T_Operator where Oper_ID='003'"), 0);
    // Only the deleted employee's account goes; operator 002 keeps its own.
    QCOMPARE(count("select count(*) from T_Operator where Oper_ID='002'"), 1);
}

void TestStaffWindows::listShowsJobNameAndBoxesFollowState()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openDemo(engine);
    RecordingUiServices ui;
    TFrm_ygzl w;
    w.show();
    QCOMPARE(w.windowTitle(), QString("员工资料表"));
    selectEmployee(w, "004");

    // The list shows the job type by name, and only the eight columns.
    QAbstractItemModel *m = w.list()->model();
    const QModelIndex current = w.list()->currentIndex();
    QStringList shown;
    for (int c = 0; c < m->columnCount(); ++c)
        if (!w.list()->isColumnHidden(c))
            shown << m->headerData(c, Qt::Horizontal).toString() + "=" + m->index(current.row(), c).data().toString();
    QCOMPARE(shown.size(), 8);
    QVERIFY2(shown.contains("工种=摄影师"), qPrintable(shown.join(',')));
    QVERIFY2(shown.contains("员工姓名=张摄影"), qPrintable(shown.join(',')));

    // Boxes show the record and are off while browsing.
    QCOMPARE(qobject_cast<QLineEdit *>(w.box("Empe_Name"))->text(), QString("张摄影"));
    QCOMPARE(qobject_cast<QComboBox *>(w.box("Empe_DeptID"))->currentText(), QString("摄影部"));
    QVERIFY(!w.box("Empe_Name")->isEnabled());
    press(w.buttons(), Role::Modify);
    QVERIFY(w.box("Empe_Name")->isEnabled());
    // Focus is only observable when the window is active, which an offscreen run may not be, so
    // either case passes.
    QVERIFY(w.numberBox()->hasFocus() || !w.isActiveWindow());
    QVERIFY(!w.list()->isEnabled());
    // During editing Add is hidden, not merely disabled.
    QVERIFY(w.buttons()->button(Role::Add)->isHidden());
    type(w, "Empe_Name", "改名");
    // Cancel restores the box from the record and writes nothing; the mode label, 添加 or 修改 while
    // editing, is empty again.
    press(w.buttons(), Role::Cancel);
    QCOMPARE(qobject_cast<QLineEdit *>(w.box("Empe_Name"))->text(), QString("张摄影"));
    QCOMPARE(Database::con1().value("select Empe_Name from T_Employee where Empe_ID='004'").toString(), QString("张摄影"));
    QVERIFY(w.list()->isEnabled());
    QVERIFY(w.modeLabel()->text().isEmpty());
}

// QTEST_MAIN creates the application and runs every private slot in turn. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestStaffWindows)
#include "tst_staffwindows.moc"
