// The reminder window, the reminder settings dialog and the reminder panel,
// driven offscreen.
#include "AppConfig.h"
#include "StudioSetting.h"
#include "DateBox.h"
#include "LinkLabel.h"
#include "RecordingUiServices.h"
#include "ReminderPanel.h"
#include "ScheduleFixture.h"
#include "SystemMessage.h"
#include "TFrmRemind.h"
#include "TFrmTxSet.h"
#include "TFrm_setdate.h"
#include "TestDb.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLayout>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQueryModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

using namespace ScheduleFixture;
using RQ = ReminderQueries::Kind;

// Each test gets a private config directory from the QTemporaryDir member, which lives for the
// whole run, so every Config.ini read or written here sits in that temporary folder.
class RemindWindowsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void init()
    {
        // Runs before every test: pointing AppConfig at the temporary directory and deleting its
        // file means each test starts with no Config.ini, so values written by one test cannot
        // show up in the next.
        AppConfig::setDirectory(m_dir.path());
        QFile::remove(AppConfig::filePath());
    }
    void cleanupTestCase() { AppConfig::setDirectory(QString()); }

    // Today's bridal make-up list on a day without appointments: the message
    // first, then the window with that tab current and an empty grid.
    void todayWithoutAppointments()
    {
        // A fresh SQLite database per test, so the rows added below are the only data the windows
        // can find.
        TestDb::openFresh("sqlite");
        // Records every message the windows raise, with caption, kind and text, so the tests can
        // count and compare them.
        RecordingUiServices ui;
        // Clearing first means the five openers checked below can only have come from
        // registerCareWindows.
        WindowRegistry::clear();
        registerCareWindows();
        for (const char *c : {"今日客户生日提醒", "今日新娘妆提醒", "拍照周年提醒", "结婚周年提醒", "提醒设置"})
            QVERIFY2(WindowRegistry::hasOpener(c), c);
        int messagesWhenShown = -1;
        int currentTab = -1, rows = -1;
        // WindowRegistry::open shows the window modally and returns only after it closes, so the
        // checks run from a zero-delay timer that fires inside that modal loop; clicking close is
        // what lets open return.
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<TFrmRemind *>(QApplication::activeModalWidget());
            QVERIFY(w);
            // Taking the message count when the window is first active proves the message came
            // before the window: one message is already there.
            messagesWhenShown = ui.messages.size();
            currentTab = w->tabs()->currentIndex();
            rows = w->tab(RQ::BridalMakeup).model->rowCount();
            // Both ends of the period default to today, checked on the birthday tab's start and
            // the bridal tab's end.
            QCOMPARE(w->tab(RQ::Birthday).from->date(), QDate::currentDate());
            QCOMPARE(w->tab(RQ::BridalMakeup).to->date(), QDate::currentDate());
            w->closeButton()->click();
        });
        WindowRegistry::open("今日新娘妆提醒", nullptr);
        // Exactly one message was recorded before the window appeared, and no other after it
        // closed.
        QCOMPARE(messagesWhenShown, 1);
        QCOMPARE(ui.last().caption, QStringLiteral("提示"));
        QCOMPARE(ui.last().kind, QStringLiteral("information"));
        QCOMPARE(ui.lastText(), QStringLiteral("没有找到任何记录！"));
        // The tab made current is the one named by the opener, and its grid is empty.
        QCOMPARE(currentTab, int(RQ::BridalMakeup));
        QCOMPARE(rows, 0);
    }

    void periodInTheWindow()
    {
        TestDb::openFresh("sqlite");
        RecordingUiServices ui;
        // Both customers share card K01; birthdays on 1 and 31 March of other years are both found
        // for 2026-03-01..2026-03-31, so the match ignores the year and includes both bounds.
        addCustomer({"K01", "张三", "男", {1990, 3, 1}, {}, "131", ""});
        addCustomer({"K01", "李四", "女", {1992, 3, 31}, {}, "131", ""});
        addOrder("O1", "K01");
        // One shoot on 2025-05-10: its anniversary falls in May 2026 but not in June 2026.
        addEntry("O1", "拍照(内景)", QDateTime(QDate(2025, 5, 10), QTime(9, 30)), QDateTime(QDate(2025, 5, 10), QTime(12, 0)));
        TFrmRemind w;
        QStringList captions;
        for (int i = 0; i < w.tabs()->count(); ++i)
            captions << w.tabs()->tabText(i);
        QCOMPARE(captions, (QStringList{"客户生日提醒", "拍照周年提醒", "结婚周年提醒", "拍照(内景)提醒", "拍照(外景)提醒",
                                        "取片提醒", "新娘妆提醒"}));
        const auto &b = w.tab(RQ::Birthday);
        b.from->setDate({2026, 3, 1});
        b.to->setDate({2026, 3, 31});
        b.ok->click();
        // The earlier birthday sorts first, and column 3, headed 生日, holds the birth date as
        // yyyy-MM-dd.
        QCOMPARE(b.model->rowCount(), 2);
        QCOMPARE(b.grid->model()->index(0, 3).data().toString(), QStringLiteral("1990-03-01"));
        QCOMPARE(b.grid->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("生日"));
        QVERIFY(ui.messages.isEmpty());

        // The photo anniversary fetches the order number but does not show it.
        const auto &p = w.tab(RQ::PhotoAnniversary);
        p.from->setDate({2026, 5, 1});
        p.to->setDate({2026, 5, 31});
        p.ok->click();
        // One order with one entry gives two rows, one for each customer on card K01.
        QCOMPARE(p.model->rowCount(), 2);
        QVERIFY(p.grid->isColumnHidden(3));
        // Column 4 holds the shoot's start as yyyy-MM-dd HH:mm.
        QCOMPARE(p.grid->model()->index(0, 4).data().toString(), QStringLiteral("2025-05-10 09:30"));
        p.from->setDate({2026, 6, 1});
        p.to->setDate({2026, 6, 30});
        p.ok->click();
        // An empty search here gives a different message text from the one shown when the window
        // opens, and the grid is emptied.
        QCOMPARE(ui.lastText(), QStringLiteral("没有找到符合条件的信息！"));
        QCOMPARE(p.model->rowCount(), 0);
        // The grids are read-only.
        QVERIFY(p.grid->editTriggers() == QAbstractItemView::NoEditTriggers);
    }

    // Enter from 短信模板 reaches 短信内容, so what is typed next is the
    // text; Enter there breaks the line, and a second Enter at its end
    // moves on (taking back the empty line). Nothing is written to the settings.
    void enterReachesTheSmsText()
    {
        TestDb::openFresh("sqlite");
        RecordingUiServices ui;
        // Snapshot of Config.ini before the dialog, empty when the file is missing, as init leaves
        // it, so the end can prove the dialog wrote nothing.
        const QByteArray before = [] {
            QFile f(AppConfig::filePath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        TFrmTxSet w;
        w.show();
        // Focus only moves between widgets of an active window, so the dialog must be shown and
        // active before the key clicks below can be checked.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.templateBox()->setFocus();
        QTest::keyClick(w.templateBox(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.textEdit()));
        QTest::keyClicks(w.textEdit(), QStringLiteral("Hello"));
        QTest::keyClick(w.textEdit(), Qt::Key_Return);
        QTest::keyClicks(w.textEdit(), QStringLiteral("See you"));
        // This Enter comes after "See you" at the end of the text, so it breaks the line and focus
        // stays; the next Enter on that empty line leaves and removes it, leaving "Hello\nSee
        // you".
        QTest::keyClick(w.textEdit(), Qt::Key_Return);
        QVERIFY(w.textEdit()->hasFocus());
        QTest::keyClick(w.textEdit(), Qt::Key_Return);
        QVERIFY(!w.textEdit()->hasFocus());
        QCOMPARE(w.textEdit()->toPlainText(), QStringLiteral("Hello\nSee you"));
        QFile f(AppConfig::filePath());
        // Same bytes as before: typing and moving focus write nothing.
        QCOMPARE(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), before);
        QVERIFY(ui.messages.isEmpty());
    }

    // A kind never saved shows the defaults; leaving a tab writes it;
    // "关闭" does not write the current tab; a template replaces the text.
    void reminderSettings()
    {
        TestDb::openFresh("sqlite");
        RecordingUiServices ui;
        // The bound parameter keeps the line break inside the stored template, so choosing it
        // later must bring back both lines.
        Database::con1().exec("insert into T_NoteCommUse (Ncus_Style,Ncus_Content) values ('生日祝福',:t)",
                              {{"t", "祝您生日快乐！\n本店全体员工敬上"}});
        Database::con1().exec("insert into T_NoteCommUse (Ncus_Style,Ncus_Content) values ('周年','周年快乐')");
        {
            TFrmTxSet w;
            QCOMPARE(w.windowTitle(), QStringLiteral("提醒设置"));
            // The dialog opens on the photo anniversary tab, one of seven kinds.
            QCOMPARE(w.kinds()->tabText(w.kinds()->currentIndex()), QStringLiteral("拍照周年提醒"));
            QCOMPARE(w.kinds()->count(), 7);
            // A kind with nothing saved shows the defaults: off, 12:00, seven days ahead and no
            // text.
            QVERIFY(!w.enabledBox()->isChecked());
            QCOMPARE(w.timeEdit()->time(), QTime(12, 0));
            QCOMPARE(w.daysBox()->value(), 7);
            QCOMPARE(w.textEdit()->toPlainText(), QString());
            QCOMPARE(w.templateBox()->count(), 2);
            QCOMPARE(w.templateBox()->itemText(0), QStringLiteral("生日祝福"));

            w.kinds()->setCurrentIndex(RQ::Birthday); // leaves the photo anniversary: written with its defaults
            w.enabledBox()->setChecked(true);
            w.timeEdit()->setTime(QTime(9, 30));
            w.daysBox()->setValue(3);
            w.textEdit()->setPlainText("随便写的");
            // Choosing a template replaces what was typed.
            w.templateBox()->setCurrentIndex(0);
            // setCurrentIndex does not emit activated, which Qt sends only on a user's choice, so
            // the test emits it to act as one.
            emit w.templateBox()->activated(0);
            QCOMPARE(w.textEdit()->toPlainText(), QStringLiteral("祝您生日快乐！\n本店全体员工敬上"));
            w.kinds()->setCurrentIndex(RQ::WeddingAnniversary); // writes the birthday tab
            // The wedding tab shows its own defaults, not the birthday values just set.
            QVERIFY(!w.enabledBox()->isChecked());
            w.textEdit()->setPlainText("结婚周年的草稿");
            w.daysBox()->setValue(30);
            // Closing drops the wedding draft: it is checked below as never written.
            w.closeButton()->click();
        }
        // Kept as the studio's settings, in the database, not in this desk's Config.ini.
        QCOMPARE(StudioSetting::value("客户生日提醒|启用提醒").value_or("?"), QStringLiteral("1"));
        // The time is stored as HH:mm and the days as a plain number.
        QCOMPARE(StudioSetting::value("客户生日提醒|提醒时间").value_or("?"), QStringLiteral("09:30"));
        QCOMPARE(StudioSetting::value("客户生日提醒|提前发送天数").value_or("?"), QStringLiteral("3"));
        QVERIFY(!AppConfig::file().hasKey("客户生日提醒", "启用提醒"));
        const ReminderSetting birthday = ReminderSetting::read("客户生日提醒");
        QVERIFY(birthday.enabled);
        QCOMPARE(birthday.time, QTime(9, 30));
        QCOMPARE(birthday.daysAhead, 3);
        // The photo anniversary was written with its defaults when the dialog left it, while the
        // wedding kind has nothing, so read returns a default ReminderSetting.
        QVERIFY(StudioSetting::value("拍照周年提醒|启用提醒").has_value());
        QVERIFY(!StudioSetting::value("结婚周年提醒|提醒内容").has_value());
        QCOMPARE(ReminderSetting::read("结婚周年提醒"), ReminderSetting());

        // Back in the dialog: what was written shows; "保存" writes the current tab.
        TFrmTxSet again;
        // A new dialog reads back what the first one wrote.
        again.kinds()->setCurrentIndex(RQ::Birthday);
        QVERIFY(again.enabledBox()->isChecked());
        QCOMPARE(again.daysBox()->value(), 3);
        again.kinds()->setCurrentIndex(RQ::BridalMakeup);
        again.daysBox()->setValue(1);
        // Saving writes the current tab without leaving it.
        again.saveButton()->click();
        QCOMPARE(ReminderSetting::read("新娘妆提醒").daysAhead, 1);
        QVERIFY(ui.messages.isEmpty());
    }

    // A reminder text of several lines is kept whole: typed in the dialog,
    // written to Config.ini, shown again by a new dialog, and the keys written
    // after it (and the next section) are untouched by its lines.
    void multiLineText_data()
    {
        // Each row must come back exactly: line breaks, blank lines, text shaped like sections,
        // keys or comments, leading and trailing whitespace, backslashes and quotes.
        QTest::addColumn<QString>("text");
        QTest::newRow("two lines") << QStringLiteral("祝您生日快乐！\n本店全体员工敬上");
        QTest::newRow("blank line between") << QStringLiteral("亲爱的顾客：\n\n周年快乐！");
        QTest::newRow("lines that look like settings")
            << QStringLiteral("[客户生日提醒]\n启用提醒=0\n; 不是注释\n# 也不是");
        QTest::newRow("indented and trailing line break") << QStringLiteral("  第一行\n\t第二行\n");
        QTest::newRow("backslashes and quotes") << QStringLiteral("C:\\影楼\\n 不是换行\n\"引号\"");
    }
    void multiLineText()
    {
        QFETCH(QString, text);
        TestDb::openFresh("sqlite");
        RecordingUiServices ui;
        {
            TFrmTxSet w;
            w.kinds()->setCurrentIndex(RQ::Birthday);
            w.enabledBox()->setChecked(true);
            w.daysBox()->setValue(5);
            w.textEdit()->setPlainText(text);
            // The wedding kind is written after the birthday text, so checking its nine days shows
            // the multi-line text did not spill into later keys.
            w.kinds()->setCurrentIndex(RQ::WeddingAnniversary); // writes the birthday tab
            w.daysBox()->setValue(9);
            w.saveButton()->click();
        }
        const ReminderSetting birthday = ReminderSetting::read("客户生日提醒");
        QCOMPARE(birthday.text, text);
        QVERIFY(birthday.enabled);
        QCOMPARE(birthday.daysAhead, 5);
        QCOMPARE(ReminderSetting::read("结婚周年提醒").daysAhead, 9);

        TFrmTxSet again;
        again.kinds()->setCurrentIndex(RQ::Birthday);
        QCOMPARE(again.textEdit()->toPlainText(), text);
        QCOMPARE(again.daysBox()->value(), 5);
        QVERIFY(ui.messages.isEmpty());
    }

    void panelViewsAndCounters()
    {
        TestDb::openFresh("sqlite");
        RecordingUiServices ui;
        const QDate today = QDate::currentDate();
        // Only 张三 has a birthday today; 李四 has none, and both are on card K01.
        addCustomer({"K01", "张三", "男", today.addYears(-30), {}, "", ""});
        addCustomer({"K01", "李四", "女", {}, {}, "", ""});
        addOrder("O1", "K01");
        addEntry("O1", "拍照(内景)", QDateTime(today, QTime(9, 0)), QDateTime(today, QTime(11, 0)));
        // A shoot and a bridal make-up, both today, on the same order.
        addEntry("O1", "新娘妆", QDateTime(today, QTime(5, 0)), QDateTime(today, QTime(7, 0)));
        // Two rows with State '0' and one with '1': the panel's sent counter reads 1 and the
        // waiting counter 2.
        Database::con1().exec("insert into sms (Telephone,SmsMatter,State) values ('139','a','0')");
        Database::con1().exec("insert into sms (Telephone,SmsMatter,State) values ('139','b','1')");
        Database::con1().exec("insert into sms (Telephone,SmsMatter,State) values ('138','c','0')");

        ReminderPanel panel;
        QCOMPARE(panel.lineCaption(2)->text(), QStringLiteral("已发送"));
        QCOMPARE(panel.lineSuffix(3)->text(), QStringLiteral("位顾客信息正在等待"));
        // The details link belongs to the shooting view only.
        QVERIFY(!panel.detailsLink()->isVisibleTo(&panel));
        // Numbers are read after the panel shows, without blocking the show.
        QSignalSpy refreshed(&panel, &ReminderPanel::refreshed);
        panel.show();
        // Right after show the counter still reads 0; the numbers arrive later, and refreshed
        // marks when, so the test waits up to five seconds for it.
        QCOMPARE(panel.lineCounter(2)->text(), QStringLiteral("0"));
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(panel.lineCounter(2)->text(), QStringLiteral("1"));
        QCOMPARE(panel.lineCounter(3)->text(), QStringLiteral("2"));
        // The day's anniversaries are not read at start-up, only for "详细信息".
        QCOMPARE(panel.counts().birthdays, 0);
        QCOMPARE(panel.counts().bridalMakeups, 0);

        // The forward link switches to the shooting view, where the indoor count is 2 because both
        // customers on the order are counted.
        QTest::mouseClick(panel.forwardLink(), Qt::LeftButton);
        QVERIFY(panel.isShootingView());
        QCOMPARE(panel.lineCaption(2)->text(), QStringLiteral("内景拍摄"));
        QCOMPARE(panel.lineCounter(2)->text(), QStringLiteral("2")); // the couple
        QCOMPARE(panel.lineSuffix(2)->text(), QStringLiteral(" 位"));
        QCOMPARE(panel.lineCaption(3)->text(), QStringLiteral("外景拍摄"));
        QCOMPARE(panel.lineSuffix(3)->text(), QStringLiteral("   位"));
        QVERIFY(panel.detailsLink()->isVisible());
        QSignalSpy shown(&SystemMessage::instance(), &SystemMessage::shown);
        QTest::mouseClick(panel.detailsLink(), Qt::LeftButton);
        // One click gives one message, listing one birthday, two photo anniversaries and two
        // bridal make-ups.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().first().toString(),
                 QStringLiteral("生日提醒 1 位\n拍照周年提醒 2 位\n结婚周年提醒 0 位\n取片提醒 0 位\n新娘装提醒 2 位"));
        QTest::mouseClick(panel.backLink(), Qt::LeftButton);
        QCOMPARE(panel.lineCaption(3)->text(), QStringLiteral("还有"));
        QVERIFY(!panel.detailsLink()->isVisible());

        // The first counter: every queued message, on every panel, for the run.
        const int before = ReminderPanel::queuedMessages();
        // Activating the layout makes minimumSizeHint reflect the current texts before the width
        // is taken.
        panel.layout()->activate();
        const int width = panel.minimumSizeHint().width();
        // With no argument one message is counted, so this call and the next add three in all.
        ReminderPanel::countQueuedMessages();
        ReminderPanel::countQueuedMessages(2);
        QCOMPARE(panel.firstCounter()->text(), QString::number(before + 3));
        // A panel made later starts from the same shared total.
        ReminderPanel later;
        QCOMPARE(later.firstCounter()->text(), QString::number(before + 3));
        // A five-digit count (a whole number segment queued) keeps the
        // panel's width: the main window's left column does not move.
        ReminderPanel::countQueuedMessages(99999 - ReminderPanel::queuedMessages());
        QCOMPARE(panel.firstCounter()->text(), QStringLiteral("99999"));
        panel.layout()->activate(); // the grid takes the new text's width
        QCOMPARE(panel.minimumSizeHint().width(), width);

        // The returned panel is owned by the caller, hence the unique_ptr.
        std::unique_ptr<ReminderPanel> placed(ReminderPanel::createForMainWindow(nullptr));
        QVERIFY(placed);
        ReminderPanel::setShownAtStartup(false);
        QCOMPARE(ReminderPanel::createForMainWindow(nullptr), nullptr);
        // The startup flag is shared, so it is turned back on for the tests after this one.
        ReminderPanel::setShownAtStartup(true);
    }
};

QTEST_MAIN(RemindWindowsTest)
#include "tst_remindwindows.moc"
