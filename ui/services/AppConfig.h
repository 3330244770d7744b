#pragma once

#include "DbSettings.h"

#include <QString>
#include <QStringList>

// A Windows-style INI file (sections in square brackets, one key=value pair a
// line) kept as UTF-8 text. Section and key names compare without regard to
// letter case, as the studio's older tools expect. Every read opens the file
// anew; every write rewrites it whole (through a temporary file), keeping the
// other sections, keys and comments as they were. A missing file or key reads
// as the default; the file is created only by the first write.
class IniFile
{
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // "1"/"0" as the old profile functions wrote them; any non-zero integer is true.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    bool hasKey(const QString &section, const QString &key) const;
    QStringList sections() const;

    // False when the file could not be written.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);

private:
    QStringList readLines() const;

    QString m_path;
};

// Config.ini beside the executable: the program's configuration.
//
//   [skin]        number (style 0..9, default 0), compony (the studio's name)
//   [NoteSendNET] model ("内网"/"外网"), address, username, password
//   [NoteSend]    comm, Bits, Center
//   [Database]    driver (QSQLITE default, QPSQL), file (default qorimdata.db in
//                 the current directory), host, port, name, user. A server
//                 password is never kept here: libpq reads ~/.pgpass or PGPASSWORD.
//   one section per reminder kind (启用提醒, 提醒时间, 提前发送天数, 提醒内容)
namespace AppConfig {

// The folder that holds Config.ini: the executable's folder unless a test
// points it elsewhere (an empty text restores the executable's folder).
QString directory();
void setDirectory(const QString &dir);
QString filePath();
IniFile file();

QString readString(const QString &section, const QString &key, const QString &defaultValue = {});
int readInteger(const QString &section, const QString &key, int defaultValue);
bool readBool(const QString &section, const QString &key, bool defaultValue);
bool writeString(const QString &section, const QString &key, const QString &value);
bool writeInteger(const QString &section, const QString &key, int value);
bool writeBool(const QString &section, const QString &key, bool value);

// Named values the shell reads.
int styleNumber();                 // [skin] number, default 0
QString companyName();             // [skin] compony, default empty
QString smsRouteModeAtStartup();   // [NoteSendNET] model, default "内网"

// Where the studio's database is, from [Database].
DbSettings dbSettings();

} // namespace AppConfig
