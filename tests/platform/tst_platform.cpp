// The card device library (simulated device) and closing another program's
// window by its title on a real X server (Xvfb, started here when present).
#include "CloseWindowByTitle.h"
#include "CardLibrary.h"
#include "Hce300Simulator.h"
#include "NamedMutex.h"
#include "ScopedEnv.h"

#include <QDir>
#include <QCoreApplication>
#include <dlfcn.h>
#include <QElapsedTimer>
#include <QFile>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

// Xlib last: its macros (Bool, Status, None) clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Bool
#undef Status

namespace {

// A client window of our own, with a title and the delete protocol.
Window makeWindow(Display *dpy, const QByteArray &utf8Title, bool netName)
{
    const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 100, 80, 0, 0, 0);
    if (netName)
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(utf8Title.constData()), int(utf8Title.size()));
    else {
        // Only the old-style name, in the compound-text encoding X gives it.
        char *list[] = {const_cast<char *>(utf8Title.constData())};
        XTextProperty tp;
        Xutf8TextListToTextProperty(dpy, list, 1, XCompoundTextStyle, &tp);
        XSetWMName(dpy, w, &tp);
        XFree(tp.value);
    }
    Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, w, &del, 1);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    return w;
}

// True when the window got a WM_DELETE_WINDOW request within a few seconds.
bool gotDeleteRequest(Display *dpy, Window w)
{
    const Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) {
        XEvent ev;
        while (XCheckTypedWindowEvent(dpy, w, ClientMessage, &ev))
            if (Atom(ev.xclient.data.l[0]) == del)
                return true;
        QThread::msleep(20);
    }
    return false;
}

// Connects to the X server, retrying while it loads. Opening is done by hand:
// the retrying test macros evaluate their expression once more at the end,
// which would open (and leak) a second connection.
Display *openDisplayWithin(const QByteArray &name, int milliseconds)
{
    Display *dpy = nullptr;
    for (QDeadlineTimer wait(milliseconds); !(dpy = XOpenDisplay(name.constData())) && !wait.hasExpired();)
        QTest::qWait(100);
    return dpy;
}

// The least a reparenting window manager does: it takes over the root's
// map requests and puts each new top-level window into a frame of its own
// (so the client's window is no longer a child of the root), as a desktop's
// window manager does.
class TinyWindowManager
{
public:
    explicit TinyWindowManager(const QByteArray &display) : m_dpy(XOpenDisplay(display.constData()))
    {
        if (!m_dpy)
            return;
        XSelectInput(m_dpy, DefaultRootWindow(m_dpy), SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(m_dpy, False);
    }
    ~TinyWindowManager()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    bool running() const { return m_dpy != nullptr; }
    int framed() const { return m_framed; }
    // Handles what arrived (call it often).
    void pump()
    {
        while (m_dpy && XPending(m_dpy)) {
            XEvent ev;
            XNextEvent(m_dpy, &ev);
            if (ev.type == MapRequest) {
                const Window client = ev.xmaprequest.window;
                const Window frame =
                    XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 10, 10, 400, 300, 2, 0, 0xffffff);
                XReparentWindow(m_dpy, client, frame, 0, 20);
                XMapWindow(m_dpy, frame);
                XMapWindow(m_dpy, client);
                ++m_framed;
            } else if (ev.type == ConfigureRequest) {
                XWindowChanges wc{};
                wc.x = ev.xconfigurerequest.x;
                wc.y = ev.xconfigurerequest.y;
                wc.width = ev.xconfigurerequest.width;
                wc.height = ev.xconfigurerequest.height;
                XConfigureWindow(m_dpy, ev.xconfigurerequest.window, unsigned(ev.xconfigurerequest.value_mask), &wc);
            }
            XFlush(m_dpy);
        }
    }

private:
    Display *m_dpy;
    int m_framed = 0;
};

} // namespace

class PlatformTest : public QObject
{
    Q_OBJECT
    QProcess m_xvfb;
    QByteArray m_display;

    // An X server of this test's own (Xvfb), started once.
    void startDisplay()
    {
        if (!m_display.isEmpty())
            return;
        const int number = 90 + int(QCoreApplication::applicationPid() % 400);
        // Its warnings (keymaps compiled for each client) would fill a pipe
        // nobody reads while this test waits on the server.
        m_xvfb.setStandardOutputFile(QProcess::nullDevice());
        m_xvfb.setStandardErrorFile(QProcess::nullDevice());
        m_xvfb.start(QStandardPaths::findExecutable("Xvfb"),
                     {QStringLiteral(":%1").arg(number), "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        QVERIFY(m_xvfb.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)), 10000);
        // The socket comes first; the server answers once it has loaded
        // (which takes a while on a busy machine).
        const QByteArray name = QStringLiteral(":%1").arg(number).toUtf8();
        Display *probe = openDisplayWithin(name, 60000);
        QVERIFY(probe);
        XCloseDisplay(probe);
        m_display = name;
    }

private slots:
    void init() { Hce300Simulator::reset(); }

    void cleanupTestCase()
    {
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            m_xvfb.waitForFinished(5000);
        }
    }

    void deviceResults_data()
    {
        QTest::addColumn<int>("openResult");
        QTest::addColumn<bool>("open");
        QTest::newRow("opened") << 0 << true;
        QTest::newRow("port in use") << -1 << false;
        QTest::newRow("device not opened") << -10 << false;
        QTest::newRow("not connected") << -12 << false;
        QTest::newRow("other codes count as opened") << 3 << true;
    }
    void deviceResults()
    {
        QFETCH(int, openResult);
        QFETCH(bool, open);
        Hce300Simulator::setOpenResult(openResult);
        QCOMPARE(HCE300_Open(1), openResult);
        QCOMPARE(Hce300Simulator::isOpen(), open);
        // Writes on a device that did not open fail with their own code.
        const int written = HCE300_Write(2, "81001");
        QCOMPARE(written == 0, open);
        QCOMPARE(QByteArray::fromStdString(Hce300Simulator::lastWritten()), open ? QByteArray("81001") : QByteArray());
        HCE300_Close();
        QVERIFY(!Hce300Simulator::isOpen());
        QCOMPARE(Hce300Simulator::closeCount(), 1);
    }

    void writeAndReset()
    {
        HCE300_Open(1);
        QCOMPARE(HCE300_Reset(1), 0);
        Hce300Simulator::setResetResult(-10);
        QCOMPARE(HCE300_Reset(1), -10);
        QCOMPARE(HCE300_Write(2, "子卡8100101"), 0);
        QCOMPARE(Hce300Simulator::lastTrack(), 2);
        QCOMPARE(QString::fromStdString(Hce300Simulator::lastWritten()), QStringLiteral("子卡8100101"));
        Hce300Simulator::setWriteResult(-3);
        QCOMPARE(HCE300_Write(2, "81002"), -3);
        QCOMPARE(QString::fromStdString(Hce300Simulator::lastWritten()), QStringLiteral("子卡8100101"));
        Hce300Simulator::setWriteResult(0);
        QVERIFY(HCE300_Write(2, std::string(256, '9').c_str()) != 0); // longer than a track holds
        QCOMPARE(HCE300_Write(2, std::string(255, '9').c_str()), 0);
    }

    // The program reaches the device only through the library it loads.
    void cardLibraryForwardsToTheLoadedDevice()
    {
        const QString simulator = QString::fromStdString(Hce300Simulator::libraryPath());
        QVERIFY(!simulator.isEmpty());
        QString error;
        QVERIFY2(CardLibrary::load(simulator, &error), qPrintable(error));
        QVERIFY(CardLibrary::isLoaded());
        Hce300Simulator::setOpenResult(-1);
        QCOMPARE(CardLibrary::open(1), -1);
        Hce300Simulator::setOpenResult(0);
        QCOMPARE(CardLibrary::open(1), 0);
        QCOMPARE(CardLibrary::write(2, "81001"), 0);
        QCOMPARE(QByteArray::fromStdString(Hce300Simulator::lastWritten()), QByteArray("81001"));
        Hce300Simulator::setResetResult(-10);
        QCOMPARE(CardLibrary::reset(1), -10);
        CardLibrary::close();
        QCOMPARE(Hce300Simulator::closeCount(), 1);
        CardLibrary::unload();
    }

    void withoutALibraryTheDeviceIsNotConnected()
    {
        CardLibrary::unload();
        QVERIFY(!CardLibrary::isLoaded());
        QCOMPARE(CardLibrary::open(1), -12);
        QCOMPARE(CardLibrary::write(2, "81001"), -12);
        QCOMPARE(CardLibrary::reset(1), -10);
        CardLibrary::close(); // harmless
        QCOMPARE(Hce300Simulator::openCount(), 0); // the simulator is not used unless chosen
    }

    void libraryThatIsNotACardDriverIsRefused()
    {
        // A shared library without the four functions (the X client library).
        Dl_info info{};
        QVERIFY(dladdr(reinterpret_cast<void *>(&XOpenDisplay), &info) && info.dli_fname);
        QString error;
        QVERIFY(!CardLibrary::load(QString::fromLocal8Bit(info.dli_fname), &error));
        QVERIFY2(error.contains("HCE300_Open"), qPrintable(error));
        QVERIFY(!CardLibrary::isLoaded());
        QVERIFY(!CardLibrary::load("/no/such/libHCE300_Api.so", &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(CardLibrary::open(1), -12);
    }

    void whereTheLibraryIsLookedFor()
    {
        const QString simulator = QString::fromStdString(Hce300Simulator::libraryPath());
        ScopedEnv chosen("LUMENTA_CARD_LIBRARY");
        // Nothing beside the test program, nothing configured: none.
        QCOMPARE(CardLibrary::locate(QString()), QString());
        // Chosen explicitly ...
        chosen.set(simulator.toLocal8Bit());
        QCOMPARE(CardLibrary::locate(QString()), simulator);
        // ... but Config.ini's path wins, relative to the program's folder.
        const QString relative = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(simulator);
        QCOMPARE(CardLibrary::locate(relative), simulator);
        QCOMPARE(CardLibrary::locate("no-such-driver.so"), QString());
    }

    void closeWithoutDisplayDoesNothing()
    {
        ScopedEnv noDisplay("DISPLAY");
        QCOMPARE(CloseWindowByTitle("短信发送模块"), 0);
    }

    void closeWindowByTitleOnX11_data()
    {
        QTest::addColumn<bool>("netName");
        QTest::newRow("_NET_WM_NAME") << true;
        QTest::newRow("WM_NAME only") << false;
    }
    void closeWindowByTitleOnX11()
    {
        QFETCH(bool, netName);
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            QSKIP("Xvfb is not installed");
        startDisplay();
        QVERIFY(!m_display.isEmpty());
        ScopedEnv display("DISPLAY", m_display);
        Display *dpy = openDisplayWithin(m_display, 10000);
        QVERIFY(dpy);
        const Window target = makeWindow(dpy, "短信发送模块", netName);
        const Window other = makeWindow(dpy, "短信发送模块 - 日志", netName);

        QCOMPARE(CloseWindowByTitle("短信发送模块"), 1);
        QVERIFY(gotDeleteRequest(dpy, target));
        QVERIFY(!gotDeleteRequest(dpy, other));
        QCOMPARE(CloseWindowByTitle("没有这个窗口"), 0);

        XDestroyWindow(dpy, target);
        XDestroyWindow(dpy, other);
        XCloseDisplay(dpy);
    }

    // The companion SMS program, running on the X server, closed by its
    // title as the main program closes it: it ends and gives up its name,
    // also when it runs hidden, as the main program starts it.
    void closeRunningPorvaleByTitle_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("shown") << QStringList{};
        QTest::newRow("hidden") << QStringList{QStringLiteral("--hidden")};
    }
    void closeRunningPorvaleByTitle()
    {
        QFETCH(QStringList, options);
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            QSKIP("Xvfb is not installed");
        startDisplay();
        QVERIFY(!m_display.isEmpty());
        QTemporaryDir names, config;
        ScopedEnv mutexNames("LUMENTA_MUTEX_DIR", names.path().toLocal8Bit());
        ScopedEnv display("DISPLAY", m_display);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess porvale;
        porvale.setProcessEnvironment(env);
        porvale.setProcessChannelMode(QProcess::ForwardedChannels);
        // No main program listens: the companion keeps trying and its window stays up.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        porvale.start(QStringLiteral(PORVALE_PROGRAM), QStringList{"--port", QString::number(port), "--config", config.path()} + options);
        QVERIFY(porvale.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(NamedMutex::exists(QStringLiteral("porvale")), 20000);
        QCOMPARE(porvale.state(), QProcess::Running);

        QCOMPARE(CloseWindowByTitle(QStringLiteral("短信发送模块 - 日志")), 0); // only the exact title
        // Closing acts, so it is called by hand until the window is up: the
        // retrying compare macros evaluate their expression once more at the
        // end, and that second call finds the window already closed.
        int closed = 0;
        for (QDeadlineTimer wait(10000); (closed = CloseWindowByTitle(QStringLiteral("短信发送模块"))) == 0 && !wait.hasExpired();)
            QTest::qWait(100);
        QCOMPARE(closed, 1);
        QVERIFY(porvale.waitForFinished(10000));
        QCOMPARE(porvale.exitStatus(), QProcess::NormalExit);
        QCOMPARE(porvale.exitCode(), 0);
        QVERIFY(!NamedMutex::exists(QStringLiteral("porvale")));
        QCOMPARE(CloseWindowByTitle(QStringLiteral("短信发送模块")), 0);

        if (porvale.state() != QProcess::NotRunning) {
            porvale.kill();
            porvale.waitForFinished(5000);
        }
    }

    // The main program ends (closed, killed or crashed): the companion
    // program it started ends too, and gives up its name, whatever shows
    // its window: the offscreen platform, an X server without a window
    // manager, and one whose window manager frames every window (where its
    // hidden window is never found by title).
    void porvaleEndsWithItsOwner_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("offscreen, hidden") << QStringLiteral("offscreen") << false << true;
        QTest::newRow("X without window manager, hidden") << QStringLiteral("xcb") << false << true;
        QTest::newRow("X with window manager, hidden") << QStringLiteral("xcb") << true << true;
        QTest::newRow("X with window manager, shown") << QStringLiteral("xcb") << true << false;
    }
    void porvaleEndsWithItsOwner()
    {
        QFETCH(QString, platform);
        QFETCH(bool, windowManager);
        QFETCH(bool, hidden);
        QTemporaryDir names, config;
        ScopedEnv mutexNames("LUMENTA_MUTEX_DIR", names.path().toLocal8Bit());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        std::unique_ptr<TinyWindowManager> wm;
        if (platform == QStringLiteral("xcb")) {
            if (QStandardPaths::findExecutable("Xvfb").isEmpty())
                QSKIP("Xvfb is not installed");
            startDisplay();
            QVERIFY(!m_display.isEmpty());
            env.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(m_display));
            if (windowManager) {
                wm = std::make_unique<TinyWindowManager>(m_display);
                QVERIFY(wm->running());
            }
        }
        // The owner: a process standing in for the main program.
        QProcess owner;
        owner.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(owner.waitForStarted(5000));
        QTcpServer main; // where the main program listens: porvale connects
        QVERIFY(main.listen(QHostAddress::LocalHost));
        QProcess porvale;
        porvale.setProcessEnvironment(env);
        porvale.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList args{"--port", QString::number(main.serverPort()), "--config", config.path(), "--owner-pid",
                         QString::number(owner.processId())};
        if (hidden)
            args << QStringLiteral("--hidden");
        porvale.start(QStringLiteral(PORVALE_PROGRAM), args);
        QVERIFY(porvale.waitForStarted(5000));
        QDeadlineTimer up(20000);
        while (!NamedMutex::exists(QStringLiteral("porvale")) && !up.hasExpired()) {
            if (wm)
                wm->pump();
            QTest::qWait(50);
        }
        QVERIFY(NamedMutex::exists(QStringLiteral("porvale")));
        QDeadlineTimer connected(10000);
        while (!main.hasPendingConnections() && !connected.hasExpired()) {
            if (wm)
                wm->pump();
            QTest::qWait(50);
        }
        QVERIFY(main.hasPendingConnections());
        for (int i = 0; i < 20; ++i) { // let the window come up (and be framed)
            if (wm)
                wm->pump();
            QTest::qWait(50);
        }
        if (wm && !hidden)
            QVERIFY(wm->framed() >= 1);
        QCOMPARE(porvale.state(), QProcess::Running);

        owner.kill(); // the main program ends without a word
        owner.waitForFinished(5000);
        QElapsedTimer took;
        took.start();
        bool ended = false;
        while (!(ended = porvale.waitForFinished(50)) && took.elapsed() < 10000)
            if (wm)
                wm->pump();
        QVERIFY2(ended, "porvale outlived its owner");
        QVERIFY(took.elapsed() < 5000);
        QCOMPARE(porvale.exitStatus(), QProcess::NormalExit);
        QCOMPARE(porvale.exitCode(), 0);
        QVERIFY(!NamedMutex::exists(QStringLiteral("porvale")));
        if (porvale.state() != QProcess::NotRunning) {
            porvale.kill();
            porvale.waitForFinished(5000);
        }
    }
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"
