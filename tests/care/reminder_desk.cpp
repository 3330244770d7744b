// A workstation running the day's automatic reminders, for the tests that
// need another process: it opens the studio's database (the same one as the
// test, over its own connection), reads Config.ini from the folder given,
// goes by the fixed time given, and runs every due kind to its end.
//
// Usage: reminder_desk <database> <config folder> <yyyy-MM-ddTHH:mm:ss> <batch size> [stall after N]
// It prints "ready" and waits for a line on its input before it runs (so two
// desks can be let go at once), then prints the number it queued. With a
// stall count it prints "stalled" after writing that many people of the
// second batch, inside the batch's transaction, and waits there for ever.
#include "AppConfig.h"
#include "Database.h"
#include "ReminderSender.h"
#include "SmsWindows.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    Database::open(DbSettings::fromLocation(QString::fromLocal8Bit(argv[1])));
    AppConfig::setDirectory(QString::fromLocal8Bit(argv[2]));
    const QDateTime now = QDateTime::fromString(QString::fromLatin1(argv[3]), Qt::ISODate);
    ReminderSender::setClock([now] { return now; });
    ReminderRun::batchSize = QByteArray(argv[4]).toInt();
    connectReminderOutbox();
    const int stallAfter = argc > 5 ? QByteArray(argv[5]).toInt() : 0;
    int batches = 0;
    if (stallAfter > 0) {
        ReminderRun::setWriteHook([&batches, stallAfter](int written) {
            if (written == 1)
                ++batches;
            if (batches == 2 && written == stallAfter) {
                std::printf("stalled\n");
                std::fflush(stdout);
                for (;;)
                    QThread::sleep(60);
            }
        });
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);

    ReminderSender sender;
    int queued = 0;
    for (const ReminderRun::Counts &c : sender.runDueNow())
        queued += c.queued;
    std::printf("%d\n", queued);
    Database::close();
    return 0;
}
