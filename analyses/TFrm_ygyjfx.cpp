/*
 * Builds a window that analyses one employee's results over a date range as three views (orders,
 * services, others), each with an occurred grid and a settled grid, indexed [View][Grid] across
 * m_models, m_grids and m_prints. 确定 first checks that an employee is chosen. startRun then
 * computes all three views in one worker lambda, and a second lambda fills the grids and records
 * the employee and period shown in m_shown and m_shownPeriod. Radio buttons act as the tab bar by
 * hiding every tab but one. Printing reads those recorded values, or the boxes themselves before
 * the first run.
 */
#include "TFrm_ygyjfx.h"
#include "Database.h"

#include "DateBox.h"
#include "DateText.h"
#include "UiServices.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Indexed by Grid: Occurred (0) prints with the first template, Settled (1) with the second.
const QString OrderTemplates[2] = {QStringLiteral("ygyjfx_ddyj_fs.txt"), QStringLiteral("ygyjfx_ddyj_wz.txt")};

} // namespace

TFrm_ygyjfx::TFrm_ygyjfx(QWidget *parent)
    : AnalysisWindow(QStringLiteral("员工业绩分析"), parent)
{
    m_employee = new QComboBox(this);
    m_employee->setEditable(false);
    m_employee->setMinimumWidth(140);
    // Hidden holder of the chosen employee's number: chooseEmployee writes it, and run reads it
    // back as the Employee's first member.
    m_number = new QLabel(this);
    m_number->setVisible(false);
    m_from = new DateBox(this);
    m_to = new DateBox(this);
    m_run = Analysis::button(QStringLiteral("确定"), this);
    m_close = Analysis::button(QStringLiteral("关闭"), this);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("员工姓名:"), this));
    top->addWidget(m_employee);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("时 间 段 :"), this));
    top->addWidget(m_from);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(m_to);
    top->addSpacing(16);
    top->addWidget(m_run);
    top->addStretch(1);
    top->addWidget(m_close);

    const QString viewNames[3] = {QStringLiteral("订单业绩"), QStringLiteral("服务业绩"), QStringLiteral("其他业绩")};
    auto *views = new QHBoxLayout;
    auto *group = new QButtonGroup(this);
    for (int v = 0; v < 3; ++v) {
        m_viewButtons[v] = new QRadioButton(viewNames[v], this);
        // Button ids equal the View values, so the int from idClicked converts straight to View in
        // showView.
        group->addButton(m_viewButtons[v], v);
        views->addWidget(m_viewButtons[v]);
    }
    views->addStretch(1);
    m_viewButtons[Orders]->setChecked(true);

    m_pages = new QTabWidget(this);
    for (int v = 0; v < 3; ++v) {
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        const QString titles[2] = {QStringLiteral(" 发 生 业 绩 "), QStringLiteral(" 完 帐 业 绩 ")};
        for (int g = 0; g < 2; ++g) {
            auto *box = new QGroupBox(titles[g], page);
            auto *boxLayout = new QVBoxLayout(box);
            // Order grids stretch their columns; the service and other grids fit theirs to their
            // contents.
            m_grids[v][g] = Analysis::makeGrid(box, &m_models[v][g], v == Orders ? Analysis::Widths::Stretch : Analysis::Widths::FitContents);
            // Totals, counts and averages stay in view under a long list.
            QWidget *grid = Analysis::withPinnedFooter(m_grids[v][g], &m_models[v][g]);
            m_prints[v][g] = Analysis::button(QStringLiteral("打印"), box);
            auto *printRow = new QHBoxLayout;
            printRow->addStretch(1);
            printRow->addWidget(m_prints[v][g]);
            boxLayout->addWidget(grid, 1);
            boxLayout->addLayout(printRow);
            pageLayout->addWidget(box, 1);
            // v and g are captured by value, so each of the six buttons prints its own grid.
            connect(m_prints[v][g], &QPushButton::clicked, this, [this, v, g] { print(View(v), Grid(g)); });
        }
        m_pages->addTab(page, viewNames[v]);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(views);
    layout->addWidget(m_pages, 1);
    layout->addWidget(runBar());
    setRunButtons({m_run, m_employee, m_from, m_to, m_prints[0][0], m_prints[0][1], m_prints[1][0], m_prints[1][1],
                   m_prints[2][0], m_prints[2][1]});
    resize(1100, 680);

    connect(m_run, &QPushButton::clicked, this, &TFrm_ygyjfx::run);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // Connected before listEmployees runs, so text changes it causes also reach chooseEmployee and
    // set the hidden number.
    connect(m_employee, &QComboBox::currentTextChanged, this, &TFrm_ygyjfx::chooseEmployee);
    connect(group, &QButtonGroup::idClicked, this, [this](int v) { showView(View(v)); });

    // On show: the order view's headers, every employee, today, the order view alone.
    Analysis::fillCells(m_models[Orders][Occurred], {EmployeePerformance::occurredHeader()});
    // With the line above, this gives only the order grids their header rows; the service and
    // other grids stay empty until a run.
    Analysis::fillCells(m_models[Orders][Settled], {EmployeePerformance::settledHeader()});
    Analysis::listEmployees(m_employee);
    m_from->setValue(QDate::currentDate());
    m_to->setValue(QDate::currentDate());
    showView(Orders);
}

void TFrm_ygyjfx::chooseEmployee()
{
    try {
        m_number->setText(Analysis::employeeIdOf(Database::con1(), m_employee->currentText()));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TFrm_ygyjfx::showView(View v)
{
    // Hides every tab but v's, so the radio buttons are the only switch between views;
    // setCurrentIndex keeps the one visible tab current.
    for (int i = 0; i < 3; ++i)
        m_pages->setTabVisible(i, i == v);
    m_pages->setCurrentIndex(v);
}

AnalysisPeriod TFrm_ygyjfx::period() const
{
    return AnalysisPeriod{m_from->date(), m_to->date()};
}

QString TFrm_ygyjfx::needEmployeeMessage()
{
    return QStringLiteral("请选择员工！");
}

void TFrm_ygyjfx::run()
{
    // Without an employee the second-taker columns would count every order
    // with a remark as somebody's: ask for one instead.
    if (m_employee->currentText().trimmed().isEmpty()) {
        UiServices::instance().information(this, needEmployeeMessage());
        m_employee->setFocus();
        return;
    }
    // Name and number are copied here, so editing the combo while the run is in progress changes
    // neither what is computed nor what m_shown records.
    const EmployeePerformance::Employee employee{m_number->text(), m_employee->currentText()};
    const AnalysisPeriod p = period();
    struct Result
    {
        std::optional<EmployeePerformance::OrderView> orders;
        std::optional<EmployeePerformance::ServiceView> services;
        std::optional<EmployeePerformance::OtherView> others;
    };
    // Written by the worker lambda and read by the finishing lambda; the shared_ptr keeps it alive
    // for whichever of the two runs last.
    auto result = std::make_shared<Result>();
    startRun(
        [employee, p, result](AnalysisContext &ctx) {
            // Each view on its own: a failure of one leaves the others to be built.
            try {
                // A DbError leaves this optional empty and moves on, so the finishing lambda can
                // report each view's failure separately; other exception types are not caught
                // here.
                result->orders = EmployeePerformance::orderView(ctx, employee, p);
            } catch (const DbError &) {
            }
            try {
                result->services = EmployeePerformance::serviceView(ctx, employee, p);
            } catch (const DbError &) {
            }
            try {
                result->others = EmployeePerformance::otherView(ctx, employee, p);
            } catch (const DbError &) {
            }
        },
        [this, result, employee, p] {
            UiServices &ui = UiServices::instance();
            // Recorded even when every view failed, so later prints are titled with this employee
            // and period.
            m_shown = employee;
            m_shownPeriod = p;
            if (result->orders) {
                // Only a successful order view replaces m_orderView, which orderReportData prints
                // from.
                m_orderView = *result->orders;
                Analysis::fillCells(m_models[Orders][Occurred], m_orderView.occurred);
                Analysis::fillCells(m_models[Orders][Settled], m_orderView.settled);
            } else {
                ui.information(this, QStringLiteral("生成订单业绩时遇见意外!已中止"));
            }
            if (result->services) {
                // The service view's warnings each get their own message, shown before its grids
                // are filled.
                for (const QString &w : std::as_const(result->services->warnings))
                    ui.information(this, w);
                Analysis::fillTable(m_models[Services][Occurred], result->services->occurred);
                Analysis::fillTable(m_models[Services][Settled], result->services->settled);
            } else {
                ui.information(this, QStringLiteral("生成服务业绩时遇见意外!已中止"));
            }
            if (result->others) {
                Analysis::fillTable(m_models[Others][Occurred], result->others->occurred);
                Analysis::fillTable(m_models[Others][Settled], result->others->settled);
            } else {
                ui.information(this, QStringLiteral("生成其他业绩时遇见意外!已中止"));
            }
        },
        EmployeePerformance::scratchTables());
}

ReportData TFrm_ygyjfx::orderReportData(Grid g) const
{
    // Before any run the grid holds its header row alone.
    QList<QStringList> cells = g == Occurred ? m_orderView.occurred : m_orderView.settled;
    // Falls back to a single header row when no run filled the view; for example, printing the
    // settled grid before 确定 gives a report of captions only.
    if (cells.isEmpty())
        cells << (g == Occurred ? EmployeePerformance::occurredHeader() : EmployeePerformance::settledHeader());
    // An empty occurred list means no order view was built yet, so the boxes' current period and
    // name are printed. After a run, the period and name the grids were built for are printed,
    // even if the boxes changed since.
    const AnalysisPeriod p = m_orderView.occurred.isEmpty() ? period() : m_shownPeriod;
    const QString name = m_orderView.occurred.isEmpty() ? m_employee->currentText() : m_shown.name;
    return Analysis::crossTable(cells, {{"Memo3", QStringLiteral("员工:") + name},
                                        {"Memo4", QStringLiteral("时间: ") + DateText::date(p.from) + QStringLiteral(" 至 ")
                                                      + DateText::date(p.to)}});
}

void TFrm_ygyjfx::print(View v, Grid g)
{
    // Order grids print through the template matching g; the service and other grids print their
    // model as shown.
    if (v == Orders) {
        printTemplate(OrderTemplates[g], orderReportData(g));
        return;
    }
    // A valid m_shownPeriod.from means a run has finished; before that, the combo text and the
    // boxes' dates title the report.
    const QString name = m_shownPeriod.from.isValid() ? m_shown.name : m_employee->currentText();
    const AnalysisPeriod p = m_shownPeriod.from.isValid() ? m_shownPeriod : period();
    printGrid(m_models[v][g], EmployeePerformance::gridTitle(name, p));
}
