#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// The fixed text forms of dates, the same on every database and in every
// locale: "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss".
namespace DateText {

inline QString date(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
inline QString dateTime(const QDateTime &dt) { return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
inline QString dayStart(const QDate &d) { return date(d) + QStringLiteral(" 00:00:00"); }
inline QString dayEnd(const QDate &d) { return date(d) + QStringLiteral(" 23:59:59"); }

// Reads a date column as either engine returns it (a date-time value, or
// text in one of the fixed forms). Invalid when empty or unreadable.
QDateTime toDateTime(const QVariant &value);
inline QDate toDate(const QVariant &value) { return toDateTime(value).date(); }

// A date typed by staff: year, month and day separated by "-", "/" or ".",
// optionally followed by hours and minutes and seconds ("2012-05-23",
// "2012/5/23 10:00:00", "2012-05-23 10:00"). Invalid when it is not one.
QDateTime fromTyped(const QString &text);

} // namespace DateText
