#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

#include <iconv.h>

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

// Text of the studio's older Windows workstations: GBK (read as GB18030,
// which contains it).
QString fromGbk(const QByteArray &bytes)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1))
        return QString::fromLatin1(bytes);
    QByteArray in = bytes, out(bytes.size() * 2 + 16, '\0');
    char *src = in.data(), *dst = out.data();
    size_t left = size_t(in.size()), room = size_t(out.size());
    while (left > 0) {
        if (iconv(cd, &src, &left, &dst, &room) != size_t(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            room = size_t(out.size() - used);
            continue;
        }
        // A byte that is no GBK: kept as a replacement character.
        ++src, --left;
        const char mark[] = "\xEF\xBF\xBD";
        if (room < 3)
            break;
        memcpy(dst, mark, 3);
        dst += 3, room -= 3;
    }
    iconv_close(cd);
    out.truncate(dst - out.data());
    return QString::fromUtf8(out);
}

QString decoded(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? fromGbk(bytes) : text;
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

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QStringList IniFile::readLines() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = decoded(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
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

    QStringList lines = readLines();
    int sectionStart = -1;   // line of the section header
    int lastInSection = -1;  // last non-blank line inside the section
    int keyLine = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        if (isSectionLine(lines[i], &name)) {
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
        if (!lines[i].trimmed().isEmpty())
            lastInSection = i;
        QString k, v;
        if (keyLine < 0 && splitKeyLine(lines[i], &k, &v) && same(k, key))
            keyLine = i;
    }
    const QString entry = key + QLatin1Char('=') + stored;
    if (keyLine >= 0) {
        lines[keyLine] = entry;
    } else if (sectionStart >= 0) {
        lines.insert(lastInSection + 1, entry);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    }

    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) {
        m_lastError = f.errorString();
        return false;
    }
    QByteArray out;
    for (const QString &line : lines)
        out += line.toUtf8() + "\r\n";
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

