#pragma once

#include "DbSettings.h"
#include "IniFile.h"

#include <QString>
#include <QStringList>


// Config.ini beside the executable: the program's configuration.
//
//   [skin]        number (style 0..9, default 0), compony (the studio's name)
//   [NoteSendNET] model ("内网"/"外网"), address, username, password
//   [NoteSend]    comm, Bits, Center
//   [Database]    driver (QSQLITE or QPSQL; only a missing key means the
//                 embedded file), file (default qorimdata.db in the current
//                 directory), host, port, name, user. A server password is
//                 never kept here: libpq reads ~/.pgpass or PGPASSWORD.
//                 localfolder: a folder that is a disk of this machine though
//                 its file system looks like a share (the embedded file is
//                 refused on network file systems, FUSE ones included).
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
// Writes report a failure (read-only folder, say) to the user themselves,
// naming the file, and return false.
bool writeString(const QString &section, const QString &key, const QString &value);
bool writeInteger(const QString &section, const QString &key, int value);
bool writeBool(const QString &section, const QString &key, bool value);

// Named values the shell reads.
int styleNumber();                 // [skin] number, default 0
QString companyName();             // [skin] compony, default empty
QString smsRouteModeAtStartup();   // [NoteSendNET] model, default "内网"

// Where the studio's database is, from [Database]. Throws DbError naming the
// setting when driver holds anything but QSQLITE or QPSQL.
DbSettings dbSettings();

} // namespace AppConfig
