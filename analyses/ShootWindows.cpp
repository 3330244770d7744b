/*
 * Builds the dialogs of the five shoot and follow-up summaries from WindowParts helpers and the
 * AnalysisWindow run machinery. Each run takes its inputs from the editors first, reads in
 * startRun's first callback through the context's database into a buffer held by a shared_ptr, and
 * applies it to the models in the second. That second callback also stores what was shown, so
 * printing uses the shown inputs rather than the current editors. Detail lists under a selected
 * row are read separately on con1 through loadDetail. Printing goes through printGrid on a model
 * or a text template filled by reportData.
 */
#include "ShootWindows.h"
#include "Database.h"

#include "DateBox.h"
#include "FollowUpRecords.h"
#include "UiServices.h"
#include "WindowParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace WindowParts;

namespace {

using Rows = QList<QSqlRecord>;

QWidget *titled(const QString &title, QWidget *content, QWidget *parent)
{
    // A caption label above the content, with no margins, the content taking all the spare height.
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(title, w));
    l->addWidget(content, 1);
    return w;
}

// Reads a detail list at once on con1 (a few rows of one order or card).
void loadDetail(ResultModel *model, const AnalysisQuery &q)
{
    // On a database error the list is emptied, so rows of a previously chosen order never stay
    // under a new selection, and the error is reported with no parent window.
    try {
        model->setRows(Database::con1().records(q.sql, q.params));
    } catch (const DbError &e) {
        model->clear();
        UiServices::instance().databaseError(nullptr, e);
    }
}

} // namespace

// ---- 未成交追单汇总 -----------------------------------------------------------

TFrm_wcjzdhz::TFrm_wcjzdhz(QWidget *parent)
    : AnalysisWindow(QStringLiteral("未成交追单汇总"), parent)
{
    resize(1100, 680);
    m_from = todayBox(this);
    m_to = todayBox(this);
    m_ok = button(QStringLiteral("确定"), this);
    m_print = button(QStringLiteral("打印"), this);
    auto *close = button(QStringLiteral("关闭"), this);
    m_orders = new ResultModel(this);
    // The salesman column is marked as an employee column; the follow-up lists hide their id
    // column.
    m_orders->setEmployeeColumns({QStringLiteral("接单员")});
    m_leads = new ResultModel(this);
    m_leads->setEmployeeColumns({QStringLiteral("接洽门市")});
    m_orderFollow = new ResultModel(this);
    m_orderFollow->setHiddenColumns({QStringLiteral("id")});
    m_customers = new ResultModel(this);
    m_leadFollow = new ResultModel(this);
    m_leadFollow->setHiddenColumns({QStringLiteral("id")});

    m_pages = new QTabWidget(this);
    auto *orderPage = new QSplitter(Qt::Vertical, m_pages);
    m_ordersGrid = WindowParts::grid(m_orders, orderPage);
    orderPage->addWidget(m_ordersGrid);
    auto *details = new QSplitter(Qt::Horizontal, orderPage);
    details->addWidget(titled(QStringLiteral("追单信息"), WindowParts::grid(m_orderFollow, details), details));
    details->addWidget(titled(QStringLiteral("客户资料信息"), WindowParts::grid(m_customers, details), details));
    orderPage->addWidget(details);
    m_pages->addTab(orderPage, QStringLiteral("流失单追单"));
    auto *leadPage = new QSplitter(Qt::Vertical, m_pages);
    m_leadsGrid = WindowParts::grid(m_leads, leadPage);
    leadPage->addWidget(m_leadsGrid);
    leadPage->addWidget(titled(QStringLiteral("追单信息"), WindowParts::grid(m_leadFollow, leadPage), leadPage));
    m_pages->addTab(leadPage, QStringLiteral("潜在客户追单"));

    layOut(this, {label(QStringLiteral("从"), this), m_from, label(QStringLiteral("到"), this), m_to}, {m_ok, m_print, close},
           m_pages, {runBar()});
    setRunButtons({m_ok, m_print});

    connect(m_ok, &QPushButton::clicked, this, &TFrm_wcjzdhz::run);
    connect(m_print, &QPushButton::clicked, this, &TFrm_wcjzdhz::print);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Moving the current row in either main list reloads its detail lists.
    connect(m_ordersGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) { showOrderDetail(i.row()); });
    connect(m_leadsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) { showLeadDetail(i.row()); });
}

void TFrm_wcjzdhz::run()
{
    const QDate from = m_from->date(), to = m_to->date();
    const AnalysisQuery orders = ShootRecords::lostOrders(from, to);
    const AnalysisQuery leads = ShootRecords::leadsRegistered(from, to);
    // Holds both result sets, lost orders first and leads second, shared by the two callbacks.
    auto out = std::make_shared<std::array<Rows, 2>>();
    startRun(
        [=](AnalysisContext &ctx) {
            (*out)[0] = readAll(ctx.db(), orders);
            (*out)[1] = readAll(ctx.db(), leads);
        },
        [=] {
            m_shownFrom = from;
            m_shownTo = to;
            m_orders->setRows((*out)[0]);
            m_leads->setRows((*out)[1]);
            m_ordersGrid->resizeColumnsToContents();
            m_leadsGrid->resizeColumnsToContents();
            // The details are loaded for the first row, or cleared when a list is empty, so no
            // detail of the previous run is left behind.
            showOrderDetail(m_orders->count() ? 0 : -1);
            showLeadDetail(m_leads->count() ? 0 : -1);
            if (m_orders->count())
                m_ordersGrid->selectRow(0);
            if (m_leads->count())
                m_leadsGrid->selectRow(0);
        });
}

void TFrm_wcjzdhz::showOrderDetail(int row)
{
    if (row < 0) {
        m_orderFollow->clear();
        m_customers->clear();
        return;
    }
    const QSqlRecord r = m_orders->record(row);
    // Follow-ups are found by order number and the customers by 客户编号, which customersOf matches
    // against Cstm_ID.
    loadDetail(m_orderFollow, FollowUpRecords::followUps(FollowUpRecords::Target::Order, r.value(QStringLiteral("订单号")).toString()));
    loadDetail(m_customers, ShootRecords::customersOf(r.value(QStringLiteral("客户编号")).toString()));
}

void TFrm_wcjzdhz::showLeadDetail(int row)
{
    if (row < 0) {
        m_leadFollow->clear();
        return;
    }
    loadDetail(m_leadFollow, FollowUpRecords::followUps(FollowUpRecords::Target::Lead,
                                                        m_leads->record(row).value(QStringLiteral("客户卡号")).toString()));
}

void TFrm_wcjzdhz::print()
{
    // The title shows the period of the last run; before any run the stored dates are invalid and
    // the editors' dates are used.
    const QString title = ShootRecords::unclosedTitle(m_shownFrom.isValid() ? m_shownFrom : m_from->date(),
                                                      m_shownTo.isValid() ? m_shownTo : m_to->date());
    // Page 1 is the lead page, printed without the columns named by leadColumnsHiddenInPrint.
    if (m_pages->currentIndex() == 1)
        printGrid(*m_leads, title, ShootRecords::leadColumnsHiddenInPrint());
    else
        printGrid(*m_orders, title);
}

// ---- 拍摄未完成客户汇总 -------------------------------------------------------

TFrm_pswwckhhz::TFrm_pswwckhhz(QWidget *parent)
    : AnalysisWindow(QStringLiteral("拍摄未完成客户汇总"), parent)
{
    resize(1000, 640);
    using K = ShootRecords::ShootKind;
    m_indoor = new QRadioButton(ShootRecords::caption(K::Indoor), this);
    m_outdoor = new QRadioButton(ShootRecords::caption(K::Outdoor), this);
    m_both = new QRadioButton(ShootRecords::caption(K::Both), this);
    // Indoor is the default choice, matching what kind() returns when no other button is checked.
    m_indoor->setChecked(true);
    m_ok = button(QStringLiteral("确定"), this);
    m_print = button(QStringLiteral("打印"), this);
    auto *close = button(QStringLiteral("关闭"), this);
    m_list = new ResultModel(this);
    m_follow = new ResultModel(this);
    m_follow->setHiddenColumns({QStringLiteral("id")});
    auto *split = new QSplitter(Qt::Vertical, this);
    m_grid = WindowParts::grid(m_list, split);
    split->addWidget(m_grid);
    split->addWidget(titled(QStringLiteral("追单信息"), WindowParts::grid(m_follow, split), split));

    layOut(this, {m_indoor, m_outdoor, m_both}, {m_ok, m_print, close}, split, {runBar()});
    setRunButtons({m_ok, m_print});
    connect(m_ok, &QPushButton::clicked, this, &TFrm_pswwckhhz::run);
    connect(m_print, &QPushButton::clicked, this, &TFrm_pswwckhhz::print);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &i) {
        // A row below zero means no current row, as after the list is reloaded.
        if (i.row() < 0)
            m_follow->clear();
        else
            loadDetail(m_follow, FollowUpRecords::followUps(FollowUpRecords::Target::Order,
                                                            m_list->record(i.row()).value(QStringLiteral("订单号")).toString()));
    });
}

QRadioButton *TFrm_pswwckhhz::choice(ShootRecords::ShootKind kind) const
{
    switch (kind) {
    case ShootRecords::ShootKind::Indoor: return m_indoor;
    case ShootRecords::ShootKind::Outdoor: return m_outdoor;
    case ShootRecords::ShootKind::Both: break;
    }
    // Both and any other value give the 全部显示 button.
    return m_both;
}

ShootRecords::ShootKind TFrm_pswwckhhz::kind() const
{
    if (m_outdoor->isChecked())
        return ShootRecords::ShootKind::Outdoor;
    if (m_both->isChecked())
        return ShootRecords::ShootKind::Both;
    return ShootRecords::ShootKind::Indoor;
}

void TFrm_pswwckhhz::run()
{
    const auto k = kind();
    const AnalysisQuery q = ShootRecords::unfinishedShoots(k);
    auto rows = std::make_shared<Rows>();
    startRun([=](AnalysisContext &ctx) { *rows = readAll(ctx.db(), q); },
             [=] {
                 // The kind of the rows now shown, used by print for its title.
                 m_shown = k;
                 m_list->setRows(*rows);
                 // Cleared so nothing of the previous run's follow-ups remains when the new list
                 // is empty.
                 m_follow->clear();
                 m_grid->resizeColumnsToContents();
                 if (!rows->isEmpty())
                     m_grid->selectRow(0);
             });
}

void TFrm_pswwckhhz::print()
{
    printGrid(*m_list, ShootRecords::unfinishedTitle(m_shown));
}

// ---- 未拍摄记录单 -------------------------------------------------------------

TFrm_wpsjl::TFrm_wpsjl(QWidget *parent)
    : AnalysisWindow(QStringLiteral("未拍摄记录单"), parent)
{
    resize(1000, 600);
    m_show = button(QStringLiteral("显示未拍摄记录单"), this);
    auto *close = button(QStringLiteral("关闭"), this);
    m_list = new ResultModel(this);
    m_list->setEmployeeColumns({QStringLiteral("接单员")});
    auto *g = WindowParts::grid(m_list, this);
    layOut(this, {m_show}, {close}, g, {runBar()});
    setRunButtons({m_show});
    connect(m_show, &QPushButton::clicked, this, &TFrm_wpsjl::run);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Widths are refitted whenever the model is reset by a run.
    connect(m_list, &QAbstractItemModel::modelReset, g, [g] { g->resizeColumnsToContents(); });
}

void TFrm_wpsjl::run()
{
    const AnalysisQuery q = ShootRecords::notYetShot();
    auto rows = std::make_shared<Rows>();
    startRun([=](AnalysisContext &ctx) { *rows = readAll(ctx.db(), q); }, [=] { m_list->setRows(*rows); });
}

// ---- 门市个人预约登记记录 -----------------------------------------------------

TFrm_msgrdj::TFrm_msgrdj(QWidget *parent)
    : AnalysisWindow(QStringLiteral("门市个人预约登记记录"), parent)
{
    resize(1100, 640);
    m_person = new QComboBox(this);
    // The empty first entry means no person is chosen by default, and run refuses to start until
    // one is.
    m_person->addItem(QString());
    m_person->addItems(Analysis::employeeNames(Database::con1()));
    m_person->setMinimumWidth(120);
    m_period = new QCheckBox(QStringLiteral("选择时间"), this);
    m_from = todayBox(this);
    m_to = todayBox(this);
    m_ok = button(QStringLiteral("确定"), this);
    m_print = button(QStringLiteral("打印"), this);
    auto *close = button(QStringLiteral("关闭"), this);
    m_list = new ResultModel(this);
    m_list->setEmployeeColumns({QStringLiteral("接单员")});
    m_grid = WindowParts::grid(m_list, this);
    m_footer = new QLabel(this);

    layOut(this, {label(QStringLiteral("选择门市人员:"), this), m_person, m_period, m_from, label(QStringLiteral("至"), this), m_to},
           {m_ok, m_print, close}, m_grid, {m_footer, runBar()});
    setRunButtons({m_ok, m_print});
    connect(m_ok, &QPushButton::clicked, this, &TFrm_msgrdj::run);
    connect(m_print, &QPushButton::clicked, this, &TFrm_msgrdj::print);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrm_msgrdj::run()
{
    const QString name = m_person->currentText().trimmed();
    if (name.isEmpty()) {
        UiServices::instance().information(this, ShootRecords::needPersonMessage());
        return;
    }
    const bool ticked = m_period->isChecked();
    const QDate from = m_from->date(), to = m_to->date();
    std::optional<AnalysisPeriod> period;
    if (ticked)
        period = AnalysisPeriod{from, to};
    auto rows = std::make_shared<Rows>();
    startRun(
        [=](AnalysisContext &ctx) {
            // The name is turned into the employee id inside the run, on the run's own database.
            const AnalysisQuery q = ShootRecords::bookings(Analysis::employeeIdOf(ctx.db(), name), period);
            *rows = readAll(ctx.db(), q);
        },
        [=] {
            m_shownName = name;
            // Only whether a period was ticked is stored; reportData prints the period text just
            // in that case.
            m_shownPeriod = ticked;
            m_shownFrom = from;
            m_shownTo = to;
            m_list->setRows(*rows);
            m_grid->resizeColumnsToContents();
            const ShootRecords::BookingTotals t = ShootRecords::bookingTotals(*rows);
            // The footer uses the same once-per-order totals as the printed report.
            m_footer->setText(QStringLiteral("合计:    已收金额 %1    订单金额 %2").arg(Analysis::plain(t.received), Analysis::plain(t.ordered)));
            if (rows->isEmpty())
                UiServices::instance().information(this, ShootRecords::noBookingsMessage());
        });
}

ReportData TFrm_msgrdj::reportData() const
{
    ReportData d = ReportData::fromModel(*m_list);
    // Totals are recomputed from the model's rows rather than kept from the run.
    const ShootRecords::BookingTotals t = ShootRecords::bookingTotals(m_list->rows());
    d.fields.insert(QStringLiteral("Memo4"), QStringLiteral("门市人员:") + m_shownName);
    d.fields.insert(QStringLiteral("Memo20"), Analysis::plain(t.ordered));
    d.fields.insert(QStringLiteral("Memo21"), Analysis::plain(t.received));
    d.fields.insert(QStringLiteral("Memo5"),
                    m_shownPeriod ? QStringLiteral("日期: ") + AnalysisPeriod{m_shownFrom, m_shownTo}.text() : QString());
    return d;
}

void TFrm_msgrdj::print()
{
    // An empty list prints nothing.
    if (m_list->count() == 0)
        return;
    printTemplate(QStringLiteral("msgryydjjl.txt"), reportData());
}

// ---- 月拍摄量汇总表 -----------------------------------------------------------

TFrm_ypslhz::TFrm_ypslhz(QWidget *parent)
    : AnalysisWindow(QStringLiteral("月拍摄量汇总表"), parent)
{
    resize(1200, 680);
    m_from = todayBox(this);
    m_to = todayBox(this);
    // Moves the start back to day 1 of the current month: on day 17 it goes back 16 days.
    m_from->setDate(QDate::currentDate().addDays(1 - QDate::currentDate().day()));
    m_start = button(QStringLiteral("开始统计"), this);
    m_print = button(QStringLiteral("打印"), this);
    auto *close = button(QStringLiteral("关闭"), this);
    m_busy = new QLabel(QStringLiteral("正在汇总数据,请稍后......"), this);
    m_busy->hide();
    m_table = new TextTableModel(ShootRecords::volumeHeaders(), this);
    m_grid = WindowParts::grid(m_table, this);
    m_grid->horizontalHeader()->setStretchLastSection(false);
    const QList<int> widths = ShootRecords::volumeColumnWidths();
    for (int c = 0; c < widths.size(); ++c)
        m_grid->setColumnWidth(c, widths.at(c) + 8); // the design's widths, with room for this font

    // The three groups of 新单/上月/上二月 columns, by shoot kind.
    auto *groups = new QLabel(QStringLiteral("第 12-14 列：婚纱照    第 15-17 列：艺术写真    第 18-20 列：其他    （按订单登记月份：新单 本月，上月，上二月）"), this);

    QVBoxLayout *layout = layOut(this, {label(QStringLiteral("从"), this), m_from, label(QStringLiteral("到"), this), m_to},
                                 {m_start, m_print, close}, m_grid, {groups});
    // The busy panel and the progress above the table while it is summed up.
    layout->insertWidget(1, m_busy);
    layout->insertWidget(2, runBar());
    setRunButtons({m_start, m_print});
    connect(m_start, &QPushButton::clicked, this, &TFrm_ypslhz::run);
    connect(m_print, &QPushButton::clicked, this, &TFrm_ypslhz::print);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The busy text hides at the end of every run.
    connect(this, &AnalysisWindow::runEnded, m_busy, &QWidget::hide);
}

void TFrm_ypslhz::run()
{
    const QDate from = m_from->date(), to = m_to->date();
    auto table = std::make_shared<QList<QStringList>>();
    m_busy->show();
    startRun(
        [=](AnalysisContext &ctx) {
            // Rows are numbered 0 to daysTo, so `last` is the final row index; the floor of 1
            // keeps a one-day period from giving zero as the step total.
            const int last = qMax(1, int(from.daysTo(to)));
            ctx.step(0, last);
            *table = ShootRecords::monthShootVolume(ctx.db(), from, to, [&ctx, last](int row) {
                ctx.step(row, last);
                // Always true: this window never stops the table early from its progress callback.
                return true;
            });
        },
        [=] {
            m_shownFrom = from;
            m_shownTo = to;
            m_table->setRows(*table);
        });
}

ReportData TFrm_ypslhz::reportData() const
{
    // The header row is put first so the cross table prints the headers above the day rows and the
    // total row.
    QList<QStringList> cells{ShootRecords::volumeHeaders()};
    cells << m_table->rows();
    return Analysis::crossTable(cells, {{QStringLiteral("Memo3"), QStringLiteral("时间: ") + AnalysisPeriod{m_shownFrom, m_shownTo}.text()}});
}

void TFrm_ypslhz::print()
{
    printTemplate(QStringLiteral("ypslhz.txt"), reportData());
}
