/*
 * Shows the SMS queue table on four tabs. Each tab is a query model read through SmsStateWords,
 * which turns state codes into words and midnight times into bare dates; on the sent tab a
 * KingFilterProxy sits between the two. refresh reloads one tab: it clears any state override,
 * reruns the tab's statement and fetches every row, then hides, sizes and orders the columns from
 * tabLayouts and refills the content box. The context-menu actions change rows through SmsQueue
 * and then refresh each tab whose rows moved, so the grids show what the database holds after the
 * change. The Tab values, Sent to Failed, index the per-tab arrays, tabLayouts and clearQuestions.
 */
#include "TFrmMsgList.h"

#include "Database.h"
#include "DateText.h"
#include "KingFilter.h"
#include "SmsPlatformLink.h"
#include "SmsQueue.h"
#include "SmsWidgets.h"
#include "UiServices.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

SmsStateWords::SmsStateWords(const QString &tabState, QObject *parent) : QIdentityProxyModel(parent), m_tabState(tabState) {}

// Only display text changes: other roles and invalid indexes pass through untouched. The column is
// found by its header caption, not its position, so the result holds whatever order the query
// returns the columns in.
QVariant SmsStateWords::data(const QModelIndex &index, int role) const
{
    const QVariant v = QIdentityProxyModel::data(index, role);
    if (role != Qt::DisplayRole || !index.isValid())
        return v;
    const QString column = headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    // The word comes from the stored code, or from the override set by showAllAs when there is
    // one, read against the tab's own state.
    if (column == QStringLiteral("状态"))
        return SmsQueue::stateWord(m_override.isEmpty() ? v.toString() : m_override, m_tabState);
    if (column == QStringLiteral("时间")) {
        const QDateTime t = DateText::toDateTime(v);
        // A time of exactly 00:00 shows as the date alone, and any other time shows as date and
        // time; a value that does not parse is shown as stored.
        if (t.isValid())
            return t.time() == QTime(0, 0) ? DateText::date(t.date()) : DateText::dateTime(t);
    }
    return v;
}

namespace {

// Per tab: its caption, the columns it shows with their widths in pixels, and whether a read-only
// box under the grid shows the current row's 内容.
struct TabLayout
{
    const char *title;
    QList<QPair<QString, int>> columns; // caption, width
    bool contentBox;
};

// In Tab order. A column the query returns but that is not listed here is hidden by refresh, and
// the listed order is the order shown.
const TabLayout tabLayouts[4] = {
    {"已发送短信", {{"编号", 49}, {"时间", 139}, {"电话", 140}, {"状态", 78}}, true},
    {"已收到短信", {{"编号", 49}, {"时间", 136}, {"电话", 149}, {"状态", 61}}, true},
    {"短信发送队列", {{"电话", 106}, {"内容", 283}, {"状态", 55}}, false},
    {"发送失败列表", {{"时间", 139}, {"电话", 106}, {"内容", 240}, {"状态", 55}, {"原因", 160}}, false},
};

// Indexed by Tab, like tabLayouts.
const char *clearQuestions[4] = {"您确定要清空已发送列表吗？", "您确定要清空已收到短信吗？", "您确定要清空短信发送队列吗？",
                                 "您确定要清空发送失败吗？"};

// Index of the first column whose horizontal header equals caption, or -1 if none does, so callers
// never depend on column positions.
int columnOf(const QAbstractItemModel *m, const QString &caption)
{
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == caption)
            return c;
    return -1;
}

} // namespace

// Maps a tab to the SmsQueue state its rows have; the same code also goes to SmsStateWords and to
// the list statement in refresh.
QString TFrmMsgList::stateOf(Tab tab)
{
    switch (tab) {
    case Sent: return SmsQueue::sent();
    case Received: return SmsQueue::received();
    case Queue: return SmsQueue::queued();
    case Failed: return SmsQueue::failed();
    }
    return {};
}

TFrmMsgList::TFrmMsgList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmMsgList"));
    setWindowTitle(QStringLiteral("短信查询"));
    setModal(true);
    resize(800, 520);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(windowHeader(QStringLiteral("短信发送历史列表"), QStringLiteral("列出以往发送的短信的内容!"), this));
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(QStringLiteral("过滤(&F)"), this, &TFrmMsgList::filter);
    bar->addAction(QStringLiteral("打印(&P)"), this, &TFrmMsgList::print);
    bar->addAction(QStringLiteral("关闭(&C)"), this, &QDialog::reject);
    layout->addWidget(bar);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs, 1);

    // Builds one tab per pass; the per-tab arrays are filled before the refresh at the end of the
    // pass, which reads them.
    for (int t = 0; t < 4; ++t) {
        const Tab tab = Tab(t);
        auto *page = new QWidget(m_tabs);
        auto *pl = new QVBoxLayout(page);
        auto *grid = new QTableView(page);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Failed and unresolved messages are handled in groups: several rows.
        grid->setSelectionMode(tab == Failed ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        grid->verticalHeader()->hide();
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // On the sent tab the chain is query model, then KingFilterProxy, then SmsStateWords; the
        // other tabs have no filter, so their grid rows are the query model's rows, which
        // deleteSelected and selectedSns read by row number.
        m_models[t] = new QSqlQueryModel(this);
        m_words[t] = new SmsStateWords(stateOf(tab), this);
        if (tab == Sent) {
            m_sentFilter = new KingFilterProxy(this);
            m_sentFilter->setObjectName(QStringLiteral("sentList"));
            m_sentFilter->setOwnerName(objectName());
            m_sentFilter->setSourceModel(m_models[t]);
            m_words[t]->setSourceModel(m_sentFilter);
        } else {
            m_words[t]->setSourceModel(m_models[t]);
        }
        grid->setModel(m_words[t]);
        if (tabLayouts[t].contentBox)
            connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, tab] { showContent(tab); });
        if (tab == Failed) {
            auto *filterRow = new QHBoxLayout;
            auto *label = new QLabel(QStringLiteral("显示："), page);
            // The items are added before the connect below, so filling the box does not start a
            // refresh during construction.
            m_failedFilter = new QComboBox(page);
            m_failedFilter->setObjectName(QStringLiteral("failedFilter"));
            m_failedFilter->addItems({QStringLiteral("全部"), QStringLiteral("发送失败"), QStringLiteral("待确认")});
            label->setBuddy(m_failedFilter);
            filterRow->addWidget(label);
            filterRow->addWidget(m_failedFilter);
            filterRow->addStretch(1);
            pl->addLayout(filterRow);
            connect(m_failedFilter, &QComboBox::currentIndexChanged, this, [this] { refresh(Failed); });
        }
        pl->addWidget(grid, 1);
        if (tabLayouts[t].contentBox) {
            m_contents[t] = new QPlainTextEdit(page);
            m_contents[t]->setReadOnly(true);
            m_contents[t]->setMaximumHeight(90);
            pl->addWidget(m_contents[t]);
        }
        m_grids[t] = grid;
        m_tabs->addTab(page, QString::fromUtf8(tabLayouts[t].title));

        // Every tab's menu ends with 清空列表; the queue and failed tabs put their own actions above
        // it.
        auto *menu = new QMenu(this);
        switch (tab) {
        case Sent:
        case Received:
            break;
        case Queue:
            menu->addAction(QStringLiteral("删除短信"), this, [this] { deleteSelected(Queue); });
            // Sending paused for want of credit goes on once a person says so.
            menu->addAction(QStringLiteral("继续发送"), this, [] { resumeSmsSending(); });
            menu->addSeparator();
            break;
        case Failed:
            menu->addAction(QStringLiteral("刷新"), this, [this] { refresh(Failed); });
            menu->addAction(QStringLiteral("标记为已发送"), this, &TFrmMsgList::markSelectedSent);
            menu->addAction(QStringLiteral("重新发送"), this, &TFrmMsgList::resendFailed);
            menu->addAction(QStringLiteral("删除"), this, [this] { deleteSelected(Failed); });
            menu->addSeparator();
            break;
        }
        menu->addAction(QStringLiteral("清空列表"), this, [this, tab] { clearList(tab); });
        m_menus[t] = menu;
        // The menu opens at the click point, mapped from the viewport's coordinates to the screen.
        connect(grid, &QTableView::customContextMenuRequested, this,
                [this, t, grid](const QPoint &pos) { m_menus[t]->exec(grid->viewport()->mapToGlobal(pos)); });
        // For the failed tab the filter box already exists here, so its first choice, 全部, is used.
        refresh(tab);
    }
}

// An empty code returns every row to its stored state. dataChanged covers every cell so attached
// views repaint; with no rows there is nothing to signal.
void SmsStateWords::showAllAs(const QString &code)
{
    m_override = code;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QAbstractItemModel *TFrmMsgList::list(Tab tab) const
{
    return m_words[tab];
}

void TFrmMsgList::refresh(Tab tab)
{
    // Clearing the override first makes the reloaded rows show their own states.
    m_words[tab]->showAllAs({});
    try {
        QString only;
        // Filter 1 limits the failed tab to 发送失败 rows and 2 to 待确认 rows; 0 passes an empty code,
        // meaning no limit.
        if (tab == Failed && m_failedFilter)
            only = m_failedFilter->currentIndex() == 1 ? SmsQueue::failed()
                 : m_failedFilter->currentIndex() == 2 ? SmsQueue::unknown()
                                                       : QString();
        Database::con1().setQuery(m_models[tab], SmsQueue::listStatement(stateOf(tab), only));
        // Every row is fetched, so rowCount is the full list for printing, selecting and the clear
        // checks. On a database error the columns are not laid out again.
        while (m_models[tab]->canFetchMore())
            m_models[tab]->fetchMore();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return;
    }
    QTableView *grid = m_grids[tab];
    const TabLayout &l = tabLayouts[tab];
    for (int c = 0; c < m_words[tab]->columnCount(); ++c) {
        const QString caption = m_words[tab]->headerData(c, Qt::Horizontal).toString();
        // A caption missing from the tab's layout keeps width -1 and its column is hidden; e.g. on
        // the queue tab a returned 编号 column would be hidden while 电话 gets 106 pixels.
        int width = -1;
        for (const auto &col : l.columns)
            if (col.first == caption)
                width = col.second;
        grid->setColumnHidden(c, width < 0);
        if (width >= 0)
            grid->setColumnWidth(c, width);
    }
    // The columns in the order the tab lists them.
    for (int i = 0; i < l.columns.size(); ++i) {
        // Moving each listed column to visual position i in turn leaves the listed columns first,
        // in the listed order; a caption the query does not return is skipped.
        const int logical = columnOf(m_words[tab], l.columns[i].first);
        if (logical >= 0)
            grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(logical), i);
    }
    // Tabs with a content box select their first row so the box shows its 内容; with no rows the box
    // is emptied.
    if (m_contents[tab]) {
        if (m_words[tab]->rowCount() > 0)
            grid->selectRow(0);
        showContent(tab);
    }
}

// Reads 内容 of the current row through the display model; the text is empty when no row is current
// or the query has no 内容 column.
void TFrmMsgList::showContent(Tab tab)
{
    const QModelIndex cur = m_grids[tab]->currentIndex();
    const int col = columnOf(m_words[tab], QStringLiteral("内容"));
    m_contents[tab]->setPlainText(cur.isValid() && col >= 0 ? m_words[tab]->index(cur.row(), col).data().toString()
                                                            : QString());
}

// Reads 编号 from the query model by grid row. The rows are sorted because selectedRows follows the
// selection's own order, not the list's.
QList<qint64> TFrmMsgList::selectedSns(Tab tab) const
{
    QList<qint64> out;
    const int col = columnOf(m_models[tab], QStringLiteral("编号"));
    QList<int> rows;
    for (const QModelIndex &i : m_grids[tab]->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    for (int r : rows)
        out << m_models[tab]->record(r).value(col).toLongLong();
    return out;
}

void TFrmMsgList::clearList(Tab tab)
{
    UiServices &ui = UiServices::instance();
    if (tab == Failed) {
        // Only what the person chose, and a 待确认 row only when the question
        // said so: once deleted nobody can tell whether it reached the customer.
        const QList<qint64> chosen = selectedSns(Failed);
        if (chosen.isEmpty()) {
            ui.information(this, QStringLiteral("请先选择要清空的短信！"));
            return;
        }
        try {
            // unresolved gives those chosen rows still 待确认. With none, the tab's plain question is
            // asked; otherwise the question names both counts, e.g. 5 chosen of which 2 are 待确认.
            const qsizetype open = SmsQueue::unresolved(chosen).size();
            const QString question = open == 0
                ? QString::fromUtf8(clearQuestions[tab])
                : QStringLiteral("所选的%1条短信中有%2条待确认（是否送达不明），清空后将无法再确认。您确定要清空所选短信吗？")
                      .arg(chosen.size())
                      .arg(open);
            if (!ui.ask(this, question, UiServices::Buttons::YesNo, false))
                return;
            // All chosen rows are removed inside one transaction; answering no above removes
            // nothing.
            Database::con1().transaction([&] {
                for (qint64 sn : chosen)
                    SmsQueue::remove(sn);
            });
        } catch (const DbError &e) {
            ui.databaseError(this, e);
        }
        // The tab is reloaded after an error too, so it shows what the database now holds.
        refresh(tab);
        return;
    }
    if (!ui.ask(this, QString::fromUtf8(clearQuestions[tab]), UiServices::Buttons::YesNo, false))
        return;
    try {
        // The other tabs are cleared by state: every row in the tab's state goes, not only
        // selected rows. Errors are reported and the tab is still reloaded.
        SmsQueue::clearState(stateOf(tab));
    } catch (const DbError &e) {
        ui.databaseError(this, e);
    }
    refresh(tab);
}

void TFrmMsgList::deleteSelected(Tab tab)
{
    // Acts on the current row only, even on the failed tab where several rows can be selected.
    const QModelIndex cur = m_grids[tab]->currentIndex();
    if (!cur.isValid())
        return; // nothing selected (an empty list): nothing to do
    const int col = columnOf(m_models[tab], QStringLiteral("编号"));
    try {
        SmsQueue::remove(m_models[tab]->record(cur.row()).value(col).toLongLong());
    } catch (const DbError &) {
        // deleting here never reports an error
    }
    refresh(tab);
}

void TFrmMsgList::resendFailed()
{
    UiServices &ui = UiServices::instance();
    const QList<qint64> chosen = selectedSns(Failed);
    // With nothing chosen, the hint appears only when the list has rows; an empty list returns
    // silently.
    if (chosen.isEmpty()) {
        if (m_models[Failed]->rowCount() > 0)
            ui.information(this, QStringLiteral("请先选择要重新发送的短信！"));
        return;
    }
    try {
        // A 待确认 row may already have reached the customer, so resending one needs a yes; plainly
        // failed rows are requeued without a question.
        const qsizetype open = SmsQueue::unresolved(chosen).size();
        if (open > 0
            && !ui.ask(this,
                       QStringLiteral("所选短信中有%1条待确认：客户可能已经收到，重新发送后客户可能收到两次。"
                                      "您确定要重新发送吗？")
                           .arg(open),
                       UiServices::Buttons::YesNo, false))
            return;
        // requeue moves each row back to the queue, so both the failed and queue tabs are
        // reloaded.
        Database::con1().transaction([&] {
            for (qint64 sn : chosen)
                SmsQueue::requeue(sn);
        });
    } catch (const DbError &e) {
        ui.databaseError(this, e);
        return;
    }
    refresh(Failed);
    refresh(Queue);
}

void TFrmMsgList::markSelectedSent()
{
    UiServices &ui = UiServices::instance();
    const QList<qint64> chosen = selectedSns(Failed);
    int marked = 0;
    try {
        // Each markSent that returns true is counted. When none is, including when no row was
        // chosen, the hint is shown and no tab is reloaded.
        Database::con1().transaction([&] {
            for (qint64 sn : chosen)
                marked += SmsQueue::markSent(sn) ? 1 : 0;
        });
    } catch (const DbError &e) {
        ui.databaseError(this, e);
        return;
    }
    if (marked == 0) {
        ui.information(this, QStringLiteral("请选择待确认的短信：只有待确认的短信可以标记为已发送！"));
        return;
    }
    // Both tabs involved are reloaded: the failed list the marked rows leave and the sent list.
    refresh(Failed);
    refresh(Sent);
}

// The filter dialog works only on the sent tab's proxy, whatever tab is showing.
void TFrmMsgList::filter()
{
    TKingFilterDialog dialog(this);
    dialog.setDataSet(m_sentFilter);
    dialog.execute(this);
}

// Prints the sent tab as its grid shows it: visible columns in visual order, with state words and
// filtered rows, since it reads the display model.
void TFrmMsgList::print()
{
    QTableView *grid = m_grids[Sent];
    const int narrow[3] = {30, 75, 60}, wide[3] = {64, 94, 124};
    QList<int> visible; // logical columns, in the order shown
    for (int v = 0; v < grid->horizontalHeader()->count(); ++v) {
        const int c = grid->horizontalHeader()->logicalIndex(v);
        if (!grid->isColumnHidden(c))
            visible << c;
    }
    // The first three visible columns are narrowed to 30, 75 and 60 pixels before the printed
    // widths are taken from the grid.
    for (int i = 0; i < 3 && i < visible.size(); ++i)
        grid->setColumnWidth(visible[i], narrow[i]);

    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(14);
    cursor.setBlockFormat(centred);
    cursor.insertText(QStringLiteral("系统短信发送列表"), bold);
    cursor.insertBlock(QTextBlockFormat());
    const QAbstractItemModel *m = m_words[Sent];
    QTextTableFormat tf;
    tf.setCellPadding(3);
    tf.setBorder(0.5);
    QVector<QTextLength> widths;
    for (int c : visible)
        widths << QTextLength(QTextLength::FixedLength, grid->columnWidth(c) * 1.5);
    tf.setColumnWidthConstraints(widths);
    // One header row plus one row per listed message.
    QTextTable *table = cursor.insertTable(m->rowCount() + 1, int(visible.size()), tf);
    for (int i = 0; i < visible.size(); ++i)
        table->cellAt(0, i).firstCursorPosition().insertText(m->headerData(visible[i], Qt::Horizontal).toString());
    for (int r = 0; r < m->rowCount(); ++r)
        for (int i = 0; i < visible.size(); ++i)
            table->cellAt(r + 1, i).firstCursorPosition().insertText(m->index(r, visible[i]).data().toString());
    UiServices::instance().printPreview(this, QStringLiteral("系统短信发送列表"), doc);

    // Afterwards the same columns are set to 64, 94 and 124 pixels, not to the widths they had
    // before printing.
    for (int i = 0; i < 3 && i < visible.size(); ++i)
        grid->setColumnWidth(visible[i], wide[i]);
}
