#pragma once

#include <QDialog>
#include <QSqlQueryModel>

class EditButtonBar;
class EditController;
class EditListBinding;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class RecordBinder;

// The region window ("客户区域维护"): 添加 works in two presses (the second
// saves), 删除 deletes at once.
class TFrm_khqy : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_khqy(QWidget *parent = nullptr);

    QTableView *list() const { return m_list; }
    QSqlQueryModel &model() { return m_model; }
    QLineEdit *nameBox() const { return m_name; }
    QPlainTextEdit *remarkBox() const { return m_remark; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *deleteButton() const { return m_delete; }

public slots:
    void pressAdd();
    void pressDelete();

private:
    void showCurrent();
    void reload(const QVariant &select = {});

    QSqlQueryModel m_model;
    QTableView *m_list;
    QLineEdit *m_name;
    QPlainTextEdit *m_remark;
    QPushButton *m_add;
    QPushButton *m_delete;
    bool m_adding = false;
};

// The grade window ("客户等级维护"), on the shared editing pattern.
class TFrm_khdjwh : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_khdjwh(QWidget *parent = nullptr);

    EditController *controller() const { return m_edit; }
    EditListBinding *binding() const { return m_binding; }
    QSqlQueryModel &model() { return m_model; }
    QLineEdit *box(const QString &column) const;

private:
    QSqlQueryModel m_model;
    QTableView *m_list;
    RecordBinder *m_binder;
    EditController *m_edit;
    EditListBinding *m_binding;
};

// The category window ("客户类别"): the grades as a tree, the categories
// ("下属服务区") of the grade clicked, on the shared editing pattern.
class TFrm_khleibie : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_khleibie(QWidget *parent = nullptr);

    QTreeWidget *tree() const { return m_tree; }
    EditController *controller() const { return m_edit; }
    EditListBinding *binding() const { return m_binding; }
    QSqlQueryModel &model() { return m_model; }
    QLineEdit *box(const QString &column) const;
    // Clicking a grade in the tree.
    void chooseGrade(QTreeWidgetItem *item);

private:
    QVariant selectedGradeKey() const;

    QSqlQueryModel m_model;
    QTreeWidget *m_tree;
    QTableView *m_list;
    RecordBinder *m_binder;
    EditController *m_edit;
    EditListBinding *m_binding;
    QVariant m_gradeKey;
};

// The region picker ("区域") of order registration, for the groom (side "1")
// or the bride (side "0"): 确定 or a double click hands back the region.
class TFrm_qylb : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_qylb(const QString &side, QWidget *parent = nullptr);

    QString side() const { return m_side; }
    QString regionName() const { return m_name; }
    QVariant regionId() const { return m_id; }
    QTableView *list() const { return m_list; }

public slots:
    void choose();

private:
    QString m_side;
    QString m_name;
    QVariant m_id;
    QSqlQueryModel m_model;
    QTableView *m_list;
};
