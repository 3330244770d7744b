#pragma once

#include "Database.h"

#include <QString>
#include <QStringList>

// A connection of its own for work that runs off the window thread (the
// analyses compute a long period on one while the window keeps answering).
// It reads the studio's tables and never writes them: the embedded file is
// opened read-only, and on the server the session is made read-only after
// the `setUp` statements (temporary tables of the work) have run.
//
// While it exists, every statement the thread that opened it runs through
// Database::con1() goes to this connection (con1's own connection belongs to
// the window thread, which Qt never lets another thread use). Open it, use it
// and destroy it on that thread; con1 stays open meanwhile.
//
//     ReaderConnection reader(Database::con1().settings());
//     const int n = reader.db().value("select count(*) from T_Order").toInt();
class ReaderConnection
{
public:
    explicit ReaderConnection(const DbSettings &settings, const QStringList &setUp = {});
    ~ReaderConnection();
    ReaderConnection(const ReaderConnection &) = delete;
    ReaderConnection &operator=(const ReaderConnection &) = delete;

    Database &db() const { return Database::con1(); }
    QString connectionName() const { return m_name; }

    // The connection the calling thread's statements go to: a reader's, or
    // empty for con1's own (used by Database).
    static QString threadConnection();

private:
    QString m_name;
};
