#pragma once

#include "ReminderQueries.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

// The text of an automatic reminder: the kind's 提醒内容 with placeholders in
// braces filled for the person ("{姓名}，祝您{日期}生日快乐！——{店名}").
// Full-width braces (｛姓名｝) are read as the same. A brace that opens no
// known placeholder, or one the kind does not offer ({时间} of a birthday),
// makes the whole text unusable: it is shown as an error in the settings
// and never sent as it stands.
namespace ReminderText {

struct Placeholder
{
    QString name;    // without braces: "姓名"
    QString meaning; // what it stands for, as the settings dialog explains it
};

// The placeholders a kind offers, in the order the dialog lists them.
QList<Placeholder> placeholders(ReminderQueries::Kind kind);

// Why the text cannot be sent for the kind; empty when it can. An empty
// text (blank after trimming) is its own reason.
QString problem(const QString &text, ReminderQueries::Kind kind);

// What a message to one person is made of.
struct Values
{
    QString name;
    QString sex;    // "男" or "女" gives {称呼} 先生 or 女士
    QDate date;     // the occasion's day this year (the appointment's day)
    QTime time;     // the appointment's start; not used by the anniversaries
    QString studio; // the studio's name ([skin] compony of Config.ini)
};

// The text with every placeholder filled. Call it only for a text without a
// problem(); an unknown placeholder is left as it stands.
QString fill(const QString &text, const Values &values);

// Whether the text names the studio ({店名}, also in full-width braces).
bool usesStudioName(const QString &text);

// The date as a message shows it: "3月15日".
QString dayText(const QDate &date);

} // namespace ReminderText

// The number an SMS can go to: a mainland mobile number of 11 digits that
// starts with 1, written with or without spaces, dashes and the country code
// (+86, 0086, 86). Empty when the text is no such number.
namespace MobileNumber {
QString normalized(const QString &text);
}
