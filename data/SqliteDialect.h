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

    // The name of the network file system ("NFS", "SMB/CIFS", ...) that holds
    // the file (or the folder it would be made in); empty on a local disk.
    // The write-ahead log and its locks do not work over a share.
    static QString networkFileSystem(const QString &path);
    // Keeps the database's files away from every opener in the process but
    // SQLite (see guard/FileGuard.h), before the file is first opened.
    static void guardFiles(const QString &path);
    // The database is closed: its files are ordinary files again.
    static void releaseFiles(const QString &path);
    // The same for a file-system magic number from statfs().
    static QString networkFileSystemName(unsigned long magic);
};
