#pragma once

#include "EditController.h"
#include "EditWidgets.h"
#include "KeyedTable.h"

#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QVariantMap>

class QWidget;

// The statements and rules of the employee window. Saving an employee also
// keeps its login account in T_Operator: an employee marked 是否操作员 "是"
// gets an account (number, name, empty password) when it has none; one marked
// otherwise loses its account. An existing account keeps its name and password.
class EmployeeRecords
{
public:
    EmployeeRecords();

    // Every T_Employee column, in table order.
    QSqlQueryModel *model() { return &m_model; }
    void reload();
    // The choices of the job-type and department boxes, read when the window
    // opens (shown name Kind_Name, stored key Kind_ID).
    static QList<BoundChoice> jobTypes();
    static QList<BoundChoice> departments();
    static QList<BoundChoice> sexes();     // 男, 女
    static QList<BoundChoice> operatorChoices(); // 是 = true, 否 = false

    static bool numberExists(const QString &number);
    static bool hasAccount(const QString &number);

    // 保存 checks: the three required boxes, then (for a new employee) the
    // number must be unused. Shows the message and returns false to stay editing.
    bool validate(EditController::State state, const QVariantMap &values, QWidget *parent) const;
    // Writes the employee (insert for Insert, the changed columns of the
    // current row as read for Modify) and its login account, together, under
    // the employees' lock: a number another desk added meanwhile is refused
    // (Refusal, "检测到有重复的员工编号不能继续！"), a row another desk changed or
    // deleted meanwhile too (RowConflict); nothing is written then.
    void save(EditController::State state, const QVariantMap &values, const QSqlRecord &current);
    bool confirmDelete(QWidget *parent) const;
    // Deletes the employee as read (RowConflict when changed or gone); the
    // login account goes with the last employee row of that number.
    void remove(const QSqlRecord &current);

private:
    QSqlQueryModel m_model;
    KeyedTable m_table;
};
