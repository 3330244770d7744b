// The screen's message boxes and file dialog on a real X server (a private
// Xvfb this program starts), with an English machine language: their buttons
// and labels are Chinese, and each question's default button is the one
// asked for. Each dialog is also saved as a picture beside the test
// (dialog-*.png) for a person to look at.
#include "Application.h"
#include "UiServices.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

// What was on the modal dialog when it showed.
struct Seen
{
    // Texts of the visible buttons with non-empty text, in the order findChildren returns them.
    QStringList buttons;
    QStringList labels;
    QString defaultButton;
};

// True when the text has a run of three or more ASCII letters: "Cancel" counts as English, while
// "否(&N)" or "保存(&S)" do not, since their single mnemonic letter is too short.
bool isEnglish(const QString &text)
{
    return text.contains(QRegularExpression("[A-Za-z]{3,}"));
}

// Runs `show` (which opens a modal dialog) and reads the dialog as soon as it is up, then closes it with `close`.
Seen whileShown(const QString &picture, const std::function<void()> &show, const std::function<void(QWidget *)> &close)
{
    // The dialog is read from a timer because `show` returns only after the modal dialog has
    // closed, so the poll must be started before it and fires inside the dialog's own event loop.
    Seen seen;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        // Ticks before the dialog is up, or while it is still hidden, do nothing and wait for the
        // next 50 ms.
        if (!dialog || !dialog->isVisible())
            return;
        // The timer is stopped first so the ticks that fire during the wait below cannot read and
        // close the same dialog a second time.
        poll.stop();
        QTest::qWait(300); // painted
        // The picture is written to the current working directory.
        dialog->grab().save(QDir::current().filePath(picture));
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
            if (b->isVisible() && !b->text().isEmpty())
                seen.buttons << b->text();
        for (QLabel *l : dialog->findChildren<QLabel *>())
            if (l->isVisible() && !l->text().isEmpty())
                seen.labels << l->text();
        // If several buttons claim to be default, the last one found wins.
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->isDefault())
                seen.defaultButton = b->text();
        // Closing ends the modal loop, which lets `show` return so `seen` can be handed back.
        close(dialog);
    });
    poll.start();
    show();
    return seen;
}

} // namespace

class TestDialogsX11 : public QObject
{
    Q_OBJECT

private slots:
    // Fails unless the run is the child started under Xvfb; an offscreen or other platform would
    // not test real X dialogs.
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QString("xcb")); }

    void questions_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("defaultYes");
        QTest::addColumn<QString>("defaultText");
        // The enum goes through an int column; the expected default text includes the mnemonic
        // exactly as the button shows it.
        QTest::newRow("delete question, No by default") << int(UiServices::Buttons::YesNo) << false << "否(&N)";
        QTest::newRow("yes/no, Yes by default") << int(UiServices::Buttons::YesNo) << true << "是(&Y)";
        QTest::newRow("ok/cancel") << int(UiServices::Buttons::OkCancel) << true << "确定";
        QTest::newRow("ok/cancel, Cancel by default") << int(UiServices::Buttons::OkCancel) << false << "取消";
    }
    void questions()
    {
        QFETCH(int, buttons);
        QFETCH(bool, defaultYes);
        QFETCH(QString, defaultText);
        ScreenUiServices screen;
        // Starting from the opposite answer means the comparison below passes only if the dialog
        // really returned the default.
        bool answer = !defaultYes;
        const Seen seen = whileShown(
            QStringLiteral("dialog-question-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'),
            [&] { answer = screen.ask(nullptr, "确定删除此员工吗?", UiServices::Buttons(buttons), defaultYes); },
            [](QWidget *d) { QTest::keyClick(d, Qt::Key_Return); });
        // Exactly two buttons must be visible, whatever the pair.
        QCOMPARE(seen.buttons.size(), 2);
        for (const QString &b : seen.buttons)
            QVERIFY2(!isEnglish(b), qPrintable(b));
        QCOMPARE(seen.defaultButton, defaultText);
        QCOMPARE(answer, defaultYes); // Enter pressed the default
    }

    void informationAndError()
    {
        ScreenUiServices screen;
        // Kind 0 is information, 1 a warning and 2 an error carrying a database message; each must
        // show a single 确定 button.
        for (int kind = 0; kind < 3; ++kind) {
            const Seen seen = whileShown(
                QStringLiteral("dialog-box-%1.png").arg(kind),
                [&] {
                    if (kind == 0)
                        screen.information(nullptr, "修改口令成功!");
                    else if (kind == 1)
                        screen.warning(nullptr, "请输入用户姓名。");
                    else
                        screen.error(nullptr, UiServices::databaseErrorText("database is locked"));
                },
                [](QWidget *d) { QTest::keyClick(d, Qt::Key_Return); });
            QCOMPARE(seen.buttons, QStringList{"确定"});
        }
    }

    void saveDialog()
    {
        ScreenUiServices screen;
        // A non-empty start value makes the empty result below prove that cancelling returned an
        // empty name.
        QString chosen = "unchanged";
        const Seen seen = whileShown(
            "dialog-save.png",
            [&] { chosen = screen.saveFileName(nullptr, "另存为", QDir::tempPath() + "/数据文件", "EXCEL文件(*.xls);;TEXT文本文件(*.txt)"); },
            [](QWidget *d) { static_cast<QDialog *>(d)->reject(); });
        QVERIFY(chosen.isEmpty()); // cancelled
        QVERIFY(!seen.buttons.isEmpty());
        for (const QString &b : seen.buttons)
            QVERIFY2(!isEnglish(b), qPrintable(seen.buttons.join('|')));
        for (const QString &l : seen.labels)
            QVERIFY2(!isEnglish(l), qPrintable(seen.labels.join('|')));
        // The save button may or may not carry the &S mnemonic.
        QVERIFY2(seen.buttons.contains("保存(&S)") || seen.buttons.contains("保存"), qPrintable(seen.buttons.join('|')));
        QVERIFY(seen.buttons.contains("取消"));
    }
};

int main(int argc, char **argv)
{
    // The parent starts a private X server and runs this program again on it.
    if (qEnvironmentVariableIsEmpty("LUMENTA_X11_CHILD")) {
        // The parent only starts processes, so it needs no GUI application.
        QCoreApplication app(argc, argv);
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty()) {
            qCritical("Xvfb is missing (xvfb, scripts/install-deps.sh)");
            return 1;
        }
        // The display number falls in 500 to 899; for pid 12345, 12345 % 400 = 345, giving display
        // :845.
        const int number = 500 + int(QCoreApplication::applicationPid() % 400);
        QProcess server;
        // With TCP off, the server is reached only through its Unix socket, which the loop below
        // waits for.
        server.start(xvfb, {QStringLiteral(":%1").arg(number), "-nolisten", "tcp", "-screen", "0", "1366x768x24"});
        if (!server.waitForStarted())
            return 1;
        // Waits at most 100 × 100 ms = 10 s for the socket file, then goes on whether or not it
        // appeared.
        for (int i = 0; i < 100 && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)); ++i)
            QThread::msleep(100);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The marker makes the re-run program take the test branch instead of starting another
        // server.
        env.insert("LUMENTA_X11_CHILD", "1");
        env.insert("DISPLAY", QStringLiteral(":%1").arg(number));
        env.insert("QT_QPA_PLATFORM", "xcb");
        // An English machine language means any Chinese text on the dialogs must come from the
        // program itself.
        env.insert("LANG", "en_US.UTF-8");
        env.insert("LC_ALL", "en_US.UTF-8");
        env.insert("LANGUAGE", "en_US");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The test arguments are passed on without the program name.
        QStringList args = QCoreApplication::arguments().mid(1);
        child.start(QCoreApplication::applicationFilePath(), args);
        // Allows the child up to 300000 ms, that is five minutes.
        child.waitForFinished(300000);
        // A crashed child counts as failure with status 1.
        const int status = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
        server.terminate();
        server.waitForFinished(5000);
        return status;
    }
    Application app(argc, argv);
    TestDialogsX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs_x11.moc"
