#include "DbSettings.h"

#include <QUrl>

DbSettings DbSettings::fromLocation(const QString &location)
{
    DbSettings s;
    if (location.startsWith(QLatin1String("postgres://")) || location.startsWith(QLatin1String("postgresql://"))) {
        const QUrl url(location);
        s.engine = Engine::Postgres;
        s.host = url.host().isEmpty() ? QStringLiteral("127.0.0.1") : url.host();
        s.port = url.port(5432);
        s.user = url.userName();
        // The URL path keeps its leading slash, so "/studio" becomes "studio" here.
        s.database = url.path().mid(1);
        if (s.database.isEmpty())
            s.database = QStringLiteral("lumenta");
        return s;
    }
    s.engine = Engine::Sqlite;
    // An empty location falls back to the default file name in the current directory.
    s.database = location.isEmpty() ? QString::fromLatin1(DefaultFileName) : location;
    return s;
}

QString DbSettings::qtDriverName() const
{
    return engine == Engine::Postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
}

QString DbSettings::describe() const
{
    if (engine == Engine::Sqlite)
        return database;
    return QStringLiteral("postgresql://%1%2:%3/%4")
        .arg(user.isEmpty() ? QString() : user + QLatin1Char('@'), host)
        .arg(port)
        .arg(database);
}
