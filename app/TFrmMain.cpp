/*
 * Builds and runs the main window. One QAction per MainCommand drives every navigation button and
 * link, so enabled state, tooltips and hints are kept in one place, and runCommand applies each
 * command's guard, log entry and action. The right side stacks the basic-data panel and a
 * workspace page, where the registered workspace widget lies over the logo. On first show,
 * start-up runs once from the event loop: card device, database check, lookup lists, login and
 * password prompts, then the delayed SMS start; a failed start emits loginCancelled. Closing runs
 * the exit steps once.
 */
#include "TFrmMain.h"
#include "BackupPage.h"

#include "DbError.h"
#include "ServerLink.h"
#include "LinkLabel.h"
#include "MarkPastEntriesFinished.h"
#include "OpenDialPad.h"
#include "OperationLog.h"
#include "LoginController.h"
#include "ReminderPanel.h"
#include "ReminderSender.h"
#include "Session.h"
#include "SettingsPages.h"
#include "StartupSequence.h"
#include "SystemMessage.h"
#include "TfrmLogin.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// Colour and font flags of a link, copied field by field into LinkLabel::Look; a default QColor()
// is passed on as it is.
struct LinkLook
{
    QColor color;
    bool bold;
    bool underline;
};

// The login sequence runs on the first show only when runStartupOnShow is true, so a caller can
// build the window without it.
TFrmMain::TFrmMain(bool runStartupOnShow, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                              | Qt::WindowCloseButtonHint),
      m_runStartupOnShow(runStartupOnShow)
{
    setObjectName(QStringLiteral("TFrmMain"));
    setWindowTitle(Session::windowTitle());
    // The size is fixed, and the window flags leave out the maximize button.
    setFixedSize(924, 702);

    // One action per command; the navigation items and links follow its enabled state.
    for (const MainCommand &c : MainCommands::all()) {
        // Separators are layout only and get no action.
        if (c.action == MainCommand::Action::Separator)
            continue;
        auto *a = new QAction(c.caption, this);
        // The object name is the command key, so the action can be found by key as well as through
        // m_actions.
        a->setObjectName(c.key);
        // Copied into a local so both lambdas capture their own string by value.
        const QString key = c.key;
        connect(a, &QAction::triggered, this, [this, key] { runCommand(key); });
        // The hint shows in its own place in the tips strip, never over the status panels.
        connect(a, &QAction::hovered, this, [this, key] { showHint(key); });
        m_actions.insert(c.key, a);
        // The start hint; setCommandHint replaces it later.
        m_hints.insert(c.key, c.hint);
    }
    // A command whose window is registered later (or removed) follows at once.
    WindowRegistry::onOpenersChanged(this, [this] { updateAvailability(); });
    // The customer workspace changes the navigation hints as its lists change.
    WindowRegistry::workspace().setCommandHint = [this](const QString &command, const QString &hint) {
        setCommandHint(command, hint);
    };

    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildBanner());
    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    // The navigation takes the free height; the reminder host below keeps its own height.
    left->addWidget(buildNavigation(), 1);
    m_reminderHost = new QWidget(central);
    m_reminderHost->setObjectName(QStringLiteral("ReminderPanelHost"));
    // The layout is parented to the host, so m_reminderHost->layout() returns it. When the factory
    // gives no panel, the host stays empty.
    new QVBoxLayout(m_reminderHost);
    m_reminderHost->layout()->setContentsMargins(0, 0, 0, 0);
    if (QWidget *panel = ReminderPanel::createForMainWindow(m_reminderHost))
        m_reminderHost->layout()->addWidget(panel);
    left->addWidget(m_reminderHost);
    body->addLayout(left, 0);

    auto *right = new QVBoxLayout;
    right->addWidget(buildTips());
    m_right = new QStackedWidget(central);
    // The stack holds the basic panel and then the workspace page; isWorkspaceShown compares
    // against the workspace page.
    m_basicPanel = buildBasicPanel();
    m_right->addWidget(m_basicPanel);
    m_workspacePage = new QWidget(m_right);
    // The logo lies behind the workspace, in the same place: it shows where
    // no dock covers it (the workspace paints no background of its own).
    m_workspaceLayout = new QGridLayout(m_workspacePage);
    m_workspaceLayout->setContentsMargins(0, 0, 0, 0);
    m_logo = new QLabel(m_workspacePage);
    m_logo->setObjectName(QStringLiteral("Logo"));
    m_logo->setAlignment(Qt::AlignCenter);
    // The logo and the workspace share cell (0,0), and ensureWorkspace raises the workspace above
    // the logo.
    m_workspaceLayout->addWidget(m_logo, 0, 0);
    m_right->addWidget(m_workspacePage);
    // The window opens on the basic panel until a command shows the workspace.
    m_right->setCurrentWidget(m_basicPanel);
    right->addWidget(m_right, 1);
    body->addLayout(right, 1);
    outer->addLayout(body, 1);
    setCentralWidget(central);
    // Runs once every button and link exists. Each of them follows its action through
    // setDefaultAction or the changed connection made in linkFor.
    updateAvailability();

    // Status bar: product, "操作员", operator, clock, company.
    const int widths[] = {300, 60, 100, 180, 200};
    for (int i = 0; i < 5; ++i) {
        auto *l = new QLabel(statusBar());
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // The clock panel grows to its text where the font is wider than the
        // panel's nominal width (CJK fonts on Linux), so the seconds show.
        const int needed = i == 3 ? l->fontMetrics().horizontalAdvance(clockText(QDateTime::currentDateTime())) + 12 : 0;
        // Only panel 3 gets a measured width: the text's advance plus 12. A clock text of 190
        // pixels gives 202, which wins over the nominal 180. The other panels keep exactly their
        // nominal widths.
        l->setFixedWidth(qMax(widths[i], needed));
        statusBar()->addWidget(l);
        m_panels << l;
    }
    // What was just done (an order saved, money taken, SMS queued), for a few seconds.
    auto *notice = new QLabel(statusBar());
    notice->setObjectName(QStringLiteral("NoticePanel"));
    notice->setStyleSheet(QStringLiteral("color: #006400;"));
    // Stretch factor 1: the notice panel takes whatever width the fixed panels leave.
    statusBar()->addWidget(notice, 1);
    // While the server connection is lost: that the desk is reconnecting, until it is back.
    auto *link = new QLabel(statusBar());
    link->setObjectName(QStringLiteral("ServerLinkPanel"));
    link->setStyleSheet(QStringLiteral("color: #c00000;"));
    link->setVisible(false);
    statusBar()->addWidget(link);
    connect(&ServerLink::instance(), &ServerLink::statusChanged, link, [link](const QString &text) {
        link->setText(text);
        // An empty status text hides the panel again, so it shows only while the link is down.
        link->setVisible(!text.isEmpty());
    });
    connect(&ServerLink::instance(), &ServerLink::restored, this, [] {
        UiServices::instance().notice(nullptr, QStringLiteral("已重新连接数据库服务器"));
    });
    // These texts are set again in runStartup and runLogin, because the session's product,
    // operator and company can change by then.
    m_panels[0]->setText(Session::productName());
    m_panels[1]->setText(QStringLiteral("操作员"));
    m_panels[2]->setText(Session::current().operatorName);
    m_panels[4]->setText(Session::current().companyName);
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &TFrmMain::updateClock);
    m_clock->start();
    // One direct call, so the clock shows before the first tick a second later.
    updateClock();

    // Started only after a successful login, and stopped on its first timeout, 2 seconds later.
    m_startupTimer = new QTimer(this);
    m_startupTimer->setInterval(2000);
    connect(m_startupTimer, &QTimer::timeout, this, [this] {
        // Stopped before its work, so the tick runs only once.
        m_startupTimer->stop();
        StartupSequence::startupTimerTick();
        // The reminder settings' automatic SMS, once the send mode is known.
        ReminderSender::startForMainWindow(this);
    });

    // Centres the window on the primary screen's available area. With no screen, it keeps its
    // default position.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

TFrmMain::~TFrmMain()
{
    // Clears the callback so the workspace never calls into a destroyed window.
    WindowRegistry::workspace().setCommandHint = nullptr;
}

QWidget *TFrmMain::buildBanner()
{
    auto *banner = new QFrame(this);
    banner->setObjectName(QStringLiteral("Banner"));
    banner->setFixedHeight(64);
    auto *l = new QHBoxLayout(banner);
    auto *title = new QLabel(Session::productName(), banner);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    l->addWidget(title);
    l->addStretch();
    const LinkLook bold{QColor(), true, false};
    // Links are made by command key. A key with no action gives a link that is shown but does
    // nothing.
    l->addWidget(linkFor(QStringLiteral("设置"), QStringLiteral("设置(S)"), bold));
    l->addWidget(linkFor(QStringLiteral("联系我们"), QStringLiteral("联系我们"), bold));
    return banner;
}

QWidget *TFrmMain::buildNavigation()
{
    auto *box = new QToolBox(this);
    box->setObjectName(QStringLiteral("NavigationBar"));
    // The left column is as wide as its widest fixed part (the reminder
    // panel keeps room for its counters), at least 190; the bar fills it.
    box->setMinimumWidth(190);
    // The Ignored horizontal policy makes the bar take the column's width instead of its contents'
    // size hint.
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Only these four groups become navigation pages. The 基础资料 and 状 态 commands appear as links on
    // the basic panel, and the banner and tips links are made by key.
    for (const QString &group : {QStringLiteral("业务处理"), QStringLiteral("业绩分析"), QStringLiteral("数据统计"),
                                 QStringLiteral("客户提醒")}) {
        auto *page = new QWidget(box);
        auto *l = new QVBoxLayout(page);
        l->setSpacing(2);
        for (const MainCommand &c : MainCommands::group(group)) {
            if (c.action == MainCommand::Action::Separator) {
                auto *line = new QFrame(page);
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Sunken);
                l->addWidget(line);
                continue;
            }
            auto *b = new QToolButton(page);
            // The button shows the action's text, enabled state and tooltip, and triggers the
            // action on click.
            b->setDefaultAction(m_actions.value(c.key));
            // The commandKey property and the event filter let entering a disabled button, which
            // sends no hovered signal, still show why it is disabled.
            b->setProperty("commandKey", c.key);
            b->installEventFilter(this);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setAutoRaise(true);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            l->addWidget(b);
        }
        l->addStretch();
        box->addItem(page, group);
    }
    return box;
}

LinkLabel *TFrmMain::linkFor(const QString &key, const QString &caption, const LinkLook &look)
{
    auto *link = new LinkLabel(caption, LinkLabel::Look{look.color, look.bold, look.underline}, this);
    link->setObjectName(QStringLiteral("link_") + key);
    QAction *a = m_actions.value(key);
    // With no action for the key, the link is returned unwired.
    if (a) {
        link->setProperty("commandKey", key);
        link->installEventFilter(this);
        link->setEnabled(a->isEnabled());
        link->setToolTip(a->toolTip());
        connect(link, &LinkLabel::clicked, a, &QAction::trigger);
        // The lines above give the link its first state; this connection keeps it in step whenever
        // updateAvailability changes the action.
        connect(a, &QAction::changed, link, [link, a] { link->setEnabled(a->isEnabled()); link->setToolTip(a->toolTip()); });
    }
    return link;
}

QWidget *TFrmMain::buildBasicPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("BasicDataPanel"));
    auto *l = new QVBoxLayout(panel);
    auto *heading = new QLabel(QStringLiteral("业务处理"), panel);
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPointSize(hf.pointSize() + 4);
    heading->setFont(hf);
    l->addWidget(heading);
    l->addWidget(new QLabel(QStringLiteral("***使用软件前***"), panel));
    auto *sentence = new QLabel(QStringLiteral("请根据自身影楼情况维护以下基础资料,这样会使您在以后得使用中得心应手"), panel);
    sentence->setWordWrap(true);
    l->addWidget(sentence);
    auto *links = new QGridLayout;
    const LinkLook boldUnderlined{QColor(), true, true};
    int i = 0;
    for (const MainCommand &c : MainCommands::group(QStringLiteral("基础资料"))) {
        // Two links per row: the fifth link (i = 4) lands in row 2, column 0.
        links->addWidget(linkFor(c.key, c.caption, boldUnderlined), i / 2, i % 2);
        ++i;
    }
    l->addLayout(links);
    l->addWidget(linkFor(QStringLiteral("product"), Session::productName(), LinkLook{QColor(), true, false}));
    auto *status = new QGroupBox(QStringLiteral("状 态"), panel);
    auto *sl = new QVBoxLayout(status);
    for (const MainCommand &c : MainCommands::group(QStringLiteral("状 态")))
        sl->addWidget(linkFor(c.key, c.caption, LinkLook{QColor(), true, false}));
    l->addWidget(status);
    l->addStretch();
    return panel;
}

QWidget *TFrmMain::buildTips()
{
    auto *tips = new QFrame(this);
    tips->setObjectName(QStringLiteral("TipsStrip"));
    auto *l = new QHBoxLayout(tips);
    l->setContentsMargins(4, 2, 4, 2);
    l->addWidget(new QLabel(QStringLiteral("友情提示:"), tips));
    const LinkLook redBold{Qt::red, true, false};
    l->addWidget(linkFor(QStringLiteral("员工考勤"), QStringLiteral("员工考勤"), redBold));
    l->addWidget(linkFor(QStringLiteral("基础资料设定"), QStringLiteral("基础资料设定"), redBold));
    l->addStretch();
    m_hintLabel = new QLabel(tips);
    m_hintLabel->setObjectName(QStringLiteral("CommandHint"));
    // The style's own text colour, so it reads under every style.
    l->addWidget(m_hintLabel);
    return tips;
}

void TFrmMain::setCommandHint(const QString &key, const QString &hint)
{
    // Keys without an action are ignored, so the workspace cannot add hints for commands this
    // window lacks.
    if (!m_actions.contains(key))
        return;
    m_hints.insert(key, hint);
    // Refreshes every tooltip, not just this key's, since tooltips are derived from m_hints and
    // availability together.
    updateAvailability();
}

QString TFrmMain::unavailableText(const QString &caption)
{
    return QStringLiteral("“%1”的窗口尚未安装在本程序中，暂时不能使用").arg(caption);
}

QString TFrmMain::commandTip(const QString &key) const
{
    const MainCommand *c = MainCommands::find(key);
    // An unavailable command shows why instead of its hint: its caption inside the 尚未安装 text. Keys
    // with no command fall back to m_hints, which is empty when none was stored.
    if (c && !MainCommands::isAvailable(*c))
        return unavailableText(c->caption);
    return m_hints.value(key);
}

void TFrmMain::updateAvailability()
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const MainCommand *c = MainCommands::find(it.key());
        // Actions whose key has no command keep their current state.
        if (!c)
            continue;
        it.value()->setEnabled(MainCommands::isAvailable(*c));
        it.value()->setToolTip(commandTip(it.key()));
    }
}

void TFrmMain::showHint(const QString &key)
{
    if (m_hintLabel)
        m_hintLabel->setText(commandTip(key));
}

void TFrmMain::clearHint()
{
    if (m_hintLabel)
        m_hintLabel->clear();
}

bool TFrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving an item or link takes its hint away; entering a disabled one
    // (which sends no hover) says why it is disabled.
    if (event->type() == QEvent::Leave)
        clearHint();
    else if (event->type() == QEvent::Enter) {
        const QString key = watched->property("commandKey").toString();
        // Widgets without a commandKey property leave the hint as it is.
        if (!key.isEmpty())
            showHint(key);
    }
    // The event is never consumed here; the base class decides.
    return QMainWindow::eventFilter(watched, event);
}

bool TFrmMain::isWorkspaceShown() const
{
    return m_right->currentWidget() == m_workspacePage;
}

void TFrmMain::updateClock()
{
    m_panels[3]->setText(clockText(QDateTime::currentDateTime()));
}

bool TFrmMain::guardPasses() const
{
    // When the customer dock is not open, the user gets the guard message and the command stops.
    if (WindowRegistry::workspace().customerDockOpen)
        return true;
    ShowSystemMessage(MainCommands::guardMessage());
    return false;
}

void TFrmMain::ensureWorkspace()
{
    // Built at most once and reused afterwards. With no registered factory, or a factory that
    // returns null, the page shows only the logo and the next call tries again.
    if (m_workspace)
        return;
    const auto factory = WindowRegistry::workspaceFactory();
    if (!factory)
        return;
    m_workspace = factory(this);
    if (m_workspace) {
        // No background fill, so the logo behind shows where the workspace leaves room.
        m_workspace->setAutoFillBackground(false);
        m_workspaceLayout->addWidget(m_workspace, 0, 0);
        m_workspace->raise();
    }
}

void TFrmMain::showWorkspace()
{
    ensureWorkspace();
    // The workspace is built before the switch, so the page shown already holds it when one is
    // registered.
    m_right->setCurrentWidget(m_workspacePage);
}

void TFrmMain::showBasicPanel()
{
    m_right->setCurrentWidget(m_basicPanel);
}

void TFrmMain::showAbout()
{
    TFrmAbout about(this);
    about.exec();
}

void TFrmMain::runCommand(const QString &key)
{
    const MainCommand *c = MainCommands::find(key);
    // Any key may arrive here. An unknown or unavailable command does nothing and writes no log
    // entry.
    if (!c || !MainCommands::isAvailable(*c))
        return;
    // AfterLog writes the entry even when the guard then fails. BeforeLog writes nothing when the
    // guard fails. None only logs.
    switch (c->guard) {
    case MainCommand::Guard::None:
        if (!c->log.isEmpty())
            OperationLog::write(c->log);
        break;
    case MainCommand::Guard::AfterLog:
        if (!c->log.isEmpty())
            OperationLog::write(c->log);
        if (!guardPasses())
            return;
        break;
    case MainCommand::Guard::BeforeLog:
        if (!guardPasses())
            return;
        if (!c->log.isEmpty())
            OperationLog::write(c->log);
        break;
    }

    // A database error from any action is shown and ends the command; a log entry already written
    // stays.
    try {
        switch (c->action) {
        case MainCommand::Action::Open:
            WindowRegistry::open(c->key, this);
            break;
        case MainCommand::Action::Workspace:
            showWorkspace();
            // The workspace subsystem opens its lists and shows its dock site.
            WindowRegistry::open(c->key, this);
            break;
        case MainCommand::Action::MarkFinishedSideDock:
            // Runs before the workspace is shown, then falls through to the SideDock steps.
            MarkPastEntriesFinished();
            [[fallthrough]];
        case MainCommand::Action::SideDock:
            showWorkspace();
            WindowRegistry::open(c->key, this);
            break;
        case MainCommand::Action::BasicPanel:
            showBasicPanel();
            break;
        case MainCommand::Action::About:
            showAbout();
            break;
        case MainCommand::Action::CardDeviceStatus:
            ShowSystemMessage(QStringLiteral("您没有安装读卡器！"));
            break;
        case MainCommand::Action::Separator:
            break;
        }
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TFrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // m_startupDone makes this run only on the first show; later shows, such as after minimising,
    // do nothing.
    if (m_runStartupOnShow && !m_startupDone) {
        m_startupDone = true;
        // Deferred by a zero timer so the window finishes showing before the modal dialogs open.
        QTimer::singleShot(0, this, [this] {
            if (!runStartup()) {
                // Set before loginCancelled, so closeEvent skips the exit steps and their log
                // entry when the window then closes.
                m_terminating = true;
                emit loginCancelled();
            }
        });
    }
}

bool TFrmMain::runStartup()
{
    // Order: card device, basic panel and logo, titles, database check, lookup lists, then login.
    // A database problem or a lookup failure is reported but does not stop the login.
    StartupSequence::openCardDevice(this);
    showBasicPanel();
    QPixmap logo;
    // logo.jpg is loaded relative to the current directory; when it is missing, the logo label
    // stays empty.
    if (logo.load(QStringLiteral("logo.jpg")))
        m_logo->setPixmap(logo);
    setWindowTitle(Session::windowTitle());
    m_panels[0]->setText(Session::productName());
    m_panels[4]->setText(Session::current().companyName);
    // A read-only or damaged database is said once, here, not at every save.
    const QString problem = StartupSequence::databaseProblem();
    if (!problem.isEmpty())
        UiServices::instance().error(this, UiServices::databaseErrorText(problem));
    try {
        StartupSequence::loadLookupLists();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    if (!runLogin()) {
        // A cancelled login only closes the SMS platform's window; no exit entry is logged.
        StartupSequence::cancelSteps();
        return false;
    }
    // The SMS timer and the backup status start only after a successful login.
    m_startupTimer->start();
    attachBackupStatus(statusBar());
    return true;
}

bool TFrmMain::runLogin()
{
    try {
        // With no operator at all, the first one is created before the login, and cancelling that
        // dialog cancels start-up.
        if (StartupSequence::needsFirstOperator()) {
            TFrmFirstOperator first(this);
            if (first.exec() != QDialog::Accepted)
                return false;
            StartupSequence::loadLookupLists(); // the new employee's name
        }
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        // A database error here ends start-up as a cancel would.
        return false;
    }
    TfrmLogin login(this);
    if (login.exec() != QDialog::Accepted)
        return false;
    m_panels[0]->setText(Session::productName());
    m_panels[2]->setText(Session::current().operatorName);
    // Every recorded time is the server's: a desk whose own clock is far off is told.
    if (const QString clock = ServerLink::clockWarning(); !clock.isEmpty())
        UiServices::instance().information(this, clock, UiServices::captionInfo());
    // In the built-in case, anything but an accepted dialog cancels start-up, and the
    // empty-password check below is skipped.
    if (login.mustChangePassword()) {
        // The built-in password is public: nobody works with it.
        TFrmChoosePassword choose(TFrmChoosePassword::Reason::BuiltInPassword, this);
        if (choose.exec() != QDialog::Accepted)
            return false;
        return true;
    }
    try {
        // The dialog's result is ignored: both 以后再说 and a change go on to the main window. A
        // DbError is reported, and start-up still continues.
        if (LoginController().hasEmptyPassword(Session::current().operatorId)) {
            TFrmChoosePassword choose(this);
            choose.exec();
        }
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    return true;
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    // The exit steps run at most once, and not at all after a cancelled start, which sets the flag
    // first.
    if (!m_terminating) {
        m_terminating = true;
        StartupSequence::exitSteps();
    }
    event->accept();
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------

QStringList TFrmAbout::telephoneNumbers()
{
    return {QStringLiteral("0571-86501234"), QStringLiteral("13957101234")};
}

QString TFrmAbout::webAddress()
{
    return QStringLiteral("https://www.lumenta.cn");
}

TFrmAbout::TFrmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmAbout"));
    setWindowTitle(Session::windowTitle());
    auto *l = new QVBoxLayout(this);
    auto *header = new QLabel(Session::windowTitle(), this);
    QFont f = header->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    header->setFont(f);
    l->addWidget(header);
    l->addWidget(new QLabel(QStringLiteral("使用单位:") + Session::current().companyName, this));
    l->addWidget(new QLabel(Session::productName(), this));
    l->addWidget(new QLabel(Session::versionText(), this));
    l->addWidget(new QLabel(QStringLiteral("技术支持电话:"), this));
    for (const QString &phone : telephoneNumbers()) {
        auto *link = new LinkLabel(phone, LinkLabel::Look{QColor(), true, false}, this);
        link->setObjectName(QStringLiteral("phone_") + phone);
        // Phone links are enabled only where a dial pad is present; a click opens it with that
        // number.
        link->setEnabled(DialPad::hasDialPad());
        connect(link, &LinkLabel::clicked, this, [this, phone] { OpenDialPad(this, phone); });
        l->addWidget(link);
    }
    auto *web = new LinkLabel(webAddress(), LinkLabel::Look{QColor(), true, true}, this);
    // Opens the address with the desktop's default handler.
    connect(web, &LinkLabel::clicked, this, [] { QDesktopServices::openUrl(QUrl(webAddress())); });
    l->addWidget(web);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    // 关闭 accepts the dialog, so exec() returns to the caller.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    l->addWidget(close, 0, Qt::AlignRight);
}
