// The SMS windows driven offscreen: composing and queuing, the number
// generator, templates, the dial pad, the SMS lists, the send-mode dialog
// and the SMS settings pages, on both engines where they touch the database.
#include "AppConfig.h"
#include "Database.h"
#include "EnterWalk.h"
#include "RecordingUiServices.h"
#include "ReminderPanel.h"
#include "Session.h"
#include "SmsComposer.h"
#include "SmsPlatformLink.h"
#include "SmsQueue.h"
#include "SmsSettings.h"
#include "SmsWidgets.h"
#include "SmsWindows.h"
#include "SystemMessage.h"
#include "TFrmMsgList.h"
#include "TFrmSendMsg.h"
#include "TFrm_setdate.h"
#include "TestDb.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Columns come back by index 0 to 3 as Telephone, SmsMatter, State and ReceiveTime. The order by
// Sn follows the order of insertion, so the queued numbers can be compared with the list order.
QList<QSqlRecord> smsRows()
{
    return Database::con1().records(QStringLiteral("select Telephone,SmsMatter,State,ReceiveTime from sms order by Sn"));
}

// Collects the item texts in row order, so a whole list can be compared with one QStringList.
QStringList listTexts(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Sets the tick from code, not through the mouse, so it works even on items whose flags do not let
// the user check them.
void check(QListWidget *list, int row)
{
    list->item(row)->setCheckState(Qt::Checked);
}

// Typing as a keyboard (or an input method committing one character) does,
// Chinese characters included.
void type(QWidget *w, const QString &text)
{
    // Each character is sent as its own press and release, with key code 0 and the character as
    // the event text, so the widget sees only the committed text. sendEvent delivers at once, so
    // the box holds the text when this returns.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Reads Config.ini as raw UTF-8. A file that cannot be opened reads as an empty string, so
// before-and-after comparisons still work when no file exists yet.
QString configText()
{
    QFile f(AppConfig::filePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Each test slot with a _data partner runs once per row that partner adds. Most of them get one
// row per database engine from TestDb::addEngineRows, and they open a fresh database for that
// engine before building a window.
class TestSmsWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sendQueuesCheckedEntries_data();
    void sendQueuesCheckedEntries();
    void nothingToSend_data() { TestDb::addEngineRows(); }
    void nothingToSend();
    void typingLimit_data() { TestDb::addEngineRows(); }
    void typingLimit();
    void numberBoxAndListMenu_data() { TestDb::addEngineRows(); }
    void numberBoxAndListMenu();
    void returnInEveryBoxSendsNothing_data() { TestDb::addEngineRows(); }
    void returnInEveryBoxSendsNothing();
    void templatesReplaceText_data() { TestDb::addEngineRows(); }
    void templatesReplaceText();
    void generator_data();
    void generator();
    void generatorWhileRunning();
    void dialPad_data() { TestDb::addEngineRows(); }
    void dialPad();
    void messageLists_data() { TestDb::addEngineRows(); }
    void messageLists();
    void clearLists_data();
    void clearLists();
    void unresolvedMessages_data();
    void unresolvedMessages();
    void sendModeDialog();
    void settingsPage();
    void templatePage_data() { TestDb::addEngineRows(); }
    void templatePage();
    void balanceTexts_data();
    void balanceTexts();
    void commandsRegistered_data() { TestDb::addEngineRows(); }
    void commandsRegistered();

private:
    // Holds the Config.ini that AppConfig is pointed at. init deletes the file, so each test
    // starts with no configuration.
    QTemporaryDir m_dir;
    // Records the message boxes, status-bar notices and print previews the windows raise. Its
    // answers queue feeds replies to questions in order.
    RecordingUiServices m_ui;
    // Texts shown through SystemMessage, collected for the whole run by the connection made in
    // initTestCase.
    QStringList m_popups;
    // Raised by one for each message SmsComposer queues, through the hook installed in
    // initTestCase.
    int m_counted = 0;
};

void TestSmsWindows::initTestCase()
{
    // Connected once for the whole run. init empties the list before each test, so each test sees
    // only its own pop-ups.
    connect(&SystemMessage::instance(), &SystemMessage::shown, this, [this](const QString &t) { m_popups << t; });
    // The hook fires once per queued message. sendQueuesCheckedEntries compares this count with
    // the number of rows written.
    SmsComposer::setQueuedHook([this] { ++m_counted; });
}

void TestSmsWindows::init()
{
    // Removing the file makes every test start from defaults. sendModeDialog relies on this to see
    // local sending selected.
    QFile::remove(m_dir.filePath(QStringLiteral("Config.ini")));
    AppConfig::setDirectory(m_dir.path());
    // Recorded boxes and queued answers are both cleared, so an answer left over from an earlier
    // test cannot reply to a question in this one.
    m_ui.clear();
    m_ui.answers.clear();
    m_popups.clear();
    m_counted = 0;
}

void TestSmsWindows::cleanup()
{
    // Points AppConfig away from the temporary directory and clears the session, so the next test
    // starts with neither.
    AppConfig::setDirectory({});
    Session::current().reset();
}

void TestSmsWindows::sendQueuesCheckedEntries_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<QStringList>("optedOut");
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<QStringList>("kept"); // unchecked: not sent, left in the list
    // The same three numbers serve most rows, so only the ticks, the invert click and the
    // opted-out set change from row to row.
    const QStringList three{"13800000001", "13800000002", "13800000003"};
    for (const QString &e : TestDb::engines()) {
        // The QByteArray keeps the Latin-1 bytes alive while n points into them for the %s in each
        // row name.
        const QByteArray name = e.toLatin1();
        const char *n = name.constData();
        // With nothing ticked and no invert, nothing is queued and all three numbers stay listed.
        QTest::addRow("%s unchecked entries stay", n) << e << three << QList<int>{} << false << QStringList{} << QStringList{} << three;
        // Inverting with nothing ticked ticks all three, so every number is queued and the list
        // ends empty.
        QTest::addRow("%s inverted: all three", n) << e << three << QList<int>{} << true << QStringList{} << three << QStringList{};
        QTest::addRow("%s only the checked one", n) << e << three << QList<int>{1} << false << QStringList{}
                                                    << QStringList{"13800000002"} << QStringList{"13800000001", "13800000003"};
        // Inverting flips row 1 off and the other two on. The two outer numbers are queued and the
        // middle one stays.
        QTest::addRow("%s inverting the checked one", n) << e << three << QList<int>{1} << true << QStringList{}
                                                          << QStringList{"13800000001", "13800000003"}
                                                          << QStringList{"13800000002"};
        // The all-spaces entry is listed and ticked, yet on sending it is neither queued nor kept.
        // The other number is stored with its trailing space. The empty string never enters the
        // list, so two rows exist.
        QTest::addRow("%s only spaces discarded, trailing space kept", n)
            << e << QStringList{"   ", "13900000001 ", ""} << QList<int>{0, 1} << false << QStringList{}
            << QStringList{"13900000001 "} << QStringList{};
        // A customer marked 不接收短信 stays unticked, is never queued and
        // stays in the list.
        QTest::addRow("%s refusing customer left out of 反选", n)
            << e << three << QList<int>{} << true << QStringList{"13800000002"}
            << QStringList{"13800000001", "13800000003"} << QStringList{"13800000002"};
        // Even when ticked from code, the refusing number is skipped on sending. Nothing is queued
        // and all three numbers remain.
        QTest::addRow("%s refusing customer ticked anyway", n)
            << e << three << QList<int>{1} << false << QStringList{"13800000002"} << QStringList{} << three;
    }
}

void TestSmsWindows::sendQueuesCheckedEntries()
{
    QFETCH(QString, engine);
    QFETCH(QStringList, numbers);
    QFETCH(QList<int>, checked);
    QFETCH(bool, invert);
    QFETCH(QStringList, optedOut);
    QFETCH(QStringList, queued);
    QFETCH(QStringList, kept);
    // Each row gets an empty database of its engine, so the sms rows read back are only the ones
    // this send wrote.
    TestDb::openFresh(engine);
    // The link exists so that sending has a timer to arm; the final check reads that timer.
    SmsPlatformLink link(0);
    TFrmSendMsg w;
    // Numbers in optedOut are added without the user-checkable flag, which the loop below verifies
    // row by row.
    w.addRecipients(numbers, optedOut);
    for (int r = 0; r < w.phoneList()->count(); ++r) {
        const bool refused = optedOut.contains(w.phoneList()->item(r)->text());
        QCOMPARE(bool(w.phoneList()->item(r)->flags() & Qt::ItemIsUserCheckable), !refused);
    }
    // Only empty strings are left out of the count. In the row with "   ", "13900000001 " and "",
    // two entries are expected.
    const int added = int(numbers.size() - numbers.count(QString()));
    QCOMPARE(w.phoneList()->count(), added); // an empty text adds nothing
    for (int r : checked)
        check(w.phoneList(), r);
    if (invert)
        QTest::mouseClick(w.invertButton(), Qt::LeftButton);
    w.textBox()->setPlainText(QStringLiteral("您的婚纱照已可取件。"));
    // One second is subtracted so that a stored time rounded down to the whole second still passes
    // the comparison.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QTest::mouseClick(w.sendButton(), Qt::LeftButton);

    // Sent entries leave the list; unchecked ones stay, and the window says so.
    QCOMPARE(listTexts(w.phoneList()), kept);
    // After sending, no remaining row is ticked, so a second press would send nothing until the
    // person ticks again.
    for (int r = 0; r < w.phoneList()->count(); ++r)
        QCOMPARE(w.phoneList()->item(r)->checkState(), Qt::Unchecked);
    QCOMPARE(w.textBox()->toPlainText(), QStringLiteral("您的婚纱照已可取件。")); // kept for the next recipients
    // Every stored row carries the composed text and State "0", the state that messageLists shows
    // as 未发送. Its time is no older than the moment just before the click.
    const auto rows = smsRows();
    QStringList got;
    for (const QSqlRecord &r : rows) {
        got << r.value(0).toString();
        QCOMPARE(r.value(1).toString(), QStringLiteral("您的婚纱照已可取件。"));
        QCOMPARE(r.value(2).toString(), QStringLiteral("0"));
        QVERIFY(r.value(3).toDateTime() >= before);
    }
    // The queued numbers appear in the same order as the list rows they came from.
    QCOMPARE(got, queued);
    QCOMPARE(m_counted, int(queued.size()));
    // When every number was taken, no box appears and the result goes to the status bar as a
    // single notice.
    if (kept.isEmpty()) {
        QVERIFY(m_ui.messages.isEmpty());
        // A send that took every number says so on the status bar only.
        QCOMPARE(m_ui.notices, QStringList{QStringLiteral("已将%1条短信加入发送队列。").arg(queued.size())});
    } else {
        // When numbers remain, exactly one 提示 box explains why. Its text is built by
        // SmsComposer::keptText from the queued count, the kept numbers and the refusing ones
        // among them.
        QCOMPARE(m_ui.messages.size(), 1);
        QCOMPARE(m_ui.last().caption, QStringLiteral("提示"));
        QStringList refusing;
        for (const QString &k : kept)
            if (optedOut.contains(k))
                refusing << k;
        QCOMPARE(m_ui.lastText(), SmsComposer::keptText(int(queued.size()), kept, refusing));
        for (const QString &k : kept)
            QVERIFY(m_ui.lastText().contains(k));
        // What was queued is called queued, and a refusing customer's
        // number is named as such, not as "没有勾选".
        QVERIFY(m_ui.lastText().startsWith(queued.isEmpty() ? QStringLiteral("没有短信加入发送队列。")
                                                            : QStringLiteral("已将%1条短信加入发送队列。").arg(queued.size())));
        QCOMPARE(m_ui.lastText().contains(QStringLiteral("不接收短信")), !refusing.isEmpty());
        // In the "refusing customer left out of 反选" row, two are queued and the only kept number
        // refuses. The text therefore starts with "已将2条短信加入发送队列。", names 不接收短信, and lacks 没有勾选,
        // since refusing.size() equals kept.size().
        QCOMPARE(m_ui.lastText().contains(QStringLiteral("没有勾选")), refusing.size() < kept.size());
    }
    QVERIFY(link.sendTimer()->isActive()); // the link takes it from here
}

void TestSmsWindows::nothingToSend()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    SmsPlatformLink link(0);
    TFrmSendMsg w;
    w.textBox()->setPlainText(QStringLiteral("内容"));
    // The first refusal comes with text but no numbers. The second comes after one ticked number
    // is added but the text is cleared.
    w.send(); // no numbers
    w.addRecipients({"13800000001"});
    check(w.phoneList(), 0);
    w.textBox()->clear();
    w.send(); // no text
    // Both cases give the same information box with the same wording.
    QCOMPARE(m_ui.messages.size(), 2);
    for (const auto &m : m_ui.messages) {
        QCOMPARE(m.kind, QStringLiteral("information"));
        QCOMPARE(m.caption, QStringLiteral("提示"));
        QCOMPARE(m.text, QStringLiteral("短信列表没有号码,短信内容不能为空!"));
    }
    // A refused send leaves the list alone, and no row reaches the table or arms the timer.
    QCOMPARE(w.phoneList()->count(), 1);
    QVERIFY(smsRows().isEmpty());
    QVERIFY(!link.sendTimer()->isActive());

    // A text holding "|END" would arrive cut short: refused whole, nothing
    // queued, the list kept.
    m_ui.clear();
    w.textBox()->setPlainText(QStringLiteral("您好|END再见"));
    w.send();
    QCOMPARE(m_ui.messages.size(), 1);
    QCOMPARE(m_ui.last().caption, QStringLiteral("提示"));
    QCOMPARE(m_ui.lastText(), QStringLiteral("短信内容不能包含“|END”，请修改后再发送！"));
    QVERIFY(smsRows().isEmpty());
    QCOMPARE(w.phoneList()->count(), 1);
    QVERIFY(!link.sendTimer()->isActive());
}

void TestSmsWindows::typingLimit()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    TFrmSendMsg w;
    // The window is shown and the box focused so the key events from QTest reach the text box as
    // typing.
    w.show();
    w.textBox()->setFocus();
    // A long text goes as one concatenated message: typing goes on past one
    // SMS, and the count says what it costs.
    const QString seventy = QString(35, QChar(0x559C)) + QString(35, QLatin1Char('a')); // 喜 and letters count alike
    type(w.textBox(), seventy);
    QCOMPARE(w.textBox()->toPlainText(), seventy);
    QCOMPARE(w.lengthLabel()->text(), QStringLiteral("70"));
    // Seventy characters with a Chinese one among them still fit a single message. The 71st
    // character makes it two parts.
    QCOMPARE(w.countLabel()->text(), QStringLiteral("共70字，分1条发送"));
    QTest::keyClicks(w.textBox(), QStringLiteral("b"));
    QCOMPARE(w.textBox()->toPlainText(), seventy + QLatin1Char('b'));
    QCOMPARE(w.countLabel()->text(), QStringLiteral("共71字，分2条发送"));
    // Backspace removes the extra "b", and the length label goes back to 70.
    QTest::keyClick(w.textBox(), Qt::Key_Backspace);
    QCOMPARE(w.lengthLabel()->text(), QStringLiteral("70"));

    struct Row
    {
        QString text;
        QString count;
    };
    // Worked counts: 160 GSM letters fit one message, and 161 need two. With 153 per part, 306
    // still need two. With 67 per part for Chinese, 134 need two and 135 need three. The emoji is
    // two UTF-16 units but counts as one character.
    const Row rows[] = {
        {QString(), QStringLiteral("共0字")},
        {QString(160, QLatin1Char('a')), QStringLiteral("共160字，分1条发送")}, // the GSM alphabet: 160 a message
        {QString(161, QLatin1Char('a')), QStringLiteral("共161字，分2条发送")},
        {QString(306, QLatin1Char('a')), QStringLiteral("共306字，分2条发送")}, // 153 a part
        {QString(134, QChar(0x559C)), QStringLiteral("共134字，分2条发送")},   // 67 a part
        {QString(135, QChar(0x559C)), QStringLiteral("共135字，分3条发送")},
        {QStringLiteral("生日快乐😀"), QStringLiteral("共5字，分1条发送")},   // an emoji is one character
    };
    for (const Row &r : rows) {
        w.textBox()->setPlainText(r.text);
        QCOMPARE(w.countLabel()->text(), r.count);
    }

    // At ten parts' worth typing stops (Backspace still works).
    const QString full = QString(SmsComposer::MaxLongLength - 1, QChar(0x6C99));
    w.textBox()->setPlainText(full);
    w.textBox()->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.textBox(), QStringLiteral("xy"));
    QCOMPARE(w.lengthLabel()->text(), QString::number(SmsComposer::MaxLongLength));
    QCOMPARE(w.textBox()->toPlainText(), full + QLatin1Char('x'));

    // Pasting is not limited, and the pasted text is queued as it is.
    const QString hundred = QString(100, QChar(0x6C99));
    w.textBox()->clear();
    // The clipboard's hundred characters arrive in one paste, which the typing limit does not
    // trim.
    QApplication::clipboard()->setText(hundred);
    w.textBox()->paste();
    QCOMPARE(w.textBox()->toPlainText(), hundred);
    QCOMPARE(w.lengthLabel()->text(), QStringLiteral("100"));
    w.addRecipients({"13800000001"});
    check(w.phoneList(), 0);
    w.send();
    // value(0) gives an empty record if nothing was stored, so a missing row fails the comparison
    // instead of crashing.
    QCOMPARE(smsRows().value(0).value(1).toString(), hundred);
}

void TestSmsWindows::numberBoxAndListMenu()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    TFrmSendMsg w;
    w.show();
    w.numberBox()->setFocus();
    // Return in the number box adds the typed number to the list and empties the box.
    QTest::keyClicks(w.numberBox(), QStringLiteral("13812345678"));
    QTest::keyClick(w.numberBox(), Qt::Key_Return);
    QCOMPARE(w.numberBox()->text(), QString());
    w.numberBox()->setText(QStringLiteral("13912345678"));
    // The add button does the same as Return. Return on the now-empty box then adds nothing, which
    // leaves two entries.
    QTest::mouseClick(w.addButton(), Qt::LeftButton);
    QTest::keyClick(w.numberBox(), Qt::Key_Return); // empty: nothing added
    QCOMPARE(listTexts(w.phoneList()), (QStringList{"13812345678", "13912345678"}));
    // New entries start unticked, which is why Return never leads to a send.
    QCOMPARE(w.phoneList()->item(0)->checkState(), Qt::Unchecked);
    QVERIFY(smsRows().isEmpty()); // Enter did not press "发送"
    QCOMPARE(w.addButton()->toolTip(), QStringLiteral("添加号码"));
    // clearList removes every entry at once.
    w.clearList();
    QCOMPARE(w.phoneList()->count(), 0);
}

void TestSmsWindows::returnInEveryBoxSendsNothing()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // A template is stored so the template combo box has an item for the Return walk to act on.
    SmsTemplates::add(QStringLiteral("取件"), QStringLiteral("您的相册已完成，请到店取件。"));
    // Messages raised while the template was added are dropped, so only what the window raises is
    // judged.
    m_ui.clear();
    TFrmSendMsg w;
    w.show();
    // The window must be active for the key events sent by the walk to reach its widgets.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.addRecipients({"13800000001", "13800000002"});
    check(w.phoneList(), 0);
    w.textBox()->setPlainText(QStringLiteral("明天十点选片"));
    w.numberBox()->setFocus();
    // The number is left typed but not added, so the Return in the number box has real work to do.
    QTest::keyClicks(w.numberBox(), QStringLiteral("13800000003"));
    // Row counts per table are taken before the walk, and compared after it to prove nothing was
    // written.
    const auto before = EnterWalk::rowCounts(db);

    // The walk presses Return in each input box of the window and reports the class names it
    // visited. The check below makes sure both a line edit and a combo box were among them.
    const QStringList visited = EnterWalk::pressReturnInEveryBox(&w);
    QVERIFY2(visited.contains("QLineEdit") && visited.contains("QComboBox"), qPrintable(visited.join(',')));

    QVERIFY2(EnterWalk::changed(before, EnterWalk::rowCounts(db)).isEmpty(),
             qPrintable(EnterWalk::changed(before, EnterWalk::rowCounts(db)).join(", ")));
    // The typed number was added (Enter's job in that box); no tick flipped.
    QCOMPARE(listTexts(w.phoneList()), (QStringList{"13800000001", "13800000002", "13800000003"}));
    QCOMPARE(w.phoneList()->item(0)->checkState(), Qt::Checked);
    QCOMPARE(w.phoneList()->item(1)->checkState(), Qt::Unchecked);
    QCOMPARE(w.textBox()->toPlainText(), QStringLiteral("明天十点选片"));
    QVERIFY(w.isVisible());
    QVERIFY2(m_ui.messages.isEmpty(), qPrintable(m_ui.lastText()));
}

void TestSmsWindows::templatesReplaceText()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    SmsTemplates::add(QStringLiteral("取件"), QStringLiteral("您的相册已完成，请到店取件。"));
    SmsTemplates::add(QStringLiteral("生日's"), QStringLiteral("祝您生日快乐！"));
    TFrmSendMsg w;
    // The combo box lists both stored templates, with 取件 first.
    QCOMPARE(w.templateBox()->count(), 2);
    QCOMPARE(w.templateBox()->itemText(0), QStringLiteral("取件"));
    w.textBox()->setPlainText(QStringLiteral("原来的内容"));
    w.chooseTemplate(QStringLiteral("生日's")); // a quote in the name is just text
    QCOMPARE(w.textBox()->toPlainText(), QStringLiteral("祝您生日快乐！"));
    w.chooseTemplate(QStringLiteral("取件"));
    QCOMPARE(w.textBox()->toPlainText(), QStringLiteral("您的相册已完成，请到店取件。"));
    // An unknown template name leaves the current text as it was, not cleared.
    w.chooseTemplate(QStringLiteral("没有这个"));
    QCOMPARE(w.textBox()->toPlainText(), QStringLiteral("您的相册已完成，请到店取件。"));
}

void TestSmsWindows::generator_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("message");
    QStringList ten;
    for (qint64 v = 13800000000; v <= 13800000009; ++v)
        ten << QString::number(v);
    QTest::newRow("ten consecutive") << "13800000000" << "13800000009" << ten << 100 << "生成完毕！";
    QTest::newRow("first equals last") << "13912345678" << "13912345678" << QStringList{"13912345678"} << 100
                                       << "生成完毕！";
    // A range that runs backwards lists nothing, yet the run still finishes: the bar ends at 0 and
    // the finished message shows.
    QTest::newRow("last below first") << "13800000009" << "13800000000" << QStringList{} << 0 << "生成完毕！";
    // QProgressBar::reset sets the value to minimum minus one, -1 for the default range. The rows
    // expecting -1 therefore show that an invalid input never moved the bar.
    QTest::newRow("not a number") << "1380000000x" << "13800000009" << QStringList{} << -1 << "无效的电话号码！";
    QTest::newRow("empty") << "" << "13800000009" << QStringList{} << -1 << "无效的电话号码！";
    // A number segment of ten thousand is the most one list holds.
    QStringList segment;
    for (qint64 v = 13800000000; v <= 13800009999; ++v)
        segment << QString::number(v);
    QTest::newRow("a whole segment") << "13800000000" << "13800009999" << segment << 100 << "生成完毕！";
    const QString tooMany = QStringLiteral("号码太多！生成器最多列出10000个手机号码，请缩小号码段或先清空列表。");
    // From ...0000 to ...10000 is 10001 numbers, one over the limit, so nothing is listed.
    QTest::newRow("one more than a segment") << "13800000000" << "13800010000" << QStringList{} << -1 << tooMany;
    QTest::newRow("a mistyped billion") << "13000000000" << "13999999999" << QStringList{} << -1 << tooMany;
    // The full qint64 range, whose size does not fit in a qint64, is expected to be refused as too
    // many rather than listed.
    QTest::newRow("the widest range") << "-9223372036854775808" << "9223372036854775807" << QStringList{} << -1 << tooMany;
}

void TestSmsWindows::generator()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QStringList, numbers);
    QFETCH(int, progress);
    QFETCH(QString, message);
    TFrmCreatPhnum g;
    g.progress()->reset(); // no value: shows whether generating touched it
    g.firstBox()->setText(first);
    g.lastBox()->setText(last);
    QList<int> seen;
    // Every value the bar takes during the run is collected, so the steps can be checked.
    connect(g.progress(), &QProgressBar::valueChanged, this, [&](int v) { seen << v; });
    g.generate();
    QCOMPARE(g.numbers(), numbers);
    QCOMPARE(g.progress()->value(), progress);
    if (numbers.size() == 10)
        QCOMPARE(seen, (QList<int>{0, 11, 22, 33, 44, 55, 66, 77, 88, 100})); // truncated, 100 on the last
    QCOMPARE(m_ui.lastText(), message);
    // Success comes in a 提示 box, and every refusal comes under 错误.
    QCOMPARE(m_ui.last().caption, message == QStringLiteral("生成完毕！") ? QStringLiteral("提示") : QStringLiteral("错误"));
    // Generating again adds to the list while it holds no more than a
    // segment; "清空" empties it.
    if (!numbers.isEmpty()) {
        g.generate();
        // Ten numbers doubled to 20 still fit, so the list grows. A whole segment doubled to 20000
        // does not: the second run is refused and the list keeps its 10000.
        const bool fits = numbers.size() * 2 <= PhoneRange::MaxNumbers;
        QCOMPARE(g.numbers().size(), fits ? numbers.size() * 2 : numbers.size());
        if (!fits)
            QCOMPARE(m_ui.lastText(), QStringLiteral("号码太多！生成器最多列出10000个手机号码，请缩小号码段或先清空列表。"));
        // After 清空 empties the list, a full segment can be listed again from scratch.
        g.clearNumbers();
        QVERIFY(g.numbers().isEmpty());
        if (!fits) {
            g.generate();
            QCOMPARE(g.numbers(), numbers);
        }
    }
}

// The generator keeps the window live while it lists: a second "生成" or a
// "清空" then must not start another pass or empty the list under it, and
// closing the window stops the pass without reporting it finished.
void TestSmsWindows::generatorWhileRunning()
{
    TFrmCreatPhnum g;
    g.firstBox()->setText(QStringLiteral("13800000000"));
    g.lastBox()->setText(QStringLiteral("13800009999"));
    QPushButton *generate = nullptr, *clear = nullptr;
    // The buttons are found by their captions, since the window offers no accessors for them.
    for (QPushButton *b : g.findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("生成"))
            generate = b;
        if (b->text() == QStringLiteral("清空"))
            clear = b;
    }
    QVERIFY(generate && clear);
    const int messagesBefore = m_ui.messages.size();
    bool sawRunning = false, closed = false;
    // The handler runs inside generate(), in the middle of the pass. At 20% it checks that the
    // controls are locked, and at 50% it closes the window.
    connect(g.progress(), &QProgressBar::valueChanged, this, [&](int percent) {
        if (percent == 20 && !sawRunning) {
            sawRunning = true;
            QVERIFY(g.isGenerating());
            QVERIFY(!generate->isEnabled() && !clear->isEnabled());
            QVERIFY(g.firstBox()->isReadOnly() && g.lastBox()->isReadOnly());
            // Both clicks land on disabled buttons, so the list keeps its numbers and no second
            // pass starts.
            QTest::mouseClick(generate, Qt::LeftButton); // disabled: nothing happens
            QTest::mouseClick(clear, Qt::LeftButton);
            QVERIFY(g.numberList()->count() > 0);
        }
        if (percent == 50 && !closed) {
            closed = true;
            g.reject();
        }
    });
    g.generate();
    QVERIFY(sawRunning && closed);
    const QStringList listed = g.numbers();
    // The pass stops near the halfway mark of 10000. The 4000 to 6000 window leaves slack for how
    // far it runs after reject.
    QVERIFY(listed.size() > 4000 && listed.size() < 6000);
    QCOMPARE(listed.first(), QStringLiteral("13800000000"));
    // A second pass would repeat numbers from the start. Equal sizes of the list and of its set
    // prove there are no repeats.
    QCOMPARE(listed.size(), QSet<QString>(listed.begin(), listed.end()).size()); // one pass only
    QCOMPARE(m_ui.messages.size(), messagesBefore); // no "生成完毕！"
    QVERIFY(!g.isGenerating());
    // Once stopped, the buttons and boxes are usable again.
    QVERIFY(generate->isEnabled() && clear->isEnabled() && !g.firstBox()->isReadOnly());
}

void TestSmsWindows::dialPad()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    // The pad opens with no number.
    TFrmWb pad(QString{});
    QCOMPARE(pad.windowTitle(), QStringLiteral("座席外拨"));
    // Dialling with an empty box warns through the UI services and raises no system pop-up.
    pad.dial();
    QCOMPARE(m_ui.last().kind, QStringLiteral("warning"));
    QCOMPARE(m_ui.last().caption, QStringLiteral("警告"));
    QCOMPARE(m_ui.lastText(), QStringLiteral("请输入电话号码!"));
    QVERIFY(m_popups.isEmpty());

    // Keys go where the caret is, over a selection.
    pad.numberBox()->setText(QStringLiteral("13800"));
    // The caret sits after "13", so 9 goes in there: "13800" becomes "139800".
    pad.numberBox()->setCursorPosition(2);
    QTest::mouseClick(pad.key(QStringLiteral("9")), Qt::LeftButton);
    QCOMPARE(pad.numberBox()->text(), QStringLiteral("139800"));
    // The selection covers "80" at positions 3 and 4. # replaces it, which gives "139#0" with the
    // caret after the #, at 4.
    pad.numberBox()->setSelection(3, 2);
    QTest::mouseClick(pad.key(QStringLiteral("#")), Qt::LeftButton);
    QCOMPARE(pad.numberBox()->text(), QStringLiteral("139#0"));
    QCOMPARE(pad.numberBox()->cursorPosition(), 4);

    // Only spaces count as a number: no device, and the SMS window gets them.
    pad.numberBox()->setText(QStringLiteral("   "));
    m_ui.clear();
    // Three spaces count as a number: no warning, only the no-device pop-up.
    pad.dial();
    QVERIFY(m_ui.messages.isEmpty());
    QCOMPARE(m_popups, QStringList{QStringLiteral("无外拨设备，请与开发商联系！")});
    QStringList recipients;
    // The hook receives the SMS window that sendSms opens, so its recipients can be read.
    TFrmWb::setSmsWindowHook([&](TFrmSendMsg *w) { recipients = listTexts(w->phoneList()); });
    pad.sendSms();
    // The spaces reach the SMS window unchanged, while an empty box gives no recipient at all.
    QCOMPARE(recipients, QStringList{"   "});
    pad.numberBox()->clear();
    pad.sendSms();
    QCOMPARE(recipients, QStringList{});
    // The hook is cleared so later tests open SMS windows normally.
    TFrmWb::setSmsWindowHook({});
}

void TestSmsWindows::messageLists()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    // Five messages go into the queue and one received message is stored.
    const qint64 s1 = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("早"));
    const qint64 s2 = SmsQueue::enqueue(QStringLiteral("13800000002"), QStringLiteral("晚"));
    const qint64 f1 = SmsQueue::enqueue(QStringLiteral("13800000003"), QStringLiteral("失败一"));
    const qint64 f2 = SmsQueue::enqueue(QStringLiteral("13800000004"), QStringLiteral("失败二"));
    SmsQueue::enqueue(QStringLiteral("13800000005"), QStringLiteral("排队"));
    SmsQueue::storeReceived(QStringLiteral("13700000001"), QStringLiteral("收到了"));
    // Result "1" marks two as sent, "0" marks f1 failed, and "4" leaves f2 with an unknown
    // outcome. That leaves two sent, two on the failed tab, one queued and one received.
    for (qint64 sn : {s1, s2})
        SmsQueue::recordResult(QString::number(sn), QStringLiteral("1"));
    SmsQueue::recordResult(QString::number(f1), QStringLiteral("0"));
    SmsQueue::recordResult(QString::number(f2), QStringLiteral("4")); // the device lost its answer

    TFrmMsgList w;
    // Columns are found by header caption. A missing caption yields a marker text that shows up in
    // the failure output.
    auto cell = [&](TFrmMsgList::Tab tab, int row, const QString &caption) {
        QAbstractItemModel *m = w.list(tab);
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == caption)
                return m->index(row, c).data().toString();
        return QStringLiteral("<no column %1>").arg(caption);
    };
    // The sent list shows the newest first; each state as its word.
    QCOMPARE(w.list(TFrmMsgList::Sent)->rowCount(), 2);
    // With the newest first, row 0 of the sent list is s2's number and text.
    QCOMPARE(cell(TFrmMsgList::Sent, 0, "电话"), QStringLiteral("13800000002"));
    QCOMPARE(cell(TFrmMsgList::Sent, 0, "状态"), QStringLiteral("已发送"));
    QCOMPARE(w.contentBox(TFrmMsgList::Sent)->toPlainText(), QStringLiteral("晚"));
    QCOMPARE(cell(TFrmMsgList::Received, 0, "状态"), QStringLiteral("已接收"));
    // The received time shows as the date in yyyy-MM-dd form.
    QCOMPARE(cell(TFrmMsgList::Received, 0, "时间"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(cell(TFrmMsgList::Queue, 0, "状态"), QStringLiteral("未发送"));
    QCOMPARE(cell(TFrmMsgList::Failed, 0, "状态"), QStringLiteral("发送失败"));
    // A message whose outcome is unknown waits on the failed tab for a person.
    QCOMPARE(cell(TFrmMsgList::Failed, 1, "状态"), QStringLiteral("待确认"));
    QVERIFY(w.grid(TFrmMsgList::Queue)->isColumnHidden(0)); // the queue shows 电话, 内容, 状态
    QCOMPARE(w.grid(TFrmMsgList::Sent)->columnWidth(0), 49);
    // Columns are walked in visual order through logicalIndex, and hidden sections are skipped, so
    // the list matches what the grid shows.
    auto shownColumns = [&](TFrmMsgList::Tab tab) {
        QStringList out;
        QHeaderView *h = w.grid(tab)->horizontalHeader();
        for (int v = 0; v < h->count(); ++v)
            if (!h->isSectionHidden(h->logicalIndex(v)))
                out << w.list(tab)->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
        return out;
    };
    QCOMPARE(shownColumns(TFrmMsgList::Sent), (QStringList{"编号", "时间", "电话", "状态"}));
    QCOMPARE(shownColumns(TFrmMsgList::Failed), (QStringList{"时间", "电话", "内容", "状态", "原因"}));

    // The pop-up menus, tab by tab.
    auto items = [&](TFrmMsgList::Tab tab) {
        QStringList out;
        for (QAction *a : w.popupMenu(tab)->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    QCOMPARE(items(TFrmMsgList::Sent), QStringList{"清空列表"});
    QCOMPARE(items(TFrmMsgList::Queue), (QStringList{"删除短信", "继续发送", "-", "清空列表"}));
    QCOMPARE(items(TFrmMsgList::Failed), (QStringList{"刷新", "标记为已发送", "重新发送", "删除", "-", "清空列表"}));

    // Resending the selected rows: the 待确认 one among them is named in a
    // question that defaults to 否; both are queued again, the list re-read.
    SmsPlatformLink link(0);
    w.grid(TFrmMsgList::Failed)->selectAll();
    w.resendFailed();
    QCOMPARE(m_ui.messages.size(), 1);
    QVERIFY(m_ui.lastText().contains(QStringLiteral("收到两次")));
    QVERIFY(!m_ui.last().defaultYes);
    QCOMPARE(w.list(TFrmMsgList::Failed)->rowCount(), 0);
    // The three queued rows are the original queued one plus the two resent from the failed tab.
    QCOMPARE(Database::con1().value(QStringLiteral("select count(*) from sms where State='0'")).toInt(), 3);
    QVERIFY(!link.sendTimer()->isActive()); // they go when the timer is next armed
    m_ui.clear();
    w.resendFailed(); // empty failed list: nothing happens
    QVERIFY(m_ui.messages.isEmpty());

    // Deleting the selected queued message; an empty list deletes nothing.
    w.refresh(TFrmMsgList::Queue);
    w.grid(TFrmMsgList::Queue)->selectRow(0);
    w.deleteSelected(TFrmMsgList::Queue);
    QCOMPARE(w.list(TFrmMsgList::Queue)->rowCount(), 2);
    // The failed list is empty, so nothing is selected and deleting raises no message.
    w.deleteSelected(TFrmMsgList::Failed);
    QVERIFY(m_ui.messages.isEmpty());

    // Printing previews the sent list under its heading and restores widths.
    w.print();
    QCOMPARE(m_ui.previewTitles, QStringList{"系统短信发送列表"});
    // The preview text holds the sent list's numbers.
    QVERIFY(m_ui.previewTexts.value(0).contains(QStringLiteral("13800000001")));
    QCOMPARE(w.grid(TFrmMsgList::Sent)->columnWidth(0), 64);
}

void TestSmsWindows::clearLists_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("state");
    // questions[t] pairs with TFrmMsgList::Tab(t), so the array follows the order of the tab enum.
    const char *questions[] = {"您确定要清空已发送列表吗？", "您确定要清空已收到短信吗？", "您确定要清空短信发送队列吗？",
                               "您确定要清空发送失败吗？"};
    for (const QString &e : TestDb::engines())
        for (int t = 0; t < 4; ++t)
            QTest::addRow("%s %d", qPrintable(e), t)
                << e << t << QString::fromUtf8(questions[t]) << TFrmMsgList::stateOf(TFrmMsgList::Tab(t));
}

void TestSmsWindows::clearLists()
{
    QFETCH(QString, engine);
    QFETCH(int, tab);
    QFETCH(QString, question);
    QFETCH(QString, state);
    TestDb::openFresh(engine);
    // Two rows each of State "0" to "3" make eight rows, so each tab has two of its own state to
    // clear.
    for (const char *s : {"0", "1", "2", "3", "0", "1", "2", "3"})
        Database::con1().exec(QStringLiteral("insert into sms (Telephone,SmsMatter,State) values ('1','x',:s)"), {{"s", s}});
    // Counts the rows of one state straight from the table, apart from what the window shows.
    auto count = [](const QString &s) {
        return Database::con1().value(QStringLiteral("select count(*) from sms where State=:s"), {{"s", s}}).toInt();
    };
    TFrmMsgList w;
    const auto t = TFrmMsgList::Tab(tab);
    if (t == TFrmMsgList::Failed)
        w.grid(t)->selectAll(); // the failed list clears what is selected
    // The first question is answered No, so both rows of the state survive.
    m_ui.answers.enqueue(UiServices::Answer::No);
    w.clearList(t);
    QCOMPARE(count(state), 2);
    // No answer is queued for this second question, and the expected count of 0 shows it is taken
    // as Yes.
    w.clearList(t); // Yes
    QCOMPARE(m_ui.messages.size(), 2);
    QCOMPARE(m_ui.last().caption, QStringLiteral("询问"));
    QCOMPARE(m_ui.lastText(), question);
    QVERIFY(!m_ui.last().defaultYes); // a reflex Enter clears nothing
    QCOMPARE(count(state), 0);
    QCOMPARE(w.list(t)->rowCount(), 0);
    // Only the two rows of the cleared state go: eight minus two leaves six.
    QCOMPARE(Database::con1().value(QStringLiteral("select count(*) from sms")).toInt(), 6); // the other lists stay
}

void TestSmsWindows::unresolvedMessages_data()
{
    // On the failed list: a failed row "f" (refused: 余额不足), a 待确认 row
    // "u"; which are selected, what the person does, the answer to a
    // question, and then the states of f and u, the question (if any).
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("states");  // State of f, then of u; "-" deleted
    QTest::addColumn<QString>("asked");   // part of the question, or of the notice ("" none)
    for (const QString &e : TestDb::engines()) {
        const char *n = e == QStringLiteral("sqlite") ? "sqlite" : "postgres";
        // Each row gives a name, the rows to select, the action, the answer to any question, the
        // expected two states, and a piece of the expected text.
        struct R { const char *name, *sel, *act; bool ans; const char *states, *asked; };
        // At the start, f holds State 3 and u holds State 4, read together as "34". A "1" means
        // marked as sent, a "0" means back in the queue, and "-" means deleted. So "31" says u was
        // marked sent and f was untouched.
        const R rows[] = {
            {"mark unknown", "u", "mark", true, "31", ""},
            {"mark both: only the unknown one", "fu", "mark", true, "31", ""},
            {"mark a failed one: told", "f", "mark", true, "34", "只有待确认的短信"},
            {"mark nothing selected: told", "", "mark", true, "34", "只有待确认的短信"},
            {"resend failed: no question", "f", "resend", true, "04", ""},
            {"resend unknown: warned, yes", "u", "resend", true, "30", "收到两次"},
            {"resend unknown: warned, no", "u", "resend", false, "34", "收到两次"},
            {"resend nothing selected: told", "", "resend", true, "34", "请先选择要重新发送"},
            {"clear failed", "f", "clear", true, "-4", "您确定要清空发送失败吗？"},
            {"clear with unknown: named, no", "fu", "clear", false, "34", "有1条待确认"},
            {"clear with unknown: named, yes", "fu", "clear", true, "--", "有1条待确认"},
            {"clear nothing selected: told", "", "clear", true, "34", "请先选择要清空"},
        };
        for (const R &r : rows)
            QTest::addRow("%s %s", n, r.name) << e << QString::fromLatin1(r.sel) << QString::fromLatin1(r.act) << r.ans
                                              << QString::fromLatin1(r.states) << QString::fromUtf8(r.asked);
    }
}

void TestSmsWindows::unresolvedMessages()
{
    QFETCH(QString, engine);
    QFETCH(QString, selected);
    QFETCH(QString, action);
    QFETCH(bool, answer);
    QFETCH(QString, states);
    QFETCH(QString, asked);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    const qint64 f = SmsQueue::enqueue(QStringLiteral("13800000001"), QStringLiteral("失败的"));
    const qint64 u = SmsQueue::enqueue(QStringLiteral("13800000002"), QStringLiteral("不明的"));
    // f is refused with a reason, which the failed tab shows under 原因.
    SmsQueue::recordResult(QString::number(f), QStringLiteral("0"), QStringLiteral("-4:余额不足"));
    SmsQueue::recordResult(QString::number(u), QStringLiteral("4"));

    TFrmMsgList w;
    QAbstractItemModel *list = w.list(TFrmMsgList::Failed);
    // Finds a column by header caption, or returns -1 if no header matches.
    auto column = [&](const QString &caption) {
        for (int c = 0; c < list->columnCount(); ++c)
            if (list->headerData(c, Qt::Horizontal).toString() == caption)
                return c;
        return -1;
    };
    // Row 0 is f and row 1 is u, the order the selection below relies on.
    QCOMPARE(list->rowCount(), 2);
    // The refusal's reason and the time are shown.
    QCOMPARE(list->index(0, column(QStringLiteral("原因"))).data().toString(), QStringLiteral("-4:余额不足"));
    QVERIFY(!list->index(1, column(QStringLiteral("时间"))).data().toString().isEmpty());
    // The filter narrows the list to one kind and back.
    w.failedFilter()->setCurrentIndex(2);
    QCOMPARE(list->rowCount(), 1);
    QCOMPARE(list->index(0, column(QStringLiteral("状态"))).data().toString(), QStringLiteral("待确认"));
    w.failedFilter()->setCurrentIndex(1);
    QCOMPARE(list->rowCount(), 1);
    QCOMPARE(list->index(0, column(QStringLiteral("状态"))).data().toString(), QStringLiteral("发送失败"));
    w.failedFilter()->setCurrentIndex(0);
    QCOMPARE(list->rowCount(), 2);

    // Whole rows are selected through the selection model, as a person's clicks would select them.
    QItemSelectionModel *sel = w.grid(TFrmMsgList::Failed)->selectionModel();
    sel->clearSelection();
    if (selected.contains(QLatin1Char('f')))
        sel->select(list->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (selected.contains(QLatin1Char('u')))
        sel->select(list->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_ui.clear();
    // Exactly one answer is queued, for the one question an action may ask.
    m_ui.answers.enqueue(answer ? UiServices::Answer::Yes : UiServices::Answer::No);
    if (action == QStringLiteral("mark"))
        w.markSelectedSent();
    else if (action == QStringLiteral("resend"))
        w.resendFailed();
    else
        w.clearList(TFrmMsgList::Failed);

    // A deleted row gives no valid value and reads as "-".
    auto state = [](qint64 sn) {
        const QVariant v = Database::con1().value(QStringLiteral("select State from sms where Sn=:s"), {{"s", sn}});
        return v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("-");
    };
    // The states of f and u are joined in that order, to match the two-character expected string.
    QCOMPARE(state(f) + state(u), states);
    if (asked.isEmpty()) {
        QVERIFY(m_ui.messages.isEmpty());
    } else {
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY2(m_ui.lastText().contains(asked), qPrintable(m_ui.lastText()));
        // Any question asked must default to No, so a reflex Enter changes nothing.
        if (m_ui.last().caption == QStringLiteral("询问"))
            QVERIFY(!m_ui.last().defaultYes);
    }
}

void TestSmsWindows::sendModeDialog()
{
    // No Config.ini: local sending is selected; "确定" stores 内网.
    {
        TFrm_xzfsms d;
        QVERIFY(d.localButton()->isChecked());
        // Confirming with local sending accepts the dialog and stores 内网 under NoteSendNET/model.
        d.confirm();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(AppConfig::readString("NoteSendNET", "model"), QStringLiteral("内网"));
    }
    // The real library opens a session for any texts, empty ones too.
    {
        TFrm_xzfsms d;
        // Choosing the network mode with no gateway address stored saves 外网 and raises no message.
        d.netButton()->setChecked(true);
        d.confirm();
        QCOMPARE(AppConfig::readString("NoteSendNET", "model"), QStringLiteral("外网"));
        QVERIFY(m_ui.messages.isEmpty());
    }
    // Opening again shows the stored mode; a gateway that cannot be opened
    // keeps the dialog open and the file as it was.
    AppConfig::writeString("NoteSendNET", "model", QStringLiteral("内网"));
    // The address points at port 9 on the local host, but the stubbed check below decides the
    // outcome.
    AppConfig::writeString("NoteSendNET", "address", QStringLiteral("http://127.0.0.1:9/gw/"));
    QStringList checked;
    // The stub records the address, user and password it is given, and reports failure, so the
    // dialog takes its "cannot open" path.
    SmsSendMode::setGatewayCheck([&](const QString &a, const QString &u, const QString &p) {
        checked << a << u << p;
        return false;
    });
    {
        TFrm_xzfsms d;
        d.show();
        d.netButton()->setChecked(true);
        // A snapshot of the file is taken before confirming, to prove the failed check wrote
        // nothing.
        const QString before = configText();
        d.confirm();
        QCOMPARE(m_ui.last().caption, QStringLiteral("提示"));
        QCOMPARE(m_ui.lastText(), QStringLiteral("无法打开短信接口"));
        QVERIFY(d.isVisible());
        QCOMPARE(configText(), before);
        // The user and password were never written, so they reach the check as empty strings.
        QCOMPARE(checked, (QStringList{"http://127.0.0.1:9/gw/", "", ""}));
        // No override cursor is left behind after the failed attempt.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
    SmsSendMode::setGatewayCheck({});
    AppConfig::writeString("NoteSendNET", "model", QStringLiteral("外网"));
    // A fresh dialog reads the stored 外网 and selects the network button.
    TFrm_xzfsms d;
    QVERIFY(d.netButton()->isChecked());
}

void TestSmsWindows::settingsPage()
{
    AppConfig::writeString("NoteSend", "comm", "COM3");
    AppConfig::writeString("NoteSend", "Bits", "9600");
    AppConfig::writeString("NoteSend", "Center", "+8613800100500");
    AppConfig::writeString("NoteSendNET", "address", "http://gw.example/sms/");
    AppConfig::writeString("NoteSendNET", "username", "studio");
    AppConfig::writeString("NoteSendNET", "password", "s3cret");
    AppConfig::writeString("NoteSendNET", "model", QStringLiteral("外网"));
    {
        TF_com_set page;
        // The password box hides what is typed.
        QCOMPARE(page.passwordBox()->echoMode(), QLineEdit::Password);
        // The page shows stored values only after readSettings, as the save without reading below
        // shows.
        page.readSettings();
        QCOMPARE(page.portBox()->currentText(), QStringLiteral("COM3"));
        QCOMPARE(page.rateBox()->currentText(), QStringLiteral("9600"));
        QCOMPARE(page.centreBox()->text(), QStringLiteral("+8613800100500"));
        QCOMPARE(page.addressBox()->text(), QStringLiteral("http://gw.example/sms/"));
        QCOMPARE(page.userBox()->text(), QStringLiteral("studio"));
        QCOMPARE(page.passwordBox()->text(), QStringLiteral("s3cret"));
        page.centreBox()->setText(QStringLiteral("+8613800200500"));
        // Saving writes the changed service centre number and confirms with a message.
        page.saveSettings();
        QCOMPARE(AppConfig::readString("NoteSend", "Center"), QStringLiteral("+8613800200500"));
        QCOMPARE(m_ui.lastText(), QStringLiteral("保存成功!"));
    }
    // "保存" without "读取现在的配置" writes six empty values; the mode stays.
    TF_com_set page;
    page.saveSettings();
    for (const auto &[section, key] : QList<QPair<QString, QString>>{{"NoteSend", "comm"}, {"NoteSend", "Bits"},
                                                                     {"NoteSend", "Center"}, {"NoteSendNET", "address"},
                                                                     {"NoteSendNET", "username"}, {"NoteSendNET", "password"}}) {
        // Each key must exist with an empty value. The "<missing>" default tells an absent key
        // apart from an empty one.
        QVERIFY2(AppConfig::file().hasKey(section, key), qPrintable(key));
        QCOMPARE(AppConfig::readString(section, key, QStringLiteral("<missing>")), QString());
    }
    // The sending mode is not among the keys this page saves.
    QCOMPARE(AppConfig::readString("NoteSendNET", "model"), QStringLiteral("外网"));
}

void TestSmsWindows::templatePage()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    SmsTemplates::add(QStringLiteral("取件"), QStringLiteral("请到店取件。"));
    TF_dxmb page;
    page.show();
    QVERIFY(!page.button(QStringLiteral("添加"))->isEnabled()); // nothing until "进行设定"
    // Opening the list fills the grid, with the one stored template, and shows the current row's
    // name.
    page.openList();
    QCOMPARE(page.grid()->model()->rowCount(), 1);
    QCOMPARE(page.grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("模板名称"));
    QCOMPARE(page.nameBox()->text(), QStringLiteral("取件"));

    // Adding a new template enables 保存.
    page.addNew();
    QVERIFY(page.button(QStringLiteral("保存"))->isEnabled());
    page.nameBox()->setText(QStringLiteral("生日"));
    page.contentBox()->setFocus();
    // Seventy 福 are typed, and then one more key; that "x" is refused, so the text stays at
    // seventy.
    type(page.contentBox(), QString(70, QChar(0x798F)));
    QTest::keyClicks(page.contentBox(), QStringLiteral("x")); // the length shown before the key: 70
    QCOMPARE(page.lengthLabel()->text(), QStringLiteral("70"));
    QCOMPARE(page.contentBox()->toPlainText(), QString(70, QChar(0x798F)));
    page.save();
    QCOMPARE(page.grid()->model()->rowCount(), 2);
    // The new template is stored under its name with the full text.
    QCOMPARE(SmsComposer::templateText(QStringLiteral("生日")).value_or(QString()), QString(70, QChar(0x798F)));

    // Editing: a template another desk changed meanwhile is not overwritten.
    page.grid()->selectRow(0);
    page.editCurrent();
    page.contentBox()->setPlainText(QStringLiteral("我的修改"));
    // A direct update stands in for a change made elsewhere while this page was editing.
    Database::con1().exec(QStringLiteral("update T_NoteCommUse set Ncus_Content='别人的修改' where Ncus_Style='取件'"));
    page.save();
    // The save is refused with a warning, and the other change stays in the table.
    QCOMPARE(m_ui.last().kind, QStringLiteral("warning"));
    QCOMPARE(SmsComposer::templateText(QStringLiteral("取件")).value_or(QString()), QStringLiteral("别人的修改"));
    page.grid()->selectRow(0);
    page.editCurrent();
    // After reselecting, a rename saves under the new name.
    page.nameBox()->setText(QStringLiteral("取件通知"));
    page.save();
    QVERIFY(SmsComposer::templateText(QStringLiteral("取件通知")).has_value());
    // "放弃" leaves the stored template alone; "删除" removes it.
    page.editCurrent();
    page.contentBox()->setPlainText(QStringLiteral("不要了"));
    page.cancel();
    QVERIFY(page.contentBox()->toPlainText() != QStringLiteral("不要了"));
    // The name is read before removal, so the check can look it up afterwards.
    const QString name = page.nameBox()->text();
    page.removeCurrent();
    QVERIFY(!SmsComposer::templateText(name).has_value());
    // Removal leaves one of the two templates.
    QCOMPARE(page.grid()->model()->rowCount(), 1);
}

void TestSmsWindows::balanceTexts_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("text");
    // A count of zero or more is shown as the balance. The -3 and -1 rows map to fixed texts, and
    // the -10 row shows the gateway's error after 查询余额失败：.
    QTest::newRow("balance") << 37 << "" << "网络短信余额：37条";
    QTest::newRow("zero") << 0 << "" << "网络短信余额：0条";
    QTest::newRow("unreachable") << -3 << "-3: 网络连接错误" << "无法连接短信网关，请检查外网短信设置！";
    QTest::newRow("no balance field") << -1 << "" << "短信网关没有返回余额！";
    QTest::newRow("refused") << -10 << "-10: 用户名或密码错误" << "查询余额失败：-10: 用户名或密码错误";
}

void TestSmsWindows::balanceTexts()
{
    QFETCH(int, result);
    QFETCH(QString, error);
    QFETCH(QString, text);
    // textFor is checked on its own, without opening any window or gateway.
    QCOMPARE(SmsBalance::textFor(result, error), text);
}

void TestSmsWindows::commandsRegistered()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    // Both registries are emptied first, so only what registerSmsWindows adds is found.
    WindowRegistry::clear();
    TFrm_setdate::clearAddedPages();
    registerSmsWindows();
    for (const char *c : {"发送短信", "外拨", "短信查询", "开始发送", "短信平台运作情况显示", "短信发送方式状态显示",
                          "网络短信余额查询"})
        QVERIFY2(WindowRegistry::hasOpener(QString::fromUtf8(c)), c);

    // Each message queued counts on the reminder panel.
    const int counted = ReminderPanel::queuedMessages();
    {
        TFrmSendMsg w;
        w.addRecipients({"13800000001", "13800000002"});
        // Inverting ticks both numbers, so sending queues two messages.
        w.invertChecks();
        w.textBox()->setPlainText(QStringLiteral("通知"));
        // The window is destroyed at the end of the block, before the panel count is read.
        w.send();
    }
    QCOMPARE(ReminderPanel::queuedMessages(), counted + 2);
    // The test's own queued hook is put back, so tests that run after this one count through
    // m_counted again.
    SmsComposer::setQueuedHook([this] { ++m_counted; });

    // "开始发送" arms the link's timer.
    SmsPlatformLink link(0);
    WindowRegistry::open(QStringLiteral("开始发送"), nullptr);
    // Opening 开始发送 arms the timer of the link.
    QVERIFY(link.sendTimer()->isActive());
    // The SMS window takes its recipients from the opener's argument, in order.
    QStringList shown;
    // The zero-delay timer fires once the modal SMS window is running its event loop. It reads the
    // list, then rejects the window so open returns.
    QTimer::singleShot(0, this, [&] {
        if (auto *w = qobject_cast<TFrmSendMsg *>(QApplication::activeModalWidget())) {
            shown = listTexts(w->phoneList());
            w->reject();
        }
    });
    // The recipients argument is passed in reverse order, to prove the window keeps the given
    // order.
    WindowRegistry::open(QStringLiteral("发送短信"), nullptr, {{"recipients", QStringList{"13800000002", "13800000001"}}});
    QCOMPARE(shown, (QStringList{"13800000002", "13800000001"}));
    // The settings window shows the two pages under "网络设置".
    TFrm_setdate settings;
    // chooseItem reports whether the item exists. The page it shows is then identified by object
    // name.
    QVERIFY(settings.chooseItem(QStringLiteral("COM短信设备设定")));
    QCOMPARE(settings.currentPage()->objectName(), QStringLiteral("TF_com_set"));
    QVERIFY(settings.chooseItem(QStringLiteral("短信设置")));
    QCOMPARE(settings.currentPage()->objectName(), QStringLiteral("TF_dxmb"));
    // Both pages hang under a single 网络设置 item.
    QCOMPARE(settings.tree()->findItems(QStringLiteral("网络设置"), Qt::MatchExactly).size(), 1);
    // The registries are cleared again, so the registration does not reach any later use of them.
    WindowRegistry::clear();
    TFrm_setdate::clearAddedPages();
}

// QTEST_MAIN creates the application object and runs every private slot, each with its data rows.
QTEST_MAIN(TestSmsWindows)
#include "tst_smswindows.moc"
