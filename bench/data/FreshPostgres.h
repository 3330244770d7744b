#pragma once

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QUrl>

// A new empty database beside the maintenance database `serverUrl` names
// (postgresql://user@host:port/postgres), for one benchmark run; its URL, or
// empty (with the reason on `out`) when the server cannot be reached.
inline QString freshPostgres(const QString &serverUrl, const QString &prefix, QTextStream &out)
{
    QUrl url(serverUrl);
    const QString name = QStringLiteral("%1_%2").arg(prefix).arg(QCoreApplication::applicationPid());
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase("QPSQL", "bench-admin");
        admin.setHostName(url.host());
        admin.setPort(url.port(5432));
        admin.setUserName(url.userName());
        admin.setDatabaseName(url.path().mid(1).isEmpty() ? "postgres" : url.path().mid(1));
        if (!admin.open()) {
            out << "PostgreSQL not reachable: " << admin.lastError().text() << "\n";
            return {};
        }
        QSqlQuery q(admin);
        q.exec("DROP DATABASE IF EXISTS " + name);
        q.exec("CREATE DATABASE " + name + " ENCODING 'UTF8' TEMPLATE template0");
    }
    QSqlDatabase::removeDatabase("bench-admin");
    url.setPath("/" + name);
    return url.toString();
}
