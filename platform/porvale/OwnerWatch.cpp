#include "OwnerWatch.h"

#include <QFile>
#include <QTimer>

#include <cerrno>
#include <signal.h>

OwnerWatch::OwnerWatch(qint64 pid, QObject *parent) : QObject(parent), m_pid(pid), m_startTime(startTimeOf(pid))
{
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &OwnerWatch::check);
}

void OwnerWatch::start(int intervalMs)
{
    m_timer->start(intervalMs);
    check();
}

quint64 OwnerWatch::startTimeOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // After the command name in parentheses: state is field 3, start time field 22.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.value(0) == "Z")
        return 0; // ended, waiting for its parent to collect it
    return fields.value(19).toULongLong();
}

bool OwnerWatch::ownerAlive() const
{
    if (m_pid <= 0)
        return true; // nobody to watch
    if (::kill(pid_t(m_pid), 0) != 0 && errno == ESRCH)
        return false;
    const quint64 now = startTimeOf(m_pid); // 0 for a process that ended and was not collected yet
    if (m_startTime != 0)
        return now == m_startTime;
    // Without /proc only the signal probe can tell.
    return !QFile::exists(QStringLiteral("/proc/self")) || now != 0;
}

void OwnerWatch::check()
{
    if (m_ended || ownerAlive())
        return;
    m_ended = true;
    m_timer->stop();
    emit ownerEnded();
}
