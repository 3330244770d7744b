#pragma once

#include <QDialog>

class KingFilterProxy;
class QLabel;
class QPushButton;
class QSqlQueryModel;
class QTableView;
class TKingFilterDialog;

// The receipt journal (收费记录): empty when opened; 过滤 loads every
// receipt and opens the smart filter on it; 打印 prints what the grid shows.
class TFrm_sfjl : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_sfjl(QWidget *parent = nullptr);

    KingFilterProxy *list() const { return m_proxy; }
    QTableView *grid() const { return m_grid; }
    QLabel *footer() const { return m_footer; }
    QPushButton *button(const QString &caption) const;

public slots:
    void filter(); // 过滤
    void print();  // 打印

private:
    void updateFooter();

    QSqlQueryModel *m_model;
    KingFilterProxy *m_proxy;
    TKingFilterDialog *m_filter;
    QTableView *m_grid;
    QLabel *m_footer;
};
