#pragma once

#include "DbError.h"
#include "DbSettings.h"
#include "Dialect.h"
#include "SqlParams.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantMap>
#include <memory>
#include <optional>

class QSqlQueryModel;
struct pg_conn;
struct pg_result;

// The process's one database connection, con1. Every statement of every
// window runs through it, written in Jet SQL with its values bound as named
// parameters (":a", ":orderID"); the connection translates the statement for
// the engine underneath. Any failure is thrown as DbError.
//
//     Database &db = Database::con1();
//     db.exec("update T_Operator set Oper_Pwd=:p where Oper_ID=:id", {{"p", hash}, {"id", id}});
//     const QString name = db.value("SELECT Oper_Name FROM T_Operator WHERE Oper_ID=:id", {{"id", id}}).toString();
class Database
{
public:
    static constexpr const char *ConnectionName = "con1";

    // Opens con1; creates the studio's tables when the database is empty and
    // checks the schema version otherwise.
    static Database &open(const DbSettings &settings);
    static bool isOpen();
    static Database &con1();
    static void close();

    const DbSettings &settings() const { return m_settings; }
    const Dialect &dialect() const { return *m_dialect; }
    DbSettings::Engine engine() const { return m_settings.engine; }
    QSqlDatabase handle() const;

    QString translate(const QString &jet) const;

    // Runs a statement; returns the number of rows it changed.
    int exec(const QString &jet, const SqlParams &params = {});
    // Runs an INSERT and returns the autonumber the database gave the new row.
    qint64 insert(const QString &jet, const SqlParams &params, const QString &keyColumn);
    // First column of the first row; an invalid QVariant when no row comes back.
    QVariant value(const QString &jet, const SqlParams &params = {});
    std::optional<QSqlRecord> first(const QString &jet, const SqlParams &params = {});
    QList<QSqlRecord> records(const QString &jet, const SqlParams &params = {});
    // An executed query positioned before its first row, for callers that walk it.
    QSqlQuery query(const QString &jet, const SqlParams &params = {}, bool forwardOnly = true);
    // Points a grid's model at a statement. On the server the model fetches
    // rows as the grid scrolls; on the embedded file it reads the list whole,
    // so no statement stays open (and no read transaction with it) between
    // the user's actions. Very long lists use PagedQueryModel.
    void setQuery(QSqlQueryModel *model, const QString &jet, const SqlParams &params = {});

    // Bulk load: appends rows (each a list of values in column order) with
    // multi-row INSERTs of bound values, many rows per round trip. Used by the
    // admin tool to lay out demo and benchmark studios.
    void insertRows(const QString &table, const QStringList &columns, const QList<QVariantList> &rows);

    // The embedded file's write-ahead log was there, not empty, before the
    // file was opened: the program that used it last did not close it (or
    // another program has it open now).
    bool leftOverLogAtOpen() const { return m_leftOverLog; }

    bool hasTable(const QString &table) const;
    bool hasColumn(const QString &table, const QString &column) const;
    int schemaVersion() const;
    void createSchema();

    // Inside a transaction: locks the rows of `table` that meet `condition`
    // until it ends, in key order. On the server a desk that locks the same
    // rows waits here; on the embedded file the transaction already holds
    // the whole database (nothing to do).
    void lockRows(const QString &table, const QString &keyColumn, const QString &condition, const SqlParams &params);

    // Begins a transaction that rolls back unless commit() is called. On the
    // embedded file it starts as the writer (BEGIN IMMEDIATE), waiting out
    // the busy time-out while another desk writes. With a
    // lock name, the transaction first takes that lock, which every other
    // desk's transaction naming it waits for: a check-then-insert made in it
    // is atomic (SQLite: the database's write lock, BEGIN IMMEDIATE; the
    // server: a transaction-scoped advisory lock on the name).
    class Transaction
    {
    public:
        explicit Transaction(Database &db, const QString &lock = {});
        ~Transaction();
        void commit();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;

    private:
        Database &m_db;
        bool m_done = false;
    };

    // Runs work in one transaction: everything or nothing is written.
    template<typename Work>
    void transaction(Work &&work)
    {
        Transaction t(*this);
        work();
        t.commit();
    }

    // The same, holding the named lock from the start (see Transaction):
    //     db.lockedTransaction("T_Employee", [&] { if (!exists(n)) insert(n); });
    template<typename Work>
    void lockedTransaction(const QString &lock, Work &&work)
    {
        Transaction t(*this, lock);
        work();
        t.commit();
    }

private:
    friend class ServerLink; // reopens the server connection after it was lost
    explicit Database(const DbSettings &settings);
    QSqlQuery prepared(const QString &jet, const SqlParams &params, bool forwardOnly);
    static void refuseNul(const QString &text, const QString &jet);
    // A write on the server with its values sent as real parameters (libpq),
    // never spelt into the statement text; returns the rows changed and the
    // first value of a RETURNING row.
    int serverExec(const QString &jet, const SqlParams &params, QVariant *firstValue);
    // Runs a statement on the server through libpq and returns its result
    // (the caller clears it); throws DbError.
    pg_result *serverRun(const QString &jet, const SqlParams &params);
    pg_conn *serverConnection(const QString &jet) const;
    void ensureSchema();
    void ensureIndexes();
    // Brings a database of an older layout up to Schema::CurrentVersion.
    void upgradeSchema(int fromVersion);

    DbSettings m_settings;
    std::unique_ptr<Dialect> m_dialect;
    bool m_leftOverLog = false;
    // The server's statements: each Jet text as the server reads it, and the
    // statements prepared on this connection (by text and value kinds).
    struct ServerText
    {
        QByteArray sql;
        QStringList order;
    };
    QHash<QString, ServerText> m_serverTexts;
    QHash<QByteArray, QByteArray> m_serverStatements;
    qint64 m_serverStatementCount = 0;
};
