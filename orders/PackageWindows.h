#pragma once

#include <QDialog>
#include <QSqlQueryModel>

class EditController;
class QCheckBox;
class EditListBinding;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTextEdit;
class RecordBinder;

// Package maintenance ("套系维护"): the packages by key, with name, price and
// services; 添加 / 修改 / 保存 / 撤销 / 删除 / 取消(&C). Deleting a package
// deletes its items too.
class TFrm_txwh : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_txwh(QWidget *parent = nullptr);

    EditController *editController() const { return m_edit; }
    QTableView *list() const { return m_list; }
    QSqlQueryModel &model() { return m_model; }
    QLineEdit *box(const QString &column) const;
    QPlainTextEdit *serviceBox() const { return m_service; }

private:
    QSqlQueryModel m_model;
    QTableView *m_list;
    RecordBinder *m_binder;
    QPlainTextEdit *m_service;
    EditController *m_edit;
    EditListBinding *m_binding;
};

// Package items ("套系明细"): the packages on the left (names editable in
// place), the items of the current package on the right, and 添加 / 删除 / 关闭.
class TFrm_txmx : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_txmx(QWidget *parent = nullptr);

    QTableView *packageList() const { return m_packages; }
    QTableView *itemList() const { return m_itemList; }
    QSqlQueryModel &items() { return m_items; }
    QLineEdit *nameBox() const { return m_name; }
    QLineEdit *countBox() const { return m_count; }
    // 计入选片张数: the current item's product counts towards the photos the package includes.
    QCheckBox *allowanceBox() const { return m_allowance; }
    void selectPackage(int row);

public slots:
    void addItem();
    void removeItem();

private:
    QVariant currentPackage() const;
    void loadItems();
    void renamed(int row, const QString &name);
    void showAllowance();
    void setAllowance(bool counts);

    class PackageModel;
    PackageModel *m_packageModel;
    QSqlQueryModel m_items;
    QTableView *m_packages;
    QTableView *m_itemList;
    QLineEdit *m_name;
    QLineEdit *m_count;
    QCheckBox *m_allowance;
};

// The "套系添加" dialog of order registration: a name and a price, handed
// back on 确定(&O).
class TFrm_txtj : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_txtj(QWidget *parent = nullptr);

    QLineEdit *nameBox() const { return m_name; }
    QLineEdit *priceBox() const { return m_price; }
    QString packageName() const;
    QString price() const;

public slots:
    void confirm();

private:
    QLineEdit *m_name;
    QLineEdit *m_price;
};

// The package details of a customer ("套系明细"): the services of the
// order's package and every consumption detail of the card. 确定 closes.
class TFrm_khtxmx : public QDialog
{
    Q_OBJECT

public:
    TFrm_khtxmx(const QString &cardId, const QString &packageName, QWidget *parent = nullptr);

    QTextEdit *serviceBox() const { return m_service; }
    QSqlQueryModel &details() { return m_details; }
    QTableView *detailList() const { return m_list; }

private:
    QTextEdit *m_service;
    QSqlQueryModel m_details;
    QTableView *m_list;
};
