#pragma once

// What the reminder benchmarks share: their arguments, the large studio they
// run on, and the figures' arithmetic.
//
//   [--customers N] [--sqlite PATH] [--pg URL] [--runs R]
//
// SQLite: without --sqlite a fresh studio of N customers (default 100000) is
// laid out in a temporary folder. PostgreSQL (optional): an existing database
// the admin tool seeded (lumenta-admin seed URL --customers 100000).
#include "Database.h"
#include "admin/StudioData.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace CareBench {

struct Args
{
    int customers = 100000;
    QString sqlite, pg;
    int runs = 0;
};

inline Args parse(const QStringList &args, int defaultRuns)
{
    Args a;
    a.runs = defaultRuns;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--customers")
            a.customers = args[i + 1].toInt();
        else if (args[i] == "--sqlite")
            a.sqlite = args[i + 1];
        else if (args[i] == "--pg")
            a.pg = args[i + 1];
        else if (args[i] == "--runs")
            a.runs = args[i + 1].toInt();
    }
    return a;
}

// The SQLite studio to run on: the one given, or a fresh one in `dir`.
inline QString sqliteStudio(const Args &a, const QTemporaryDir &dir)
{
    if (!a.sqlite.isEmpty())
        return a.sqlite;
    const QString path = dir.filePath("studio.db");
    std::printf("laying out a studio of %d customers on SQLite ...\n", a.customers);
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    StudioData::seed(Database::open(DbSettings::fromLocation(path)), a.customers);
    std::printf("  done in %.0f s\n", t.elapsed() / 1000.0);
    Database::close();
    return path;
}

// Opens the studio and says how large it is.
inline void open(const QString &location, const char *engine)
{
    Database::open(DbSettings::fromLocation(location));
    std::printf("%s: %d customers, %d schedule entries\n", engine,
                Database::con1().value("select count(*) from T_Customer").toInt(),
                Database::con1().value("select count(*) from T_RemindData").toInt());
}

inline double median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times.isEmpty() ? 0 : times.at(times.size() / 2);
}

inline double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

} // namespace CareBench
