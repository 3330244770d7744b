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
    QString likeOperator() const override { return QStringLiteral("LIKE"); }
    QVariant bindValue(const QVariant &value) const override;
    bool hasTable(QSqlDatabase &db, const QString &table) const override;
};
