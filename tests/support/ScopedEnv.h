#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets (or, with no value, removes) one environment variable for the rest of
// a scope and puts back what it was when the scope ends, also when a test
// fails half-way: the next test starts with the environment it had.
class ScopedEnv
{
public:
    explicit ScopedEnv(const char *name) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_saved(qgetenv(name))
    {
        qunsetenv(name);
    }
    ScopedEnv(const char *name, const QByteArray &value) : ScopedEnv(name) { qputenv(name, value); }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    void set(const QByteArray &value) { qputenv(m_name, value); }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_saved;
};
