#include "AppConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

QString trimmedValue(QString v)
{
    v = v.trimmed();
    // The profile functions drop one pair of surrounding double quotes.
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    return v;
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

QString &overrideDir()
{
    static QString dir;
    return dir;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QStringList IniFile::readLines() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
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
    // One line per value: a line break inside the value would end it early.
    QString stored = value;
    stored.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));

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
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray out;
    for (const QString &line : lines)
        out += line.toUtf8() + "\r\n";
    if (f.write(out) != out.size())
        return false;
    return f.commit();
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString AppConfig::directory()
{
    if (!overrideDir().isEmpty())
        return overrideDir();
    return QCoreApplication::applicationDirPath();
}

void AppConfig::setDirectory(const QString &dir)
{
    overrideDir() = dir;
}

QString AppConfig::filePath()
{
    return QDir(directory()).filePath(QStringLiteral("Config.ini"));
}

IniFile AppConfig::file()
{
    return IniFile(filePath());
}

QString AppConfig::readString(const QString &section, const QString &key, const QString &defaultValue)
{
    return file().readString(section, key, defaultValue);
}

int AppConfig::readInteger(const QString &section, const QString &key, int defaultValue)
{
    return file().readInteger(section, key, defaultValue);
}

bool AppConfig::readBool(const QString &section, const QString &key, bool defaultValue)
{
    return file().readBool(section, key, defaultValue);
}

bool AppConfig::writeString(const QString &section, const QString &key, const QString &value)
{
    return file().writeString(section, key, value);
}

bool AppConfig::writeInteger(const QString &section, const QString &key, int value)
{
    return file().writeInteger(section, key, value);
}

bool AppConfig::writeBool(const QString &section, const QString &key, bool value)
{
    return file().writeBool(section, key, value);
}

int AppConfig::styleNumber()
{
    return readInteger(QStringLiteral("skin"), QStringLiteral("number"), 0);
}

QString AppConfig::companyName()
{
    return readString(QStringLiteral("skin"), QStringLiteral("compony"));
}

QString AppConfig::smsRouteModeAtStartup()
{
    return readString(QStringLiteral("NoteSendNET"), QStringLiteral("model"), QStringLiteral("内网"));
}

DbSettings AppConfig::dbSettings()
{
    const IniFile ini = file();
    const QString section = QStringLiteral("Database");
    DbSettings s;
    const QString driver = ini.readString(section, QStringLiteral("driver"), QStringLiteral("QSQLITE")).toUpper();
    if (driver == QLatin1String("QPSQL") || driver == QLatin1String("POSTGRESQL")) {
        s.engine = DbSettings::Engine::Postgres;
        s.host = ini.readString(section, QStringLiteral("host"), s.host);
        s.port = ini.readInteger(section, QStringLiteral("port"), s.port);
        s.database = ini.readString(section, QStringLiteral("name"), QStringLiteral("lumenta"));
        s.user = ini.readString(section, QStringLiteral("user"));
    } else {
        s.engine = DbSettings::Engine::Sqlite;
        s.database = ini.readString(section, QStringLiteral("file"), QString::fromLatin1(DbSettings::DefaultFileName));
    }
    return s;
}
