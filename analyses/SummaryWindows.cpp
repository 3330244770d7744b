/*
 * The customer summary windows, built on one base window. The base builds the button row, the grid
 * over a ResultModel and a footer label. On each load press it reads the subclass's statement and
 * hands the rows to the subclass's shown, which loads the list and writes the footer. Export
 * appends a row built from the subclass's totals, lined up with the shown captions. Each subclass
 * adds its own widgets into m_top and m_body after the base constructor, so it decides the order
 * of the body.
 */
#include "SummaryWindows.h"

#include "AnalysisCharts.h"
#include "UiServices.h"
#include "WindowParts.h"

#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace WindowParts;

SummaryWindow::SummaryWindow(const QString &caption, const QString &loadText, const QString &closeText, QWidget *parent)
    : AnalysisWindow(caption, parent)
{
    resize(1100, 640);
    m_load = button(loadText, this);
    m_export = button(QStringLiteral("导出"), this);
    m_printButton = button(QStringLiteral("打印"), this);
    m_close = button(closeText, this);
    m_list = new ResultModel(this);
    m_grid = WindowParts::grid(m_list, this);
    m_footer = new QLabel(this);
    m_top = new QHBoxLayout;
    m_top->addStretch();
    for (QPushButton *b : {m_load, m_export, m_printButton, m_close})
        m_top->addWidget(b);
    // The body layout is the window's own; the subclass adds the grid, footer and run bar to it.
    m_body = new QVBoxLayout(this);
    m_body->addLayout(m_top);
    setRunButtons({m_load, m_export, m_printButton});
    connect(m_load, &QPushButton::clicked, this, &SummaryWindow::run);
    connect(m_export, &QPushButton::clicked, this, &SummaryWindow::exportList);
    connect(m_printButton, &QPushButton::clicked, this, &SummaryWindow::print);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void SummaryWindow::run()
{
    // The statement is taken before the run, so both callables work on the same query.
    const AnalysisQuery q = statement();
    auto rows = std::make_shared<QList<QSqlRecord>>();
    startRun([=](AnalysisContext &ctx) { *rows = readAll(ctx.db(), q); },
             [=] {
                 shown(*rows);
                 // Column widths follow the new contents after each load.
                 m_grid->resizeColumnsToContents();
             });
}

void SummaryWindow::exportList()
{
    exportGrid(*m_list, totalsRow());
}

QVariantList SummaryWindow::totalsRow() const
{
    const QHash<QString, QVariant> figures = totals();
    const QStringList shown = m_list->shownCaptions();
    QVariantList row;
    bool labelled = false;
    // Each shown caption gets its figure if totals has one; the first caption without a figure
    // gets "合计", and later ones stay empty. Example: captions [客户姓名, 子卡总数, 积分] with figures for
    // the last two give ["合计", sum, sum]. If every column has a figure, no label is written.
    for (const QString &caption : shown) {
        if (figures.contains(caption)) {
            row << figures.value(caption);
        } else if (!labelled) {
            row << QStringLiteral("合计");
            labelled = true;
        } else {
            row << QVariant();
        }
    }
    return row;
}

namespace {

// A column's sum as the number a spreadsheet adds up (money to the cent).
QVariant sumOf(const ResultModel &list, const QString &caption)
{
    return Money::amount(list.sum(caption));
}

} // namespace

QList<int> SummaryWindow::hiddenInModel(const QStringList &captions) const
{
    QList<int> out;
    for (const QString &c : captions)
        if (m_list->columnOf(c) >= 0)
            out << m_list->columnOf(c);
    return out;
}

// ---- 客户资料汇总 -------------------------------------------------------------

TFrmCustomInfoList::TFrmCustomInfoList(QWidget *parent)
    : SummaryWindow(QStringLiteral("客户资料汇总"), QStringLiteral("显示汇总"), QStringLiteral("关闭"), parent)
{
    m_name = new QComboBox(this);
    // The blank first entry leaves no customer chosen at start.
    m_name->addItem(QString());
    m_name->addItems(CustomerSummaries::customerNames());
    m_name->setMinimumWidth(120);
    m_cardTick = new QCheckBox(QStringLiteral("客户卡号"), this);
    m_card = new QLineEdit(this);
    m_card->setMaximumWidth(160);
    m_top->insertWidget(0, new QLabel(QStringLiteral("客户姓名"), this));
    m_top->insertWidget(1, m_name);
    m_top->insertWidget(2, m_cardTick);
    m_top->insertWidget(3, m_card);
    m_list->setHiddenColumns({QStringLiteral("来电数")});
    m_pages = new QTabWidget(this);
    m_pages->addTab(m_grid, QStringLiteral("客户资料"));
    m_chart = AnalysisCharts::makeView(m_pages);
    m_pages->addTab(m_chart, QStringLiteral("图形显示"));
    m_body->addWidget(m_pages, 1);
    m_body->addWidget(m_footer);
    m_body->addWidget(runBar());
    // textActivated fires only on the user's choice. Picking a name fills its card number, and the
    // blank entry leaves the card box as it is.
    connect(m_name, &QComboBox::textActivated, this, [this](const QString &name) {
        if (!name.isEmpty())
            m_card->setText(CustomerSummaries::cardOfName(name));
    });
}

void TFrmCustomInfoList::shown(const QList<QSqlRecord> &all)
{
    QList<QSqlRecord> rows = all;
    if (m_cardTick->isChecked()) {
        // An invalid card number is reported and all rows are shown unfiltered.
        if (CustomerSummaries::validCard(m_card->text()))
            rows = CustomerSummaries::withCard(all, m_card->text());
        else
            UiServices::instance().information(this, CustomerSummaries::badCardMessage());
    }
    m_list->setRows(rows);
    // The footer's totals cover only the rows shown, so a card filter narrows them too.
    const CustomerSummaries::SummaryTotals t = CustomerSummaries::summaryTotals(rows);
    m_footer->setText(QStringLiteral("合计:    子卡总数 %1    子卡回收数 %2    积分 %3    交易金额 %4    来电数 %5")
                          .arg(t.subCards)
                          .arg(t.returned)
                          .arg(Analysis::plain(t.points), Analysis::plain(t.paid))
                          .arg(t.calls));
    QStringList names;
    QList<AnalysisCharts::Series> series;
    // Four series, each read from the record field named by its caption; 来电数 is in the footer but
    // not in the chart.
    for (const char *caption : {"子卡总数", "子卡回收数", "积分", "交易金额"})
        series << AnalysisCharts::Series{QString::fromUtf8(caption), {}};
    for (const QSqlRecord &r : rows) {
        names << r.value(QStringLiteral("客户姓名")).toString();
        for (AnalysisCharts::Series &s : series)
            s.values << r.value(s.name).toDouble();
    }
    AnalysisCharts::showBars(m_chart, QStringLiteral("客户姓名"), names, series, QString());
}

QHash<QString, QVariant> TFrmCustomInfoList::totals() const
{
    QHash<QString, QVariant> t;
    for (const char *caption : {"子卡总数", "子卡回收数", "积分", "交易金额", "来电数"})
        t.insert(QString::fromUtf8(caption), sumOf(*m_list, QString::fromUtf8(caption)));
    return t;
}

void TFrmCustomInfoList::print()
{
    printGrid(*m_list, QStringLiteral("客 户 资 料 汇 总"));
}

// ---- 子卡信息汇总 -------------------------------------------------------------

TFrmSubCardList::TFrmSubCardList(QWidget *parent)
    : SummaryWindow(QStringLiteral("子卡信息汇总"), QStringLiteral("汇总"), QStringLiteral(" 关闭 "), parent)
{
    m_list->setHiddenColumns({QStringLiteral("客户姓名")});
    m_list->setEmployeeColumns({QStringLiteral("操作员编号")});
    m_list->setFlagColumns({QStringLiteral("是否回收")});
    m_list->setHeader(QStringLiteral("操作员编号"), QStringLiteral("操作员"));
    m_body->addWidget(m_grid, 1);
    m_body->addWidget(m_footer);
    m_body->addWidget(runBar());
}

void TFrmSubCardList::shown(const QList<QSqlRecord> &rows)
{
    m_list->setRows(rows);
    m_footer->setText(QStringLiteral("子卡编号 共 %1 张").arg(rows.size()));
}

QHash<QString, QVariant> TFrmSubCardList::totals() const
{
    // The count is a double so the exported cell is a number.
    return {{QStringLiteral("子卡编号"), double(m_list->count())}};
}

void TFrmSubCardList::print()
{
    printGrid(*m_list, CustomerSummaries::subCardHeader());
}

// ---- 订单交易收入统计 ---------------------------------------------------------

TFrmChargeList::TFrmChargeList(QWidget *parent)
    : SummaryWindow(QStringLiteral("订单交易收入统计"), QStringLiteral("交易统计"), QStringLiteral(" 关闭 "), parent)
{
    m_list->setHiddenColumns(CustomerSummaries::incomeHiddenColumns());
    m_list->setEmployeeColumns({QStringLiteral("操作员编号"), QStringLiteral("收银员编号")});
    m_list->setHeader(QStringLiteral("操作员编号"), QStringLiteral("操作员"));
    m_list->setHeader(QStringLiteral("收银员编号"), QStringLiteral("收银员"));
    m_body->addWidget(m_grid, 1);
    m_body->addWidget(m_footer);
    m_body->addWidget(runBar());
}

void TFrmChargeList::shown(const QList<QSqlRecord> &rows)
{
    m_list->setRows(rows);
    // The count and both sums come from the rows just loaded into the list.
    m_footer->setText(QStringLiteral("收费流水号 共 %1 笔    应收金额 %2    实收金额 %3")
                          .arg(rows.size())
                          .arg(Analysis::plain(m_list->sum(QStringLiteral("应收金额"))),
                               Analysis::plain(m_list->sum(QStringLiteral("实收金额")))));
}

QHash<QString, QVariant> TFrmChargeList::totals() const
{
    // The row count goes under 收费流水号 and the money sums go under their own columns.
    return {{QStringLiteral("收费流水号"), double(m_list->count())},
            {QStringLiteral("应收金额"), sumOf(*m_list, QStringLiteral("应收金额"))},
            {QStringLiteral("实收金额"), sumOf(*m_list, QStringLiteral("实收金额"))}};
}

void TFrmChargeList::print()
{
    // 折扣 and 操作员 stay on screen and are left out of the page.
    printGrid(*m_list, CustomerSummaries::incomeHeader(), hiddenInModel(CustomerSummaries::incomeHiddenInPrint()));
}
