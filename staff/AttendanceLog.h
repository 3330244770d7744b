#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlQueryModel>
#include <functional>

// The statements of the attendance window: one kaoqin row per card swipe,
// and the three lists (today, a date range, everything), newest first.
// The list's columns, in the order shown: 日期, 员工 (the employee number),
// 刷卡时间, 状态, 时段, and the row's id (hidden).
class AttendanceLog
{
public:
    enum Column { DateColumn, EmployeeColumn, TimeColumn, DirectionColumn, HalfColumn, IdColumn };

    AttendanceLog();

    QSqlQueryModel *model() { return &m_model; }
    // The clock swipes are stamped with and "today" is read from.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime now() const { return m_clock(); }

    // Records a swipe of `number` now; `morning` chooses 上午 over 下午 and
    // `arrive` 上班 over 下班. The number is taken as read, even empty.
    void record(const QString &number, bool morning, bool arrive);
    void showToday();
    // Both days included; a first day after the last lists nothing.
    void showRange(const QDate &first, const QDate &last);
    void showAll();
    void remove(const QVariant &id);

private:
    void show(const QString &where, const QVariantMap &params);

    QSqlQueryModel m_model;
    std::function<QDateTime()> m_clock;
};
