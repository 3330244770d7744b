// lumenta-admin: creates studio databases.
//
//   lumenta-admin init LOCATION               an empty database with every table
//   lumenta-admin demo LOCATION               a small demo studio
//   lumenta-admin seed LOCATION --customers N [--business [--year Y]]
//                                             a large studio for benchmarks;
//                                             with --business also a year of
//                                             its business (default 2025)
//   lumenta-admin business LOCATION [--year Y] a year of business on a seeded studio
//   lumenta-admin backup LOCATION [--folder DIR]
//                                             a verified backup (then old ones
//                                             rotated away: 7 daily, 4 weekly,
//                                             12 monthly)
//   lumenta-admin restore LOCATION BACKUPFILE [--folder DIR]
//                                             puts a backup in place of the
//                                             database (the current one is
//                                             kept as a backup first)
//
// DIR defaults to "backup" beside the SQLite file (or the current folder for
// a server database).
// LOCATION is a SQLite file path or a PostgreSQL URL
// (postgresql://user@host:port/dbname); the server password comes from
// libpq's password file or PGPASSWORD, never from the command line.
#include "../Database.h"
#include "Database.h"
#include "BusinessData.h"
#include "StudioData.h"
#include "StudioBackup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

namespace {

int usage()
{
    QTextStream(stderr) << "usage: lumenta-admin init|demo LOCATION\n"
                           "       lumenta-admin seed LOCATION --customers N [--business [--year Y]]\n"
                           "       lumenta-admin business LOCATION [--year Y]\n"
                           "       lumenta-admin backup LOCATION [--folder DIR]\n"
                           "       lumenta-admin restore LOCATION BACKUPFILE [--folder DIR]\n"
                           "LOCATION: a SQLite file, or postgresql://user@host:port/dbname\n";
    return 2;
}

// A new studio starts from an empty database: refuse to pile onto existing data.
bool isEmptyStudio(Database &db)
{
    return db.value(QStringLiteral("select count(*) from T_Customer")).toInt() == 0
           && db.value(QStringLiteral("select count(*) from T_Employee")).toInt() == 0;
}

QString optionValue(const QStringList &args, const QString &name)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

// Backup and restore print their progress on stderr and their result on stdout.
int backupCommand(const QString &command, const QStringList &args)
{
    const DbSettings settings = DbSettings::fromLocation(args.at(1));
    QString folder = optionValue(args, QStringLiteral("--folder"));
    if (folder.isEmpty())
        folder = StudioBackup::defaultFolder(settings, QDir::currentPath());
    QTextStream out(stdout), err(stderr);
    int shown = -1;
    auto progress = [&](int percent, const QString &what) {
        if (percent / 10 != shown / 10) {
            err << "  " << percent << "% " << what << "\n";
            err.flush();
            shown = percent;
        }
    };
    try {
        if (command == QLatin1String("backup")) {
            const QDateTime now = StudioBackup::databaseNow(settings);
            StudioBackup::FolderLock lock(folder);
            if (!lock.tryLock()) {
                const QString failure = lock.failure();
                if (!failure.isEmpty()) {
                    StudioBackup::recordFailure(folder, now, failure);
                    err << "lumenta-admin: " << failure << "\n";
                    return 1;
                }
                err << "lumenta-admin: 另一个备份正在进行（" << folder << "）。\n";
                return 1;
            }
            // A backup someone asked for is a restore point: rotation keeps it.
            const auto e = StudioBackup::take(settings, folder, now, progress, StudioBackup::manualNote());
            out << "备份完成: " << e.file << " (" << e.bytes << " 字节，已验证)\n";
            for (const QString &gone : StudioBackup::rotate(folder, {}))
                out << "已删除过期备份: " << gone << "\n";
        } else {
            if (args.size() < 3 || args.at(2).startsWith(QLatin1String("--")))
                return usage();
            StudioBackup::restore(settings, args.at(2), folder, StudioBackup::databaseNow(settings), progress);
            // Opening brings a backup of an older layout up to date.
            Database::open(settings);
            Database::close();
            out << "恢复完成: " << settings.describe() << "（原数据库已备份到 " << folder << "）\n";
        }
    } catch (const DbError &e) {
        err << "lumenta-admin: " << e.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString command = args.at(0);
    const QString location = args.at(1);
    if (command == QLatin1String("backup") || command == QLatin1String("restore"))
        return backupCommand(command, args);
    int customers = 0;
    int year = 2025;
    const bool business = command == QLatin1String("business") || args.contains(QStringLiteral("--business"));
    if (const int at = args.indexOf(QStringLiteral("--year")); at >= 0) {
        bool ok = false;
        year = at + 1 < args.size() ? args.at(at + 1).toInt(&ok) : 0;
        if (!ok || year < 1900 || year > 9999)
            return usage();
    }
    if (command == QLatin1String("business")) {
        // on an existing studio: checked below
    } else if (command == QLatin1String("seed")) {
        const int at = args.indexOf(QStringLiteral("--customers"));
        bool ok = false;
        if (at >= 0 && at + 1 < args.size())
            customers = args.at(at + 1).toInt(&ok);
        if (!ok || customers < 0)
            return usage();
    } else if (command != QLatin1String("init") && command != QLatin1String("demo")) {
        return usage();
    }

    QTextStream out(stdout);
    try {
        const DbSettings settings = DbSettings::fromLocation(location);
        Database &db = Database::open(settings); // creates the tables when the database is empty
        const auto seedBusiness = [&] {
            QElapsedTimer timer;
            timer.start();
            const BusinessData::Figures f = BusinessData::seedYear(db, year, [&](int done, int total) {
                if (done % 5000 == 0 || done == total)
                    QTextStream(stderr) << "  " << done << " / " << total << "\n";
            });
            out << "business of " << year << ": " << f.orders << " orders, " << f.receipts << " receipts, " << f.otherConsumption
                << " other consumption, " << f.scheduleEntries << " schedule entries in " << timer.elapsed() << " ms\n";
        };
        if (command == QLatin1String("business")) {
            if (db.value(QStringLiteral("select count(*) from T_Customer")).toInt() == 0) {
                QTextStream(stderr) << "数据库中没有客户，请先用 seed 创建: " << settings.describe() << "\n";
                return 1;
            }
            seedBusiness();
        } else if (command == QLatin1String("init")) {
            out << "数据库已就绪: " << settings.describe() << " (结构版本 " << db.schemaVersion() << ")\n";
        } else {
            if (!isEmptyStudio(db)) {
                QTextStream(stderr) << "数据库已有数据，未写入: " << settings.describe() << "\n";
                return 1;
            }
            QElapsedTimer timer;
            timer.start();
            if (command == QLatin1String("demo")) {
                StudioData::createDemo(db);
                out << "演示影楼已创建: " << settings.describe() << "\n";
            } else {
                StudioData::seed(db, customers, [&](int done, int total) {
                    if (done % 40000 == 0 || done == total)
                        QTextStream(stderr) << "  " << done << " / " << total << "\n";
                });
                out << "seeded " << customers << " customers in " << timer.elapsed() << " ms: " << settings.describe() << "\n";
                if (business)
                    seedBusiness();
            }
        }
        Database::close();
    } catch (const DbError &e) {
        QTextStream(stderr) << "lumenta-admin: " << e.message() << "\n";
        if (!e.statement().isEmpty())
            QTextStream(stderr) << "  statement: " << e.statement() << "\n";
        return 1;
    }
    return 0;
}
