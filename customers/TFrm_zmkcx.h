#pragma once

#include "RecordGridModel.h"

#include <QDialog>
#include <memory>

class QLineEdit;
class QMenu;
class QTableView;

// The sub-card / mother-card lookup ("子母卡互查"): the orders of a mother
// card and its sub-cards, or a sub-card and its mother's orders; a sub-card
// can be taken back ("回收") from the sub-card list's pop-up menu.
class TFrm_zmkcx : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_zmkcx(QWidget *parent = nullptr);

    QLineEdit *motherBox() const { return m_mother; }
    QLineEdit *subBox() const { return m_sub; }
    RecordGridModel &orders() { return *m_orders; }   // list 1
    RecordGridModel &subCards() { return *m_subCards; } // list 2
    QTableView *subCardGrid() const { return m_subGrid; }
    QMenu *subCardMenu() const { return m_menu; }

public slots:
    void searchMother();
    void searchSub();
    void takeBack();

private:
    void loadOrders(const QString &card);

    QLineEdit *m_mother;
    QLineEdit *m_sub;
    std::unique_ptr<RecordGridModel> m_orders;
    std::unique_ptr<RecordGridModel> m_subCards;
    QTableView *m_subGrid;
    QMenu *m_menu;
    bool m_subOpen = false;
};
