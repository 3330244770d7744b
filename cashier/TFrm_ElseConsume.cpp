/*
 * Runs the 其他消费 dialog, which records an extra charge for a customer on one of two tab pages, and
 * only one of the two is shown. The first page takes a card by swipe, typed number or customer
 * list, and fills in that card's orders. It then books the charge through
 * OtherConsumption::saveOwed, or passes the card to the 客户收银 window. The second page books a
 * charge on a single carried-over order through OtherConsumption::saveCarriedOver. Widgets are
 * kept in hashes keyed by caption, and each page has an editing flag that enables its boxes,
 * relabels its button and decides whether closing must ask first.
 */
#include "TFrm_ElseConsume.h"

#include "Database.h"
#include "EnterKey.h"
#include "MoneyBox.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Holds the customer picker set by setPickers. It is a function-local static, so every dialog
// shares it, and while it is empty pickCustomer runs runCustomerList instead.
TFrm_ElseConsume::CustomerPicker &customerPicker()
{
    static TFrm_ElseConsume::CustomerPicker p;
    return p;
}

// Holds the staff picker in the same way; while it is empty, pickStaff runs runStaffList.
TFrm_ElseConsume::StaffPicker &staffPicker()
{
    static TFrm_ElseConsume::StaffPicker p;
    return p;
}

// 客户列表: every customer's name and card; a double-click chooses one.
std::optional<std::pair<QString, QString>> runCustomerList(QWidget *parent)
{
    // The dialog lives on the stack and exec blocks, so the lambda below can capture it and chosen
    // by reference. chosen stays empty unless a row is double-clicked, so 关闭 or closing the window
    // returns nothing.
    QDialog d(parent);
    d.setWindowTitle(QStringLiteral("客户列表"));
    d.resize(420, 480);
    auto *model = new QSqlQueryModel(&d);
    try {
        // A failed query shows the database error and returns nothing, so the caller leaves its
        // fields as they were.
        Database::con1().setQuery(model, QStringLiteral("select a.Cstm_Name as 客户姓名,a.Cstm_ID as 客户卡号 from T_Customer a"));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(parent, e);
        return std::nullopt;
    }
    auto *grid = new QTableView(&d);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setToolTip(QStringLiteral("双击选择客户"));
    std::optional<std::pair<QString, QString>> chosen;
    QObject::connect(grid, &QTableView::doubleClicked, &d, [&](const QModelIndex &i) {
        // Column 0 holds the name and column 1 the card, giving {name, card}, the order in which
        // pickCustomer unpacks the pair.
        chosen = {model->index(i.row(), 0).data().toString(), model->index(i.row(), 1).data().toString()};
        d.accept();
    });
    auto *close = new QPushButton(QStringLiteral("关闭"), &d);
    QObject::connect(close, &QPushButton::clicked, &d, &QDialog::reject);
    auto *layout = new QVBoxLayout(&d);
    layout->addWidget(grid);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    d.exec();
    return chosen;
}

// The check list of all employees with 确定.
std::optional<QStringList> runStaffList(QWidget *parent, const QStringList &names)
{
    QDialog d(parent);
    d.setWindowTitle(QStringLiteral("其他服务人员"));
    d.resize(300, 400);
    auto *list = new QListWidget(&d);
    // Every name starts unticked, so names already in 其他服务人员 are not shown ticked again.
    for (const QString &n : names) {
        auto *item = new QListWidgetItem(n, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    auto *ok = new QPushButton(QStringLiteral("确定"), &d);
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    auto *layout = new QVBoxLayout(&d);
    layout->addWidget(list);
    layout->addWidget(ok);
    // Only 确定 accepts. Esc or closing the window returns nothing, while 确定 with nothing ticked
    // returns an empty list.
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList ticked;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            ticked << list->item(i)->text();
    return ticked;
}

} // namespace

// Replaces both pickers for all dialogs opened later; passing empty functions brings back the
// built-in dialogs.
void TFrm_ElseConsume::setPickers(CustomerPicker customers, StaffPicker staff)
{
    customerPicker() = std::move(customers);
    staffPicker() = std::move(staff);
}

TFrm_ElseConsume::TFrm_ElseConsume(Page page, const QString &card, const QString &name, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrm_ElseConsume"));
    setWindowTitle(QStringLiteral("其他消费"));
    resize(560, 460);
    m_tabs = new QTabWidget(this);

    // Page 添加其他消费.
    auto *first = new QWidget(m_tabs);
    auto *form = new QFormLayout;
    // Creates a line edit and files it under key in the given hash. field, oldField and the slots
    // all look boxes up by these keys, so a key changed here must be changed everywhere it is
    // used.
    auto line = [&](QHash<QString, QLineEdit *> &into, const QString &key, QWidget *owner) {
        auto *e = new QLineEdit(owner);
        into.insert(key, e);
        return e;
    };
    // Buttons are keyed apart from their captions: both pages show 添加, so the second page's button
    // is keyed 老客户添加.
    auto button = [&](const QString &key, const QString &caption, QWidget *owner) {
        auto *b = new QPushButton(caption, owner);
        m_buttons.insert(key, b);
        return b;
    };
    auto *cardRow = new QHBoxLayout;
    cardRow->addWidget(line(m_fields, "客户卡号", first));
    cardRow->addWidget(new QLabel(QStringLiteral("客户姓名："), first));
    cardRow->addWidget(line(m_fields, "客户姓名", first));
    QPushButton *pick = button("...", QStringLiteral("..."), first);
    pick->setToolTip(QStringLiteral("从客户列表中选择"));
    pick->setFixedWidth(32);
    cardRow->addWidget(pick);
    form->addRow(QStringLiteral("客户卡号："), cardRow);
    form->addRow(QStringLiteral("刷 卡 处："), line(m_fields, "刷卡处", first));
    m_order = new QComboBox(first);
    m_order->setEditable(true);
    form->addRow(QStringLiteral("订 单 号："), m_order);
    m_item = new QComboBox(first);
    form->addRow(QStringLiteral("收费项目："), m_item);
    auto *moneyRow = new QHBoxLayout;
    moneyRow->addWidget(line(m_fields, "收费金额", first));
    moneyRow->addWidget(new QLabel(QStringLiteral("折扣："), first));
    moneyRow->addWidget(line(m_fields, "折扣", first));
    moneyRow->addWidget(new QLabel(QStringLiteral("实收金额："), first));
    moneyRow->addWidget(line(m_fields, "实收金额", first));
    form->addRow(QStringLiteral("收费金额："), moneyRow);
    m_staff = new QComboBox(first);
    form->addRow(QStringLiteral("服务人员："), m_staff);
    auto *otherRow = new QHBoxLayout;
    otherRow->addWidget(line(m_fields, "其他服务人员", first));
    otherRow->addWidget(button("选择", QStringLiteral("选择"), first));
    form->addRow(QStringLiteral("其他服务人员："), otherRow);
    m_addCustomer = new QCheckBox(QStringLiteral("保存同时添加新的客户资料"), first);
    form->addRow(QString(), m_addCustomer);
    auto *firstButtons = new QHBoxLayout;
    firstButtons->addStretch();
    firstButtons->addWidget(button("添加", QStringLiteral("添加"), first));
    firstButtons->addWidget(button("保存", QStringLiteral("保存"), first));
    firstButtons->addWidget(button("收银", QStringLiteral("收银"), first));
    auto *firstLayout = new QVBoxLayout(first);
    firstLayout->addLayout(form);
    firstLayout->addStretch();
    firstLayout->addLayout(firstButtons);
    // The amount boxes take money only and the discount box its own format; 其他服务人员 can be filled
    // only through 选择.
    acceptMoneyOnly(m_fields.value(QStringLiteral("收费金额")));
    acceptDiscountOnly(m_fields.value(QStringLiteral("折扣")));
    acceptMoneyOnly(m_fields.value(QStringLiteral("实收金额")));
    m_fields.value("其他服务人员")->setReadOnly(true);
    m_fields.value("刷卡处")->setToolTip(QStringLiteral("刷卡或输入卡号后按回车"));

    // Page 老客户多次消费.
    auto *second = new QWidget(m_tabs);
    auto *oldForm = new QFormLayout;
    m_order2Label = new QLabel(second);
    oldForm->addRow(QStringLiteral("订 单 号："), m_order2Label);
    m_oldItem = new QComboBox(second);
    oldForm->addRow(QStringLiteral("收费项目："), m_oldItem);
    oldForm->addRow(QStringLiteral("收费金额："), line(m_oldFields, "收费金额", second));
    oldForm->addRow(QStringLiteral("折扣："), line(m_oldFields, "折扣", second));
    oldForm->addRow(QStringLiteral("实收金额："), line(m_oldFields, "实收金额", second));
    oldForm->addRow(QStringLiteral("备注："), line(m_oldFields, "备注", second));
    acceptMoneyOnly(m_oldFields.value(QStringLiteral("收费金额")));
    acceptDiscountOnly(m_oldFields.value(QStringLiteral("折扣")));
    acceptMoneyOnly(m_oldFields.value(QStringLiteral("实收金额")));
    auto *note = new QLabel(QStringLiteral("注意： 在此处添加的消费将不进入收银流程！"), second);
    note->setStyleSheet(QStringLiteral("color: red;"));
    auto *secondButtons = new QHBoxLayout;
    secondButtons->addStretch();
    secondButtons->addWidget(button("老客户添加", QStringLiteral("添加"), second));
    auto *secondLayout = new QVBoxLayout(second);
    secondLayout->addLayout(oldForm);
    secondLayout->addWidget(note);
    secondLayout->addStretch();
    secondLayout->addLayout(secondButtons);

    m_tabs->addTab(first, QStringLiteral("添加其他消费"));
    m_tabs->addTab(second, QStringLiteral("老客户多次消费"));
    // Page index 0 is 添加其他消费 and index 1 is 老客户多次消费. The page not asked for is hidden, and the one
    // asked for is made current.
    m_tabs->setTabVisible(page == Page::AddConsumption ? 1 : 0, false);
    m_tabs->setCurrentIndex(page == Page::AddConsumption ? 0 : 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);

    connect(m_buttons.value("添加"), &QPushButton::clicked, this, &TFrm_ElseConsume::addOrCancel);
    connect(m_buttons.value("保存"), &QPushButton::clicked, this, &TFrm_ElseConsume::save);
    connect(m_buttons.value("收银"), &QPushButton::clicked, this, &TFrm_ElseConsume::openCashier);
    connect(m_buttons.value("..."), &QPushButton::clicked, this, &TFrm_ElseConsume::pickCustomer);
    connect(m_buttons.value("选择"), &QPushButton::clicked, this, &TFrm_ElseConsume::pickStaff);
    connect(m_buttons.value("老客户添加"), &QPushButton::clicked, this, &TFrm_ElseConsume::addOrSaveOld);
    connect(m_fields.value("刷卡处"), &QLineEdit::returnPressed, this, &TFrm_ElseConsume::swipe);
    EnterKey::doesJob(m_fields.value("刷卡处"));

    // A failure here leaves the item and staff lists empty, but the window still opens.
    try {
        const QStringList items = OtherConsumption::chargeItemNames();
        m_item->addItems(items);
        m_oldItem->addItems(items);
        m_staff->addItems(OtherConsumption::employeeNames());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    // No item or staff is preselected. hasUnsavedEntry counts a chosen item (index 0 or more) as
    // an entry, so a preselected item would make every close ask first.
    for (QComboBox *b : {m_item, m_oldItem, m_staff})
        b->setCurrentIndex(-1);
    m_fields.value("客户卡号")->setText(card);
    m_fields.value("客户姓名")->setText(name);
    // The first page lists every order of the card; the second takes only the card's last order,
    // which setCarriedOverOrder shows.
    if (page == Page::AddConsumption)
        fillOrders(card);
    else
        setCarriedOverOrder(OtherConsumption::lastOrderOf(card));
    // Both pages start out not editing, so the boxes that setEditing and setOldEditing control
    // stay disabled until 添加 is pressed.
    setEditing(false);
    setOldEditing(false);
    focusFirstBox();
}

void TFrm_ElseConsume::setCarriedOverOrder(const std::optional<OtherConsumption::CarriedOverOrder> &order)
{
    m_order2 = order;
    // With no order the label shows 没有找到该客户的订单, and addOrSaveOld refuses to save.
    m_order2Label->setText(order ? order->orderId + QStringLiteral("    ") + order->name : QStringLiteral("没有找到该客户的订单"));
}

void TFrm_ElseConsume::fillOrders(const QString &card)
{
    // The list is cleared first, so a failed query leaves it empty rather than showing the
    // previous card's orders.
    m_order->clear();
    try {
        m_order->addItems(OtherConsumption::ordersOf(card));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TFrm_ElseConsume::setEditing(bool editing)
{
    m_editing = editing;
    // The swipe box, order, staff and tick box are left out of these lists and stay enabled either
    // way, so a card can be swiped and an order chosen before 添加 is pressed.
    for (const char *f : {"客户卡号", "客户姓名", "收费金额", "折扣", "实收金额", "其他服务人员"})
        m_fields.value(QString::fromUtf8(f))->setEnabled(editing);
    for (QWidget *w : std::initializer_list<QWidget *>{m_item, m_buttons.value("..."), m_buttons.value("选择"), m_buttons.value("保存")})
        w->setEnabled(editing);
    // The same button cancels while editing; addOrCancel reads m_editing to tell which action was
    // meant.
    m_buttons.value("添加")->setText(editing ? QStringLiteral("取消") : QStringLiteral("添加"));
}

bool TFrm_ElseConsume::hasUnsavedEntry() const
{
    // Card and name are left out because they come from construction, a swipe or the list, not
    // from a typed entry. For example, an item chosen with every amount empty still counts as
    // unsaved.
    if (m_editing) {
        for (const char *f : {"收费金额", "折扣", "实收金额", "其他服务人员"})
            if (!m_fields.value(QString::fromUtf8(f))->text().trimmed().isEmpty())
                return true;
        if (m_item->currentIndex() >= 0)
            return true;
    }
    // On the second page any of its four boxes counts, 备注 included.
    if (m_oldEditing) {
        for (const QLineEdit *e : m_oldFields)
            if (!e->text().trimmed().isEmpty())
                return true;
        if (m_oldItem->currentIndex() >= 0)
            return true;
    }
    return false;
}

void TFrm_ElseConsume::reject()
{
    // Esc and the window's close button both come through here. When the user declines to discard,
    // the dialog stays open with its entries.
    if (hasUnsavedEntry() && !UiServices::instance().confirmDiscard(this))
        return;
    QDialog::reject();
}

void TFrm_ElseConsume::addOrCancel()
{
    // Cancel clears what hasUnsavedEntry checks but keeps card, name, order and staff, so the next
    // 添加 goes on with the same customer.
    if (m_editing) {
        for (const char *f : {"收费金额", "折扣", "实收金额", "其他服务人员"})
            m_fields.value(QString::fromUtf8(f))->clear();
        m_item->setCurrentIndex(-1);
        setEditing(false);
        return;
    }
    setEditing(true);
    focusFirstBox();
}

void TFrm_ElseConsume::focusFirstBox()
{
    QWidget *first = nullptr;
    // On the second page the focus goes to the item box while editing, and otherwise to its 添加/保存
    // button.
    if (m_tabs->currentIndex() == 1)
        first = m_oldEditing ? static_cast<QWidget *>(m_oldItem) : m_buttons.value("老客户添加");
    else if (!m_editing)
        first = m_fields.value("刷卡处"); // a swipe (or a typed card) starts the entry
    else if (m_fields.value("客户卡号")->text().trimmed().isEmpty())
        first = m_fields.value("客户卡号");
    else
        first = m_item; // the customer is known: the item comes first
    first->setFocus(Qt::OtherFocusReason);
}

void TFrm_ElseConsume::save()
{
    // Card, name and order are trimmed, while the amounts are passed as typed; checking and
    // converting them is left to saveOwed.
    const OtherConsumption::OwedInput in{m_fields.value("客户卡号")->text().trimmed(),
                                         m_fields.value("客户姓名")->text().trimmed(),
                                         m_order->currentText().trimmed(),
                                         m_item->currentText(),
                                         m_fields.value("收费金额")->text(),
                                         m_fields.value("折扣")->text(),
                                         m_fields.value("实收金额")->text(),
                                         m_staff->currentText(),
                                         m_fields.value("其他服务人员")->text(),
                                         m_addCustomer->isChecked()};
    // On failure the entry stays as typed so it can be corrected.
    if (!OtherConsumption::saveOwed(in, this))
        return;
    // Only the amounts are cleared. The item and the other staff stay and come back enabled at the
    // next 添加, but hasUnsavedEntry ignores them while not editing.
    for (const char *f : {"收费金额", "折扣", "实收金额"})
        m_fields.value(QString::fromUtf8(f))->clear();
    setEditing(false);
}

void TFrm_ElseConsume::openCashier()
{
    const QString card = m_fields.value("客户卡号")->text().trimmed();
    // Both card and name are required, so a card typed without a name does not open the cashier
    // window.
    if (card.isEmpty() || m_fields.value("客户姓名")->text().trimmed().isEmpty()) {
        UiServices::instance().information(this, QStringLiteral("请输入完整的用户信息！"), UiServices::captionInfo());
        return;
    }
    // Hands the card to the window registered under 客户收银.
    WindowRegistry::open(QStringLiteral("客户收银"), this, {{"cardId", card}});
}

void TFrm_ElseConsume::swipe()
{
    QLineEdit *box = m_fields.value("刷卡处");
    const QString card = box->text().trimmed();
    // The box holds the card number alone, selected: whatever comes next (a
    // second swipe, a number typed) replaces it instead of being added to it.
    box->setText(card);
    box->selectAll();
    try {
        // Takes the first matching customer row. With no match nothing else changes, and the
        // selected card number waits to be replaced.
        if (const auto r = Database::con1().first(QStringLiteral("select * from T_customer where Cstm_ID=:a order by Psnl_ID"), {{"a", card}})) {
            m_fields.value("客户卡号")->setText(card);
            m_fields.value("客户姓名")->setText(r->value(QStringLiteral("Cstm_Name")).toString());
            // The order list is refilled only for a card that was found.
            fillOrders(card);
            // The customer is found: the entry goes on in the next box (the
            // item while adding, else the order), and the swipe box keeps
            // the card number alone.
            if (m_editing)
                m_item->setFocus(Qt::OtherFocusReason);
            else
                m_order->setFocus(Qt::OtherFocusReason);
        }
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TFrm_ElseConsume::pickCustomer()
{
    // A picker set by setPickers runs instead of the list dialog.
    const auto chosen = customerPicker() ? customerPicker()(this) : runCustomerList(this);
    if (!chosen)
        return;
    // The pair is {name, card}: first fills the name, and second fills the card and the order
    // list.
    m_fields.value("客户姓名")->setText(chosen->first);
    m_fields.value("客户卡号")->setText(chosen->second);
    fillOrders(chosen->second);
}

void TFrm_ElseConsume::pickStaff()
{
    QStringList names;
    // The employee list is read again for each pick rather than taken from the staff box.
    try {
        names = OtherConsumption::employeeNames();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return;
    }
    const auto ticked = staffPicker() ? staffPicker()(this, names) : runStaffList(this, names);
    // Only an accepted list replaces the text; an accepted empty list also goes through
    // otherStaffText.
    if (ticked)
        m_fields.value("其他服务人员")->setText(OtherConsumption::otherStaffText(*ticked));
}

void TFrm_ElseConsume::setOldEditing(bool editing)
{
    m_oldEditing = editing;
    for (QLineEdit *e : std::as_const(m_oldFields))
        e->setEnabled(editing);
    m_oldItem->setEnabled(editing);
    // The label names what the next press does: 添加 starts editing and 保存 saves.
    m_buttons.value("老客户添加")->setText(editing ? QStringLiteral("保存") : QStringLiteral("添加"));
}

void TFrm_ElseConsume::addOrSaveOld()
{
    if (!m_oldEditing) {
        setOldEditing(true);
        focusFirstBox();
        return;
    }
    // This check comes only at the save press, so editing can start without an order but saving
    // cannot.
    if (!m_order2) {
        UiServices::instance().information(this, QStringLiteral("没有找到该客户的订单！"), UiServices::captionInfo());
        return;
    }
    const OtherConsumption::CarriedOverInput in{m_oldItem->currentText(), m_oldFields.value("收费金额")->text(),
                                                m_oldFields.value("折扣")->text(), m_oldFields.value("实收金额")->text(),
                                                m_oldFields.value("备注")->text()};
    // On failure the entries stay as typed; on success every box and the item are cleared and
    // editing ends.
    if (!OtherConsumption::saveCarriedOver(*m_order2, in, this))
        return;
    for (QLineEdit *e : std::as_const(m_oldFields))
        e->clear();
    m_oldItem->setCurrentIndex(-1);
    setOldEditing(false);
}
