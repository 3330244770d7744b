#pragma once

#include "DbError.h"
#include "DbSettings.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>

// Backups of the studio's database that prove themselves, and restoring one.
//
// A backup is a file in the backup folder named lumenta-YYYYMMDD-HHMMSS.db
// (a copy of the SQLite file) or .dump (pg_dump's custom format), with a
// manifest beside it (.manifest: the engine, the schema version, the row count
// of every table read in the same snapshot as the copy, and the file's
// SHA-256). A backup is written under a temporary name, verified (SQLite: the
// copy opens, integrity_check is ok and every table has the counted rows;
// PostgreSQL: the dump is restored into a scratch database and counted there,
// then the scratch database is dropped), and only then renamed: a backup name
// always holds a verified, complete backup. A file whose bytes no longer match
// its manifest is never restored.
//
// Nothing here touches con1: a backup reads through a connection of its own,
// so it runs off the window thread while the desks keep working (SQLite in
// WAL mode: the copy reads one snapshot and never blocks a writer).
namespace StudioBackup {

// How many backups are kept: the newest of each of the last `daily` days, of
// the last `weekly` ISO weeks and of the last `monthly` months that have one.
struct Policy
{
    int daily = 7;
    int weekly = 4;
    int monthly = 12;
};

struct Entry
{
    QString file;          // full path of the backup file
    QDateTime taken;       // local time, from the file's name
    DbSettings::Engine engine = DbSettings::Engine::Sqlite;
    int schemaVersion = 0;
    QMap<QString, qint64> rowCounts; // table -> rows, in the backed-up snapshot
    QByteArray sha256;     // hex
    qint64 bytes = 0;
    QString note;          // e.g. taken before a restore
};

// The last attempt in a folder (kept in backup-status.txt there).
struct Status
{
    QDateTime lastAttempt;
    bool lastOk = true;
    QString lastError;
};

// progress(percent 0..100, what is being done)
using Progress = std::function<void(int, const QString &)>;

// The folder used when Config.ini names none: "backup" beside the SQLite file,
// or beside Config.ini for a server database.
QString defaultFolder(const DbSettings &settings, const QString &configDirectory);

// Takes a verified backup into `folder` (created when missing) and records
// the attempt's status there. Throws DbError (in plain Chinese) on failure;
// whatever failed leaves no file under a backup name.
Entry take(const DbSettings &settings, const QString &folder, const QDateTime &now,
           const Progress &progress = {}, const QString &note = {});

// Records a backup attempt that failed before take() could run (the lock
// file could not be written: a full disk), so the desks warn of it.
void recordFailure(const QString &folder, const QDateTime &when, const QString &why);

// Now by the database's clock: the server's for a server database (backup
// names and "newest backup" follow it, whatever this machine's clock says),
// this machine's for the embedded file.
QDateTime databaseNow(const DbSettings &settings);

// The note of a backup a person asked for (立即备份, lumenta-admin backup):
// like the copy kept before a restore, rotation never deletes it.
inline QString manualNote() { return QStringLiteral("手动备份"); }

// The verified backups in `folder`, newest first.
QList<Entry> list(const QString &folder);
Status status(const QString &folder);

// Checks that a backup file is whole: its manifest is there and its bytes
// still hash to what was recorded. Throws DbError naming what is wrong.
Entry verify(const QString &backupFile);

// Which of the backups (taken at these times, any order) the policy keeps.
QList<QDateTime> kept(const QList<QDateTime> &taken, const Policy &policy);
// Deletes the automatic backups the policy does not keep (restore points,
// the backups with a note, are kept until a person removes them), and
// leftovers of interrupted backups (temporary files). Returns the files deleted.
QStringList rotate(const QString &folder, const Policy &policy);

// Another program (a desk) has the database open: the text says who, or is
// empty. SQLite: the lock the write-ahead log's shared memory holds while a
// connection is open (or the file's own locks); PostgreSQL: pg_stat_activity.
// This process must not hold the database open itself.
QString otherConnections(const DbSettings &settings);

// Restores `backupFile` in place of the database: verifies it, restores it
// into a new file (or database) and verifies that, refuses while any other
// desk is connected, keeps the current database as a backup in `folder`, and
// only then puts the restored one in its place. The caller opens the result
// with Database::open, which upgrades an older layout. Throws DbError.
void restore(const DbSettings &settings, const QString &backupFile, const QString &folder,
             const QDateTime &now, const Progress &progress = {});

// A restore that stopped half way (older releases renamed the databases in
// two steps) may have left the server without the studio's database: the
// database it replaced is put back. Returns the name put back, or empty.
// Run by every restore and at program start; nothing to do on SQLite, whose
// restore is one rename.
QString recoverInterruptedRestore(const DbSettings &settings);

// One desk at a time: held while a backup runs. PostgreSQL desks sharing a
// server also take an advisory lock there (see take()).
class FolderLock
{
public:
    explicit FolderLock(const QString &folder);
    ~FolderLock();
    bool tryLock();
    // Why tryLock() failed when no other desk holds the lock (a full disk,
    // a folder that cannot be written); empty when another desk holds it.
    QString failure() const;
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    struct Impl;
    Impl *d;
};

} // namespace StudioBackup
