#pragma once

#include <QDialog>

class CustomerList;
class QComboBox;
class QLineEdit;
class QPushButton;

// The field search of the customer list ("查找"): a field chosen by its label
// and a text; "开始查找" narrows the list to the rows whose field contains
// the text (field like %text%).
class TFrm_finddate : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_finddate(CustomerList &list, QWidget *parent = nullptr);

    QComboBox *fieldBox() const { return m_field; }
    QLineEdit *textBox() const { return m_text; }
    QPushButton *findButton() const { return m_find; }

public slots:
    void find();

private:
    CustomerList &m_list;
    QComboBox *m_field;
    QLineEdit *m_text;
    QPushButton *m_find;
};
