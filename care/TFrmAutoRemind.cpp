/*
 * A dialog that shows one day's automatic reminder results from AutoReminderList::ofDay in a
 * read-only seven-column table under a summary line. The constructor builds the layout and ends by
 * calling refresh. refresh also runs from 刷新: it clears the model, rereads the day, counts queued
 * against all other outcomes and marks non-queued results in red.
 */
#include "TFrmAutoRemind.h"

#include "DbError.h"
#include "ReminderSender.h"
#include "UiServices.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

// The day is fixed here, so a dialog left open past midnight keeps refreshing the same day.
TFrmAutoRemind::TFrmAutoRemind(QWidget *parent, const QDate &day) : QDialog(parent), m_day(day)
{
    setObjectName(QStringLiteral("TFrmAutoRemind"));
    setWindowTitle(QStringLiteral("今日自动提醒"));
    resize(860, 520);
    auto *layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    m_model = new QStandardItemModel(0, 7, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("提醒类别"), QStringLiteral("客户卡号"), QStringLiteral("客户姓名"),
                                        QStringLiteral("手机"), QStringLiteral("提醒日期"), QStringLiteral("处理时间"),
                                        QStringLiteral("结果")});
    m_grid = new QTableView(this);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grid, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_refresh = new QPushButton(QStringLiteral("刷新"), this);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    // With autoDefault off, neither button becomes the default when focused, so Enter does not
    // click them.
    for (QPushButton *b : {m_refresh, m_close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(m_refresh, &QPushButton::clicked, this, &TFrmAutoRemind::refresh);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    refresh();
}

void TFrmAutoRemind::refresh()
{
    // Rows are cleared before the read, so a failed read leaves an empty table, not stale rows.
    m_model->removeRows(0, m_model->rowCount());
    QList<AutoReminderList::Row> rows;
    try {
        rows = AutoReminderList::ofDay(m_day);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    int queued = 0, skipped = 0;
    for (const AutoReminderList::Row &r : rows) {
        (r.outcome == ReminderOutcome::Queued ? queued : skipped)++;
        // The items follow the header order set in the constructor; r.kind is cast straight to a
        // ReminderQueries kind for its caption.
        QList<QStandardItem *> items{new QStandardItem(ReminderQueries::caption(ReminderQueries::Kind(r.kind))),
                                     new QStandardItem(r.card),
                                     new QStandardItem(r.name),
                                     new QStandardItem(r.phone),
                                     new QStandardItem(r.occasion.toString(QStringLiteral("yyyy-MM-dd"))),
                                     new QStandardItem(r.time.toString(QStringLiteral("HH:mm:ss"))),
                                     new QStandardItem(r.resultText())};
        // Only the result cell is coloured, not the whole row.
        if (r.outcome != ReminderOutcome::Queued)
            items.last()->setForeground(QColor(0xc0, 0, 0));
        m_model->appendRow(items);
    }
    m_summary->setText(rows.isEmpty()
                           ? QStringLiteral("%1 今天还没有自动提醒。自动提醒在“提醒设置”中按类别启用。")
                                 .arg(m_day.toString(QStringLiteral("yyyy-MM-dd")))
                           : QStringLiteral("%1 自动提醒：已排队%2人，跳过%3人。")
                                 .arg(m_day.toString(QStringLiteral("yyyy-MM-dd")))
                                 .arg(queued)
                                 .arg(skipped));
    // Columns are sized after the rows are in, so they fit the new contents.
    m_grid->resizeColumnsToContents();
}
