/*
 * Adapts the shared schema and connections to PostgreSQL. It maps the column kinds to server
 * types, writes date literals and passes bound values through dateAsText. It also supplies SQL
 * functions standing in for Jet's year, month, day, len, dateadd and monthday. prepareConnection
 * sets up an opened connection and may create those functions on an older database, throwing
 * DbError when one fails. hasTable and hasIndex look only in the current schema.
 */
#include "PostgresDialect.h"

#include "DbError.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

void PostgresDialect::prepareConnection(QSqlDatabase &db) const
{
    QSqlQuery q(db);
    // ISO, YMD makes the server write timestamps as year-month-day text, whatever its own default
    // style is.
    q.exec(QStringLiteral("SET datestyle TO 'ISO, YMD'"));
    // Waits have limits: a row another desk holds is given up after a few
    // seconds, and a session whose desk stopped answering in the middle of a
    // transaction (a laptop gone to sleep) is ended by the server, which also
    // probes the desk's connection, so its locks are freed within a minute.
    q.exec(QStringLiteral("SET lock_timeout = '5s'"));
    q.exec(QStringLiteral("SET idle_in_transaction_session_timeout = '30s'"));
    // The first probe goes after 10 idle seconds, then one every 5 seconds, and 3 unanswered
    // probes end the session: about 10 + 5 × 3 = 25 seconds.
    q.exec(QStringLiteral("SET tcp_keepalives_idle = 10"));
    q.exec(QStringLiteral("SET tcp_keepalives_interval = 5"));
    q.exec(QStringLiteral("SET tcp_keepalives_count = 3"));
    // A database created by an older release may lack the Jet functions.
    if (q.exec(QStringLiteral("SELECT 1 FROM pg_proc WHERE proname='monthday'")) && !q.next()
        && hasTable(db, QStringLiteral("T_Customer"))) {
        // This runs only when pg_proc lists no monthday and T_Customer exists, so an empty
        // database is left to createStatements, which adds these functions itself. CREATE OR
        // REPLACE lets the functions that are already present be written again.
        for (const QString &stmt : schemaExtras()) {
            // The first statement that fails stops the loop and is carried in the DbError with the
            // server's message.
            if (!q.exec(stmt))
                throw DbError(q.lastError().text(), stmt);
        }
    }
}

QString PostgresDialect::columnType(ColumnType type) const
{
    switch (type) {
    // An AutoNumber column also becomes the table's primary key.
    case ColumnType::AutoNumber: return QStringLiteral("SERIAL PRIMARY KEY");
    case ColumnType::Text: return QStringLiteral("TEXT");
    case ColumnType::Memo: return QStringLiteral("TEXT");
    case ColumnType::Integer: return QStringLiteral("INTEGER");
    case ColumnType::Number: return QStringLiteral("DOUBLE PRECISION");
    case ColumnType::Date: return QStringLiteral("TIMESTAMP");
    // Rows inserted without this column read false rather than NULL.
    case ColumnType::YesNo: return QStringLiteral("BOOLEAN NOT NULL DEFAULT false");
    case ColumnType::Picture: return QStringLiteral("BYTEA");
    }
    // Reached only for a value outside the listed kinds.
    return QStringLiteral("TEXT");
}

QString PostgresDialect::dateLiteral(const QString &isoDateTime) const
{
    // The text is put between quotes as given, so it must already be an ISO timestamp: "X" becomes
    // TIMESTAMP 'X'.
    return QStringLiteral("TIMESTAMP '") + isoDateTime + QLatin1Char('\'');
}

QVariant PostgresDialect::bindValue(const QVariant &value, bool) const
{
    // The date-column flag is ignored; every value goes through dateAsText.
    return dateAsText(value);
}

QStringList PostgresDialect::schemaExtras() const
{
    // In dateadd, 'd', 'y' and 'w' all add days, and 'q' adds three months per step, so
    // dateadd('q', 2, t) adds six months. An unknown unit yields NULL because the CASE has no
    // ELSE. monthday pads both parts, so March 7 gives '03-07'.
    return {
        QStringLiteral("CREATE OR REPLACE FUNCTION year(timestamp) RETURNS integer AS "
                       "$$ SELECT extract(year FROM $1)::integer $$ LANGUAGE sql IMMUTABLE"),
        QStringLiteral("CREATE OR REPLACE FUNCTION month(timestamp) RETURNS integer AS "
                       "$$ SELECT extract(month FROM $1)::integer $$ LANGUAGE sql IMMUTABLE"),
        QStringLiteral("CREATE OR REPLACE FUNCTION day(timestamp) RETURNS integer AS "
                       "$$ SELECT extract(day FROM $1)::integer $$ LANGUAGE sql IMMUTABLE"),
        // "MM-dd" of a date, from its numbers alone (no setting changes it),
        // so it may be indexed.
        QStringLiteral("CREATE OR REPLACE FUNCTION monthday(timestamp) RETURNS text AS "
                       "$$ SELECT lpad(extract(month FROM $1)::integer::text,2,'0')||'-'||lpad(extract(day FROM $1)::integer::text,2,'0') $$ "
                       "LANGUAGE sql IMMUTABLE"),
        QStringLiteral("CREATE OR REPLACE FUNCTION len(text) RETURNS integer AS "
                       "$$ SELECT length($1) $$ LANGUAGE sql IMMUTABLE"),
        QStringLiteral("CREATE OR REPLACE FUNCTION len(bigint) RETURNS integer AS "
                       "$$ SELECT length($1::text) $$ LANGUAGE sql IMMUTABLE"),
        QStringLiteral("CREATE OR REPLACE FUNCTION len(double precision) RETURNS integer AS "
                       "$$ SELECT length($1::text) $$ LANGUAGE sql IMMUTABLE"),
        QStringLiteral("CREATE OR REPLACE FUNCTION dateadd(text, integer, timestamp) RETURNS timestamp AS $$ "
                       "SELECT CASE lower($1) "
                       "WHEN 'd' THEN $3 + make_interval(days => $2) "
                       "WHEN 'y' THEN $3 + make_interval(days => $2) "
                       "WHEN 'w' THEN $3 + make_interval(days => $2) "
                       "WHEN 'ww' THEN $3 + make_interval(weeks => $2) "
                       "WHEN 'm' THEN $3 + make_interval(months => $2) "
                       "WHEN 'q' THEN $3 + make_interval(months => 3 * $2) "
                       "WHEN 'yyyy' THEN $3 + make_interval(years => $2) "
                       "WHEN 'h' THEN $3 + make_interval(hours => $2) "
                       "WHEN 'n' THEN $3 + make_interval(mins => $2) "
                       "WHEN 's' THEN $3 + make_interval(secs => $2) "
                       "END $$ LANGUAGE sql IMMUTABLE"),
    };
}

bool PostgresDialect::hasTable(QSqlDatabase &db, const QString &table) const
{
    QSqlQuery q(db);
    // Unquoted names are stored lower-cased by the server, so "T_Customer" is sought as
    // t_customer.
    q.prepare(QStringLiteral("SELECT 1 FROM information_schema.tables "
                             "WHERE table_schema = current_schema() AND table_name = lower(?)"));
    q.addBindValue(table);
    // This returns false both when the query fails and when no row matches.
    return q.exec() && q.next();
}

bool PostgresDialect::hasIndex(QSqlDatabase &db, const QString &index) const
{
    QSqlQuery q(db);
    // Index names are lower-cased the same way as table names.
    q.prepare(QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND indexname = lower(?)"));
    q.addBindValue(index);
    return q.exec() && q.next();
}
