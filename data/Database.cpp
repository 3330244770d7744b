#include "Database.h"

#include <libpq-fe.h>

#include "ColumnTypes.h"
#include "JetSql.h"
#include "ReaderConnection.h"
#include "Schema.h"
#include "ServerLink.h"
#include "ServerResult.h"
#include "SqliteDialect.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <climits>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQueryModel>

namespace {

std::unique_ptr<Database> &instance()
{
    static std::unique_ptr<Database> db;
    return db;
}

QString errorText(const QSqlError &e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return text;
}

// ":name" placeholders as the server's "$1", "$2", ... (one number per
// name), outside quoted text, quoted names and comments; "::" casts stay.
QString positional(const QString &sql, QStringList *order)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += sql.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? n : end;
            out += sql.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
            out += QLatin1String("::");
            ++i;
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < n && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype at = order->indexOf(name);
            if (at < 0) {
                order->append(name);
                at = order->size() - 1;
            }
            out += QLatin1Char('$') + QString::number(at + 1);
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

// con1's own connection (not a reader's on another thread).
bool onCon1()
{
    return ReaderConnection::threadConnection().isEmpty();
}

// The server's failure as the desk tells it: a lost connection (the server
// went away, restarted or ended the session), a row held past the lock
// time-out, or the server's own words.
[[noreturn]] void throwServerFailure(PGconn *conn, const char *state, const QString &why, const QString &jet, bool commit = false)
{
    // libpq's own words when the socket failed before the connection's state caught up.
    static const char *const lostWords[] = {"server closed the connection", "no connection to the server",
                                            "could not send data to server", "could not receive data from server",
                                            "terminating connection"};
    bool said = false;
    for (const char *w : lostWords)
        said = said || why.contains(QLatin1String(w), Qt::CaseInsensitive);
    const bool gone = said || (conn && PQstatus(conn) == CONNECTION_BAD)
        || (state && (qstrncmp(state, "08", 2) == 0 || qstrcmp(state, "57P01") == 0 || qstrcmp(state, "57P02") == 0
                      || qstrcmp(state, "57P03") == 0 || qstrcmp(state, "25P03") == 0));
    if (gone) {
        if (onCon1())
            ServerLink::markLost();
        throw ConnectionLost(commit, jet);
    }
    if (state && qstrcmp(state, "55P03") == 0)
        throw RowBusy(jet);
    throw DbError(why, jet);
}

// Before a statement on con1 outside a transaction: a connection known to be
// lost is reopened now, and an idle one the server closed meanwhile (a
// restart while the desk was idle) is found and reopened before it fails the
// statement, as connection pools test a connection before handing it out.
PGconn *libpqOf(const QSqlDatabase &h)
{
    if (!h.isValid() || !h.isOpen() || !h.driver())
        return nullptr;
    const QVariant v = h.driver()->handle();
    const bool isConn = v.isValid() && (qstrcmp(v.typeName(), "PGconn*") == 0 || qstrcmp(v.typeName(), "pg_conn*") == 0);
    return isConn ? *static_cast<PGconn *const *>(v.data()) : nullptr;
}

void ensureServerLink(const QSqlDatabase &h, const QString &jet)
{
    if (!onCon1())
        return;
    PGconn *conn = libpqOf(h);
    if (!conn && !ServerLink::isLost()) {
        // Closed by a reconnection that failed: reopened below.
        ServerLink::markLost();
    }
    if (ServerLink::transactionDepth() > 0) {
        if (ServerLink::isLost())
            throw ConnectionLost(false, jet);
        return;
    }
    if (!ServerLink::isLost() && conn && PQtransactionStatus(conn) == PQTRANS_IDLE) {
        if (!ServerLink::idleConnectionGone(conn))
            return;
        ServerLink::markLost();
    }
    if (ServerLink::isLost() && !ServerLink::reconnectNow())
        throw ConnectionLost(false, jet);
}

} // namespace

Database::Database(const DbSettings &settings)
    : m_settings(settings), m_dialect(Dialect::forDriver(settings.qtDriverName()))
{
}

Database &Database::open(const DbSettings &settings)
{
    close();
    if (settings.engine == DbSettings::Engine::Sqlite) {
        const QString share = SqliteDialect::networkFileSystem(settings.database, settings.localFolder);
        if (!share.isEmpty())
            throw DbError(QStringLiteral("数据库文件 %1 位于网络共享（%2）上，不能打开：共享文件夹上的数据库文件会在多台工作站同时使用时损坏。"
                                         "多台工作站请共用 PostgreSQL 服务器（见 Config.ini 的 [Database] driver=QPSQL）。")
                              .arg(settings.database, share));
        SqliteDialect::guardFiles(settings.database);
    }
    const QFileInfo log(settings.database + QStringLiteral("-wal"));
    const bool leftOverLog = settings.engine == DbSettings::Engine::Sqlite && log.exists() && log.size() > 0;
    QSqlDatabase db = QSqlDatabase::addDatabase(settings.qtDriverName(), QLatin1String(ConnectionName));
    ReaderConnection::configure(db, settings, false);
    if (!db.open()) {
        const QString why = errorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QLatin1String(ConnectionName));
        if (settings.engine == DbSettings::Engine::Sqlite)
            SqliteDialect::releaseFiles(settings.database);
        throw DbError(QStringLiteral("无法打开数据库 %1：%2").arg(settings.describe(), why));
    }

    instance().reset(new Database(settings));
    Database &self = *instance();
    self.m_leftOverLog = leftOverLog;
    try {
        self.m_dialect->prepareConnection(db);
        self.ensureSchema();
        ServerLink::connectionOpened();
    } catch (...) {
        close();
        throw;
    }
    return self;
}

bool Database::isOpen()
{
    return instance() != nullptr;
}

Database &Database::con1()
{
    if (!instance())
        throw DbError(QStringLiteral("数据库尚未打开"));
    return *instance();
}

void Database::close()
{
    if (!instance())
        return;
    // The kept reader's connection to this database goes first.
    KeptReader::close();
    ServerLink::connectionClosed();
    const DbSettings settings = instance()->m_settings;
    instance().reset();
    {
        QSqlDatabase db = QSqlDatabase::database(QLatin1String(ConnectionName), false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(ConnectionName));
    if (settings.engine == DbSettings::Engine::Sqlite)
        SqliteDialect::releaseFiles(settings.database);
}

QSqlDatabase Database::handle() const
{
    // A thread with a reader connection of its own runs its statements there.
    const QString reader = ReaderConnection::threadConnection();
    return QSqlDatabase::database(reader.isEmpty() ? QLatin1String(ConnectionName) : reader, false);
}

QString Database::translate(const QString &jet) const
{
    return JetSql::translate(jet, *m_dialect);
}

// Text holding a NUL character cannot travel to either engine intact (the
// server refuses it with a misleading message, SQLite cuts it short): it is
// refused here, for reads and writes alike, with words the user can act on.
void Database::refuseNul(const QString &text, const QString &jet)
{
    if (text.contains(QChar(0)))
        throw DbError(QStringLiteral("要保存的文字中含有空字符（\\0），数据库不能保存，请删去后重试。"), jet);
}

QSqlQuery Database::prepared(const QString &jet, const SqlParams &params, bool forwardOnly)
{
    if (engine() == DbSettings::Engine::Postgres) {
        // Reads take the path writes take (libpq, values as the server's
        // own parameters); the rows come over whole.
        pg_result *r = serverRun(jet, params);
        return QSqlQuery(new ServerResult(handle().driver(), r, translate(jet)));
    }
    const QString sql = translate(jet);
    QSqlQuery q(handle());
    q.setForwardOnly(forwardOnly);
    if (params.isEmpty()) {
        // Nothing to bind: run it directly (one round trip, and the server
        // accepts statements of every kind this way).
        if (!q.exec(sql))
            throw DbError(errorText(q.lastError()), jet);
        return q;
    }
    if (!q.prepare(sql))
        throw DbError(errorText(q.lastError()), jet);
    // Which parameters meet a date column is looked up only when some text
    // value could be a day.
    static const QRegularExpression day(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    std::optional<QSet<QString>> dateParams;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString bare = it.key().startsWith(QLatin1Char(':')) ? it.key().mid(1) : it.key();
        if (it.value().metaType().id() == QMetaType::QString)
            refuseNul(it.value().toString(), jet);
        bool date = false;
        if (it.value().metaType().id() == QMetaType::QString && it.value().toString().size() == 10
            && day.match(it.value().toString()).hasMatch()) {
            if (!dateParams)
                dateParams = JetSql::dateParameters(jet);
            date = dateParams->contains(bare);
        }
        q.bindValue(QLatin1Char(':') + bare, m_dialect->bindValue(it.value(), date));
    }
    if (!q.exec())
        throw DbError(errorText(q.lastError()), jet);
    return q;
}

int Database::exec(const QString &jet, const SqlParams &params)
{
    if (engine() == DbSettings::Engine::Postgres)
        return serverExec(jet, params, nullptr);
    QSqlQuery q = prepared(jet, params, true);
    return q.numRowsAffected();
}

qint64 Database::insert(const QString &jet, const SqlParams &params, const QString &keyColumn)
{
    if (engine() == DbSettings::Engine::Postgres) {
        QVariant key;
        serverExec(jet + QStringLiteral(" RETURNING ") + keyColumn, params, &key);
        return key.isValid() ? key.toLongLong() : -1;
    }
    QSqlQuery q = prepared(jet, params, true);
    return q.lastInsertId().toLongLong();
}

pg_conn *Database::serverConnection(const QString &jet) const
{
    const QVariant h = handle().driver()->handle();
    // The driver hands out its libpq connection (named "PGconn*" or "pg_conn*").
    const bool isConn = h.isValid() && (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0);
    PGconn *conn = isConn ? *static_cast<PGconn *const *>(h.data()) : nullptr;
    if (!conn)
        throw DbError(QStringLiteral("PostgreSQL 连接不可用（%1）").arg(QString::fromLatin1(h.typeName())), jet);
    return conn;
}

pg_result *Database::serverRun(const QString &jet, const SqlParams &params)
{
    ensureServerLink(handle(), jet);
    PGconn *conn = serverConnection(jet);
    // The statement as the server reads it, with "$1", "$2" for the names:
    // worked out once per statement text. A thread with a reader connection
    // of its own (ReaderConnection) keeps nothing here: its statements run
    // unprepared on its connection.
    const bool ownConnection = ReaderConnection::threadConnection().isEmpty();
    ServerText t;
    if (ownConnection && m_serverTexts.contains(jet)) {
        t = m_serverTexts.value(jet);
    } else {
        t.sql = positional(translate(jet), &t.order).toUtf8();
        if (ownConnection) {
            if (m_serverTexts.size() > 2000)
                m_serverTexts.clear();
            m_serverTexts.insert(jet, t);
        }
    }
    const QByteArray sql = t.sql;
    const QStringList order = t.order;
    static const QRegularExpression day(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    std::optional<QSet<QString>> dateParams;
    QList<QByteArray> data;
    std::vector<const char *> values;
    std::vector<Oid> types;
    std::vector<int> lengths, formats;
    data.reserve(order.size());
    for (const QString &name : order) {
        auto it = params.constFind(name);
        if (it == params.constEnd())
            it = params.constFind(QLatin1Char(':') + name);
        if (it == params.constEnd())
            throw DbError(QStringLiteral("语句参数 :%1 没有给出值").arg(name), jet);
        const QVariant raw = *it;
        bool date = false;
        if (raw.metaType().id() == QMetaType::QString && raw.toString().size() == 10 && day.match(raw.toString()).hasMatch()) {
            if (!dateParams)
                dateParams = JetSql::dateParameters(jet);
            date = dateParams->contains(name);
        }
        const QVariant v = m_dialect->bindValue(raw, date);
        Oid type = 0; // the server infers it from where the value goes
        int format = 0;
        QByteArray bytes;
        if (!v.isValid() || v.isNull()) {
            data << QByteArray();
            values.push_back(nullptr);
            types.push_back(0);
            lengths.push_back(0);
            formats.push_back(0);
            continue;
        }
        switch (v.metaType().id()) {
        case QMetaType::Bool: type = 16; bytes = v.toBool() ? "true" : "false"; break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort: {
            const qlonglong n = v.toLongLong();
            type = n >= INT_MIN && n <= INT_MAX ? 23 : 20; // integer, or bigint when it does not fit
            bytes = QByteArray::number(n);
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float: type = 1700; bytes = QByteArray::number(v.toDouble(), 'g', 17); break; // numeric, as a written number is
        case QMetaType::QByteArray: type = 17; format = 1; bytes = v.toByteArray(); break;
        default: {
            const QString text = v.toString();
            refuseNul(text, jet);
            bytes = text.toUtf8();
        }
        }
        data << bytes;
        values.push_back(data.last().constData());
        types.push_back(type);
        lengths.push_back(int(data.last().size()));
        formats.push_back(format);
    }
    auto failure = [&](PGresult *r) {
        const char *primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const QString why = QString::fromUtf8(primary ? primary : PQerrorMessage(conn)).trimmed();
        const QByteArray state = r && PQresultErrorField(r, PG_DIAG_SQLSTATE) ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
        PQclear(r);
        throwServerFailure(conn, state.isEmpty() ? nullptr : state.constData(), why, jet);
    };
    // The values travel apart from the statement text, as the server's own
    // parameters: a failing statement is logged with $1, $2, never with the
    // values (a password hash, a customer's details). A statement with
    // values is prepared once per connection (and per kind of each value)
    // and then only executed: one round trip, no planning of its text again.
    PGresult *r = nullptr;
    if (values.empty() || !ownConnection) {
        r = PQexecParams(conn, sql.constData(), int(values.size()), types.data(), values.data(), lengths.data(), formats.data(), 0);
    } else {
        QByteArray key = sql;
        key += '\x1f';
        for (size_t i = 0; i < types.size(); ++i)
            key += QByteArray::number(types[i]) + (formats[i] ? "b," : ",");
        QByteArray name = m_serverStatements.value(key);
        if (name.isEmpty()) {
            if (m_serverStatements.size() >= 1000) {
                PQclear(PQexec(conn, "DEALLOCATE ALL"));
                m_serverStatements.clear();
            }
            name = "lumenta_" + QByteArray::number(++m_serverStatementCount);
            PGresult *p = PQprepare(conn, name.constData(), sql.constData(), int(types.size()), types.data());
            if (PQresultStatus(p) != PGRES_COMMAND_OK)
                failure(p);
            PQclear(p);
            m_serverStatements.insert(key, name);
        }
        r = PQexecPrepared(conn, name.constData(), int(values.size()), values.data(), lengths.data(), formats.data(), 0);
        const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const char *message = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        if (PQresultStatus(r) == PGRES_FATAL_ERROR && state && qstrcmp(state, "0A000") == 0 && message
            && qstrncmp(message, "cached plan", 11) == 0 && PQtransactionStatus(conn) == PQTRANS_IDLE) {
            // A table changed under a prepared statement ("cached plan must
            // not change result type"): prepared again, once.
            PQclear(r);
            PQclear(PQexec(conn, ("DEALLOCATE " + name).constData()));
            m_serverStatements.remove(key);
            return serverRun(jet, params);
        }
    }
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        failure(r);
    return r;
}

int Database::serverExec(const QString &jet, const SqlParams &params, QVariant *firstValue)
{
    PGresult *r = serverRun(jet, params);
    if (firstValue && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
        *firstValue = QString::fromUtf8(PQgetvalue(r, 0, 0));
    const int changed = QByteArray(PQcmdTuples(r)).toInt();
    PQclear(r);
    return changed;
}

QVariant Database::value(const QString &jet, const SqlParams &params)
{
    QSqlQuery q = prepared(jet, params, true);
    return q.next() ? q.value(0) : QVariant();
}

std::optional<QSqlRecord> Database::first(const QString &jet, const SqlParams &params)
{
    QSqlQuery q = prepared(jet, params, true);
    if (!q.next())
        return std::nullopt;
    return q.record();
}

QList<QSqlRecord> Database::records(const QString &jet, const SqlParams &params)
{
    QSqlQuery q = prepared(jet, params, true);
    QList<QSqlRecord> rows;
    while (q.next())
        rows << q.record();
    return rows;
}

QSqlQuery Database::query(const QString &jet, const SqlParams &params, bool forwardOnly)
{
    return prepared(jet, params, forwardOnly);
}

void Database::setQuery(QSqlQueryModel *model, const QString &jet, const SqlParams &params)
{
    model->setQuery(prepared(jet, params, false));
    if (model->lastError().isValid())
        throw DbError(errorText(model->lastError()), jet);
    // On the embedded file an unfinished statement keeps a read transaction
    // open, and with it every write of this desk waits for ever once another
    // program wrote. The list is read to its end now, which finishes the
    // statement; nothing is held between the user's actions.
    if (engine() == DbSettings::Engine::Sqlite) {
        while (model->canFetchMore())
            model->fetchMore();
        if (model->lastError().isValid())
            throw DbError(errorText(model->lastError()), jet);
    }
    // Each column's type from the schema, for the grid's editors and the smart filter.
    const auto types = ColumnTypes::ofStatement(jet);
    for (int c = 0; c < model->columnCount(); ++c) {
        const auto type = c < types.size() ? types.at(c) : std::nullopt;
        model->setHeaderData(c, Qt::Horizontal, type ? QVariant(int(*type)) : QVariant(), ColumnTypes::Role);
    }
}

void Database::insertRows(const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    if (rows.isEmpty())
        return;
    // Stay well below the engines' limits on bound values per statement.
    const qsizetype perStatement = qMax<qsizetype>(1, 900 / qMax<qsizetype>(1, columns.size()));
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QLatin1Char(',')));
    const QString tuple = QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');

    QList<bool> dateColumn;
    const TableDef *def = Schema::table(table);
    for (const QString &c : columns) {
        bool date = false;
        if (def)
            for (const ColumnDef &d : def->columns)
                date = date || (d.name.compare(c, Qt::CaseInsensitive) == 0 && d.type == ColumnType::Date);
        dateColumn << date;
    }
    auto statementFor = [&](qsizetype count) {
        return head + QStringList(count, tuple).join(QLatin1Char(','));
    };
    QSqlQuery full(handle());
    bool fullPrepared = false;
    for (qsizetype start = 0; start < rows.size(); start += perStatement) {
        const qsizetype count = qMin(perStatement, rows.size() - start);
        QSqlQuery partial(handle());
        QSqlQuery &q = count == perStatement ? full : partial;
        if (count != perStatement || !fullPrepared) {
            if (!q.prepare(statementFor(count)))
                throw DbError(errorText(q.lastError()), statementFor(1));
            fullPrepared = fullPrepared || count == perStatement;
        }
        for (qsizetype r = start; r < start + count; ++r) {
            const QVariantList &row = rows.at(r);
            for (qsizetype c = 0; c < columns.size(); ++c)
                q.addBindValue(m_dialect->bindValue(c < row.size() ? row.at(c) : QVariant(), dateColumn.at(c)));
        }
        if (!q.exec())
            throw DbError(errorText(q.lastError()), statementFor(1));
    }
}

bool Database::hasTable(const QString &table) const
{
    QSqlDatabase db = handle();
    return m_dialect->hasTable(db, table);
}

int Database::schemaVersion() const
{
    if (!hasTable(QLatin1String(Schema::VersionTable)))
        return 0;
    QSqlQuery q(handle());
    if (!q.exec(QStringLiteral("SELECT max(version) FROM %1").arg(QLatin1String(Schema::VersionTable))) || !q.next())
        return 0;
    return q.value(0).toInt();
}

void Database::createSchema()
{
    transaction([this] {
        QSqlQuery q(handle());
        for (const QString &stmt : Schema::createStatements(*m_dialect)) {
            if (!q.exec(stmt))
                throw DbError(errorText(q.lastError()), stmt);
        }
    });
}

void Database::ensureSchema()
{
    if (!hasTable(QStringLiteral("T_Customer"))) {
        createSchema();
        return;
    }
    const int version = schemaVersion();
    if (version > Schema::CurrentVersion)
        throw DbError(QStringLiteral("数据库由更新版本的程序创建（结构版本 %1），请升级本程序。").arg(version));
    if (version == 0) {
        // A database laid out before versions were kept: it has the first layout.
        QSqlQuery q(handle());
        q.exec(QStringLiteral("CREATE TABLE %1 (version INTEGER NOT NULL)").arg(QLatin1String(Schema::VersionTable)));
        q.exec(QStringLiteral("INSERT INTO %1 (version) VALUES (1)").arg(QLatin1String(Schema::VersionTable)));
    }
    if (version < Schema::CurrentVersion)
        upgradeSchema(version == 0 ? 1 : version);
    // Tables that need no step of their own: laid out when missing.
    for (const char *name : {"T_CommitKey"})
        if (!hasTable(QLatin1String(name))) {
            QSqlQuery q(handle());
            const QString stmt = Schema::createTable(*Schema::table(QLatin1String(name)), *m_dialect);
            if (!q.exec(stmt))
                throw DbError(errorText(q.lastError()), stmt);
        }
    ensureIndexes();
}

bool Database::hasColumn(const QString &table, const QString &column) const
{
    const QSqlRecord r = handle().record(engine() == DbSettings::Engine::Postgres ? table.toLower() : table);
    for (int i = 0; i < r.count(); ++i)
        if (r.fieldName(i).compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void Database::upgradeSchema(int fromVersion)
{
    // Each step looks at the tables rather than trusting the version alone,
    // so running it again (or after another release's step) changes nothing.
    transaction([this, fromVersion] {
        QSqlQuery q(handle());
        auto run = [&](const QString &stmt) {
            if (!q.exec(stmt))
                throw DbError(errorText(q.lastError()), stmt);
        };
        // Version 2: sub-cards get their own key; existing rows keep everything and get numbers.
        if (!hasColumn(QStringLiteral("T_SubCard"), QStringLiteral("SubC_ID"))) {
            const TableDef *t = Schema::table(QStringLiteral("T_SubCard"));
            if (engine() == DbSettings::Engine::Postgres) {
                run(QStringLiteral("ALTER TABLE T_SubCard ADD COLUMN SubC_ID ") + m_dialect->columnType(ColumnType::AutoNumber));
            } else {
                // SQLite adds no key column to a table: the table is laid out again.
                QStringList kept;
                for (const ColumnDef &c : t->columns)
                    if (c.type != ColumnType::AutoNumber)
                        kept << c.name;
                run(Schema::createTable(*t, *m_dialect, QStringLiteral("T_SubCard_upgrade")));
                run(QStringLiteral("INSERT INTO T_SubCard_upgrade (%1) SELECT %1 FROM T_SubCard ORDER BY rowid").arg(kept.join(QLatin1Char(','))));
                run(QStringLiteral("DROP TABLE T_SubCard"));
                run(QStringLiteral("ALTER TABLE T_SubCard_upgrade RENAME TO T_SubCard"));
                for (const IndexDef &i : Schema::indexes())
                    if (i.table == t->name)
                        run(Schema::createIndex(i));
            }
        }
        // Version 7: customers may refuse SMS (false for everyone before).
        if (!hasColumn(QStringLiteral("T_Customer"), QStringLiteral("Cstm_NoSms")))
            run(QStringLiteral("ALTER TABLE T_Customer ADD COLUMN Cstm_NoSms ") + m_dialect->columnType(ColumnType::YesNo));
        // Version 10: deposit refunds name the deposit they give back.
        if (!hasColumn(QStringLiteral("T_ChargeTotal"), QStringLiteral("Chtl_RefundOf")))
            run(QStringLiteral("ALTER TABLE T_ChargeTotal ADD COLUMN Chtl_RefundOf ") + m_dialect->columnType(ColumnType::Integer));
        // Columns later releases added to existing tables (nullable, so both
        // engines add them in place).
        for (const TableDef &t : Schema::tables()) {
            if (!hasTable(t.name))
                continue;
            for (const ColumnDef &c : t.columns)
                if (c.type != ColumnType::AutoNumber && !hasColumn(t.name, c.name))
                    run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(t.name, c.name, m_dialect->columnType(c.type)));
        }
        // Then the steps written as plain statements (tables, indexes, data).
        for (const QString &stmt : Schema::upgradeStatements(fromVersion, *m_dialect))
            run(stmt);
        run(QStringLiteral("UPDATE %1 SET version=%2").arg(QLatin1String(Schema::VersionTable)).arg(Schema::CurrentVersion));
    });
}

void Database::ensureIndexes()
{
    // Unique indexes added after a database was laid out. One that existing
    // rows break (two accounts of one number from before) is left for a
    // later opening; the saves that insert those rows take a lock first.
    QSqlDatabase db = handle();
    QSqlQuery q(db);
    for (const auto &[index, stmt] : Schema::ensureStatements())
        if (!m_dialect->hasIndex(db, index) && !q.exec(stmt))
            qWarning("%s: %s", qPrintable(stmt), qPrintable(errorText(q.lastError())));
}

Database::Transaction::Transaction(Database &db, const QString &lock)
    : m_db(db)
{
    QSqlDatabase h = m_db.handle();
    if (m_db.engine() == DbSettings::Engine::Sqlite) {
        // Every transaction here writes, so it starts as the writer: the
        // write lock is taken at once, waiting out the busy time-out while
        // another desk writes. A deferred transaction that reads first would
        // be refused at its first write instead of waiting (SQLite cannot
        // wait there without risking a deadlock), and no other desk can
        // read-then-write in between.
        QSqlQuery q(h);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw DbError(errorText(q.lastError()), QStringLiteral("BEGIN IMMEDIATE"));
        return;
    }
    const QString begin = QStringLiteral("BEGIN");
    ensureServerLink(h, begin);
    h = m_db.handle();
    if (!h.transaction()) {
        const QString why = errorText(h.lastError());
        throwServerFailure(libpqOf(h), nullptr, why, begin);
    }
    if (!lock.isEmpty()) {
        QSqlQuery q(h);
        q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))"));
        q.addBindValue(QStringLiteral("lumenta:") + lock.toLower());
        if (!q.exec()) {
            const QString why = errorText(q.lastError());
            const QByteArray state = q.lastError().nativeErrorCode().toLatin1();
            h.rollback();
            throwServerFailure(libpqOf(h), state.isEmpty() ? nullptr : state.constData(), why,
                               QStringLiteral("pg_advisory_xact_lock"));
        }
    }
    if (onCon1())
        ServerLink::setTransactionDepth(+1);
}

void Database::lockRows(const QString &table, const QString &keyColumn, const QString &condition, const SqlParams &params)
{
    const QString lock = m_dialect->rowLockClause();
    if (lock.isEmpty())
        return;
    // Locked in key order: two desks locking overlapping sets never wait for each other in a circle.
    records(QStringLiteral("select %1 from %2 where %3 order by %1 ").arg(keyColumn, table, condition) + lock, params);
}

Database::Transaction::~Transaction()
{
    if (!m_done)
        m_db.handle().rollback();
    if (m_db.engine() == DbSettings::Engine::Postgres && onCon1())
        ServerLink::setTransactionDepth(-1);
}

void Database::Transaction::commit()
{
    if (!m_db.handle().commit()) {
        const QString why = errorText(m_db.handle().lastError());
        if (m_db.engine() == DbSettings::Engine::Postgres) {
            // The COMMIT went out; whether it was written is unknown when
            // its answer is lost with the connection.
            const QString commit = QStringLiteral("COMMIT");
            throwServerFailure(libpqOf(m_db.handle()), m_db.handle().lastError().nativeErrorCode().toLatin1().constData(),
                               why, commit, true);
        }
        throw DbError(why, QStringLiteral("COMMIT"));
    }
    m_done = true;
}
