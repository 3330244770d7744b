/*
 * Runs the customer registration window: it lays out the order and couple boxes, a package list, a
 * consumption-detail grid and a service pane, then lets an EditController drive add, modify,
 * delete and cancel through the hooks set in build(). Saving, loading and lookups go through
 * OrderRecords and PackageRecords, and the small pickers are reached through the ask… callbacks
 * set in the constructor. Four members shape every step: m_filling is raised while code fills
 * widgets so change handlers stay quiet, m_typed records hand edits, m_loaded holds the order on
 * screen, and m_packagePending marks a package being created inside the window. While a package is
 * pending, the toolbar is locked.
 */
#include "TfrmRegister.h"

#include "CardDevice.h"
#include "ClassificationWindows.h"
#include "DateText.h"
#include "DbError.h"
#include "DateBox.h"
#include "EditWidgets.h"
#include "EnterKey.h"
#include "MoneyBox.h"
#include "OrderListWindows.h"
#include "PackageRecords.h"
#include "PackageWindows.h"
#include "TFrm_zmkcx.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The one place the window makes its date boxes: blank until a date is typed or picked.
DateBox *makeDateBox(QWidget *parent)
{
    return new DateBox(parent);
}

// Reads a date box for form(): any text typed but not yet committed is committed first, so a date
// typed without leaving the box still counts. A blank box gives a null QDate.
QDate dateOf(DateBox *box)
{
    box->commitTyped();
    return box->isBlank() ? QDate() : box->date();
}


} // namespace

// Pushes the value of an open cell editor into the model before anyone reads the rows. Saving and
// package creation call it so the last typed cell is not lost. Outside the editing state it does
// nothing.
void DetailGrid::commitPending()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The open cell editor is the visible widget the grid put on its viewport.
    for (QWidget *editor : viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible())
            continue;
        // commitData writes the editor's value to the model. closeEditor with NoHint then closes
        // it without moving to another cell.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Enter moves along the row like Tab and wraps to the next row. For example, with 3 columns and
// the cursor on (1,2), col becomes 3, which is not below 3, so the cursor goes to (2,0). If that
// row does not exist yet, an editable WorkingDetails model appends an empty row; otherwise the
// cursor stays on the last row.
void DetailGrid::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && model()) {
        // The pending edit is committed before the current index changes, so the value typed in
        // the cell is kept.
        commitPending();
        const QModelIndex i = currentIndex();
        const int rows = model()->rowCount(), cols = model()->columnCount();
        // With no current cell, the walk starts at (0,0).
        int row = i.isValid() ? i.row() : 0, col = i.isValid() ? i.column() + 1 : 0;
        if (col >= cols) {
            col = 0;
            ++row;
        }
        if (row >= rows) {
            if (auto *details = qobject_cast<WorkingDetails *>(model()); details && editTriggers() != NoEditTriggers)
                details->appendEmpty();
            else
                row = rows - 1;
        }
        setCurrentIndex(model()->index(row, col));
        // Returns here so the base class does not also act on the Enter key.
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

TfrmRegister::TfrmRegister(QWidget *parent)
    : QDialog(parent), m_openedOn(QDate::currentDate())
{
    setWindowTitle(QStringLiteral("客户资料登记"));
    build();

    // A name that is blank after trimming counts as "no package", whatever button closed the
    // dialog. The caller then starts nothing.
    askPackage = [this](QString &name, QString &price) {
        TFrm_txtj dialog(this);
        dialog.exec();
        name = dialog.packageName();
        price = dialog.price();
        return !name.trimmed().isEmpty();
    };
    // An empty string means nothing was chosen. The 查找订单 handler then loads nothing.
    askOrder = [this] {
        TFrm_ddlb list(this);
        return list.exec() == QDialog::Accepted ? list.chosenOrder() : QString();
    };
    // As with askPackage, only a non-blank name counts as a choice. The card is handed back as the
    // introducer's id.
    askIntroducer = [this](QString &name, QString &card) {
        TFrm_czjsr search(this);
        search.exec();
        name = search.chosenName();
        card = search.chosenCard();
        return !name.trimmed().isEmpty();
    };
    // The picker is given "1" for the groom and "0" for the bride. It opens at the mouse pointer,
    // and only an accepted dialog sets the region.
    askRegion = [this](bool groom, QString &name, QVariant &id) {
        TFrm_qylb picker(groom ? QStringLiteral("1") : QStringLiteral("0"), this);
        picker.move(QCursor::pos());
        if (picker.exec() != QDialog::Accepted)
            return false;
        name = picker.regionName();
        id = picker.regionId();
        return true;
    };
}

// Every box is registered in m_boxes under its name, so box(name), form(), clearFields() and
// applyFieldStates() all reach it. A limit of 0 leaves the length open. textEdited fires on user
// typing but not on setText, so code that fills boxes does not mark the entry as typed.
QLineEdit *TfrmRegister::addBox(const QString &name, int limit)
{
    auto *box = new QLineEdit(this);
    box->setObjectName(name);
    if (limit > 0)
        box->setMaxLength(limit);
    m_boxes.insert(name, box);
    connect(box, &QLineEdit::textEdited, this, [this] { m_typed = true; });
    return box;
}

// Buttons are keyed by their caption, so button() lookups must use the exact caption text.
// Auto-default is off so that Enter in a box does not press a dialog button.
QPushButton *TfrmRegister::addButton(const QString &caption)
{
    auto *b = new QPushButton(caption, this);
    b->setAutoDefault(false);
    m_buttons.insert(caption, b);
    return b;
}

void TfrmRegister::build()
{
    resize(1180, 700);

    // Toolbar: 添加 / 删除 / 修改 / 取消 / 返回; the button that started an entry saves it.
    m_edit = new EditController(this);
    m_edit->setMessageParent(this);
    // With this layout, the toolbar button that started an entry is the one that saves it.
    m_edit->setLayout(EditController::Layout::StartButtonSaves);
    m_edit->setCaption(EditController::Role::Cancel, QStringLiteral("取消"));
    m_edit->setCaption(EditController::Role::Close, QStringLiteral("  返回  "));
    using R = EditController::Role;
    m_bar = new EditButtonBar(m_edit, this, {R::Add, R::Delete, R::Modify, R::Cancel, R::Close});
    m_bar->layout()->addStretch();
    auto *title = new QLabel(QStringLiteral("客户资料登记"), this);
    QFont tf = title->font();
    tf.setPointSize(tf.pointSize() + 4);
    tf.setBold(true);
    title->setFont(tf);

    // Order and couple.
    auto *fields = new QGridLayout;
    auto label = [this](const char *text) { return new QLabel(QString::fromUtf8(text), this); };
    // Each "..." button is registered under a name of its own rather than its caption, so several
    // of them can be looked up apart.
    auto dots = [this](const QString &name) {
        auto *b = new QPushButton(QStringLiteral("..."), this);
        b->setAutoDefault(false);
        b->setFixedWidth(30);
        m_buttons.insert(name, b);
        return b;
    };
    auto withDots = [&](QLineEdit *box, QPushButton *b) {
        auto *row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(box, 1);
        row->addWidget(b);
        return row;
    };

    fields->addWidget(label("单号："), 0, 0);
    fields->addLayout(withDots(addBox(QStringLiteral("单号"), 20), dots(QStringLiteral("查找订单"))), 0, 1);
    fields->addWidget(label("客户卡号："), 0, 2);
    fields->addWidget(addBox(QStringLiteral("客户卡号"), 20), 0, 3);
    fields->addWidget(label("子卡号："), 0, 4);
    fields->addWidget(addBox(QStringLiteral("子卡号"), 15), 0, 5);
    fields->addWidget(label("介绍人："), 1, 0);
    fields->addLayout(withDots(addBox(QStringLiteral("介绍人"), 15), dots(QStringLiteral("查找介绍人"))), 1, 1);
    // The introducer can only be set from the lookup dialog or from the sub-card's Enter handler,
    // both of which also set m_introducerId.
    box(QStringLiteral("介绍人"))->setReadOnly(true);
    fields->addWidget(label("积分："), 1, 2);
    fields->addWidget(addBox(QStringLiteral("积分"), 15), 1, 3);
    acceptMoneyOnly(box(QStringLiteral("积分")));

    // Builds one partner row. The box names come from the side prefix: "男" gives 男宾, 男电话, 男手机,
    // 男小灵通 and 男区域. form(), loadOrder() and fillFromCustomer() all rely on these exact names.
    auto partnerRow = [&](int row, const char *caption, const QString &side) {
        fields->addWidget(label(caption), row, 0);
        fields->addWidget(addBox(side == QStringLiteral("男") ? QStringLiteral("男宾") : QStringLiteral("女宾"), 10), row, 1);
        fields->addWidget(label("电话："), row, 2);
        fields->addWidget(addBox(side + QStringLiteral("电话"), 15), row, 3);
        fields->addWidget(label("手机："), row, 4);
        fields->addWidget(addBox(side + QStringLiteral("手机"), 15), row, 5);
        fields->addWidget(label("小灵通："), row, 6);
        fields->addWidget(addBox(side + QStringLiteral("小灵通"), 15), row, 7);
        fields->addWidget(label("区域："), row, 8);
        // The region text comes only from the picker. Its id is kept apart in m_groomRegion or
        // m_brideRegion.
        QLineEdit *region = addBox(side + QStringLiteral("区域"), 0);
        region->setReadOnly(true);
        fields->addLayout(withDots(region, dots(side + QStringLiteral("区域选择"))), row, 9);
    };
    partnerRow(2, "男宾：", QStringLiteral("男"));
    partnerRow(3, "女宾：", QStringLiteral("女"));

    fields->addWidget(label("套系："), 4, 0);
    fields->addWidget(addBox(QStringLiteral("套系"), 60), 4, 1, 1, 3);
    fields->addWidget(label("套系金额："), 4, 4);
    fields->addWidget(addBox(QStringLiteral("套系金额"), 15), 4, 5);
    fields->addWidget(label("折扣："), 4, 6);
    fields->addWidget(addBox(QStringLiteral("折扣"), 0), 4, 7);
    fields->addWidget(label("实收金额："), 4, 8);
    fields->addWidget(addBox(QStringLiteral("实收金额"), 15), 4, 9);
    acceptMoneyOnly(box(QStringLiteral("套系金额")));
    acceptDiscountOnly(box(QStringLiteral("折扣")));
    acceptMoneyOnly(box(QStringLiteral("实收金额")));
    // The discount starts at 1. clearFields() keeps whatever discount is in the box across
    // entries.
    box(QStringLiteral("折扣"))->setText(QStringLiteral("1"));

    m_regDate = makeDateBox(this);
    m_marryDate = makeDateBox(this);
    m_shootType = new QLabel(this);
    m_receiver = new QComboBox(this);
    m_second = new QComboBox(this);
    fields->addWidget(label("登记日期："), 5, 0);
    fields->addWidget(m_regDate, 5, 1);
    fields->addWidget(label("结婚日期："), 5, 2);
    fields->addWidget(m_marryDate, 5, 3);
    fields->addWidget(label("拍摄类型:"), 5, 4);
    fields->addWidget(m_shootType, 5, 5);
    fields->addWidget(label("接单员:"), 5, 6);
    fields->addWidget(m_receiver, 5, 7);
    fields->addWidget(label("副接:"), 5, 8);
    fields->addWidget(m_second, 5, 9);

    m_new = new QRadioButton(QStringLiteral("新客户"), this);
    m_old = new QRadioButton(QStringLiteral("老客户"), this);
    // New customer is the default. The 老客户 button is read as carriedOver, which decides the
    // payment window opened after a new save.
    m_new->setChecked(true);
    m_grade = new QLabel(this);
    QFont gf = m_grade->font();
    gf.setPointSize(gf.pointSize() + 8);
    gf.setBold(true);
    m_grade->setFont(gf);
    m_grade->setStyleSheet(QStringLiteral("color: red;"));
    // Keeps room for the enlarged grade text even while the label is empty.
    m_grade->setMinimumHeight(QFontMetrics(gf).height() + 4);
    auto *kind = new QHBoxLayout;
    kind->addWidget(m_new);
    kind->addWidget(m_old);
    kind->addSpacing(24);
    kind->addWidget(m_grade, 1);
    fields->addLayout(kind, 6, 0, 1, 6);
    for (int c : {1, 3, 5, 7, 9})
        fields->setColumnStretch(c, 1);

    // Panels: packages, consumption details, services.
    m_packages = new QTableWidget(0, 2, this);
    m_packages->setHorizontalHeaderLabels({QStringLiteral("套系名称"), QStringLiteral("套系价格")});
    m_packages->verticalHeader()->hide();
    m_packages->horizontalHeader()->setStretchLastSection(true);
    m_packages->setColumnWidth(0, 160);
    // Package names cannot be edited in place; only their check boxes change. Toggling a check box
    // still emits itemChanged, which is how a click reaches packageClicked().
    m_packages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_packages->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(m_packages, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Changes made while the list is being filled are ignored. Only a check toggled on the
        // name column recomputes the details.
        if (!m_filling && item->column() == 0) {
            m_typed = true;
            packageClicked();
        }
    });
    auto *packageBox = new QGroupBox(QStringLiteral("套系"), this);
    auto *pl = new QVBoxLayout(packageBox);
    pl->addWidget(m_packages);
    auto *pb = new QHBoxLayout;
    for (const char *c : {"添加套系", "删除套系", "撤销"})
        pb->addWidget(addButton(QString::fromUtf8(c)));
    pl->addLayout(pb);

    auto *apply = addButton(QStringLiteral(">"));
    apply->setToolTip(QStringLiteral("选中套系添加到消费明细"));
    apply->setFixedWidth(32);

    m_grid = new DetailGrid(this);
    m_grid->setModel(&m_details);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 200);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *gridMenu = new QMenu(this);
    // Removes the grid's current row. With no current cell, the action does nothing.
    gridMenu->addAction(QStringLiteral("删除...(&D)"), this, [this] {
        if (m_grid->currentIndex().isValid())
            m_details.removeAt(m_grid->currentIndex().row());
    });
    // Resetting the view redraws the grid from m_details and drops its current cell.
    gridMenu->addAction(QStringLiteral("刷新"), this, [this] { m_grid->reset(); });
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this, gridMenu](const QPoint &p) { gridMenu->popup(m_grid->viewport()->mapToGlobal(p)); });
    auto *detailBox = new QGroupBox(QStringLiteral("消费明细"), this);
    (new QVBoxLayout(detailBox))->addWidget(m_grid);

    // The service pane is read-only except while a new package is being made (startPackage /
    // undoPackage).
    m_service = new QPlainTextEdit(this);
    m_service->setReadOnly(true);
    auto *serviceBox = new QGroupBox(QStringLiteral("服务内容"), this);
    (new QVBoxLayout(serviceBox))->addWidget(m_service);

    auto *panels = new QHBoxLayout;
    panels->addWidget(packageBox, 3);
    panels->addWidget(apply);
    panels->addWidget(detailBox, 3);
    panels->addWidget(serviceBox, 3);

    auto *foot = new QHBoxLayout;
    foot->addStretch();
    for (const char *c : {"写入磁卡", "服务安排", "选片", "子母卡查询"})
        foot->addWidget(addButton(QString::fromUtf8(c)));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_bar);
    layout->addLayout(fields);
    layout->addLayout(panels, 1);
    layout->addLayout(foot);

    // Behaviour. What staff change by hand makes the entry unsaved work.
    for (DateBox *d : {m_regDate, m_marryDate})
        connect(d, &DateBox::valueChanged, this, [this] {
            // Date changes made by code under m_filling do not count as typing.
            if (!m_filling)
                m_typed = true;
        });
    // activated fires only on a user choice, not on setCurrentIndex, so filling the combos does
    // not mark the entry as typed.
    for (QComboBox *c : {m_receiver, m_second})
        connect(c, &QComboBox::activated, this, [this] { m_typed = true; });
    for (QRadioButton *r : {m_new, m_old})
        connect(r, &QRadioButton::clicked, this, [this] { m_typed = true; });
    connect(&m_details, &QAbstractItemModel::dataChanged, this, [this] {
        if (!m_filling)
            m_typed = true;
    });
    // Editing the amount or the discount recomputes 实收金额 through amountChanged. That change in
    // turn runs chargedChanged, which looks up the customer grade.
    connect(box(QStringLiteral("套系金额")), &QLineEdit::textChanged, this, &TfrmRegister::amountChanged);
    connect(box(QStringLiteral("折扣")), &QLineEdit::textChanged, this, &TfrmRegister::amountChanged);
    connect(box(QStringLiteral("实收金额")), &QLineEdit::textChanged, this, &TfrmRegister::chargedChanged);
    // Enter in the sub-card box looks up its introducer on the way to the next box.
    connect(box(QStringLiteral("子卡号")), &QLineEdit::returnPressed, this, &TfrmRegister::subCardEntered);
    EnterKey::doesJob(box(QStringLiteral("子卡号")), EnterKey::AfterJob::MoveOn);
    connect(apply, &QPushButton::clicked, this, &TfrmRegister::applyPackages);
    connect(button(QStringLiteral("添加套系")), &QPushButton::clicked, this, &TfrmRegister::addPackage);
    connect(button(QStringLiteral("删除套系")), &QPushButton::clicked, this, &TfrmRegister::deletePackages);
    connect(button(QStringLiteral("撤销")), &QPushButton::clicked, this, &TfrmRegister::undoPackage);
    connect(button(QStringLiteral("写入磁卡")), &QPushButton::clicked, this, &TfrmRegister::writeCard);
    connect(button(QStringLiteral("服务安排")), &QPushButton::clicked, this, &TfrmRegister::arrangeService);
    connect(button(QStringLiteral("子母卡查询")), &QPushButton::clicked, this, &TfrmRegister::openCardLookup);
    // Without an askOrder callback, or with no choice made, nothing is loaded.
    connect(button(QStringLiteral("查找订单")), &QPushButton::clicked, this, [this] {
        const QString id = askOrder ? askOrder() : QString();
        if (!id.isEmpty())
            loadOrder(id);
    });
    connect(button(QStringLiteral("查找介绍人")), &QPushButton::clicked, this, [this] {
        QString name, card;
        if (askIntroducer && askIntroducer(name, card))
            setIntroducer(name, card);
    });
    for (bool groom : {true, false}) {
        // groom is captured by value, so each of the two buttons keeps its own side.
        connect(button(groom ? QStringLiteral("男区域选择") : QStringLiteral("女区域选择")), &QPushButton::clicked, this, [this, groom] {
            QString name;
            QVariant id;
            if (askRegion && askRegion(groom, name, id))
                setRegion(groom, name, id);
        });
    }
    // The arrangement window comes with the schedule; until its opener is there the button stays off.
    button(QStringLiteral("服务安排"))->setEnabled(WindowRegistry::hasOpener(QStringLiteral("服务安排")));
    // 选片 of the order shown (a saved one: its photos and marks hang on its number).
    connect(button(QStringLiteral("选片")), &QPushButton::clicked, this, [this] {
        // A typed order number is not enough: an order must be loaded or saved (m_loaded set)
        // before photo selection opens.
        const QString id = form().orderId.trimmed();
        if (!m_loaded || id.isEmpty()) {
            UiServices::instance().information(this, QStringLiteral("请先查找或保存订单，再选片。"));
            return;
        }
        WindowRegistry::open(QStringLiteral("选片"), this, {{"orderId", id}});
    });
    button(QStringLiteral("选片"))->setEnabled(WindowRegistry::hasOpener(QStringLiteral("选片")));

    EditController::Hooks h;
    // True only while an order is loaded or has just been saved as an edit.
    h.hasCurrent = [this] { return m_loaded.has_value(); };
    h.started = [this](EditController::State s) {
        // The boxes are switched on first: the cursor cannot go into a box
        // that is still off.
        if (s == EditController::State::Insert) {
            // A new entry starts empty. The loaded order is dropped before applyFieldStates so the
            // boxes are switched on for insert.
            clearFields();
            m_loaded.reset();
            applyFieldStates();
            box(QStringLiteral("单号"))->setFocus(Qt::OtherFocusReason);
        } else {
            // Modify keeps the loaded values, and the cursor goes to the amount because the money
            // boxes are the main fields still on.
            applyFieldStates();
            box(QStringLiteral("套系金额"))->setFocus(Qt::OtherFocusReason);
        }
    };
    // The checks and the writing are one step: OrderRecords shows the message
    // of whatever stopped the save, and the window stays in its state.
    h.validate = [this](EditController::State s) { return saveEntered(s == EditController::State::Insert); };
    // m_lastSaved is set by saveEntered only when the save succeeded, so afterSave reports the
    // form as it was written.
    h.saved = [this](EditController::State s) { afterSave(s == EditController::State::Insert, m_lastSaved); };
    h.confirmDelete = [this] {
        // With no order number there is nothing to delete: no question is asked and the delete
        // stops.
        if (box(QStringLiteral("单号"))->text().trimmed().isEmpty())
            return false;
        return UiServices::instance().question(this, QStringLiteral("确实要删除吗？"), QStringLiteral("确认"));
    };
    // The order is removed by the number in the 单号 box.
    h.remove = [this] { OrderRecords::remove(box(QStringLiteral("单号"))->text()); };
    h.removed = [this] {
        clearFields();
        m_loaded.reset();
        applyFieldStates();
    };
    h.cancelled = [this] {
        clearFields();
        m_loaded.reset();
        applyFieldStates();
    };
    m_edit->setHooks(h);
    // Closing through the toolbar goes through reject(), so the unsaved-entry check runs there as
    // well.
    connect(m_edit, &EditController::closeRequested, this, &QDialog::reject);

    // A blank first entry means "no one". clearFields() and loadOrder()'s fallback both select
    // index 0 to show it.
    m_filling = true;
    const QStringList employees = OrderRecords::employeeNames();
    m_receiver->addItem(QString());
    m_receiver->addItems(employees);
    m_second->addItem(QString());
    m_second->addItems(employees);
    m_filling = false;
    // The package list is loaded before the field states are applied, because applyFieldStates
    // enables or disables that list.
    reloadPackages();
    applyFieldStates();
}

// ---------------------------------------------------------------------------

void TfrmRegister::setShootType(const QString &type)
{
    m_shootType->setText(type);
}

// OrderRecords fills the form from the lead card. add() runs first because its started hook clears
// the boxes and m_leadCard, so the values are written after it.
void TfrmRegister::fillFromLead(const QString &leadCard, const QString &shootType)
{
    OrderForm f;
    f.shootType = shootType;
    OrderRecords::fillFromLead(f, leadCard);
    // The couple is there already: the window opens on the new order.
    if (!m_edit->isEditing())
        m_edit->add();
    setShootType(f.shootType);
    // Kept for the save, which receives it through form().leadCard. clearFields() and a successful
    // new save clear it again.
    m_leadCard = leadCard;
    box(QStringLiteral("客户卡号"))->setText(f.cardId);
    box(QStringLiteral("男宾"))->setText(f.groom.name);
    box(QStringLiteral("男电话"))->setText(f.groom.phone);
    box(QStringLiteral("男手机"))->setText(f.groom.mobile);
    box(QStringLiteral("女宾"))->setText(f.bride.name);
    box(QStringLiteral("女电话"))->setText(f.bride.phone);
    box(QStringLiteral("女手机"))->setText(f.bride.mobile);
}

// Same pattern as fillFromLead: the insert starts first, then the card and both partners' name and
// phones are written over the cleared boxes.
void TfrmRegister::fillFromCustomer(const QString &card)
{
    OrderForm f;
    OrderRecords::fillFromCustomer(f, card);
    if (!m_edit->isEditing())
        m_edit->add();
    box(QStringLiteral("客户卡号"))->setText(f.cardId);
    // Pairs each partner with its side prefix so one loop fills both rows of boxes.
    for (const auto &[p, side] : {std::pair{&f.groom, QStringLiteral("男")}, std::pair{&f.bride, QStringLiteral("女")}}) {
        box(side == QStringLiteral("男") ? QStringLiteral("男宾") : QStringLiteral("女宾"))->setText(p->name);
        box(side + QStringLiteral("电话"))->setText(p->phone);
        box(side + QStringLiteral("手机"))->setText(p->mobile);
        box(side + QStringLiteral("小灵通"))->setText(p->mobile2);
    }
}

bool TfrmRegister::hasUnsavedEntry() const
{
    // A package being created counts as unsaved even outside an edit. Typed changes count only
    // while the controller is editing.
    return m_packagePending || (m_edit->isEditing() && m_typed);
}

// Covers Esc and 返回 alike. If staff decline to discard, the window stays open.
void TfrmRegister::reject()
{
    if (hasUnsavedEntry() && !UiServices::instance().confirmDiscard(this))
        return;
    QDialog::reject();
}

QString TfrmRegister::stateName() const
{
    return m_edit->stateName();
}

// Builds the form from the boxes by name. The ids of the introducer, regions and grade and the
// lead card come from members rather than boxes. Dates go through dateOf, which also commits typed
// date text.
OrderForm TfrmRegister::form() const
{
    OrderForm f;
    auto t = [this](const char *name) { return box(QString::fromUtf8(name))->text(); };
    f.orderId = t("单号");
    f.cardId = t("客户卡号");
    f.subCard = t("子卡号");
    f.introducer = t("介绍人");
    f.introducerId = m_introducerId;
    f.points = t("积分");
    f.groom = Partner{t("男宾"), t("男电话"), t("男手机"), t("男小灵通"), t("男区域"), m_groomRegion};
    f.bride = Partner{t("女宾"), t("女电话"), t("女手机"), t("女小灵通"), t("女区域"), m_brideRegion};
    f.packages = t("套系");
    f.amount = t("套系金额");
    f.discount = t("折扣");
    f.charged = t("实收金额");
    f.regDate = dateOf(m_regDate);
    f.marryDate = dateOf(m_marryDate);
    f.shootType = m_shootType->text();
    f.receiver = m_receiver->currentText();
    f.secondReceiver = m_second->currentText();
    f.carriedOver = m_old->isChecked();
    f.gradeName = m_grade->text();
    f.gradeId = m_gradeId;
    f.leadCard = m_leadCard;
    f.service = m_service->toPlainText();
    return f;
}

// Which boxes can be used in each state: everything while a new order is
// entered; only the money and ">" while an order is edited; the sub-card,
// the second receiver, the customer kind and the dates always.
void TfrmRegister::applyFieldStates()
{
    // The order of steps matters: all boxes are first set to the insert state, then the exceptions
    // (money boxes, sub-card) are switched back on.
    const auto s = m_edit->state();
    const bool insert = s == EditController::State::Insert;
    const bool modify = s == EditController::State::Modify;
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->setEnabled(insert);
    for (const char *money : {"套系金额", "折扣", "实收金额"})
        box(QString::fromUtf8(money))->setEnabled(insert || modify);
    box(QStringLiteral("子卡号"))->setEnabled(true);
    m_receiver->setEnabled(insert);
    // The package list can be used only while a new order is entered or a package is being made.
    m_packages->setEnabled(insert || m_packagePending);
    m_grid->setEditTriggers(insert || modify || m_packagePending
                                ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                : QAbstractItemView::NoEditTriggers);
    button(QStringLiteral(">"))->setEnabled(insert || modify);
    for (const char *dots : {"查找介绍人", "男区域选择", "女区域选择"})
        button(QString::fromUtf8(dots))->setEnabled(insert);
    button(QStringLiteral("添加套系"))->setEnabled(!insert);
    button(QStringLiteral("删除套系"))->setEnabled(!insert && !m_packagePending);
    // The toolbar is off while a package is pending, so no order can be saved or switched in the
    // middle of it.
    m_bar->setEnabled(!m_packagePending);
}

void TfrmRegister::clearFields()
{
    // m_filling keeps amountChanged, the date handlers and the package itemChanged handler from
    // reacting while everything is emptied.
    m_filling = true;
    // The discount survives the clearing. For example, "0.9" stays in the box for the next entry.
    const QString discount = box(QStringLiteral("折扣"))->text();
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->clear();
    box(QStringLiteral("折扣"))->setText(discount);
    m_introducerId.clear();
    m_groomRegion = {};
    m_brideRegion = {};
    m_gradeId = {};
    m_grade->clear();
    m_regDate->clearValue();
    m_marryDate->clearValue();
    m_receiver->setCurrentIndex(0);
    m_receiver->setEnabled(true);
    m_second->setCurrentIndex(0);
    m_typed = false;
    // The lead an entry came from belongs to that entry only: 取消, a new
    // entry or a loaded order must never delete it on a later save.
    m_leadCard.clear();
    // The details, the service text and every package check are reset, so a new entry starts with
    // no package chosen.
    m_details.clear();
    m_service->clear();
    for (int r = 0; r < m_packages->rowCount(); ++r)
        if (QTableWidgetItem *i = m_packages->item(r, 0))
            i->setCheckState(Qt::Unchecked);
    m_filling = false;
}

// Moves the cursor to the part that OrderRecords named as the cause of a stopped save. None leaves
// focus where it is.
void TfrmRegister::focus(OrderRecords::Focus f)
{
    switch (f) {
    case OrderRecords::Focus::OrderId: box(QStringLiteral("单号"))->setFocus(); break;
    case OrderRecords::Focus::Amount: box(QStringLiteral("套系金额"))->setFocus(); break;
    case OrderRecords::Focus::Details: m_grid->setFocus(); break;
    case OrderRecords::Focus::PackageList: m_packages->setFocus(); break;
    case OrderRecords::Focus::None: break;
    }
}

bool TfrmRegister::saveEntered(bool isNew)
{
    // The open grid cell is committed first, so the last value typed is part of the saved details.
    m_grid->commitPending();
    const OrderForm f = form();
    OrderRecords::SaveResult r;
    try {
        // A new order is saved with the date the window was opened. An edit is saved against the
        // order as it was loaded; with no loaded order, no save is attempted and the
        // default-constructed result is used.
        r = isNew ? OrderRecords::saveNew(this, f, m_details.rows(), m_packagePending, m_openedOn)
                  : (m_loaded ? OrderRecords::saveEdit(this, f, m_details.rows(), m_packagePending, *m_loaded) : r);
    } catch (const DbError &e) {
        // A database error is shown and false is returned, so the controller stays in its state.
        UiServices::instance().databaseError(this, e);
        return false;
    }
    // Focus follows the result whether or not the save went through.
    focus(r.focus);
    if (r.saved)
        m_lastSaved = f;
    return r.saved;
}

// Reports the save. For an edit, it reloads the order so m_loaded matches the stored data; if that
// reload fails, m_loaded is cleared and hasCurrent turns false. For a new order, the lead card is
// dropped so a later save cannot act on it.
void TfrmRegister::afterSave(bool wasNew, const OrderForm &saved)
{
    UiServices::instance().notice(this, wasNew ? QStringLiteral("订单 %1 已保存。").arg(saved.orderId)
                                               : QStringLiteral("订单 %1 的修改已保存。").arg(saved.orderId));
    m_typed = false;
    if (!wasNew) {
        // The edit is the order as it now stands.
        try {
            m_loaded = OrderRecords::load(saved.orderId);
        } catch (const DbError &) {
            m_loaded.reset();
        }
    } else {
        m_leadCard.clear();
    }
    applyFieldStates();
    // Only a new order goes on to payment.
    if (!wasNew)
        return;
    // The customer pays next: a new customer at the cashier, a carried-over
    // one on the other-consumption page.
    try {
        // A new customer goes to 客户收银 with the card. A carried-over one goes to 其他消费 with the
        // card, order number, names and registration date. Either window opens only if an opener
        // is registered.
        if (!saved.carriedOver) {
            if (WindowRegistry::hasOpener(QStringLiteral("客户收银")))
                WindowRegistry::open(QStringLiteral("客户收银"), this, {{"cardId", saved.cardId}});
        } else if (WindowRegistry::hasOpener(QStringLiteral("其他消费"))) {
            WindowRegistry::open(QStringLiteral("其他消费"), this,
                                 {{"cardId", saved.cardId}, {"orderId", saved.orderId}, {"carriedOver", true},
                                  {"groomName", saved.groom.name}, {"brideName", saved.bride.name},
                                  {"regDate", saved.regDate}});
        }
    } catch (...) {
        // Any exception from opening the payment window is turned into a message naming that
        // window.
        UiServices::instance().information(this, saved.carriedOver ? QStringLiteral("其他消费 窗体出现问题!")
                                                                   : QStringLiteral("收银窗体 出现问题!"),
                                           QStringLiteral("婚纱影楼"));
    }
}

// ---------------------------------------------------------------------------
// Packages.

void TfrmRegister::reloadPackages()
{
    // QSqlQueryModel fetches rows in batches, so the loop fetches them all before rowCount() is
    // used to fill the table.
    QSqlQueryModel model;
    try {
        PackageRecords::loadByPrice(model);
        while (model.canFetchMore())
            model.fetchMore();
    } catch (const DbError &e) {
        // After a database error the list is still rebuilt from whatever the model holds, which
        // may be nothing.
        UiServices::instance().databaseError(this, e);
    }
    m_filling = true;
    m_packages->setRowCount(0);
    m_packages->setRowCount(model.rowCount());
    for (int r = 0; r < model.rowCount(); ++r) {
        // Column 1 of the query is the name and column 2 the price. A null price shows as a blank
        // cell.
        auto *name = new QTableWidgetItem(model.record(r).value(1).toString());
        // The name can be checked and selected but not edited.
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        name->setCheckState(Qt::Unchecked);
        m_packages->setItem(r, 0, name);
        const QVariant price = model.record(r).value(2);
        auto *p = new QTableWidgetItem(price.isNull() ? QString() : OrderRecords::shortest(price.toDouble()));
        p->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_packages->setItem(r, 1, p);
    }
    m_filling = false;
}

// Returns the checked names in list order. The result is empty when nothing is checked.
QStringList TfrmRegister::checkedPackages() const
{
    QStringList names;
    for (int r = 0; r < m_packages->rowCount(); ++r)
        if (QTableWidgetItem *i = m_packages->item(r, 0); i && i->checkState() == Qt::Checked)
            names << i->text();
    return names;
}

// Sets the check state of every row whose name matches exactly.
void TfrmRegister::setPackageChecked(const QString &name, bool checked)
{
    for (int r = 0; r < m_packages->rowCount(); ++r)
        if (QTableWidgetItem *i = m_packages->item(r, 0); i && i->text() == name)
            i->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// A package click recomputes the entry only while a new order is entered and no package is
// pending.
void TfrmRegister::packageClicked()
{
    if (m_edit->state() == EditController::State::Insert && !m_packagePending)
        applyChoice(false);
}

// The ">" button applies the checked packages in insert or modify, and also sets 实收金额 to the full
// sum.
void TfrmRegister::applyPackages()
{
    if (m_edit->isEditing() && !m_packagePending)
        applyChoice(true);
}

// Setting 套系金额 fires amountChanged first, which derives 实收金额 from the discount. With setCharged
// that value is then overwritten by the plain sum: for a sum of 3000, 实收金额 ends as 3000 whatever
// the discount.
void TfrmRegister::applyChoice(bool setCharged)
{
    OrderRecords::PackageChoice c;
    try {
        c = OrderRecords::choose(checkedPackages());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return;
    }
    m_details.setRows(c.details);
    m_service->setPlainText(c.service);
    box(QStringLiteral("套系金额"))->setText(OrderRecords::shortest(c.sum));
    box(QStringLiteral("套系"))->setText(c.names);
    if (setCharged)
        box(QStringLiteral("实收金额"))->setText(OrderRecords::shortest(c.sum));
}

void TfrmRegister::amountChanged()
{
    const QString amount = box(QStringLiteral("套系金额"))->text(), discount = box(QStringLiteral("折扣"))->text();
    // Does nothing while code is filling the boxes or while either value is blank. An empty result
    // from chargedFor also leaves 实收金额 as it was.
    if (m_filling || amount.isEmpty() || discount.isEmpty())
        return;
    const QString charged = OrderRecords::chargedFor(amount, discount);
    if (!charged.isEmpty())
        box(QStringLiteral("实收金额"))->setText(charged);
}

// Looks up the grade for the charged amount. When no grade matches, the previous grade name and id
// stay. This runs even under m_filling, so loading an order also sets its grade.
void TfrmRegister::chargedChanged()
{
    const QString charged = box(QStringLiteral("实收金额"))->text();
    if (charged.isEmpty())
        return;
    try {
        if (const auto g = OrderRecords::gradeFor(charged)) {
            m_grade->setText(g->name);
            m_gradeId = g->id;
        }
    } catch (const DbError &) {
        // A failing lookup changes nothing.
    }
}

// The button has two modes. While a package is pending it reads 保存套系 and saves the package from
// the grid rows, the service text and the single list row. Otherwise it clears the list and asks
// for a new package's name and price.
void TfrmRegister::addPackage()
{
    if (m_packagePending) {
        m_grid->commitPending();
        QList<PackageItem> items;
        for (const DetailRow &r : m_details.rows())
            items << PackageItem{r.itemName, r.count};
        // startPackage put the package being made in row 0 as its only row.
        const QString name = m_packages->rowCount() > 0 ? m_packages->item(0, 0)->text() : QString();
        const QString price = m_packages->rowCount() > 0 ? m_packages->item(0, 1)->text() : QString();
        PackageRecords::CreateResult result;
        try {
            result = PackageRecords::create(this, name, price, m_service->toPlainText(), items);
        } catch (const DbError &e) {
            UiServices::instance().databaseError(this, e);
            return;
        }
        // Item problems send the cursor to the grid, and name or price problems to the list. In
        // both cases the package stays pending so it can be corrected.
        if (result == PackageRecords::CreateResult::NoItems || result == PackageRecords::CreateResult::BadItem) {
            m_grid->setFocus();
            return;
        }
        if (result == PackageRecords::CreateResult::DuplicateName || result == PackageRecords::CreateResult::BadPrice) {
            m_packages->setFocus();
            return;
        }
        // On success, undoPackage ends the pending mode and reloads the list, which now includes
        // the new package.
        undoPackage();
        return;
    }
    // A new package: the list is cleared and the dialog asks for its name.
    m_filling = true;
    m_packages->setRowCount(0);
    m_filling = false;
    m_details.clear();
    m_service->clear();
    QString name, price;
    if (askPackage && askPackage(name, price))
        startPackage(name, price);
}

// Shows the new package as the list's only row and opens one empty detail row for its items. The
// service pane becomes editable. applyFieldStates then locks the toolbar and 删除套系 for as long as
// the package is pending.
void TfrmRegister::startPackage(const QString &name, const QString &price)
{
    m_filling = true;
    m_packages->setRowCount(1);
    m_packages->setItem(0, 0, new QTableWidgetItem(name));
    m_packages->setItem(0, 1, new QTableWidgetItem(price));
    m_filling = false;
    m_details.clear();
    m_details.appendEmpty();
    m_service->clear();
    m_service->setReadOnly(false);
    m_packagePending = true;
    button(QStringLiteral("添加套系"))->setText(QStringLiteral("保存套系"));
    applyFieldStates();
    m_grid->setCurrentIndex(m_details.index(0, 0));
    m_grid->setFocus();
}

// Leaves package mode. The list is reloaded from the database, so any checks set before are gone.
void TfrmRegister::undoPackage()
{
    m_packagePending = false;
    button(QStringLiteral("添加套系"))->setText(QStringLiteral("添加套系"));
    m_service->clear();
    m_service->setReadOnly(true);
    m_details.clear();
    reloadPackages();
    applyFieldStates();
}

// Deletes the checked packages after confirmation. An empty list stops at once. The list is
// reloaded even after a database error.
void TfrmRegister::deletePackages()
{
    if (m_packages->rowCount() == 0)
        return;
    if (!UiServices::instance().question(this, QStringLiteral("确实要删除吗？"), QStringLiteral("确认")))
        return;
    try {
        PackageRecords::removeByNames(checkedPackages());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    reloadPackages();
}

// ---------------------------------------------------------------------------
// What the small windows hand back.

void TfrmRegister::loadOrder(const QString &orderId)
{
    std::optional<LoadedOrder> l;
    try {
        l = OrderRecords::load(orderId);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return;
    }
    // If no order is found, the window is left as it was.
    if (!l)
        return;
    // An entry in progress is cancelled first, and its cancelled hook clears the window.
    if (m_edit->isEditing())
        m_edit->cancel();
    clearFields();
    // The amount and discount are written under m_filling, so amountChanged does not recompute
    // 实收金额. The charged value is written after m_filling is lowered, so chargedChanged looks up
    // the stored order's grade.
    m_filling = true;
    const OrderForm &f = l->form;
    box(QStringLiteral("单号"))->setText(f.orderId);
    box(QStringLiteral("客户卡号"))->setText(f.cardId);
    box(QStringLiteral("介绍人"))->setText(f.introducer);
    // A receiver who is not in the list gives -1, which qMax turns into the blank first entry.
    m_receiver->setCurrentIndex(qMax(0, m_receiver->findText(l->receiverName)));
    // Invalid dates are skipped, which leaves the date box blank as clearFields set it.
    if (f.regDate.isValid())
        m_regDate->setDate(f.regDate);
    if (f.marryDate.isValid())
        m_marryDate->setDate(f.marryDate);
    auto partner = [this](const Partner &p, const QString &side) {
        box(side == QStringLiteral("男") ? QStringLiteral("男宾") : QStringLiteral("女宾"))->setText(p.name);
        box(side + QStringLiteral("电话"))->setText(p.phone);
        box(side + QStringLiteral("手机"))->setText(p.mobile);
        box(side + QStringLiteral("小灵通"))->setText(p.mobile2);
        box(side + QStringLiteral("区域"))->setText(p.regionName);
    };
    partner(f.groom, QStringLiteral("男"));
    partner(f.bride, QStringLiteral("女"));
    m_groomRegion = f.groom.regionId;
    m_brideRegion = f.bride.regionId;
    box(QStringLiteral("套系"))->setText(f.packages);
    box(QStringLiteral("套系金额"))->setText(f.amount);
    box(QStringLiteral("折扣"))->setText(f.discount);
    m_filling = false;
    box(QStringLiteral("实收金额"))->setText(f.charged);
    m_details.setRows(l->details);
    // m_loaded is set before the states are applied and before the controller is told of the
    // change, so the hasCurrent hook already sees the loaded order.
    m_loaded = l;
    m_receiver->setEnabled(false);
    applyFieldStates();
    m_receiver->setEnabled(false);
    m_edit->currentChanged();
    // The order is still shown when its customer data is incomplete; this only warns.
    if (!l->customersComplete)
        UiServices::instance().information(this, QStringLiteral("此订单客户资料不全!"), QStringLiteral("婚纱影楼"));
}

void TfrmRegister::setIntroducer(const QString &name, const QString &card)
{
    // A blank name leaves the introducer and its id unchanged.
    if (name.trimmed().isEmpty())
        return;
    box(QStringLiteral("介绍人"))->setText(name);
    m_introducerId = card;
}

void TfrmRegister::setRegion(bool groom, const QString &name, const QVariant &id)
{
    // The visible name and the region id are stored separately; form() reads the id from the
    // member.
    box(groom ? QStringLiteral("男区域") : QStringLiteral("女区域"))->setText(name);
    (groom ? m_groomRegion : m_brideRegion) = id;
}

void TfrmRegister::subCardEntered()
{
    try {
        // The pair holds the introducer's name first and its id second. Both replace the current
        // values.
        const auto intro = OrderRecords::introducerForSubCard(box(QStringLiteral("子卡号"))->text());
        box(QStringLiteral("介绍人"))->setText(intro.first);
        m_introducerId = intro.second;
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TfrmRegister::writeCard()
{
    // The card box itself is passed along with its number.
    CardWriting::writeButton(this, box(QStringLiteral("客户卡号"))->text(), box(QStringLiteral("客户卡号")));
}

void TfrmRegister::openCardLookup()
{
    // Opens modally; nothing is read back from it.
    TFrm_zmkcx lookup(this);
    lookup.exec();
}

void TfrmRegister::arrangeService()
{
    // Service arrangement needs a grade, which only chargedChanged sets from a matching 实收金额.
    // Without one, staff are told to add a grade for that amount range.
    if (m_grade->text().trimmed().isEmpty() || m_gradeId.toString().trimmed().isEmpty()) {
        UiServices::instance().information(this, QStringLiteral("对不起！由于实收金额没有找到与之配对的客户等级,所以不能进行服务安排."
                                                                "请先在客户等级设定中添加该金额范围的服务等级!"));
        return;
    }
    if (!WindowRegistry::hasOpener(QStringLiteral("服务安排")))
        return;
    const OrderForm f = form();
    try {
        // The couple's names are joined with a space. A blank marriage date is passed as an empty
        // string.
        WindowRegistry::open(QStringLiteral("服务安排"), this,
                             {{"orderId", f.orderId}, {"cardId", f.cardId}, {"gradeId", f.gradeId},
                              {"names", f.groom.name + QLatin1Char(' ') + f.bride.name}, {"packages", f.packages},
                              {"charged", f.charged},
                              {"marryDate", f.marryDate.isValid() ? DateText::date(f.marryDate) : QString()}});
    } catch (...) {
        // Any exception from opening the window becomes a message; the registration window stays
        // as it is.
        UiServices::instance().information(this, QStringLiteral("服务安排 窗体出现问题!"));
    }
}
