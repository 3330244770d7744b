#include "IniFile.h"

#include "Gbk.h"

#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// A quoted value may carry line breaks, written as \n (with \r, \" and \\).
QString unescaped(const QString &v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v.at(i);
        if (c != QLatin1Char('\\') || i + 1 == v.size()) {
            out += c;
            continue;
        }
        const QChar n = v.at(++i);
        if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (n == QLatin1Char('"') || n == QLatin1Char('\\'))
            out += n;
        else
            out += c, out += n; // not an escape: kept as written
    }
    return out;
}

QString trimmedValue(QString v)
{
    v = v.trimmed();
    // The profile functions drop one pair of surrounding double quotes.
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = unescaped(v.mid(1, v.size() - 2));
    return v;
}

// A value as it is written: as it stands unless it holds a line break or
// would lose something to trimming or quote-dropping; then quoted, escaped.
QString storedValue(const QString &value)
{
    const bool plain = !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'))
                    && value.trimmed() == value && !value.startsWith(QLatin1Char('"'));
    if (plain)
        return value;
    QString v = value;
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

bool isSectionLine(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    if (name)
        *name = t.mid(1, close - 1).trimmed();
    return true;
}

// Key and value of a "key=value" line; false for comments and other lines.
bool splitKeyLine(const QString &line, QString *key, QString *value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return false;
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    *value = t.mid(eq + 1);
    return true;
}

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// One line of the file as read: its text, and the bytes it came from. A
// file added to by hand may mix a new workstation's UTF-8 lines with an old
// one's GBK lines, so each line is decoded on its own: as UTF-8 when it is
// valid UTF-8, as GBK otherwise. A line that is neither (`clean` false) is
// written back as the very bytes read, never as the text guessed from them.
struct IniFile::Line
{
    QString text;
    QByteArray raw;
    bool clean = true;
};

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QList<IniFile::Line> IniFile::readFileLines() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Line breaks are the same bytes in UTF-8 and GBK (no GBK character
    // holds a byte below 0x40 after its first).
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    QList<QByteArray> raws = bytes.split('\n');
    if (!raws.isEmpty() && raws.last().isEmpty())
        raws.removeLast();
    QList<Line> lines;
    lines.reserve(raws.size());
    for (const QByteArray &raw : std::as_const(raws)) {
        Line line;
        line.raw = raw;
        QStringDecoder utf8(QStringDecoder::Utf8);
        line.text = utf8(raw);
        if (utf8.hasError())
            line.text = fromGbk(raw, &line.clean);
        lines << line;
    }
    return lines;
}

QStringList IniFile::readLines() const
{
    QStringList out;
    for (const Line &line : readFileLines())
        out << line.text;
    return out;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    bool inSection = false;
    for (const QString &line : readLines()) {
        QString name;
        if (isSectionLine(line, &name)) {
            inSection = same(name, section);
            continue;
        }
        QString k, v;
        if (inSection && splitKeyLine(line, &k, &v) && same(k, key))
            return trimmedValue(v);
    }
    return defaultValue;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    const QString marker = QStringLiteral("\x01missing\x01");
    return readString(section, key, marker) != marker;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    const int v = readString(section, key).toInt(&ok);
    return ok ? v : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const QString &line : readLines()) {
        QString name;
        if (isSectionLine(line, &name))
            out << name;
    }
    return out;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    m_lastError.clear();
    // Two programs writing at once each change their own key: the file is
    // read, changed and replaced under a lock, and replaced whole (a reader
    // sees the old file or the new one, never half of one).
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000)) {
        m_lastError = lock.error() == QLockFile::LockFailedError ? QStringLiteral("文件被另一程序锁定")
                                                                 : QStringLiteral("无法在该文件夹中建立锁文件");
        return false;
    }
    const QString stored = storedValue(value);

    QList<Line> lines = readFileLines();
    int sectionStart = -1;   // line of the section header
    int lastInSection = -1;  // last non-blank line inside the section
    int keyLine = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        if (isSectionLine(lines[i].text, &name)) {
            if (sectionStart >= 0)
                break;
            if (same(name, section)) {
                sectionStart = i;
                lastInSection = i;
            }
            continue;
        }
        if (sectionStart < 0)
            continue;
        if (!lines[i].text.trimmed().isEmpty())
            lastInSection = i;
        QString k, v;
        if (keyLine < 0 && splitKeyLine(lines[i].text, &k, &v) && same(k, key))
            keyLine = i;
    }
    const Line entry{key + QLatin1Char('=') + stored, {}, true};
    if (keyLine >= 0) {
        QString k, v;
        splitKeyLine(lines[keyLine].text, &k, &v);
        // A line not decoded cleanly keeps its bytes when the value written
        // is the one read from it (a settings page saving every field).
        if (lines[keyLine].clean || trimmedValue(v) != value)
            lines[keyLine] = entry;
    } else if (sectionStart >= 0) {
        lines.insert(lastInSection + 1, entry);
    } else {
        if (!lines.isEmpty() && !lines.last().text.trimmed().isEmpty())
            lines << Line{};
        lines << Line{QLatin1Char('[') + section + QLatin1Char(']'), {}, true} << entry;
    }

    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) {
        m_lastError = f.errorString();
        return false;
    }
    QByteArray out;
    for (const Line &line : std::as_const(lines))
        out += (line.clean ? line.text.toUtf8() : line.raw) + "\r\n";
    if (f.write(out) != out.size() || !f.commit()) {
        m_lastError = f.errorString();
        return false;
    }
    return true;
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
