#include "Database.h"

#include "ColumnTypes.h"
#include "JetSql.h"
#include "Schema.h"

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

} // namespace

Database::Database(const DbSettings &settings)
    : m_settings(settings), m_dialect(Dialect::forDriver(settings.qtDriverName()))
{
}

Database &Database::open(const DbSettings &settings)
{
    close();
    QSqlDatabase db = QSqlDatabase::addDatabase(settings.qtDriverName(), QLatin1String(ConnectionName));
    db.setDatabaseName(settings.database);
    if (settings.engine == DbSettings::Engine::Postgres) {
        db.setHostName(settings.host);
        db.setPort(settings.port);
        if (!settings.user.isEmpty())
            db.setUserName(settings.user);
        QString options = QStringLiteral("connect_timeout=10");
        if (!settings.options.isEmpty())
            options += QLatin1Char(';') + settings.options;
        db.setConnectOptions(options);
    } else {
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
    if (!db.open()) {
        const QString why = errorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QLatin1String(ConnectionName));
        throw DbError(QStringLiteral("无法打开数据库 %1：%2").arg(settings.describe(), why));
    }

    instance().reset(new Database(settings));
    Database &self = *instance();
    try {
        self.m_dialect->prepareConnection(db);
        self.ensureSchema();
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
    instance().reset();
    {
        QSqlDatabase db = QSqlDatabase::database(QLatin1String(ConnectionName), false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(ConnectionName));
}

QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(QLatin1String(ConnectionName), false);
}

QString Database::translate(const QString &jet) const
{
    return JetSql::translate(jet, *m_dialect);
}

QSqlQuery Database::prepared(const QString &jet, const SqlParams &params, bool forwardOnly)
{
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
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString name = it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
        q.bindValue(name, m_dialect->bindValue(it.value()));
    }
    if (!q.exec())
        throw DbError(errorText(q.lastError()), jet);
    return q;
}

int Database::exec(const QString &jet, const SqlParams &params)
{
    QSqlQuery q = prepared(jet, params, true);
    return q.numRowsAffected();
}

qint64 Database::insert(const QString &jet, const SqlParams &params, const QString &keyColumn)
{
    if (engine() == DbSettings::Engine::Postgres) {
        QSqlQuery q = prepared(jet + QStringLiteral(" RETURNING ") + keyColumn, params, true);
        return q.next() ? q.value(0).toLongLong() : -1;
    }
    QSqlQuery q = prepared(jet, params, true);
    return q.lastInsertId().toLongLong();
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
                q.addBindValue(m_dialect->bindValue(c < row.size() ? row.at(c) : QVariant()));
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
        // Then the steps written as plain statements (indexes).
        for (const QString &stmt : Schema::upgradeStatements(fromVersion))
            run(stmt);
        run(QStringLiteral("UPDATE %1 SET version=%2").arg(QLatin1String(Schema::VersionTable)).arg(Schema::CurrentVersion));
    });
}

Database::Transaction::Transaction(Database &db)
    : m_db(db)
{
    if (!m_db.handle().transaction())
        throw DbError(errorText(m_db.handle().lastError()), QStringLiteral("BEGIN"));
}

Database::Transaction::~Transaction()
{
    if (!m_done)
        m_db.handle().rollback();
}

void Database::Transaction::commit()
{
    if (!m_db.handle().commit())
        throw DbError(errorText(m_db.handle().lastError()), QStringLiteral("COMMIT"));
    m_done = true;
}
