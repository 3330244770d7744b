// The attendance window driven offscreen on every engine: the choices that
// open the swipe box, swipes typed with Enter, the lists, the right-click
// deletion and the printed page.
#include "DisplayProxy.h"
#include "LookupLists.h"
#include "RecordingUiServices.h"
#include "TFrm_kq.h"
#include "TestDb.h"

#include <QAction>
#include <QCheckBox>
#include "DateBox.h"
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

namespace {

// A settable clock for the window.
struct Clock
{
    // The returned function reads now through this on every call, so moving now later changes the
    // time the window sees for its next swipe; the Clock must outlive any window it is given to.
    QDateTime now;
    std::function<QDateTime()> fn() { return [this] { return now; }; }
};

// The list as shown: one "date|name|time|direction|half" line per row.
QStringList shownRows(TFrm_kq &w)
{
    // Builds each row from the model cells DateColumn through HalfColumn inclusive, so a swipe
    // with an unknown number reads like "2012-05-21||00:00:05|下班|下午", with the empty name between
    // two bars.
    QStringList out;
    QAbstractItemModel *m = w.shownList();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = AttendanceLog::DateColumn; c <= AttendanceLog::HalfColumn; ++c)
            cells << m->index(r, c).data().toString();
        out << cells.join('|');
    }
    return out;
}

// A radio button reacts to clicks on its mark and text only, not on its whole width.
void pick(QRadioButton *r)
{
    // Clicks six pixels in from the left at mid-height, which lands on the mark whatever the
    // button's width.
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
}

// Sets the text first and then sends Return, so the window records whatever the box holds at that
// moment, including an empty string.
void swipe(TFrm_kq &w, const QString &number)
{
    w.swipeBox()->setText(number);
    QTest::keyClick(w.swipeBox(), Qt::Key_Return);
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows its test fetches, and
// addEngineRows provides the engine column those tests read.
class TestAttendance : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so lookups cached from a previous database or engine cannot
    // reach the next test.
    void init() { LookupLists::instance().clear(); }

    void swipeBoxOpensWithBothChoices_data();
    void swipeBoxOpensWithBothChoices();
    void swipesAreRecordedNewestFirst_data() { TestDb::addEngineRows(); }
    void swipesAreRecordedNewestFirst();
    void swipeAfterMidnight_data() { TestDb::addEngineRows(); }
    void swipeAfterMidnight();
    void searches_data();
    void searches();
    void deleteFromMenu_data() { TestDb::addEngineRows(); }
    void deleteFromMenu();
    void printPreview_data() { TestDb::addEngineRows(); }
    void printPreview();

    void listThatFailedToLoad_data() { TestDb::addEngineRows(); }
    void listThatFailedToLoad();

    // Runs once, after every test, so each test can reopen a database without closing the last
    // one.
    void cleanupTestCase() { Database::close(); }
};

void TestAttendance::swipeBoxOpensWithBothChoices_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("open");
    QTest::newRow("nothing chosen") << QStringList{} << false;
    QTest::newRow("only a half") << QStringList{"上午"} << false;
    QTest::newRow("only a direction") << QStringList{"下班"} << false;
    // Two halves still leave no direction, so the box must stay closed.
    QTest::newRow("both halves, no direction") << QStringList{"上午", "下午"} << false;
    QTest::newRow("half then direction") << QStringList{"上午", "上班"} << true;
    QTest::newRow("direction then half") << QStringList{"下班", "下午"} << true;
}

void TestAttendance::swipeBoxOpensWithBothChoices()
{
    QFETCH(QStringList, clicks);
    QFETCH(bool, open);
    // Always SQLite, because this test has no engine column.
    TestDb::openFresh("sqlite");
    RecordingUiServices ui;
    TFrm_kq w;
    w.show();
    // The box starts closed before any half or direction is picked.
    QVERIFY(!w.swipeBox()->isEnabled());
    // Each wanted text is checked against all four buttons, so the order of clicks in the row is
    // the order of picks.
    for (const QString &c : clicks)
        for (QRadioButton *r : {w.morning(), w.afternoon(), w.arrive(), w.leave()})
            if (r->text() == c)
                pick(r);
    QCOMPARE(w.swipeBox()->isEnabled(), open);
    // Enter in a closed box records nothing.
    swipe(w, "001");
    // A fresh database has no swipes, so the count is 1 only if the box was open and Enter
    // recorded "001".
    QCOMPARE(Database::con1().value("select count(*) from kaoqin").toInt(), open ? 1 : 0);
}

void TestAttendance::swipesAreRecordedNewestFirst()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openDemo(engine);
    RecordingUiServices ui;
    // The first swipe happens at 08:55:07 today; later steps move this clock forward.
    Clock clock{QDateTime(QDate::currentDate(), QTime(8, 55, 7))};
    TFrm_kq w;
    w.log().setClock(clock.fn());
    w.show();
    QCOMPARE(w.windowTitle(), QString("考勤机"));
    QCOMPARE(w.firstDay()->date(), QDate::currentDate());
    QCOMPARE(w.lastDay()->date(), QDate::currentDate());
    QCOMPARE(shownRows(w), QStringList{}); // the demo's swipes are of earlier days

    pick(w.morning());
    pick(w.arrive());
    const QString day = QDate::currentDate().toString("yyyy-MM-dd");
    swipe(w, "002");
    // After a recorded swipe the box is emptied for the next card and stays open.
    QVERIFY(w.swipeBox()->text().isEmpty());
    QVERIFY(w.swipeBox()->isEnabled());
    // 08:55:07 plus 65 seconds gives 08:56:12 for the empty swipe, and the extra second below
    // gives 08:56:13 for "12'3".
    clock.now = clock.now.addSecs(65);
    pick(w.afternoon());
    pick(w.leave());
    swipe(w, "");           // Enter in an empty box records a row without a number
    clock.now = clock.now.addSecs(1);
    swipe(w, "12'3");       // a number nobody has, with a quote in it
    QCOMPARE(shownRows(w), (QStringList{day + "||08:56:13|下班|下午", day + "||08:56:12|下班|下午",
                                        day + "|林小雨|08:55:07|上班|上午"}));
    // Both unknown numbers are stored as typed, the quote included, and show an empty name in the
    // list.
    QCOMPARE(db.value("select count(*) from kaoqin where cstm_id=''").toInt(), 1);
    QCOMPARE(db.value("select count(*) from kaoqin where cstm_id=:n", {{"n", "12'3"}}).toInt(), 1);
    QCOMPARE(db.value("select sktime from kaoqin where cstm_id='002' and skdate=:d", {{"d", QDate::currentDate()}}).toString(),
             QString("08:55:07"));
    QCOMPARE(ui.messages.size(), 0);
}

void TestAttendance::swipeAfterMidnight()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    RecordingUiServices ui;
    const QDate day(2012, 5, 20);
    // Two seconds before midnight on 2012-05-20, so the second swipe falls on the next day.
    Clock clock{QDateTime(day, QTime(23, 59, 58))};
    TFrm_kq w;
    w.log().setClock(clock.fn());
    w.show();
    pick(w.afternoon());
    pick(w.leave());
    swipe(w, "001");
    // The second swipe is dated from the clock at that moment, not from the day the window opened.
    clock.now = QDateTime(day.addDays(1), QTime(0, 0, 5));
    swipe(w, "002");
    QCOMPARE(db.value("select count(*) from kaoqin where skdate=#2012-05-21#").toInt(), 1);
    QCOMPARE(db.value("select cstm_id from kaoqin where skdate=#2012-05-21#").toString(), QString("002"));
    // The list reloaded after the swipe is the new day's.
    QCOMPARE(shownRows(w), QStringList{"2012-05-21||00:00:05|下班|下午"});
    // A list of the previous day does not hold the later swipe.
    w.rangeTick()->setChecked(true);
    w.firstDay()->setDate(day);
    w.lastDay()->setDate(day);
    QTest::mouseClick(w.searchButton(), Qt::LeftButton);
    // Only the 23:59:58 swipe belongs to 2012-05-20.
    QCOMPARE(shownRows(w), QStringList{"2012-05-20||23:59:58|下班|下午"});
}

void TestAttendance::searches_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    // Rows are inserted with growing ids, so within the one-day case 18:00:00 comes before
    // 08:00:00.
    QTest::addColumn<QStringList>("times"); // sktime of the rows listed, in list order
    const QDate d(2012, 5, 20);
    for (const char *engine : {"sqlite", "postgres"}) {
        QTest::addRow("%s: one day", engine) << engine << true << d << d << QStringList{"18:00:00", "08:00:00"};
        // 2012-05-19 through 2012-05-21 takes in both end days and leaves out the 2012-05-22 swipe
        // at 09:22:00.
        QTest::addRow("%s: both ends included", engine) << engine << true << d.addDays(-1) << d.addDays(1)
                                                       << QStringList{"09:21:00", "18:00:00", "08:00:00", "09:19:00"};
        // A first day later than the last day matches nothing.
        QTest::addRow("%s: reversed range", engine) << engine << true << d.addDays(1) << d.addDays(-1) << QStringList{};
        // With the tick off the dates are ignored, so all five swipes appear, newest id first.
        QTest::addRow("%s: unticked lists all", engine) << engine << false << d << d
                                                       << QStringList{"09:22:00", "09:21:00", "18:00:00", "08:00:00", "09:19:00"};
    }
}

void TestAttendance::searches()
{
    QFETCH(QString, engine);
    QFETCH(bool, ticked);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QStringList, times);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    RecordingUiServices ui;
    const QDate d(2012, 5, 20);
    // Inserted in this order: ids grow, so the list shows them reversed.
    for (const auto &[day, time] : QList<QPair<QDate, QString>>{
             {d.addDays(-1), "09:19:00"}, {d, "08:00:00"}, {d, "18:00:00"}, {d.addDays(1), "09:21:00"}, {d.addDays(2), "09:22:00"}})
        db.exec("insert into kaoqin (cstm_id,shangwuxiawu,shangbanxiaban,sktime,skdate) values ('001','上午','上班',:t,:d)",
                {{"t", time}, {"d", day}});
    TFrm_kq w;
    w.show();
    w.rangeTick()->setChecked(ticked);
    w.firstDay()->setDate(first);
    w.lastDay()->setDate(last);
    QTest::mouseClick(w.searchButton(), Qt::LeftButton);
    QCOMPARE(ui.messages.size(), 0);
    QStringList listed;
    for (const QString &row : shownRows(w))
        listed << row.section('|', 2, 2);
    QCOMPARE(listed, times);
}

void TestAttendance::deleteFromMenu()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openDemo(engine);
    RecordingUiServices ui;
    TFrm_kq w;
    w.show();
    QCOMPARE(w.deleteAction()->text(), QString("删除"));
    QVERIFY(w.listMenu()->actions().contains(w.deleteAction()));
    // The search lists every demo swipe, although the list shown on opening held none of them.
    QTest::mouseClick(w.searchButton(), Qt::LeftButton); // all 12 demo swipes
    QCOMPARE(w.shownList()->rowCount(), 12);
    // The list puts the newest id first, so row 0 is the one that must disappear.
    const QVariant newest = db.value("select max(id) from kaoqin");
    w.list()->setCurrentIndex(w.shownList()->index(0, 0));
    // Triggering the action directly is the same step the right-click menu performs on the current
    // row.
    w.deleteAction()->trigger();
    QCOMPARE(ui.messages.size(), 0); // no question
    QCOMPARE(db.value("select count(*) from kaoqin").toInt(), 11);
    QCOMPARE(db.value("select count(*) from kaoqin where id=:id", {{"id", newest}}).toInt(), 0);
    // The row count comes from the window's model after deletion, which shows the list was
    // reloaded rather than trimmed.
    QCOMPARE(w.shownList()->rowCount(), 11); // the same list, reloaded
}

void TestAttendance::printPreview()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openDemo(engine);
    RecordingUiServices ui;
    TFrm_kq w;
    w.show();
    QTest::mouseClick(w.searchButton(), Qt::LeftButton);
    QTest::mouseClick(w.printButton(), Qt::LeftButton);
    QCOMPARE(ui.previewTexts.size(), 1);
    const QString page = ui.previewTexts.first();
    // On failure the first 40 characters of the page are printed to show what it began with.
    QVERIFY2(page.startsWith("员 工 考 勤"), qPrintable(page.left(40)));
    for (const char *caption : {"日期", "员工", "刷卡时间", "状态", "时段"})
        QVERIFY(page.contains(QString::fromUtf8(caption)));
    QVERIFY(page.contains("周经理"));
    QVERIFY(page.contains("林小雨"));
    // The id column is not printed as a caption line.
    QVERIFY(!page.contains("\nid"));
    QCOMPARE(page.count("18:0"), 6);
    // Real times of day (the demo once wrote "08:5%1:00").
    QVERIFY(!page.contains(QLatin1Char('%')));
    // Both times must appear as they are stored in the demo swipes.
    QVERIFY(page.contains("08:51:00") && page.contains("18:03:00"));
}

// A list whose statement fails shows the database's words; printing it then
// gives an empty page rather than hanging.
void TestAttendance::listThatFailedToLoad()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // With the table gone, every statement the window runs on kaoqin fails.
    db.exec("drop table kaoqin");
    RecordingUiServices ui;
    TFrm_kq w;
    w.show();
    // Loading the list on opening reports one error message.
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.last().kind, QString("error"));
    pick(w.morning());
    pick(w.arrive());
    swipe(w, "001");
    // The failed insert adds a second message instead of clearing the box.
    QCOMPARE(ui.messages.size(), 2);
    QCOMPARE(w.swipeBox()->text(), QString("001")); // kept, nothing was recorded
    // The print button still yields one page that starts with the title, although no list was
    // loaded.
    QTest::mouseClick(w.printButton(), Qt::LeftButton);
    QCOMPARE(ui.previewTexts.size(), 1);
    QVERIFY(ui.previewTexts.first().startsWith("员 工 考 勤"));
}

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestAttendance)
#include "tst_attendance.moc"
