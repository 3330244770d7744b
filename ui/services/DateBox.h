#pragma once

#include <QDate>
#include <QDateTime>
#include <QVariant>
#include <QLineEdit>
#include <QTime>
#include <QWidget>

class QToolButton;
class QCalendarWidget;

// The date boxes of the whole program. Staff type a date the way they write
// it (2012-05-03, 2012-5-3, 2012/05/03, 2012.5.3, 20120503, 2012年5月3日) or
// pick it from a calendar that opens on the box's date, or on today when the
// box is blank. A box may be blank: that is its starting state and it reads
// as "no date" (a null QVariant). A typed date that cannot exist (2026-02-30)
// is refused with a message when the typing ends (Enter or leaving the box):
// the text stays in the box, marked, for correction (Enter does not move on
// from it), and the box's value is still the one it had.
//
//   auto *birthday = new DateBox(this);            // blank
//   birthday->setValue(row.value("Cstm_Birthday")); // date, date-time or text; null blanks it
//   QVariant v = birthday->value();                 // QDate, or null when blank
//
// DateTimeBox is the same with a time of day after the date ("2012-05-03 14:30",
// "2012-5-3 9:05:30", "201205031430"); a date typed alone means 00:00.
class TypedDateBox : public QWidget
{
    Q_OBJECT

public:
    enum class Parse { Blank, Valid, Invalid };

    // Reads typed text: Blank for nothing but spaces, Valid with the date
    // (and time when `withTime`) in *out, Invalid for anything else.
    static Parse parse(const QString &text, bool withTime, QDateTime *out);

    bool isBlank() const { return !m_value.isValid(); }
    void clearValue() { setDateTime(QDateTime()); }
    // QDate (DateBox) or QDateTime (DateTimeBox); null when blank.
    QVariant value() const;
    // A date, date-time or text in the fixed forms; null or unreadable blanks the box.
    void setValue(const QVariant &value);

    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    // The form the value is shown in ("yyyy-MM-dd" by default); typing still
    // takes every form above.
    void setDisplayFormat(const QString &format);

    // The text box staff type into (tests type here).
    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *calendarButton() const { return m_button; }
    // Opens the calendar under the box; it shows the box's date, or today when blank.
    void showCalendar();
    QCalendarWidget *calendar() const { return m_calendar; }

    // Accepts what is typed now, as leaving the box would; false (and the
    // message shown) when the text is not a date.
    bool commitTyped();
    // The typed text was refused and waits for correction.
    bool isRefused() const;

Q_SIGNALS:
    // After every change of the value (typed, picked or set); invalid when blanked.
    void valueChanged();

protected:
    TypedDateBox(bool withTime, QWidget *parent);
    void setDateTime(const QDateTime &value);
    QDateTime dateTimeValue() const { return m_value; }
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QString format() const;
    void showValue();
    void markRefused(bool refused);

    bool m_withTime;
    QString m_displayFormat;
    QDateTime m_value;
    QLineEdit *m_edit;
    QToolButton *m_button;
    QWidget *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    bool m_committing = false;
};

class DateBox : public TypedDateBox
{
    Q_OBJECT

public:
    explicit DateBox(QWidget *parent = nullptr);

    // Invalid when blank.
    QDate date() const { return dateTimeValue().date(); }
    // An invalid date blanks the box.
    void setDate(const QDate &date);

Q_SIGNALS:
    void dateChanged(const QDate &date);
};

class DateTimeBox : public TypedDateBox
{
    Q_OBJECT

public:
    explicit DateTimeBox(QWidget *parent = nullptr);

    QDateTime dateTime() const { return dateTimeValue(); }
    void setDateTime(const QDateTime &value) { TypedDateBox::setDateTime(value); }
    QDate date() const { return dateTimeValue().date(); }

Q_SIGNALS:
    void dateTimeChanged(const QDateTime &value);
};

// A time of day typed as staff write it: "9", "9:00", "09:00", "0930",
// "9:05:30", "9点", "9点30". Select-all and typing replaces the whole time
// (no sections to step through). A time that cannot exist ("25:00") is
// refused with a message when the typing ends: the text stays, marked, for
// correction, and the box keeps the time it had. Never blank: 00:00 when set
// to nothing.
class TimeBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit TimeBox(QWidget *parent = nullptr);

    // An invalid time for text that is not a time of day.
    static QTime parse(const QString &text);

    QTime time() const { return m_time; }
    void setTime(const QTime &time);
    // Accepts what is typed now; false (and the message shown) when it is not a time.
    bool commitTyped();
    bool isRefused() const { return m_refused; }

Q_SIGNALS:
    void timeChanged(const QTime &time);

private:
    void showTime(bool refused);

    QTime m_time{0, 0};
    bool m_refused = false;
    bool m_committing = false;
};

