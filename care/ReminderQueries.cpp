#include "ReminderQueries.h"
#include "Database.h"

#include <QDateTime>

namespace ReminderQueries {

namespace {

// The column that carries the kind's date.
QString dateColumn(Kind kind)
{
    switch (kind) {
    case Birthday: return QStringLiteral("a.Cstm_Birthday");
    case WeddingAnniversary: return QStringLiteral("a.Cstm_MarryDate");
    default: return QStringLiteral("b.Rmdt_Date");
    }
}

QString selectList(Kind kind)
{
    QString s = QStringLiteral("SELECT a.Cstm_ID AS 客户卡号,a.Cstm_Name AS 客户姓名,a.Cstm_Sex AS 性别,");
    if (!(kind == Birthday || kind == WeddingAnniversary))
        s += QStringLiteral("b.Oder_ID AS 订单号,");
    s += dateColumn(kind) + QStringLiteral(" AS ") + dateCaption(kind);
    s += QStringLiteral(",a.Cstm_Vocation AS 职业,a.Cstm_Phone AS 电话,a.Cstm_MobilePhone AS 手机,"
                        "a.Cstm_MobilePhone1 AS 小灵通 ");
    return s;
}

// Customers joined to the entries of one service through their orders: each
// entry once per person row with the order's card number.
QString source(Kind kind)
{
    if (kind == Birthday || kind == WeddingAnniversary)
        return QStringLiteral("FROM T_Customer a ");
    return QStringLiteral("FROM T_Customer a inner join (select o.Oder_ID,o.Cstm_ID,r.Rmdt_Date from T_Order o,"
                          "T_RemindData r where (o.Oder_ID=r.Oder_ID)and(r.Rmdt_Action=:act)) b on a.Cstm_ID=b.Cstm_ID ");
}

// The month and day of a date column as text, "MM-dd", as each engine
// spells it for its index over birthdays, wedding dates and indoor shoots:
// anniversaries seek and sort by it, so a day's list reads only that day's
// rows however many customers the studio has.
QString monthDay(const QString &column)
{
    return Database::con1().dialect().monthDay(column);
}

QString dayOfMonth(const QString &column)
{
    return QStringLiteral("substr(%1,4,2)").arg(monthDay(column));
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString monthDayText(int month, int day)
{
    return twoDigits(month) + QLatin1Char('-') + twoDigits(day);
}

QString orderBy(Kind kind)
{
    const QString c = dateColumn(kind);
    if (isAnniversary(kind))
        return QStringLiteral(" order by %1,%2,a.Cstm_ID,a.Psnl_ID").arg(monthDay(c), c);
    return QStringLiteral(" order by b.Rmdt_Date,b.Oder_ID,a.Cstm_ID,a.Psnl_ID");
}

Statement build(Kind kind, const QString &condition, SqlParams params, const QString &select, const QString &order)
{
    if (!(kind == Birthday || kind == WeddingAnniversary))
        params.insert(QStringLiteral("act"), action(kind));
    return {select + source(kind) + QStringLiteral("where ") + condition + order, params};
}

Statement build(Kind kind, const QString &condition, SqlParams params)
{
    return build(kind, condition, std::move(params), selectList(kind), orderBy(kind));
}

// Who the day's list of a kind finds: the condition and its values.
struct Condition
{
    QString sql;
    SqlParams params;
};

Condition onDay(Kind kind, const QDate &day)
{
    if (!isAnniversary(kind))
        return {QStringLiteral("b.Rmdt_Date between :a and :b"),
                {{"a", QDateTime(day, QTime(0, 0))}, {"b", QDateTime(day, QTime(23, 59, 59))}}};
    const QString md = monthDay(dateColumn(kind));
    // In a year without 29 February, those born (or married, or photographed)
    // on that day are reminded on 28 February.
    const bool alsoLeapDay = day.month() == 2 && day.day() == 28 && !QDate::isLeapYear(day.year());
    return {QStringLiteral("(%1=:a or %1=:b)").arg(md),
            {{"a", monthDayText(day.month(), day.day())},
             {"b", alsoLeapDay ? QStringLiteral("02-29") : monthDayText(day.month(), day.day())}}};
}

} // namespace

QString caption(Kind kind)
{
    switch (kind) {
    case Birthday: return QStringLiteral("客户生日提醒");
    case PhotoAnniversary: return QStringLiteral("拍照周年提醒");
    case WeddingAnniversary: return QStringLiteral("结婚周年提醒");
    case Indoor: return QStringLiteral("拍照(内景)提醒");
    case Outdoor: return QStringLiteral("拍照(外景)提醒");
    case PickUp: return QStringLiteral("取片提醒");
    case BridalMakeup: return QStringLiteral("新娘妆提醒");
    }
    return {};
}

QString dateCaption(Kind kind)
{
    switch (kind) {
    case Birthday: return QStringLiteral("生日");
    case PhotoAnniversary: return QStringLiteral("拍摄日期");
    case WeddingAnniversary: return QStringLiteral("结婚日期");
    case Indoor: return QStringLiteral("内景拍摄日期");
    case Outdoor: return QStringLiteral("外景拍摄日期");
    case PickUp: return QStringLiteral("取片日期");
    case BridalMakeup: return QStringLiteral("新娘妆日期");
    }
    return {};
}

QString emptyMessage(Kind kind)
{
    return kind == PhotoAnniversary ? QStringLiteral("没有找到符合条件的信息！") : QStringLiteral("没有找到任何记录！");
}

bool isAnniversary(Kind kind)
{
    return kind == Birthday || kind == PhotoAnniversary || kind == WeddingAnniversary;
}

QString action(Kind kind)
{
    switch (kind) {
    case PhotoAnniversary:
    case Indoor: return QStringLiteral("拍照(内景)");
    case Outdoor: return QStringLiteral("拍照(外景)");
    case PickUp: return QStringLiteral("取片");
    case BridalMakeup: return QStringLiteral("新娘妆");
    default: return {};
    }
}

QStringList columns(Kind kind)
{
    QStringList c{QStringLiteral("客户卡号"), QStringLiteral("客户姓名"), QStringLiteral("性别")};
    if (!(kind == Birthday || kind == WeddingAnniversary))
        c << QStringLiteral("订单号");
    c << dateCaption(kind) << QStringLiteral("职业") << QStringLiteral("电话") << QStringLiteral("手机")
      << QStringLiteral("小灵通");
    return c;
}

QStringList hiddenColumns(Kind kind)
{
    return kind == PhotoAnniversary ? QStringList{QStringLiteral("订单号")} : QStringList{};
}

Statement period(Kind kind, const QDate &from, const QDate &to)
{
    if (!isAnniversary(kind)) {
        return build(kind, QStringLiteral("b.Rmdt_Date between :a and :b"),
                     {{"a", QDateTime(from, QTime(0, 0))}, {"b", QDateTime(to, QTime(23, 59, 59))}});
    }
    const QString c = dateColumn(kind);
    const QString md = monthDay(c);
    const QString f = monthDayText(from.month(), from.day());
    const QString t = monthDayText(to.month(), to.day());
    if (from.month() < to.month() && from.day() <= to.day()) {
        // Month and day as two separate ranges: month from..to and day
        // from..to, i.e. the month-day between the two and the day in range.
        return build(kind, QStringLiteral("(%1 between :f and :t)and(%2 between :c and :d)").arg(md, dayOfMonth(c)),
                     {{"f", f}, {"t", t}, {"c", twoDigits(from.day())}, {"d", twoDigits(to.day())}});
    }
    // The calendar's days from the from-date to the to-date, round the year
    // end where needed. Within one month this is the same as the two ranges.
    if (f <= t)
        return build(kind, md + QStringLiteral(" between :f and :t"), {{"f", f}, {"t", t}});
    return build(kind, QStringLiteral("(%1>=:f or %1<=:t)").arg(md), {{"f", f}, {"t", t}});
}

Statement today(Kind kind, const QDate &today)
{
    const Condition c = onDay(kind, today);
    return build(kind, c.sql, c.params);
}

Statement due(Kind kind, const QDate &day)
{
    const Condition c = onDay(kind, day);
    return build(kind, c.sql, c.params,
                 QStringLiteral("SELECT a.Psnl_ID,a.Cstm_ID,a.Cstm_Name,a.Cstm_Sex,a.Cstm_MobilePhone,a.Cstm_MobilePhone1,"
                                "a.Cstm_NoSms,")
                     + dateColumn(kind) + QStringLiteral(" AS occasion "),
                 QStringLiteral(" order by a.Psnl_ID,") + dateColumn(kind));
}

int count(const Statement &statement)
{
    QString sql = statement.sql;
    const int order = sql.lastIndexOf(QStringLiteral(" order by "));
    if (order > 0)
        sql.truncate(order);
    return Database::con1().value(QStringLiteral("select count(*) from (") + sql + QStringLiteral(") t"), statement.params).toInt();
}

} // namespace ReminderQueries
