/*
 * Implements the typed date, date-time and time boxes. Text in the line edit is read by parse when
 * editing finishes (commitTyped). A readable value goes through setDateTime, which normalizes it,
 * rewrites the text through showValue and emits the change signals. Unreadable text stays, marked
 * red through markRefused and EnterKey::stays, while a warning is shown and the old value is kept.
 * The calendar popup is built on first use and sends picked dates down the same setDateTime path,
 * after any modified typed text has been committed. TimeBox follows the same commit-or-refuse
 * pattern on its own line edit, but it is never blank: empty text means 00:00.
 */
#include "DateBox.h"

#include "DateText.h"
#include "EnterKey.h"
#include "UiServices.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Gives a valid result only when QDate and QTime both accept the parts, so 2026-02-30 or 25:00
// come back invalid; years below 1000 are refused too, so a typed 0999-01-01 reads as Invalid.
QDateTime makeDateTime(int y, int m, int d, int hh, int mm, int ss)
{
    const QDate date(y, m, d);
    const QTime time(hh, mm, ss);
    if (!date.isValid() || !time.isValid() || y < 1000)
        return {};
    return QDateTime(date, time);
}

} // namespace

// Tries the all-digit form first, then the separated one. For example, "2012年5月3日 9:05" matches
// the separated pattern with captures 4 and 5 set, giving 2012-05-03 09:05:00.
TypedDateBox::Parse TypedDateBox::parse(const QString &typed, bool withTime, QDateTime *out)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return Parse::Blank;

    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    bool hasTime = false;

    // All digits: 20120503, and with a time 201205031430 or 20120503143005.
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:(\\d{2})(\\d{2})(\\d{2})?)?$"));
    // Separated: 2012-5-3, 2012/05/03, 2012.5.3, 2012年5月3日, then a time 9:05 or 09:05:30.
    static const QRegularExpression separated(QStringLiteral(
        "^(\\d{4})\\s*(?:[-/.]\\s*(\\d{1,2})\\s*[-/.]\\s*(\\d{1,2})|年\\s*(\\d{1,2})\\s*月\\s*(\\d{1,2})\\s*日?)"
        "(?:(?:\\s+|T|(?<=日)\\s*)(\\d{1,2})\\s*[:：]\\s*(\\d{1,2})(?:\\s*[:：]\\s*(\\d{1,2}))?)?$"));

    // Example: "201205031430" gives y 2012, m 5, d 3, hh 14, mm 30, and ss 0 because capture 6 is
    // absent. A ten-digit "2012050314" fails here, since the minutes are required once an hour is
    // given, and it fails the separated form too.
    QRegularExpressionMatch match = compact.match(text);
    if (match.hasMatch()) {
        y = match.captured(1).toInt();
        m = match.captured(2).toInt();
        d = match.captured(3).toInt();
        if (match.hasCaptured(4)) {
            hasTime = true;
            hh = match.captured(4).toInt();
            mm = match.captured(5).toInt();
            ss = match.hasCaptured(6) ? match.captured(6).toInt() : 0;
        }
    } else {
        match = separated.match(text);
        if (!match.hasMatch())
            return Parse::Invalid;
        y = match.captured(1).toInt();
        // Captures 4 and 5 exist only when the 年/月 branch of the alternation matched; otherwise
        // captures 2 and 3 hold the month and day.
        const bool chinese = match.hasCaptured(4);
        m = match.captured(chinese ? 4 : 2).toInt();
        d = match.captured(chinese ? 5 : 3).toInt();
        if (match.hasCaptured(6)) {
            hasTime = true;
            hh = match.captured(6).toInt();
            mm = match.captured(7).toInt();
            ss = match.hasCaptured(8) ? match.captured(8).toInt() : 0;
        }
    }
    // A time typed into a date-only box is refused, not dropped, so "2012-05-03 14:30" in a
    // DateBox reads as Invalid.
    if (hasTime && !withTime)
        return Parse::Invalid;
    const QDateTime value = makeDateTime(y, m, d, hh, mm, ss);
    if (!value.isValid())
        return Parse::Invalid;
    // The out pointer may be null when the caller only checks the text; setValue relies on the
    // value being written into its dt.
    if (out)
        *out = value;
    return Parse::Valid;
}

// The focus proxy makes focus given to the box land in the line edit. The button takes no focus,
// so Tab goes from the edit straight to the next widget.
TypedDateBox::TypedDateBox(bool withTime, QWidget *parent)
    : QWidget(parent), m_withTime(withTime), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);

    m_edit->setPlaceholderText(withTime ? QStringLiteral("年-月-日 时:分") : QStringLiteral("年-月-日"));
    m_edit->setToolTip(withTime ? QStringLiteral("输入日期和时间，例如 2012-05-03 14:30；可以留空")
                                : QStringLiteral("输入日期，例如 2012-05-03、2012-5-3、2012/05/03 或 20120503；可以留空"));
    // The minimum width fits the widest default text for the box's kind, plus 16 pixels for the
    // frame.
    const int digits = m_edit->fontMetrics().horizontalAdvance(withTime ? QStringLiteral("0000-00-00 00:00:00")
                                                                        : QStringLiteral("0000-00-00"));
    m_edit->setMinimumWidth(digits + 16);

    m_button->setArrowType(Qt::DownArrow);
    m_button->setToolTip(QStringLiteral("选择日期"));
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);

    // editingFinished fires both on Enter and on losing focus, so both paths commit the text.
    connect(m_edit, &QLineEdit::editingFinished, this, [this] { commitTyped(); });
    connect(m_button, &QToolButton::clicked, this, &TypedDateBox::showCalendar);
    m_edit->installEventFilter(this);
}

void TypedDateBox::setDisplayFormat(const QString &format)
{
    m_displayFormat = format;
    showValue();
}

// A display format set by the caller always wins. Otherwise seconds are shown only when they are
// non-zero: 14:30:05 uses "HH:mm:ss", while 14:30:00 uses "HH:mm".
QString TypedDateBox::format() const
{
    if (!m_displayFormat.isEmpty())
        return m_displayFormat;
    if (!m_withTime)
        return QStringLiteral("yyyy-MM-dd");
    return m_value.time().second() ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm");
}

// Clearing the modified flag makes showCalendar's isModified check see only text typed after this
// point; the refused mark goes because the text now matches the value again.
void TypedDateBox::showValue()
{
    m_edit->setText(m_value.isValid() ? m_value.toString(format()) : QString());
    m_edit->setModified(false);
    markRefused(false);
}

// The property is also what isRefused reads; returning early skips restyling when the state does
// not change.
void TypedDateBox::markRefused(bool refused)
{
    if (m_edit->property("refused").toBool() == refused)
        return;
    m_edit->setProperty("refused", refused);
    m_edit->setStyleSheet(refused ? QStringLiteral("QLineEdit { background-color: #ffe4e4; border: 1px solid #d40000; }")
                                  : QString());
    // Enter leaves the caret on the text to correct.
    EnterKey::stays(m_edit, refused);
}

QVariant TypedDateBox::value() const
{
    if (!m_value.isValid())
        return {};
    // A DateBox hands out a QDate, so callers get the date type without a midnight time attached.
    return m_withTime ? QVariant(m_value) : QVariant(m_value.date());
}

void TypedDateBox::setValue(const QVariant &value)
{
    // What the database gives (a date, a date-time, text in the fixed forms),
    // or text in any form staff may type.
    QDateTime dt = DateText::toDateTime(value);
    // DateText::toDateTime is tried first. Only a string it cannot read is passed to parse, with
    // times allowed; any other unreadable variant blanks the box. A time parsed this way for a
    // DateBox is dropped later in setDateTime.
    if (!dt.isValid() && value.metaType().id() == QMetaType::QString && parse(value.toString(), true, &dt) != Parse::Valid)
        dt = QDateTime();
    setDateTime(dt);
}

void TypedDateBox::setDateTime(const QDateTime &value)
{
    // Date-only boxes store midnight, so two values on the same day compare equal and emit no
    // change.
    QDateTime v = value.isValid() ? value : QDateTime();
    if (v.isValid() && !m_withTime)
        v = QDateTime(v.date(), QTime(0, 0));
    const bool changed = v != m_value || v.isValid() != m_value.isValid();
    m_value = v;
    // showValue runs even when nothing changed, so refused or reformatted text is replaced by the
    // value the box holds.
    showValue();
    if (changed) {
        emit valueChanged();
        // Besides valueChanged, emits the typed signal of whichever of the two shown subclasses
        // this object is.
        if (auto *box = qobject_cast<DateBox *>(this))
            emit box->dateChanged(v.date());
        else if (auto *box = qobject_cast<DateTimeBox *>(this))
            emit box->dateTimeChanged(v);
    }
}

bool TypedDateBox::commitTyped()
{
    // While the warning is up, a second editingFinished (focus moving to the message box) returns
    // true instead of showing another message.
    if (m_committing)
        return true;
    QDateTime typed;
    switch (parse(m_edit->text(), m_withTime, &typed)) {
    case Parse::Blank:
        setDateTime(QDateTime());
        return true;
    case Parse::Valid:
        setDateTime(typed);
        return true;
    case Parse::Invalid:
        break;
    }
    // The text stays, marked, for correction, and the value is still the
    // one the box held before; the message box may take the focus, which
    // must not bring this back.
    m_committing = true;
    // The text is read before the warning is shown, so the message quotes exactly what was
    // refused.
    const QString text = m_edit->text().trimmed();
    markRefused(true);
    UiServices::instance().warning(
        this,
        m_withTime ? QStringLiteral("“%1”不是有效的日期时间。\n请按“年-月-日 时:分”输入，例如 2012-05-03 14:30，或者留空。").arg(text)
                   : QStringLiteral("“%1”不是有效的日期。\n请按“年-月-日”输入，例如 2012-05-03、2012-5-3 或 20120503，或者留空。").arg(text),
        UiServices::captionInfo());
    m_committing = false;
    return false;
}

// Disabling the button blocks mouse picks; eventFilter checks isReadOnly for the keyboard
// shortcuts.
void TypedDateBox::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
    m_button->setEnabled(!readOnly);
}

bool TypedDateBox::isRefused() const
{
    return m_edit->property("refused").toBool();
}

bool TypedDateBox::isReadOnly() const
{
    return m_edit->isReadOnly();
}

bool TypedDateBox::eventFilter(QObject *watched, QEvent *e)
{
    // Alt+Down and F4 open the calendar, as in every date box staff know.
    if (watched == m_edit && e->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(e);
        if ((key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier) || key->key() == Qt::Key_F4) {
            if (!isReadOnly())
                showCalendar();
            // The key is consumed even in a read-only box, so Alt+Down and F4 never reach the line
            // edit.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TypedDateBox::showCalendar()
{
    // The popup is built once, on the first opening, and is parented to the box so it is deleted
    // with it.
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        static_cast<QFrame *>(m_popup)->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(2, 2, 2, 2);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
        m_calendar->setFirstDayOfWeek(Qt::Monday);
        m_calendar->setGridVisible(true);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        layout->addWidget(m_calendar);
        auto *row = new QHBoxLayout;
        auto *today = new QPushButton(QStringLiteral("今天"), m_popup);
        auto *blank = new QPushButton(QStringLiteral("清空"), m_popup);
        today->setObjectName(QStringLiteral("btnToday"));
        blank->setObjectName(QStringLiteral("btnBlank"));
        row->addStretch();
        row->addWidget(today);
        row->addWidget(blank);
        layout->addLayout(row);

        // Picking keeps the time of day the box already holds (a DateTimeBox keeps its hours); a
        // blank box gets midnight.
        auto pick = [this](const QDate &d) {
            const QTime t = m_value.isValid() ? m_value.time() : QTime(0, 0);
            setDateTime(QDateTime(d, t));
            m_popup->hide();
            m_edit->setFocus();
        };
        connect(m_calendar, &QCalendarWidget::clicked, this, pick);
        connect(m_calendar, &QCalendarWidget::activated, this, pick);
        connect(today, &QPushButton::clicked, this, [pick] { pick(QDate::currentDate()); });
        connect(blank, &QPushButton::clicked, this, [this] {
            setDateTime(QDateTime());
            m_popup->hide();
            m_edit->setFocus();
        });
    }
    // What is typed counts first; a refused text leaves the box as it was.
    if (m_edit->isModified())
        commitTyped();
    const QDate shown = m_value.isValid() ? m_value.date() : QDate::currentDate();
    m_calendar->setSelectedDate(shown);
    m_calendar->setCurrentPage(shown.year(), shown.month());
    m_popup->adjustSize();
    // The popup opens below the box, or above it when it would pass the bottom of the screen's
    // available area. The x position is clamped: with the area running from 0 to 1919, a 300-pixel
    // popup and a box at x 1800, the popup goes to x 1619.
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() + m_popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        at.setX(qBound(area.left(), at.x(), area.right() - m_popup->width()));
    }
    m_popup->move(at);
    m_popup->show();
    m_calendar->setFocus();
}

DateBox::DateBox(QWidget *parent)
    : TypedDateBox(false, parent)
{
}

void DateBox::setDate(const QDate &date)
{
    // An invalid date is turned into an invalid date-time, which blanks the box.
    setDateTime(date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime());
}

DateTimeBox::DateTimeBox(QWidget *parent)
    : TypedDateBox(true, parent)
{
}

TimeBox::TimeBox(QWidget *parent)
    : QLineEdit(parent)
{
    setPlaceholderText(QStringLiteral("时:分"));
    setToolTip(QStringLiteral("输入时间，例如 09:00、9:30 或 0930"));
    setMaxLength(12);
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 16);
    connect(this, &QLineEdit::editingFinished, this, [this] { commitTyped(); });
    // Shows the initial 00:00 held in m_time.
    showTime(false);
}

QTime TimeBox::parse(const QString &typed)
{
    QString t = typed.trimmed();
    // Chinese separators become colons: "9点30" becomes "9:30", and "9点" becomes "9:", whose
    // trailing colon is chopped below, leaving "9".
    t.replace(QStringLiteral("："), QStringLiteral(":")).replace(QStringLiteral("点"), QStringLiteral(":"))
        .replace(QStringLiteral("时"), QStringLiteral(":")).remove(QStringLiteral("分"));
    if (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    static const QRegularExpression parts(QStringLiteral("^(\\d{1,2})(?::(\\d{1,2}))?(?::(\\d{1,2}))?$"));
    // Handles digits typed without colons: "0930" gives hour 09 and minute 30, and "930" gives 9
    // and 30. Missing captures convert to 0, so "9" alone means 09:00.
    static const QRegularExpression digits(QStringLiteral("^(\\d{1,2})(\\d{2})(\\d{2})?$"));
    QRegularExpressionMatch m = parts.match(t);
    if (!m.hasMatch())
        m = digits.match(t);
    if (!m.hasMatch())
        return {};
    const int h = m.captured(1).toInt(), min = m.captured(2).toInt(), sec = m.captured(3).toInt();
    return QTime::isValid(h, min, sec) ? QTime(h, min, sec) : QTime();
}

void TimeBox::setTime(const QTime &time)
{
    // Milliseconds are dropped, and an invalid time becomes 00:00, because the box is never blank.
    const QTime t = time.isValid() ? QTime(time.hour(), time.minute(), time.second()) : QTime(0, 0);
    const bool changed = t != m_time;
    m_time = t;
    showTime(false);
    if (changed)
        emit timeChanged(m_time);
}

void TimeBox::showTime(bool refused)
{
    // Refused text is left in place for correction; the modified flag is cleared in both cases.
    if (!refused)
        setText(m_time.toString(m_time.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm")));
    setModified(false);
    if (refused == m_refused)
        return;
    m_refused = refused;
    setStyleSheet(refused ? QStringLiteral("QLineEdit { background-color: #ffe4e4; border: 1px solid #d40000; }") : QString());
    EnterKey::stays(this, refused);
}

bool TimeBox::commitTyped()
{
    if (m_committing)
        return true;
    // Empty text commits midnight instead of being refused.
    if (text().trimmed().isEmpty()) {
        setTime(QTime(0, 0));
        return true;
    }
    const QTime t = parse(text());
    if (t.isValid()) {
        setTime(t);
        return true;
    }
    m_committing = true;
    const QString typed = text().trimmed();
    showTime(true);
    UiServices::instance().warning(
        this, QStringLiteral("“%1”不是有效的时间。\n请按“时:分”输入，例如 09:00、9:30 或 0930。").arg(typed), UiServices::captionInfo());
    m_committing = false;
    return false;
}

