#pragma once

#include "EditController.h"
#include "EmployeeRecords.h"

#include <QDialog>
#include <QHash>

class DateBox;
class DisplayProxy;
class EditButtonBar;
class EditListBinding;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class RecordBinder;

// 员工资料表: the employee list and the employee's boxes, with the shared
// editing buttons. Saving keeps the employee's login account in step (see
// EmployeeRecords).
class TFrm_ygzl : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_ygzl(QWidget *parent = nullptr);

    EmployeeRecords &data() { return m_data; }
    EditController *editor() const { return m_edit; }
    EditButtonBar *buttons() const { return m_bar; }
    EditListBinding *binding() const { return m_binding; }
    QTableView *list() const { return m_list; }
    QLabel *modeLabel() const { return m_mode; }
    // The box bound to a T_Employee column (QLineEdit, QComboBox, DateBox or QPlainTextEdit).
    QWidget *box(const QString &column) const;
    QLineEdit *numberBox() const { return m_number; }

private:
    EmployeeRecords m_data;
    QList<BoundChoice> m_jobTypes;
    DisplayProxy *m_shown;
    QTableView *m_list;
    QLabel *m_mode;
    QLineEdit *m_number;
    RecordBinder *m_binder;
    EditController *m_edit;
    EditButtonBar *m_bar;
    EditListBinding *m_binding;
};
