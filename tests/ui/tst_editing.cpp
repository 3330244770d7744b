// The shared editing pattern: the state and button table of both layouts,
// the hooks' order and refusals, database failures during save, and the
// widgets (button bar, bound boxes, list) driven offscreen over a real table.
#include "EditController.h"
#include "EditWidgets.h"
#include "KeyedTable.h"
#include "RecordingUiServices.h"
#include "TestDb.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTest>

using State = EditController::State;
using Role = EditController::Role;
using Layout = EditController::Layout;

// Needed so Layout and State can be used as QTest data columns and read back with QFETCH.
Q_DECLARE_METATYPE(EditController::Layout)
Q_DECLARE_METATYPE(EditController::State)

namespace {

// "v" visible+enabled, "d" visible+disabled, "h" hidden; then the caption.
QString describe(const EditController &c, Role role)
{
    const auto b = c.buttonState(role);
    // For example, a hidden save button gives "h:保存" and a shown but disabled modify button gives
    // "d:修改".
    return QString(!b.visible ? "h" : b.enabled ? "v" : "d") + ":" + b.caption;
}

QStringList describeAll(const EditController &c)
{
    QStringList out;
    // The order of allRoles fixes the column order of the expected lists: Add, Modify, Delete,
    // Cancel, Save, Close.
    for (Role r : EditButtonBar::allRoles())
        out << describe(c, r);
    return out;
}

} // namespace

class TestEditing : public QObject
{
    Q_OBJECT

private slots:
    void buttonTable_data();
    void buttonTable();
    void withoutCurrentRecordModifyAndDeleteAreOff();
    void refusalsKeepTheState_data();
    void refusalsKeepTheState();
    void databaseFailureOnSaveStaysEditing();
    void startButtonSavesOnSecondPress();

    // One data row per database engine, as TestDb::addEngineRows provides them.
    void keyedTableWritesBoundValues_data() { TestDb::addEngineRows(); }
    void keyedTableWritesBoundValues();
    void keyedTableRefusesOddNames();

    void windowRoundTrip_data() { TestDb::addEngineRows(); }
    void windowRoundTrip();

    // Closes the shared database connection after the last test.
    void cleanupTestCase() { Database::close(); }
};

void TestEditing::buttonTable_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<State>("state");
    QTest::addColumn<QStringList>("expected"); // Add, Modify, Delete, Cancel, Save, Close

    // With a separate save button, Save shows only while editing and Add hides then; with
    // StartButtonSaves the Save button stays hidden, and the button that started the edit (Add or
    // Modify) reads 保存 instead.
    QTest::newRow("separate save, browsing") << Layout::SeparateSave << State::Normal
                                             << QStringList{"v:添加", "v:修改", "v:删除", "v:撤销", "h:保存", "v:关闭"};
    QTest::newRow("separate save, adding") << Layout::SeparateSave << State::Insert
                                           << QStringList{"h:添加", "d:修改", "d:删除", "v:撤销", "v:保存", "v:关闭"};
    QTest::newRow("separate save, editing") << Layout::SeparateSave << State::Modify
                                            << QStringList{"h:添加", "d:修改", "d:删除", "v:撤销", "v:保存", "v:关闭"};
    QTest::newRow("start button saves, browsing") << Layout::StartButtonSaves << State::Normal
                                                  << QStringList{"v:添加", "v:修改", "v:删除", "d:撤销", "h:保存", "v:关闭"};
    QTest::newRow("start button saves, adding") << Layout::StartButtonSaves << State::Insert
                                                << QStringList{"v:保存", "d:修改", "d:删除", "v:撤销", "h:保存", "v:关闭"};
    QTest::newRow("start button saves, editing") << Layout::StartButtonSaves << State::Modify
                                                 << QStringList{"d:添加", "v:保存", "d:删除", "v:撤销", "h:保存", "v:关闭"};
}

void TestEditing::buttonTable()
{
    QFETCH(Layout, layout);
    QFETCH(State, state);
    QFETCH(QStringList, expected);

    EditController c;
    c.setLayout(layout);
    // States are reached through add() and modify() with no hooks set, and both must succeed.
    if (state == State::Insert)
        QVERIFY(c.add());
    else if (state == State::Modify)
        QVERIFY(c.modify());
    QCOMPARE(c.state(), state);
    QCOMPARE(describeAll(c), expected);
    // The list and the detail boxes are always enabled in opposite states.
    QCOMPARE(c.listEnabled(), state == State::Normal);
    QCOMPARE(c.detailEnabled(), state != State::Normal);
}

void TestEditing::withoutCurrentRecordModifyAndDeleteAreOff()
{
    EditController c;
    bool current = false;
    EditController::Hooks h;
    h.hasCurrent = [&] { return current; };
    bool removed = false;
    h.remove = [&] { removed = true; };
    c.setHooks(h);
    // A fresh controller is browsing, but with no current record Modify is shown disabled.
    QCOMPARE(describe(c, Role::Modify), QString("d:修改"));
    QVERIFY(!c.modify());
    QVERIFY(!c.remove());
    // Refused calls must not reach the remove hook.
    QVERIFY(!removed);
    current = true;
    // No confirmDelete hook is set, so once a record is current the delete goes through without
    // asking.
    QVERIFY(c.remove());
    QVERIFY(removed);
}

void TestEditing::refusalsKeepTheState_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::newRow("canStart refuses 修改") << "canStart";
    QTest::newRow("validate refuses 保存") << "validate";
    QTest::newRow("delete not confirmed") << "confirmDelete";
}

void TestEditing::refusalsKeepTheState()
{
    QFETCH(QString, refusal);
    EditController c;
    QStringList calls;
    EditController::Hooks h;
    // Each hook logs its name, and only the hook named by the data row refuses.
    h.canStart = [&](State) { calls << "canStart"; return refusal != "canStart"; };
    h.started = [&](State s) { calls << "started " + EditController::stateName(s); };
    h.validate = [&](State) { calls << "validate"; return refusal != "validate"; };
    h.save = [&](State) { calls << "save"; };
    h.saved = [&](State) { calls << "saved"; };
    h.confirmDelete = [&] { calls << "confirm"; return refusal != "confirmDelete"; };
    h.remove = [&] { calls << "remove"; };
    c.setHooks(h);

    if (refusal == "confirmDelete") {
        QVERIFY(!c.remove());
        // A declined confirmation stops before the remove hook, and the state stays Normal.
        QCOMPARE(calls, QStringList{"confirm"});
        QCOMPARE(c.state(), State::Normal);
        return;
    }
    const bool started = c.modify();
    if (refusal == "canStart") {
        QVERIFY(!started);
        QCOMPARE(c.state(), State::Normal);
        // A refused canStart means the started hook never runs.
        QCOMPARE(calls, QStringList{"canStart"});
        return;
    }
    QVERIFY(started);
    QVERIFY(!c.save());
    QCOMPARE(c.state(), State::Modify);
    // A refused validate keeps the controller in Modify without calling save or saved; cancel
    // still returns it to Normal.
    QCOMPARE(calls, (QStringList{"canStart", "started Modify", "validate"}));
    QVERIFY(c.cancel());
    QCOMPARE(c.state(), State::Normal);
}

void TestEditing::databaseFailureOnSaveStaysEditing()
{
    RecordingUiServices ui;
    EditController c;
    bool fail = true;
    int saved = 0;
    EditController::Hooks h;
    // The save hook throws a database error only while `fail` is set.
    h.save = [&](State) { if (fail) throw DbError("disk full", "insert into x"); };
    h.saved = [&](State) { ++saved; };
    c.setHooks(h);
    QVERIFY(c.add());
    // The controller catches the error: save returns false, the insert stays open, the saved hook
    // is skipped and exactly one error message carrying the error text is recorded.
    QVERIFY(!c.save());
    QCOMPARE(c.state(), State::Insert);
    QCOMPARE(saved, 0);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.last().kind, QString("error"));
    QVERIFY(ui.lastText().contains("disk full"));
    fail = false;
    // A second save with no new add() succeeds once the hook stops throwing.
    QVERIFY(c.save());
    QCOMPARE(c.state(), State::Normal);
    QCOMPARE(saved, 1);
}

void TestEditing::startButtonSavesOnSecondPress()
{
    EditController c;
    c.setLayout(Layout::StartButtonSaves);
    QList<State> savedStates;
    EditController::Hooks h;
    h.save = [&](State s) { savedStates << s; };
    c.setHooks(h);

    // Trace: Add starts an insert, Modify is disabled, Add (now 保存) saves the insert; Modify
    // starts an edit, Add is disabled, Modify (now 保存) saves it. So save sees Insert, then Modify.
    QVERIFY(c.press(Role::Add));
    QCOMPARE(c.state(), State::Insert);
    QVERIFY(!c.press(Role::Modify)); // disabled while adding
    QVERIFY(c.press(Role::Add));     // reads 保存
    QCOMPARE(c.state(), State::Normal);
    QVERIFY(c.press(Role::Modify));
    QVERIFY(!c.press(Role::Add));
    QVERIFY(c.press(Role::Modify));
    QCOMPARE(savedStates, (QList<State>{State::Insert, State::Modify}));
    // In this layout Cancel is disabled while browsing, so pressing it is refused.
    QVERIFY(!c.press(Role::Cancel)); // nothing to cancel while browsing

    // Close emits closeRequested once.
    QSignalSpy close(&c, &EditController::closeRequested);
    QVERIFY(c.press(Role::Close));
    QCOMPARE(close.count(), 1);
}

void TestEditing::keyedTableWritesBoundValues()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);

    // An AutoKey table returns the generated key from insert.
    KeyedTable kinds("T_VariedKind", "Kind_ID", KeyedTable::AutoKey);
    // The quote and the SQL-like text are stored and read back verbatim, so values are passed as
    // data rather than as SQL.
    const QVariant a = kinds.insert({{"Kind_Name", "O'Neil 部"}, {"Kind_Sign", 5}, {"Kind_Remark", QVariant()}});
    const QVariant b = kinds.insert({{"Kind_Name", "门市部"}, {"Kind_Sign", 5}});
    QVERIFY(a.toLongLong() > 0);
    QVERIFY(a != b);
    // update and remove return the number of rows changed, here 1.
    QCOMPARE(kinds.update(a, {{"Kind_Remark", "x'; drop table T_VariedKind; --"}}), 1);
    QCOMPARE(kinds.read(a)->value("Kind_Remark").toString(), QString("x'; drop table T_VariedKind; --"));
    QCOMPARE(kinds.read(a)->value("Kind_Name").toString(), QString("O'Neil 部"));
    QCOMPARE(kinds.remove(b), 1);
    QVERIFY(!kinds.exists(b));
    QVERIFY(kinds.exists(a));

    // With a TypedKey the caller supplies the key, and insert returns that same value.
    KeyedTable employees("T_Employee", "Empe_ID", KeyedTable::TypedKey);
    QCOMPARE(employees.insert({{"Empe_ID", "007"}, {"Empe_Name", "甲"}}), QVariant("007"));
    // An update may change the key column itself; the row is then found only under "008".
    QCOMPARE(employees.update("007", {{"Empe_ID", "008"}}), 1);
    QVERIFY(!employees.exists("007"));
    QCOMPARE(db.value("select Empe_Name from T_Employee where Empe_ID='008'").toString(), QString("甲"));
}

void TestEditing::keyedTableRefusesOddNames()
{
    // An odd table name throws at construction; an odd column name throws on update.
    QVERIFY_THROWS_EXCEPTION(DbError, KeyedTable("T_Employee; drop", "Empe_ID", KeyedTable::TypedKey));
    KeyedTable t("T_Employee", "Empe_ID", KeyedTable::TypedKey);
    QVERIFY_THROWS_EXCEPTION(DbError, t.update("1", {{"Empe_Name=1--", "x"}}));
}

// A minimal maintenance window over departments, built the way the header
// describes, driven through its buttons.
void TestEditing::windowRoundTrip()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // One seed row with Kind_Sign 5, so it appears in the list.
    db.exec("insert into T_VariedKind (Kind_Name,Kind_Sign,Kind_Remark) values ('摄影部',5,'二楼')");
    RecordingUiServices ui;

    QWidget window;
    QSqlQueryModel model;
    // The list shows only Kind_Sign 5 rows ordered by key, so a newly inserted row comes last.
    auto reload = [&] { db.setQuery(&model, "select * from T_VariedKind where Kind_Sign=5 order by Kind_ID"); };
    reload();
    auto *list = new QTableView(&window);
    list->setModel(&model);
    auto *name = new QLineEdit(&window);
    auto *kind = new QComboBox(&window);
    RecordBinder binder;
    binder.bindText("Kind_Name", name);
    // The choice box maps captions to stored values: 部门 to 5 and 工种 to 6.
    binder.bindChoice("Kind_Sign", kind, {{"部门", 5}, {"工种", 6}});
    EditController edit;
    EditButtonBar bar(&edit, &window);
    EditListBinding binding(&edit, list, &binder);
    KeyedTable kinds("T_VariedKind", "Kind_ID", KeyedTable::AutoKey);
    QVariant lastKey;
    EditController::Hooks h;
    h.hasCurrent = [&] { return binding.hasCurrent(); };
    // The boxes are cleared only for an insert; Modify keeps the values already shown.
    h.started = [&](State s) { if (s == State::Insert) binder.clear(); };
    h.validate = [&](State) { return !name->text().isEmpty(); };
    // An insert remembers the new key; an update first takes the key of the current list row, so
    // `saved` can reselect either one.
    h.save = [&](State s) {
        if (s == State::Insert)
            lastKey = kinds.insert(binder.values());
        else
            kinds.update(lastKey = binding.currentRecord().value("Kind_ID"), binder.values());
    };
    // After reloading, the just-saved row is selected again by its key, which makes it the current
    // record.
    h.saved = [&](State) { reload(); binding.selectWhere("Kind_ID", lastKey); };
    h.remove = [&] { kinds.remove(binding.currentRecord().value("Kind_ID")); };
    h.removed = reload;
    // Cancel re-shows the current record, discarding whatever was typed into the boxes.
    h.cancelled = [&] { binding.showCurrent(); };
    edit.setHooks(h);
    window.show();

    // Browsing: the first row is shown, boxes off, list on.
    QCOMPARE(name->text(), QString("摄影部"));
    // The stored 5 is shown as its caption 部门.
    QCOMPARE(kind->currentText(), QString("部门"));
    QVERIFY(!name->isEnabled());
    QVERIFY(list->isEnabled());
    QVERIFY(bar.button(Role::Save)->isHidden());

    QTest::mouseClick(bar.button(Role::Add), Qt::LeftButton);
    QVERIFY(name->isEnabled());
    QVERIFY(!list->isEnabled());
    QVERIFY(name->text().isEmpty());
    QVERIFY(bar.button(Role::Add)->isHidden());
    QVERIFY(!bar.button(Role::Save)->isHidden());
    // validate refuses the empty name, so the insert stays open and nothing is written.
    QTest::mouseClick(bar.button(Role::Save), Qt::LeftButton); // empty name refused
    QCOMPARE(edit.state(), State::Insert);
    name->insert("化妆部"); // keyClicks types ASCII only
    // Index 0 is 部门 (5), so the new row falls inside the listed Kind_Sign 5 rows.
    kind->setCurrentIndex(0);
    QTest::mouseClick(bar.button(Role::Save), Qt::LeftButton);
    QCOMPARE(edit.state(), State::Normal);
    // Two rows: the seed and the new one, which is selected and shown.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(binding.currentRecord().value("Kind_Name").toString(), QString("化妆部"));
    QCOMPARE(name->text(), QString("化妆部"));

    // 撤销 while editing puts the stored values back.
    QTest::mouseClick(bar.button(Role::Modify), Qt::LeftButton);
    name->setText("改了");
    QTest::mouseClick(bar.button(Role::Cancel), Qt::LeftButton);
    QCOMPARE(name->text(), QString("化妆部"));
    // The edit was never saved, so the database holds no 改了 row.
    QCOMPARE(db.value("select count(*) from T_VariedKind where Kind_Name='改了'").toInt(), 0);

    // No confirmDelete hook is set, so the current row 化妆部 is deleted at once; the reload then
    // shows 摄影部 again.
    QTest::mouseClick(bar.button(Role::Delete), Qt::LeftButton);
    QCOMPARE(db.value("select count(*) from T_VariedKind where Kind_Sign=5").toInt(), 1);
    QCOMPARE(name->text(), QString("摄影部"));
}

// QTEST_MAIN creates the application object the widgets need.
QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
