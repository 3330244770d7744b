#pragma once

#include <QString>

// A system-wide name that one program holds while it runs (the SMS platform
// holds "porvale"), and a probe that tells whether some program holds it.
//
// On this system the name is an advisory lock on a file in a per-user
// folder (LUMENTA_MUTEX_DIR when set, else a folder under the temporary
// directory). The lock goes away with the process that holds it, even when
// it crashes. The probe takes the lock only for the instant of the test and
// releases it before returning, so it never keeps the name alive.
class NamedMutex
{
public:
    explicit NamedMutex(const QString &name);
    ~NamedMutex();
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    // Takes the name; false when another process holds it already.
    bool acquire();
    void release();
    bool isHeld() const { return m_fd >= 0; }

    // True when some process holds the name.
    static bool exists(const QString &name);

    static QString directory();

private:
    static QString lockPath(const QString &name);

    QString m_name;
    int m_fd = -1;
};
