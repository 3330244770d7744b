#pragma once

#include "OtherConsumption.h"

#include <QDialog>
#include <QHash>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// Other consumption (其他消费). Opened from the main window it shows only
// the page 添加其他消费 for the current customer; opened after a carried-over
// customer's order it shows only 老客户多次消费, booked on that order.
class TFrm_ElseConsume : public QDialog
{
    Q_OBJECT

public:
    enum class Page { AddConsumption, CarriedOver };
    TFrm_ElseConsume(Page page, const QString &card, const QString &name, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    // First page.
    QLineEdit *field(const QString &caption) const { return m_fields.value(caption); } // "客户卡号", "客户姓名", "刷卡处", "收费金额", "折扣", "实收金额", "其他服务人员"
    QComboBox *orderBox() const { return m_order; }
    QComboBox *itemBox() const { return m_item; }
    QComboBox *staffBox() const { return m_staff; }
    QCheckBox *addCustomerBox() const { return m_addCustomer; }
    QPushButton *button(const QString &name) const { return m_buttons.value(name); } // "添加", "保存", "收银", "...", "选择", "老客户添加"
    // Second page.
    QLineEdit *oldField(const QString &caption) const { return m_oldFields.value(caption); } // "收费金额", "折扣", "实收金额", "备注"
    QComboBox *oldItemBox() const { return m_oldItem; }
    void setCarriedOverOrder(const std::optional<OtherConsumption::CarriedOverOrder> &order);
    QLabel *carriedOverOrderLabel() const { return m_order2Label; }

    // How the customer list and the staff check list run; tests replace them.
    // The customer picker returns {name, card} or nothing; the staff picker the ticked names or nothing.
    using CustomerPicker = std::function<std::optional<std::pair<QString, QString>>(QWidget *)>;
    using StaffPicker = std::function<std::optional<QStringList>(QWidget *, const QStringList &names)>;
    static void setPickers(CustomerPicker customers, StaffPicker staff);

    // Money or an item typed after 添加 and not saved: closing asks first
    // (否, the default, keeps the window open).
    bool hasUnsavedEntry() const;
    void reject() override;

public slots:
    void addOrCancel();     // 添加 / 取消
    void save();            // 保存
    void openCashier();     // 收银
    void swipe();           // Enter in 刷 卡 处
    void pickCustomer();    // ...
    void pickStaff();       // 选择
    void addOrSaveOld();    // 老客户多次消费: 添加 / 保存

private:
    void setEditing(bool editing);
    void setOldEditing(bool editing);
    // The cursor to the first box the entry needs now.
    void focusFirstBox();
    void fillOrders(const QString &card);

    QTabWidget *m_tabs;
    QHash<QString, QLineEdit *> m_fields, m_oldFields;
    QComboBox *m_order, *m_item, *m_staff, *m_oldItem;
    QCheckBox *m_addCustomer;
    QHash<QString, QPushButton *> m_buttons;
    bool m_editing = false, m_oldEditing = false;
    std::optional<OtherConsumption::CarriedOverOrder> m_order2;
    QLabel *m_order2Label;
};
