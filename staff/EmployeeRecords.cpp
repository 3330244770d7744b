/*
 * Keeps employee rows in T_Employee and their login accounts in T_Operator in step. The window's
 * model holds every employee column. The department and job-type choices are T_VariedKind rows
 * picked by Kind_Sign, and the sex and operator choices are fixed pairs. validate runs before
 * save. save and remove each wrap the employee write and the account change in one transaction, so
 * a failure leaves neither written.
 */
#include "EmployeeRecords.h"

#include "Database.h"
#include "UiServices.h"

EmployeeRecords::EmployeeRecords()
    : m_table(QStringLiteral("T_Employee"), QStringLiteral("Empe_ID"), KeyedTable::TypedKey)
{
}

void EmployeeRecords::reload()
{
    Database::con1().setQuery(&m_model, QStringLiteral("select * from T_Employee order by Empe_ID"));
}

namespace {

// Reads the kinds of one sign in Kind_ID order as shown-name/stored-key pairs. A sign with no rows
// gives an empty list.
QList<BoundChoice> kinds(int sign)
{
    QList<BoundChoice> out;
    QSqlQuery q = Database::con1().query(QStringLiteral("select * from T_VariedKind where Kind_Sign=:s order by Kind_ID"),
                                         {{"s", sign}});
    while (q.next())
        out << BoundChoice{q.value(QStringLiteral("Kind_Name")).toString(), q.value(QStringLiteral("Kind_ID"))};
    return out;
}

} // namespace

QList<BoundChoice> EmployeeRecords::jobTypes()
{
    // Sign 6 is job types and 5 is departments, the same values as KindMaintenance::Sign.
    return kinds(6);
}

QList<BoundChoice> EmployeeRecords::departments()
{
    return kinds(5);
}

QList<BoundChoice> EmployeeRecords::sexes()
{
    // Shown text and stored value are the same.
    return {{QStringLiteral("男"), QStringLiteral("男")}, {QStringLiteral("女"), QStringLiteral("女")}};
}

QList<BoundChoice> EmployeeRecords::operatorChoices()
{
    return {{QStringLiteral("是"), true}, {QStringLiteral("否"), false}};
}

bool EmployeeRecords::numberExists(const QString &number)
{
    return Database::con1().first(QStringLiteral("select * from T_Employee where Empe_ID=:id"), {{"id", number}}).has_value();
}

bool EmployeeRecords::hasAccount(const QString &number)
{
    return Database::con1().first(QStringLiteral("select * from T_Operator where Oper_ID=:id"), {{"id", number}}).has_value();
}

bool EmployeeRecords::validate(EditController::State state, const QVariantMap &values, QWidget *parent) const
{
    const QVariant dept = values.value(QStringLiteral("Empe_DeptID"));
    // A null department and one with empty text are both refused, so an unchosen department box
    // cannot pass.
    if (values.value(QStringLiteral("Empe_ID")).toString().isEmpty()
        || values.value(QStringLiteral("Empe_Name")).toString().isEmpty() || dept.isNull() || dept.toString().isEmpty()) {
        UiServices::instance().information(parent, QStringLiteral("【员工编号】【员工姓名】【所属部门】不能为空！"));
        return false;
    }
    // Only a new employee is checked; changing the number of an existing one is not.
    if (state != EditController::State::Modify && numberExists(values.value(QStringLiteral("Empe_ID")).toString())) {
        UiServices::instance().error(parent, QStringLiteral("检测到有重复的员工编号不能继续！"), QStringLiteral("错误提示"));
        return false;
    }
    return true;
}

void EmployeeRecords::save(EditController::State state, const QVariantMap &values, const QSqlRecord &current)
{
    QVariantMap row = values;
    // A yes/no column holds no blank: an unchosen 是否操作员 is stored as 否.
    const QVariant op = row.value(QStringLiteral("Empe_IsOperator"));
    const bool isOperator = !op.isNull() && op.toBool();
    row.insert(QStringLiteral("Empe_IsOperator"), isOperator);
    // Taken from the values being saved, so after a number is changed the account step below works
    // on the new number.
    const QString number = row.value(QStringLiteral("Empe_ID")).toString();
    const QString name = row.value(QStringLiteral("Empe_Name")).toString();

    Database &db = Database::con1();
    db.transaction([&] {
        if (state == EditController::State::Insert)
            m_table.insert(row);
        else
            m_table.updateRow(current, row); // numbers may be shared: only this row

        // Checked inside the transaction, after the row is written, so the account follows the
        // stored flag. Flag true with no account inserts one with an empty password. Flag false
        // with an account deletes it. Otherwise nothing changes, so an existing account keeps its
        // name and password.
        const bool account = hasAccount(number);
        if (isOperator && !account)
            db.exec(QStringLiteral("insert into T_Operator(Oper_ID,Oper_Name,Oper_Pwd) values(:id,:name,'')"),
                    {{"id", number}, {"name", name}});
        else if (!isOperator && account)
            db.exec(QStringLiteral("delete from T_Operator where Oper_ID=:id"), {{"id", number}});
    });
}

bool EmployeeRecords::confirmDelete(QWidget *parent) const
{
    return UiServices::instance().ask(parent, QStringLiteral("确定删除此员工吗?"), UiServices::Buttons::YesNo, false);
}

void EmployeeRecords::remove(const QSqlRecord &current)
{
    // A person no longer on the staff must not keep a way in: the login
    // account goes with the last employee row of that number.
    const QString number = current.value(QStringLiteral("Empe_ID")).toString();
    Database &db = Database::con1();
    db.transaction([&] {
        // The row is removed first so that numberExists sees only other rows with that number. For
        // example, if two rows share 007, deleting one keeps the account and deleting the second
        // removes it.
        m_table.removeRow(current);
        if (!numberExists(number))
            db.exec(QStringLiteral("delete from T_Operator where Oper_ID=:id"), {{"id", number}});
    });
}
