#pragma once

#include "AnalysisFrame.h"
#include "EmployeePerformance.h"

#include <QStandardItemModel>

class DateBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;

// 员工业绩分析: one employee's orders, services and other consumption in a
// period, over EmployeePerformance. 确定 asks for the employee when none is
// chosen, else computes the three views in one run
// off the window thread; each view that fails says so and the others still
// show. Each grid prints: the order view through its report templates
// (ygyjfx_ddyj_fs.txt, ygyjfx_ddyj_wz.txt), the others as grid reports.
class TFrm_ygyjfx : public AnalysisWindow
{
    Q_OBJECT

public:
    explicit TFrm_ygyjfx(QWidget *parent = nullptr);

    enum View { Orders, Services, Others };
    enum Grid { Occurred, Settled };

    QComboBox *employeeBox() const { return m_employee; }
    QLabel *employeeNumber() const { return m_number; }
    DateBox *fromBox() const { return m_from; }
    DateBox *toBox() const { return m_to; }
    QPushButton *runButton() const { return m_run; }
    QRadioButton *viewButton(View v) const { return m_viewButtons[v]; }
    QTabWidget *pages() const { return m_pages; }
    AnalysisModel *model(View v, Grid g) { return &m_models[v][g]; }
    QTableView *grid(View v, Grid g) const { return m_grids[v][g]; }
    QPushButton *printButton(View v, Grid g) const { return m_prints[v][g]; }

    // What the order view printed from (cells of the two grids, header row first).
    const EmployeePerformance::OrderView &orderView() const { return m_orderView; }
    // The report data of an order-view grid: the named fields and the cross table.
    ReportData orderReportData(Grid g) const;
    // 确定 with no employee chosen: "请选择员工！".
    static QString needEmployeeMessage();

public slots:
    void run();
    void print(View v, Grid g);

private:
    void chooseEmployee();
    void showView(View v);
    AnalysisPeriod period() const;

    QComboBox *m_employee;
    QLabel *m_number;
    DateBox *m_from;
    DateBox *m_to;
    QPushButton *m_run;
    QPushButton *m_close;
    QRadioButton *m_viewButtons[3];
    QTabWidget *m_pages;
    AnalysisModel m_models[3][2];
    QTableView *m_grids[3][2];
    QPushButton *m_prints[3][2];
    EmployeePerformance::OrderView m_orderView;
    EmployeePerformance::Employee m_shown; // the employee and period the grids show
    AnalysisPeriod m_shownPeriod;
};
