#include "ServerLink.h"

#include "Database.h"
#include "ReaderConnection.h"

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <poll.h>
#include <functional>

namespace {

std::atomic_bool g_lost{false};
std::atomic_bool g_onServer{false};
std::atomic<qint64> g_offsetMs{0};
int g_depth = 0; // con1's open transactions (window thread only)

// The first try comes soon (a fast restart is back within a second), then
// the delay doubles up to its ceiling.
constexpr int FirstDelayMs = 250;
constexpr int LongestDelayMs = 8000;
// How often an idle connection is looked at.
constexpr int WatchMs = 2000;
// A desk clock further off than this is told at login.
constexpr qint64 ClockToleranceSeconds = 120;
// Commit keys are looked up right after a lost answer; a week is plenty.
constexpr int CommitKeyDays = 7;

std::function<QDateTime()> &deskClockHook()
{
    static std::function<QDateTime()> c;
    return c;
}

QDateTime deskNow()
{
    return deskClockHook() ? deskClockHook()() : QDateTime::currentDateTime();
}

PGconn *con1Connection()
{
    QSqlDatabase h = QSqlDatabase::database(QLatin1String(Database::ConnectionName), false);
    if (!h.isValid() || !h.driver())
        return nullptr;
    const QVariant v = h.driver()->handle();
    const bool isConn = v.isValid() && (qstrcmp(v.typeName(), "PGconn*") == 0 || qstrcmp(v.typeName(), "pg_conn*") == 0);
    return isConn ? *static_cast<PGconn *const *>(v.data()) : nullptr;
}

// The settings as a libpq connection string, for the ping off the window thread.
QByteArray connInfo(const DbSettings &s)
{
    auto quoted = [](const QString &v) {
        QString q = v;
        q.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + q + QLatin1Char('\'');
    };
    QString info = QStringLiteral("host=%1 port=%2 dbname=%3 connect_timeout=5").arg(quoted(s.host)).arg(s.port).arg(quoted(s.database));
    if (!s.user.isEmpty())
        info += QStringLiteral(" user=") + quoted(s.user);
    if (!s.options.isEmpty())
        info += QLatin1Char(' ') + QString(s.options).replace(QLatin1Char(';'), QLatin1Char(' '));
    return info.toUtf8();
}

bool onWindowThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

ServerLink::ServerLink()
{
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &ServerLink::retry);
    m_watch = new QTimer(this);
    m_watch->setInterval(WatchMs);
    connect(m_watch, &QTimer::timeout, this, &ServerLink::watch);
}

ServerLink &ServerLink::instance()
{
    // Never destroyed: a late statement at exit finds it still there.
    static ServerLink *link = [] {
        auto *l = new ServerLink;
        if (QCoreApplication::instance() && l->thread() != QCoreApplication::instance()->thread())
            l->moveToThread(QCoreApplication::instance()->thread());
        return l;
    }();
    return *link;
}

bool ServerLink::isLost()
{
    return g_lost;
}

QString ServerLink::statusText() const
{
    if (!g_lost)
        return {};
    const int seconds = qMax(1, (m_delayMs + 999) / 1000);
    return m_tries == 0 ? ConnectionLost::text()
                        : QStringLiteral("与数据库服务器的连接已中断，%1 秒后再次连接（已试 %2 次）…").arg(seconds).arg(m_tries);
}

void ServerLink::setTransactionDepth(int delta)
{
    g_depth += delta;
}

int ServerLink::transactionDepth()
{
    return g_depth;
}

void ServerLink::markLost()
{
    if (g_lost.exchange(true))
        return;
    ServerLink *link = &instance();
    QMetaObject::invokeMethod(link, [link] { link->setLost(true); }, Qt::QueuedConnection);
}

void ServerLink::setLost(bool isNowLost)
{
    if (isNowLost) {
        if (!g_lost)
            return; // reopened meanwhile
        m_delayMs = FirstDelayMs;
        m_tries = 0;
        m_watch->stop();
        emit lost();
        emit statusChanged(statusText());
        scheduleRetry();
    } else {
        m_retry->stop();
        m_delayMs = 0;
        m_tries = 0;
        if (Database::isOpen() && g_onServer)
            m_watch->start();
        emit statusChanged(QString());
        emit restored();
    }
}

void ServerLink::scheduleRetry()
{
    m_retry->start(m_delayMs);
}

void ServerLink::retry()
{
    if (!g_lost || m_pinging || !Database::isOpen())
        return;
    // The server is asked off the window thread (an unreachable host takes
    // the whole connect time-out); con1 itself is reopened here once it answers.
    m_pinging = true;
    const QByteArray info = connInfo(Database::con1().settings());
    QPointer<ServerLink> self(this);
    QThreadPool::globalInstance()->start([info, self] {
        const bool answered = PQping(info.constData()) == PQPING_OK;
        if (self)
            QMetaObject::invokeMethod(self, [self, answered] { if (self) self->pinged(answered); }, Qt::QueuedConnection);
    });
}

void ServerLink::pinged(bool answered)
{
    m_pinging = false;
    if (!g_lost)
        return;
    if (answered && reconnectNow())
        return;
    ++m_tries;
    m_delayMs = qMin(m_delayMs * 2, LongestDelayMs);
    emit statusChanged(statusText());
    scheduleRetry();
}

void ServerLink::watch()
{
    // Between actions: a connection the server closed (a restart, a session
    // it ended) shows as readable; reading it tells libpq the connection is gone.
    if (g_lost || g_depth > 0 || !Database::isOpen() || !g_onServer)
        return;
    PGconn *conn = con1Connection();
    if (!conn || PQtransactionStatus(conn) != PQTRANS_IDLE)
        return;
    if (idleConnectionGone(conn))
        markLost();
}

bool ServerLink::idleConnectionGone(pg_conn *conn)
{
    // A server going down first says why (an error message), then closes:
    // read while there is something to read, up to the end of the connection.
    for (int i = 0; i < 4 && PQstatus(conn) != CONNECTION_BAD; ++i) {
        pollfd p{PQsocket(conn), POLLIN, 0};
        if (p.fd < 0 || ::poll(&p, 1, 0) <= 0)
            break;
        if (!PQconsumeInput(conn))
            break;
    }
    return PQstatus(conn) == CONNECTION_BAD;
}

bool ServerLink::reconnectNow()
{
    if (!Database::isOpen())
        return false;
    Database &db = Database::con1();
    if (db.engine() != DbSettings::Engine::Postgres || !g_lost)
        return true;
    if (g_depth > 0)
        return false; // never under a transaction: its statements would run outside it
    QSqlDatabase h = QSqlDatabase::database(QLatin1String(Database::ConnectionName), false);
    h.close();
    db.m_serverStatements.clear();
    if (!h.open())
        return false;
    try {
        db.m_dialect->prepareConnection(h);
    } catch (const DbError &) {
        h.close();
        return false;
    }
    connectionOpened();
    return true;
}

void ServerLink::connectionOpened()
{
    if (!Database::isOpen())
        return;
    Database &db = Database::con1();
    const bool server = db.engine() == DbSettings::Engine::Postgres;
    g_onServer = server;
    // Up from here: the statements below run on the new connection.
    const bool wasLost = g_lost.exchange(false);
    qint64 offset = 0;
    if (server) {
        QSqlQuery q(QSqlDatabase::database(QLatin1String(Database::ConnectionName), false));
        const QDateTime before = deskNow();
        if (q.exec(QStringLiteral("SELECT localtimestamp")) && q.next()) {
            const QDateTime after = deskNow();
            const QDateTime serverAt = q.value(0).toDateTime();
            if (serverAt.isValid())
                offset = before.msecsTo(serverAt) - before.msecsTo(after) / 2;
        }
    }
    g_offsetMs = offset;
    // Keys of long-settled transactions are of no more use.
    if (server) {
        try {
            db.exec(QStringLiteral("delete from T_CommitKey where Ckey_Date<:d"), {{"d", now().addDays(-CommitKeyDays)}});
        } catch (const DbError &) {
        }
    }
    if (QCoreApplication::instance()) {
        ServerLink *link = &instance();
        if (wasLost)
            QMetaObject::invokeMethod(link, [link] { link->setLost(false); }, Qt::QueuedConnection);
        else if (server && onWindowThread())
            link->m_watch->start();
    }
}

void ServerLink::connectionClosed()
{
    g_lost = false;
    g_onServer = false;
    g_offsetMs = 0;
    g_depth = 0;
    if (QCoreApplication::instance() && onWindowThread()) {
        ServerLink &link = instance();
        link.m_retry->stop();
        link.m_watch->stop();
    }
}

QString ServerLink::newCommitKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void ServerLink::recordCommitKey(const QString &key)
{
    // Only the server's answer can be lost: on the embedded file a commit
    // either returns or fails, and no key is needed.
    if (Database::con1().engine() != DbSettings::Engine::Postgres)
        return;
    Database::con1().exec(QStringLiteral("insert into T_CommitKey (Ckey_Key,Ckey_Date) values (:k,:d)"), {{"k", key}, {"d", now()}});
}

std::optional<bool> ServerLink::wasCommitted(const QString &key)
{
    if (!reconnectNow())
        return std::nullopt;
    Database &db = Database::con1();
    if (db.engine() != DbSettings::Engine::Postgres)
        return std::nullopt;
    const QString count = QStringLiteral("select count(*) from T_CommitKey where Ckey_Key=:k");
    try {
        // The key is written here now: should the lost transaction still be
        // finishing on the server, this waits on the key's unique index
        // until it has, so "not written" cannot turn into "written" later.
        recordCommitKey(key);
        return false;
    } catch (const ConnectionLost &) {
        return std::nullopt;
    } catch (const RowBusy &) {
        return std::nullopt;
    } catch (const DbError &) {
        try {
            return db.value(count, {{"k", key}}).toInt() > 0 ? std::optional<bool>(true) : std::nullopt;
        } catch (const DbError &) {
            return std::nullopt;
        }
    }
}

QDateTime ServerLink::now()
{
    return deskNow().addMSecs(g_offsetMs);
}

qint64 ServerLink::clockOffsetSeconds()
{
    return g_offsetMs / 1000;
}

QString ServerLink::clockWarning()
{
    if (!g_onServer || qAbs(clockOffsetSeconds()) <= ClockToleranceSeconds)
        return {};
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return QStringLiteral("本机时钟与数据库服务器相差超过两分钟：\n本机时间 %1\n服务器时间 %2\n"
                          "程序记录的时间一律以服务器为准；请把本机时钟校准。")
        .arg(deskNow().toString(format), now().toString(format));
}

void ServerLink::setDeskClock(std::function<QDateTime()> clock)
{
    deskClockHook() = std::move(clock);
}
