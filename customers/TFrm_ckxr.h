#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

// The card writing window ("磁卡写入"): writes the typed number to a card
// through the card device and keeps a monitor list of what happened.
class TFrm_ckxr : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_ckxr(QWidget *parent = nullptr);

    QLineEdit *cardBox() const { return m_card; }
    QListWidget *monitor() const { return m_monitor; }
    QStringList monitorLines() const;

public slots:
    void write();
    void resetDevice();

private:
    QLineEdit *m_card;
    QListWidget *m_monitor;
};
