#pragma once

#include <QList>
#include <QtGlobal>

// The seeding's small deterministic generator, so seeded studios are the
// same on every machine and with every standard library.
class SeedSequence
{
public:
    explicit SeedSequence(quint64 seed) : m_state(seed) {}
    quint32 next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(m_state >> 33);
    }
    // 0 .. n-1 (0 when n is not positive).
    int below(int n) { return n <= 0 ? 0 : int(next() % quint32(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template<typename T>
    const T &pick(const QList<T> &list) { return list.at(below(int(list.size()))); }

private:
    quint64 m_state;
};
