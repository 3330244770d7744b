#pragma once

#include <QSqlQueryModel>

class QWidget;

// The rows of the log viewer: operator (shown as the employee's name; a
// number without an employee shows as the number itself), time and action,
// oldest first.
class OperationLogModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    using QSqlQueryModel::QSqlQueryModel;

    static QString statement();
    // "显示日志": reads every row anew.
    void reload();
    // "清空日志": asks first; on yes deletes every row and reloads. True when cleared.
    bool clearAll(QWidget *parent);
    bool isShown() const { return m_shown; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    bool m_shown = false;
};
