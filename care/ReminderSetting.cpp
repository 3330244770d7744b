#include "ReminderSetting.h"

#include "AppConfig.h"

namespace {
const QString keyEnabled = QStringLiteral("启用提醒");
const QString keyTime = QStringLiteral("提醒时间");
const QString keyDays = QStringLiteral("提前发送天数");
const QString keyText = QStringLiteral("提醒内容");
} // namespace

ReminderSetting ReminderSetting::read(const QString &section)
{
    const IniFile ini = AppConfig::file();
    ReminderSetting s;
    s.enabled = ini.readBool(section, keyEnabled, false);
    const QTime t = QTime::fromString(ini.readString(section, keyTime, QStringLiteral("12:00")).trimmed(), QStringLiteral("H:mm"));
    s.time = t.isValid() ? t : QTime(12, 0);
    s.daysAhead = ini.readInteger(section, keyDays, 7);
    s.text = ini.readString(section, keyText);
    return s;
}

bool ReminderSetting::write(const QString &section) const
{
    IniFile ini = AppConfig::file();
    bool ok = ini.writeBool(section, keyEnabled, enabled);
    ok = ini.writeString(section, keyTime, time.toString(QStringLiteral("HH:mm"))) && ok;
    ok = ini.writeInteger(section, keyDays, daysAhead) && ok;
    ok = ini.writeString(section, keyText, text) && ok;
    return ok;
}
