#pragma once

#include "FollowUpRecords.h"

#include <QDialog>
#include <QList>
#include <QSqlRecord>

class DateBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;

// 追单记录: the follow-ups of the current customer's orders (订单追单) or of a
// potential customer (潜在客户); one tab shows per opening. The orders'
// 是否流失 is ticked in the grid and written when another order is chosen or
// the window closes; a follow-up's 追单方式 and 追单人 can be corrected in
// its grid. "添加" opens the entry panel (its button reads "取消" then),
// "保存" adds the follow-up, "删除" deletes the chosen one at once.
class TFrm_zdjl : public QDialog
{
    Q_OBJECT

public:
    using Target = FollowUpRecords::Target;

    TFrm_zdjl(Target target, const QString &card, QWidget *parent = nullptr);

    Target target() const { return m_target; }
    QTabWidget *tabs() const { return m_tabs; }
    QTableView *ordersGrid() const { return m_ordersGrid; }
    QTableView *leadGrid() const { return m_leadGrid; }
    QTableView *followUpGrid() const { return m_followGrid; }
    QStandardItemModel *ordersModel() const { return m_orders; }
    QStandardItemModel *followUpModel() const { return m_follow; }
    QComboBox *employeeBox() const { return m_employee; }
    DateBox *dateBox() const { return m_date; }
    QCheckBox *phoneBox() const { return m_phone; }
    QCheckBox *smsBox() const { return m_sms; }
    QLineEdit *descriptionBox() const { return m_description; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *saveButton() const { return m_save; }

    // The key the follow-ups below belong to (order number or card).
    QString currentKey() const;
    void selectOrder(int row);

public slots:
    void addOrCancel();
    void save();
    void removeCurrent();
    // Writes a pending tick of 是否流失; false (and a message) when refused.
    bool postLost();

protected:
    void done(int result) override;

private:
    void loadOrders();
    void loadFollowUps();
    void resetPanel();
    void setAdding(bool adding);
    void followUpEdited(int row, int column);

    Target m_target;
    QString m_card;
    QTabWidget *m_tabs;
    QTableView *m_ordersGrid = nullptr;
    QTableView *m_leadGrid = nullptr;
    QTableView *m_followGrid;
    QStandardItemModel *m_orders;
    QStandardItemModel *m_lead;
    QStandardItemModel *m_follow;
    QList<QSqlRecord> m_orderRows;
    QList<QSqlRecord> m_followRows;
    int m_orderRow = -1;
    bool m_loading = false;

    QComboBox *m_employee;
    DateBox *m_date;
    QCheckBox *m_phone;
    QCheckBox *m_sms;
    QLineEdit *m_description;
    QPushButton *m_add;
    QPushButton *m_remove;
    QPushButton *m_save;
    QPushButton *m_close;
    bool m_adding = false;
};
