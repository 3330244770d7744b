#pragma once

#include "OrderRecords.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QTableView>
#include <optional>

class DateBox;
class EditButtonBar;
class EditController;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

// The consumption-details grid: Enter moves to the next cell, and past the
// last cell starts a new row for typing; an edit still open in a cell can be
// posted before the order is saved.
class DetailGrid : public QTableView
{
    Q_OBJECT

public:
    using QTableView::QTableView;
    // Posts the value of the cell being edited, if any.
    void commitPending();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Order registration ("客户资料登记"): a couple's order with its packages,
// consumption details, money, grade and dates, saved as one whole (see
// OrderRecords). 添加 starts a new order and saves it on its second press,
// 修改 edits an order loaded from the order list, 删除 deletes it.
class TfrmRegister : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmRegister(QWidget *parent = nullptr);

    // The opener's shoot type ("婚纱照", "艺术写真", "其他").
    void setShootType(const QString &type);
    // Started from a potential customer: the card, the couple and the lead to
    // delete on save.
    void fillFromLead(const QString &leadCard, const QString &shootType);
    // Started with a customer selected in the customer list: a new order of
    // that couple, card and partners filled in.
    void fillFromCustomer(const QString &card);

    // What the window holds, as OrderRecords reads it.
    OrderForm form() const;
    WorkingDetails &details() { return m_details; }
    EditController *editController() const { return m_edit; }
    QString stateName() const;

    // The boxes, by their captions without the colon ("单号", "客户卡号",
    // "子卡号", "介绍人", "积分", "男宾", "女宾", "男电话", "男手机",
    // "男小灵通", "女电话", "女手机", "女小灵通", "男区域", "女区域", "套系",
    // "套系金额", "折扣", "实收金额").
    QLineEdit *box(const QString &name) const { return m_boxes.value(name); }
    DateBox *regDateBox() const { return m_regDate; }
    DateBox *marryDateBox() const { return m_marryDate; }
    QComboBox *receiverBox() const { return m_receiver; }
    QComboBox *secondReceiverBox() const { return m_second; }
    QRadioButton *carriedOverChoice() const { return m_old; }
    QLabel *gradeLabel() const { return m_grade; }
    QLabel *shootTypeLabel() const { return m_shootType; }
    QTableWidget *packageList() const { return m_packages; }
    DetailGrid *detailGrid() const { return m_grid; }
    QPlainTextEdit *serviceBox() const { return m_service; }
    QPushButton *button(const QString &caption) const { return m_buttons.value(caption); }
    EditButtonBar *toolbar() const { return m_bar; }
    QDate openedOn() const { return m_openedOn; }
    bool packagePending() const { return m_packagePending; }

    // An entry (new order or edit) with something typed, or a package being
    // made, that is not saved: closing asks first (否, the default, keeps it).
    bool hasUnsavedEntry() const;
    void reject() override;

    // Ticks or unticks a package of the list, as a click does.
    void setPackageChecked(const QString &name, bool checked);
    // The ">" button: re-applies the choice and sets the charged amount to the sum.
    void applyPackages();

    // What the small windows hand back.
    void loadOrder(const QString &orderId);
    void setIntroducer(const QString &name, const QString &card);
    void setRegion(bool groom, const QString &name, const QVariant &id);
    // A package whose name (and price) came back from "套系添加": the list
    // shows only it and the details grid takes its items.
    void startPackage(const QString &name, const QString &price);

    // How the window asks for things in small modal windows; tests replace them.
    std::function<bool(QString &name, QString &price)> askPackage;
    std::function<QString()> askOrder;                       // an order number, empty when none
    std::function<bool(QString &name, QString &card)> askIntroducer;
    std::function<bool(bool groom, QString &name, QVariant &id)> askRegion;

public slots:
    void addPackage();    // 添加套系 / 保存套系
    void deletePackages();
    void undoPackage();   // 撤销
    void writeCard();
    void arrangeService();
    void openCardLookup();
    void subCardEntered();

private:
    void build();
    void reloadPackages();
    void packageClicked();
    void applyChoice(bool setCharged);
    void amountChanged();
    void chargedChanged();
    void applyFieldStates();
    void clearFields();
    void focus(OrderRecords::Focus f);
    bool saveEntered(bool isNew);
    void afterSave(bool wasNew, const OrderForm &saved);
    QLineEdit *addBox(const QString &name, int limit);
    QPushButton *addButton(const QString &caption);
    QStringList checkedPackages() const;

    EditController *m_edit;
    EditButtonBar *m_bar;
    WorkingDetails m_details;
    QHash<QString, QLineEdit *> m_boxes;
    QHash<QString, QPushButton *> m_buttons;
    DateBox *m_regDate;
    DateBox *m_marryDate;
    QComboBox *m_receiver;
    QComboBox *m_second;
    QRadioButton *m_new;
    QRadioButton *m_old;
    QLabel *m_grade;
    QLabel *m_shootType;
    QTableWidget *m_packages;
    DetailGrid *m_grid;
    QPlainTextEdit *m_service;
    QString m_introducerId;
    QVariant m_gradeId;
    QVariant m_groomRegion;
    QVariant m_brideRegion;
    QString m_leadCard;
    QDate m_openedOn;
    bool m_packagePending = false;
    bool m_filling = false;
    bool m_typed = false; // staff typed or chose something in the entry under way
    std::optional<LoadedOrder> m_loaded;
    OrderForm m_lastSaved;
};
