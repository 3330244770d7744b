#pragma once

#include "SmsDevice.h"

#include <QList>
#include <QString>

// The companion program's own record of the SMS it received, kept in a file
// until the main program has stored them: a message is written here (and
// the file synced to the disk) before the modem deletes it from the SIM, so
// a reply that arrives while the main program is closed, starting or
// restarting is never lost. The parts of a long message wait here until
// all have come; then they are delivered as one message.
class ReceivedJournal
{
public:
    struct Entry
    {
        qint64 id = 0;
        SmsDevice::Incoming message;
    };
    // A message ready for the main program: one entry, or every part of a
    // long message joined in order (the key is the first part's id).
    struct Ready
    {
        qint64 key = 0;
        QString number, stamp, text;
        QList<qint64> ids;
    };

    explicit ReceivedJournal(QString path);

    // Reads what an earlier run left. False when the file exists and
    // cannot be read.
    bool load();
    // Appends the message and syncs the file; false when it could not be
    // written whole (the caller must then not let the SIM copy go).
    bool add(const SmsDevice::Incoming &message);
    // The main program stored the message with this key: it leaves the file.
    bool remove(qint64 key);
    QList<Ready> ready() const;
    const QList<Entry> &entries() const { return m_entries; }
    QString path() const { return m_path; }

private:
    bool rewrite();
    QString m_path;
    QList<Entry> m_entries;
    qint64 m_nextId = 1;
};
