/*
 * Provides the analysis windows over SalesRecords: customers by area, package sales, the two-pane
 * income comparison, and the cashier and order-taking searches that share DayChoiceWindow. Each
 * window builds its AnalysisQuery values from the inputs at click time and hands startRun a reader
 * that fills rows held through a shared_ptr, plus a second callable that puts those rows into
 * models, charts and footers. The shown period or choice is stored only in that second callable,
 * so print titles describe the rows on screen rather than the current inputs. Selected rows can be
 * handed to the 发送短信 window through openSms.
 */
#include "SalesWindows.h"

#include "AnalysisCharts.h"
#include "DateBox.h"
#include "ExportGrid.h"
#include "KingFilter.h"
#include "UiServices.h"
#include "WindowParts.h"
#include "WindowRegistry.h"
#include "XlsWriter.h"

#include <QChartView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

using namespace WindowParts;

namespace {

using Rows = QList<QSqlRecord>;

// The captions of the area list, in grid order (客户区域 heads the groups).
const QStringList &areaCaptions()
{
    // These serve as both the tree's column captions and the record field names rowItems reads, so
    // they must match the aliases in areaList; 客户区域 is left out because it becomes the group row's
    // caption.
    static const QStringList c = {"客户卡号", "客户姓名", "订单号", "登记日期", "性别", "生日", "手机号", "职业", "介绍人"};
    return c;
}

QList<QStandardItem *> rowItems(const QSqlRecord &r)
{
    // One read-only item per caption, in caption order, making one tree row.
    QList<QStandardItem *> items;
    for (const QString &c : areaCaptions()) {
        auto *item = new QStandardItem(ResultModel::displayText(r.value(c)));
        item->setEditable(false);
        items << item;
    }
    return items;
}

void openSms(QWidget *parent, const QStringList &numbers)
{
    // Nothing happens when no opener is registered for 发送短信, whatever the numbers; the numbers
    // travel under the recipients key.
    if (!WindowRegistry::hasOpener(QStringLiteral("发送短信")))
        return;
    WindowRegistry::open(QStringLiteral("发送短信"), parent, {{QStringLiteral("recipients"), numbers}});
}

// The chart's categories and counts from a statement's two columns.
void chartOf(QChartView *view, const Rows &rows, const QString &category, const QString &value)
{
    QStringList categories;
    AnalysisCharts::Series s{value, {}};
    for (const QSqlRecord &r : rows) {
        categories << r.value(category).toString();
        s.values << r.value(value).toDouble();
    }
    AnalysisCharts::showBars(view, category, categories, {s}, value);
}

} // namespace

// ---- 客户区域分析 -------------------------------------------------------------

TFrm_qyfx::TFrm_qyfx(QWidget *parent)
    : AnalysisWindow(QStringLiteral("客户区域分析"), parent)
{
    resize(1000, 640);
    m_period = new QCheckBox(QStringLiteral("按时间："), this);
    m_from = todayBox(this);
    m_to = todayBox(this);
    auto *how = new QGroupBox(QStringLiteral("统计方式"), this);
    m_groom = new QRadioButton(QStringLiteral("以男方为主"), how);
    m_bride = new QRadioButton(QStringLiteral("以女方为主"), how);
    // Groom is preselected, which is also what side() returns while the bride button is unchecked.
    m_groom->setChecked(true);
    auto *hl = new QHBoxLayout(how);
    hl->addWidget(m_groom);
    hl->addWidget(m_bride);
    m_ok = button(QStringLiteral("确定"), this);
    m_print = button(QStringLiteral("打印"), this);
    m_close = button(QStringLiteral("关闭"), this);

    m_pages = new QTabWidget(this);
    m_treeModel = new QStandardItemModel(this);
    m_tree = new QTreeView(m_pages);
    m_tree->setModel(m_treeModel);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setAlternatingRowColors(true);
    m_pages->addTab(m_tree, QStringLiteral("数据统计"));
    m_chart = AnalysisCharts::makeView(m_pages);
    m_pages->addTab(m_chart, QStringLiteral("图表显示"));
    m_list = new ResultModel(this);
    // Headers are set once; show removes only rows, so the captions stay.
    m_treeModel->setHorizontalHeaderLabels(areaCaptions());

    layOut(this, {m_period, m_from, label(QStringLiteral("至"), this), m_to, how}, {m_ok, m_print, m_close}, m_pages,
           {runBar()});
    setRunButtons({m_ok, m_print});
    connect(m_ok, &QPushButton::clicked, this, &TFrm_qyfx::run);
    connect(m_print, &QPushButton::clicked, this, &TFrm_qyfx::print);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // SMS sending is offered on the tree's selection, gathered by chosenMobiles.
    offerSms(m_tree, this, [this] { sendSms(); });
}

SalesRecords::Side TFrm_qyfx::side() const
{
    // Bride only when its button is checked, Groom otherwise.
    return m_bride->isChecked() ? SalesRecords::Side::Bride : SalesRecords::Side::Groom;
}

std::optional<SalesRecords::Period> TFrm_qyfx::period() const
{
    // Unticked means no period at all, so the statements drop their date condition; when ticked
    // the dates are taken as they stand, even with from after to.
    if (!m_period->isChecked())
        return std::nullopt;
    return SalesRecords::Period{m_from->date(), m_to->date()};
}

void TFrm_qyfx::run()
{
    // All three statements are built here from the inputs at the moment of the click.
    const auto s = side();
    const auto p = period();
    const AnalysisQuery main = SalesRecords::areaList(s, p);
    // The partner rows use the same period but the other sex; show matches them to customers by
    // card number.
    const AnalysisQuery partners = SalesRecords::areaList(SalesRecords::otherSide(s), p);
    const AnalysisQuery chart = SalesRecords::areaChart(s, p);
    // Both callables capture by value, so the shared_ptr is what lets the reader fill storage the
    // second callable then reads: index 0 the main rows, 1 the partners, 2 the chart.
    auto out = std::make_shared<std::array<Rows, 3>>();
    startRun(
        [=](AnalysisContext &ctx) {
            (*out)[0] = readAll(ctx.db(), main);
            (*out)[1] = readAll(ctx.db(), partners);
            (*out)[2] = readAll(ctx.db(), chart);
        },
        [=] {
            // Stored only when results arrive, so print uses the side and period of the rows
            // shown.
            m_shownSide = s;
            m_shownPeriod = p;
            show((*out)[0], (*out)[1], (*out)[2]);
        });
}

void TFrm_qyfx::show(const Rows &main, const Rows &partners, const Rows &chart)
{
    // m_list keeps the flat main rows for printing, while the tree is rebuilt below.
    m_list->setRows(main);
    // Drops the previous run's groups; the header captions remain.
    m_treeModel->removeRows(0, m_treeModel->rowCount());
    // Groups in the list's order, each with its count; the partner (same
    // card) under each customer.
    QHash<QString, QList<QSqlRecord>> byCard;
    // Every partner row with a card goes into that card's list, in statement order.
    for (const QSqlRecord &r : partners)
        byCard[r.value(QStringLiteral("客户卡号")).toString()] << r;
    QStandardItem *group = nullptr;
    QString groupName;
    int inGroup = 0;
    // Writes the caption of the group just finished once its count is known; an empty or null area
    // shows as （无）.
    auto closeGroup = [&] {
        if (group)
            group->setText(QStringLiteral("客户区域：%1    总数：%2").arg(groupName.isEmpty() ? QStringLiteral("（无）") : groupName).arg(inGroup));
    };
    for (const QSqlRecord &r : main) {
        const QString area = r.value(QStringLiteral("客户区域")).toString();
        // A new group starts whenever the area differs from the previous row's, so rows of one
        // area form one group only where main has them adjacent; with the name order used for the
        // bride's side in a period, one area can head several groups.
        if (!group || area != groupName) {
            closeGroup();
            group = new QStandardItem;
            group->setEditable(false);
            groupName = area;
            inGroup = 0;
            m_treeModel->appendRow(group);
            // The group row spans every column so its caption is not cut to the first column's
            // width.
            m_tree->setFirstColumnSpanned(group->row(), QModelIndex(), true);
        }
        const QList<QStandardItem *> items = rowItems(r);
        // The customer row goes under its group, then its partners under the customer's first
        // item, giving area, customer, partner.
        group->appendRow(items);
        for (const QSqlRecord &partner : byCard.value(r.value(QStringLiteral("客户卡号")).toString()))
            items.first()->appendRow(rowItems(partner));
        ++inGroup;
    }
    closeGroup();
    // Expands the areas only, so customers show while partners stay folded.
    m_tree->expandToDepth(0);
    for (int c = 0; c < areaCaptions().size(); ++c)
        m_tree->resizeColumnToContents(c);
    chartOf(m_chart, chart, QStringLiteral("客户区域"), QStringLiteral("数量"));
}

QStringList TFrm_qyfx::chosenMobiles() const
{
    QList<QSqlRecord> rows;
    // The 手机号 column of the tree, taken from its place in areaCaptions.
    const int mobile = int(areaCaptions().indexOf(QStringLiteral("手机号")));
    QStringList out;
    for (const QModelIndex &i : m_tree->selectionModel()->selectedRows()) {
        // Customer rows sit under an area; partners one level deeper.
        if (!i.parent().isValid())
            continue;
        // Partner rows pass the parent check too, so a selected partner's mobile is sent as well;
        // blank numbers are dropped.
        const QString n = i.siblingAtColumn(mobile).data().toString().trimmed();
        if (!n.isEmpty())
            out << n;
    }
    return out;
}

void TFrm_qyfx::sendSms()
{
    openSms(this, chosenMobiles());
}

void TFrm_qyfx::print()
{
    // Prints the flat list rather than the tree, titled with the side and period of the last shown
    // run.
    printGrid(*m_list, SalesRecords::areaTitle(m_shownSide, m_shownPeriod));
}

// ---- 套系销售分析 -------------------------------------------------------------

TFrm_txxsfx::TFrm_txxsfx(QWidget *parent)
    : AnalysisWindow(QStringLiteral("套系销售分析"), parent)
{
    resize(1000, 640);
    m_period = new QCheckBox(QStringLiteral("按时间"), this);
    m_from = todayBox(this);
    m_to = todayBox(this);
    m_ok = button(QStringLiteral("确定"), this);
    m_print = button(QStringLiteral("打印"), this);
    m_close = button(QStringLiteral("关闭"), this);
    m_pages = new QTabWidget(this);
    m_list = new ResultModel(this);
    m_grid = WindowParts::grid(m_list, m_pages, true);
    m_pages->addTab(m_grid, QStringLiteral("数据显示"));
    m_chart = AnalysisCharts::makeView(m_pages);
    m_pages->addTab(m_chart, QStringLiteral("图表统计"));

    layOut(this, {m_period, m_from, label(QStringLiteral("至"), this), m_to}, {m_ok, m_print, m_close}, m_pages, {runBar()});
    setRunButtons({m_ok, m_print});
    connect(m_ok, &QPushButton::clicked, this, &TFrm_txxsfx::run);
    connect(m_print, &QPushButton::clicked, this, &TFrm_txxsfx::print);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    offerSms(m_grid, this, [this] { sendSms(); });
}

std::optional<SalesRecords::Period> TFrm_txxsfx::period() const
{
    if (!m_period->isChecked())
        return std::nullopt;
    return SalesRecords::Period{m_from->date(), m_to->date()};
}

void TFrm_txxsfx::run()
{
    const auto p = period();
    const AnalysisQuery list = SalesRecords::packageList(p);
    const AnalysisQuery chart = SalesRecords::packageChart(p);
    // Index 0 holds the list rows, 1 the chart rows.
    auto out = std::make_shared<std::array<Rows, 2>>();
    startRun(
        [=](AnalysisContext &ctx) {
            (*out)[0] = readAll(ctx.db(), list);
            (*out)[1] = readAll(ctx.db(), chart);
        },
        [=] {
            // Kept for the print title, as in TFrm_qyfx.
            m_shownPeriod = p;
            m_list->setRows((*out)[0]);
            m_grid->resizeColumnsToContents();
            chartOf(m_chart, (*out)[1], QStringLiteral("套系名称"), QStringLiteral("数量"));
        });
}

QStringList TFrm_txxsfx::chosenMobiles() const
{
    QList<QSqlRecord> rows;
    // The selected index's row is used directly as the model row, since the grid was built on
    // m_list itself.
    for (const QModelIndex &i : m_grid->selectionModel()->selectedRows())
        rows << m_list->record(i.row());
    return SalesRecords::mobileNumbers(rows, QStringLiteral("手机号"));
}

void TFrm_txxsfx::sendSms()
{
    openSms(this, chosenMobiles());
}

void TFrm_txxsfx::print()
{
    printGrid(*m_list, SalesRecords::packageTitle(m_shownPeriod));
}

// ---- 收入比较 -----------------------------------------------------------------

TFrm_srbj::TFrm_srbj(QWidget *parent)
    : AnalysisWindow(QStringLiteral("收入比较"), parent)
{
    resize(1280, 720);
    // The numbers 1 and 2 name each pane in its caption, proxy object name, export file and chart
    // bar, and are how the slots find the pane again through pane().
    m_one.number = 1;
    m_two.number = 2;
    auto *panes = new QHBoxLayout;
    for (Pane *p : {&m_one, &m_two}) {
        auto *box = new QGroupBox(QStringLiteral("时间段[%1]").arg(p->number), this);
        buildPane(*p, box);
        panes->addWidget(box, 1);
    }
    m_chart = AnalysisCharts::makeView(this);
    auto *back = button(QStringLiteral("返回"), this);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(back);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panes, 3);
    layout->addWidget(m_chart, 2);
    layout->addWidget(runBar());
    layout->addLayout(bottom);
    // All six pane buttons are run buttons; back is not among them.
    setRunButtons({m_one.run, m_two.run, m_one.exportButton, m_two.exportButton, m_one.filter, m_two.filter});
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // Draws the chart empty at start.
    showBars();
}

void TFrm_srbj::buildPane(Pane &p, QWidget *box)
{
    p.from = todayBox(box);
    p.to = todayBox(box);
    p.run = button(QStringLiteral("统计"), box);
    p.exportButton = button(QStringLiteral("导出Excel"), box);
    p.filter = button(QStringLiteral("过滤"), box);
    // The column order places 付款方式, added by withPaymentKind, right after 实收金额.
    p.model = new ResultModel(this);
    p.model->setColumnOrder({"订单号", "客户名称", "收费项目名称", "应收金额", "折扣", "实收金额", "付款方式", "收费流水号", "收银员编号", "备注"});
    p.model->setEmployeeColumns({QStringLiteral("收银员编号")});
    p.proxy = new KingFilterProxy(this);
    p.proxy->setObjectName(QStringLiteral("pane%1").arg(p.number));
    p.proxy->setOwnerName(QStringLiteral("TFrm_srbj"));
    p.proxy->setSourceModel(p.model);
    p.grid = WindowParts::grid(p.proxy, box);
    p.proxy->setView(p.grid);
    p.footer = new QLabel(box);

    auto *dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("统计日期："), box));
    dates->addWidget(p.from);
    dates->addWidget(new QLabel(QStringLiteral("至"), box));
    dates->addWidget(p.to);
    dates->addStretch();
    for (QPushButton *b : {p.run, p.exportButton, p.filter})
        dates->addWidget(b);
    auto *l = new QVBoxLayout(box);
    l->addLayout(dates);
    l->addWidget(p.grid, 1);
    l->addWidget(p.footer);

    // The slots capture the pane number rather than the Pane reference and look the pane up when
    // they fire.
    const int n = p.number;
    connect(p.run, &QPushButton::clicked, this, [this, n] { runPane(n); });
    connect(p.filter, &QPushButton::clicked, this, [this, n] { filterPane(n); });
    connect(p.exportButton, &QPushButton::clicked, this, [this, n] {
        bool declined = false;
        // exportPane returns empty both when the user declines writing and when the write fails;
        // declined tells the two apart, so a decline shows no message.
        const QString file = exportPane(n, &declined);
        if (declined)
            return;
        if (file.isEmpty())
            UiServices::instance().information(this, QStringLiteral("导出失败：不能写入 EXCEL 文件夹。"));
        else
            UiServices::instance().information(this, QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(file)));
    });
}

void TFrm_srbj::runPane(int number)
{
    Pane &p = pane(number);
    // The dates are read at click time, and each run reads only its own pane's period.
    const AnalysisQuery q = SalesRecords::incomeList({p.from->date(), p.to->date()});
    auto rows = std::make_shared<Rows>();
    startRun([=](AnalysisContext &ctx) { *rows = readAll(ctx.db(), q); },
             [this, number, rows] {
                 // Looked up again by number when the rows arrive.
                 Pane &pn = pane(number);
                 // The model gets the rows with 付款方式 added, while the totals below use the plain
                 // rows, which withPaymentKind leaves unchanged.
                 pn.model->setRows(SalesRecords::withPaymentKind(*rows));
                 pn.grid->resizeColumnsToContents();
                 // These totals feed only the bar; the footer is recomputed from the rows the
                 // proxy keeps, so a filter still in place is honoured.
                 const SalesRecords::IncomeTotals t = SalesRecords::incomeTotals(*rows);
                 showFooter(pn);
                 // A run of pane 1 clears earlier bars first, as IncomeChart::add does.
                 m_bars.add(number, t.paid);
                 showBars();
                 // The message comes after the footer and chart are updated, so an empty run still
                 // resets them to zero.
                 if (rows->isEmpty())
                     UiServices::instance().information(this, QStringLiteral("没有找个任何记录！"));
             });
}

void TFrm_srbj::showFooter(Pane &p)
{
    // The rows the pane shows: after 过滤, those the filter keeps.
    QList<QSqlRecord> shown;
    // Each proxy row is mapped back to its source row to fetch the full record with its fields by
    // name.
    for (int r = 0; r < p.proxy->rowCount(); ++r)
        shown << p.model->record(p.proxy->mapToSource(p.proxy->index(r, 0)).row());
    p.footer->setText(SalesRecords::incomeFooter(SalesRecords::incomeTotals(shown)));
}

void TFrm_srbj::showBars()
{
    // One red bar per run, named in the legend; a pane run twice shows two
    // bars of the same name.
    QList<AnalysisCharts::Series> bars;
    // Money::amount turns the stored cents into the chart's value.
    for (const SalesRecords::IncomeChart::Bar &b : m_bars.bars())
        bars << AnalysisCharts::Series{b.label, {Money::amount(b.value)}, QColor(Qt::red)};
    // The single category 实收金额 holds every bar side by side.
    AnalysisCharts::showBars(m_chart, QString(), {QStringLiteral("实收金额")}, bars, QStringLiteral("金额"));
}

void TFrm_srbj::filterPane(int number)
{
    // The dialog works on the pane's proxy; the footer is recomputed afterwards whatever the
    // dialog's result.
    TKingFilterDialog dialog(this);
    dialog.setDataSet(pane(number).proxy);
    dialog.execute(this);
    showFooter(pane(number));
}

QString TFrm_srbj::exportPane(int number, bool *declined)
{
    // The flag is optional and reset first, so a later failure is never read as a decline.
    if (declined)
        *declined = false;
    Pane &p = pane(number);
    const QDate today = QDate::currentDate();
    // Under the program folder; a second export of the same pane on the same day targets the same
    // file, which is why mayWrite is asked first.
    const QString file = QDir(QCoreApplication::applicationDirPath()).filePath(SalesRecords::incomeExportName(today, number));
    // Creates the EXCEL folder when missing; failing that, the empty result with declined false
    // gives the cannot-write message.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return {};
    if (!ExportGrid::mayWrite(this, file)) {
        if (declined)
            *declined = true;
        return {};
    }
    // A title block above the grid: what, the period, who.
    QList<QVariantList> rows;
    rows << QVariantList{QStringLiteral("开始日期：") + DateText::date(p.from->date())};
    rows << QVariantList{QStringLiteral("结束日期：") + DateText::date(p.to->date())};
    rows << QVariantList{QStringLiteral("用户：系统管理员")};
    // An empty row separates the title block from the header.
    rows << QVariantList{};
    QVariantList header;
    // Headers come from the proxy, so the sheet follows the grid's columns.
    for (int c = 0; c < p.proxy->columnCount(); ++c)
        header << p.proxy->headerData(c, Qt::Horizontal).toString();
    rows << header;
    // An empty cancel text gives no cancel button; the dialog appears only when the export takes
    // longer than 500 ms.
    QProgressDialog progress(QStringLiteral("正在导出..."), QString(), 0, p.proxy->rowCount(), this);
    progress.setWindowTitle(QStringLiteral("导出Excel"));
    progress.setMinimumDuration(500);
    QList<QSqlRecord> shown;
    for (int r = 0; r < p.proxy->rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < p.proxy->columnCount(); ++c) {
            const QModelIndex i = p.proxy->index(r, c);
            // Cells that offer a NumberRole value are written as numbers, the rest as their
            // display text.
            const QVariant number = i.data(ExportGrid::NumberRole);
            row << (number.isValid() ? number : QVariant(i.data().toString()));
        }
        rows << row;
        // Records are gathered alongside, so the sums below match exactly the exported rows.
        shown << p.model->record(p.proxy->mapToSource(p.proxy->index(r, 0)).row());
        progress.setValue(r + 1);
    }
    // The footer under the rows: the sums, then what of 实收金额 was cash
    // (the drawer's) and what was paid with points.
    const SalesRecords::IncomeTotals t = SalesRecords::incomeTotals(shown);
    // A negative column from columnOf means the column is absent, and the footer then writes no
    // amount into it.
    const int due = p.model->columnOf(QStringLiteral("应收金额"));
    const int paid = p.model->columnOf(QStringLiteral("实收金额"));
    auto footer = [&](const QString &label, std::optional<Money::Cents> dueSum, Money::Cents paidSum) {
        // Each footer row is as wide as the header and has at least one cell for its label.
        QVariantList row(qMax(1, int(header.size())));
        row[0] = label;
        if (dueSum && due >= 0)
            row[due] = Money::amount(*dueSum);
        if (paid >= 0)
            row[paid] = Money::amount(paidSum);
        rows << row;
    };
    // Only the total row carries 应收金额; the cash and points rows fill 实收金额 alone.
    footer(QStringLiteral("合计:"), t.due, t.paid);
    footer(QStringLiteral("其中现金:"), std::nullopt, t.cash);
    footer(QStringLiteral("其中积分:"), std::nullopt, t.points);
    // The title heads the sheet; the workbook is as wide as the grid.
    QStringList title(qMax(1, int(header.size())));
    // The first title cell names the sheet with today's date; the rest stay empty.
    title[0] = QStringLiteral("收入统计") + DateText::date(today);
    const QByteArray bytes = XlsWriter::workbook(title, rows, QStringLiteral("收入统计"));
    QSaveFile f(file);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, short write or commit leaves any earlier file and returns empty.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return {};
    return file;
}

// ---- 收银统计 and 接单查询 -----------------------------------------------------

DayChoiceWindow::DayChoiceWindow(const QString &caption, QWidget *parent)
    : AnalysisWindow(caption, parent), m_todayDate(QDate::currentDate())
{
    // m_todayDate, fixed when the window is built, is what 今天 and 昨天 mean for as long as the
    // window stays open, even past midnight.
    resize(1000, 600);
    m_today = new QRadioButton(QStringLiteral("今天"), this);
    m_yesterday = new QRadioButton(QStringLiteral("昨天"), this);
    m_chosen = new QRadioButton(QStringLiteral("自选时间"), this);
    // 自选时间 is the default choice.
    m_chosen->setChecked(true);
    m_from = todayBox(this);
    m_to = todayBox(this);
    m_find = button(QStringLiteral("查找"), this);
    auto *close = button(QStringLiteral("关闭"), this);
    m_list = new ResultModel(this);
    m_grid = WindowParts::grid(m_list, this);
    m_footer = new QLabel(this);

    auto *top = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{m_today, m_yesterday, m_chosen})
        top->addWidget(w);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("从"), this));
    top->addWidget(m_from);
    top->addWidget(new QLabel(QStringLiteral("到"), this));
    top->addWidget(m_to);
    top->addStretch();
    // A layout of its own after 查找, where subclasses put their extra buttons through addButton.
    m_buttons = new QHBoxLayout;
    m_buttons->addWidget(m_find);
    top->addLayout(m_buttons);
    top->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_footer);
    layout->addWidget(runBar());
    setRunButtons({m_find, m_today, m_yesterday, m_chosen});

    // Clicking 今天 or 昨天 runs at once, while 自选时间 only selects and waits for 查找.
    connect(m_today, &QRadioButton::clicked, this, &DayChoiceWindow::run);
    connect(m_yesterday, &QRadioButton::clicked, this, &DayChoiceWindow::run);
    connect(m_find, &QPushButton::clicked, this, &DayChoiceWindow::run);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void DayChoiceWindow::addButton(QPushButton *button)
{
    m_buttons->addWidget(button);
}

SalesRecords::Choice DayChoiceWindow::choice() const
{
    // Chosen is the fallback whenever neither of the other two is checked.
    if (m_today->isChecked())
        return SalesRecords::Choice::Today;
    if (m_yesterday->isChecked())
        return SalesRecords::Choice::Yesterday;
    return SalesRecords::Choice::Chosen;
}

void DayChoiceWindow::run()
{
    // Each subclass supplies statement(), built from the choice and dates at the moment of the
    // click.
    const AnalysisQuery q = statement();
    const SalesRecords::Choice c = choice();
    // Kept so the print title can describe this run once its rows arrive.
    const QDate from = m_from->date(), to = m_to->date();
    auto rows = std::make_shared<Rows>();
    startRun([=](AnalysisContext &ctx) { *rows = readAll(ctx.db(), q); },
             [=] {
                 m_shownChoice = c;
                 m_shownFrom = from;
                 m_shownTo = to;
                 m_list->setRows(*rows);
                 m_grid->resizeColumnsToContents();
                 // Counts every row read.
                 m_footer->setText(QStringLiteral("共 %1 条").arg(rows->size()));
                 if (rows->isEmpty())
                     UiServices::instance().information(this, SalesRecords::noRowsMessage());
             });
}

TFrm_sytj::TFrm_sytj(QWidget *parent)
    : DayChoiceWindow(QStringLiteral("收银统计"), parent)
{
    m_list->setEmployeeColumns({QStringLiteral("收银员")});
    m_print = button(QStringLiteral("打印"), this);
    addButton(m_print);
    // Set again so that 打印 joins the run buttons.
    setRunButtons({m_find, m_print, m_today, m_yesterday, m_chosen});
    connect(m_print, &QPushButton::clicked, this, &TFrm_sytj::print);
}

AnalysisQuery TFrm_sytj::statement() const
{
    // Uses the window's fixed today, like the title.
    return SalesRecords::cashierList(choice(), m_todayDate, m_from->date(), m_to->date());
}

void TFrm_sytj::print()
{
    // Titled with the choice and dates of the last shown run, not the current controls.
    printGrid(*m_list, SalesRecords::cashierTitle(m_shownChoice, m_todayDate, m_shownFrom, m_shownTo));
}

TFrm_jdcx::TFrm_jdcx(QWidget *parent)
    : DayChoiceWindow(QStringLiteral("接单查询"), parent)
{
    m_list->setEmployeeColumns({QStringLiteral("接单人")});
}

AnalysisQuery TFrm_jdcx::statement() const
{
    // Same fixed today; orderTaking widens every choice to whole days.
    return SalesRecords::orderTaking(choice(), m_todayDate, m_from->date(), m_to->date());
}
