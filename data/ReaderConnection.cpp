#include "ReaderConnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace {

thread_local QString t_connection;

QString errorText(const QSqlError &e)
{
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

} // namespace

QString ReaderConnection::threadConnection()
{
    return t_connection;
}

ReaderConnection::ReaderConnection(const DbSettings &settings, const QStringList &setUp)
{
    static std::atomic_int counter{0};
    m_name = QStringLiteral("reader-%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(settings.qtDriverName(), m_name);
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
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY"));
        }
        QString failure, statement;
        if (!db.open()) {
            failure = QStringLiteral("无法打开数据库 %1：%2").arg(settings.describe(), errorText(db.lastError()));
        } else {
            try {
                Dialect::forDriver(settings.qtDriverName())->prepareConnection(db);
                QSqlQuery q(db);
                QStringList all = setUp;
                if (settings.engine == DbSettings::Engine::Postgres)
                    all << QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
                for (const QString &stmt : std::as_const(all))
                    if (!q.exec(stmt)) {
                        failure = errorText(q.lastError());
                        statement = stmt;
                        break;
                    }
            } catch (const DbError &e) {
                failure = e.message();
                statement = e.statement();
            }
        }
        if (!failure.isEmpty()) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw DbError(failure, statement);
        }
    }
    t_connection = m_name;
}

ReaderConnection::~ReaderConnection()
{
    if (t_connection == m_name)
        t_connection.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}
