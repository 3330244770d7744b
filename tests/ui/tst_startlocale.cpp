// Start-up on a machine whose only UTF-8 locale is C.UTF-8 and whose
// environment names no locale at all (LC_ALL, LANG unset), on a real X
// server this program starts: the window's X11 title property reads back as
// the Chinese title (the C library works in UTF-8), Qt speaks Chinese, and
// the environment handed to every child process is the machine's own.
#include "Application.h"
#include "Session.h"

#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdio>
#include <langinfo.h>

namespace {

// The program's side: a window with the main window's title; reports what
// it runs with, then waits until the test has read the title.
int runProgram(int argc, char **argv)
{
    Application app(argc, argv);
    QWidget window;
    window.setWindowTitle(Session::windowTitle());
    window.resize(400, 200);
    window.show();
    QTest::qWaitForWindowExposed(&window);
    const QByteArray lcAll = qgetenv("LC_ALL"), language = qgetenv("LANGUAGE");
    fprintf(stdout, "window %llu\ncodeset %s\nqtlocale %s %s\nenv LC_ALL=%s LANGUAGE=%s\nready\n",
            (unsigned long long)window.winId(), nl_langinfo(CODESET), qPrintable(QLocale().name()),
            qPrintable(QLocale::system().name()),
            qEnvironmentVariableIsSet("LC_ALL") ? lcAll.constData() : "<unset>",
            qEnvironmentVariableIsSet("LANGUAGE") ? language.constData() : "<unset>");
    fflush(stdout);
    char line[16];
    return fgets(line, sizeof line, stdin) ? 0 : 1;
}

// WM_NAME of a window as a window list reads it, in UTF-8.
QString titleProperty(const QByteArray &display, unsigned long window)
{
    Display *dpy = XOpenDisplay(display.constData());
    if (!dpy)
        return QStringLiteral("<no display>");
    QString title = QStringLiteral("<no title>");
    XTextProperty prop{};
    if (XGetWMName(dpy, window, &prop) && prop.value) {
        char **list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(dpy, &prop, &list, &count) >= 0 && count > 0)
            title = QString::fromUtf8(list[0]);
        if (list)
            XFreeStringList(list);
        XFree(prop.value);
    }
    XCloseDisplay(dpy);
    return title;
}

} // namespace

class TestStartLocale : public QObject
{
    Q_OBJECT

private slots:
    void titleAndLocaleWithNoLocaleSet();
};

void TestStartLocale::titleAndLocaleWithNoLocaleSet()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QFAIL("Xvfb is missing (xvfb, scripts/install-deps.sh)");
    QProcess server;
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1366x768x24"});
    QVERIFY(server.waitForStarted());
    while (!server.canReadLine())
        QVERIFY(server.waitForReadyRead(20000));
    const QByteArray display = ':' + server.readLine().trimmed();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : env.keys())
        if (name.startsWith(QLatin1String("LC_")) || name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE"))
            env.remove(name);
    env.insert(QStringLiteral("LUMENTA_LOCALE_PROGRAM"), QStringLiteral("1"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationFilePath(), {});
    QMap<QString, QString> said;
    while (!said.contains(QStringLiteral("ready")) && program.waitForReadyRead(30000)) {
        while (program.canReadLine()) {
            const QString line = QString::fromUtf8(program.readLine()).trimmed();
            said.insert(line.section(' ', 0, 0), line.section(' ', 1));
        }
    }
    QVERIFY2(said.contains(QStringLiteral("ready")), qPrintable(QString::fromUtf8(program.readAllStandardError())));

    // Read back as a window list would, in a UTF-8 locale of this process.
    std::setlocale(LC_ALL, "C.UTF-8");
    const QString title = titleProperty(display, said.value(QStringLiteral("window")).toULong());
    program.write("done\n");
    program.waitForFinished(10000);
    server.terminate();
    server.waitForFinished(5000);

    QCOMPARE(title, Session::windowTitle());
    QCOMPARE(said.value(QStringLiteral("codeset")), QStringLiteral("UTF-8"));
    QCOMPARE(said.value(QStringLiteral("qtlocale")), QStringLiteral("zh_CN zh_CN")); // the default and the system locale
    // Child processes (the SMS program, printing, mail) get the machine's environment.
    QCOMPARE(said.value(QStringLiteral("env")), QStringLiteral("LC_ALL=<unset> LANGUAGE=<unset>"));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("LUMENTA_LOCALE_PROGRAM"))
        return runProgram(argc, argv);
    QCoreApplication app(argc, argv);
    TestStartLocale test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startlocale.moc"
