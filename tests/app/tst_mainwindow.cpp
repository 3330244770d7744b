// The main window offscreen: every command's log entry and guard, the right
// side's two panels, the status bar, the system-message rule, the log viewer
// page and the exit entry.
#include "Database.h"
#include "LoginController.h"
#include "PasswordHash.h"
#include "LinkLabel.h"
#include "LookupLists.h"
#include "MainCommands.h"
#include "OperationLog.h"
#include "RecordingUiServices.h"
#include "ReminderPanel.h"
#include "Session.h"
#include "SettingsPages.h"
#include "OperationLogModel.h"
#include "SystemMessage.h"
#include "TestDb.h"
#include "TFrmMain.h"
#include "TfrmLogin.h"
#include "CardLibrary.h"
#include "Hce300Simulator.h"
#include "AppConfig.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include "WindowRegistry.h"

#include <QAction>
#include <QStatusBar>
#include <QToolButton>
#include <QPixmap>
#include <QEnterEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// How a command behaves while the customer list is closed: None never refuses; GuardFirst refuses
// before writing its log entry; LogFirst writes the entry and then refuses.
enum Guard { None, GuardFirst, LogFirst };
// What a command that goes through leaves on the right side: Window keeps the basic panel, while
// Dock and Workspace show the workspace.
enum Kind { Window, Dock, Workspace };

// One expected command: its registry key, its log text (empty when it logs nothing), its guard and
// its kind.
struct Expected
{
    const char *key;
    const char *log;
    Guard guard;
    Kind kind;
};

// The commands as the studio knows them: log entry, guard and what they open.
const Expected Commands[] = {
    {"预约订单", "打开了预约订单", None, Window},
    {"其他消费", "打开了其他消费", LogFirst, Window},
    {"客户收银", "打开了财务收银", GuardFirst, Window},
    {"追单记录", "", GuardFirst, Window},
    {"客户资料", "打开了客户资料列表", None, Workspace},
    {"订单列表", "打开了订单列表", LogFirst, Dock},
    {"套系明细", "打开了套系明细", GuardFirst, Window},
    {"摄控安排", "", GuardFirst, Dock},
    {"流程进度", "", GuardFirst, Dock},
    {"子卡信息", "打开了子卡信息", GuardFirst, Dock},
    {"交易记录", "打开了交易记录", GuardFirst, Dock},
    {"相关短信", "打开了相关短信", GuardFirst, Dock},
    {"积分信息", "打开了积分信息", GuardFirst, Dock},
    {"短信发送列队", "", GuardFirst, Dock},
    {"短信查询", "", None, Window},
    {"门市业绩汇总表", "", None, Window},
    {"门市个人预约登记记录", "", None, Window},
    {"门市业绩查看", "", None, Window},
    {"员工业绩分析", "打开了员工分析", None, Window},
    {"套系销售分析", "打开了套系销售分析", None, Window},
    {"区域客户分析", "打开了客户区域分析", None, Window},
    {"门市业绩升幅表", "", None, Window},
    {"未成交追单汇总", "", None, Window},
    {"拍摄未完成客户汇总", "", None, Window},
    {"未拍摄记录单", "", None, Window},
    {"月拍摄量汇总", "", None, Window},
    {"订单收入统计", "", None, Window},
    {"收入比较", "", None, Window},
    {"子卡信息汇总", "打开了子卡信息汇总", None, Window},
    {"客户资料汇总", "", None, Window},
    {"收银统计", "", None, Window},
    {"收银流水帐", "打开了收银流水帐", None, Window},
    {"今日客户生日提醒", "", None, Window},
    {"今日新娘妆提醒", "", None, Window},
    {"拍照周年提醒", "", None, Window},
    {"结婚周年提醒", "", None, Window},
    {"摄控表", "", None, Window},
    {"磁卡写入", "", None, Window},
    {"门市部全体业绩目标设定", "", None, Window},
    {"接单查询", "打开了接单查询", None, Window},
    {"套系设定", "打开了套系设定", None, Window},
    {"套系明细设定", "打开了套系明细设定", None, Window},
    {"收费项目设定", "打开了收费项目维护", None, Window},
    {"客户区域设定", "打开了客户区域维护", None, Window},
    {"客户等级设定", "打开了客户等级维护", None, Window},
    {"等级服务区设定", "打开了等级服务区设定", None, Window},
    {"提醒设置", "打开了提醒设置", None, Window},
    {"部门信息", "打开了部门信息", None, Window},
    {"工种维护", "打开了工种维护", None, Window},
    {"员工资料", "打开了员工资料", None, Window},
    {"短信平台运作情况显示", "", None, Window},
    {"短信发送方式状态显示", "打开了短信发送方式设置", None, Window},
    {"网络短信余额查询", "", None, Window},
    {"设置", "", None, Window},
    {"员工考勤", "", None, Window},
};

// Returns every logged action in date order, so a test can compare the whole log with the single
// entry it expects.
QStringList logActions(Database &db)
{
    QStringList out;
    QSqlQuery q = db.query("select Oper_Action from T_Log order by Oper_Date");
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

    QStringList m_opened;
    // Counts calls to the workspace factory; the tests expect exactly one however often the
    // workspace is shown.
    int m_workspacesMade = 0;

    // Gives every non-workspace command an opener that records its key, so tests can see what
    // opened. The workspace command gets its own opener, which also marks the customer dock open;
    // guarded commands check that flag.
    void registerEverything()
    {
        WindowRegistry::clear();
        m_opened.clear();
        m_workspacesMade = 0;
        for (const Expected &e : Commands) {
            const QString key = QString::fromUtf8(e.key);
            if (e.kind == Workspace)
                continue;
            WindowRegistry::addOpener(key, [this, key](QWidget *) { m_opened << key; });
        }
        WindowRegistry::addOpener("客户资料", [this](QWidget *) {
            m_opened << "客户资料";
            WindowRegistry::workspace().customerDockOpen = true;
        });
        // The factory returns a label named TestWorkspace, so a test can tell that the shown
        // workspace is the one this factory made.
        WindowRegistry::setWorkspaceFactory([this](QMainWindow *) {
            ++m_workspacesMade;
            auto *w = new QLabel("workspace");
            w->setObjectName("TestWorkspace");
            return w;
        });
    }

private slots:
    // Every test starts with operator 001 in the session and a freshly filled registry.
    void init()
    {
        Session::current().reset();
        Session::current().operatorId = "001";
        registerEverything();
    }
    // Clears the registry at the end, so no opener holding a pointer to this object outlives it.
    void cleanupTestCase() { WindowRegistry::clear(); }

    void everyCommandLogsAndGuards_data() { TestDb::addEngineRows(); }
    void everyCommandLogsAndGuards()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        TFrmMain w;
        // The spy counts system pop-ups; each refusal must show exactly one.
        QSignalSpy popups(&SystemMessage::instance(), &SystemMessage::shown);

        // Runs every command twice: first with the customer list closed, then with it open.
        for (bool dockOpen : {false, true}) {
            for (const Expected &e : Commands) {
                const QString key = QString::fromUtf8(e.key);
                const QString what = key + (dockOpen ? " (customer list open)" : " (customer list closed)");
                // Before each command the log is emptied and the basic panel shown again, so each
                // check sees only that command's effect.
                db.exec("DELETE FROM [T_Log] ");
                m_opened.clear();
                popups.clear();
                w.showBasicPanel();
                WindowRegistry::workspace().customerDockOpen = dockOpen;

                QAction *action = w.commandAction(key);
                QVERIFY2(action, qPrintable(what));
                QVERIFY2(action->isEnabled(), qPrintable(what));
                action->trigger();

                // Traced: 其他消费 is LogFirst with a log text, so with the list closed it is refused
                // yet logged, and nothing opens. 客户收银 is GuardFirst, so it is refused and not
                // logged. With the list open, both log and open.
                const bool refused = e.guard != None && !dockOpen;
                // An empty log text means the command never logs; the size of the C string tells
                // whether it is empty.
                const bool logged = QByteArray(e.log).size() > 0 && (!refused || e.guard == LogFirst);
                QCOMPARE_EQ(logActions(db), logged ? QStringList{QString::fromUtf8(e.log)} : QStringList());
                if (refused) {
                    QVERIFY2(m_opened.isEmpty(), qPrintable(what));
                    QCOMPARE(popups.size(), 1);
                    QCOMPARE(popups.first().first().toString(), QStringLiteral("请先打开客户资料！"));
                    // A refusal leaves the basic panel in place.
                    QVERIFY2(w.isBasicPanelShown(), qPrintable(what));
                    continue;
                }
                QVERIFY2(popups.isEmpty(), qPrintable(what));
                QCOMPARE(m_opened, QStringList{key});
                // Window commands keep the basic panel; dock and workspace commands switch to the
                // workspace.
                QCOMPARE(w.isWorkspaceShown(), e.kind != Window);
            }
        }
        // The log rows carry the operator.
        db.exec("DELETE FROM [T_Log] ");
        w.runCommand("预约订单");
        // The row written by this last command carries the operator number that init put into the
        // session.
        QCOMPARE(db.value("select Empe_ID from T_Log").toString(), QStringLiteral("001"));
        QCOMPARE(m_workspacesMade, 1); // made once, kept while hidden
    }

    void navigationGroupsInOrder()
    {
        TestDb::openFresh("sqlite");
        TFrmMain w;
        // The navigation bar is found by its object name.
        const auto *nav = w.findChild<QWidget *>("NavigationBar");
        QVERIFY(nav);
        QStringList captions;
        // Only buttons that carry an action are counted.
        for (QToolButton *b : nav->findChildren<QToolButton *>())
            if (b->defaultAction())
                captions << b->defaultAction()->text();
        // The first fifteen buttons are the first group, in this exact order.
        QCOMPARE(captions.mid(0, 15),
                 (QStringList{"预约订单", "其他消费", "客户收银", "追单记录", "客户资料", "订单列表", "套系明细", "摄控安排",
                              "流程进度", "子卡信息", "交易记录", "相关短信", "积分信息", "短信发送列队", "短信查询"}));
        // Forty buttons with actions in all.
        QCOMPARE(captions.size(), 15 + 7 + 10 + 8);
        // The two guarded commands' tooltips differ only in the final exclamation mark;
        // setCommandHint then replaces one of them.
        QCOMPARE(w.commandAction("订单列表")->toolTip(), QStringLiteral("请先打开客户资料！"));
        QCOMPARE(w.commandAction("流程进度")->toolTip(), QStringLiteral("请先打开客户资料"));
        w.setCommandHint("订单列表", "请先打开客户资料");
        QCOMPARE(w.commandAction("订单列表")->toolTip(), QStringLiteral("请先打开客户资料"));
        // The window has a fixed starting size and no maximize button.
        QCOMPARE(w.size(), QSize(924, 702));
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));

        // The left column: the bar and the reminder panel under it are one
        // width, and a count that grows to five digits moves nothing.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto *host = w.findChild<QWidget *>("ReminderPanelHost");
        QVERIFY(host);
        const QRect barBefore = nav->geometry();
        // The navigation bar and the reminder host below it have the same width.
        QCOMPARE(barBefore.width(), host->width());
        QVERIFY(barBefore.width() >= 190);
        // Adds just enough queued messages to make the count exactly 99999, five digits.
        ReminderPanel::countQueuedMessages(99999 - ReminderPanel::queuedMessages());
        QTest::qWait(50); // the layout settles
        // After the layout settles, the bar's geometry is unchanged and the host's width still
        // matches it.
        QCOMPARE(nav->geometry(), barBefore);
        QCOMPARE(host->width(), barBefore.width());
    }

    // With an empty registry every command is disabled. Running each one anyway writes no log
    // entry and shows no pop-up.
    void commandsWithoutWindowStayDisabled()
    {
        Database &db = TestDb::openFresh("sqlite");
        WindowRegistry::clear();
        TFrmMain w;
        QSignalSpy popups(&SystemMessage::instance(), &SystemMessage::shown);
        for (const Expected &e : Commands) {
            QAction *a = w.commandAction(QString::fromUtf8(e.key));
            QVERIFY2(!a->isEnabled(), e.key);
            w.runCommand(QString::fromUtf8(e.key));
        }
        QVERIFY(logActions(db).isEmpty());
        QVERIFY(popups.isEmpty());
        // The main window's own commands are always there.
        for (const char *own : {"基础资料设定", "联系我们", "读写卡设备运作状况"})
            QVERIFY2(w.commandAction(QString::fromUtf8(own))->isEnabled(), own);
        // The link for a registry command is disabled in the same way.
        QVERIFY(!w.findChild<LinkLabel *>("link_员工资料")->isEnabled());
    }

    // Anything whose window has not landed looks disabled and says why when
    // hovered; registering its opener enables it, the caller untouched.
    void registeringAnOpenerEnablesItsLinks()
    {
        TestDb::openFresh("sqlite");
        WindowRegistry::clear();
        TFrmMain w;
        w.show();
        auto *link = w.findChild<LinkLabel *>("link_套系设定");
        QVERIFY(link);
        QVERIFY(!link->isEnabled());
        // A link whose window is missing explains why in its tooltip.
        QCOMPARE(link->toolTip(), QStringLiteral("“套系设定”的窗口尚未安装在本程序中，暂时不能使用"));
        QAction *detail = w.commandAction("套系明细");
        QVERIFY(!detail->isEnabled());
        // unavailableText builds the same wording for actions.
        QCOMPARE(detail->toolTip(), TFrmMain::unavailableText("套系明细"));
        // Entering the link copies its tooltip into the hint label.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(link, &enter);
        QCOMPARE(w.hintLabel()->text(), link->toolTip());

        int opened = 0;
        // An opener registered after the window exists enables both the link and the action at
        // once.
        WindowRegistry::addOpener("套系设定", [&](QWidget *) { ++opened; });
        QVERIFY(link->isEnabled());
        QVERIFY(w.commandAction("套系设定")->isEnabled());
        QVERIFY(!link->toolTip().contains("尚未安装"));
        QTest::mouseClick(link, Qt::LeftButton);
        // A click on the link that is now enabled calls the opener once.
        QCOMPARE(opened, 1);
        // Other commands stay as they were.
        QVERIFY(!detail->isEnabled());
        WindowRegistry::addOpener("套系明细", [](QWidget *) {});
        QVERIFY(detail->isEnabled());
        // Once registered, a guarded command shows its guard hint instead of the unavailable text.
        QCOMPARE(detail->toolTip(), QStringLiteral("请先打开客户资料！"));
    }

    // A hovered item's hint shows in its own place and goes when the mouse
    // leaves; the five status panels keep their texts.
    void hintsHaveTheirOwnPlace()
    {
        TestDb::openFresh("sqlite");
        TFrmMain w;
        w.show();
        QStringList panels;
        // Records the five status panels' texts before the hover.
        for (int i = 0; i < 5; ++i)
            panels << w.statusPanel(i)->text();
        QToolButton *item = nullptr;
        for (QToolButton *b : w.findChild<QWidget *>("NavigationBar")->findChildren<QToolButton *>())
            if (b->defaultAction() == w.commandAction("订单列表"))
                item = b;
        QVERIFY(item);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(item, &enter);
        // The action's hover puts the guard text into the separate hint label.
        w.commandAction("订单列表")->hover();
        QCOMPARE(w.hintLabel()->text(), QStringLiteral("请先打开客户资料！"));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(w.statusPanel(i)->text(), i == 3 ? w.statusPanel(3)->text() : panels[i]);
        // The hint is not shown as the status bar's temporary message, which would hide the
        // panels.
        QVERIFY(w.statusBar()->currentMessage().isEmpty());
        QEvent leave(QEvent::Leave);
        // Leaving the button clears the hint.
        QApplication::sendEvent(item, &leave);
        QCOMPARE(w.hintLabel()->text(), QString());
    }

    // Every command's key is a name the registry knows: a mistyped key would
    // leave its command disabled for ever.
    void commandKeysAreKnownNames()
    {
        // Only the action kinds that open something need a known key; separators and the remaining
        // kinds are skipped.
        for (const MainCommand &c : MainCommands::all()) {
            if (c.action == MainCommand::Action::Separator)
                continue;
            if (c.action == MainCommand::Action::Open || c.action == MainCommand::Action::SideDock
                || c.action == MainCommand::Action::MarkFinishedSideDock || c.action == MainCommand::Action::Workspace)
                QVERIFY2(WindowRegistry::isKnown(c.key), qPrintable(c.key));
        }
    }

    // The logo lies behind the workspace and shows where no dock covers it.
    void logoBehindTheWorkspace()
    {
        TestDb::openFresh("sqlite");
        TFrmMain w;
        w.show();
        // A solid dark-blue pixmap is set as the logo, then the workspace is opened over it.
        QPixmap logo(40, 30);
        logo.fill(Qt::darkBlue);
        w.logo()->setPixmap(logo);
        w.runCommand("客户资料");
        QVERIFY(w.isWorkspaceShown());
        QVERIFY(w.logo()->isVisible());
        // The logo has the workspace's geometry, and the workspace does not fill its background,
        // so the logo shows through.
        QCOMPARE(w.logo()->geometry(), w.workspace()->geometry());
        QVERIFY(!w.workspace()->autoFillBackground());
    }

    void panelsSwitch()
    {
        TestDb::openFresh("sqlite");
        TFrmMain w;
        QVERIFY(w.isBasicPanelShown());
        w.runCommand("客户资料");
        QVERIFY(w.isWorkspaceShown());
        QCOMPARE(w.workspace()->objectName(), QStringLiteral("TestWorkspace"));
        w.runCommand("基础资料设定");
        QVERIFY(w.isBasicPanelShown());
        // 子卡信息 passes its guard here because the opener run by 客户资料 marked the customer dock open;
        // the workspace made the first time is reused.
        w.runCommand("子卡信息");
        QVERIFY(w.isWorkspaceShown());
        QCOMPARE(m_workspacesMade, 1);
    }

    void cardDeviceStatusLink()
    {
        TestDb::openFresh("sqlite");
        TFrmMain w;
        QSignalSpy popups(&SystemMessage::instance(), &SystemMessage::shown);
        auto *link = w.findChild<LinkLabel *>("link_读写卡设备运作状况");
        QVERIFY(link);
        w.show();
        // Clicking the card-device link shows one pop-up saying no reader is installed.
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups.first().first().toString(), QStringLiteral("您没有安装读卡器！"));
    }

    void linkHoverStyle()
    {
        // At rest the label is bold, not underlined, and red in its style sheet. Entering
        // underlines it and switches to a blue, and leaving restores red with no underline.
        LinkLabel link("员工考勤", LinkLabel::Look{Qt::red, true, false});
        QVERIFY(link.font().bold());
        QVERIFY(!link.font().underline());
        QVERIFY(link.styleSheet().contains(QColor(Qt::red).name()));
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(&link, &enter);
        QVERIFY(link.font().bold());
        QVERIFY(link.font().underline());
        QVERIFY(link.styleSheet().contains(QColor(0, 118, 236).name()));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&link, &leave);
        QVERIFY(!link.font().underline());
        QVERIFY(link.styleSheet().contains(QColor(Qt::red).name()));
    }

    void flowProgressMarksPastEntries_data() { TestDb::addEngineRows(); }
    void flowProgressMarksPastEntries()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        // Three reminders: one that ended yesterday, one that lies wholly within today, and one in
        // the future.
        const QDate today = QDate::currentDate();
        const QString sql = "insert into T_RemindData (Oder_ID,Rmdt_Date,Rmdt_dateend,Rmdt_Action,Rmdt_bit) values (:o,:a,:b,'取片',false)";
        db.exec(sql, {{"o", "past"}, {"a", QDateTime(today.addDays(-3), QTime(9, 0))}, {"b", QDateTime(today.addDays(-1), QTime(23, 59, 59))}});
        // Today's entry ends at 00:00:01, a time already past when the test runs, yet it is not
        // marked; only the entry from earlier days is.
        db.exec(sql, {{"o", "today"}, {"a", QDateTime(today, QTime(0, 0))}, {"b", QDateTime(today, QTime(0, 0, 1))}});
        db.exec(sql, {{"o", "future"}, {"a", QDateTime(today.addDays(1), QTime(9, 0))}, {"b", QDateTime(today.addDays(2), QTime(9, 0))}});
        TFrmMain w;
        WindowRegistry::workspace().customerDockOpen = false;
        w.runCommand("流程进度"); // refused: nothing marked
        // The refused run marks nothing, so the marking happens only when the command is allowed.
        QCOMPARE(db.value("select count(*) from T_RemindData where Rmdt_bit=true").toInt(), 0);
        WindowRegistry::workspace().customerDockOpen = true;
        w.runCommand("流程进度");
        QCOMPARE(db.value("select Oder_ID from T_RemindData where Rmdt_bit=true").toString(), QStringLiteral("past"));
        QCOMPARE(db.value("select count(*) from T_RemindData where Rmdt_bit=true").toInt(), 1);
        QCOMPARE(m_opened, QStringList{"流程进度"});
    }

    void statusBarAndExit_data() { TestDb::addEngineRows(); }
    void statusBarAndExit()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        // These session values appear in status panels 2 and 4.
        Session::current().operatorName = "周经理";
        Session::current().companyName = "星光婚纱摄影";
        TFrmMain w;
        QCOMPARE(w.windowTitle(), QStringLiteral("影楼婚纱摄影客户端 - 最适合影楼婚纱摄影行业的客服管理系统"));
        QCOMPARE(w.statusPanel(0)->text(), QStringLiteral("Lumenta影楼婚纱摄影客服管理系统"));
        QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("操作员"));
        QCOMPARE(w.statusPanel(2)->text(), QStringLiteral("周经理"));
        // The clock panel shows the date and time in brackets, for example [2012年05月23日
        // 14时05分09秒].
        QVERIFY(QRegularExpression("^\\[\\d{4}年\\d\\d月\\d\\d日 \\d\\d时\\d\\d分\\d\\d秒\\]$").match(w.statusPanel(3)->text()).hasMatch());
        QCOMPARE(w.statusPanel(4)->text(), QStringLiteral("星光婚纱摄影"));
        // The nominal width of each status panel.
        const int widths[] = {300, 60, 100, 180, 200};
        for (int i = 0; i < 5; ++i) {
            if (i == 3) {
                // The clock panel is at least its nominal width and always shows the whole time.
                QVERIFY(w.statusPanel(3)->minimumWidth() >= widths[3]);
                QVERIFY(w.statusPanel(3)->minimumWidth()
                        >= w.statusPanel(3)->fontMetrics().horizontalAdvance(w.statusPanel(3)->text()));
                continue;
            }
            // For every panel except the clock, this passes only if the panel has a width and its
            // minimum width equals the nominal one.
            QCOMPARE(w.statusPanel(i)->width() > 0 ? w.statusPanel(i)->minimumWidth() : 0, widths[i]);
        }
        w.show();
        // Closing the shown window writes the exit entry, and only that one.
        w.close();
        QCOMPARE(logActions(db), QStringList{"退出了系统"});
    }

    void systemMessageRule()
    {
        // The schedule takes times in milliseconds as arguments, so the rule is tested without
        // waiting.
        SystemMessageSchedule s;
        QVERIFY(!s.isShowing(0));
        s.show("第一条", 1000);
        // Shown at 1000, it counts as showing at 5999 and not at 6000: a five-second window.
        QVERIFY(s.isShowing(5999));
        QVERIFY(!s.isShowing(6000));
        s.show("第二条", 4000); // within the first one's five seconds
        QCOMPARE(s.text(), QStringLiteral("第二条"));
        QVERIFY(s.isShowing(8999)); // a full five seconds from the second
        QVERIFY(!s.isShowing(9000));

        // One pop-up on the screen: the second text replaces the first.
        SystemMessage &m = SystemMessage::instance();
        // This uses the real pop-up singleton.
        m.show("客户资料已保存");
        QWidget *popup = m.popup();
        QVERIFY(popup && popup->isVisible());
        m.show("请先打开客户资料！");
        // The second call reuses the same pop-up widget and replaces its text.
        QCOMPARE(m.popup(), popup);
        QCOMPARE(m.currentText(), QStringLiteral("请先打开客户资料！"));
        QCOMPARE(popup->findChild<QLabel *>("SystemMessageText")->text(), QStringLiteral("请先打开客户资料！"));
        QVERIFY(m.isShowing());
        // The pop-up does not take the focus from the active window.
        QVERIFY(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    }

    void logViewer_data() { TestDb::addEngineRows(); }
    void logViewer()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        // LookupLists is loaded with employee 001 only. The three log rows belong to a known
        // employee, an unknown number and an empty number.
        db.exec("insert into T_Employee (Empe_ID,Empe_Name) values ('001','周经理')");
        LookupLists::instance().load(db);
        db.exec("insert into T_Log (Empe_ID,Oper_Date,Oper_Action) values ('001',:d,'打开了员工资料')", {{"d", QDateTime(QDate(2012, 5, 23), QTime(14, 5, 9))}});
        db.exec("insert into T_Log (Empe_ID,Oper_Date,Oper_Action) values ('999',:d,'打开了部门信息')", {{"d", QDateTime(QDate(2012, 5, 22), QTime(8, 0, 0))}});
        db.exec("insert into T_Log (Empe_ID,Oper_Date,Oper_Action) values ('',:d,'退出了系统')", {{"d", QDateTime(QDate(2012, 5, 24), QTime(8, 0, 0))}});

        RecordingUiServices ui;
        TF_caozuorizhi page;
        QCOMPARE(page.btnShow->text(), QStringLiteral("显示日志"));
        QCOMPARE(page.btnClear->text(), QStringLiteral("清空日志"));
        QCOMPARE(page.model()->rowCount(), 0); // empty until asked
        // Pressing Show twice gives the same three rows, not duplicates.
        for (int press = 0; press < 2; ++press) {
            QTest::mouseClick(page.btnShow, Qt::LeftButton);
            QCOMPARE(page.model()->rowCount(), 3);
            QCOMPARE(page.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("操作员"));
            QCOMPARE(page.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("操作时间"));
            QCOMPARE(page.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("日志"));
            // Rows come in date order, so the 22nd, the unknown number, is first.
            QCOMPARE(page.model()->index(0, 0).data().toString(), QStringLiteral("999")); // no employee: the number
            QCOMPARE(page.model()->index(1, 0).data().toString(), QStringLiteral("周经理"));
            QCOMPARE(page.model()->index(1, 1).data().toString(), QStringLiteral("2012-05-23 14:05:09"));
            QCOMPARE(page.model()->index(2, 2).data().toString(), QStringLiteral("退出了系统"));
        }
        // The grid cannot be edited.
        QCOMPARE(page.grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The page's widths are the least each column gets; a time is never cut.
        QVERIFY(page.grid->columnWidth(1) >= 111);
        QVERIFY(page.grid->columnWidth(2) >= 249);
        const int timeWidth = page.grid->fontMetrics().horizontalAdvance(QStringLiteral("2012-05-23 14:05:09"));
        QVERIFY2(page.grid->columnWidth(1) > timeWidth, qPrintable(QString::number(page.grid->columnWidth(1))));

        // The queued No answer declines the question, which offers OK and Cancel, and the log
        // keeps its three rows.
        ui.answers.enqueue(UiServices::Answer::No);
        QTest::mouseClick(page.btnClear, Qt::LeftButton);
        QCOMPARE(ui.last().kind, QStringLiteral("question"));
        QCOMPARE(ui.last().caption, QStringLiteral("提示"));
        QCOMPARE(ui.lastText(), QStringLiteral("确定要清空日志吗?"));
        QCOMPARE(ui.last().buttons, QStringLiteral("OkCancel"));
        QCOMPARE(db.value("select count(*) from T_Log").toInt(), 3);

        QTest::mouseClick(page.btnClear, Qt::LeftButton); // Yes
        QCOMPARE(db.value("select count(*) from T_Log").toInt(), 0);
        // Clearing also empties the grid.
        QCOMPARE(page.model()->rowCount(), 0);
        // A new entry written after the clear shows up on the next Show.
        OperationLog::write("打开了员工资料");
        QTest::mouseClick(page.btnShow, Qt::LeftButton);
        QCOMPARE(page.model()->rowCount(), 1);
    }


    // The whole start-up after the first show, driven like a user: the demo
    // studio's operator logs in, the status bar shows them, closing logs the exit.
    void startupLoginAndExit_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("cancel");
        for (const char *e : {"sqlite", "postgres"}) {
            QTest::addRow("%s login", e) << QString(e) << false;
            QTest::addRow("%s cancel", e) << QString(e) << true;
        }
    }
    void startupLoginAndExit()
    {
        QFETCH(QString, engine);
        QFETCH(bool, cancel);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openDemo(engine);
        db.exec("DELETE FROM [T_Log] ");
        // A temporary configuration folder, so the test's Config.ini never touches any other.
        QTemporaryDir config;
        AppConfig::setDirectory(config.path());
        Session::current().reset();
        LookupLists::instance().clear();
        // The simulator's counters start from zero, so openCount and closeCount below count this
        // run only.
        Hce300Simulator::reset();
        // The studio names its card driver in Config.ini; here the simulator.
        CardLibrary::unload();
        {
            QFile ini(AppConfig::filePath());
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // Config.ini names the simulator's library under CardDevice.
            ini.write("[CardDevice]\nlibrary=" + QByteArray::fromStdString(Hce300Simulator::libraryPath()) + "\n");
        }
        RecordingUiServices ui;
        bool sawLogin = false;
        // Modal dialogs run their own event loop, so a timer firing every 20 ms is what fills them
        // in.
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, this, [&] {
            // The demo's built-in password must be changed at the first login.
            if (auto *choose = qobject_cast<TFrmChoosePassword *>(QApplication::activeModalWidget())) {
                driver.stop();
                choose->page()->edtNew->setText("Rose-2026");
                choose->page()->edtConfirm->setText("Rose-2026");
                choose->page()->btnOk->click();
                return;
            }
            auto *login = qobject_cast<TfrmLogin *>(QApplication::activeModalWidget());
            // sawLogin makes sure the login dialog is filled in only once; later ticks while it is
            // still up do nothing.
            if (!login || sawLogin)
                return;
            sawLogin = true;
            if (cancel) {
                driver.stop();
                QTest::mouseClick(login->btnExit, Qt::LeftButton);
                return;
            }
            login->cmbUserID->setEditText("002");
            QCOMPARE(login->edtUserName->text(), QStringLiteral("林小雨"));
            // 1234 is the demo's built-in password, so after the login the password-change dialog
            // appears.
            login->edtUserPswd->setText("1234");
            QTest::mouseClick(login->btnLogin, Qt::LeftButton);
        });
        driver.start();
        {
            // The window lives in a block, so it is destroyed before the log and close counts are
            // checked.
            TFrmMain w(true);
            QSignalSpy cancelled(&w, &TFrmMain::loginCancelled);
            w.show();
            QTRY_VERIFY(sawLogin);
            QCOMPARE(Hce300Simulator::openCount(), 1); // the card device opens before the login
            QVERIFY(LookupLists::instance().isLoaded());
            if (cancel) {
                QTRY_COMPARE(cancelled.size(), 1);
                QCOMPARE(Session::current().operatorId, QString());
                // After a cancel the startup timer is not running.
                QVERIFY(!w.startupTimer()->isActive());
            } else {
                QTRY_COMPARE(w.statusPanel(2)->text(), QStringLiteral("林小雨"));
                QCOMPARE(Session::current().operatorId, QStringLiteral("002"));
                QVERIFY(w.startupTimer()->isActive());
                QCOMPARE(w.startupTimer()->interval(), 2000);
                QCOMPARE(cancelled.size(), 0);
                w.close();
            }
        }
        // Only the password change speaks (修改口令成功!).
        for (const auto &m : ui.messages)
            QCOMPARE(m.text, QStringLiteral("修改口令成功!"));
        const QStringList log = logActions(db);
        // A cancelled start-up logs nothing, not even an exit, and never closes the card device; a
        // completed one logs the exit once and closes the device once.
        QCOMPARE(log, cancel ? QStringList() : QStringList{"退出了系统"});
        QCOMPARE(Hce300Simulator::closeCount(), cancel ? 0 : 1);
        // Clears the configuration folder override for the tests that follow.
        AppConfig::setDirectory(QString());
    }

    // A studio without any operator names its first one, then logs in.
    // An operator made with an empty password (the employee window does so)
    // is asked to choose one right after logging in, on the password page.
    void emptyPasswordIsAskedForAtLogin()
    {
        Database &db = TestDb::openDemo("sqlite");
        // Operator 020 has an employee row and an empty stored password.
        db.exec("insert into T_Employee (Empe_ID,Empe_Name,Empe_IsOperator) values ('020','钱新人',true)");
        db.exec("insert into T_Operator (Oper_ID,Oper_Name,Oper_Pwd) values ('020','钱新人','')");
        Session::current().reset();
        QTemporaryDir config;
        AppConfig::setDirectory(config.path());
        RecordingUiServices ui;
        int step = 0;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            // step makes each dialog get handled once, in order: first the login, then the
            // password choice.
            if (auto *login = qobject_cast<TfrmLogin *>(modal); login && step == 0) {
                step = 1;
                login->cmbUserID->setEditText("020");
                login->edtUserPswd->clear();
                login->btnLoginClick();
            } else if (auto *choose = qobject_cast<TFrmChoosePassword *>(modal); choose && step == 1) {
                step = 2;
                driver.stop();
                // The old-password box is empty because the stored password is empty.
                QVERIFY(choose->page()->edtOld->text().isEmpty());
                choose->page()->edtNew->setText("Neu-2026");
                choose->page()->edtConfirm->setText("Neu-2026");
                choose->page()->btnOkClick();
            }
        });
        driver.start();
        TFrmMain w(true);
        w.show();
        QTRY_COMPARE(step, 2);
        QTRY_COMPARE(w.statusPanel(2)->text(), QStringLiteral("钱新人"));
        QCOMPARE(ui.lastText(), QStringLiteral("修改口令成功!"));
        QVERIFY(PasswordHash::matches("Neu-2026", db.value("select Oper_Pwd from T_Operator where Oper_ID='020'").toString()));
        // Afterwards operator 020 no longer has an empty password.
        QVERIFY(!LoginController().hasEmptyPassword("020"));
        AppConfig::setDirectory(QString());
    }

    void firstRunBeforeLogin()
    {
        // A fresh database with no operator, so the first-operator dialog comes before the login.
        Database &db = TestDb::openFresh("sqlite");
        Session::current().reset();
        RecordingUiServices ui;
        int step = 0;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *first = qobject_cast<TFrmFirstOperator *>(modal); first && step == 0) {
                step = 1;
                first->edtNumber->setText("100");
                first->edtName->setText("赵店长");
                first->edtPassword->setText("Secret9");
                first->edtConfirm->setText("Secret9");
                first->btnOkClick();
            } else if (auto *login = qobject_cast<TfrmLogin *>(modal); login && step == 1) {
                step = 2;
                driver.stop();
                // The login combo lists only the operator just created.
                QCOMPARE(login->cmbUserID->count(), 1);
                login->cmbUserID->setEditText("100");
                login->edtUserPswd->setText("Secret9");
                login->btnLoginClick();
            }
        });
        driver.start();
        TFrmMain w(true);
        w.show();
        QTRY_COMPARE(step, 2);
        QTRY_COMPARE(w.statusPanel(2)->text(), QStringLiteral("赵店长"));
        // The lookup lists already know the new employee.
        QCOMPARE(LookupLists::instance().employeeName("100"), QStringLiteral("赵店长"));
        QCOMPARE(db.value("select count(*) from T_Operator").toInt(), 1);
        // Neither dialog shows a message.
        QVERIFY(ui.messages.isEmpty());
    }

    void aboutDialog()
    {
        Session::current().companyName = "星光婚纱摄影";
        TFrmAbout about;
        // The about dialog uses the session's window title.
        QCOMPARE(about.windowTitle(), Session::windowTitle());
        QStringList texts;
        for (QLabel *l : about.findChildren<QLabel *>())
            texts << l->text();
        // One label names the company with its own prefix; others show the product name and the
        // version text.
        QVERIFY(texts.contains("使用单位:星光婚纱摄影"));
        QVERIFY(texts.contains(Session::productName()));
        QVERIFY(texts.contains(Session::versionText()));
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
