#include "TestDb.h"

#include "admin/StudioData.h"

#include <QCoreApplication>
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
    static QTemporaryDir dir;
    return dir;
}

QString createPostgresDatabase()
{
    static int counter = 0;
    const QUrl url(pgUrl());
    const QString name = QStringLiteral("lt_%1_%2_%3")
                             .arg(QCoreApplication::applicationName().toLower().remove(QRegularExpression(QStringLiteral("[^a-z0-9]"))))
                             .arg(QCoreApplication::applicationPid())
                             .arg(++counter);
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("test-admin"));
        admin.setHostName(url.host());
        admin.setPort(url.port(5432));
        admin.setUserName(url.userName());
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open())
            qFatal("cannot reach the PostgreSQL test server: %s", qPrintable(admin.lastError().text()));
        QSqlQuery q(admin);
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(name)))
            qFatal("cannot create test database: %s", qPrintable(q.lastError().text()));
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test-admin"));
    QUrl target = url;
    target.setPath(QLatin1Char('/') + name);
    return target.toString();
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
        return Database::open(DbSettings::fromLocation(createPostgresDatabase()));
    const QString file = scratch().filePath(QStringLiteral("studio-%1.db").arg(++counter));
    return Database::open(DbSettings::fromLocation(file));
}

Database &TestDb::openDemo(const QString &engine)
{
    Database &db = openFresh(engine);
    StudioData::createDemo(db);
    return db;
}

QString TestDb::locationOf(const Database &db)
{
    const DbSettings &s = db.settings();
    if (s.engine == DbSettings::Engine::Sqlite)
        return s.database;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(s.user, s.host).arg(s.port).arg(s.database);
}
