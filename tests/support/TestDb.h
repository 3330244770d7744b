#pragma once

#include "Database.h"

#include <QString>
#include <QStringList>

// Database fixtures for tests. Every database test runs once per engine:
// SQLite in a temporary folder always, and the PostgreSQL server that the
// test script starts (its URL in LUMENTA_TEST_PG). Without that variable
// the PostgreSQL rows are skipped with a message saying so.
namespace TestDb {

QStringList engines();                 // "sqlite", and "postgres" when a server is configured
bool postgresConfigured();
// QTest data rows, one per engine, in a column named "engine".
void addEngineRows();
// Opens con1 on a brand-new empty database of that engine, with every table.
Database &openFresh(const QString &engine);
// Opens a fresh database and fills it with the demo studio.
Database &openDemo(const QString &engine);
// Where an open database is, as DbSettings::fromLocation reads it: a second
// process (another desk) opens the same database with it.
QString locationOf(const Database &db);

} // namespace TestDb

// Skips the current data row when its engine is not available.
// The test script sets LUMENTA_REQUIRE_PG, so there a missing server fails
// the test instead of skipping it.
#define LUMENTA_REQUIRE_ENGINE(engine)                                                        \
    do {                                                                                      \
        if ((engine) == QLatin1String("postgres") && !TestDb::postgresConfigured()) {         \
            if (qEnvironmentVariableIsSet("LUMENTA_REQUIRE_PG"))                              \
                QFAIL("PostgreSQL test server required but LUMENTA_TEST_PG is not set");      \
            QSKIP("PostgreSQL test server not configured (LUMENTA_TEST_PG)");                 \
        }                                                                                     \
    } while (false)

// A second workstation on the database con1 is open on: its own connection
// (same SQLite file, same server database), running plain SQL with bound
// values. Tests make it change or delete rows between a window's reading and
// saving them.
class OtherDesk
{
public:
    OtherDesk();
    ~OtherDesk();
    // Runs a statement (plain SQL, named ":x" parameters); rows changed.
    int exec(const QString &sql, const SqlParams &params = {});
    QVariant value(const QString &sql, const SqlParams &params = {});

private:
    QString m_name;
};
