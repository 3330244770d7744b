/*
 * Provides throwaway databases for tests, on SQLite or on the PostgreSQL server whose URL is in
 * LUMENTA_TEST_PG, plus a second connection to the same database. The first fresh database of each
 * engine in a process is a template that Database::open fills with every table. Later fresh
 * databases copy it, by a file copy into a per-process temporary folder or by CREATE DATABASE ...
 * TEMPLATE on the server. OtherDesk copies con1's settings when it is constructed, so con1 must
 * already be open.
 */
#include "TestDb.h"

#include "admin/StudioData.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include <QUrl>
#include <memory>

namespace {

QString pgUrl()
{
    return qEnvironmentVariable("LUMENTA_TEST_PG");
}

QTemporaryDir &scratch()
{
    // Static, so every SQLite file of the process lands in one folder that is removed at exit.
    static QTemporaryDir dir;
    return dir;
}

// A new database on the test server, copied from `from` (template0: empty).
QString createPostgresDatabase(const QString &from = QStringLiteral("template0"))
{
    static int counter = 0;
    const QUrl url(pgUrl());
    // The name is lt_, then the application name reduced to lowercase letters and digits, the
    // process id and a counter: an application named tst_DateBox with pid 42 first gets
    // lt_tstdatebox_42_1.
    const QString name = QStringLiteral("lt_%1_%2_%3")
                             .arg(QCoreApplication::applicationName().toLower().remove(QRegularExpression(QStringLiteral("[^a-z0-9]"))))
                             .arg(QCoreApplication::applicationPid())
                             .arg(++counter);
    {
        // Connects to the server's postgres database with host, user and port from the URL; the
        // port is 5432 when the URL names none.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("test-admin"));
        admin.setHostName(url.host());
        admin.setPort(url.port(5432));
        admin.setUserName(url.userName());
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open())
            qFatal("cannot reach the PostgreSQL test server: %s", qPrintable(admin.lastError().text()));
        QSqlQuery q(admin);
        // The name and template are spliced in as text because CREATE DATABASE takes identifiers,
        // not bound values.
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE %2").arg(name, from)))
            qFatal("cannot create test database: %s", qPrintable(q.lastError().text()));
        admin.close();
    }
    // The inner block ends the last QSqlDatabase handle so the connection is no longer in use when
    // it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("test-admin"));
    QUrl target = url;
    target.setPath(QLatin1Char('/') + name);
    return target.toString();
}

// Creating the studio's tables is most of what a fresh database costs, so
// each test process creates them once, in a database of its own that
// Database::open fills as it fills any empty one, and every fresh database
// after that is a copy of it: on the server by CREATE DATABASE ... TEMPLATE,
// for the embedded file by copying the closed file. The copy is the same
// database the program would have made; the first open of each process still
// creates the tables, so that path runs in every test program.
QString freshTablesTemplate(const QString &engine)
{
    static QString serverTemplate;
    static QString fileTemplate;
    QString &made = engine == QLatin1String("postgres") ? serverTemplate : fileTemplate;
    if (made.isEmpty()) {
        QString location;
        if (engine == QLatin1String("postgres"))
            location = createPostgresDatabase();
        else
            location = scratch().filePath(QStringLiteral("tables-template.db"));
        // Closing right after opening releases the file for copying and leaves the server database
        // without sessions, which a template needs.
        Database::open(DbSettings::fromLocation(location));
        Database::close();
        // The server template is kept by name (the URL path without its slash) because TEMPLATE
        // takes a name.
        made = engine == QLatin1String("postgres") ? QUrl(location).path().mid(1) : location;
    }
    return made;
}

} // namespace

bool TestDb::postgresConfigured()
{
    return !pgUrl().isEmpty();
}

QStringList TestDb::engines()
{
    QStringList e{QStringLiteral("sqlite")};
    if (postgresConfigured())
        e << QStringLiteral("postgres");
    return e;
}

void TestDb::addEngineRows()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

Database &TestDb::openFresh(const QString &engine)
{
    static int counter = 0;
    Database::close();
    if (engine == QLatin1String("postgres"))
        return Database::open(DbSettings::fromLocation(createPostgresDatabase(freshTablesTemplate(engine))));
    // Numbered files (studio-1.db, then studio-2.db) keep QFile::copy from meeting an existing
    // target.
    const QString file = scratch().filePath(QStringLiteral("studio-%1.db").arg(++counter));
    if (!QFile::copy(freshTablesTemplate(engine), file))
        qFatal("cannot copy the test database template to %s", qPrintable(file));
    return Database::open(DbSettings::fromLocation(file));
}

Database &TestDb::openDemo(const QString &engine)
{
    Database &db = openFresh(engine);
    StudioData::createDemo(db);
    return db;
}

OtherDesk::OtherDesk()
    : m_name(QStringLiteral("other-desk"))
{
    const DbSettings &s = Database::con1().settings();
    QSqlDatabase db = QSqlDatabase::addDatabase(s.qtDriverName(), m_name);
    db.setDatabaseName(s.database);
    if (s.engine == DbSettings::Engine::Postgres) {
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
    } else {
        // The SQLite connection waits up to 5000 ms for con1's locks instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
    if (!db.open())
        qFatal("other desk cannot connect: %s", qPrintable(db.lastError().text()));
}

OtherDesk::~OtherDesk()
{
    {
        // Passing false fetches the handle without reopening it; the handle is released before
        // removeDatabase.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

namespace {

QSqlQuery run(const QString &connection, const QString &sql, const SqlParams &params)
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    if (!q.prepare(sql))
        qFatal("other desk: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    // Each key is bound as ':' plus the key, so an entry named n fills :n.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!q.exec())
        qFatal("other desk: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

} // namespace

int OtherDesk::exec(const QString &sql, const SqlParams &params)
{
    return run(m_name, sql, params).numRowsAffected();
}

QVariant OtherDesk::value(const QString &sql, const SqlParams &params)
{
    QSqlQuery q = run(m_name, sql, params);
    // Returns the first column of the first row; no row gives a null QVariant.
    return q.next() ? q.value(0) : QVariant();
}

QString TestDb::locationOf(const Database &db)
{
    const DbSettings &s = db.settings();
    if (s.engine == DbSettings::Engine::Sqlite)
        return s.database;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(s.user, s.host).arg(s.port).arg(s.database);
}
