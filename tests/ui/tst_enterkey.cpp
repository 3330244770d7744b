// Enter in the program's windows: it moves to the next box and never presses
// a button the user did not choose; a box with a job of its own keeps it;
// Qt's own message boxes still answer with their default button.
#include "DateBox.h"
#include "EnterKey.h"
#include "RecordingUiServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A small form as the studio's windows build them: boxes in a row, the
// window's buttons (the first one would be Qt's automatic default), and a
// button box whose 确定 Qt would make the default when it is shown.
class Form : public QDialog
{
public:
    explicit Form(QWidget *parent = nullptr) : QDialog(parent)
    {
        auto *layout = new QVBoxLayout(this);
        save = add<QPushButton>(layout, "save");
        save->setText(QStringLiteral("保存"));
        name = add<QLineEdit>(layout, "name");
        readOnly = add<QLineEdit>(layout, "readOnly");
        readOnly->setReadOnly(true);
        money = add<QLineEdit>(layout, "money");
        off = add<QLineEdit>(layout, "off");
        off->setEnabled(false);
        date = add<DateBox>(layout, "date");
        kind = add<QComboBox>(layout, "kind");
        kind->addItems({QStringLiteral("婚纱照"), QStringLiteral("其他")});
        count = add<QSpinBox>(layout, "count");
        tick = add<QCheckBox>(layout, "tick");
        send = add<QPushButton>(layout, "send");
        send->setText(QStringLiteral("发送"));
        last = add<QLineEdit>(layout, "last");
        buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(buttons);
        for (QPushButton *b : findChildren<QPushButton *>())
            connect(b, &QPushButton::clicked, this, [this, b] { pressed << b->text(); });
    }

    template<typename W>
    W *add(QVBoxLayout *layout, const char *name)
    {
        auto *w = new W(this);
        w->setObjectName(QString::fromLatin1(name));
        layout->addWidget(w);
        return w;
    }

    QPushButton *save, *send;
    QLineEdit *name, *readOnly, *money, *off, *last;
    DateBox *date;
    QComboBox *kind;
    QSpinBox *count;
    QCheckBox *tick;
    QDialogButtonBox *buttons;
    QStringList pressed;
};

QWidget *typingPlace(QWidget *w)
{
    if (auto *d = qobject_cast<DateBox *>(w))
        return d->lineEdit();
    return w;
}

bool holdsFocus(QWidget *box)
{
    QWidget *f = QApplication::focusWidget();
    return f && (f == box || box->isAncestorOf(f));
}

void showActive(QWidget &w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

} // namespace

class TestEnterKey : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_ui = new RecordingUiServices; }
    void cleanup() { delete m_ui; }

    void movesToTheNextBoxAndPressesNothing_data();
    void movesToTheNextBoxAndPressesNothing();
    void noButtonIsADefault();
    void boxWithAJobKeepsTheCaret();
    void lookUpOnTheWayThrough();
    void swipeBoxIsNoStopOnTheWay();
    void focusedButtonIsPressedByEnter();
    void windowsThatAreNotDialogs();
    void gridKeepsEnterForItsCells();
    void designatedButtonIsPressed();
    void messageBoxKeepsItsDefault();
    void multiLineBoxIsReachedAndLeft();
    void lastBoxGoesToTheSaveButton();
    void roundToTheFirstBoxSelectsNothing();
    void destroyingQuestionsDefaultToNo();

private:
    RecordingUiServices *m_ui = nullptr;
};

void TestEnterKey::movesToTheNextBoxAndPressesNothing_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("key");

    // Read-only and disabled boxes and the buttons between are passed over.
    QTest::newRow("text, over a read-only box") << "name" << "money" << int(Qt::Key_Return);
    QTest::newRow("over a disabled box") << "money" << "date" << int(Qt::Key_Return);
    QTest::newRow("date box") << "date" << "kind" << int(Qt::Key_Return);
    QTest::newRow("drop-down") << "kind" << "count" << int(Qt::Key_Return);
    QTest::newRow("number box") << "count" << "tick" << int(Qt::Key_Return);
    QTest::newRow("tick box, over a button") << "tick" << "last" << int(Qt::Key_Return);
    QTest::newRow("last box, round to the first") << "last" << "name" << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << "name" << "money" << int(Qt::Key_Enter);
}

void TestEnterKey::movesToTheNextBoxAndPressesNothing()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, key);

    Form form;
    form.name->setText(QStringLiteral("陈刚"));
    form.money->setText(QStringLiteral("1000"));
    form.date->setDate(QDate(2026, 5, 1));
    showActive(form);
    QSignalSpy accepted(&form, &QDialog::accepted);

    auto *start = form.findChild<QWidget *>(from);
    auto *target = form.findChild<QWidget *>(to);
    QVERIFY(start && target);
    typingPlace(start)->setFocus();
    QVERIFY(holdsFocus(start));
    QTest::keyClick(typingPlace(start), Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    QVERIFY2(holdsFocus(target), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "nothing"));
    QVERIFY2(form.pressed.isEmpty(), qPrintable(form.pressed.join(',')));
    QCOMPARE(accepted.count(), 0);
    QVERIFY(form.isVisible());
    QVERIFY(m_ui->messages.isEmpty());
    // What was typed is still there.
    QCOMPARE(form.name->text(), QStringLiteral("陈刚"));
    QCOMPARE(form.date->date(), QDate(2026, 5, 1));
}

void TestEnterKey::noButtonIsADefault()
{
    Form form;
    showActive(form);
    // Buttons made after the window was shown too.
    auto *late = new QPushButton(QStringLiteral("收费"), &form);
    late->show();
    for (QPushButton *b : form.findChildren<QPushButton *>()) {
        QVERIFY2(!b->isDefault(), qPrintable(b->text()));
        QVERIFY2(!b->autoDefault(), qPrintable(b->text()));
    }
    // Focus passing over a button does not make it the default either.
    form.save->setFocus();
    form.name->setFocus();
    QVERIFY(!form.save->isDefault());
    QTest::keyClick(form.name, Qt::Key_Return);
    QVERIFY(form.pressed.isEmpty());
}

void TestEnterKey::boxWithAJobKeepsTheCaret()
{
    Form form;
    EnterKey::doesJob(form.money);
    QStringList added;
    connect(form.money, &QLineEdit::returnPressed, &form, [&] {
        added << form.money->text();
        form.money->clear();
    });
    showActive(form);
    form.money->setFocus();
    QTest::keyClicks(form.money, "13800000000");
    QTest::keyClick(form.money, Qt::Key_Return);
    QTest::keyClicks(form.money, "13900000000");
    QTest::keyClick(form.money, Qt::Key_Return);
    QCOMPARE(added, QStringList({"13800000000", "13900000000"}));
    QVERIFY(form.money->hasFocus());
    QVERIFY(form.pressed.isEmpty());
}

void TestEnterKey::swipeBoxIsNoStopOnTheWay()
{
    // The cashier's case: Enter after the amount went round to the swipe
    // box, and the next Enter swiped nothing and emptied the list.
    Form form;
    EnterKey::doesJob(form.name);
    int swipes = 0;
    connect(form.name, &QLineEdit::returnPressed, &form, [&] { ++swipes; });
    showActive(form);
    form.last->setFocus();
    QTest::keyClick(form.last, Qt::Key_Return);
    QVERIFY(holdsFocus(form.money));
    QCOMPARE(swipes, 0);
}

void TestEnterKey::lookUpOnTheWayThrough()
{
    Form form;
    EnterKey::doesJob(form.money, EnterKey::AfterJob::MoveOn);
    int lookups = 0;
    connect(form.money, &QLineEdit::returnPressed, &form, [&] { ++lookups; });
    showActive(form);
    form.money->setFocus();
    QTest::keyClick(form.money, Qt::Key_Return);
    QCOMPARE(lookups, 1);
    QVERIFY(holdsFocus(form.date));
    QVERIFY(form.pressed.isEmpty());
}

void TestEnterKey::focusedButtonIsPressedByEnter()
{
    Form form;
    showActive(form);
    form.send->setFocus();
    QTest::keyClick(form.send, Qt::Key_Return);
    QCOMPARE(form.pressed, QStringList({QStringLiteral("发送")}));
    QVERIFY(form.send->hasFocus());
}

void TestEnterKey::windowsThatAreNotDialogs()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *a = new QLineEdit(&window), *b = new QLineEdit(&window);
    auto *pay = new QPushButton(QStringLiteral("收费"), &window);
    layout->addWidget(a);
    layout->addWidget(pay);
    layout->addWidget(b);
    int payments = 0;
    connect(pay, &QPushButton::clicked, &window, [&] { ++payments; });
    showActive(window);
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Return);
    QVERIFY(b->hasFocus());
    QCOMPARE(payments, 0);
}

void TestEnterKey::gridKeepsEnterForItsCells()
{
    Form form;
    auto *grid = new QTableView(&form);
    QStandardItemModel model(2, 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            model.setItem(r, c, new QStandardItem(QString()));
    grid->setModel(&model);
    form.layout()->addWidget(grid);
    showActive(form);
    grid->setFocus();
    grid->setCurrentIndex(model.index(0, 0));
    grid->edit(model.index(0, 0));
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor && grid->viewport()->isAncestorOf(editor));
    QTest::keyClicks(editor, "3");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the grid posts the cell after the key
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("3"));
    QVERIFY(form.pressed.isEmpty());
    QVERIFY(!form.name->hasFocus());
}

void TestEnterKey::designatedButtonIsPressed()
{
    // A search window whose one purpose is its 开始查找.
    QDialog search;
    auto *layout = new QVBoxLayout(&search);
    auto *text = new QLineEdit(&search);
    auto *find = new QPushButton(QStringLiteral("开始查找"), &search);
    layout->addWidget(text);
    layout->addWidget(find);
    EnterKey::presses(find);
    int searches = 0;
    connect(find, &QPushButton::clicked, &search, [&] { ++searches; });
    showActive(search);
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(searches, 1);
}

void TestEnterKey::messageBoxKeepsItsDefault()
{
    // A question's safe answer stays what Enter gives.
    QMessageBox box(QMessageBox::Question, QStringLiteral("询问"), QStringLiteral("确实要删除吗？"),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    QTimer::singleShot(0, &box, [&box] {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &box, Qt::Key_Return);
    });
    QCOMPARE(box.exec(), int(QMessageBox::No));
}


void TestEnterKey::multiLineBoxIsReachedAndLeft()
{
    // 提醒设置: the template, then the SMS text, then on.
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    auto *note = new QPlainTextEdit(&window);
    auto *after = new QLineEdit(&window);
    auto *save = new QPushButton(QStringLiteral("保存"), &window);
    for (QWidget *w : {static_cast<QWidget *>(before), static_cast<QWidget *>(note), static_cast<QWidget *>(after),
                       static_cast<QWidget *>(save)})
        layout->addWidget(w);
    int saves = 0;
    connect(save, &QPushButton::clicked, &window, [&] { ++saves; });
    showActive(window);

    // Enter reaches the empty note; an Enter there (nothing typed) moves on.
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Return);
    QVERIFY(note->hasFocus());
    QTest::keyClick(note, Qt::Key_Return);
    QVERIFY(after->hasFocus());
    QVERIFY(note->toPlainText().isEmpty());

    // Typed lines: Enter breaks the line; a second Enter at the end moves on
    // and takes back the empty line it made.
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("10 am tomorrow"));
    QTest::keyClick(note, Qt::Key_Return);
    QVERIFY(note->hasFocus());
    QTest::keyClicks(note, QStringLiteral("bring your ID"));
    QTest::keyClick(note, Qt::Key_Return);
    QVERIFY(note->hasFocus());
    QTest::keyClick(note, Qt::Key_Return);
    QVERIFY(after->hasFocus());
    QCOMPARE(note->toPlainText(), QStringLiteral("10 am tomorrow\nbring your ID"));

    // Inside the text Enter always breaks the line; Tab leaves the box
    // without typing a tab.
    note->setFocus();
    QTextCursor c = note->textCursor();
    c.setPosition(2);
    note->setTextCursor(c);
    QTest::keyClick(note, Qt::Key_Return);
    QVERIFY(note->hasFocus());
    QCOMPARE(note->toPlainText(), QStringLiteral("10\n am tomorrow\nbring your ID"));
    QTest::keyClick(note, Qt::Key_Tab);
    QVERIFY(after->hasFocus());
    QVERIFY(!note->toPlainText().contains('\t'));
    QCOMPARE(saves, 0);
}

void TestEnterKey::lastBoxGoesToTheSaveButton()
{
    // The lead window: Enter in its last box goes to 保存 (not round to the
    // card number); the next Enter there is the user's choice to save.
    Form form;
    EnterKey::endsAt(form.save);
    form.name->setText(QStringLiteral("A0001"));
    showActive(form);
    form.last->setFocus();
    QTest::keyClick(form.last, Qt::Key_Return);
    QVERIFY(form.save->hasFocus());
    QVERIFY(form.pressed.isEmpty());
    QTest::keyClick(form.save, Qt::Key_Return);
    QCOMPARE(form.pressed, QStringList({QStringLiteral("保存")}));
    QCOMPARE(form.name->text(), QStringLiteral("A0001"));
    // Switched off (nothing being edited), the button is passed over: round to the first box.
    form.save->setEnabled(false);
    form.last->setFocus();
    QTest::keyClick(form.last, Qt::Key_Return);
    QVERIFY(form.name->hasFocus());
}

void TestEnterKey::roundToTheFirstBoxSelectsNothing()
{
    Form form;
    form.name->setText(QStringLiteral("A0001"));
    showActive(form);
    form.last->setFocus();
    QTest::keyClick(form.last, Qt::Key_Return);
    QVERIFY(form.name->hasFocus());
    QVERIFY(!form.name->hasSelectedText());
    QTest::keyClicks(form.name, "9");
    QVERIFY(form.name->text().startsWith(QStringLiteral("A0001")) || form.name->text().endsWith(QStringLiteral("A0001")));
    // On the way forward a box's text is selected as Tab selects it.
    form.name->setFocus();
    QTest::keyClick(form.name, Qt::Key_Return);
    QVERIFY(form.money->hasFocus());
}

void TestEnterKey::destroyingQuestionsDefaultToNo()
{
    UiServices &ui = UiServices::instance();
    ui.question(nullptr, QStringLiteral("确实要删除吗？"));
    QVERIFY(!m_ui->last().defaultYes);
    QCOMPARE(m_ui->last().buttons, QStringLiteral("YesNo"));
    ui.confirmDiscard(nullptr);
    QVERIFY(!m_ui->last().defaultYes);
    // A question whose 是 destroys nothing keeps 是 as its default.
    ui.confirm(nullptr, QStringLiteral("是否将定义的条件添加至列表？"));
    QVERIFY(m_ui->last().defaultYes);
}

QTEST_MAIN(TestEnterKey)
#include "tst_enterkey.moc"
