#pragma once

#include "Dialect.h"

// PostgreSQL, the shared server for studios with several workstations.
// Jet's functions exist there as SQL functions created with the schema
// (and again at connection time if an older database lacks them).
class PostgresDialect final : public Dialect
{
public:
    QString name() const override { return QStringLiteral("PostgreSQL"); }
    void prepareConnection(QSqlDatabase &db) const override;
    QString columnType(ColumnType type) const override;
    QString dateLiteral(const QString &isoDateTime) const override;
    // The function monthday() the schema creates (immutable, so indexable).
    QString monthDay(const QString &column) const override { return QStringLiteral("monthday(%1)").arg(column); }
    QString likeOperator() const override { return QStringLiteral("ILIKE"); }
    QVariant bindValue(const QVariant &value, bool dateColumn = false) const override;
    QStringList schemaExtras() const override;
    bool hasTable(QSqlDatabase &db, const QString &table) const override;
    bool hasIndex(QSqlDatabase &db, const QString &index) const override;
    QString rowLockClause() const override { return QStringLiteral("FOR UPDATE"); }
};
