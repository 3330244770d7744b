// Two desks, each with its own SMS link, its own porvale and its own GSM
// modem (a fake that follows 27.005 text mode on a pseudo-terminal and
// takes `part ms` for each message part, as a real modem takes seconds),
// drain one queue of Chinese messages of 1 to 300 characters while staff
// press 发送 at random moments on both. Prints messages per minute against
// what the two modems could do at their own pace (goal: the modems are the
// limit, not us: the ratio near 1), and checks the run end to end: every
// message delivered once, its parts joined in order, every state true.
//
// Usage: bench_porvale [database location] [messages] [part ms]
//   location: a SQLite file (default: a temporary one) or
//             postgresql://user@host:port/dbname (its sms table is emptied)
#include "FakeModem.h"

#include "AtModem.h"
#include "Database.h"
#include "Session.h"
#include "SmsPlatformLink.h"
#include "SmsQueue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString location = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("bench.db"));
    const int messages = argc > 2 ? std::max(10, atoi(argv[2])) : 1000;
    const int partMs = argc > 3 ? std::max(0, atoi(argv[3])) : 20;
    Database &db = Database::open(DbSettings::fromLocation(location));
    Session::current().smsRouteMode = QStringLiteral("内网");
    qputenv("LUMENTA_MUTEX_DIR", dir.path().toLocal8Bit()); // two porvales on one machine
    db.exec(QStringLiteral("delete from sms"));

    QRandomGenerator random(20261213);
    QMap<QString, QString> texts; // number -> text
    int parts = 0;
    for (int i = 0; i < messages; ++i) {
        const int length = 1 + int(random.bounded(300));
        QString text;
        for (int c = 0; c < length; ++c)
            text += QChar(0x4E00 + int(random.bounded(0x5000)));
        const QString number = QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
        texts.insert(number, text);
        parts += int(AtModem::parts(text).size());
        SmsQueue::enqueue(number, text);
    }

    struct Desk
    {
        std::unique_ptr<FakeModem> modem;
        std::unique_ptr<SmsPlatformLink> link;
        std::unique_ptr<QProcess> porvale;
        QString configDir;
    };
    QList<Desk *> desks;
    for (int d = 0; d < 2; ++d) {
        auto *desk = new Desk;
        desk->configDir = dir.filePath(QStringLiteral("desk%1").arg(d));
        QDir().mkpath(desk->configDir);
        desk->modem = std::make_unique<FakeModem>(QDir(desk->configDir).filePath(QStringLiteral("modem")));
        desk->modem->answerDelayMs = partMs;
        desk->link = std::make_unique<SmsPlatformLink>(0);
        desk->link->sendTimer()->setInterval(10);
        QFile ini(QDir(desk->configDir).filePath(QStringLiteral("Config.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[NoteSend]\r\ncomm=%1\r\nBits=115200\r\n").arg(desk->modem->path()).toUtf8());
        ini.close();
        desk->porvale = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMENTA_MUTEX_DIR"), QDir(desk->configDir).absolutePath());
        desk->porvale->setProcessEnvironment(env);
        desk->porvale->start(QStringLiteral(PORVALE_PROGRAM),
                             {QStringLiteral("--port"), QString::number(desk->link->port()), QStringLiteral("--config"),
                              desk->configDir});
        desks << desk;
    }
    // Both programs connected and their modems ready.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        bool ready = true;
        for (Desk *d : desks)
            ready = ready && d->link->connectionCount() == 1 && d->modem->commands.contains("AT+CNMI=2,1,0,0,0");
        if (ready)
            break;
    }

    // Staff press 发送 on either desk at random moments.
    QTimer clicks;
    QObject::connect(&clicks, &QTimer::timeout, [&] {
        desks[int(random.bounded(2))]->link->armSendTimer();
        clicks.start(50 + int(random.bounded(450)));
    });
    QElapsedTimer t;
    t.start();
    clicks.start(0);
    const qint64 limitMs = 60000 + qint64(parts) * (partMs + 20);
    int open = messages;
    while (open > 0 && t.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        open = db.value(QStringLiteral("select count(*) from sms where State='0'")).toInt();
    }
    const double minutes = double(t.elapsed()) / 60000.0;
    clicks.stop();

    // End to end: what the modems delivered, joined by number.
    QMap<QString, QString> delivered;
    QMap<QString, int> deliveredBy;
    for (Desk *d : desks) {
        QMap<QString, QString> here;
        // Parts of one message arrive in order on one modem; their numbers say
        // where each belongs.
        QMap<QString, int> nextNumber;
        for (const auto &sent : d->modem->sent) {
            const QString number = AtModem::fromUcs2Hex(sent.first);
            const FakeModem::Part p = FakeModem::part(sent.second);
            if (p.number != ++nextNumber[number] && p.count > 1)
                here[number] += QStringLiteral("<out of order>");
            if (p.number == p.count)
                nextNumber[number] = 0;
            here[number] += AtModem::fromUcs2Hex(p.text);
        }
        for (auto it = here.cbegin(); it != here.cend(); ++it) {
            delivered[it.key()] += it.value();
            ++deliveredBy[it.key()];
        }
    }
    int once = 0, twice = 0, wrong = 0, missing = 0;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        if (!delivered.contains(it.key()))
            ++missing;
        else if (deliveredBy.value(it.key()) > 1 || delivered.value(it.key()).size() > it.value().size())
            ++twice;
        else if (delivered.value(it.key()) != it.value())
            ++wrong;
        else
            ++once;
    }
    const int sentRows = db.value(QStringLiteral("select count(*) from sms where State='1'")).toInt();
    const int otherRows = db.value(QStringLiteral("select count(*) from sms where State<>'1'")).toInt();

    const double rate = messages / minutes;
    const double modemRate = partMs > 0 ? 2.0 * 60000.0 / partMs * messages / parts : 0;
    std::printf("porvale and two fake modems, %d messages (%d parts, %d ms a part) (%s)\n", messages, parts, partMs,
                qPrintable(db.settings().describe()));
    std::printf("  %.1f minutes: %.0f messages per minute; the two modems at their own pace: %.0f (ratio %.2f)\n", minutes,
                rate, modemRate, modemRate > 0 ? rate / modemRate : 0.0);
    std::printf("  delivered once and whole: %d; twice: %d; cut or out of order: %d; never: %d\n", once, twice, wrong,
                missing);
    std::printf("  rows sent: %d; rows in another state: %d\n", sentRows, otherRows);

    for (Desk *d : desks) {
        d->porvale->terminate();
        if (!d->porvale->waitForFinished(5000))
            d->porvale->kill();
        delete d;
    }
    Database::close();
    return once == messages && sentRows == messages ? 0 : 1;
}
