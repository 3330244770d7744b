#pragma once

#include "ChargeItems.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

// The charge-item list (收费项目维护). Opening it with 3 items or fewer puts
// back the four built-in items.
class TFrm_sfxm : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_sfxm(QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *deleteButton() const { return m_delete; }

public slots:
    void addOrSave(); // 添加 / 保存
    void remove();    // 删除
    void renameCurrent();

private:
    void reload(qint64 select = 0);
    const ChargeItems::Item *current() const;

    QList<ChargeItems::Item> m_items;
    QListWidget *m_list;
    QLineEdit *m_name;
    QPushButton *m_add, *m_delete;
    bool m_adding = false;
};
