#pragma once

#include "DbError.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;
struct pg_conn;

// con1's connection to the shared server was lost (a server restart, a
// dropped network, a session the server ended). The action that was running
// did not complete; the desk reconnects by itself (ServerLink) and the next
// action works once the server answers again. When the connection broke
// after the COMMIT was sent, whether the transaction was written is unknown:
// `commitUnknown()` is true and the caller looks its commit key up
// (ServerLink::wasCommitted) instead of running it again.
class ConnectionLost : public DbError
{
public:
    explicit ConnectionLost(bool commitUnknown = false, const QString &statement = {})
        : DbError(text(), statement), m_commitUnknown(commitUnknown)
    {
    }
    bool commitUnknown() const { return m_commitUnknown; }
    static QString text() { return QStringLiteral("与数据库服务器的连接已中断，正在重新连接…"); }

private:
    bool m_commitUnknown;
};

// Another desk held the row longer than the server waits for a lock
// (lock_timeout): nothing was written, the user tries again.
class RowBusy : public Refusal
{
public:
    explicit RowBusy(const QString &statement = {})
        : Refusal(text(), QStringLiteral("提示"))
    {
        Q_UNUSED(statement);
    }
    static QString text() { return QStringLiteral("该记录正被其他工作站使用，请稍后再试"); }
};

// The state of con1's link to the shared server, on the window thread.
//
// A statement that finds the connection gone throws ConnectionLost and marks
// the link lost; from then on the link tries the server in the background
// (a ping off the window thread, a growing delay between tries) and reopens
// con1 as soon as the server answers; the next action reopens it at once if
// it is still down. Between actions the link also looks whether the server
// closed the idle connection (as connection pools test a connection before
// handing it out), so a desk left alone over a restart does not fail its
// next save. Everything that runs by itself listens to `restored()`.
//
// It also holds the server's clock: on the shared server every recorded time
// is the server's (now()), whatever the desk's own clock says.
class ServerLink : public QObject
{
    Q_OBJECT
public:
    static ServerLink &instance();

    // con1 is on the server and its connection is known to be gone.
    static bool isLost();
    // What the status bar shows while the link is lost; empty otherwise.
    QString statusText() const;

    // Reopens con1's connection now when it is lost (outside a transaction);
    // true when the connection is usable. Tests and the lookups after a lost
    // commit call it.
    static bool reconnectNow();

    // Commit keys: a transaction whose outcome must be known even when the
    // answer to its COMMIT is lost records a key the desk made before
    // sending it (recordCommitKey, inside the transaction); afterwards
    // wasCommitted tells whether it was written: nullopt while the server
    // cannot be asked.
    static QString newCommitKey();
    static void recordCommitKey(const QString &key);
    static std::optional<bool> wasCommitted(const QString &key);

    // Now by the database's clock: the server's on the shared server (the
    // desk's clock corrected by the difference measured when the connection
    // opened), the desk's own on the embedded file.
    static QDateTime now();
    // Server clock minus desk clock, in seconds (0 on the embedded file).
    static qint64 clockOffsetSeconds();
    // The warning shown at login when the desk's clock is more than two
    // minutes off the server's, naming both times; empty otherwise.
    static QString clockWarning();
    // The desk's own clock (tests set one that is off the server's).
    static void setDeskClock(std::function<QDateTime()> clock);

    // Called by the data layer (not by windows).
    static void markLost();
    // An idle connection the server closed (a restart, a session it ended):
    // whatever the server sent last is read, which tells libpq the connection is gone.
    static bool idleConnectionGone(pg_conn *conn);
    static void connectionOpened(); // con1 (re)opened: clock measured, link up
    static void connectionClosed();
    static void setTransactionDepth(int delta);
    static int transactionDepth();

signals:
    void lost();
    void restored();
    void statusChanged(const QString &text);

private:
    ServerLink();
    void scheduleRetry();
    void retry();
    void pinged(bool answered);
    void watch();
    void setLost(bool isNowLost);

    QTimer *m_retry = nullptr;
    QTimer *m_watch = nullptr;
    int m_delayMs = 0;
    int m_tries = 0;
    bool m_pinging = false;
};
