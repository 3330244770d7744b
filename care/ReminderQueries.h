#pragma once

#include "SqlParams.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The statements of the seven reminder lists: which customers to contact for
// birthdays, photo-shoot and wedding anniversaries, and coming indoor and
// outdoor shoots, pick-ups and bridal make-up. Read-only; the reminder window
// shows what these return.
//
// Anniversary kinds (birthday, photo anniversary, wedding anniversary) test
// month and day without the year. A period whose from-date comes before its
// to-date in the year (10 March to 20 April) tests the month and the day as
// two separate ranges: month 3 or 4 and day 10 to 20. A period whose
// from-month or from-day is greater than its to-month or to-day (25 March to
// 5 April, 20 December to 10 January) is read as the days of the calendar
// from the from-date to the to-date, going round the end of the year where
// needed: 25 March to 5 April lists 25-31 March and 1-5 April. Today's list
// on 28 February of a year without a 29 February also lists the customers
// whose date is 29 February.
//
// Schedule kinds (indoor, outdoor, pick-up, bridal make-up) test the entry's
// start inside the period, finished entries included. Each entry is listed
// once per person with the order's card number (a couple gives two rows).
namespace ReminderQueries {

enum Kind { Birthday, PhotoAnniversary, WeddingAnniversary, Indoor, Outdoor, PickUp, BridalMakeup };
constexpr int KindCount = 7;

// Tab captions: "客户生日提醒", "拍照周年提醒", ...
QString caption(Kind kind);
// Caption of the date column: "生日", "拍摄日期", ...
QString dateCaption(Kind kind);
// The empty-result message of the kind.
QString emptyMessage(Kind kind);
bool isAnniversary(Kind kind);
// Rmdt_Action of the schedule kinds ("拍照(内景)" also for the photo anniversary).
QString action(Kind kind);
// Column captions in grid order; "订单号" of the photo anniversary is fetched
// but not shown (see hiddenColumns).
QStringList columns(Kind kind);
QStringList hiddenColumns(Kind kind);

struct Statement
{
    QString sql;
    SqlParams params;
};

// The period query of a tab ("确定").
Statement period(Kind kind, const QDate &from, const QDate &to);
// Today's list of a kind (birthdays, the two anniversaries, bridal make-up).
Statement today(Kind kind, const QDate &today);
// The people the day's list of a kind finds on `day` (the same rule as
// today()), with what a message to them needs, in this order: Psnl_ID,
// Cstm_ID, Cstm_Name, Cstm_Sex, Cstm_MobilePhone, Cstm_MobilePhone1,
// Cstm_NoSms, and the occasion (the birthday, the wedding date, the
// schedule entry's start). A schedule entry gives one row per person; a
// person with several entries that day has several rows, by person.
Statement due(Kind kind, const QDate &day);

// The number of rows a statement lists.
int count(const Statement &statement);

} // namespace ReminderQueries
