// The follow-up window offscreen on both engines: one tab per opening, the
// 添加/取消/保存 flow of the entry panel, the refusal without an employee,
// the channel text stored, 是否流失 written on close (and refused when
// another desk changed the order meanwhile), a correction of a follow-up
// another desk changed refused with the house message.
#include "AnalysisFixture.h"
#include "DateBox.h"
#include "RecordingUiServices.h"
#include "TFrm_zdjl.h"
#include "TestDb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace AnalysisFixture;
using Target = FollowUpRecords::Target;

namespace {

void fillStudio()
{
    addEmployee("E1", "周敏");
    addEmployee("E2", "王芳");
    addOrder({"O1", "K1", "张伟,李娜", "韩式婚纱", {2026, 5, 1}, 5000});
    addOrder({"O2", "K1", "张伟,李娜", "欧式婚纱", {2026, 5, 2}, 3000});
    addLead("Q1", "陈静", {2026, 5, 3});
    Database::con1().exec("insert into ZhuiDanJiLu (Oder_id,Zd_mode,Zd_yg,Zd_date) values ('O2','电话 描述:旧的','王芳',:d)",
                          {{"d", QDate(2026, 5, 2)}});
}

// Each row reads as employee:channel text, taken from columns 4 and 3 of the window's follow-up
// model, so the expected lists show what the grid shows.
QStringList followUps(const TFrm_zdjl &w)
{
    QStringList out;
    const QStandardItemModel *m = w.followUpModel();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->item(r, 4)->text() + ":" + m->item(r, 3)->text();
    return out;
}

// Reads Oder_ls straight from T_Order, apart from the window's model, so a check sees what was
// written and not what is merely ticked on screen.
bool lostInDatabase(const QString &order)
{
    return Database::con1().value("select Oder_ls from T_Order where Oder_ID=:o", {{"o", order}}).toBool();
}

} // namespace

class FollowUpWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every data row, so each engine starts from the studio fillStudio
    // builds. That includes O2's one old follow-up, which the removal and other-desk tests rely
    // on.
    void init()
    {
        ANALYSIS_STUDIO(fillStudio, false);
    }
    void cleanupTestCase() { Database::close(); }

    void addsWithTheEntryPanel_data() { TestDb::addEngineRows(); }
    void addsWithTheEntryPanel()
    {
        RecordingUiServices ui;
        // Opened for a card's orders, only the order tab shows and the first order, O1, becomes
        // current.
        TFrm_zdjl w(Target::Order, "K1");
        QVERIFY(w.tabs()->isTabVisible(0));
        QVERIFY(!w.tabs()->isTabVisible(1));
        QCOMPARE(w.ordersModel()->rowCount(), 2);
        QCOMPARE(w.currentKey(), QStringLiteral("O1"));
        QCOMPARE(followUps(w), QStringList());

        // 添加 -> 取消, 保存 on, 删除 off; 取消 reverses it.
        QVERIFY(!w.saveButton()->isEnabled());
        // 添加 toggles: the same button turns into 取消 and switches 保存 and 删除 the other way, and a
        // second press restores them.
        QTest::mouseClick(w.addButton(), Qt::LeftButton);
        QCOMPARE(w.addButton()->text(), QStringLiteral("取消"));
        QVERIFY(w.saveButton()->isEnabled());
        QVERIFY(!w.removeButton()->isEnabled());
        QTest::mouseClick(w.addButton(), Qt::LeftButton);
        QCOMPARE(w.addButton()->text(), QStringLiteral("添加"));
        QVERIFY(!w.saveButton()->isEnabled());
        QVERIFY(w.removeButton()->isEnabled());

        // Without an employee nothing is written.
        QTest::mouseClick(w.addButton(), Qt::LeftButton);
        w.phoneBox()->setChecked(true);
        w.descriptionBox()->setText("X");
        // No employee is picked yet, so the save is refused with a 提示 box, recorded by
        // RecordingUiServices, and the grid stays empty.
        QTest::mouseClick(w.saveButton(), Qt::LeftButton);
        QCOMPARE(ui.last().text, QStringLiteral("请填写追单人！"));
        QCOMPARE(ui.last().caption, QStringLiteral("提示"));
        QCOMPARE(followUps(w), QStringList());

        w.employeeBox()->setCurrentText("周敏");
        w.smsBox()->setChecked(true);
        w.dateBox()->setDate({2026, 5, 4});
        // Phone and SMS both ticked give the channel text 电话短信, followed by the description.
        QTest::mouseClick(w.saveButton(), Qt::LeftButton);
        QCOMPARE(followUps(w), QStringList({"周敏:电话短信 描述:X"}));
        // The panel is reset.
        QCOMPARE(w.addButton()->text(), QStringLiteral("添加"));
        QVERIFY(!w.phoneBox()->isChecked() && !w.smsBox()->isChecked());
        QVERIFY(w.descriptionBox()->text().isEmpty());
        QVERIFY(w.employeeBox()->currentText().isEmpty());
        // After a save the panel is cleared and its date goes back to today.
        QCOMPARE(w.dateBox()->date(), QDate::currentDate());

        // The second order shows its own follow-ups; 删除 takes the chosen one.
        w.selectOrder(1);
        QCOMPARE(w.currentKey(), QStringLiteral("O2"));
        QCOMPARE(followUps(w), QStringList({"王芳:电话 描述:旧的"}));
        // 删除 acts on the grid's current row, so a cell of row 0 is made current first.
        w.followUpGrid()->setCurrentIndex(w.followUpModel()->index(0, 3));
        QTest::mouseClick(w.removeButton(), Qt::LeftButton);
        QCOMPARE(followUps(w), QStringList());
    }

    void leadTab_data() { TestDb::addEngineRows(); }
    void leadTab()
    {
        RecordingUiServices ui;
        // Opened for a lead, only the second tab shows and the key is the lead's own number.
        TFrm_zdjl w(Target::Lead, "Q1");
        QVERIFY(!w.tabs()->isTabVisible(0));
        QVERIFY(w.tabs()->isTabVisible(1));
        QCOMPARE(w.currentKey(), QStringLiteral("Q1"));
        QTest::mouseClick(w.addButton(), Qt::LeftButton);
        w.employeeBox()->setCurrentText("王芳");
        w.descriptionBox()->setText("预算不够");
        QTest::mouseClick(w.saveButton(), Qt::LeftButton);
        // Neither phone nor SMS is ticked, so the channel part is empty and the text starts with
        // the space before 描述.
        QCOMPARE(followUps(w), QStringList({"王芳: 描述:预算不够"}));
        // A lead's follow-up is stored against Cstm_id, with Oder_id left null.
        QCOMPARE(Database::con1().value("select Cstm_id from ZhuiDanJiLu where Zd_yg='王芳' and Oder_id is null").toString(),
                 QStringLiteral("Q1"));
    }

    // 保存 with nothing to follow up (a card without orders, a card that is
    // no potential customer), driven by the keyboard: the window says so,
    // writes nothing and keeps what was typed.
    void saveWithNothingToFollowUp_data() { TestDb::addEngineRows(); }
    void saveWithNothingToFollowUp()
    {
        // Neither K9 nor Q9 exists in fillStudio, so the order case has no order to attach to and
        // the lead case finds no potential customer.
        const struct
        {
            Target target;
            const char *card;
            const char *message;
        } cases[] = {{Target::Order, "K9", "没有选择要追单的订单，不能保存！"},
                     {Target::Lead, "Q9", "没有找到要追单的潜在客户，不能保存！"}};
        for (const auto &c : cases) {
            RecordingUiServices ui;
            TFrm_zdjl w(c.target, c.card);
            w.show();
            // Key clicks only reach widgets once the window is active, so the test waits for that.
            QVERIFY(QTest::qWaitForWindowActive(&w));
            const qint64 before = Database::con1().value("select count(*) from ZhuiDanJiLu").toLongLong();
            w.addButton()->setFocus();
            QTest::keyClick(w.addButton(), Qt::Key_Return);
            QCOMPARE(w.addButton()->text(), QStringLiteral("取消"));
            // Entering add mode puts focus on the employee box, ready for typing.
            QCOMPARE(QApplication::focusWidget(), w.employeeBox());
            QTest::keyClick(w.employeeBox(), Qt::Key_Down);
            QCOMPARE(w.employeeBox()->currentText(), QStringLiteral("周敏"));
            w.descriptionBox()->setFocus();
            QTest::keyClicks(w.descriptionBox(), "next week");
            w.saveButton()->setFocus();
            QTest::keyClick(w.saveButton(), Qt::Key_Return);
            QCOMPARE(ui.messages.size(), 1);
            QCOMPARE(ui.lastText(), QString::fromUtf8(c.message));
            QCOMPARE(ui.last().caption, QStringLiteral("提示"));
            // The row count in ZhuiDanJiLu is unchanged, so the refused save wrote nothing.
            QCOMPARE(Database::con1().value("select count(*) from ZhuiDanJiLu").toLongLong(), before);
            QCOMPARE(w.descriptionBox()->text(), QStringLiteral("next week"));
            // The panel stays in add mode, which keeps the typed description.
            QCOMPARE(w.addButton()->text(), QStringLiteral("取消"));
        }
    }

    void lostFlagWrittenOnClose_data() { TestDb::addEngineRows(); }
    void lostFlagWrittenOnClose()
    {
        RecordingUiServices ui;
        {
            TFrm_zdjl w(Target::Order, "K1");
            // Column 6 of the orders model holds the 是否流失 check box. Ticking it only marks a
            // pending change.
            w.ordersModel()->item(0, 6)->setCheckState(Qt::Checked);
            QVERIFY(!lostInDatabase("O1")); // pending until the window closes
            // reject closes the window, and the pending flag is written then, before the inner
            // scope ends.
            w.reject();
        }
        QVERIFY(lostInDatabase("O1"));
        QVERIFY(ui.messages.isEmpty());

        // Choosing another order writes the tick too.
        TFrm_zdjl w(Target::Order, "K1");
        // A new window reads the stored flag back as a tick.
        QCOMPARE(w.ordersModel()->item(0, 6)->checkState(), Qt::Checked);
        w.ordersModel()->item(0, 6)->setCheckState(Qt::Unchecked);
        // Switching to another order also writes the pending untick of O1.
        w.selectOrder(1);
        QVERIFY(!lostInDatabase("O1"));
        QCOMPARE(w.currentKey(), QStringLiteral("O2"));
    }

    void anotherDeskChangedMeanwhile_data() { TestDb::addEngineRows(); }
    void anotherDeskChangedMeanwhile()
    {
        RecordingUiServices ui;
        TFrm_zdjl w(Target::Order, "K1");
        // O2 is chosen because it has the one old follow-up, which can be edited.
        w.selectOrder(1);
        OtherDesk other;
        // The order's amount and the follow-up's employee change at another desk.
        other.exec("update T_Order set Oder_MoneyFact=2800 where Oder_ID='O2'");
        other.exec("update ZhuiDanJiLu set Zd_yg='李梅' where Oder_id='O2'");

        // Editing the cell itself starts the write. The employee changed elsewhere, so the write
        // is refused and the grid is read again.
        w.followUpModel()->item(0, 3)->setText("电话 描述:改了");
        QCOMPARE(ui.last().text, QStringLiteral("该记录已被其他工作站修改，请刷新后重试！"));
        QCOMPARE(ui.last().caption, QStringLiteral("提示"));
        // Read again: what the other desk wrote, nothing of this desk's.
        QCOMPARE(followUps(w), QStringList({"李梅:电话 描述:旧的"}));

        ui.clear();
        // The other desk changed O2's amount, so writing this tick when the window closes is
        // refused too, and Oder_ls stays false.
        w.ordersModel()->item(1, 6)->setCheckState(Qt::Checked);
        w.reject();
        QCOMPARE(ui.last().text, QStringLiteral("该记录已被其他工作站修改，请刷新后重试！"));
        QVERIFY(!lostInDatabase("O2"));
    }
};

// QTEST_MAIN builds the QApplication that the offscreen widgets need.
QTEST_MAIN(FollowUpWindowTest)
#include "tst_followupwindow.moc"
