#pragma once

#include "OrderRecords.h"

#include <QDialog>
#include "PagedQueryModel.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTableView;

// The order list ("订单列表"): finds an order by card number, customer name
// and order number (each filter ticked to count) and hands the chosen order
// number back to order registration on 确定 or a double click.
class TFrm_ddlb : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_ddlb(QWidget *parent = nullptr);

    QCheckBox *cardFilter() const { return m_byCard; }
    QCheckBox *nameFilter() const { return m_byName; }
    QCheckBox *orderFilter() const { return m_byOrder; }
    QLineEdit *cardBox() const { return m_card; }
    QLineEdit *nameBox() const { return m_name; }
    QLineEdit *orderBox() const { return m_order; }
    QTableView *list() const { return m_list; }
    PagedQueryModel &model() { return m_model; }
    // The order chosen with 确定 (empty when none).
    QString chosenOrder() const { return m_chosen; }

public slots:
    void search();
    void choose();

private:
    QCheckBox *m_byCard;
    QCheckBox *m_byName;
    QCheckBox *m_byOrder;
    QLineEdit *m_card;
    QLineEdit *m_name;
    QLineEdit *m_order;
    PagedQueryModel m_model;
    QTableView *m_list;
    QString m_chosen;
};

// The introducer search ("查找介绍人"): customers whose name, employer or
// card number contains the text; the current row is handed back on closing.
class TFrm_czjsr : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_czjsr(QWidget *parent = nullptr);

    QLineEdit *textBox() const { return m_text; }
    QTableView *list() const { return m_list; }
    PagedQueryModel &model() { return m_model; }
    // The current row's name and card when the window closed with rows in the list.
    QString chosenName() const { return m_name; }
    QString chosenCard() const { return m_card; }

public slots:
    void search();
    void done(int result) override;

private:
    QLineEdit *m_text;
    PagedQueryModel m_model;
    QTableView *m_list;
    QString m_name;
    QString m_card;
};

// The shoot-type chooser ("选择拍摄类型"), the first step of a new order:
// "开始订单" closes it and opens order registration with the chosen type.
class TFrm_xzpslx : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_xzpslx(QWidget *parent = nullptr);

    QString shootType() const;
    void setShootType(const QString &type);
    // Opens a registration window modally; tests replace it.
    std::function<void(QWidget *parent, const QString &shootType)> openRegistration;

public slots:
    void start();

private:
    QList<QRadioButton *> m_choices;
};
