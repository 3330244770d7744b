// The program's application object, offscreen: a database failure that a
// window did not catch shows the error box and the program goes on; Qt's
// own texts and the calendars speak Chinese whatever the machine's language;
// the texts of the error box for the failures staff meet.
#include "Application.h"
#include "DbError.h"
#include "RecordingUiServices.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QTimer>

// Runs under the program's Application object, built in main, so its handling of uncaught
// exceptions and its locale setup are what is tested.
class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void uncaughtDatabaseErrorShowsTheBoxAndGoesOn();
    void uncaughtErrorInATimerOrAQueuedCall();
    void errorTexts_data();
    void errorTexts();
    void qtTextsAreChinese();
    void passwordBoxesShowStars();
};

void TestApplication::uncaughtDatabaseErrorShowsTheBoxAndGoesOn()
{
    // Installed before anything throws so the error box is recorded, not shown.
    RecordingUiServices ui;
    QWidget window;
    auto *failing = new QPushButton("保存", &window);
    auto *working = new QPushButton("刷新", &window);
    working->move(0, 40);
    int afterThrow = 0, worked = 0;
    connect(failing, &QPushButton::clicked, this, [&] {
        // Thrown out of a slot driven by the click; the increment after it must never run.
        throw DbError("database is locked", "update T_Customer set Cstm_Name=:a");
        ++afterThrow;
    });
    connect(working, &QPushButton::clicked, this, [&] { ++worked; });
    window.show();

    QTest::mouseClick(failing, Qt::LeftButton);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.last().kind, QString("error"));
    QCOMPARE(ui.last().caption, QString("错误"));
    QCOMPARE(ui.lastText(), UiServices::databaseErrorText("database is locked"));
    QCOMPARE(afterThrow, 0); // only the failing action stopped

    // The program goes on: the same and other buttons still work.
    QTest::mouseClick(working, Qt::LeftButton);
    QCOMPARE(worked, 1);
    QTest::mouseClick(failing, Qt::LeftButton);
    QCOMPARE(ui.messages.size(), 2);
    // The button is not left pressed, so the mouse release still reached it after the throw.
    QVERIFY(!failing->isDown());
}

void TestApplication::uncaughtErrorInATimerOrAQueuedCall()
{
    RecordingUiServices ui;
    int ran = 0;
    // Throws from a timer and from a queued call happen in the event loop, outside any widget
    // event; both must be caught.
    QTimer::singleShot(0, this, [] { throw DbError("attempt to write a readonly database"); });
    QMetaObject::invokeMethod(this, [] { throw DbError("database disk image is malformed"); }, Qt::QueuedConnection);
    // Reaching 1 shows the loop kept running after the throws.
    QTimer::singleShot(0, this, [&] { ++ran; });
    QTRY_COMPARE(ran, 1);
    QTRY_COMPARE(ui.messages.size(), 2);
    QStringList texts = {ui.messages[0].text, ui.messages[1].text};
    // Sorted before comparing, so the test does not depend on the order in which the two throws
    // run.
    texts.sort();
    QStringList expected = {UiServices::databaseErrorText("attempt to write a readonly database"),
                            UiServices::databaseErrorText("database disk image is malformed")};
    expected.sort();
    QCOMPARE(texts, expected);
}

void TestApplication::errorTexts_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("explanation");

    // Each row pairs an engine message with its explanation. The two read-only rows show the
    // SQLite and PostgreSQL wordings both recognised, and the last row gives the general text for
    // an unrecognised message.
    QTest::newRow("locked") << "database is locked"
                            << "数据库正被其他电脑或程序占用，这次操作没有完成。请稍等片刻后再试一次；如果一直如此，请检查是否有其他电脑停在保存中途。";
    // Words after the known phrase do not stop it from being recognised.
    QTest::newRow("read-only file") << "attempt to write a readonly database Unable to fetch row"
                                    << "数据库文件是只读的，不能保存任何修改。请检查数据库文件及其所在文件夹的权限（或磁盘是否写保护），然后重新启动程序。";
    QTest::newRow("read-only server") << "ERROR:  cannot execute INSERT in a read-only transaction"
                                      << "数据库只允许读取，不能保存任何修改。请联系管理员检查数据库的权限，然后重新启动程序。";
    QTest::newRow("malformed") << "database disk image is malformed"
                               << "数据库文件已损坏，继续使用可能丢失数据。请停止录入，关闭程序，用最近的备份恢复数据库，或联系技术支持。";
    QTest::newRow("not a database") << "file is not a database"
                                    << "数据库文件已损坏或不是本程序的数据库。请关闭程序，用最近的备份恢复数据库，或联系技术支持。";
    QTest::newRow("anything else") << "no such column: Cstm_Nmae"
                                   << "数据库操作失败，这次操作没有完成。请再试一次；如果问题仍然存在，请联系技术支持。";
}

void TestApplication::errorTexts()
{
    QFETCH(QString, engine);
    QFETCH(QString, explanation);
    // Chinese first, the database's own words underneath.
    QCOMPARE(UiServices::databaseErrorText(engine), explanation + "\n\n数据库的提示：\n" + engine);
}

// main set the default locale to English before Application existed, so Chinese here comes from
// Application.
void TestApplication::qtTextsAreChinese()
{
    // The test runs with an English machine language (set in main below).
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QCOMPARE(QLocale().standaloneMonthName(1), QStringLiteral("一月"));
    // dayName(1) is Monday in Qt's numbering.
    QCOMPARE(QLocale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));

    QMessageBox box(QMessageBox::Question, "询问", "确定删除此员工吗?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel}) {
        const QString text = box.button(b)->text();
        // Two Latin letters in a row mean an untranslated button text; a single letter, such as a
        // shortcut mark, passes.
        QVERIFY2(!text.contains(QRegularExpression("[A-Za-z]{2,}")), qPrintable(text));
    }
    // Yes and No need only start with their Chinese word; Ok and Cancel must match exactly.
    QVERIFY(box.button(QMessageBox::Yes)->text().startsWith("是"));
    QVERIFY(box.button(QMessageBox::No)->text().startsWith("否"));
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));

    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 3, 1));
    calendar.show();
    // The calendar's own locale is checked, since a widget can hold a locale apart from the
    // default.
    QVERIFY(calendar.locale().language() == QLocale::Chinese);
}

void TestApplication::passwordBoxesShowStars()
{
    QLineEdit box;
    box.setEchoMode(QLineEdit::Password);
    QCOMPARE(box.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &box), int('*'));
}

int main(int argc, char **argv)
{
    // A machine set to English: the program still speaks Chinese.
    qputenv("LANG", "en_US.UTF-8");
    // LANGUAGE and LC_ALL take precedence over LANG in locale lookups, so all three are set to
    // English.
    qputenv("LANGUAGE", "en_US");
    qputenv("LC_ALL", "en_US.UTF-8");
    // Qt's default locale is also forced to English before the application is built.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Application app(argc, argv);
    TestApplication test;
    // Lets QFINDTESTDATA resolve paths relative to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
