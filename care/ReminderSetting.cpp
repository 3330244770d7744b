/*
 * Reads and writes one reminder kind's four values as studio settings rows keyed "section|name".
 * read first lets StudioSetting take over the desk's old values, then fetches the four rows in one
 * query, strips the section prefix and falls back to defaults for missing or unreadable values.
 * write hands all four values to StudioSetting::setValues in one transaction and turns a DbError
 * into false.
 */
#include "ReminderSetting.h"

#include "Database.h"
#include "DbError.h"
#include "StudioSetting.h"

#include <QHash>
#include <QSqlRecord>

namespace {
const QString keyEnabled = QStringLiteral("启用提醒");
const QString keyTime = QStringLiteral("提醒时间");
const QString keyDays = QStringLiteral("提前发送天数");
const QString keyText = QStringLiteral("提醒内容");

QString key(const QString &section, const QString &name)
{
    // StudioSetting's takeover writes keys of the same shape, so both must join with '|'.
    return section + QLatin1Char('|') + name;
}
} // namespace

ReminderSetting ReminderSetting::read(const QString &section)
{
    StudioSetting::takeOverDeskValuesOnce();
    QHash<QString, QString> values;
    // mid(section.size() + 1) strips the section and its bar, leaving the bare key name that the
    // lookups below use.
    for (const QSqlRecord &r : Database::con1().records(
             QStringLiteral("select Sett_Key,Sett_Value from T_Setting where Sett_Key in (:a,:b,:c,:d)"),
             {{"a", key(section, keyEnabled)}, {"b", key(section, keyTime)}, {"c", key(section, keyDays)},
              {"d", key(section, keyText)}}))
        values.insert(r.value(0).toString().mid(section.size() + 1), r.value(1).toString());
    ReminderSetting s;
    const QString on = values.value(keyEnabled).trimmed();
    // Only "1" or "true" in any letter case count as on; a missing row or any other text leaves
    // the kind off.
    s.enabled = on == QLatin1String("1") || on.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // "H:mm" parses both "9:05" and "09:05", so the "HH:mm" that write stores reads back; any
    // unparsable text falls back to 12:00.
    const QTime t = QTime::fromString(values.value(keyTime, QStringLiteral("12:00")).trimmed(), QStringLiteral("H:mm"));
    s.time = t.isValid() ? t : QTime(12, 0);
    bool ok = false;
    const int days = values.value(keyDays).trimmed().toInt(&ok);
    // A missing or non-numeric value gives 7; no range is enforced here.
    s.daysAhead = ok ? days : 7;
    s.text = values.value(keyText);
    return s;
}

bool ReminderSetting::write(const QString &section) const
{
    try {
        StudioSetting::setValues({{key(section, keyEnabled), enabled ? QStringLiteral("1") : QStringLiteral("0")},
                                  {key(section, keyTime), time.toString(QStringLiteral("HH:mm"))},
                                  {key(section, keyDays), QString::number(daysAhead)},
                                  {key(section, keyText), text}});
    } catch (const DbError &) {
        return false;
    }
    return true;
}
