// The service arrangement window driven offscreen: what opening shows, the
// pickers, saving through "确定" with its messages, the day list, the toolbar
// states; "摄控添加" and "摄控表".
#include "DateBox.h"
#include "DateText.h"
#include "EnterWalk.h"
#include "LinkLabel.h"
#include "RecordingUiServices.h"
#include "ScheduleFixture.h"
#include "ScheduleWindows.h"
#include "TestDb.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QSqlField>
#include <QSqlRecord>
#include <QToolButton>
#include <QTreeView>

using SA = ScheduleArrangement;
using namespace ScheduleFixture;

// Qt Test class: each private slot runs as one case, init runs before each, and most cases call
// openStudio first. The fields are 0 until openStudio fills them, so bookAllSix and any save
// through m_area1 must come after it.
class ArrangeWindowTest : public QObject
{
    Q_OBJECT
    int m_area1 = 0, m_area2 = 0, m_grade = 0;

    // Opens a fresh database on the given engine and seeds four employees, a grade with two areas,
    // orders D001 for K001 and D002 for K002 with two names, and customer K001. K001's grade is
    // then set to m_grade, so windows opened for K001 list this grade's areas.
    void openStudio(const QString &engine)
    {
        TestDb::openFresh(engine);
        // Structured bindings over id/name pairs; these four employees are why every staff picker
        // later counts five entries, a blank one and these four.
        for (auto [id, name] : {std::pair{"E01", "王摄影"}, {"E02", "赵助理"}, {"E03", "钱化妆"}, {"E04", "孙化助"}})
            addEmployee(id, name);
        m_grade = addGradeWithAreas(&m_area1, &m_area2);
        addOrder("D001", "K001");
        addOrder("D002", "K002", "王五,赵六");
        addCustomer({"K001", "张三", "男", {}, {}, "139", ""});
        Database::con1().exec("update T_Customer set Cstm_Grade=:g where Cstm_ID='K001'", {{"g", m_grade}});
    }

    // Builds a section holding only a date and a time range; every other field keeps its default,
    // so callers add an end date or staff themselves.
    static SA::Section timed(const QDate &day, const QTime &start, const QTime &end)
    {
        SA::Section s;
        s.date = day;
        s.startTime = start;
        s.endTime = end;
        return s;
    }

    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices;
    // emitting it by hand makes the window react as if the user picked the area. An unknown name
    // gives findText -1, which leaves the box with no current item.
    static void chooseArea(TfrmArrange &w, const QString &name)
    {
        w.areaBox()->setCurrentIndex(w.areaBox()->findText(name));
        emit w.areaBox()->activated(w.areaBox()->currentIndex());
    }


    // The order booked for all six services in 一号棚, as the front desk does.
    void bookAllSix(const QString &order)
    {
        // The arrangement is loaded before it is saved so the save starts from the order's stored
        // rows.
        SA a(order);
        a.load();
        QMap<SA::Service, SA::Section> m;
        for (SA::Service s : SA::services()) {
            // Each service gets its own day from its enum value: value 0 lands on 2026-11-01,
            // value 1 on 11-02 and so on. This is why later cases expect Outdoor on 11-02,
            // Selection on 11-03 and PickUp ending on 11-05.
            SA::Section sec = timed(QDate(2026, 11, 1 + int(s)), QTime(9, 0), QTime(11, 0));
            if (s == SA::Production) {
                // Production carries no times but a date span that ends on 2026-11-20, matching
                // its section's end-date picker.
                sec.startTime = sec.endTime = QTime();
                sec.endDate = QDate(2026, 11, 20);
            }
            m[s] = sec;
        }
        // All six services are written into the first area in one save.
        QCOMPARE(a.save(m_area1, m), SA::SaveResult::Saved);
    }

    // The order's rows as stored: key → action and start.
    static QMap<qint64, QString> rowsOf(const QString &order)
    {
        // Keys the order's rows by Rmdt_ID, so a before/after comparison shows which rows kept
        // their key and which were replaced by new ones.
        QMap<qint64, QString> out;
        for (const QSqlRecord &r : Database::con1().records(
                 "select Rmdt_ID,Rmdt_Action,Rmdt_Date,Rmdt_SyId,Rmdt_SyzlId from T_RemindData where Oder_ID=:o",
                 {{"o", order}}))
            out.insert(r.value(0).toLongLong(), r.value(1).toString() + " " + DateText::dateTime(DateText::toDateTime(r.value(2)))
                                                   + " " + r.value(3).toString() + r.value(4).toString());
        return out;
    }

    // Counts rows of every order, not only D001.
    static int rowCount() { return Database::con1().value("select count(*) from T_RemindData").toInt(); }

    // Keyboard cases need an active window so focus and key events reach the widgets;
    // qWaitForWindowActive waits until the window manager reports it.
    static void showActive(QWidget &w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }

    static QWidget *focused() { return QApplication::focusWidget(); }

    // Types into the focused box and presses Enter, counting the schedule
    // rows after each key: typing never writes.
    static void typeAndEnter(const QString &text, int rows)
    {
        // Works on whatever widget has focus, so callers place focus first. Keys go in one at a
        // time so the row count can be checked after each keystroke as well as after Enter.
        QWidget *box = focused();
        QVERIFY(box);
        for (const QChar c : text) {
            QTest::keyClicks(box, QString(c));
            QCOMPARE(rowCount(), rows);
        }
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(rowCount(), rows);
    }

private slots:
    // Clears the window registry before each case, so openers registered by
    // registerScheduleWindows in one case do not carry into the next.
    void init() { WindowRegistry::clear(); }

    // One data row per database engine; the slot then checks the fetched engine before opening the
    // database.
    void opening_data() { TestDb::addEngineRows(); }
    void opening()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        RecordingUiServices ui;
        // A fresh window for D001/K001 with no rows saved yet, so every section should come up
        // blank.
        TfrmArrange w(TfrmArrange::inputFor("D001", "K001"));
        QCOMPARE(w.windowTitle(), QStringLiteral("客户服务安排"));
        QCOMPARE(w.headerLabel("客户姓名:")->text(), QStringLiteral("张三,李四"));
        QCOMPARE(w.headerLabel("订 单 号:")->text(), QStringLiteral("D001"));
        QCOMPARE(w.headerLabel("套系金额:")->text(), QStringLiteral("5888"));
        QCOMPARE(w.headerLabel("结婚日期:")->text(), QStringLiteral("2026-10-01"));
        // The grade's areas only, after a blank choice.
        QStringList areas;
        // Collects the area box's entries in order to compare the whole list at once.
        for (int i = 0; i < w.areaBox()->count(); ++i)
            areas << w.areaBox()->itemText(i);
        QCOMPARE(areas, (QStringList{"", "一号棚", "二号棚"}));
        for (SA::Service s : SA::services()) {
            const auto &sec = w.section(s);
            QVERIFY(sec.date->isBlank());
            QCOMPARE(sec.box->title(), SA::sectionCaption(s));
            // Each section has one combo box per staff role of its service.
            QCOMPARE(sec.staff.size(), SA::staffOf(s).size());
            for (QComboBox *c : sec.staff) {
                QVERIFY(!c->isEditable());
                QCOMPARE(c->count(), 5); // blank and four employees
                QCOMPARE(c->currentText(), QString());
            }
        }
        // Production has an end-date picker and no start time, unlike the timed sections.
        QVERIFY(w.section(SA::Production).endDate);
        QVERIFY(!w.section(SA::Production).startTime);
        QVERIFY(ui.messages.isEmpty());
        // Nothing to cancel while browsing, so 取消 starts disabled.
        QCOMPARE(w.toolButton("取消")->isEnabled(), false);
    }

    // Enter after typing a date, in every box: the schedule is saved only by 确定.
    void returnInEveryBoxSavesNothing_data() { TestDb::addEngineRows(); }
    // Fills in a Selection date (typed, then Enter) and a production end date so the window holds
    // unsaved input. It then presses Return in every box and checks that no table's row count
    // moved, no message appeared and the window stayed open.
    void returnInEveryBoxSavesNothing()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        Database &db = Database::con1();
        RecordingUiServices ui;
        TfrmArrange w(TfrmArrange::inputFor("D001", "K001"));
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // An area is chosen first, so the walk also covers the area box with a value in it.
        chooseArea(w, "一号棚");
        DateBox *selection = w.section(SA::Selection).date;
        selection->lineEdit()->setFocus();
        QTest::keyClicks(selection->lineEdit(), "2026-06-01");
        QTest::keyClick(selection->lineEdit(), Qt::Key_Return);
        // Return in the date box turns the typed text into the box's date.
        QCOMPARE(selection->date(), QDate(2026, 6, 1));
        w.section(SA::Production).endDate->setDate(QDate(2026, 6, 20));
        // Per-table row counts taken before the walk, to compare against after it.
        const auto before = EnterWalk::rowCounts(db);

        // The returned names show which kinds of box the walk reached; the check below requires
        // time boxes, date boxes and the area box.
        const QStringList visited = EnterWalk::pressReturnInEveryBox(&w);
        QVERIFY2(visited.contains("TimeBox") && visited.contains("DateBox") && visited.contains("areaBox"),
                 qPrintable(visited.join(',')));

        // The difference is computed a second time only to print it when the check fails.
        QVERIFY2(EnterWalk::changed(before, EnterWalk::rowCounts(db)).isEmpty(),
                 qPrintable(EnterWalk::changed(before, EnterWalk::rowCounts(db)).join(", ")));
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.lastText()));
        QVERIFY(w.isVisible());
        QCOMPARE(selection->date(), QDate(2026, 6, 1));
    }

    // Changes not saved with 确定 are asked about before the window closes.
    void closingAsksAboutUnsavedChanges()
    {
        openStudio("sqlite");
        RecordingUiServices ui;
        const QString question = QStringLiteral("录入的内容还没有保存，确实要关闭窗口吗？");
        {
            TfrmArrange w(TfrmArrange::inputFor("D001", "K001"));
            w.show();
            w.closeButton()->click();
            QVERIFY(!w.isVisible());
            QVERIFY(ui.messages.isEmpty());
        }
        TfrmArrange w(TfrmArrange::inputFor("D001", "K001"));
        w.show();
        chooseArea(w, "一号棚");
        w.section(SA::Selection).date->setDate(QDate(2026, 6, 1));
        // RecordingUiServices hands queued answers to the next questions, so the No is queued
        // before the click that asks.
        ui.answers.enqueue(UiServices::Answer::No);
        w.closeButton()->click();
        QVERIFY(w.isVisible());
        QCOMPARE(ui.lastText(), question);
        // The question defaults to No, so a stray Enter would keep the window open.
        QVERIFY(!ui.last().defaultYes);
        // Saved: closing asks nothing more.
        QTest::mouseClick(w.okButton(), Qt::LeftButton);
        QCOMPARE(ui.lastText(), QStringLiteral("恭喜!摄控添加完成"));
        ui.clear();
        w.toolButton("返回")->click();
        QVERIFY(!w.isVisible());
        QVERIFY(ui.messages.isEmpty());
    }

    // A grade that is not a number: the window says so, opens without
    // areas, and saving stops at the area.
    void gradeNotANumber()
    {
        openStudio("sqlite");
        RecordingUiServices ui;
        // The third argument gives a grade that is not a number; building the window reports the
        // error and fills no areas.
        TfrmArrange::Input in = TfrmArrange::inputFor("D001", "K001", "金卡");
        TfrmArrange w(in);
        QCOMPARE(ui.lastText(), QStringLiteral("窗体创建时遇到意外!"));
        QCOMPARE(w.areaBox()->count(), 0);
        w.section(SA::Indoor).date->setDate(QDate(2026, 5, 1));
        // With an Indoor date set but no area available, 确定 stops at the area check and writes
        // nothing.
        QTest::mouseClick(w.okButton(), Qt::LeftButton);
        QCOMPARE(ui.lastText(), QStringLiteral("服务区未选择"));
        QCOMPARE(Database::con1().value("select count(*) from T_RemindData").toInt(), 0);
    }

    // Typed in, saved with "确定", reopened: every staff member in the same
    // role; a date blanked with Delete removes its service.
    void saveReopenAndDelete_data() { TestDb::addEngineRows(); }
    void saveReopenAndDelete()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        RecordingUiServices ui;
        {
            TfrmArrange w(TfrmArrange::inputFor("D001", "K001"));
            // The bridal date is typed and committed rather than set; commitTyped returns true
            // once the typed text is accepted as a date.
            const auto &bridal = w.section(SA::BridalMakeup);
            QTest::keyClicks(bridal.date->lineEdit(), "2026-10-01");
            QVERIFY(bridal.date->commitTyped());
            bridal.startTime->setTime(QTime(5, 30));
            bridal.endTime->setTime(QTime(8, 0));
            // chooseEmployee is given ids here and a name for Other below; after reopening, both
            // show up as employee names.
            TfrmArrange::chooseEmployee(bridal.staff.value(SA::Staff::MakeupArtist), "E03");
            TfrmArrange::chooseEmployee(bridal.staff.value(SA::Staff::MakeupAssistant), "E04");
            TfrmArrange::chooseEmployee(bridal.staff.value(SA::Staff::Other), "王摄影");
            const auto &prod = w.section(SA::Production);
            prod.date->setDate(QDate(2026, 10, 5));
            prod.endDate->setDate(QDate(2026, 10, 25));
            TfrmArrange::chooseEmployee(prod.staff.value(SA::Staff::Member), "E02");

            // The first 确定 has no area chosen and is refused; after choosing 二号棚 the same input
            // saves.
            QTest::mouseClick(w.okButton(), Qt::LeftButton);
            QCOMPARE(ui.lastText(), QStringLiteral("服务区未选择"));
            chooseArea(w, "二号棚");
            QTest::mouseClick(w.okButton(), Qt::LeftButton);
            QCOMPARE(ui.last().caption, QStringLiteral("服务安排"));
            QCOMPARE(ui.lastText(), QStringLiteral("恭喜!摄控添加完成"));
        }
        // One row per filled service: the make-up and the production.
        QCOMPARE(Database::con1().value("select count(*) from T_RemindData where Oder_ID='D001'").toInt(), 2);

        // A new window on the same order reads the area, dates, times and every staff role back
        // from the stored rows.
        TfrmArrange w(TfrmArrange::inputFor("D001", "K001"));
        QCOMPARE(w.areaBox()->currentText(), QStringLiteral("二号棚"));
        const auto &bridal = w.section(SA::BridalMakeup);
        QCOMPARE(bridal.date->date(), QDate(2026, 10, 1));
        QCOMPARE(bridal.startTime->time(), QTime(5, 30));
        QCOMPARE(bridal.endTime->time(), QTime(8, 0));
        QCOMPARE(bridal.staff.value(SA::Staff::MakeupArtist)->currentText(), QStringLiteral("钱化妆"));
        QCOMPARE(bridal.staff.value(SA::Staff::MakeupAssistant)->currentText(), QStringLiteral("孙化助"));
        QCOMPARE(bridal.staff.value(SA::Staff::Other)->currentText(), QStringLiteral("王摄影"));
        const auto &prod = w.section(SA::Production);
        QCOMPARE(prod.date->date(), QDate(2026, 10, 5));
        QCOMPARE(prod.endDate->date(), QDate(2026, 10, 25));
        QCOMPARE(prod.staff.value(SA::Staff::Member)->currentText(), QStringLiteral("赵助理"));
        QVERIFY(w.section(SA::Indoor).date->isBlank());

        // Delete in the production date picker, then save: only the make-up stays.
        prod.date->lineEdit()->setFocus();
        QTest::keyClick(prod.date->lineEdit(), Qt::Key_Delete);
        QVERIFY(prod.date->isBlank());
        QTest::mouseClick(w.okButton(), Qt::LeftButton);
        QCOMPARE(ui.lastText(), QStringLiteral("恭喜!摄控添加完成"));
        QCOMPARE(Database::con1().value("select Rmdt_Action from T_RemindData where Oder_ID='D001'").toString(),
                 QStringLiteral("新娘妆"));
        QCOMPARE(Database::con1().value("select count(*) from T_RemindData").toInt(), 1);
    }

    // Another desk saved the order while this window was open: told, nothing written.
    void anotherDeskSavedMeanwhile()
    {
        openStudio("sqlite");
        RecordingUiServices ui;
        // The window loads D001 when built; a separate arrangement then saves a PickUp behind its
        // back.
        TfrmArrange w(TfrmArrange::inputFor("D001", "K001"));
        SA other("D001");
        other.load();
        const SA::Section s = timed(QDate(2026, 6, 1), QTime(9, 0), QTime(10, 0));
        QCOMPARE(other.save(m_area1, {{SA::PickUp, s}}), SA::SaveResult::Saved);

        w.section(SA::Indoor).date->setDate(QDate(2026, 5, 1));
        chooseArea(w, "一号棚");
        // The window's save sees the order changed since it loaded, warns, and writes nothing, so
        // D001 still holds only the other arrangement's 取片 row.
        QTest::mouseClick(w.okButton(), Qt::LeftButton);
        QCOMPARE(ui.last().kind, QStringLiteral("warning"));
        QCOMPARE(ui.lastText(), QStringLiteral("该订单的摄控已被其他用户修改,本次修改没有保存!请关闭后重新打开"));
        QCOMPARE(Database::con1().value("select Rmdt_Action from T_RemindData where Oder_ID='D001'").toString(),
                 QStringLiteral("取片"));
    }

    // "相关摄控": asks for the date first; then the day's entries of every
    // order, grouped by area, narrowed by choosing an area.
    void dayList()
    {
        openStudio("sqlite");
        RecordingUiServices ui;
        // Both orders get an Indoor shoot on 2026-05-01, 09:00–11:00, in the first area with E01
        // as photographer; D002 also gets a 选片 entry that afternoon in the second area.
        for (const char *order : {"D001", "D002"}) {
            SA a(order);
            a.load();
            SA::Section s = timed(QDate(2026, 5, 1), QTime(9, 0), QTime(11, 0));
            s.photographer = "E01";
            QCOMPARE(a.save(m_area1, {{SA::Indoor, s}}), SA::SaveResult::Saved);
        }
        addEntry("D002", "选片", QDateTime(QDate(2026, 5, 1), QTime(14, 0)), QDateTime(QDate(2026, 5, 1), QTime(15, 0)),
                 false, m_area2);
        TfrmArrange w(TfrmArrange::inputFor("D002", "K002", m_grade));
        // Outdoor has no date, so asking for its related entries only prompts for the date.
        w.showRelated(SA::Outdoor);
        QCOMPARE(ui.lastText(), QStringLiteral("请选择一个外景拍摄时间"));
        // The Indoor section's link, found by its object name "related"; clicked with the date
        // cleared, it prompts for the Indoor date.
        auto *link = w.section(SA::Indoor).box->findChild<LinkLabel *>("related");
        w.section(SA::Indoor).date->clearValue();
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(ui.last().caption, QStringLiteral("提示"));
        QCOMPARE(ui.lastText(), QStringLiteral("请选择一个内景拍摄时间"));

        w.section(SA::Indoor).date->setDate(QDate(2026, 5, 1));
        // Setting index 0 without emitting activated leaves the area blank, so the day list covers
        // every area: two entries in 一号棚 and one in 二号棚.
        w.areaBox()->setCurrentIndex(0);
        QTest::mouseClick(link, Qt::LeftButton);
        QStandardItemModel *m = w.dayModel().model();
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->item(0)->text(), QStringLiteral("一号棚 (2)"));
        // Child columns checked here: 1 is the start time, 3 the photographer's name, 4 the
        // action.
        QCOMPARE(m->item(0)->child(0, 1)->text(), QStringLiteral("09:00:00"));
        QCOMPARE(m->item(0)->child(0, 3)->text(), QStringLiteral("王摄影"));
        QCOMPARE(m->item(1)->text(), QStringLiteral("二号棚 (1)"));
        // Choosing an area through activated narrows the list to that area's group.
        chooseArea(w, "二号棚");
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->item(0)->child(0, 4)->text(), QStringLiteral("选片"));
    }


    // An order booked for all six services; 添加, a new indoor shoot typed
    // with the keyboard, then 保存 (the 添加 button's second face) or 确定:
    // the new booking is added and the six stay as they were.
    void addKeepsTheOrdersOtherBookings_data()
    {
        // Two engines times two buttons give four rows; the engine list is fixed here instead of
        // coming from addEngineRows.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("button");
        for (const QString &e : {"sqlite", "postgres"})
            for (const QString &b : {"保存", "确定"})
                QTest::newRow(qPrintable(e + " " + b)) << e << b;
    }
    // Starts from six booked services, opens the window, switches to 添加 and types an Indoor shoot
    // with Return moving focus from date to start time, end time, photographer and assistant.
    // Saving with either 保存 or 确定 must add exactly one row and keep the six rows' keys and texts.
    void addKeepsTheOrdersOtherBookings()
    {
        QFETCH(QString, engine);
        QFETCH(QString, button);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        bookAllSix("D001");
        const QMap<qint64, QString> before = rowsOf("D001");
        QCOMPARE(before.size(), 6);
        RecordingUiServices ui;
        TfrmArrange w(TfrmArrange::inputFor("D001", "K001"));
        showActive(w);
        // Opening: the cursor is in the first section's date (the area is set).
        QCOMPARE(focused(), w.section(SA::Indoor).date->lineEdit());

        // 添加 puts the window into insert mode and relabels the same button 保存.
        QTest::mouseClick(w.toolButton("添加"), Qt::LeftButton);
        QCOMPARE(w.toolButton("添加")->text(), QStringLiteral("保存"));
        QCOMPARE(focused(), w.section(SA::Indoor).date->lineEdit()); // not the button
        QCOMPARE(rowCount(), 6);
        typeAndEnter("2026-12-20", 6);
        QCOMPARE(focused(), w.section(SA::Indoor).startTime);
        typeAndEnter("09:00", 6);
        QCOMPARE(focused(), w.section(SA::Indoor).endTime);
        typeAndEnter("12:00", 6);
        QComboBox *photographer = w.section(SA::Indoor).staff.value(SA::Staff::Photographer);
        QCOMPARE(focused(), photographer);
        // Down from the blank entry moves to index 1; two Downs on the assistant reach index 2,
        // and the stored ids E01 and E02 confirm which employees those are.
        QTest::keyClick(photographer, Qt::Key_Down); // 王摄影
        QTest::keyClick(photographer, Qt::Key_Return);
        QComboBox *assistant = w.section(SA::Indoor).staff.value(SA::Staff::PhotographerAssistant);
        QCOMPARE(focused(), assistant);
        QTest::keyClick(assistant, Qt::Key_Down);
        QTest::keyClick(assistant, Qt::Key_Down); // 赵助理
        QTest::keyClick(assistant, Qt::Key_Return);
        QCOMPARE(rowCount(), 6);
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.lastText()));

        // The two buttons have different pointer types, so one side is cast to QWidget * to give
        // the conditional a common type.
        QTest::mouseClick(button == "确定" ? static_cast<QWidget *>(w.okButton()) : w.toolButton("添加"), Qt::LeftButton);
        QCOMPARE(ui.lastText(), QStringLiteral("恭喜!摄控添加完成"));
        const QMap<qint64, QString> after = rowsOf("D001");
        QCOMPARE(after.size(), 7);
        // Each of the six rows must still exist under its old key with unchanged text.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(after.value(it.key()), it.value()); // the six untouched, same keys
        QStringList added;
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (!before.contains(it.key()))
                added << it.value();
        QCOMPARE(added, QStringList{"拍照(内景) 2026-12-20 09:00:00 E01E02"});
        // Back to browsing, the sections showing the schedule again; closing asks nothing.
        QCOMPARE(w.state(), TfrmArrange::State::Normal);
        // Back in browsing mode the sections show the stored schedule again; Selection is on 11-03
        // as bookAllSix placed it.
        QCOMPARE(w.section(SA::Selection).date->date(), QDate(2026, 11, 3));
        QVERIFY(!w.hasUnsavedChanges());
        QCOMPARE(rowCount(), 7);
    }

    // Outside 添加, what the user did to one section is written and nothing
    // else: a changed time replaces that entry, a date blanked with Delete
    // removes it, a new area rewrites every shown entry.
    void onlyTheSectionWorkedOnIsWritten_data()
    {
        // rewritten lists the actions whose rows must get new keys; rows is the expected row count
        // of D001 afterwards.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("rewritten"); // actions whose rows get new keys
        QTest::addColumn<int>("rows");
        for (const QString &e : {"sqlite", "postgres"}) {
            QTest::newRow(qPrintable(e + " outdoor time")) << e << "time" << QStringList{"拍照(外景)"} << 6;
            QTest::newRow(qPrintable(e + " selection blanked")) << e << "blank" << QStringList{} << 5;
            QTest::newRow(qPrintable(e + " nothing")) << e << "nothing" << QStringList{} << 6;
            QTest::newRow(qPrintable(e + " area")) << e << "area"
                                                   << QStringList{"拍照(内景)", "拍照(外景)", "选片", "制作", "取片", "新娘妆"} << 6;
        }
    }
    // Makes one kind of change to the six-service booking, or none, and clicks 确定: a changed
    // Outdoor start time replaces only that row, a blanked Selection date removes only that row, a
    // new area rewrites all six, and no change saves nothing.
    void onlyTheSectionWorkedOnIsWritten()
    {
        QFETCH(QString, engine);
        QFETCH(QString, change);
        QFETCH(QStringList, rewritten);
        QFETCH(int, rows);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        bookAllSix("D001");
        const QMap<qint64, QString> before = rowsOf("D001");
        RecordingUiServices ui;
        TfrmArrange w(TfrmArrange::inputFor("D001", "K001"));
        showActive(w);
        if (change == "time") {
            TimeBox *start = w.section(SA::Outdoor).startTime;
            start->setFocus();
            // selectAll first so the typed time replaces the existing 09:00 instead of adding to
            // it.
            start->selectAll();
            typeAndEnter("10:30", 6);
        } else if (change == "blank") {
            QLineEdit *date = w.section(SA::Selection).date->lineEdit();
            date->setFocus();
            QTest::keyClick(date, Qt::Key_Delete);
            QVERIFY(w.section(SA::Selection).date->isBlank());
        } else if (change == "area") {
            chooseArea(w, "二号棚");
        }
        // Nothing is written before 确定, whichever change was made.
        QCOMPARE(rowCount(), 6);
        QTest::mouseClick(w.okButton(), Qt::LeftButton);
        QCOMPARE(ui.lastText(), change == "nothing" ? QStringLiteral("摄控没有改动,无需保存") : QStringLiteral("恭喜!摄控添加完成"));
        const QMap<qint64, QString> after = rowsOf("D001");
        QCOMPARE(after.size(), rows);
        QStringList replaced;
        // Rows whose key survived must keep their text; a missing key counts as replaced, except
        // in the blank case where the missing row was deleted.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (after.contains(it.key()))
                QCOMPARE(after.value(it.key()), it.value());
            else if (change != "blank")
                replaced << it.value().section(' ', 0, 0);
        }
        // Both lists are sorted because the map is ordered by key, not by action.
        replaced.sort();
        rewritten.sort();
        QCOMPARE(replaced, rewritten);
        if (change == "time")
            QVERIFY(after.values().contains("拍照(外景) 2026-11-02 10:30:00 "));
        if (change == "blank")
            QCOMPARE(Database::con1().value("select count(*) from T_RemindData where Rmdt_Action='选片'").toInt(), 0);
        if (change == "area")
            QCOMPARE(Database::con1().value("select count(*) from T_RemindData where Rmdt_area=:a", {{"a", m_area2}}).toInt(), 6);
    }

    // 修改's 保存 writes what was changed as 确定 does; 取消 after typing asks
    // first (否, the default, keeps the typing) and 是 shows the stored schedule.
    void modifySavesAndCancelAsks()
    {
        // Opens a six-service booking, enters 修改 and changes PickUp's end time. 取消 answered No
        // keeps the typed time and the Modify state; 修改 again acts as its 保存 and writes the
        // change.
        openStudio("sqlite");
        bookAllSix("D001");
        RecordingUiServices ui;
        TfrmArrange w(TfrmArrange::inputFor("D001", "K001"));
        showActive(w);
        QTest::mouseClick(w.toolButton("修改"), Qt::LeftButton);
        QCOMPARE(focused(), w.section(SA::Indoor).date->lineEdit());
        TimeBox *end = w.section(SA::PickUp).endTime;
        end->setFocus();
        end->selectAll();
        typeAndEnter("17:45", 6);
        ui.answers.enqueue(UiServices::Answer::No);
        QTest::mouseClick(w.toolButton("取消"), Qt::LeftButton);
        QCOMPARE(ui.lastText(), QStringLiteral("录入的内容还没有保存，确实要放弃吗？"));
        // The discard question defaults to No, so the typing stays unless 是 is chosen.
        QVERIFY(!ui.last().defaultYes);
        QCOMPARE(w.section(SA::PickUp).endTime->time(), QTime(17, 45)); // kept
        QCOMPARE(w.state(), TfrmArrange::State::Modify);
        QTest::mouseClick(w.toolButton("修改"), Qt::LeftButton); // its 保存
        QCOMPARE(ui.lastText(), QStringLiteral("恭喜!摄控添加完成"));
        QCOMPARE(w.state(), TfrmArrange::State::Normal);
        // PickUp is the fifth service, so bookAllSix put it on 11-05; the rewritten row ends at
        // 17:45 that day, and the count stays six because the row is replaced, not added.
        QCOMPARE(Database::con1().value("select count(*) from T_RemindData where Rmdt_Action='取片' and Rmdt_dateend=:e",
                                        {{"e", QDateTime(QDate(2026, 11, 5), QTime(17, 45))}}).toInt(), 1);
        QCOMPARE(rowCount(), 6);
    }

    void toolbarStates()
    {
        openStudio("sqlite");
        RecordingUiServices ui;
        SA a("D001");
        a.load();
        const SA::Section s = timed(QDate(2026, 5, 1), QTime(9, 0), QTime(10, 0));
        // Two rows, Indoor and PickUp, both on 2026-05-01 in the first area.
        QCOMPARE(a.save(m_area1, {{SA::Indoor, s}, {SA::PickUp, s}}), SA::SaveResult::Saved);

        TfrmArrange w(TfrmArrange::inputFor("D001", "K001"));
        QToolButton *add = w.toolButton("添加"), *modify = w.toolButton("修改"), *del = w.toolButton("删除"),
                    *cancel = w.toolButton("取消");
        // Summarises the toolbar as: 添加's text and enabled flag, 修改's text and enabled flag, then
        // the enabled flags of 删除 and 取消.
        auto states = [&] {
            return QStringList{add->text(), add->isEnabled() ? "1" : "0", modify->text(), modify->isEnabled() ? "1" : "0",
                               del->isEnabled() ? "1" : "0", cancel->isEnabled() ? "1" : "0"}
                .join(' ');
        };
        QCOMPARE(states(), QStringLiteral("添加 1 修改 1 1 0"));
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(w.state(), TfrmArrange::State::Insert);
        // Insert mode: 添加 reads 保存, 修改 and 删除 are disabled, 取消 is enabled, and the sections are
        // cleared for new input.
        QCOMPARE(states(), QStringLiteral("保存 1 修改 0 0 1"));
        QVERIFY(w.section(SA::Indoor).date->isBlank()); // cleared
        // Once back in browsing mode after 保存, 取消 stays enabled, unlike just after opening.
        QTest::mouseClick(add, Qt::LeftButton);          // "保存" reads the entries back, writes nothing
        QCOMPARE(states(), QStringLiteral("添加 1 修改 1 1 1"));
        QCOMPARE(w.section(SA::Indoor).date->date(), QDate(2026, 5, 1));
        QTest::mouseClick(modify, Qt::LeftButton);
        // Modify mode: 添加 and 删除 are disabled and 修改 reads 保存.
        QCOMPARE(states(), QStringLiteral("添加 0 保存 1 0 1"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(states(), QStringLiteral("添加 1 修改 1 1 1"));
        QCOMPARE(Database::con1().value("select count(*) from T_RemindData").toInt(), 2);

        // "删除" removes the entry of the section worked in last (after
        // loading: the order's last entry), after asking, and shows the rest.
        ui.answers.enqueue(RecordingUiServices::Answer::No);
        QTest::mouseClick(del, Qt::LeftButton);
        QCOMPARE(ui.last().text, QStringLiteral("确实要删除吗？"));
        QCOMPARE(ui.last().caption, QStringLiteral("提示"));
        QCOMPARE(Database::con1().value("select count(*) from T_RemindData").toInt(), 2);
        // With no answer queued, this second click goes on to delete: the PickUp row goes, the
        // Indoor one stays and is shown.
        QTest::mouseClick(del, Qt::LeftButton);
        QCOMPARE(Database::con1().value("select Rmdt_Action from T_RemindData").toString(), QStringLiteral("拍照(内景)"));
        QVERIFY(w.section(SA::PickUp).date->isBlank());
        QCOMPARE(w.section(SA::Indoor).date->date(), QDate(2026, 5, 1));
    }

    // "摄控添加" lists the card's orders and opens the arrangement of the
    // chosen one; it closes with the arrangement. The dock's "编辑" reaches
    // it through the registry with the current customer.
    void scheduleAddOpensTheArrangement()
    {
        openStudio("sqlite");
        RecordingUiServices ui;
        // A second order for K001, so the picker lists two orders.
        addOrder("D003", "K001");
        // Registers the schedule windows' openers by name in WindowRegistry.
        registerScheduleWindows();
        QVERIFY(WindowRegistry::hasOpener("服务安排"));
        QVERIFY(WindowRegistry::hasOpener("摄控表"));
        TFrm_sktj w("K001", m_grade);
        QCOMPARE(w.windowTitle(), QStringLiteral("摄控添加"));
        QCOMPARE(w.orderBox()->count(), 2);
        w.orderBox()->setCurrentText("D003");
        QString seenOrder, seenArea;
        // The arrangement opens modally from 确定 and blocks the click; this zero timer fires inside
        // that modal loop, reads the active modal window and rejects it so the click returns.
        QTimer::singleShot(0, [&] {
            auto *a = qobject_cast<TfrmArrange *>(QApplication::activeModalWidget());
            QVERIFY(a);
            seenOrder = a->headerLabel("订 单 号:")->text();
            // Index 1 is the first area after the blank entry.
            seenArea = a->areaBox()->itemText(1);
            a->reject();
        });
        w.show();
        QTest::mouseClick(w.okButton(), Qt::LeftButton);
        QCOMPARE(seenOrder, QStringLiteral("D003"));
        QCOMPARE(seenArea, QStringLiteral("一号棚"));
        QVERIFY(!w.isVisible());
    }

    // The schedule dock's "编辑" opens "摄控添加" for the current customer;
    // when the arrangement saved, the dock (through the workspace's refresh)
    // is read again; closed without saving, nothing is reloaded.
    void editFromTheScheduleDock_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved") << true;
        QTest::newRow("closed without saving") << false;
    }
    // Builds the workspace callbacks, then opens 摄控添加 through the registry. Two nested zero timers
    // act inside each modal loop in turn: the first checks the preselected order and clicks 确定,
    // the second fills and saves the arrangement when the row says so, then rejects it.
    void editFromTheScheduleDock()
    {
        QFETCH(bool, save);
        openStudio("sqlite");
        RecordingUiServices ui;
        registerScheduleWindows();
        auto &state = WindowRegistry::workspace();
        const int grade = m_grade;
        // Returns a record with the customer card and grade fields, standing in for the
        // workspace's current customer.
        state.currentCustomer = [grade] {
            QSqlRecord r;
            QSqlField card(QStringLiteral("客户卡号"), QMetaType(QMetaType::QString));
            card.setValue(QStringLiteral("K001"));
            QSqlField g(QStringLiteral("客户等级"), QMetaType(QMetaType::Int));
            g.setValue(grade);
            r.append(card);
            r.append(g);
            return r;
        };
        int reloads = 0;
        int entriesWhenReloaded = -1;
        // Counts reloads and records D001's row count at the moment of each reload.
        state.refreshLists = [&] {
            ++reloads;
            entriesWhenReloaded = Database::con1().value("select count(*) from T_RemindData where Oder_ID='D001'").toInt();
        };
        bool arranged = false;
        QTimer::singleShot(0, [&] {
            auto *add = qobject_cast<TFrm_sktj *>(QApplication::activeModalWidget());
            QVERIFY(add);
            QCOMPARE(add->orderBox()->currentText(), QStringLiteral("D001"));
            QTimer::singleShot(0, [&] {
                auto *a = qobject_cast<TfrmArrange *>(QApplication::activeModalWidget());
                QVERIFY(a);
                if (save) {
                    a->section(SA::Indoor).date->setDate(QDate(2026, 5, 1));
                    a->section(SA::Indoor).startTime->setTime(QTime(9, 0));
                    a->section(SA::Indoor).endTime->setTime(QTime(11, 0));
                    chooseArea(*a, "一号棚");
                    QTest::mouseClick(a->okButton(), Qt::LeftButton);
                    QCOMPARE(ui.lastText(), QStringLiteral("恭喜!摄控添加完成"));
                }
                arranged = true;
                a->reject();
            });
            // Opens the arrangement modally; the inner timer queued above runs inside that
            // dialog's loop.
            QTest::mouseClick(add->okButton(), Qt::LeftButton);
        });
        WindowRegistry::open("摄控添加", nullptr);
        // The callbacks capture this slot's locals by reference, so they are cleared before the
        // slot returns.
        state.currentCustomer = {};
        state.refreshLists = {};
        QVERIFY(arranged);
        // A reload only follows a save, and the count seen then shows the row was already written.
        QCOMPARE(reloads, save ? 1 : 0);
        if (save)
            QCOMPARE(entriesWhenReloaded, 1);
    }

    // "摄控表": a period's entries grouped by service, by telephone number.
    void scheduleTable_data() { TestDb::addEngineRows(); }
    void scheduleTable()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        RecordingUiServices ui;
        // Two customer rows share K002, with telephones 137 and 188.
        addCustomer({"K002", "王五", "男", {}, {}, "137", ""});
        addCustomer({"K002", "赵六", "女", {}, {}, "188", ""});
        // The true argument marks this entry, and the table shows it checked in column 8; the
        // others stay unchecked.
        addEntry("D001", "取片", QDateTime(QDate(2026, 5, 2), QTime(9, 0)), QDateTime(QDate(2026, 5, 2), QTime(10, 0)), true);
        addEntry("D002", "取片", QDateTime(QDate(2026, 5, 1), QTime(0, 0)), QDateTime(QDate(2026, 5, 1), QTime(1, 0)));
        // The Indoor entry at 23:59:59 on 05-03 falls inside a 05-01 to 05-03 period; the one at
        // 00:00 on 05-04 falls outside, so Indoor counts one.
        addEntry("D001", "拍照(内景)", QDateTime(QDate(2026, 5, 3), QTime(23, 59, 59)), QDateTime(QDate(2026, 5, 4), QTime(1, 0)));
        addEntry("D001", "拍照(内景)", QDateTime(QDate(2026, 5, 4), QTime(0, 0)), QDateTime(QDate(2026, 5, 4), QTime(1, 0)));
        // Both pickups get E02, whose name 赵助理 shows in column 7.
        Database::con1().exec("update T_RemindData set Rmdt_EmployeeID='E02' where Rmdt_Action='取片'");
        TFrm_skb w;
        // The start date defaults to today.
        QCOMPARE(w.fromBox()->date(), QDate::currentDate());
        w.fromBox()->setDate({2026, 5, 1});
        w.toBox()->setDate({2026, 5, 3});
        QTest::mouseClick(w.okButton(), Qt::LeftButton);
        QStandardItemModel *m = w.model();
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->item(0)->text(), QStringLiteral("拍照(内景) (1)"));
        QStandardItem *pick = m->item(1);
        QCOMPARE(pick->text(), QStringLiteral("取片 (2)"));
        // Ordered by telephone: K001 (139) before K002, whose larger number is 188.
        QCOMPARE(pick->child(0, 5)->text(), QStringLiteral("139"));
        QCOMPARE(pick->child(1, 5)->text(), QStringLiteral("188"));
        QCOMPARE(pick->child(1, 3)->text(), QStringLiteral("王五,赵六"));
        QCOMPARE(pick->child(1, 4)->text(), QStringLiteral("韩式婚纱 外景套餐"));
        QCOMPARE(pick->child(0, 7)->text(), QStringLiteral("赵助理"));
        QCOMPARE(pick->child(0, 8)->data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(pick->child(1, 8)->data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // The grid is read-only.
        QCOMPARE(w.grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    }
};

// Generates main, which creates the application and runs each private slot; the moc include is
// needed because this Q_OBJECT class is defined in the .cpp file.
QTEST_MAIN(ArrangeWindowTest)
#include "tst_arrangewindow.moc"
