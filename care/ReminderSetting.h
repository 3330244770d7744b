#pragma once

#include <QString>
#include <QTime>

// The reminder settings of one kind: whether reminding is on, the sending
// time, how many days ahead and the message text (several lines). They are
// the studio's, kept in the database (StudioSetting) under the kind's tab
// caption ("客户生日提醒" ...), so every desk sends on the same days with the
// same texts, and switching a kind off at one desk stops it at all. The
// values a desk's Config.ini held before are taken over once.
struct ReminderSetting
{
    bool enabled = false;
    QTime time = QTime(12, 0);
    int daysAhead = 7;
    QString text;

    static ReminderSetting read(const QString &section);
    // False when the database refused the write.
    bool write(const QString &section) const;
    bool operator==(const ReminderSetting &) const = default;
};
