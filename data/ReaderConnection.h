#pragma once

#include "Database.h"

#include <QString>
#include <QStringList>

#include <functional>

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

    // Points a connection at the database of `settings` (server, options,
    // time-outs), read-only on the embedded file when asked; con1 is set up
    // the same way.
    static void configure(QSqlDatabase &db, const DbSettings &settings, bool readOnly);

    // The connection the calling thread's statements go to: a reader's, or
    // empty for con1's own (used by Database).
    static QString threadConnection();

private:
    QString m_name;
};

// One reader connection kept open between runs, on a thread of its own, so
// that a short read-only run does not pay for opening a connection (a few
// milliseconds on the embedded file, ten on the server). Work posted here
// runs on that thread, one at a time, in the order posted; its statements
// through Database::con1() go to the kept connection to the database of
// `settings`, opened by the first work and reopened when the settings
// differ or the connection no longer answers. Work that needs temporary
// tables of its own opens a ReaderConnection of its own instead.
//
// Database::close() closes the kept connection first: a connection left
// open would keep the embedded file's write-ahead log, and the next start
// would take that for an unclean exit.
namespace KeptReader {
// `work` gets the failure to open the connection, or nullptr when it is open.
void post(const DbSettings &settings, std::function<void(const DbError *openFailure)> work);
// Waits for the work posted so far, closes the connection and ends the thread.
void close();
} // namespace KeptReader
