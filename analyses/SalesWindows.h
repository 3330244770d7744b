#pragma once

#include "AnalysisFrame.h"
#include "ResultModel.h"
#include "SalesRecords.h"

class DateBox;
class KingFilterProxy;
class QChartView;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTreeView;

// 客户区域分析: the groom's (or the bride's) customers with orders, grouped by
// area with the partner under each, and a chart of orders per area.
class TFrm_qyfx : public AnalysisWindow
{
    Q_OBJECT

public:
    explicit TFrm_qyfx(QWidget *parent = nullptr);

    QCheckBox *periodBox() const { return m_period; }
    DateBox *fromBox() const { return m_from; }
    DateBox *toBox() const { return m_to; }
    QRadioButton *brideButton() const { return m_bride; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *printButton() const { return m_print; }
    QTabWidget *pages() const { return m_pages; }
    QTreeView *tree() const { return m_tree; }
    QStandardItemModel *treeModel() const { return m_treeModel; }
    const ResultModel &list() const { return *m_list; }
    QChartView *chart() const { return m_chart; }

    // The mobile numbers of the chosen customer rows (those that have one).
    QStringList chosenMobiles() const;

public slots:
    void run();
    void print();
    void sendSms();

private:
    SalesRecords::Side side() const;
    std::optional<SalesRecords::Period> period() const;
    void show(const QList<QSqlRecord> &main, const QList<QSqlRecord> &partners, const QList<QSqlRecord> &chart);

    QCheckBox *m_period;
    DateBox *m_from;
    DateBox *m_to;
    QRadioButton *m_groom;
    QRadioButton *m_bride;
    QPushButton *m_ok;
    QPushButton *m_print;
    QPushButton *m_close;
    QTabWidget *m_pages;
    QTreeView *m_tree;
    QStandardItemModel *m_treeModel;
    ResultModel *m_list;
    QChartView *m_chart;
    SalesRecords::Side m_shownSide = SalesRecords::Side::Groom;
    std::optional<SalesRecords::Period> m_shownPeriod;
};

// 套系销售分析: the orders by package, and a chart of orders per package.
class TFrm_txxsfx : public AnalysisWindow
{
    Q_OBJECT

public:
    explicit TFrm_txxsfx(QWidget *parent = nullptr);

    QCheckBox *periodBox() const { return m_period; }
    DateBox *fromBox() const { return m_from; }
    DateBox *toBox() const { return m_to; }
    QPushButton *okButton() const { return m_ok; }
    QTabWidget *pages() const { return m_pages; }
    QTableView *grid() const { return m_grid; }
    const ResultModel &list() const { return *m_list; }
    QChartView *chart() const { return m_chart; }
    QStringList chosenMobiles() const;

public slots:
    void run();
    void print();
    void sendSms();

private:
    std::optional<SalesRecords::Period> period() const;

    QCheckBox *m_period;
    DateBox *m_from;
    DateBox *m_to;
    QPushButton *m_ok;
    QPushButton *m_print;
    QPushButton *m_close;
    QTabWidget *m_pages;
    QTableView *m_grid;
    ResultModel *m_list;
    QChartView *m_chart;
    std::optional<SalesRecords::Period> m_shownPeriod;
};

// 收入比较: two periods' payments side by side, a red bar for each.
class TFrm_srbj : public AnalysisWindow
{
    Q_OBJECT

public:
    explicit TFrm_srbj(QWidget *parent = nullptr);

    struct Pane
    {
        int number = 1;
        DateBox *from = nullptr;
        DateBox *to = nullptr;
        QPushButton *run = nullptr;
        QPushButton *exportButton = nullptr;
        QPushButton *filter = nullptr;
        ResultModel *model = nullptr;
        KingFilterProxy *proxy = nullptr;
        QTableView *grid = nullptr;
        QLabel *footer = nullptr;
    };
    Pane &pane(int number) { return number == 1 ? m_one : m_two; }
    QChartView *chart() const { return m_chart; }
    const SalesRecords::IncomeChart &bars() const { return m_bars; }

    // The workbook of a pane, written into the EXCEL folder beside the
    // program, each pane to its own file, with the totals under the rows
    // (the cash and the points part of 实收金额 too); numbers as numbers.
    // A file already there is replaced only when the user says so: when
    // not, `declined` is set. The file's path, empty when nothing was written.
    QString exportPane(int number, bool *declined = nullptr);

public slots:
    void runPane(int number);
    void filterPane(int number);

private:
    void buildPane(Pane &pane, QWidget *box);
    void showBars();
    void showFooter(Pane &pane);

    Pane m_one, m_two;
    QChartView *m_chart;
    SalesRecords::IncomeChart m_bars;
};

// 收银统计 and 接单查询: today's, yesterday's or a chosen period's payments
// (orders), the day choices running as they are clicked.
class DayChoiceWindow : public AnalysisWindow
{
    Q_OBJECT

public:
    QRadioButton *todayButton() const { return m_today; }
    QRadioButton *yesterdayButton() const { return m_yesterday; }
    QRadioButton *chosenButton() const { return m_chosen; }
    DateBox *fromBox() const { return m_from; }
    DateBox *toBox() const { return m_to; }
    QPushButton *findButton() const { return m_find; }
    QTableView *grid() const { return m_grid; }
    const ResultModel &list() const { return *m_list; }
    // The day the choices count from (today; tests fix it).
    void setToday(const QDate &today) { m_todayDate = today; }

public slots:
    void run();

protected:
    DayChoiceWindow(const QString &caption, QWidget *parent);
    SalesRecords::Choice choice() const;
    virtual AnalysisQuery statement() const = 0;
    void addButton(QPushButton *button);

    QDate m_todayDate;
    QRadioButton *m_today;
    QRadioButton *m_yesterday;
    QRadioButton *m_chosen;
    DateBox *m_from;
    DateBox *m_to;
    QPushButton *m_find;
    QTableView *m_grid;
    ResultModel *m_list;
    QLabel *m_footer;
    class QHBoxLayout *m_buttons;
    SalesRecords::Choice m_shownChoice = SalesRecords::Choice::Today;
    QDate m_shownFrom, m_shownTo;
};

class TFrm_sytj : public DayChoiceWindow
{
    Q_OBJECT

public:
    explicit TFrm_sytj(QWidget *parent = nullptr);
    QPushButton *printButton() const { return m_print; }

public slots:
    void print();

protected:
    AnalysisQuery statement() const override;

private:
    QPushButton *m_print;
};

class TFrm_jdcx : public DayChoiceWindow
{
    Q_OBJECT

public:
    explicit TFrm_jdcx(QWidget *parent = nullptr);

protected:
    AnalysisQuery statement() const override;
};
