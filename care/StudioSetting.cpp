/*
 * Keeps studio-wide text values in T_Setting, one row per key. Every read and write first calls
 * takeOverDeskValuesOnce, which copies the desk's Config.ini reminder values and company name into
 * the table once, guarded by a marker row. Writes go through write, an update followed by an
 * insert when no row changed, run inside a locked transaction on T_Setting.
 */
#include "StudioSetting.h"

#include "AppConfig.h"
#include "Database.h"
#include "ReminderQueries.h"

namespace StudioSetting {

namespace {

const QString StudioNameKey = QStringLiteral("店名");
const QString TakenOverKey = QStringLiteral("已接管工作站设置");
// These must match the key names ReminderSetting reads, or taken-over values would land under keys
// nobody reads.
const char *const ReminderKeys[] = {"启用提醒", "提醒时间", "提前发送天数", "提醒内容"};

void write(Database &db, const QString &key, const QString &value)
{
    // exec returning 0 means no row had the key, so one is inserted; callers hold the T_Setting
    // lock, so two desks cannot both insert.
    if (db.exec(QStringLiteral("update T_Setting set Sett_Value=:v where Sett_Key=:k"), {{"v", value}, {"k", key}}) == 0)
        db.exec(QStringLiteral("insert into T_Setting (Sett_Key,Sett_Value) values (:k,:v)"), {{"k", key}, {"v", value}});
}

} // namespace

std::optional<QString> value(const QString &key)
{
    takeOverDeskValuesOnce();
    const auto r = Database::con1().first(QStringLiteral("select Sett_Value from T_Setting where Sett_Key=:k"),
                                          {{"k", key}});
    // A missing row gives nullopt, which is distinct from a stored empty text.
    if (!r)
        return std::nullopt;
    return r->value(0).toString();
}

void setValue(const QString &key, const QString &v)
{
    setValues({{key, v}});
}

void setValues(const QList<QPair<QString, QString>> &values)
{
    takeOverDeskValuesOnce();
    Database &db = Database::con1();
    db.lockedTransaction(QStringLiteral("T_Setting"), [&] {
        for (const auto &[key, v] : values)
            write(db, key, v);
    });
}

QString studioName()
{
    // A missing row and a blank value both read as empty.
    return value(StudioNameKey).value_or(QString()).trimmed();
}

void setStudioName(const QString &name)
{
    setValue(StudioNameKey, name.trimmed());
}

void takeOverDeskValuesOnce()
{
    Database &db = Database::con1();
    // Only the marker row's presence counts, not its value.
    auto done = [&] {
        return db.first(QStringLiteral("select Sett_Key from T_Setting where Sett_Key=:k"), {{"k", TakenOverKey}})
            .has_value();
    };
    // Checking before locking spares every later call a transaction; the check is repeated inside
    // because another desk may finish between the two.
    if (!done()) {
        db.lockedTransaction(QStringLiteral("T_Setting"), [&] {
            if (done())
                return; // another desk was first
            const IniFile ini = AppConfig::file();
            for (int k = 0; k < ReminderQueries::KindCount; ++k) {
                const QString section = ReminderQueries::caption(ReminderQueries::Kind(k));
                for (const char *key : ReminderKeys) {
                    const QString name = QString::fromUtf8(key);
                    // Only keys present in the ini are copied, so absent ones keep
                    // ReminderSetting's defaults.
                    if (ini.hasKey(section, name))
                        write(db, section + QLatin1Char('|') + name, ini.readString(section, name));
                }
            }
            const QString company = AppConfig::companyName().trimmed();
            // A blank company name writes no studio-name row, so studioName() stays empty.
            if (!company.isEmpty())
                write(db, StudioNameKey, company);
            // The marker is written in the same transaction as the copied values, so either all of
            // them land or none do.
            write(db, TakenOverKey, QStringLiteral("1"));
        });
    }
}

} // namespace StudioSetting
