/*
 * Keeps received SMS in a file of one JSON object per line. add() appends an entry and syncs it
 * before it returns. load() rebuilds the list and the next id from what an earlier run left.
 * ready() groups the entries into whole messages. remove() drops the entries of one delivered
 * message and rewrites the whole file through a synced temporary copy. The in-memory list mirrors
 * the file after every successful call.
 */
#include "ReceivedJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One entry as a single compact JSON object ending in a newline. Compact output has no line breaks
// of its own, because those in the text are escaped, so load() can read the file line by line.
QByteArray line(const ReceivedJournal::Entry &e)
{
    const QJsonObject o{{"id", e.id},
                        {"number", e.message.number},
                        {"stamp", e.message.stamp},
                        {"text", e.message.text},
                        {"ref", e.message.reference},
                        {"count", e.message.count},
                        {"part", e.message.part}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// Writes and syncs; the data is on the disk when this returns true.
bool writeSynced(QFile &f, const QByteArray &bytes)
{
    // flush() only hands Qt's buffer to the system; fsync() is what puts it on the disk. A short
    // write counts as a failure.
    if (f.write(bytes) != bytes.size() || !f.flush())
        return false;
    return ::fsync(f.handle()) == 0;
}

} // namespace

ReceivedJournal::ReceivedJournal(QString path) : m_path(std::move(path)) {}

bool ReceivedJournal::load()
{
    m_entries.clear();
    QFile f(m_path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    while (!f.atEnd()) {
        const QByteArray l = f.readLine().trimmed();
        if (l.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(l).object();
        if (o.isEmpty())
            continue; // a line cut short when the machine went down: never synced, never deleted
        Entry e;
        e.id = o.value("id").toInteger();
        e.message.number = o.value("number").toString();
        e.message.stamp = o.value("stamp").toString();
        e.message.text = o.value("text").toString();
        e.message.reference = o.value("ref").toInt();
        // A missing or zero count or part reads as 1, so an entry without a concatenation header
        // is a whole message.
        e.message.count = qMax(1, o.value("count").toInt(1));
        e.message.part = qMax(1, o.value("part").toInt(1));
        m_entries << e;
        // The next id follows the largest id read, so a new entry never repeats an id still in the
        // file.
        m_nextId = qMax(m_nextId, e.id + 1);
    }
    return true;
}

bool ReceivedJournal::add(const SmsDevice::Incoming &message)
{
    Entry e{m_nextId, message};
    // Creates the file's directory when it is missing, since opening for append creates only the
    // file.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    if (!writeSynced(f, line(e)))
        return false;
    // The id is used up and the entry joins the list only once its line is on the disk. On failure
    // the list and the next id stay as they were.
    ++m_nextId;
    m_entries << e;
    return true;
}

bool ReceivedJournal::rewrite()
{
    // A new file beside the old one, synced, then put in its place.
    const QString temp = m_path + QStringLiteral(".new");
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray all;
    for (const Entry &e : std::as_const(m_entries))
        all += line(e);
    if (!writeSynced(f, all))
        return false;
    f.close();
    // rename() replaces the old file in one step, so the journal holds either the old or the new
    // contents, never a mix.
    return ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_path).constData()) == 0;
}

bool ReceivedJournal::remove(qint64 key)
{
    // Only a whole message can be removed. A key that ready() does not list, because it is unknown
    // or parts are still missing, returns false and leaves the file untouched.
    QList<qint64> ids;
    for (const Ready &r : ready())
        if (r.key == key)
            ids = r.ids;
    if (ids.isEmpty())
        return false;
    // Walks backwards, so removing an entry does not shift the ones still to be checked.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i)
        if (ids.contains(m_entries.at(i).id))
            m_entries.removeAt(i);
    return rewrite();
}

QList<ReceivedJournal::Ready> ReceivedJournal::ready() const
{
    QList<Ready> out;
    // Parts by sender, reference and count.
    QMap<std::tuple<QString, int, int>, QMap<int, Entry>> parts;
    for (const Entry &e : m_entries) {
        if (e.message.count <= 1) {
            out << Ready{e.id, e.message.number, e.message.stamp, e.message.text, {e.id}};
            continue;
        }
        // Within a group, parts are keyed by part number, so a second entry with the same number
        // takes the place of the first in the join.
        parts[{e.message.number, e.message.reference, e.message.count}].insert(e.message.part, e);
    }
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        const int count = std::get<2>(it.key());
        if (it->size() < count)
            continue; // still waiting for a part
        Ready r;
        r.number = std::get<0>(it.key());
        for (int n = 1; n <= count; ++n) {
            // A group can hold as many entries as its count and still not be whole. With count 3
            // and parts 1, 2 and 4, part 3 is missing here, so the key is reset to 0 to skip the
            // group.
            if (!it->contains(n)) {
                r.key = 0;
                break;
            }
            const Entry e = it->value(n);
            if (n == 1) {
                r.key = e.id;
                r.stamp = e.message.stamp;
            }
            r.text += e.message.text;
            r.ids << e.id;
        }
        if (r.key == 0)
            continue; // numbers that do not run 1..count: not whole
        out << r;
    }
    // Keys are entry ids, so whole messages come out in the order their first part was written.
    std::sort(out.begin(), out.end(), [](const Ready &a, const Ready &b) { return a.key < b.key; });
    return out;
}
