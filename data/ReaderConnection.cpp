#include "ReaderConnection.h"

#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

thread_local QString t_connection;

QString errorText(const QSqlError &e)
{
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

} // namespace

void ReaderConnection::configure(QSqlDatabase &db, const DbSettings &settings, bool readOnly)
{
    db.setDatabaseName(settings.database);
    if (settings.engine == DbSettings::Engine::Postgres) {
        db.setHostName(settings.host);
        db.setPort(settings.port);
        if (!settings.user.isEmpty())
            db.setUserName(settings.user);
        // The desk probes the server too: a connection to a server that went
        // away without a word is found dead within half a minute.
        QString options = QStringLiteral("connect_timeout=10;keepalives=1;keepalives_idle=10;keepalives_interval=5;keepalives_count=3");
        if (!settings.options.isEmpty())
            options += QLatin1Char(';') + settings.options;
        db.setConnectOptions(options);
    } else {
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY")
                                      : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
}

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
        configure(db, settings, true);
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

namespace {

// The kept reader's state: the thread and the object that receives work on
// it are started and ended on the caller's side under the mutex; the
// connection itself is only ever touched on the thread.
struct Kept
{
    QThread *thread = nullptr;
    QObject *receiver = nullptr;
    std::unique_ptr<ReaderConnection> reader; // on the thread only
    QString key;                              // on the thread only
};

Kept &kept()
{
    // Never destroyed: at an exit without Database::close() the connection
    // is not torn down from the wrong thread.
    static Kept *k = new Kept;
    return *k;
}

QMutex &keptMutex()
{
    static QMutex m;
    return m;
}

QString keyOf(const DbSettings &s)
{
    return QStringList{s.qtDriverName(), s.database, s.host, QString::number(s.port), s.user, s.options}.join(QChar(0));
}

} // namespace

void KeptReader::post(const DbSettings &settings, std::function<void(const DbError *openFailure)> work)
{
    QMutexLocker lock(&keptMutex());
    Kept &k = kept();
    if (!k.thread) {
        k.thread = new QThread;
        k.thread->setObjectName(QStringLiteral("kept-reader"));
        k.receiver = new QObject;
        k.receiver->moveToThread(k.thread);
        k.thread->start();
    }
    QMetaObject::invokeMethod(
        k.receiver,
        [settings, work = std::move(work)] {
            Kept &k = kept();
            const QString key = keyOf(settings);
            if (k.reader && k.key != key)
                k.reader.reset();
            // A connection the server dropped since the last work (a restart,
            // a network failure) is opened anew rather than failing this work.
            if (k.reader) {
                QSqlQuery ping(QSqlDatabase::database(k.reader->connectionName(), false));
                if (!ping.exec(QStringLiteral("select 1")))
                    k.reader.reset();
            }
            if (!k.reader) {
                try {
                    k.reader = std::make_unique<ReaderConnection>(settings);
                    k.key = key;
                } catch (const DbError &e) {
                    work(&e);
                    return;
                }
            }
            work(nullptr);
        },
        Qt::QueuedConnection);
}

void KeptReader::close()
{
    QMutexLocker lock(&keptMutex());
    Kept &k = kept();
    if (!k.thread)
        return;
    // Runs after every work posted before it.
    QMetaObject::invokeMethod(
        k.receiver,
        [] {
            Kept &k = kept();
            k.reader.reset();
            k.key.clear();
            k.receiver->deleteLater();
        },
        Qt::BlockingQueuedConnection);
    k.thread->quit();
    k.thread->wait();
    delete k.thread;
    k.thread = nullptr;
    k.receiver = nullptr;
}
