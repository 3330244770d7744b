#pragma once

#include <QString>

// Where the studio's data lives. The embedded default is a SQLite file looked
// up in the current directory; studios with several workstations point every
// workstation at one PostgreSQL server instead. A password is never kept here:
// libpq reads it from its password file (~/.pgpass, PGPASSFILE) or PGPASSWORD.
struct DbSettings
{
    enum class Engine { Sqlite, Postgres };

    Engine engine = Engine::Sqlite;
    QString database = QStringLiteral("qorimdata.db"); // file name (SQLite) or database name (PostgreSQL)
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString user;
    QString options; // extra libpq connection options, "key=value;key=value"
    // A folder the studio says is a disk of this machine though its file
    // system looks like a share (a FUSE file system of its own, say): the
    // embedded file is opened there all the same.
    QString localFolder;

    static constexpr const char *DefaultFileName = "qorimdata.db";

    // "postgresql://user@host:port/dbname" or "postgres://..." selects the server;
    // anything else is a SQLite file path.
    static DbSettings fromLocation(const QString &location);
    QString qtDriverName() const;
    QString describe() const; // for messages: never contains a password
};
