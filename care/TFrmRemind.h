#pragma once

#include "ReminderQueries.h"

#include <QDate>
#include <QDialog>

class DateBox;
class DisplayProxy;
class QPushButton;
class QSqlQueryModel;
class QTabWidget;
class QTableView;

// The reminder window ("客户提醒"): one tab per reminder kind, each with a
// period ("从" to "到"), "确定" and the list; "关闭" closes the window. The
// navigation items of "客户提醒" open it on today's list of one kind.
class TFrmRemind : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmRemind(QWidget *parent = nullptr);

    // Rows a column's width is taken from when a list comes in.
    static constexpr int ColumnSizingRows = 100;

    struct Tab
    {
        DateBox *from = nullptr;
        DateBox *to = nullptr;
        QPushButton *ok = nullptr;
        QTableView *grid = nullptr;
        QSqlQueryModel *model = nullptr;
        DisplayProxy *shown = nullptr;
    };
    const Tab &tab(ReminderQueries::Kind kind) const { return m_tabs.at(kind); }
    QTabWidget *tabs() const { return m_tabWidget; }
    QPushButton *closeButton() const { return m_close; }

    // "确定" of a tab: its period. Shows the kind's message when nothing matches.
    void runPeriod(ReminderQueries::Kind kind);
    // Today's list of a kind: makes its tab current, lists, and shows the
    // message when nothing matches. Returns the rows read so far (0: none).
    int runToday(ReminderQueries::Kind kind, const QDate &today = QDate::currentDate());

    // The navigation items: today's list, then the window, modally.
    static void openToday(QWidget *parent, ReminderQueries::Kind kind);

protected:
    void showEvent(QShowEvent *event) override;

private:
    int list(ReminderQueries::Kind kind, const ReminderQueries::Statement &statement);

    QTabWidget *m_tabWidget = nullptr;
    QList<Tab> m_tabs;
    QPushButton *m_close = nullptr;
};
