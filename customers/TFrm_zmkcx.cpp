/*
 * Builds a two-grid lookup between mother cards and sub-cards. A mother-card search loads that
 * card's orders and its sub-cards. A sub-card search loads the matching sub-cards and then the
 * orders of the first match's mother card. The sub-card grid's pop-up menu marks the chosen row as
 * taken back with a server date and saves it through the model.
 */
#include "TFrm_zmkcx.h"
#include "ServerLink.h"

#include "EnterKey.h"
#include "UiServices.h"

#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using GC = GridColumn;

TFrm_zmkcx::TFrm_zmkcx(QWidget *parent)
    : QDialog(parent),
      m_orders(std::make_unique<RecordGridModel>("T_Order", QList<GC>{{"Cstm_ID", "母卡号"}, {"Cstm_Name", "客户名称"}}, QStringList{})),
      m_subCards(std::make_unique<RecordGridModel>(
          "T_SubCard",
          QList<GC>{{"Pant_Card", "Pant_Card", GC::Plain, {}, true}, {"SubC_Card", "子卡号"}, {"Grnt_Date", "发放日期", GC::Date},
                    {"Revk_Flag", "是否回收", GC::Bool}, {"Revk_Date", "回收日期", GC::Date},
                    {"SubC_ID", "SubC_ID", GC::Plain, {}, true, false}},
          // A number issued twice is two rows: the take-back changes the chosen one.
          QStringList{"SubC_ID"}))
{
    setWindowTitle(QStringLiteral("子母卡互查"));
    // Both the search button and Enter in the box run the slot; box is a reference, so the lambda
    // sets m_mother or m_sub.
    auto area = [this](const QString &title, const QString &caption, QLineEdit *&box, void (TFrm_zmkcx::*slot)()) {
        auto *group = new QGroupBox(title, this);
        auto *row = new QHBoxLayout(group);
        box = new QLineEdit(group);
        auto *search = new QPushButton(QStringLiteral("搜索"), group);
        connect(search, &QPushButton::clicked, this, slot);
        connect(box, &QLineEdit::returnPressed, this, slot);
        EnterKey::doesJob(box);
        row->addWidget(new QLabel(caption, group));
        row->addWidget(box, 1);
        row->addWidget(search);
        return group;
    };
    auto *areas = new QHBoxLayout;
    areas->addWidget(area(QStringLiteral("母卡区"), QStringLiteral("母卡号:"), m_mother, &TFrm_zmkcx::searchMother));
    areas->addWidget(area(QStringLiteral("子卡区"), QStringLiteral("子卡号:"), m_sub, &TFrm_zmkcx::searchSub));

    auto *orderGrid = new QTableView(this);
    orderGrid->setModel(m_orders.get());
    orderGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_subGrid = new QTableView(this);
    m_subGrid->setModel(m_subCards.get());
    // Column 0 is Pant_Card: it is hidden from view but still read by searchSub() to find the
    // mother card.
    m_subGrid->hideColumn(0);
    m_subGrid->hideColumn(m_subCards->columnOf(QStringLiteral("SubC_ID")));
    m_subGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_subGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_subGrid->setToolTip(QStringLiteral("单击鼠标右键可以回收子卡"));
    m_subGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_menu = new QMenu(this);
    connect(m_menu->addAction(QStringLiteral("回收")), &QAction::triggered, this, &TFrm_zmkcx::takeBack);
    // The request position is in viewport coordinates, hence the mapping before the menu pops up.
    connect(m_subGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_menu->popup(m_subGrid->viewport()->mapToGlobal(pos)); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(areas);
    layout->addWidget(orderGrid);
    layout->addWidget(m_subGrid);
}

void TFrm_zmkcx::loadOrders(const QString &card)
{
    // A null card becomes an empty string so the parameter is bound as text.
    m_orders->load(QStringLiteral("where Cstm_ID=:n"), {{"n", card.isNull() ? QStringLiteral("") : card}});
}

void TFrm_zmkcx::searchMother()
{
    const QString n = m_mother->text().isNull() ? QStringLiteral("") : m_mother->text();
    try {
        loadOrders(n);
        // m_subOpen is set only when both loads succeed.
        m_subCards->load(QStringLiteral("where Pant_Card=:n"), {{"n", n}});
        m_subOpen = true;
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TFrm_zmkcx::searchSub()
{
    const QString n = m_sub->text().isNull() ? QStringLiteral("") : m_sub->text();
    try {
        m_subCards->load(QStringLiteral("where SubC_Card=:n"), {{"n", n}});
        m_subOpen = true;
        // With no matching sub-card the orders are loaded for an empty card number; otherwise they
        // are loaded for the first row's Pant_Card, e.g. a sub-card under mother A1 lists A1's
        // orders.
        loadOrders(m_subCards->rowCount() > 0 ? m_subCards->value(0, QStringLiteral("Pant_Card")).toString() : QString());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TFrm_zmkcx::takeBack()
{
    // Nothing happens before a search has filled the list, or when the list is empty, though the
    // menu still pops up.
    if (!m_subOpen || m_subCards->rowCount() == 0)
        return;
    // With no current index the first row is taken back.
    const int row = m_subGrid->currentIndex().isValid() ? m_subGrid->currentIndex().row() : 0;
    RecordGridModel &m = *m_subCards;
    // Not editable in the grid, so set through the model's own path.
    m.setReadOnly(false);
    m.setData(m.index(row, m.columnOf(QStringLiteral("是否回收"))), Qt::Checked, Qt::CheckStateRole);
    m.setData(m.index(row, m.columnOf(QStringLiteral("回收日期"))), ServerLink::now());
    // Read-only is restored before saving, so the grid is locked again whether or not the save
    // succeeds.
    m.setReadOnly(true);
    try {
        m.save();
    } catch (const DbError &) {
        UiServices::instance().information(this, QStringLiteral("修改时出现意外! 请重试"), QStringLiteral("提示"));
        // After the message, the model's pending change is cancelled.
        m.cancel();
    }
}
