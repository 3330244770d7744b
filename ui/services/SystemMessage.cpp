/*
 * Keeps one "系统消息" pop-up on screen at a time. SystemMessageSchedule holds the latest text and its
 * hide deadline on one steady millisecond clock, and SystemMessage drives a widget it builds on
 * first use. show() records the text and emits shown. Only under a QApplication does it also set
 * the label, restart the single-shot hide timer and slide the pop-up in, unless it is already up.
 * The timer slides the pop-up out, and it is hidden at the end only if no newer text is due by
 * then.
 */
#include "SystemMessage.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int SlideMs = 400;
constexpr int RightMargin = 18;

// One function-local clock, started on first use, so every time the schedule compares comes from
// the same monotonic counter.
qint64 tickNow()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

// A new text replaces the old one and moves the deadline, e.g. shown at 1200 it hides at 6200, and
// a second text at 3000 moves that to 8000.
void SystemMessageSchedule::show(const QString &text, qint64 nowMs)
{
    m_text = text;
    m_hideAt = nowMs + DisplayMs;
}

bool SystemMessageSchedule::isShowing(qint64 nowMs) const
{
    // -1 means nothing was ever shown; at exactly m_hideAt the message counts as gone.
    return m_hideAt >= 0 && nowMs < m_hideAt;
}

SystemMessage &SystemMessage::instance()
{
    static SystemMessage *message = new SystemMessage; // lives for the whole run
    return *message;
}

SystemMessage::SystemMessage() = default;

bool SystemMessage::isShowing() const
{
    return m_schedule.isShowing(tickNow());
}

void SystemMessage::ensurePopup()
{
    if (m_popup)
        return;
    // No parent and tool-tip flags keep the pop-up a separate top window that never takes focus
    // from the window staff are typing in.
    m_popup = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    m_popup->setObjectName(QStringLiteral("SystemMessagePopup"));
    m_popup->setAttribute(Qt::WA_ShowWithoutActivating);
    m_popup->setFocusPolicy(Qt::NoFocus);
    // slideIn and slideOut place the pop-up by this fixed width and height.
    m_popup->setFixedSize(220, 120);
    m_popup->setAutoFillBackground(true);
    QPalette pal = m_popup->palette();
    pal.setColor(QPalette::Window, QColor(0xEE, 0xF4, 0xFF));
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80)); // navy
    m_popup->setPalette(pal);
    // Its own colours under every interface style: a widget's own style sheet
    // wins over the application's.
    m_popup->setStyleSheet(QStringLiteral("QWidget#SystemMessagePopup { background-color: #EEF4FF; border: 1px solid #000080; }"
                                          "QLabel { color: #000080; background: transparent; border: none; }"));

    auto *layout = new QVBoxLayout(m_popup);
    auto *title = new QLabel(QStringLiteral("系统消息"), m_popup);
    QFont small = QApplication::font();
    small.setStyleHint(QFont::SansSerif);
    small.setPointSize(9);
    QFont bold = small;
    bold.setBold(true);
    title->setFont(bold);
    m_textLabel = new QLabel(m_popup);
    m_textLabel->setObjectName(QStringLiteral("SystemMessageText"));
    m_textLabel->setFont(small);
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(m_textLabel, 1);

    // Animates the widget's position, and is owned by the pop-up so both go together.
    m_animation = new QPropertyAnimation(m_popup, "pos", m_popup);
    m_animation->setDuration(SlideMs);
    m_hideTimer = new QTimer(m_popup);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setTimerType(Qt::PreciseTimer);
    // The pop-up as context ends the connection with the widget.
    QObject::connect(m_hideTimer, &QTimer::timeout, m_popup, [this] { slideOut(); });
}

void SystemMessage::show(const QString &text)
{
    const qint64 now = tickNow();
    // Read before the schedule is updated, since afterwards isShowing would always be true.
    const bool alreadyShowing = m_schedule.isShowing(now) && m_popup && m_popup->isVisible();
    m_schedule.show(text, now);
    // Emitted before the QApplication check, so listeners hear every text even where no widget can
    // be made.
    emit shown(text);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    ensurePopup();
    m_textLabel->setText(text);
    // The interval is DisplayMs; restarting it on each text gives the last text its full 5000 ms.
    m_hideTimer->start(int(m_schedule.hideAt() - now));
    // A text arriving while the pop-up is up only changes the label, with no new slide.
    if (!alreadyShowing)
        slideIn();
}

void SystemMessage::slideIn()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // right() is left + width - 1, hence the +1, e.g. a work area 0..1919 gives x = 1682 and
    // leaves exactly 18 pixels right of the pop-up.
    const int x = area.right() - RightMargin - m_popup->width() + 1;
    // Hidden sits just below the work area; shown puts its bottom edge flush, e.g. bottom 1039
    // gives y 1040 and 920.
    const QPoint hidden(x, area.bottom() + 1);
    const QPoint shown(x, area.bottom() + 1 - m_popup->height());
    m_animation->stop();
    // Drops the slide-out's hide handler so a slide-in that interrupts a slide-out is not hidden
    // when it finishes.
    QObject::disconnect(m_animation, &QPropertyAnimation::finished, nullptr, nullptr);
    m_popup->move(hidden);
    m_popup->show();
    m_animation->setStartValue(hidden);
    m_animation->setEndValue(shown);
    m_animation->start();
}

void SystemMessage::slideOut()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    m_animation->stop();
    // Starts from the current position, so an interrupted slide-in goes down from where it
    // stopped.
    m_animation->setStartValue(m_popup->pos());
    m_animation->setEndValue(QPoint(m_popup->x(), area.bottom() + 1));
    QObject::disconnect(m_animation, &QPropertyAnimation::finished, nullptr, nullptr);
    QObject::connect(m_animation, &QPropertyAnimation::finished, m_popup, [this] {
        // Hides only if no newer text has become due during the slide.
        if (!m_schedule.isShowing(tickNow()))
            m_popup->hide();
    });
    m_animation->start();
}

void ShowSystemMessage(const QString &text)
{
    SystemMessage::instance().show(text);
}
