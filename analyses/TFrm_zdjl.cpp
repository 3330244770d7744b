/*
 * Builds a dialog listing follow-up records either for a card's orders or for a potential
 * customer, chosen once by target. In order mode the current row of the orders grid decides
 * currentKey. Moving to another row first writes any changed 是否流失 tick through postLost, then
 * reloads the follow-ups for the new order. Every write (tick, in-place edit, add, remove) goes
 * through FollowUpRecords and is followed by a reload, so the grids show what was read last.
 * m_loading is raised around reloads so the models' change signals and the row-change handler
 * ignore programmatic changes.
 */
#include "TFrm_zdjl.h"
#include "Database.h"

#include "AnalysisFrame.h"
#include "DateBox.h"
#include "DbError.h"
#include "ResultModel.h"
#include "UiServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Grid shared by the three tables: whole-row, single selection; the caller sets the model and edit
// triggers.
QTableView *grid(QWidget *parent)
{
    auto *g = new QTableView(parent);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// Rows into a model of read-only cells, captions as headers.
void fill(QStandardItemModel *model, const QList<QSqlRecord> &rows, const QSqlRecord &shape)
{
    // clear() drops headers and rows alike, so every reload rebuilds the columns from shape's
    // field names. The model keeps no row keys of its own, which is why the callers keep the
    // QSqlRecords beside it.
    model->clear();
    QStringList headers;
    for (int i = 0; i < shape.count(); ++i)
        headers << shape.fieldName(i);
    model->setHorizontalHeaderLabels(headers);
    for (const QSqlRecord &r : rows) {
        QList<QStandardItem *> items;
        for (int i = 0; i < r.count(); ++i) {
            auto *item = new QStandardItem(ResultModel::displayText(r.value(i)));
            item->setEditable(false);
            items << item;
        }
        model->appendRow(items);
    }
}

QSqlRecord shapeOf(const AnalysisQuery &q)
{
    // The captions of a statement, also when it returns no row.
    QSqlQuery query = Database::con1().query(q.sql, q.params);
    return query.record();
}

} // namespace

TFrm_zdjl::TFrm_zdjl(Target target, const QString &card, QWidget *parent)
    : QDialog(parent), m_target(target), m_card(card)
{
    setWindowTitle(QStringLiteral("追单记录"));
    resize(900, 600);
    m_tabs = new QTabWidget(this);
    m_orders = new QStandardItemModel(this);
    m_lead = new QStandardItemModel(this);
    m_follow = new QStandardItemModel(this);

    m_ordersGrid = grid(m_tabs);
    m_ordersGrid->setModel(m_orders);
    m_tabs->addTab(m_ordersGrid, QStringLiteral("订单追单"));
    m_leadGrid = grid(m_tabs);
    m_leadGrid->setModel(m_lead);
    m_leadGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabs->addTab(m_leadGrid, QStringLiteral("潜在客户"));
    // Only the tab for this target is visible and current; the other grid stays empty throughout.
    const bool orders = target == Target::Order;
    m_tabs->setTabVisible(0, orders);
    m_tabs->setTabVisible(1, !orders);
    m_tabs->setCurrentIndex(orders ? 0 : 1);

    // Parented to the dialog rather than the tabs, so the follow-ups stay below whichever tab
    // shows.
    m_followGrid = grid(this);
    m_followGrid->setModel(m_follow);
    m_followGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);

    // The entry panel.
    m_employee = new QComboBox(this);
    // An empty first entry, so resetPanel's index 0 leaves no employee chosen.
    m_employee->addItem(QString());
    m_employee->addItems(Analysis::employeeNames(Database::con1()));
    m_date = new DateBox(this);
    m_phone = new QCheckBox(QStringLiteral("电话"), this);
    m_sms = new QCheckBox(QStringLiteral("短信"), this);
    m_description = new QLineEdit(this);
    m_add = new QPushButton(QStringLiteral("添加"), this);
    m_remove = new QPushButton(QStringLiteral("删除"), this);
    m_save = new QPushButton(QStringLiteral("保存"), this);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    // No button becomes the default, so Enter in the description box presses none of them.
    for (QPushButton *b : {m_add, m_remove, m_save, m_close})
        b->setAutoDefault(false);

    auto *panel = new QGridLayout;
    panel->addWidget(new QLabel(QStringLiteral("追单人:"), this), 0, 0);
    panel->addWidget(m_employee, 0, 1);
    panel->addWidget(new QLabel(QStringLiteral("追单时间:"), this), 0, 2);
    panel->addWidget(m_date, 0, 3);
    panel->addWidget(new QLabel(QStringLiteral("追单方式"), this), 0, 4);
    panel->addWidget(m_phone, 0, 5);
    panel->addWidget(m_sms, 0, 6);
    panel->addWidget(new QLabel(QStringLiteral("描述"), this), 1, 0);
    panel->addWidget(m_description, 1, 1, 1, 6);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {m_add, m_remove, m_save, m_close})
        buttons->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 2);
    layout->addWidget(new QLabel(QStringLiteral("追单信息"), this));
    layout->addWidget(m_followGrid, 3);
    layout->addLayout(panel);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &TFrm_zdjl::addOrCancel);
    connect(m_save, &QPushButton::clicked, this, &TFrm_zdjl::save);
    connect(m_remove, &QPushButton::clicked, this, &TFrm_zdjl::removeCurrent);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_orders, &QStandardItemModel::itemChanged, this, [this](QStandardItem *) {
        // The tick waits to be written until another order is chosen or the window closes.
    });
    connect(m_follow, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
        // Ignores changes made while a load fills or reconfigures the model; setEditable on the
        // loaded items emits itemChanged too.
        if (!m_loading)
            followUpEdited(item->row(), item->column());
    });

    if (orders) {
        loadOrders();
        connect(m_ordersGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex &current) {
                    // Skips changes caused by reloading and by re-selecting the row already shown.
                    if (m_loading || current.row() == m_orderRow)
                        return;
                    // The new row is taken before postLost, because postLost reloads the orders
                    // and re-selects the old row, which moves the current index back.
                    const int next = current.row();
                    postLost();
                    // Trace: moving from row 2 to row 5, postLost writes row 2's tick and
                    // re-selects 2. Then m_orderRow becomes 5, and selectOrder(5) moves the grid
                    // back to 5 without re-entering this handler.
                    m_orderRow = next;
                    selectOrder(next);
                    loadFollowUps();
                });
        // Choosing row 0 fires the handler above once, because m_orderRow starts at -1, and that
        // loads its follow-ups; with no orders the follow-up grid stays empty.
        if (!m_orderRows.isEmpty())
            selectOrder(0);
    } else {
        // In lead mode the lead grid shows what leadOf(card) returns, and the key is the card
        // itself.
        const AnalysisQuery q = FollowUpRecords::leadOf(card);
        fill(m_lead, Database::con1().records(q.sql, q.params), shapeOf(q));
        loadFollowUps();
    }
    resetPanel();
}

QString TFrm_zdjl::currentKey() const
{
    // Leads are keyed by the card passed in. Orders are keyed by the 订单号 of the current row, which
    // is empty while m_orderRow is -1, because value() on an out-of-range index gives an empty
    // record.
    if (m_target == Target::Lead)
        return m_card;
    return m_orderRows.value(m_orderRow).value(QStringLiteral("订单号")).toString();
}

void TFrm_zdjl::selectOrder(int row)
{
    // For any row other than the one shown, or during loading, this only moves the index and
    // leaves the decision to the row-change handler.
    if (m_loading || row != m_orderRow) {
        m_ordersGrid->setCurrentIndex(m_orders->index(row, 0));
        return;
    }
    // Re-selecting the row shown (after the list was read again) changes nothing else.
    m_loading = true;
    m_ordersGrid->setCurrentIndex(m_orders->index(row, 0));
    m_loading = false;
}

void TFrm_zdjl::loadOrders()
{
    // Raised so the currentRowChanged and itemChanged handlers ignore the clear and refill.
    m_loading = true;
    const AnalysisQuery q = FollowUpRecords::ordersOf(m_card);
    m_orderRows = Database::con1().records(q.sql, q.params);
    fill(m_orders, m_orderRows, shapeOf(q));
    // 是否流失 is the one cell staff change: a tick.
    const int lost = int(m_orderRows.isEmpty() ? 6 : m_orderRows.first().indexOf(QStringLiteral("是否流失")));
    for (int r = 0; r < m_orders->rowCount(); ++r) {
        // Replaces the cell's text with a check box whose state comes from the stored record, so
        // postLost can compare the tick with what was read.
        QStandardItem *item = m_orders->item(r, lost);
        item->setText(QString());
        item->setCheckable(true);
        item->setCheckState(m_orderRows.at(r).value(lost).toBool() ? Qt::Checked : Qt::Unchecked);
    }
    m_loading = false;
}

void TFrm_zdjl::loadFollowUps()
{
    m_loading = true;
    const QString key = currentKey();
    const AnalysisQuery q = FollowUpRecords::followUps(m_target, key);
    // With no key the rows are not read, yet shapeOf still runs the statement, so the grid keeps
    // its column captions.
    m_followRows = key.isEmpty() ? QList<QSqlRecord>() : Database::con1().records(q.sql, q.params);
    fill(m_follow, m_followRows, shapeOf(q));
    m_followGrid->setColumnHidden(0, true); // the row key
    // 追单方式 and 追单人 can be corrected in place.
    for (int r = 0; r < m_follow->rowCount(); ++r)
        for (int c : {3, 4})
            m_follow->item(r, c)->setEditable(true);
    m_loading = false;
}

bool TFrm_zdjl::postLost()
{
    // Outside order mode, or without a valid current row, there is nothing to write, and that
    // counts as success.
    if (m_target != Target::Order || m_orderRow < 0 || m_orderRow >= m_orderRows.size())
        return true;
    const QSqlRecord &asRead = m_orderRows.at(m_orderRow);
    const int lostColumn = int(asRead.indexOf(QStringLiteral("是否流失")));
    const bool ticked = m_orders->item(m_orderRow, lostColumn)->checkState() == Qt::Checked;
    // An unchanged tick writes nothing, so closing or moving rows without touching it runs no
    // update.
    if (ticked == asRead.value(lostColumn).toBool())
        return true;
    bool written = true;
    try {
        // setLost receives the record as read. A RowConflict is shown as a plain message, and any
        // other DbError as a database error.
        FollowUpRecords::setLost(asRead, ticked);
    } catch (const RowConflict &e) {
        UiServices::instance().information(this, e.message());
        written = false;
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        written = false;
    }
    // Read again: the next tick compares with what is stored now.
    loadOrders();
    // loadOrders cleared the selection; this puts the current index back on the same row, guarded
    // because row equals m_orderRow.
    selectOrder(m_orderRow);
    // After a refusal this returns false, but the reload has already replaced the grid with the
    // stored state.
    return written;
}

void TFrm_zdjl::followUpEdited(int row, int column)
{
    if (row < 0 || row >= m_followRows.size())
        return;
    // The column's header caption names the field to change: an edit in the 追单人 column sends {追单人:
    // new text} with the record as read.
    const QString caption = m_follow->horizontalHeaderItem(column)->text();
    try {
        FollowUpRecords::change(m_followRows.at(row), {{caption, m_follow->item(row, column)->text()}});
    } catch (const RowConflict &e) {
        UiServices::instance().information(this, e.message());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    // Reloaded whatever the outcome, so a refused edit shows the stored value again.
    loadFollowUps();
}

void TFrm_zdjl::resetPanel()
{
    m_phone->setChecked(false);
    m_sms->setChecked(false);
    m_description->clear();
    m_employee->setCurrentIndex(0);
    m_date->setDate(QDate::currentDate());
    setAdding(false);
}

void TFrm_zdjl::setAdding(bool adding)
{
    // Adding mode enables the entry widgets and 保存 and disables 删除; leaving it does the reverse.
    m_adding = adding;
    m_add->setText(adding ? QStringLiteral("取消") : QStringLiteral("添加"));
    m_save->setEnabled(adding);
    m_remove->setEnabled(!adding);
    for (QWidget *w : std::initializer_list<QWidget *>{m_employee, m_date, m_phone, m_sms, m_description})
        w->setEnabled(adding);
    if (adding)
        m_employee->setFocus();
}

void TFrm_zdjl::addOrCancel()
{
    if (m_adding)
        resetPanel();
    else
        setAdding(true);
}

void TFrm_zdjl::save()
{
    if (!m_adding)
        return;
    const FollowUpRecords::Entry entry{m_employee->currentText(), m_date->date(), m_phone->isChecked(), m_sms->isChecked(),
                                       m_description->text()};
    // refusal judges the entry first; a non-empty text is the reason, shown as is, with the panel
    // kept.
    const QString refused = FollowUpRecords::refusal(entry);
    if (!refused.isEmpty()) {
        UiServices::instance().information(this, refused);
        return;
    }
    // Nothing to follow up (no order chosen, no such potential customer):
    // say so, and keep what was typed.
    const QString key = currentKey();
    // A lead is followed up only when leadOf returned at least one row; an order needs a chosen
    // row with a 订单号.
    if (key.isEmpty() || (m_target == Target::Lead && m_lead->rowCount() == 0)) {
        UiServices::instance().information(this, FollowUpRecords::needTargetMessage(m_target));
        return;
    }
    try {
        FollowUpRecords::add(m_target, key, entry);
    } catch (const DbError &) {
        // Any DbError gives the one save-failed message and keeps the panel filled, so nothing
        // typed is lost.
        UiServices::instance().information(this, FollowUpRecords::saveFailedMessage());
        return;
    }
    loadFollowUps();
    resetPanel();
}

void TFrm_zdjl::removeCurrent()
{
    // Uses the current cell's row and asks for no confirmation.
    const int row = m_followGrid->currentIndex().row();
    if (row < 0 || row >= m_followRows.size())
        return;
    try {
        FollowUpRecords::remove(m_followRows.at(row));
    } catch (const RowConflict &e) {
        UiServices::instance().information(this, e.message());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    loadFollowUps();
}

void TFrm_zdjl::done(int result)
{
    // Runs on every close that passes through done(): 关闭 via accept, and Esc or the title bar via
    // reject. The dialog closes whether or not the write was refused.
    postLost();
    QDialog::done(result);
}
