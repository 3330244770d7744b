#pragma once

#include <QDate>
#include <QDialog>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

// "今日自动提醒": what the automatic reminders did today, kind by kind: who
// was queued (and whether the SMS has gone), who was skipped and why.
// Opened from the reminder panel.
class TFrmAutoRemind : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAutoRemind(QWidget *parent = nullptr, const QDate &day = QDate::currentDate());

    QStandardItemModel *model() const { return m_model; }
    QLabel *summary() const { return m_summary; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *closeButton() const { return m_close; }

public slots:
    void refresh();

private:
    QDate m_day;
    QLabel *m_summary;
    QStandardItemModel *m_model;
    QTableView *m_grid;
    QPushButton *m_refresh;
    QPushButton *m_close;
};
