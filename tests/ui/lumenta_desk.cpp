// Another workstation's program, for the tests of several desks on one
// database: each command opens the database (or Config.ini) the way the
// program does, does one thing and prints what happened.
//
//   lumenta_desk kinds LOCATION PREFIX COUNT          departments PREFIX0.., one save each
//   lumenta_desk employee LOCATION NUMBER START_MS     adds employee NUMBER (an operator) at START_MS
//   lumenta_desk jobtypes LOCATION START_MS            opens the job types (lays out the fixed four)
//   lumenta_desk config DIR PREFIX COUNT               writes PREFIX0.. to Config.ini in DIR
#include "AppConfig.h"
#include "Database.h"
#include "EmployeeRecords.h"
#include "KindMaintenance.h"
#include "RecordingUiServices.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <cstdio>

namespace {

void waitUntil(qint64 ms)
{
    while (QDateTime::currentMSecsSinceEpoch() < ms)
        QThread::usleep(200);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    RecordingUiServices ui;
    if (a.size() < 3)
        return 2;
    try {
        const QString command = a.at(1);
        if (command == QLatin1String("config")) {
            AppConfig::setDirectory(a.at(2));
            for (int i = 0; i < a.at(4).toInt(); ++i)
                if (!AppConfig::writeString(QStringLiteral("keys"), a.at(3) + QString::number(i), QString::number(i)))
                    return 3;
            return 0;
        }
        Database &db = Database::open(DbSettings::fromLocation(a.at(2)));
        if (command == QLatin1String("kinds")) {
            for (int i = 0; i < a.at(4).toInt(); ++i)
                db.exec(QStringLiteral("insert into T_VariedKind (Kind_Name,Kind_Sign) values (:n,5)"),
                        {{"n", a.at(3) + QString::number(i)}});
        } else if (command == QLatin1String("employee")) {
            waitUntil(a.at(4).toLongLong());
            EmployeeRecords records;
            records.save(EditController::State::Insert,
                         {{"Empe_ID", a.at(3)}, {"Empe_Name", QStringLiteral("员工") + a.at(3)}, {"Empe_DeptID", 1},
                          {"Empe_IsOperator", true}},
                         {});
            std::puts("saved");
        } else if (command == QLatin1String("jobtypes")) {
            waitUntil(a.at(3).toLongLong());
            std::puts(KindMaintenance::ensureFixedJobTypes() ? "laid out" : "kept");
        } else {
            return 2;
        }
        Database::close();
    } catch (const DbError &e) {
        std::printf("%s\n", e.message().toUtf8().constData());
        Database::close();
        return 1;
    }
    return 0;
}
