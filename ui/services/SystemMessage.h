#pragma once

#include <QObject>
#include <QString>

class QWidget;
class QLabel;
class QPropertyAnimation;
class QTimer;

// The rule of the "系统消息" pop-up, apart from the screen: one message at a
// time; a new text replaces the one showing and restarts its display time.
// Times are milliseconds of a steady tick counter.
class SystemMessageSchedule
{
public:
    static constexpr qint64 DisplayMs = 5000;

    void show(const QString &text, qint64 nowMs);
    bool isShowing(qint64 nowMs) const;
    qint64 hideAt() const { return m_hideAt; }
    const QString &text() const { return m_text; }

private:
    QString m_text;
    qint64 m_hideAt = -1;
};

// ShowSystemMessage: a borderless pop-up at the bottom right of the screen's
// work area, titled "系统消息", that slides up into view, stays on top without
// taking the keyboard focus and slides down out of view 5000 ms after the
// last text was shown. The caller does not wait for it.
class SystemMessage : public QObject
{
    Q_OBJECT
public:
    static SystemMessage &instance();

    void show(const QString &text);
    QString currentText() const { return m_schedule.text(); }
    bool isShowing() const;
    QWidget *popup() const { return m_popup; }

signals:
    // Every text shown, in order (tests and the status of the pop-up listen here).
    void shown(const QString &text);

private:
    SystemMessage();
    void ensurePopup();
    void slideIn();
    void slideOut();

    SystemMessageSchedule m_schedule;
    QWidget *m_popup = nullptr;
    QLabel *m_textLabel = nullptr;
    QPropertyAnimation *m_animation = nullptr;
    QTimer *m_hideTimer = nullptr;
};

// The main-window service other windows call.
void ShowSystemMessage(const QString &text);
