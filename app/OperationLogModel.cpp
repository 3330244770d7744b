/*
 * Fills the log viewer from T_Log through con1, oldest entry first. On display it swaps the
 * operator number in column 0 for the employee's name and rewrites the time in column 1. Clearing
 * asks first, then deletes every row and reads the table again.
 */
#include "OperationLogModel.h"

#include "Database.h"
#include "DateText.h"
#include "LookupLists.h"
#include "UiServices.h"

QString OperationLogModel::statement()
{
    return QStringLiteral("SELECT Empe_ID AS 操作员,Oper_Date AS 操作时间,Oper_Action  AS 日志 FROM T_Log order by Oper_Date");
}

void OperationLogModel::reload()
{
    Database::con1().setQuery(this, statement());
    // Set by every fill, including the one after a clear, so it stays true once the grid has been
    // filled.
    m_shown = true;
}

bool OperationLogModel::clearAll(QWidget *parent)
{
    if (!UiServices::instance().ask(parent, QStringLiteral("确定要清空日志吗?"), UiServices::Buttons::OkCancel, false, QStringLiteral("提示")))
        return false;
    Database::con1().exec(QStringLiteral("DELETE FROM [T_Log] "));
    reload();
    return true;
}

QVariant OperationLogModel::data(const QModelIndex &index, int role) const
{
    const QVariant v = QSqlQueryModel::data(index, role);
    // Other roles and invalid indexes get the stored value untouched. Columns 0 and 1 fall back to
    // the raw value when no name is found or the value does not parse as a date and time.
    if (role != Qt::DisplayRole || !index.isValid())
        return v;
    if (index.column() == 0) {
        const QString name = LookupLists::instance().employeeName(v);
        return name.isEmpty() ? v : QVariant(name);
    }
    if (index.column() == 1) {
        const QDateTime dt = DateText::toDateTime(v);
        return dt.isValid() ? QVariant(DateText::dateTime(dt)) : v;
    }
    return v;
}
