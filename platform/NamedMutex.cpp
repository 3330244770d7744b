/*
 * Holds a name as an exclusive, non-blocking flock on a file in a per-user directory. acquire
 * keeps the locked descriptor in m_fd until release or the destructor unlocks and closes it.
 * exists opens its own descriptor and tries the lock. flock locks belong to each open of the file,
 * so exists reports the name as taken even while this same process holds it.
 */
#include "NamedMutex.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int openLockFile(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    int fd;
    do {
        // O_CLOEXEC keeps child processes from inheriting the descriptor, and with it the lock.
        fd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool tryLock(int fd)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc < 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

NamedMutex::NamedMutex(const QString &name) : m_name(name) {}

NamedMutex::~NamedMutex()
{
    release();
}

QString NamedMutex::directory()
{
    const QString configured = qEnvironmentVariable("LUMENTA_MUTEX_DIR");
    if (!configured.isEmpty())
        return configured;
    return QDir::tempPath() + QStringLiteral("/lumenta-names-%1").arg(::getuid());
}

QString NamedMutex::lockPath(const QString &name)
{
    const QString dir = directory();
    QDir().mkpath(dir);
    // Owner-only permissions are set again on every call, also for a directory made earlier.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

bool NamedMutex::acquire()
{
    if (m_fd >= 0)
        return true;
    const int fd = openLockFile(lockPath(m_name));
    if (fd < 0)
        return false;
    // Closing the descriptor here means a failed attempt leaves nothing open.
    if (!tryLock(fd)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void NamedMutex::release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

bool NamedMutex::exists(const QString &name)
{
    const int fd = openLockFile(lockPath(name));
    if (fd < 0)
        return false;
    const bool free = tryLock(fd);
    if (free)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return !free;
}
