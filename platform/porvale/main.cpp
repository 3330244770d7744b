// porvale: the companion SMS program. It owns the SMS hardware (a GSM modem
// on the serial port of [NoteSend] in Config.ini, or the simulated device
// when no port is set), connects to the main program on port 1500 of this
// workstation, sends what the main program asks and reports what arrives.
// While it runs it holds the name "porvale", so that the main program can
// tell that it runs and a second copy does not start.
//
//   porvale [--port N] [--config DIR]
#include "AtModem.h"
#include "NamedMutex.h"
#include "PorvaleClient.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("porvale"));
    QCommandLineParser args;
    args.addOption({QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("1500")});
    args.addOption({QStringLiteral("config"), QStringLiteral("config"), QStringLiteral("dir")});
    args.process(app);

    NamedMutex running(QStringLiteral("porvale"));
    if (!running.acquire())
        return 0; // already running on this workstation

    const QString configDir = args.isSet(QStringLiteral("config")) ? args.value(QStringLiteral("config"))
                                                                  : QCoreApplication::applicationDirPath();
    const PorvaleSettings settings = PorvaleSettings::read(QDir(configDir).filePath(QStringLiteral("Config.ini")));

    SmsDevice *device = nullptr;
    if (settings.comm.isEmpty() || settings.comm == QStringLiteral("模拟"))
        device = new SimulatedDevice(&app);
    else
        device = new AtModem(settings.comm, settings.baud, settings.centre, &app);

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
    auto note = [log](const QString &text) {
        log->addItem(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss ")) + text);
        while (log->count() > 500)
            delete log->takeItem(0);
        log->scrollToBottom();
    };

    if (!device->open()) {
        status->setText(device->errorText() + QStringLiteral("，改用模拟短信设备"));
        device->deleteLater();
        device = new SimulatedDevice(&app);
        device->open();
    } else {
        status->setText(QStringLiteral("短信设备：") + device->description());
    }
    QObject::connect(device, &SmsDevice::note, &window, note);

    PorvaleClient client(device, quint16(args.value(QStringLiteral("port")).toUInt()));
    QObject::connect(&client, &PorvaleClient::note, &window, note);
    client.start();
    window.show();
    return app.exec();
}
