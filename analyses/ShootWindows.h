#pragma once

#include "AnalysisFrame.h"
#include "ResultModel.h"
#include "ShootRecords.h"

class DateBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;

// 未成交追单汇总: lost orders and potential customers of a period, each with
// its follow-ups (and the couple's customer rows for an order) underneath.
class TFrm_wcjzdhz : public AnalysisWindow
{
    Q_OBJECT

public:
    explicit TFrm_wcjzdhz(QWidget *parent = nullptr);

    DateBox *fromBox() const { return m_from; }
    DateBox *toBox() const { return m_to; }
    QPushButton *okButton() const { return m_ok; }
    QTabWidget *pages() const { return m_pages; }
    QTableView *ordersGrid() const { return m_ordersGrid; }
    QTableView *leadsGrid() const { return m_leadsGrid; }
    const ResultModel &orders() const { return *m_orders; }
    const ResultModel &leads() const { return *m_leads; }
    const ResultModel &orderFollowUps() const { return *m_orderFollow; }
    const ResultModel &customers() const { return *m_customers; }
    const ResultModel &leadFollowUps() const { return *m_leadFollow; }

public slots:
    void run();
    void print();

private:
    void showOrderDetail(int row);
    void showLeadDetail(int row);

    DateBox *m_from;
    DateBox *m_to;
    QPushButton *m_ok;
    QPushButton *m_print;
    QTabWidget *m_pages;
    ResultModel *m_orders, *m_leads, *m_orderFollow, *m_customers, *m_leadFollow;
    QTableView *m_ordersGrid, *m_leadsGrid;
    QDate m_shownFrom, m_shownTo;
};

// 拍摄未完成客户汇总: unfinished indoor or outdoor shoots (or both), with the
// order's follow-ups underneath.
class TFrm_pswwckhhz : public AnalysisWindow
{
    Q_OBJECT

public:
    explicit TFrm_pswwckhhz(QWidget *parent = nullptr);

    QRadioButton *choice(ShootRecords::ShootKind kind) const;
    QPushButton *okButton() const { return m_ok; }
    QTableView *grid() const { return m_grid; }
    const ResultModel &list() const { return *m_list; }
    const ResultModel &followUps() const { return *m_follow; }

public slots:
    void run();
    void print();

private:
    ShootRecords::ShootKind kind() const;

    QRadioButton *m_indoor, *m_outdoor, *m_both;
    QPushButton *m_ok;
    QPushButton *m_print;
    QTableView *m_grid;
    ResultModel *m_list, *m_follow;
    ShootRecords::ShootKind m_shown = ShootRecords::ShootKind::Indoor;
};

// 未拍摄记录单: every order still waiting for a shoot.
class TFrm_wpsjl : public AnalysisWindow
{
    Q_OBJECT

public:
    explicit TFrm_wpsjl(QWidget *parent = nullptr);
    QPushButton *showButton() const { return m_show; }
    const ResultModel &list() const { return *m_list; }

public slots:
    void run();

private:
    QPushButton *m_show;
    ResultModel *m_list;
};

// 门市个人预约登记记录: a store person's orders with their shoot times.
class TFrm_msgrdj : public AnalysisWindow
{
    Q_OBJECT

public:
    explicit TFrm_msgrdj(QWidget *parent = nullptr);

    QComboBox *personBox() const { return m_person; }
    QCheckBox *periodBox() const { return m_period; }
    DateBox *fromBox() const { return m_from; }
    DateBox *toBox() const { return m_to; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *printButton() const { return m_print; }
    const ResultModel &list() const { return *m_list; }
    QLabel *footer() const { return m_footer; }
    // What the template prints (named fields Memo4, Memo5, Memo20, Memo21 and the rows).
    ReportData reportData() const;

public slots:
    void run();
    void print();

private:
    QComboBox *m_person;
    QCheckBox *m_period;
    DateBox *m_from;
    DateBox *m_to;
    QPushButton *m_ok;
    QPushButton *m_print;
    ResultModel *m_list;
    QTableView *m_grid;
    QLabel *m_footer;
    QString m_shownName;
    bool m_shownPeriod = false;
    QDate m_shownFrom, m_shownTo;
};

// 月拍摄量汇总表: one row per day of walk-ins, deals, shoots and shoots by the
// month the order was taken in, and the totals.
class TFrm_ypslhz : public AnalysisWindow
{
    Q_OBJECT

public:
    explicit TFrm_ypslhz(QWidget *parent = nullptr);

    DateBox *fromBox() const { return m_from; }
    DateBox *toBox() const { return m_to; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *printButton() const { return m_print; }
    QLabel *busyPanel() const { return m_busy; }
    const TextTableModel &table() const { return *m_table; }
    QTableView *grid() const { return m_grid; }
    ReportData reportData() const;

public slots:
    void run();
    void print();

private:
    DateBox *m_from;
    DateBox *m_to;
    QPushButton *m_start;
    QPushButton *m_print;
    QLabel *m_busy;
    TextTableModel *m_table;
    QTableView *m_grid;
    QDate m_shownFrom, m_shownTo;
};
