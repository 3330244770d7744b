#pragma once

#include <QString>
#include <QTime>

// The reminder settings of one kind, kept in Config.ini in a section named
// by the kind's tab caption ("客户生日提醒" ...): whether reminding is on,
// the sending time, how many days ahead and the message text (several lines).
struct ReminderSetting
{
    bool enabled = false;
    QTime time = QTime(12, 0);
    int daysAhead = 7;
    QString text;

    static ReminderSetting read(const QString &section);
    // False when Config.ini could not be written.
    bool write(const QString &section) const;
    bool operator==(const ReminderSetting &) const = default;
};
