#pragma once

#include "AnalysisFrame.h"
#include "CustomerSummaries.h"
#include "ResultModel.h"

#include <QHash>

class QChartView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

// The three customer summaries: each opens empty, reads its list on its
// load button (again on every press), exports it through the grid export
// (figures as numbers, the footer's totals as the last row) and prints it
// as a grid report.
class SummaryWindow : public AnalysisWindow
{
    Q_OBJECT

public:
    QPushButton *loadButton() const { return m_load; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *printButton() const { return m_printButton; }
    QTableView *grid() const { return m_grid; }
    const ResultModel &list() const { return *m_list; }
    QLabel *footer() const { return m_footer; }

public slots:
    virtual void run();
    void exportList();
    virtual void print() = 0;

protected:
    SummaryWindow(const QString &caption, const QString &loadText, const QString &closeText, QWidget *parent);
    virtual AnalysisQuery statement() const = 0;
    virtual void shown(const QList<QSqlRecord> &rows) = 0;
    // The columns of the list the grid shows, by caption, for export and print.
    QList<int> hiddenInModel(const QStringList &captions) const;
    // The footer's figures by caption (sums, counts), exported as a last
    // row of numbers under the list, "合计" in its first free cell.
    virtual QHash<QString, QVariant> totals() const = 0;
public:
    // That last row, one cell per shown column.
    QVariantList totalsRow() const;
protected:

    QPushButton *m_load;
    QPushButton *m_export;
    QPushButton *m_printButton;
    QPushButton *m_close;
    ResultModel *m_list;
    QTableView *m_grid;
    QLabel *m_footer;
    class QHBoxLayout *m_top;
    class QVBoxLayout *m_body;
};

// 客户资料汇总, with its chart page.
class TFrmCustomInfoList : public SummaryWindow
{
    Q_OBJECT

public:
    explicit TFrmCustomInfoList(QWidget *parent = nullptr);
    QComboBox *nameBox() const { return m_name; }
    QCheckBox *cardTick() const { return m_cardTick; }
    QLineEdit *cardBox() const { return m_card; }
    QTabWidget *pages() const { return m_pages; }
    QChartView *chart() const { return m_chart; }
    // The rows shown (all, or those of the card).
    const QList<QSqlRecord> &shownRows() const { return m_list->rows(); }

public slots:
    void print() override;

protected:
    AnalysisQuery statement() const override { return CustomerSummaries::customerSummary(); }
    void shown(const QList<QSqlRecord> &rows) override;
    QHash<QString, QVariant> totals() const override;

private:
    QComboBox *m_name;
    QCheckBox *m_cardTick;
    QLineEdit *m_card;
    QTabWidget *m_pages;
    QChartView *m_chart;
};

// 子卡信息汇总.
class TFrmSubCardList : public SummaryWindow
{
    Q_OBJECT

public:
    explicit TFrmSubCardList(QWidget *parent = nullptr);

public slots:
    void print() override;

protected:
    AnalysisQuery statement() const override { return CustomerSummaries::subCardSummary(); }
    void shown(const QList<QSqlRecord> &rows) override;
    QHash<QString, QVariant> totals() const override;
};

// 订单交易收入统计.
class TFrmChargeList : public SummaryWindow
{
    Q_OBJECT

public:
    explicit TFrmChargeList(QWidget *parent = nullptr);

public slots:
    void print() override;

protected:
    AnalysisQuery statement() const override { return CustomerSummaries::orderIncome(); }
    void shown(const QList<QSqlRecord> &rows) override;
    QHash<QString, QVariant> totals() const override;
};
