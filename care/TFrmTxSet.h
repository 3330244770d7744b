#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTime>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabBar;
class TimeBox;

// The reminder settings of one kind, kept in Config.ini in a section named
// by the kind's tab caption ("客户生日提醒" ...): whether reminding is on,
// the sending time, how many days ahead and the message text (several lines).
struct ReminderSetting
{
    bool enabled = false;
    QTime time = QTime(12, 0);
    int daysAhead = 7;
    QString text;

    static ReminderSetting read(const QString &section);
    // False when Config.ini could not be written.
    bool write(const QString &section) const;
    bool operator==(const ReminderSetting &) const = default;
};

// Message templates (T_NoteCommUse) offered by the settings dialog.
namespace ReminderTemplates {
QStringList names();               // every Ncus_Style, in table order
QString text(const QString &name); // the first template of that name; empty when none
}

// The reminder settings dialog ("提醒设置"): a vertical strip of the seven
// kinds on the left, the kind's settings on the right. Leaving a kind's tab
// writes it; "保存" writes the current one; "关闭" closes without writing it.
class TFrmTxSet : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmTxSet(QWidget *parent = nullptr);

    QTabBar *kinds() const { return m_kinds; }
    QCheckBox *enabledBox() const { return m_enabled; }
    TimeBox *timeEdit() const { return m_time; }
    QSpinBox *daysBox() const { return m_days; }
    QPlainTextEdit *textEdit() const { return m_text; }
    QComboBox *templateBox() const { return m_templates; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *closeButton() const { return m_close; }

    ReminderSetting shown() const;

public slots:
    void saveCurrent();
    void chooseTemplate(int index);

private:
    void showSetting(const ReminderSetting &s);
    void kindChanged(int index);

    QTabBar *m_kinds;
    QCheckBox *m_enabled;
    TimeBox *m_time;
    QSpinBox *m_days;
    QPlainTextEdit *m_text;
    QComboBox *m_templates;
    QPushButton *m_save;
    QPushButton *m_close;
    int m_current = -1;
};
