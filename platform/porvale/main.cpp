// porvale: the companion SMS program. It owns the SMS hardware (a GSM modem
// on the serial port of [NoteSend] in Config.ini), connects to the main
// program on port 1500 of this workstation, sends what the main program
// asks and reports what arrives. While it runs it holds the name "porvale",
// so that the main program can tell that it runs and a second copy does not
// start.
//
// The simulated device (every message counts as sent) runs only when asked
// for by name: --simulated, LUMENTA_SMS_DEVICE=simulated in the environment
// (the demo), or comm=模拟 in [NoteSend]. Without Config.ini,
// without a port, or with a port that cannot be opened, the device is not
// ready: the program shows why and tells the main program, and nothing is
// reported sent.
//
// The main program starts it with --hidden: its window (titled 短信发送模块,
// the title the main program closes it by when it exits) exists but is not
// shown. Closing that window, shown or not, ends the program. The main
// program also names itself (--owner-pid): when that process has ended,
// this one ends too, so a changed setting takes effect at the next start
// even where no window manager delivered the close.
//
//   porvale [--port N] [--config DIR] [--simulated] [--hidden] [--owner-pid PID]
//           [--command-timeout MS] [--send-timeout MS]
#include "AtModem.h"
#include "NamedMutex.h"
#include "OwnerWatch.h"
#include "PorvaleClient.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Ends the program when its window is closed, whether it was shown or not
// (Qt quits by itself only when the last shown window closes).
class QuitOnClose : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            QCoreApplication::quit();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("porvale"));
    QCommandLineParser args;
    args.addOption({QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("1500")});
    args.addOption({QStringLiteral("config"), QStringLiteral("config"), QStringLiteral("dir")});
    args.addOption({QStringLiteral("simulated"), QStringLiteral("simulated device")});
    args.addOption({QStringLiteral("hidden"), QStringLiteral("window not shown")});
    args.addOption({QStringLiteral("owner-pid"), QStringLiteral("the main program"), QStringLiteral("pid")});
    args.addOption({QStringLiteral("command-timeout"), QStringLiteral("ms"), QStringLiteral("ms")});
    args.addOption({QStringLiteral("send-timeout"), QStringLiteral("ms"), QStringLiteral("ms")});
    args.process(app);

    NamedMutex running(QStringLiteral("porvale"));
    if (!running.acquire())
        return 0; // already running on this workstation

    const QString configDir = args.isSet(QStringLiteral("config")) ? args.value(QStringLiteral("config"))
                                                                  : QCoreApplication::applicationDirPath();
    const QString configPath = QDir(configDir).filePath(QStringLiteral("Config.ini"));
    const PorvaleSettings settings = PorvaleSettings::read(configPath);

    SmsDevice *device = nullptr;
    if (args.isSet(QStringLiteral("simulated")) || qgetenv("LUMENTA_SMS_DEVICE") == "simulated"
        || settings.wantsSimulator()) {
        device = new SimulatedDevice(&app);
    } else if (!settings.found) {
        device = new MissingDevice(QStringLiteral("找不到配置文件 %1").arg(QDir::toNativeSeparators(configPath)), &app);
    } else if (settings.comm.isEmpty()) {
        device = new MissingDevice(
            QStringLiteral("没有设定短信设备的串口（在主程序的 设置 → 网络设置 → COM短信设备设定 中填写“COM设定”）"), &app);
    } else {
        auto *modem = new AtModem(settings.comm, settings.baud, settings.centre, &app);
        if (args.isSet(QStringLiteral("command-timeout")))
            modem->setCommandTimeoutMs(args.value(QStringLiteral("command-timeout")).toInt());
        if (args.isSet(QStringLiteral("send-timeout")))
            modem->setSendTimeoutMs(args.value(QStringLiteral("send-timeout")).toInt());
        device = modem;
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("短信发送模块"));
    auto *central = new QWidget(&window);
    auto *layout = new QVBoxLayout(central);
    auto *status = new QLabel(central);
    auto *log = new QListWidget(central);
    layout->addWidget(status);
    layout->addWidget(log, 1);
    window.setCentralWidget(central);
    window.resize(420, 300);
    const bool trace = qEnvironmentVariableIsSet("PORVALE_TRACE");
    auto note = [log, trace](const QString &text) {
        if (trace)
            std::fprintf(stderr, "porvale: %s\n", qPrintable(text));
        log->addItem(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss ")) + text);
        while (log->count() > 500)
            delete log->takeItem(0);
        log->scrollToBottom();
    };

    auto showState = [status, device](bool ready, const QString &problem) {
        status->setText(ready              ? QStringLiteral("短信设备：") + device->description()
                        : problem.isEmpty() ? QStringLiteral("正在打开") + device->description()
                                            : QStringLiteral("短信设备不可用：") + problem);
    };
    QObject::connect(device, &SmsDevice::readyChanged, &window, showState);
    QObject::connect(device, &SmsDevice::note, &window, note);

    PorvaleClient client(device, quint16(args.value(QStringLiteral("port")).toUInt()));
    QObject::connect(&client, &PorvaleClient::note, &window, note);
    // Received SMS wait beside the studio's Config.ini until the main program has them.
    client.setJournalPath(QDir(configDir).filePath(QStringLiteral("porvale_inbox.journal")));
    device->open();
    showState(device->isReady(), device->problem());
    client.start();
    OwnerWatch owner(args.value(QStringLiteral("owner-pid")).toLongLong());
    if (args.isSet(QStringLiteral("owner-pid"))) {
        QObject::connect(&owner, &OwnerWatch::ownerEnded, &app, [note] {
            note(QStringLiteral("主程序已退出，短信发送模块随之退出"));
            QCoreApplication::quit();
        });
        QObject::connect(&client, &PorvaleClient::disconnectedFromMain, &owner, &OwnerWatch::check);
        owner.start();
    }
    QuitOnClose quitOnClose;
    window.installEventFilter(&quitOnClose);
    if (args.isSet(QStringLiteral("hidden")))
        window.winId(); // the window exists, with its title, but is not shown
    else
        window.show();
    return app.exec();
}
