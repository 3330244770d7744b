#pragma once

#include "AttendanceLog.h"

#include <QDialog>
#include <functional>

class DisplayProxy;
class QAction;
class QCheckBox;
class DateBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;

// 考勤机: the card reader as a time clock. Staff choose the half of the day
// and the direction, then swipe: the reader types the employee number and
// Enter into the swipe box, which records the swipe (AttendanceLog).
class TFrm_kq : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_kq(QWidget *parent = nullptr);

    AttendanceLog &log() { return m_log; }
    QLineEdit *swipeBox() const { return m_swipe; }
    QRadioButton *morning() const { return m_morning; }
    QRadioButton *afternoon() const { return m_afternoon; }
    QRadioButton *arrive() const { return m_arrive; }
    QRadioButton *leave() const { return m_leave; }
    QTableView *list() const { return m_list; }
    // The list as shown (names for numbers, dates as dates).
    DisplayProxy *shownList() const { return m_shown; }
    QCheckBox *rangeTick() const { return m_range; }
    DateBox *firstDay() const { return m_first; }
    DateBox *lastDay() const { return m_last; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *printButton() const { return m_print; }
    QPushButton *closeButton() const { return m_close; }
    QMenu *listMenu() const { return m_menu; }
    QAction *deleteAction() const { return m_delete; }

public slots:
    void swipe();           // Enter in the swipe box
    void search();          // the search button
    void deleteSelected();  // 删除 of the list's right-click menu
    void print();           // 打印

private:
    void choiceClicked();
    // Runs a list statement and remembers it, so a deletion reloads the same list.
    void showList(std::function<void()> list);

    AttendanceLog m_log;
    DisplayProxy *m_shown;
    QLineEdit *m_swipe;
    QRadioButton *m_morning, *m_afternoon, *m_arrive, *m_leave;
    QTableView *m_list;
    QMenu *m_menu;
    QAction *m_delete;
    QCheckBox *m_range;
    DateBox *m_first, *m_last;
    QPushButton *m_search, *m_print, *m_close;
    std::function<void()> m_currentList;
};
