#pragma once

#include "Schema.h"

#include <QString>
#include <QVariant>
#include <memory>

class QSqlDatabase;

// Everything that differs between the database engines lives behind this
// class, one subclass per engine. The statements of the windows are written
// in Jet SQL (the dialect the studio's database has always spoken); the
// translator (JetSql) asks the dialect how to spell the few things that differ.
class Dialect
{
public:
    virtual ~Dialect() = default;

    virtual QString name() const = 0;

    // Called once after the connection opens: registers or creates the Jet
    // functions year, month, day, len, dateadd and sets session options.
    virtual void prepareConnection(QSqlDatabase &db) const = 0;

    // Column type for a schema value type.
    virtual QString columnType(ColumnType type) const = 0;

    // Jet "#2012-05-23#": a date literal.
    virtual QString dateLiteral(const QString &isoDateTime) const = 0;

    // The month and day of a date column as text, "MM-dd", spelt so that an
    // index can hold it (Schema::monthDayIndexes): anniversaries are sought
    // and sorted by it.
    virtual QString monthDay(const QString &column) const = 0;

    // Jet LIKE is case-insensitive.
    virtual QString likeOperator() const = 0;

    // An alias given with AS. Captions (Chinese column titles) are quoted so
    // they come back exactly as written on every engine; plain ASCII aliases
    // stay unquoted, since statements refer to them unquoted (derived tables).
    virtual QString alias(const QString &name) const;

    // Values are bound as parameters; a dialect may need dates spelled in the
    // one fixed text form so they compare correctly with stored dates.
    // `dateColumn`: the value is stored into or compared with a date column
    // (a day given as text then means midnight of that day).
    virtual QVariant bindValue(const QVariant &value, bool dateColumn = false) const = 0;

    // Appended to a SELECT inside a transaction to lock the rows it reads
    // until the transaction ends; empty where a writing transaction already
    // holds the whole database.
    virtual QString rowLockClause() const { return {}; }

    // Statements that finish a fresh schema (functions, extra objects).
    virtual QStringList schemaExtras() const { return {}; }

    // Does the table exist?
    virtual bool hasTable(QSqlDatabase &db, const QString &table) const = 0;
    // Does the index exist?
    virtual bool hasIndex(QSqlDatabase &db, const QString &index) const = 0;

    static std::unique_ptr<Dialect> forDriver(const QString &qtDriverName);

protected:
    // Dates and date-times as the one fixed text form; other values unchanged.
    static QVariant dateAsText(const QVariant &value);
};
