#pragma once

#include <QDate>
#include <QFrame>
#include <QList>

class LinkLabel;
class QGridLayout;
class QLabel;

// Today's numbers of the reminder panel, read from the database.
struct ReminderCounts
{
    int birthdays = 0, photoAnniversaries = 0, weddingAnniversaries = 0;
    int indoor = 0, outdoor = 0, pickUps = 0, bridalMakeups = 0;
    int smsSent = 0, smsWaiting = 0;

    static ReminderCounts read(const QDate &today);
};

// The reminder information panel under the main window's navigation bar
// ("信息"). Three lines: "共有 N 位顾客需要提醒" (the customers reminded by SMS
// in this run: the SMS window counts each message it queues), "已发送 N 位顾客
// 信息" and "还有 N 位顾客信息正在等待" (the SMS queue); ">" switches to the
// shooting view (today's indoor and outdoor shoots, "详细信息" with today's
// number of each reminder kind), "<" back.
//
// The numbers of the two views are read after the main window is on screen,
// one statement per turn of the event loop, so the panel never delays the
// start-up; the day's anniversaries, pick-ups and bridal make-up are read
// when "详细信息" is clicked.
class ReminderPanel : public QFrame
{
    Q_OBJECT
public:
    explicit ReminderPanel(QWidget *parent = nullptr);
    ~ReminderPanel() override;

    // The main window places the panel with this; nullptr when the panel is
    // switched off (the start-up bench measures the main window without it).
    static ReminderPanel *createForMainWindow(QWidget *parent);
    static void setShownAtStartup(bool shown);

    // The SMS window calls this for every message it queues: the first
    // counter of every panel goes up by n. It lives as long as the program.
    static void countQueuedMessages(int n = 1);
    static int queuedMessages();
    // The SMS link calls this when it records a result: every panel reads
    // the queue's two numbers ("已发送", "正在等待") again, so they follow the
    // queue as it drains.
    static void refreshQueueCounts();

    bool isShootingView() const { return m_shooting; }
    void showShootingView(bool shooting);
    // Reads today's numbers now (the panel otherwise does it after showing).
    void refresh(const QDate &today = QDate::currentDate());
    const ReminderCounts &counts() const { return m_counts; }
    // Reads the numbers only "详细信息" shows (clicking it does this first).
    void readDetails(const QDate &today = QDate::currentDate());
    // The text "详细信息" shows.
    QString detailsText() const;

    QLabel *firstCounter() const { return m_first; }
    QLabel *lineCaption(int line) const;  // lines 2 and 3: caption before the number
    QLabel *lineCounter(int line) const;
    QLabel *lineSuffix(int line) const;
    LinkLabel *backLink() const { return m_back; }
    LinkLabel *forwardLink() const { return m_forward; }
    LinkLabel *detailsLink() const { return m_details; }
    // Opens "今日自动提醒", the day's automatic reminders.
    LinkLabel *autoReminderLink() const { return m_autoList; }

signals:
    void refreshed();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Room for five digits in the numbers' column, in the font the numbers
    // are shown in: a growing count must not widen the panel, and with it
    // the main window's left column, as it runs.
    void reserveCounterWidth();
    void updateTexts();
    void readStep(int index, QDate today, ReminderCounts counts);

    QGridLayout *m_grid = nullptr; // the three lines: caption, number, suffix
    QLabel *m_first;
    QLabel *m_caption2, *m_counter2, *m_suffix2;
    QLabel *m_caption3, *m_counter3, *m_suffix3;
    LinkLabel *m_back, *m_forward, *m_details;
    LinkLabel *m_autoList;
    ReminderCounts m_counts;
    bool m_shooting = false;
    bool m_started = false;
};
