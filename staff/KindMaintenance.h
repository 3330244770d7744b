#pragma once

#include "EditController.h"
#include "KeyedTable.h"

#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantMap>

class QWidget;

// The statements and rules of the department and job-type windows: both keep
// rows of T_VariedKind, told apart by Kind_Sign (5 departments, 6 job types).
// Job types have four fixed rows the analyses rely on (the front desk is found
// by the name "门市"): they are laid out again when the list has shrunk to three
// rows or fewer, and rows carrying one of their names can be neither edited
// nor deleted.
class KindMaintenance
{
public:
    enum Sign { Departments = 5, JobTypes = 6 };

    explicit KindMaintenance(Sign sign);

    Sign sign() const { return m_sign; }
    // Captions of the list: key (hidden), name, remark.
    QString keyCaption() const;
    QString nameCaption() const;
    // The list: Kind_ID, Kind_Name, Kind_Remark, Kind_Sign.
    QSqlQueryModel *model() { return &m_model; }
    void reload();

    static QStringList fixedJobTypes(); // 摄影师, 化妆师, 服装师, 门市, in that order
    static bool isFixedJobType(const QString &name);
    // With 3 job types or fewer, replaces them by the four fixed ones (new
    // keys), counted again under a lock so two desks lay them out once.
    // True when it did.
    static bool ensureFixedJobTypes();

    // 修改 on a record: false (with the message) for a fixed job type.
    bool canModify(const QSqlRecord &current, QWidget *parent) const;
    // 删除 on a record: refuses fixed job types, otherwise asks. True to delete.
    bool confirmDelete(const QSqlRecord &current, QWidget *parent) const;
    // 保存: the name must not be empty (message, stays editing).
    bool validate(const QVariantMap &values, QWidget *parent) const;
    // Inserts (Insert, with this list's Kind_Sign) or saves the changed
    // columns of the current row as read (RowConflict when another desk
    // changed or deleted it meanwhile); returns the row's key.
    QVariant save(EditController::State state, const QVariantMap &values, const QSqlRecord &current);
    void remove(const QSqlRecord &current);

private:
    Sign m_sign;
    QSqlQueryModel m_model;
    KeyedTable m_table;
};
