/*
 * Runs the "信息" panels, which show reminder counts and SMS-queue counts. Every live panel is kept
 * in a shared list: the constructor adds it and the destructor removes it. The static calls used
 * by the SMS side update the shared queued counter and read the two queue counts again for every
 * panel. After the first show, the start-up numbers are read one statement per event-loop turn by
 * readStep, which carries a ReminderCounts copy along and stores it at the end. The detail numbers
 * are read only when "详细信息" is clicked. A DbError never changes numbers already shown.
 */
#include "ReminderPanel.h"
#include "ServerLink.h"

#include "Database.h"
#include "DbError.h"
#include "LinkLabel.h"
#include "ReminderQueries.h"
#include "SystemMessage.h"
#include "WindowRegistry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>

using namespace ReminderQueries;

namespace {

// These function-local statics are created on first use, shared by all panels and kept until the
// program exits, so the count outlives any single panel.
int &queued()
{
    static int n = 0;
    return n;
}

// Defaults to true: createForMainWindow builds a panel unless setShownAtStartup(false) ran before
// it.
bool &shownAtStartup()
{
    static bool shown = true;
    return shown;
}

// Raw pointers, kept in step by the constructor and destructor, so any loop over this list meets
// only living panels.
QList<ReminderPanel *> &panels()
{
    static QList<ReminderPanel *> list;
    return list;
}

// Must match readOne's cases 0 to 8; ReminderCounts::read runs every step from 0 up to this.
constexpr int StepCount = 9;

// What the panel shows once the main window is up: today's indoor and
// outdoor shoots and the SMS queue. The day's anniversaries, pick-ups and
// bridal make-up are only in "详细信息" and are read when it is clicked.
constexpr int StartupSteps[] = {3, 4, 7, 8};
// Exactly the steps StartupSteps leaves out; together the two arrays cover all nine.
constexpr int DetailSteps[] = {0, 1, 2, 5, 6};

// One statement of the numbers; steps run one per turn of the event loop.
void readOne(int step, const QDate &today, ReminderCounts &c)
{
    Database &db = Database::con1();
    switch (step) {
    // today() and period(kind, d, d) both give a one-day condition; count() drops the trailing
    // order by and wraps the query in select count(*).
    case 0: c.birthdays = count(ReminderQueries::today(Birthday, today)); break;
    case 1: c.photoAnniversaries = count(ReminderQueries::today(PhotoAnniversary, today)); break;
    case 2: c.weddingAnniversaries = count(ReminderQueries::today(WeddingAnniversary, today)); break;
    case 3: c.indoor = count(period(Indoor, today, today)); break;
    case 4: c.outdoor = count(period(Outdoor, today, today)); break;
    case 5: c.pickUps = count(period(PickUp, today, today)); break;
    case 6: c.bridalMakeups = count(ReminderQueries::today(BridalMakeup, today)); break;
    // State '1' is counted as sent and '0' as waiting, the same values refreshQueueCounts reads.
    case 7: c.smsSent = db.value(QStringLiteral("select count(*) from sms where State='1'")).toInt(); break;
    case 8: c.smsWaiting = db.value(QStringLiteral("select count(*) from sms where State='0'")).toInt(); break;
    }
}

QLabel *small(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    return l;
}

} // namespace

// Runs all nine steps in order into a local copy; a DbError from any step propagates, so a caller
// assigning the result keeps its old counts.
ReminderCounts ReminderCounts::read(const QDate &today)
{
    ReminderCounts c;
    for (int step = 0; step < StepCount; ++step)
        readOne(step, today, c);
    return c;
}

ReminderPanel::ReminderPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("ReminderPanel"));
    setFrameShape(QFrame::StyledPanel);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 4);
    outer->setSpacing(3);
    auto *title = new QLabel(QStringLiteral("信息"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    outer->addWidget(title);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(2);
    grid->addWidget(small(QStringLiteral("共有"), this), 0, 0);
    // Starts from the shared queued() count, so a panel built later still shows messages queued
    // before it existed.
    m_first = small(QString::number(queued()), this);
    m_first->setObjectName(QStringLiteral("firstCounter"));
    grid->addWidget(m_first, 0, 1, Qt::AlignRight);
    grid->addWidget(small(QStringLiteral("位顾客需要提醒"), this), 0, 2);
    m_caption2 = small(QString(), this);
    m_counter2 = small(QStringLiteral("0"), this);
    m_suffix2 = small(QString(), this);
    m_caption3 = small(QString(), this);
    m_counter3 = small(QStringLiteral("0"), this);
    m_suffix3 = small(QString(), this);
    grid->addWidget(m_caption2, 1, 0);
    grid->addWidget(m_counter2, 1, 1, Qt::AlignRight);
    grid->addWidget(m_suffix2, 1, 2);
    grid->addWidget(m_caption3, 2, 0);
    grid->addWidget(m_counter3, 2, 1, Qt::AlignRight);
    grid->addWidget(m_suffix3, 2, 2);
    grid->setColumnStretch(2, 1);
    // The counters are made bold here, before reserveCounterWidth measures them, so the reserved
    // width fits the bold font.
    for (QLabel *n : {m_first, m_counter2, m_counter3}) {
        QFont nf = n->font();
        nf.setBold(true);
        n->setFont(nf);
        n->setStyleSheet(QStringLiteral("color: #c00000"));
    }
    // Must be set before reserveCounterWidth, which sets the column width on it; changeEvent skips
    // its work while this is still null.
    m_grid = grid;
    reserveCounterWidth();
    outer->addLayout(grid);

    auto *links = new QHBoxLayout;
    m_details = new LinkLabel(QStringLiteral("详细信息"), this);
    m_back = new LinkLabel(QStringLiteral("<"), this);
    m_forward = new LinkLabel(QStringLiteral(">"), this);
    links->addWidget(m_details);
    links->addStretch();
    links->addWidget(m_back);
    links->addWidget(m_forward);
    outer->addLayout(links);
    // What the automatic reminders did today.
    m_autoList = new LinkLabel(QStringLiteral("今日自动提醒"), this);
    m_autoList->setObjectName(QStringLiteral("autoReminderLink"));
    outer->addWidget(m_autoList);
    // window() makes the panel's top-level window the parent of the opened one.
    connect(m_autoList, &LinkLabel::clicked, this, [this] { WindowRegistry::open(QStringLiteral("今日自动提醒"), window()); });

    connect(m_back, &LinkLabel::clicked, this, [this] { showShootingView(false); });
    connect(m_forward, &LinkLabel::clicked, this, [this] { showShootingView(true); });
    // The five detail counts are read first, because the start-up read leaves them at their
    // earlier values, 0 in a fresh panel.
    connect(m_details, &LinkLabel::clicked, this, [this] {
        readDetails();
        ShowSystemMessage(detailsText());
    });
    // Once registered, countQueuedMessages and refreshQueueCounts reach this panel.
    panels() << this;
    updateTexts();
}

ReminderPanel::~ReminderPanel()
{
    panels().removeAll(this);
}

ReminderPanel *ReminderPanel::createForMainWindow(QWidget *parent)
{
    // Callers must accept nullptr when the panel is switched off.
    return shownAtStartup() ? new ReminderPanel(parent) : nullptr;
}

void ReminderPanel::setShownAtStartup(bool shown)
{
    shownAtStartup() = shown;
}

void ReminderPanel::countQueuedMessages(int n)
{
    // The count grows even with no panel alive, so later panels start from the full total.
    queued() += n;
    for (ReminderPanel *p : panels())
        p->m_first->setText(QString::number(queued()));
    // The queue grew: "还有 N ... 正在等待" is read again once the queuing is
    // done (one read for a whole batch).
    static bool pending = false;
    // pending merges a burst of calls into one refresh: ten queued messages before the loop runs
    // give one read. With no panels, nothing is scheduled.
    if (pending || panels().isEmpty())
        return;
    pending = true;
    // There is no context object, because the lambda touches only statics; refreshQueueCounts
    // checks for panels again when it runs.
    QTimer::singleShot(0, [] {
        pending = false;
        refreshQueueCounts();
    });
}

void ReminderPanel::refreshQueueCounts()
{
    if (panels().isEmpty())
        return;
    int sent = 0, waiting = 0;
    // Both numbers are read before any panel is touched, so a failure on the second query leaves
    // every panel unchanged.
    try {
        Database &db = Database::con1();
        sent = db.value(QStringLiteral("select count(*) from sms where State='1'")).toInt();
        waiting = db.value(QStringLiteral("select count(*) from sms where State='0'")).toInt();
    } catch (const DbError &) {
        return; // information only: the numbers stay as they were
    }
    // Only the two SMS fields are overwritten; each panel's other counts stay as they were read.
    for (ReminderPanel *p : panels()) {
        p->m_counts.smsSent = sent;
        p->m_counts.smsWaiting = waiting;
        p->updateTexts();
    }
}

int ReminderPanel::queuedMessages()
{
    return queued();
}

void ReminderPanel::showShootingView(bool shooting)
{
    m_shooting = shooting;
    updateTexts();
}

void ReminderPanel::updateTexts()
{
    if (m_shooting) {
        m_caption2->setText(QStringLiteral("内景拍摄"));
        m_counter2->setText(QString::number(m_counts.indoor));
        m_suffix2->setText(QStringLiteral(" 位"));
        m_caption3->setText(QStringLiteral("外景拍摄"));
        m_counter3->setText(QString::number(m_counts.outdoor));
        m_suffix3->setText(QStringLiteral("   位"));
    } else {
        m_caption2->setText(QStringLiteral("已发送"));
        m_counter2->setText(QString::number(m_counts.smsSent));
        m_suffix2->setText(QStringLiteral("位顾客信息"));
        m_caption3->setText(QStringLiteral("还有"));
        m_counter3->setText(QString::number(m_counts.smsWaiting));
        m_suffix3->setText(QStringLiteral("位顾客信息正在等待"));
    }
    // The details link shows only in the shooting view, next to the counts it belongs with.
    m_details->setVisible(m_shooting);
}

QString ReminderPanel::detailsText() const
{
    // For example, "生日提醒" with 3 gives "生日提醒 3 位"; the five lines are joined by newlines.
    const auto line = [](const QString &caption, int n) { return QStringLiteral("%1 %2 位").arg(caption).arg(n); };
    return QStringList{line(QStringLiteral("生日提醒"), m_counts.birthdays),
                       line(QStringLiteral("拍照周年提醒"), m_counts.photoAnniversaries),
                       line(QStringLiteral("结婚周年提醒"), m_counts.weddingAnniversaries),
                       line(QStringLiteral("取片提醒"), m_counts.pickUps),
                       line(QStringLiteral("新娘装提醒"), m_counts.bridalMakeups)}
        .join(QLatin1Char('\n'));
}

QLabel *ReminderPanel::lineCaption(int line) const
{
    // Any value other than 2, including out-of-range ones, gives the line-3 label.
    return line == 2 ? m_caption2 : m_caption3;
}

QLabel *ReminderPanel::lineCounter(int line) const
{
    return line == 2 ? m_counter2 : m_counter3;
}

QLabel *ReminderPanel::lineSuffix(int line) const
{
    return line == 2 ? m_suffix2 : m_suffix3;
}

void ReminderPanel::refresh(const QDate &today)
{
    try {
        // If read throws, the assignment never happens and all nine previous values remain, but
        // the texts are still updated and refreshed is still emitted.
        m_counts = ReminderCounts::read(today);
    } catch (const DbError &) {
        // The panel is information only: without a database it keeps its numbers.
    }
    updateTexts();
    emit refreshed();
}

void ReminderPanel::readDetails(const QDate &today)
{
    // Writes straight into m_counts, so if a later step throws, the counts read before it are kept
    // and the rest stay as they were.
    try {
        for (int step : DetailSteps)
            readOne(step, today, m_counts);
    } catch (const DbError &) {
        // Information only: the numbers stay as they were.
    }
}

void ReminderPanel::reserveCounterWidth()
{
    // Measured on the first counter itself, as it is styled.
    const QString shown = m_first->text();
    // Five zeros measured through the label's own sizeHint give the width of five digits in its
    // bold, styled font, which holds numbers up to 99999.
    m_first->setText(QStringLiteral("00000"));
    const int width = m_first->sizeHint().width();
    m_first->setText(shown);
    // Column 1 holds the three counters.
    m_grid->setColumnMinimumWidth(1, width);
}

void ReminderPanel::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (m_grid && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        reserveCounterWidth();
}

void ReminderPanel::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    reserveCounterWidth(); // polished by now: the font is the one shown
    // m_started limits the start-up read to the first show made while the database is open; a show
    // with the database closed leaves it for a later show.
    if (m_started || !Database::isOpen())
        return;
    m_started = true;
    // A zero timer puts the first read after this show has been handled. The date comes from
    // ServerLink::now(), and the copy starts from m_counts, so fields not read at start-up keep
    // their values.
    QTimer::singleShot(0, this, [this] { readStep(0, ServerLink::now().date(), m_counts); });
}

void ReminderPanel::readStep(int index, QDate today, ReminderCounts counts)
{
    // After the last start-up step the collected copy replaces m_counts at once, so the labels
    // change together rather than one by one.
    if (index >= int(std::size(StartupSteps))) {
        m_counts = counts;
        updateTexts();
        emit refreshed();
        return;
    }
    try {
        // Checked on each turn, because the database may close between steps; if it is closed, the
        // field stays as it was passed in.
        if (Database::isOpen())
            readOne(StartupSteps[index], today, counts);
    } catch (const DbError &) {
        // Information only: a failed number stays 0.
    }
    // this is the timer's context, so the chain stops if the panel is destroyed; counts travels by
    // value into the next step.
    QTimer::singleShot(0, this, [this, index, today, counts] { readStep(index + 1, today, counts); });
}
