/*
 * Writes card swipes to the kaoqin table and loads the attendance list into one query model. The
 * clock gives both the stamp of a swipe and the day that "today" means. showToday, showRange and
 * showAll all go through show, which appends its filter to one select and sorts by id descending,
 * so the newest swipe comes first. remove deletes a row by its hidden id column.
 */
#include "AttendanceLog.h"
#include "ServerLink.h"

#include "Database.h"

namespace {

// The aliases are the list's captions, and the column order matches AttendanceLog::Column. id
// stays last, so IdColumn is 5.
const QString Select = QStringLiteral("select skdate as 日期,cstm_id as 员工,sktime as 刷卡时间,shangbanxiaban as 状态,"
                           "shangwuxiawu as 时段,id from kaoqin");

} // namespace

// Swipes are stamped with ServerLink::now unless setClock replaces the clock.
AttendanceLog::AttendanceLog()
    : m_clock([] { return ServerLink::now(); })
{
}

void AttendanceLog::record(const QString &number, bool morning, bool arrive)
{
    // Read once so that date and time come from the same instant: a swipe just before midnight
    // cannot get one day's date and the next day's time.
    const QDateTime at = now();
    // The day as a Jet date literal: the statement the attendance machine has
    // always written; the values typed or read from the card are bound.
    Database::con1().exec(QStringLiteral("insert into kaoqin (cstm_id,shangwuxiawu,shangbanxiaban,sktime,skdate) "
                                         "values (:a,:b,:c,:d,#%1#)")
                              .arg(at.date().toString(QStringLiteral("yyyy-MM-dd"))),
                          {{"a", number},
                           {"b", morning ? QStringLiteral("上午") : QStringLiteral("下午")},
                           {"c", arrive ? QStringLiteral("上班") : QStringLiteral("下班")},
                           {"d", at.time().toString(QStringLiteral("hh:mm:ss"))}});
}

void AttendanceLog::show(const QString &where, const QVariantMap &params)
{
    // `where` is empty for the whole log, or starts with a space. The order clause always follows
    // it, and setQuery replaces the model's rows.
    Database::con1().setQuery(&m_model, Select + where + QStringLiteral(" order by id desc"), params);
}

void AttendanceLog::showToday()
{
    // Today is taken from the log's clock, not from the local date.
    show(QStringLiteral(" where skdate=:a"), {{"a", now().date()}});
}

void AttendanceLog::showRange(const QDate &first, const QDate &last)
{
    show(QStringLiteral(" where skdate between :a and :b"), {{"a", first}, {"b", last}});
}

void AttendanceLog::showAll()
{
    show(QString(), {});
}

void AttendanceLog::remove(const QVariant &id)
{
    Database::con1().exec(QStringLiteral("delete from kaoqin where id=:id"), {{"id", id}});
}
