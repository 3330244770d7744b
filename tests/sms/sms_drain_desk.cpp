// A second workstation for the internet sender's test: opens the studio's
// database (the same one as the test, over its own connection) and drains
// the queue through the gateway until nothing is left to claim.
// Usage: sms_drain_desk <database location> <gateway address>
#include "Database.h"
#include "NetSmsSender.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    Database::open(DbSettings::fromLocation(QString::fromLocal8Bit(argv[1])));
    const NetSmsSender::Gateway gateway{QString::fromLocal8Bit(argv[2]), QStringLiteral("desk2"), QStringLiteral("pw")};
    int sent = 0;
    while (NetSmsSender::sendOneNow(gateway))
        ++sent;
    std::printf("%d\n", sent);
    Database::close();
    return 0;
}
