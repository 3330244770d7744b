/*
 * Reads and writes Config.ini through IniFile, opening a new IniFile on every call, so each read
 * sees the file as it is at that moment. The file sits in the executable's folder unless
 * setDirectory has pointed elsewhere. Every write passes its result through reported, which shows
 * an error naming the file and IniFile's last error before returning that result. dbSettings turns
 * the [Database] section into DbSettings, choosing the engine by whether the driver key exists and
 * what it holds.
 */
#include "AppConfig.h"

#include "DbError.h"
#include "UiServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

QString &overrideDir()
{
    // A function-local static, built on first use; empty means no override is set.
    static QString dir;
    return dir;
}

} // namespace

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

namespace {

// A setting that could not be kept is said, never passed over.
bool reported(IniFile &ini, bool written)
{
    // Shown with no parent window, so it can be raised from code that has no widget at hand.
    if (!written)
        UiServices::instance().error(nullptr,
                                     QStringLiteral("无法保存设置到 %1：%2").arg(QDir::toNativeSeparators(ini.path()), ini.lastError()),
                                     QStringLiteral("错误"));
    return written;
}

} // namespace

bool AppConfig::writeString(const QString &section, const QString &key, const QString &value)
{
    IniFile ini = file();
    return reported(ini, ini.writeString(section, key, value));
}

bool AppConfig::writeInteger(const QString &section, const QString &key, int value)
{
    IniFile ini = file();
    return reported(ini, ini.writeInteger(section, key, value));
}

bool AppConfig::writeBool(const QString &section, const QString &key, bool value)
{
    IniFile ini = file();
    return reported(ini, ini.writeBool(section, key, value));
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
    // Only a missing driver means the embedded file: a misspelt one must not
    // quietly open an empty local database.
    s.localFolder = ini.readString(section, QStringLiteral("localfolder"));
    // Only a missing key takes this path: "driver =" with an empty value is present, matches
    // neither name below and throws.
    if (!ini.hasKey(section, QStringLiteral("driver"))) {
        s.engine = DbSettings::Engine::Sqlite;
        s.database = ini.readString(section, QStringLiteral("file"), QString::fromLatin1(DbSettings::DefaultFileName));
        return s;
    }
    const QString written = ini.readString(section, QStringLiteral("driver"));
    // Trimmed and upper-cased, so " qpsql " or "PostgreSQL" both select the server.
    const QString driver = written.trimmed().toUpper();
    if (driver == QLatin1String("QPSQL") || driver == QLatin1String("POSTGRESQL")) {
        s.engine = DbSettings::Engine::Postgres;
        // Absent host or port keys keep DbSettings' own defaults.
        s.host = ini.readString(section, QStringLiteral("host"), s.host);
        s.port = ini.readInteger(section, QStringLiteral("port"), s.port);
        s.database = ini.readString(section, QStringLiteral("name"), QStringLiteral("lumenta"));
        // No password is read here; the server connection gets it elsewhere.
        s.user = ini.readString(section, QStringLiteral("user"));
    } else if (driver == QLatin1String("QSQLITE") || driver == QLatin1String("SQLITE")) {
        s.engine = DbSettings::Engine::Sqlite;
        s.database = ini.readString(section, QStringLiteral("file"), QString::fromLatin1(DbSettings::DefaultFileName));
    } else {
        // The message quotes the value as written, before trimming and case folding, so the user
        // sees exactly what is in the file.
        throw DbError(QStringLiteral("%1 中 [Database] 的设置 driver=%2 无法识别：应为 QSQLITE（本机数据库文件）或 QPSQL（PostgreSQL 服务器）。")
                          .arg(QDir::toNativeSeparators(ini.path()), written));
    }
    return s;
}
