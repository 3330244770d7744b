/*
 * Shows a customer's charge lines from T_OughtChargeTotal, with the receipts from T_ChargeTotal
 * for the selected line below them. It takes payments, deposits and refunds on that line through
 * m_cashier. Each change of the current line goes through currentRowChanged, which reloads the
 * header labels, receipts and points and enables the payment buttons only when a line is selected.
 * After a successful write, afterWrite reloads exactly the lines already listed and reselects the
 * same one. m_card and m_onlyOwing hold what load last asked for, and receipts ticked in the 打印
 * column feed ReceiptReport.
 */
#include "TFrm_sf.h"

#include "EnterKey.h"
#include "MoneyBox.h"
#include "ReceiptReport.h"
#include "RecordGridModel.h"
#include "Database.h"
#include "DateText.h"
#include "Session.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QBrush>
#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using GC = GridColumn;

namespace {

// Shows one column of a grid in red (the balance still owed).
class RedColumn : public QIdentityProxyModel
{
public:
    // The proxy is parented to its source model, so it is deleted together with the owed model it
    // wraps.
    RedColumn(int column, QAbstractItemModel *source) : QIdentityProxyModel(source), m_column(column) { setSourceModel(source); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the foreground of the one column changes; every other role and column passes
        // through unchanged.
        if (role == Qt::ForegroundRole && index.column() == m_column)
            return QBrush(Qt::red);
        return QIdentityProxyModel::data(index, role);
    }

private:
    int m_column;
};

// Sums a column in cents. An empty rows list means every row; otherwise only the listed rows
// count. For example, rows {0, 2} holding 10.00 and 2.50 give 1250 cents.
Money::Cents columnSum(const RecordGridModel &m, const QString &caption, const QList<int> &rows = {})
{
    Money::Cents total = 0;
    // An empty model with no rows given sums to 0.
    if (rows.isEmpty() && !m.rowCount())
        return 0;
    const QList<int> which = rows;
    if (which.isEmpty()) {
        for (int r = 0; r < m.rowCount(); ++r)
            total += Money::cents(m.value(r, caption));
    } else {
        for (int r : which)
            total += Money::cents(m.value(r, caption));
    }
    return total;
}

// Every grid selects one whole row at a time and opens menus on request, so the context menus act
// on the current row.
QTableView *grid(QAbstractItemModel *model, QWidget *parent)
{
    auto *g = new QTableView(parent);
    g->setModel(model);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    return g;
}

} // namespace

TFrm_sf::TFrm_sf(const QString &card, QWidget *parent)
    : QDialog(parent),
      m_card(card),
      m_cashier(this),
      m_owed(std::make_unique<RecordGridModel>(
          "T_OughtChargeTotal",
          QList<GC>{{"Octl_ID", "Octl_ID", GC::Plain, {}, true}, {"Cstm_ID", "客户编号", GC::Plain, {}, true},
                    {"Cstm_Name", "客户姓名"}, {"Oder_ID", "订单号"}, {"Chtl_Item", "收费项目"}, {"Chtl_Money", "应收金额", GC::Number},
                    {"Chtl_Agio", "折扣", GC::Number}, {"Chtl_MoneyFact", "实收金额", GC::Number},
                    {"Chtl_Charged", "已收金额", GC::Number}, {"Chtl_Balance", "余额", GC::Number}},
          QStringList{"Octl_ID"})),
      m_receipts(std::make_unique<RecordGridModel>(
          "T_ChargeTotal",
          QList<GC>{{"Chtl_print", "打印", GC::Bool}, {"Chtl_ID", "Chtl_ID", GC::Plain, {}, true, false},
                    {"Chtl_Log", "收费流水号", GC::Plain, {}, false, false}, {"Oder_ID", "订单号", GC::Plain, {}, false, false},
                    {"Cstm_ID", "客户编号", GC::Plain, {}, false, false}, {"Cstm_Name", "客户姓名", GC::Plain, {}, false, false},
                    {"Chtl_Item", "收费项目名称", GC::Plain, {}, false, false},
                    {"Chtl_MoneyFact", "收款金额", GC::Number, {}, false, false},
                    {"Chtl_Remark", "备注", GC::Plain, {}, false, false},
                    {"Chtl_Date", "收银日期", GC::Date, {}, true, false},
                    {"Chtl_TreasurerID", "收银员编号", GC::Plain, {}, true, false}},
          QStringList{"Chtl_ID"}))
{
    setObjectName(QStringLiteral("TFrm_sf"));
    setWindowTitle(QStringLiteral("客户消费记录"));
    resize(1000, 700);
    m_receipts->setReadOnly(false); // only the print mark can be changed; it stays in this window

    // Labels are filed by name for the label accessor and the update code; 收费项目数 and 积分 start at
    // 0.
    auto label = [this](const QString &name, const QString &initial = {}) {
        auto *l = new QLabel(initial, this);
        m_labels.insert(name, l);
        return l;
    };
    auto *header = new QGridLayout;
    header->addWidget(new QLabel(QStringLiteral("订单号："), this), 0, 0);
    header->addWidget(label("订单号"), 0, 1);
    header->addWidget(new QLabel(QStringLiteral("客户姓名："), this), 0, 2);
    header->addWidget(label("客户姓名"), 0, 3);
    header->addWidget(new QLabel(QStringLiteral("客户编号："), this), 0, 4);
    header->addWidget(label("客户编号"), 0, 5);
    header->addWidget(new QLabel(QStringLiteral("收费项目数："), this), 1, 0);
    header->addWidget(label("收费项目数", QStringLiteral("0")), 1, 1);
    header->addWidget(new QLabel(QStringLiteral("积  分："), this), 1, 2);
    header->addWidget(label("积分", QStringLiteral("0")), 1, 3);
    header->addWidget(new QLabel(QStringLiteral("刷卡处："), this), 1, 4);
    m_swipe = new QLineEdit(this);
    m_swipe->setToolTip(QStringLiteral("刷卡或输入客户卡号后按回车，只列出尚未付清的项目"));
    header->addWidget(m_swipe, 1, 5);
    header->setColumnStretch(1, 1);
    header->setColumnStretch(3, 1);
    header->setColumnStretch(5, 1);
    connect(m_swipe, &QLineEdit::returnPressed, this, &TFrm_sf::swipe);
    EnterKey::doesJob(m_swipe);

    // The red column is found by its caption, so it follows 余额 wherever the column list places it.
    m_owedGrid = grid(new RedColumn(m_owed->columnOf(QStringLiteral("余额")), m_owed.get()), this);
    m_owedGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_owedGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Columns 0 and 1 are the first two entries of the column list, Octl_ID and 客户编号. They stay in
    // the model for lookups but are hidden.
    m_owedGrid->setColumnHidden(0, true);
    m_owedGrid->setColumnHidden(1, true);
    connect(m_owedGrid, &QTableView::doubleClicked, this, &TFrm_sf::showOrderDetails);
    m_owedMenu = new QMenu(this);
    connect(m_owedMenu->addAction(QStringLiteral("查看订单明细")), &QAction::triggered, this, &TFrm_sf::showOrderDetails);
    m_owedRefund = m_owedMenu->addAction(QStringLiteral("退还押金"));
    connect(m_owedRefund, &QAction::triggered, this, &TFrm_sf::refundDeposit);
    // The refund entry is shown only when the current line's item is the security-deposit item;
    // viewing details is always offered.
    connect(m_owedGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const auto row = currentRow();
        m_owedRefund->setVisible(row && row->item == Cashier::itemSecurityDeposit());
        m_owedMenu->popup(m_owedGrid->viewport()->mapToGlobal(pos));
    });
    // Moving the current row by keyboard or mouse reloads the receipts and the header.
    connect(m_owedGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { currentRowChanged(); });

    // Payment boxes.
    auto *pay = new QGroupBox(QStringLiteral("收费"), this);
    auto *payLayout = new QGridLayout(pay);
    m_cash = new QCheckBox(QStringLiteral("现金收费"), pay);
    m_points = new QCheckBox(QStringLiteral("积分消费"), pay);
    m_cashField = new QLineEdit(pay);
    m_pointsField = new QLineEdit(pay);
    m_pointsCashField = new QLineEdit(pay);
    // The amount boxes stay disabled until their tick box is checked. The toggled connections
    // below keep them in step, and unchecking in clearBoxes disables them again.
    for (QLineEdit *e : {m_cashField, m_pointsField, m_pointsCashField}) {
        acceptMoneyOnly(e);
        e->setEnabled(false);
    }
    payLayout->addWidget(m_cash, 0, 0);
    payLayout->addWidget(new QLabel(QStringLiteral("本次收费："), pay), 0, 1);
    payLayout->addWidget(m_cashField, 0, 2);
    payLayout->addWidget(m_points, 1, 0);
    payLayout->addWidget(new QLabel(QStringLiteral("消费积分："), pay), 1, 1);
    payLayout->addWidget(m_pointsField, 1, 2);
    payLayout->addWidget(new QLabel(QStringLiteral("折合现金："), pay), 1, 3);
    payLayout->addWidget(m_pointsCashField, 1, 4);
    // Tab and Enter go from each tick box to its own amounts (the boxes were
    // made tick boxes first).
    setTabOrder(m_cash, m_cashField);
    setTabOrder(m_cashField, m_points);
    setTabOrder(m_points, m_pointsField);
    setTabOrder(m_pointsField, m_pointsCashField);
    connect(m_cash, &QCheckBox::toggled, m_cashField, &QWidget::setEnabled);
    connect(m_points, &QCheckBox::toggled, m_pointsField, &QWidget::setEnabled);
    connect(m_points, &QCheckBox::toggled, m_pointsCashField, &QWidget::setEnabled);

    auto *buttons = new QHBoxLayout;
    // A null slot adds the button without a click connection; 打印 and 关闭 get their own connections
    // below.
    auto add = [&](const QString &caption, void (TFrm_sf::*slot)()) {
        auto *b = new QPushButton(caption, this);
        m_buttons.insert(caption, b);
        buttons->addWidget(b);
        if (slot)
            connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    add(QStringLiteral("收费"), &TFrm_sf::charge);
    add(QStringLiteral("收取定金"), &TFrm_sf::advanceDeposit);
    add(QStringLiteral("收押金"), &TFrm_sf::securityDeposit);
    add(QStringLiteral("一次付清"), &TFrm_sf::payInFull);
    QPushButton *print = add(QStringLiteral("打印"), nullptr);
    buttons->addStretch();
    connect(add(QStringLiteral("关闭"), nullptr), &QPushButton::clicked, this, &QDialog::reject);
    m_printMenu = new QMenu(this);
    connect(m_printMenu->addAction(QStringLiteral("打印")), &QAction::triggered, this, &TFrm_sf::printReceipts);
    connect(m_printMenu->addAction(QStringLiteral("预览")), &QAction::triggered, this, &TFrm_sf::previewReceipts);
    connect(m_printMenu->addAction(QStringLiteral("设计报表")), &QAction::triggered, this, &TFrm_sf::designReport);
    print->setToolTip(QStringLiteral("在“已收费用”第一列勾选要打印的收费记录"));
    // 打印 only pops up the menu at the mouse position; printing, preview and design are entries of
    // that menu.
    connect(print, &QPushButton::clicked, this, [this] { m_printMenu->popup(QCursor::pos()); });

    // Receipts of the current row.
    auto *paid = new QGroupBox(QStringLiteral("已收费用"), this);
    auto *paidLayout = new QVBoxLayout(paid);
    m_receiptGrid = grid(m_receipts.get(), paid);
    // The hidden columns still hold the receipt id, date and cashier number, which
    // currentReceiptId and reportData read.
    m_receiptGrid->setColumnHidden(m_receipts->columnOf(QStringLiteral("Chtl_ID")), true);
    m_receiptGrid->setColumnHidden(m_receipts->columnOf(QStringLiteral("收银日期")), true);
    m_receiptGrid->setColumnHidden(m_receipts->columnOf(QStringLiteral("收银员编号")), true);
    m_receiptMenu = new QMenu(this);
    // Unlike the upper grid's menu, this refund entry is always shown; refundDeposit takes the
    // current line and receipt.
    connect(m_receiptMenu->addAction(QStringLiteral("退还押金")), &QAction::triggered, this, &TFrm_sf::refundDeposit);
    connect(m_receiptGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_receiptMenu->popup(m_receiptGrid->viewport()->mapToGlobal(pos)); });
    paidLayout->addWidget(m_receiptGrid);
    paidLayout->addWidget(label("已收合计"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_owedGrid, 3);
    layout->addWidget(label("合计"));
    layout->addWidget(pay);
    layout->addLayout(buttons);
    layout->addWidget(paid, 2);

    // On opening, every line of the card is listed, not only the ones still owing.
    load(false);
}

TFrm_sf::~TFrm_sf() = default;

QLabel *TFrm_sf::label(const QString &name) const
{
    return m_labels.value(name);
}

void TFrm_sf::load(bool onlyOwing)
{
    m_onlyOwing = onlyOwing;
    // The condition takes the card as :a, which is why the card is bound under that name.
    reload(Cashier::owedCondition(onlyOwing), {{"a", m_card}}, 0);
}

void TFrm_sf::reload(const QString &condition, const SqlParams &params, qint64 keepRow)
{
    try {
        // On a database error the grid is emptied, so the count, sums and receipts below describe
        // no rows rather than stale ones.
        m_owed->load(condition, params);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        m_owed->clear();
    }
    m_labels.value("收费项目数")->setText(QString::number(m_owed->rowCount()));
    // Selects the row whose Octl_ID equals keepRow, or else the first row; with no rows nothing is
    // selected. load passes 0, so it lands on the first row.
    int row = m_owed->rowCount() ? 0 : -1;
    for (int r = 0; r < m_owed->rowCount(); ++r)
        if (m_owed->value(r, QStringLiteral("Octl_ID")).toLongLong() == keepRow)
            row = r;
    // Column 2 is used because columns 0 and 1 are hidden.
    if (row >= 0)
        m_owedGrid->setCurrentIndex(m_owedGrid->model()->index(row, 2));
    // Called directly so the header, receipts and buttons follow the reloaded rows even when no
    // row is selected.
    currentRowChanged();
    updateFooters();
}

std::optional<OwedRow> TFrm_sf::currentRow() const
{
    const QModelIndex i = m_owedGrid->currentIndex();
    // A missing or out-of-range current index gives no row.
    if (!i.isValid() || i.row() >= m_owed->rowCount())
        return std::nullopt;
    OwedRow r;
    r.id = m_owed->value(i.row(), QStringLiteral("Octl_ID")).toLongLong();
    // Only the id is read from the grid; the rest of the line comes from what Cashier::owedRow
    // returns for that id.
    return Cashier::owedRow(r.id);
}

void TFrm_sf::currentRowChanged()
{
    // row is declared outside the try, so the buttons below are enabled only if a line was read,
    // even when a later query throws.
    std::optional<OwedRow> row;
    try {
        row = currentRow();
        m_labels.value("订单号")->setText(row ? row->orderId : QString());
        m_labels.value("客户姓名")->setText(row ? row->name : QString());
        m_labels.value("客户编号")->setText(row ? row->card : QString());
        if (row) {
            QVariantMap params;
            const QString where = Cashier::receiptsCondition(*row, params);
            m_receipts->load(where, params);
            m_receiptGrid->resizeColumnsToContents();
            // The points label changes only when points returns a value; otherwise it keeps its
            // earlier text.
            if (const auto points = Cashier::points(row->card))
                m_labels.value("积分")->setText(Money::text(*points));
        } else {
            // With no line selected the receipts grid is emptied, so its sum drops to 0.
            m_receipts->clear();
        }
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    for (const char *b : {"收费", "收取定金", "收押金", "一次付清"})
        m_buttons.value(QString::fromUtf8(b))->setEnabled(row.has_value());
    updateFooters();
}

void TFrm_sf::updateFooters()
{
    // The sums cover every listed line, not only the selected one.
    m_labels.value("合计")->setText(QStringLiteral("合计：  实收金额 %1    已收金额 %2    余额 %3")
                                        .arg(Money::text(columnSum(*m_owed, QStringLiteral("实收金额"))),
                                             Money::text(columnSum(*m_owed, QStringLiteral("已收金额"))),
                                             Money::text(columnSum(*m_owed, QStringLiteral("余额")))));
    m_labels.value("已收合计")->setText(QStringLiteral("合计：  收款金额 %1").arg(Money::text(columnSum(*m_receipts, QStringLiteral("收款金额")))));
}

qint64 TFrm_sf::currentReceiptId() const
{
    // 0 means no receipt. When there are receipts but no current index, the first receipt is used.
    if (m_receipts->rowCount() == 0)
        return 0;
    const QModelIndex i = m_receiptGrid->currentIndex();
    return m_receipts->value(i.isValid() ? i.row() : 0, QStringLiteral("Chtl_ID")).toLongLong();
}

PaymentInput TFrm_sf::input() const
{
    // Tick states and amounts go over as typed; Cashier checks them.
    return PaymentInput{m_cash->isChecked(), m_cashField->text(), m_points->isChecked(), m_pointsField->text(),
                        m_pointsCashField->text()};
}

void TFrm_sf::clearBoxes()
{
    for (QLineEdit *e : {m_cashField, m_pointsField, m_pointsCashField})
        e->clear();
    // Unchecking fires toggled, which disables the amount boxes again.
    m_cash->setChecked(false);
    m_points->setChecked(false);
}

void TFrm_sf::afterWrite(bool clear, const QString &done)
{
    UiServices::instance().notice(this, done);
    if (clear)
        clearBoxes();
    // The rows listed stay listed with their new amounts (a row paid in full
    // after a swipe stays until the next swipe, so its receipts can be printed).
    const auto row = currentRow();
    QStringList marks;
    SqlParams params;
    // One named parameter is made per listed line. For example, three rows give "where Octl_ID in
    // (:i0,:i1,:i2) " followed by the order for m_onlyOwing, with i0 to i2 bound to their
    // Octl_IDs.
    for (int r = 0; r < m_owed->rowCount(); ++r) {
        marks << QStringLiteral(":i%1").arg(r);
        params.insert(QStringLiteral("i%1").arg(r), m_owed->value(r, QStringLiteral("Octl_ID")));
    }
    // With no rows listed the condition matches nothing, so the grid stays empty. The current
    // line's id, read before reloading, is passed so that line is selected again.
    reload(marks.isEmpty() ? QStringLiteral("where 1=0")
                           : QStringLiteral("where Octl_ID in (%1) ").arg(marks.join(QLatin1Char(','))) + Cashier::owedOrder(m_onlyOwing),
           params, row ? row->id : 0);
}

void TFrm_sf::swipe()
{
    // The new card replaces m_card, so later loads use it; the text is passed on even when it is
    // empty.
    m_card = m_swipe->text().trimmed();
    load(true);
}

void TFrm_sf::charge()
{
    // Nothing happens without a current line or when pay fails; on success the amount boxes are
    // cleared.
    if (const auto row = currentRow(); row && m_cashier.pay(row->id, input()))
        afterWrite(true, QStringLiteral("已收费：%1 %2。").arg(row->orderId, row->item));
}

void TFrm_sf::advanceDeposit()
{
    if (const auto row = currentRow(); row && m_cashier.takeAdvanceDeposit(row->id, input()))
        afterWrite(true, QStringLiteral("已收取定金：%1 %2。").arg(row->orderId, row->item));
}

void TFrm_sf::securityDeposit()
{
    if (const auto row = currentRow(); row && m_cashier.takeSecurityDeposit(row->id, input()))
        afterWrite(true, QStringLiteral("已收押金：%1 %2。").arg(row->orderId, row->item));
}

void TFrm_sf::payInFull()
{
    // Pays the rest without reading the amount boxes, so they are not cleared.
    if (const auto row = currentRow(); row && m_cashier.payInFull(row->id))
        afterWrite(false, QStringLiteral("已一次付清：%1 %2。").arg(row->orderId, row->item));
}

void TFrm_sf::refundDeposit()
{
    const auto row = currentRow();
    // With no current line, id 0 is passed and Cashier decides what to do; the receipt is the
    // current one, or the first one.
    if (m_cashier.refundDeposit(row ? row->id : 0, currentReceiptId()))
        afterWrite(false, QStringLiteral("押金已返还。"));
}

void TFrm_sf::showOrderDetails()
{
    const auto row = currentRow();
    const QString command = QStringLiteral("订单套系明细");
    // Order details open only when a window is registered for 订单套系明细.
    if (row && WindowRegistry::hasOpener(command))
        WindowRegistry::open(command, this, {{"cardId", row->card}, {"orderId", row->orderId}});
}

QList<int> TFrm_sf::tickedRows() const
{
    QList<int> rows;
    const int c = m_receipts->columnOf(QStringLiteral("打印"));
    // A receipt counts as ticked when the check state of its 打印 cell is Checked.
    for (int r = 0; r < m_receipts->rowCount(); ++r)
        if (m_receipts->data(m_receipts->index(r, c), Qt::CheckStateRole).toInt() == Qt::Checked)
            rows << r;
    return rows;
}

ReceiptReport::Data TFrm_sf::reportData() const
{
    ReceiptReport::Data d;
    const QList<int> rows = tickedRows();
    for (int r : rows) {
        QString cashier;
        try {
            // Each ticked receipt runs its own query to look up the cashier's name from the
            // cashier number.
            cashier = Database::con1()
                          .value(QStringLiteral("select Empe_Name from T_Employee where Empe_ID=:id"),
                                 {{"id", m_receipts->value(r, QStringLiteral("收银员编号")).toString()}})
                          .toString();
        } catch (const DbError &) {
            // The name is only printed; the receipt prints without it.
        }
        d.lines << ReceiptReport::Line{m_receipts->value(r, QStringLiteral("收费流水号")).toString(),
                                       m_receipts->value(r, QStringLiteral("订单号")).toString(),
                                       DateText::toDateTime(m_receipts->value(r, QStringLiteral("收银日期"))),
                                       m_receipts->value(r, QStringLiteral("收费项目名称")).toString(),
                                       Money::cents(m_receipts->value(r, QStringLiteral("收款金额"))),
                                       m_receipts->value(r, QStringLiteral("客户姓名")).toString(),
                                       cashier};
    }
    d.operatorName = Session::current().operatorName;
    // The ternary keeps the total at 0 when nothing is ticked, since columnSum given an empty list
    // would sum every receipt.
    d.total = rows.isEmpty() ? 0 : columnSum(*m_receipts, QStringLiteral("收款金额"), rows);
    // The order figures come from the current line, not from the ticked receipts.
    if (const auto row = currentRow()) {
        d.customerName = row->name;
        d.orderId = row->orderId;
        d.item = row->item;
        d.owed = row->moneyFact;
        d.paid = row->charged;
        d.balance = row->balance;
    }
    return d;
}

bool TFrm_sf::receiptsTicked()
{
    if (!tickedRows().isEmpty())
        return true;
    // An empty receipt with 合计 0 is no receipt.
    UiServices::instance().information(this, QStringLiteral("请先在“已收费用”的“打印”一列勾选要打印的收费记录！"));
    return false;
}

void TFrm_sf::printReceipts()
{
    if (receiptsTicked())
        ReceiptReport::print(this, reportData());
}

void TFrm_sf::previewReceipts()
{
    if (receiptsTicked())
        ReceiptReport::preview(this, reportData());
}

void TFrm_sf::designReport()
{
    // Design runs without the tick check, so the report can be designed with no lines.
    ReceiptReport::design(this, reportData());
}
