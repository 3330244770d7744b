// lumenta-admin: creates studio databases.
//
//   lumenta-admin init LOCATION               an empty database with every table
//   lumenta-admin demo LOCATION               a small demo studio
//   lumenta-admin seed LOCATION --customers N a large studio for benchmarks
//
// LOCATION is a SQLite file path or a PostgreSQL URL
// (postgresql://user@host:port/dbname); the server password comes from
// libpq's password file or PGPASSWORD, never from the command line.
#include "../Database.h"
#include "StudioData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

namespace {

int usage()
{
    QTextStream(stderr) << "usage: lumenta-admin init|demo LOCATION\n"
                           "       lumenta-admin seed LOCATION --customers N\n"
                           "LOCATION: a SQLite file, or postgresql://user@host:port/dbname\n";
    return 2;
}

// A new studio starts from an empty database: refuse to pile onto existing data.
bool isEmptyStudio(Database &db)
{
    return db.value(QStringLiteral("select count(*) from T_Customer")).toInt() == 0
           && db.value(QStringLiteral("select count(*) from T_Employee")).toInt() == 0;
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
    int customers = 0;
    if (command == QLatin1String("seed")) {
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
        if (command == QLatin1String("init")) {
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
