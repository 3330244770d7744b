#pragma once

#include "ReminderQueries.h"
#include "ReminderSetting.h"
#include "ReminderText.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

// What the reminder sender did for one person and occasion, kept in the
// ledger's Rmsn_State: queued, or why nobody was messaged.
namespace ReminderOutcome {
enum : int {
    Queued = 0,
    NoMobile = 1,      // neither 手机 nor 小灵通
    InvalidNumber = 2, // not a mobile number
    EmptyText = 3,     // the kind's 提醒内容 is empty
    BadText = 4,       // the text holds a placeholder the kind does not offer
    OptedOut = 5,      // the customer's 不接收短信
    TimePassed = 6,    // the appointment has already begun
    // Queued, then withdrawn just before it left (its queue row removed):
    Deleted = 7,       // the customer was deleted
    OptedOutLater = 8, // the customer ticked 不接收短信 after it was queued
    DateChanged = 9,   // the person is no longer due on that day (a date corrected)
    DatePassed = 10,   // the day it greets is over
    SharedPhone = 11,  // greeted in the message to the same number (a couple's one phone)
    NoStudioName = 12, // the text names {店名} and the studio has no name set
};
// The outcomes that withdrew a queued greeting.
bool isWithdrawn(int outcome);
// "已排队", "无手机号码", ...
QString text(int outcome);
} // namespace ReminderOutcome

// Where the sender's messages go: the SMS queue. `enqueue` writes one queued
// row and returns its Sn; it is called inside the sender's transaction, so
// the queue row and the ledger row are written together or not at all.
// `startSending` hands the queue on after a run queued something (the
// link's send timer: the companion program in mode 内网, the internet sender
// in mode 外网). The SMS subsystem sets them when it registers.
struct ReminderOutbox
{
    std::function<qint64(const QString &number, const QString &text)> enqueue;
    std::function<void()> startSending;
};

// One run of one reminder kind for one day: everyone the kind's list finds
// on the occasion day (today + 提前发送天数) gets one queued SMS, at most once
// per kind, person and occasion, whichever desk runs and however often.
//
// A day missed because no desk ran is caught up while its occasions are
// still ahead: the run covers the occasion days after the kind's last
// finished run up to today + days ahead, never a day before today.
//
// The run goes in steps (reading one day's people, writing one batch), so a
// window can run it between its events; each batch is one transaction that
// takes the ledger's lock, reads what is already recorded for its people,
// and writes the ledger rows with their queue rows. A run cut off anywhere
// leaves every batch before whole and nothing of the one it was in.
class ReminderRun
{
public:
    struct Counts
    {
        int queued = 0;
        int skipped = 0;
        int already = 0; // recorded as queued by an earlier run (this desk or another)
        QMap<int, int> reasons; // skip reason -> people
    };

    ReminderRun(ReminderQueries::Kind kind, const ReminderSetting &setting, const QDateTime &now);

    // Does the next step; false when the run has finished (its counts are
    // final, the run is recorded and logged). Throws DbError.
    bool step();
    void runToEnd();

    ReminderQueries::Kind kind() const { return m_kind; }
    // The day the run belongs to: the day it started, however long it runs.
    QDate runDay() const { return m_now.date(); }
    // The occasion days the run covers, first to last.
    QDate firstOccasion() const { return m_first; }
    QDate lastOccasion() const { return m_last; }
    const Counts &counts() const { return m_counts; }
    // The operation log's entry for the run.
    QString logText() const;

    // How many people a run for the occasion day `day` would message or
    // skip (each person once).
    static int peopleDue(ReminderQueries::Kind kind, const QDate &day);
    // A person to show the text with: the first one due on `day`, else the
    // studio's first customer, else a made-up one; the studio's name.
    static ReminderText::Values sample(ReminderQueries::Kind kind, const QDate &day);

    // People written per transaction.
    static int batchSize;
    // Tests: called inside a batch's transaction after each person is
    // written (the number written so far in this batch).
    static void setWriteHook(std::function<void(int)> hook);

private:
    struct Person
    {
        qint64 id = 0;
        QString name, sex, mobile, mobile1;
        bool optedOut = false;
        QDateTime occasion;
        int outcome = 0;
        QString number;          // where the message goes (normalised)
        std::vector<Person> sharing; // others due the same day at the same number
    };
    void readDay();
    void writeBatch();
    static QList<Person> groupOf(const Person &p); // the person and those sharing the number
    void finish();
    int outcomeFor(const Person &p, QString *number) const;

    ReminderQueries::Kind m_kind;
    ReminderSetting m_setting;
    QDateTime m_now;
    QDate m_first, m_last, m_day;
    QString m_textProblem;
    QString m_studio;
    QString m_desk;
    QList<Person> m_people; // of m_day, not yet written
    Counts m_counts;
    bool m_done = false;
};

// What the day's runs did, for the list "今日自动提醒": every person a run of
// that day recorded, queued or skipped, with the queue row's state.
namespace AutoReminderList {
struct Row
{
    int kind = 0;
    QString card, name, phone;
    QDate occasion;
    QDateTime time; // when the run recorded it
    int outcome = 0;
    QString smsState; // the queue row's State ("0", "1", "3"); empty when skipped
    QString resultText() const; // "已排队", "已发送", "发送失败", "跳过：无手机号码", ...
};
QList<Row> ofDay(const QDate &day);
} // namespace AutoReminderList

// The automatic reminders of a desk: for each kind whose 启用提醒 is on, once
// a day at or after its 提醒时间, a run of that kind. The runs go one step
// per turn of the event loop, so the window never waits for a whole run.
// A desk restarted the same day runs again: the ledger keeps it from
// messaging anyone twice, and it retries the people skipped earlier.
class ReminderSender : public QObject
{
    Q_OBJECT
public:
    explicit ReminderSender(QObject *parent = nullptr);
    ~ReminderSender() override;

    // The running program's sender, made after login by the main window.
    static ReminderSender *startForMainWindow(QObject *owner);
    static ReminderSender *instance();

    // The time the sender goes by (the clock of the machine unless a test
    // sets one; an empty function restores it).
    static void setClock(std::function<QDateTime()> clock);
    static QDateTime now();

    static void setOutbox(ReminderOutbox outbox);
    static const ReminderOutbox &outbox();

    // The studio's name for {店名}: the studio's setting (StudioSetting)
    // unless a test sets one here.
    static void setStudioName(const QString &name);
    static QString studioName();

    // Just before queued row `sn` leaves: when it is an automatic greeting
    // that no longer holds (the customer deleted, 不接收短信 ticked since,
    // no longer due on its day, its day over), the row is removed from the
    // queue and the ledger says why. Returns that reason's outcome, or 0
    // when the row may go (also for any row that is no greeting).
    static int withdrawIfStale(qint64 sn, const QDateTime &now);

    // Kinds whose run is due at `now` and that this sender has not run today.
    QList<ReminderQueries::Kind> dueKinds(const QDateTime &now) const;
    // Starts the due kinds' runs (one step per turn of the event loop).
    void check();
    bool isRunning() const { return bool(m_run) || !m_pending.isEmpty(); }
    // Runs every due kind to its end at once (a desk without a window, tests).
    QList<ReminderRun::Counts> runDueNow();

    QTimer *checkTimer() const { return m_check; }

signals:
    void runFinished(int kind, int queued, int skipped, int already);
    // Every due run of a check has ended.
    void idle();

private:
    void nextStep();

    QTimer *m_check;
    QTimer *m_step;
    QHash<int, QDate> m_ranOn;
    QList<ReminderQueries::Kind> m_pending;
    std::unique_ptr<ReminderRun> m_run;
};
