#pragma once

#include <QObject>

class QTimer;

// Ends the companion program when the main program that started it has
// ended, however that happened (closed, killed, crashed) and whether or not
// a window manager could deliver a close: the main program passes its
// process id (--owner-pid), and the watch looks at it once a second and
// whenever the link to it is lost. A process id the system gave to another
// program since (the start time differs) counts as ended.
class OwnerWatch : public QObject
{
    Q_OBJECT
public:
    OwnerWatch(qint64 pid, QObject *parent = nullptr);

    void start(int intervalMs = 1000);
    // Looks now; emits ownerEnded (once) when the owner is gone.
    void check();
    bool ownerAlive() const;

    // The start time of a process as the system keeps it (0 when there is
    // no such process or it cannot be read).
    static quint64 startTimeOf(qint64 pid);

signals:
    void ownerEnded();

private:
    qint64 m_pid;
    quint64 m_startTime;
    bool m_ended = false;
    QTimer *m_timer;
};
