/*
 * The reminder window, with one tab per ReminderQueries kind, each holding a date range, 确定 and a
 * grid that shows a QSqlQueryModel through a DisplayProxy. runPeriod and runToday build a
 * Statement from ReminderQueries and both pass it to list. list loads the model, sets the date
 * column's formatter and the hidden columns, and reports an empty result. Tabs are added in kind
 * order, so a kind's value indexes both m_tabs and the tab widget.
 */
#include "TFrmRemind.h"
#include "Database.h"

#include "DateBox.h"
#include "DateText.h"
#include "DbError.h"
#include "DisplayProxy.h"
#include "UiServices.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace ReminderQueries;

namespace {

// Values that DateText cannot read as a date and time show as an empty cell.
QVariant dateAndTime(const QVariant &value)
{
    const QDateTime dt = DateText::toDateTime(value);
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QVariant(QString());
}

} // namespace

TFrmRemind::TFrmRemind(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmRemind"));
    setWindowTitle(QStringLiteral("客户提醒"));
    resize(900, 560);
    auto *outer = new QVBoxLayout(this);
    m_tabWidget = new QTabWidget(this);
    // Each page is added in the same pass as its Tab entry, so tab index, m_tabs index and kind
    // all agree.
    for (int k = 0; k < KindCount; ++k) {
        const Kind kind = Kind(k);
        auto *page = new QWidget(m_tabWidget);
        auto *l = new QVBoxLayout(page);
        auto *row = new QHBoxLayout;
        Tab t;
        t.from = new DateBox(page);
        t.to = new DateBox(page);
        t.ok = new QPushButton(QStringLiteral("确定"), page);
        row->addWidget(t.from);
        row->addWidget(new QLabel(QStringLiteral("到"), page));
        row->addWidget(t.to);
        row->addWidget(t.ok);
        row->addStretch();
        l->addLayout(row);
        t.model = new QSqlQueryModel(page);
        t.shown = new DisplayProxy(page);
        t.shown->setSourceModel(t.model);
        t.grid = new QTableView(page);
        t.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        t.grid->verticalHeader()->hide();
        // Columns take the width of the rows on the first screens, not of
        // every row a long list holds.
        t.grid->horizontalHeader()->setResizeContentsPrecision(ColumnSizingRows);
        t.grid->setModel(t.shown);
        l->addWidget(t.grid, 1);
        m_tabWidget->addTab(page, caption(kind));
        // kind is captured by value, so each 确定 runs its own tab's kind.
        connect(t.ok, &QPushButton::clicked, this, [this, kind] { runPeriod(kind); });
        m_tabs << t;
    }
    outer->addWidget(m_tabWidget, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    bottom->addWidget(m_close);
    outer->addLayout(bottom);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmRemind::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    for (const Tab &t : m_tabs) {
        // Every show resets both date boxes of every tab to today, so a period typed earlier is
        // lost when the window is hidden and shown again.
        t.from->setDate(QDate::currentDate());
        t.to->setDate(QDate::currentDate());
    }
}

int TFrmRemind::list(Kind kind, const Statement &statement)
{
    // Relies on m_tabs being indexed by kind, as the constructor builds it.
    const Tab &t = m_tabs.at(kind);
    int rows = 0;
    try {
        Database::con1().setQuery(t.model, statement.sql, statement.params);
        rows = t.model->rowCount(); // the first page: enough to know whether any row matched
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        // After an error no empty-list message is shown, and 0 is returned as for no rows.
        return 0;
    }
    const QStringList cols = columns(kind);
    const int dateCol = cols.indexOf(dateCaption(kind));
    // Anniversaries except the photo anniversary show the date only; the photo anniversary and the
    // other kinds show date and time.
    t.shown->setFormatter(dateCol, isAnniversary(kind) && kind != PhotoAnniversary ? DisplayProxy::dateOnly : dateAndTime);
    for (int c = 0; c < cols.size(); ++c)
        t.grid->setColumnHidden(c, hiddenColumns(kind).contains(cols.at(c)));
    t.grid->resizeColumnsToContents();
    if (rows == 0)
        UiServices::instance().information(this, emptyMessage(kind), QStringLiteral("提示"));
    return rows;
}

void TFrmRemind::runPeriod(Kind kind)
{
    const Tab &t = m_tabs.at(kind);
    // An invalid date in either box makes 确定 do nothing, with no message.
    if (!t.from->date().isValid() || !t.to->date().isValid())
        return;
    list(kind, period(kind, t.from->date(), t.to->date()));
}

int TFrmRemind::runToday(Kind kind, const QDate &day)
{
    m_tabWidget->setCurrentIndex(kind);
    return list(kind, today(kind, day));
}

void TFrmRemind::openToday(QWidget *parent, Kind kind)
{
    // The list is loaded before exec, so the window opens on it; exec blocks until it is closed.
    TFrmRemind w(parent);
    w.runToday(kind);
    w.exec();
}
