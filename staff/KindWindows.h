#pragma once

#include "EditController.h"
#include "KindMaintenance.h"

#include <QDialog>

class EditButtonBar;
class EditListBinding;
class QLineEdit;
class QTableView;
class RecordBinder;

// The list-and-two-boxes window both the department and the job-type window
// are: a list of names and remarks, the boxes name and 备注, and the editing
// buttons. The rules live in KindMaintenance.
class KindWindow : public QDialog
{
    Q_OBJECT

public:
    KindMaintenance &data() { return m_data; }
    EditController *editor() const { return m_edit; }
    EditButtonBar *buttons() const { return m_bar; }
    QTableView *list() const { return m_list; }
    QLineEdit *nameBox() const { return m_name; }
    QLineEdit *remarkBox() const { return m_remark; }
    EditListBinding *binding() const { return m_binding; }

protected:
    KindWindow(KindMaintenance::Sign sign, const QString &caption, QWidget *parent);

private:
    KindMaintenance m_data;
    EditController *m_edit;
    QTableView *m_list;
    QLineEdit *m_name;
    QLineEdit *m_remark;
    RecordBinder *m_binder;
    EditButtonBar *m_bar;
    EditListBinding *m_binding;
};

// 部门设置: departments (T_VariedKind rows with Kind_Sign 5).
class TFrm_bmzl : public KindWindow
{
    Q_OBJECT

public:
    explicit TFrm_bmzl(QWidget *parent = nullptr);
};

// 工种维护: job types (Kind_Sign 6). Opening it lays out the four fixed job
// types again when three or fewer are left.
class TFrm_gzwh : public KindWindow
{
    Q_OBJECT

public:
    explicit TFrm_gzwh(QWidget *parent = nullptr);
};
