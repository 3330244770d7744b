#pragma once

#include "AnalysisFrame.h"
#include "StorePerformance.h"

#include <QDialog>
#include <QStandardItemModel>

class DateBox;
class LinkLabel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

// 门市部全体业绩目标设定: the store-front staff's targets of a month of this
// year. 创建 lays one row per store-front employee, 删除 takes the month's rows
// away, every cell is edited in the grid and saved when the row is left or
// with 保存 (only what changed, only while no other desk changed the row).
class TFrm_msmbsd : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_msmbsd(QWidget *parent = nullptr);

    QComboBox *monthBox() const { return m_month; }
    LinkLabel *createLink() const { return m_create; }
    LinkLabel *deleteLink() const { return m_delete; }
    LinkLabel *saveLink() const { return m_save; }
    QTableView *grid() const { return m_grid; }
    QStandardItemModel *model() { return &m_model; }
    QString monthText() const;

public slots:
    void showMonth();
    void create();
    void remove();
    void save();

private:
    void postRow(int row);

    QComboBox *m_month;
    LinkLabel *m_create;
    LinkLabel *m_delete;
    LinkLabel *m_save;
    QTableView *m_grid;
    QStandardItemModel m_model;
};

// 门市业绩查看: one store-front employee day by day, for a period or the
// from-date alone; prints and designs through msyjck.txt.
class TFrm_msyj : public AnalysisWindow
{
    Q_OBJECT

public:
    explicit TFrm_msyj(QWidget *parent = nullptr);

    QComboBox *employeeBox() const { return m_employee; }
    QCheckBox *periodBox() const { return m_usePeriod; }
    DateBox *fromBox() const { return m_from; }
    DateBox *toBox() const { return m_to; }
    QPushButton *runButton() const { return m_run; }
    QStandardItemModel *model() { return &m_model; }
    const QList<QStringList> &cells() const { return m_cells; }
    ReportData reportData() const;

public slots:
    void run();
    void print();
    void design();

private:
    QComboBox *m_employee;
    QString m_employeeId;
    QCheckBox *m_usePeriod;
    DateBox *m_from;
    DateBox *m_to;
    QPushButton *m_run;
    QPushButton *m_print;
    QPushButton *m_design;
    QTableView *m_grid;
    QStandardItemModel m_model;
    QList<QStringList> m_cells;
    QString m_shownName;
    std::optional<AnalysisPeriod> m_shownPeriod; // when the period box was ticked
};

// The year and month boxes of the month analyses: digits, one "." and a
// leading sign only.
class MonthBoxes
{
public:
    MonthBoxes(QWidget *parent);
    QLineEdit *year;
    QLineEdit *month;
    // The typed month; tells the user and gives nullopt when it is incomplete.
    std::optional<AnalysisMonth> typed(QWidget *parent) const;
};

// 门市业绩汇总表: every store-front employee's month against the targets.
class TFrm_msyjhz : public AnalysisWindow
{
    Q_OBJECT

public:
    explicit TFrm_msyjhz(QWidget *parent = nullptr);

    QLineEdit *yearBox() const { return m_boxes.year; }
    QLineEdit *monthBox() const { return m_boxes.month; }
    LinkLabel *runLink() const { return m_run; }
    QStandardItemModel *model() { return &m_model; }
    const QList<QStringList> &cells() const { return m_cells; }
    ReportData reportData() const;

public slots:
    void run();
    void print();

private:
    MonthBoxes m_boxes;
    LinkLabel *m_run;
    LinkLabel *m_print;
    QTableView *m_grid;
    QStandardItemModel m_model;
    QList<QStringList> m_cells;
    AnalysisMonth m_shown;
};

// 业绩升幅表: every employee's chosen month against the month before.
class TFrm_yjsfb : public AnalysisWindow
{
    Q_OBJECT

public:
    explicit TFrm_yjsfb(QWidget *parent = nullptr);

    QLineEdit *yearBox() const { return m_boxes.year; }
    QLineEdit *monthBox() const { return m_boxes.month; }
    LinkLabel *runLink() const { return m_run; }
    QStandardItemModel *model() { return &m_model; }

public slots:
    void run();
    void print();

private:
    MonthBoxes m_boxes;
    LinkLabel *m_run;
    LinkLabel *m_print;
    QTableView *m_grid;
    QStandardItemModel m_model;
    AnalysisMonth m_shown;
};
