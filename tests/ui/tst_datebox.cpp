// The date boxes every window uses, driven offscreen as staff use them:
// typing the usual forms of a date, an impossible date, a blank box, the
// calendar's starting page and the value read back by the windows.
#include "DateBox.h"
#include "RecordingUiServices.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Each test builds its own window and RecordingUiServices, so the message boxes a refused entry
// raises are counted per data row.
class TestDateBox : public QObject
{
    Q_OBJECT

private slots:
    void typedDate_data();
    void typedDate();
    void typedDateTime_data();
    void typedDateTime();
    void refusedTextKeepsThePreviousValue();
    void timeTyped_data();
    void timeTyped();
    void blankIsTheStartAndCanBeTypedOrPicked();
    void calendarStartsOnTodayWhenBlankAndSpeaksChinese();
    void setValueReadsWhatTheDatabaseGives_data();
    void setValueReadsWhatTheDatabaseGives();
};

namespace {

// Types into the box as a user does (keys, then leaving with Enter).
void typeInto(TypedDateBox &box, const QString &text)
{
    // Focus, select-all and Backspace empty the box first, so the typed text replaces any earlier
    // value instead of being appended to it.
    box.lineEdit()->setFocus();
    box.lineEdit()->selectAll();
    QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
    // One key press per character, Chinese ones included.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box.lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    // Return ends the typing, and that is when the box parses the text.
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
}

} // namespace

void TestDateBox::typedDate_data()
{
    QTest::addColumn<QString>("typed");
    // An invalid QDate stands for both refused text and a blank box; the refused column tells them
    // apart.
    QTest::addColumn<QDate>("date");     // invalid: refused or blank
    QTest::addColumn<QString>("shown");  // the box's text afterwards
    QTest::addColumn<bool>("refused");

    QTest::newRow("fixed form") << "1988-06-15" << QDate(1988, 6, 15) << "1988-06-15" << false;
    // Rows that differ only in separators or padding all end as the same date, shown in yyyy-MM-dd
    // form with zeros filled in.
    QTest::newRow("no leading zeros") << "2012-5-3" << QDate(2012, 5, 3) << "2012-05-03" << false;
    QTest::newRow("slashes") << "2012/05/03" << QDate(2012, 5, 3) << "2012-05-03" << false;
    QTest::newRow("slashes, short") << "2012/5/3" << QDate(2012, 5, 3) << "2012-05-03" << false;
    QTest::newRow("dots") << "2012.5.3" << QDate(2012, 5, 3) << "2012-05-03" << false;
    // Eight digits read as year, month and day; seven or sixteen digits are refused rather than
    // guessed.
    QTest::newRow("digits only") << "20120503" << QDate(2012, 5, 3) << "2012-05-03" << false;
    QTest::newRow("chinese") << "2012年5月3日" << QDate(2012, 5, 3) << "2012-05-03" << false;
    QTest::newRow("spaces around") << "  2012-05-03 " << QDate(2012, 5, 3) << "2012-05-03" << false;
    QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29) << "2024-02-29" << false;
    // Blank and all-space text are accepted as no date, with no message.
    QTest::newRow("blank") << "" << QDate() << "" << false;
    QTest::newRow("only spaces") << "   " << QDate() << "" << false;
    // Well-formed text naming a day that does not exist is refused, not rolled over into the next
    // month.
    QTest::newRow("30 February") << "20260230" << QDate() << "" << true;
    QTest::newRow("29 February, no leap year") << "2023-02-29" << QDate() << "" << true;
    QTest::newRow("month 13") << "2012-13-01" << QDate() << "" << true;
    QTest::newRow("day 0") << "2012-05-00" << QDate() << "" << true;
    QTest::newRow("day 32") << "2012/1/32" << QDate() << "" << true;
    // A two-digit year is refused rather than given a century.
    QTest::newRow("two-digit year") << "12-5-3" << QDate() << "" << true;
    QTest::newRow("seven digits") << "2012053" << QDate() << "" << true;
    QTest::newRow("doubled by the old box") << "1988061519880615" << QDate() << "" << true;
    QTest::newRow("letters") << "明天" << QDate() << "" << true;
    // A date box refuses a time part; only the date-time box takes one.
    QTest::newRow("with a time") << "2012-05-03 10:00" << QDate() << "" << true;
}

void TestDateBox::typedDate()
{
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    QFETCH(QString, shown);
    QFETCH(bool, refused);

    RecordingUiServices ui;
    QWidget window;
    auto *box = new DateBox(&window);
    window.show();
    // Counts dateChanged signals: one for each accepted date, none for blank or refused text,
    // since the box starts blank.
    QSignalSpy changed(box, &DateBox::dateChanged);

    typeInto(*box, typed);

    QCOMPARE(box->date(), date);
    // value() is what windows read: the QDate, or a null QVariant for a blank box.
    QCOMPARE(box->value(), date.isValid() ? QVariant(date) : QVariant());
    QCOMPARE(box->isBlank(), !date.isValid());
    // A refused text stays in the box, marked, for correction.
    QCOMPARE(box->lineEdit()->text(), refused ? typed : shown);
    QCOMPARE(box->isRefused(), refused);
    QCOMPARE(changed.count(), date.isValid() ? 1 : 0);
    if (refused) {
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.last().caption, QStringLiteral("提示"));
        // The message quotes the trimmed text, so spaces typed around the date do not appear
        // inside the quotes.
        QCOMPARE(ui.lastText(), QStringLiteral("“%1”不是有效的日期。\n请按“年-月-日”输入，例如 2012-05-03、2012-5-3 或 20120503，或者留空。")
                                    .arg(typed.trimmed()));
    } else {
        // On success no message may appear; if one did, its text is printed with the failure.
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.lastText()));
    }
}

void TestDateBox::typedDateTime_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("shown");

    const QDateTime none;
    QTest::newRow("date and minutes") << "2012-05-03 14:30" << QDateTime(QDate(2012, 5, 3), QTime(14, 30)) << "2012-05-03 14:30";
    // Seconds are shown only when typed; otherwise the text stops at the minutes.
    QTest::newRow("seconds kept") << "2012-5-3 9:05:30" << QDateTime(QDate(2012, 5, 3), QTime(9, 5, 30)) << "2012-05-03 09:05:30";
    QTest::newRow("slashes") << "2012/05/03 08:00" << QDateTime(QDate(2012, 5, 3), QTime(8, 0)) << "2012-05-03 08:00";
    QTest::newRow("digits only") << "201205031430" << QDateTime(QDate(2012, 5, 3), QTime(14, 30)) << "2012-05-03 14:30";
    // A date with no time is accepted, completed to midnight and shown with 00:00.
    QTest::newRow("date alone is midnight") << "2012-05-03" << QDateTime(QDate(2012, 5, 3), QTime(0, 0)) << "2012-05-03 00:00";
    QTest::newRow("chinese date") << "2012年5月3日 14:30" << QDateTime(QDate(2012, 5, 3), QTime(14, 30)) << "2012-05-03 14:30";
    QTest::newRow("blank") << "" << none << "";
    // Hour 24 and minute 60 are out of range, so the whole text is refused even though its date
    // part is good.
    QTest::newRow("hour 24") << "2012-05-03 24:00" << none << "";
    QTest::newRow("minute 60") << "2012-05-03 10:60" << none << "";
    QTest::newRow("impossible date") << "2026-02-30 10:00" << none << "";
}

void TestDateBox::typedDateTime()
{
    QFETCH(QString, typed);
    QFETCH(QDateTime, value);
    QFETCH(QString, shown);

    RecordingUiServices ui;
    QWidget window;
    auto *box = new DateTimeBox(&window);
    window.show();

    typeInto(*box, typed);

    QCOMPARE(box->dateTime(), value);
    QCOMPARE(box->value(), value.isValid() ? QVariant(value) : QVariant());
    // Any non-empty text that gives no valid value counts as refused; blank is the only invalid
    // value that does not.
    const bool refused = !value.isValid() && !typed.isEmpty();
    QCOMPARE(box->lineEdit()->text(), refused ? typed : shown);
    QCOMPARE(box->isRefused(), refused);
    QCOMPARE(ui.messages.size(), refused ? 1 : 0);
    if (refused)
        QVERIFY(ui.lastText().startsWith(QStringLiteral("“%1”不是有效的日期时间。").arg(typed)));
}

void TestDateBox::refusedTextKeepsThePreviousValue()
{
    RecordingUiServices ui;
    QWidget window;
    auto *box = new DateBox(&window);
    auto *next = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    // The window must be active so that moving focus to the other line edit really takes it from
    // the date box and triggers the check.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // A known earlier value, which a refused entry must leave in place.
    box->setDate(QDate(2020, 1, 2));

    // Leaving the box (not Enter) ends the typing as well.
    box->lineEdit()->setFocus();
    box->lineEdit()->selectAll();
    // The 31st of February passes the format but not the calendar.
    QTest::keyClicks(box->lineEdit(), QStringLiteral("2020-02-31"));
    next->setFocus();
    // processEvents delivers the focus change, and the box parses the text then, with no Enter
    // pressed.
    QApplication::processEvents();

    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(box->date(), QDate(2020, 1, 2));
    QCOMPARE(box->lineEdit()->text(), QStringLiteral("2020-02-31"));
    QVERIFY(box->isRefused());

    // Enter on the refused text leaves the caret there; corrected, it moves on.
    box->lineEdit()->setFocus();
    // Return on still-refused text raises the message again, so the count goes to 2, and keeps the
    // focus in the box.
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QVERIFY(box->lineEdit()->hasFocus());
    QCOMPARE(ui.messages.size(), 2);
    // Two Backspaces remove the day digits 31; typing 28 makes the text a valid date.
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(box->lineEdit(), QStringLiteral("28"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCOMPARE(box->date(), QDate(2020, 2, 28));
    QVERIFY(!box->isRefused());
    QVERIFY(next->hasFocus());
    // The accepted Return moved the focus on and raised no further message.
    QCOMPARE(ui.messages.size(), 2);
}

void TestDateBox::timeTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QTime>("time"); // invalid: refused, the box keeps 08:15
    QTest::addColumn<QString>("shown");

    QTest::newRow("hours and minutes") << "09:00" << QTime(9, 0) << "09:00";
    QTest::newRow("no leading zero") << "9:00" << QTime(9, 0) << "09:00";
    // An hour alone gets zero minutes; three or four digits split into an hour and two minute
    // digits, so 930 is 9:30.
    QTest::newRow("hour alone") << "9" << QTime(9, 0) << "09:00";
    QTest::newRow("four digits") << "0930" << QTime(9, 30) << "09:30";
    QTest::newRow("three digits") << "930" << QTime(9, 30) << "09:30";
    QTest::newRow("seconds kept") << "9:05:30" << QTime(9, 5, 30) << "09:05:30";
    // 点 and the full-width colon both act as the separator between hours and minutes.
    QTest::newRow("chinese") << "14点30" << QTime(14, 30) << "14:30";
    QTest::newRow("full-width colon") << "14：30" << QTime(14, 30) << "14:30";
    // Unlike the date boxes, a blank time box is not null but midnight.
    QTest::newRow("blank is midnight") << "" << QTime(0, 0) << "00:00";
    // Refused times stay in the box as typed, unformatted, for correction.
    QTest::newRow("hour 25") << "25:00" << QTime() << "25:00";
    QTest::newRow("minute 60") << "9:60" << QTime() << "9:60";
    QTest::newRow("letters") << "nine" << QTime() << "nine";
}

void TestDateBox::timeTyped()
{
    QFETCH(QString, typed);
    QFETCH(QTime, time);
    QFETCH(QString, shown);

    RecordingUiServices ui;
    QWidget window;
    auto *box = new TimeBox(&window);
    auto *next = new QLineEdit(&window);
    window.show();
    // Activating the window lets Enter move the focus to the next line edit, which the test
    // checks.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setTime(QTime(8, 15));
    // As staff do: select everything, type over it, Enter.
    box->setFocus();
    box->selectAll();
    // Typing nothing over a selection would leave it in place, so Delete clears it for the blank
    // row.
    if (typed.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    for (const QChar c : typed)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(box, Qt::Key_Return);

    // A refused time keeps the 08:15 set before typing.
    QCOMPARE(box->time(), time.isValid() ? time : QTime(8, 15));
    QCOMPARE(box->text(), shown);
    QCOMPARE(box->isRefused(), !time.isValid());
    QCOMPARE(ui.messages.size(), time.isValid() ? 0 : 1);
    // Enter moves on from a good time and stays on a refused one.
    QCOMPARE(next->hasFocus(), time.isValid());
    if (!time.isValid())
        QCOMPARE(ui.lastText(), QStringLiteral("“%1”不是有效的时间。\n请按“时:分”输入，例如 09:00、9:30 或 0930。").arg(typed));
}

void TestDateBox::blankIsTheStartAndCanBeTypedOrPicked()
{
    RecordingUiServices ui;
    QWidget window;
    auto *box = new DateBox(&window);
    window.show();
    // A new box starts blank, with a null value.
    QVERIFY(box->isBlank());
    QVERIFY(box->value().isNull());

    box->setDate(QDate(2011, 11, 11));
    // Typing nothing over an existing date clears it back to blank.
    typeInto(*box, QString());
    QVERIFY(box->isBlank());
    QVERIFY(box->value().isNull());

    box->setDate(QDate(2011, 11, 11));
    box->showCalendar();
    // The calendar's parent holds a button named btnBlank; clicking it clears the box without a
    // message.
    box->calendar()->parentWidget()->findChild<QPushButton *>(QStringLiteral("btnBlank"))->click();
    QVERIFY(box->isBlank());
    QVERIFY(ui.messages.isEmpty());
}

void TestDateBox::calendarStartsOnTodayWhenBlankAndSpeaksChinese()
{
    QWidget window;
    auto *box = new DateBox(&window);
    window.show();

    box->showCalendar();
    QCalendarWidget *calendar = box->calendar();
    // The expected page is computed from the same clock at test time.
    const QDate today = QDate::currentDate();
    QCOMPARE(calendar->selectedDate(), today);
    QCOMPARE(calendar->yearShown(), today.year());
    QCOMPARE(calendar->monthShown(), today.month());
    QCOMPARE(calendar->locale().language(), QLocale::Chinese);
    QCOMPARE(calendar->locale().standaloneMonthName(5), QStringLiteral("五月"));
    QVERIFY(box->isBlank()); // opening the calendar picks nothing

    // Picking a day fills the box.
    calendar->setSelectedDate(QDate(today.year(), today.month(), 1));
    // Emitting clicked stands for a mouse click on that day; the box takes its date from it.
    emit calendar->clicked(QDate(today.year(), today.month(), 1));
    QCOMPARE(box->date(), QDate(today.year(), today.month(), 1));

    // A box with a date opens on that date.
    box->setDate(QDate(1999, 12, 31));
    // Reopening after setDate shows that date's month, not today's.
    box->showCalendar();
    QCOMPARE(calendar->yearShown(), 1999);
    QCOMPARE(calendar->monthShown(), 12);
}

void TestDateBox::setValueReadsWhatTheDatabaseGives_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QDate>("date");

    QTest::newRow("date") << QVariant(QDate(2001, 2, 3)) << QDate(2001, 2, 3);
    // A date may arrive as QDate, QDateTime or text; each form gives the same day, with the time
    // part dropped.
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2001, 2, 3), QTime(4, 5))) << QDate(2001, 2, 3);
    QTest::newRow("fixed text") << QVariant(QStringLiteral("2001-02-03")) << QDate(2001, 2, 3);
    QTest::newRow("fixed text with time") << QVariant(QStringLiteral("2001-02-03 04:05:06")) << QDate(2001, 2, 3);
    QTest::newRow("null") << QVariant() << QDate();
    QTest::newRow("empty text") << QVariant(QString()) << QDate();
    // Null, empty and unreadable values all clear the box rather than keep the date set first.
    QTest::newRow("unreadable text") << QVariant(QStringLiteral("abc")) << QDate();
}

void TestDateBox::setValueReadsWhatTheDatabaseGives()
{
    QFETCH(QVariant, stored);
    QFETCH(QDate, date);
    DateBox box;
    // A prior date makes the test show that setValue replaces it, including with blank.
    box.setDate(QDate(1990, 1, 1));
    box.setValue(stored);
    QCOMPARE(box.date(), date);
    // The text is either the yyyy-MM-dd form or empty.
    QCOMPARE(box.lineEdit()->text(), date.isValid() ? date.toString("yyyy-MM-dd") : QString());
}

QTEST_MAIN(TestDateBox)
#include "tst_datebox.moc"
