#pragma once

#include "Dialect.h"

// SQLite, the embedded default. Jet's functions are registered on the
// connection as SQL functions; dates are stored as text in the one fixed
// form "yyyy-MM-dd HH:mm:ss", which sorts and compares like the date itself.
class SqliteDialect final : public Dialect
{
public:
    QString name() const override { return QStringLiteral("SQLite"); }
    void prepareConnection(QSqlDatabase &db) const override;
    QString columnType(ColumnType type) const override;
    QString dateLiteral(const QString &isoDateTime) const override;
    // Dates are stored as "yyyy-MM-dd HH:mm:ss": characters 6 to 10.
    QString monthDay(const QString &column) const override { return QStringLiteral("substr(%1,6,5)").arg(column); }
    QString likeOperator() const override { return QStringLiteral("LIKE"); }
    QVariant bindValue(const QVariant &value, bool dateColumn = false) const override;
    bool hasTable(QSqlDatabase &db, const QString &table) const override;
    bool hasIndex(QSqlDatabase &db, const QString &index) const override;

    // The name of the network file system ("NFS", "CIFS", "FUSE sshfs", ...)
    // that holds the file (or the folder it would be made in; a link is
    // followed to its file); empty on a local disk. The write-ahead log and
    // its locks do not work over a share. A file system in user space
    // (FUSE: sshfs, rclone, the desktop's SMB shares under /run/user) counts
    // as a share unless it sits on a disk of this machine (fuseblk, such as
    // NTFS through ntfs-3g), or the file lies in `localFolder`, the folder
    // Config.ini names as local ([Database] localfolder).
    static QString networkFileSystem(const QString &path, const QString &localFolder = {});
    // Keeps the database's files away from every opener in the process but
    // SQLite (see guard/FileGuard.h), before the file is first opened.
    static void guardFiles(const QString &path);
    // The database is closed: its files are ordinary files again.
    static void releaseFiles(const QString &path);
    // The same for a file-system magic number from statfs() and, for FUSE,
    // the mount's type as /proc/self/mountinfo gives it ("fuse.sshfs",
    // "fuseblk"; empty when unknown).
    static QString networkFileSystemName(unsigned long magic, const QString &mountType = {});
    // The type of the mount that holds `path`, from the text of
    // /proc/self/mountinfo (the innermost mount, the last one mounted over
    // the same folder); empty when none holds it.
    static QString mountType(const QByteArray &mountinfo, const QString &path);
    // Whether `path` is `folder` or lies inside it (both already resolved).
    static bool insideFolder(const QString &path, const QString &folder);
};
