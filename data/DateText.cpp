/*
 * Turns stored date values and staff-typed text into QDateTime. toDateTime takes a native date or
 * date-time value, or text in the fixed forms of DateText.h; fromTyped takes the looser forms
 * staff type. Neither throws: input that cannot be read gives an invalid QDateTime.
 */
#include "DateText.h"

#include <QRegularExpression>

QDateTime DateText::toDateTime(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    // Only the first 19 characters are read, so a trailing fraction such as ".000" is dropped.
    // Failing that, the ISO "T" form is tried, then a bare date as midnight.
    QDateTime dt = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            dt = d.startOfDay();
    }
    return dt;
}

QDateTime DateText::fromTyped(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{4})([-/.])(\d{1,2})\2(\d{1,2})(?:(?:\s+|T)(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QDate d(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    const QTime t = m.captured(5).isEmpty() ? QTime(0, 0) : QTime(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
    // Out-of-range parts such as "2012-02-30" or hour 25 give an invalid result.
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}
