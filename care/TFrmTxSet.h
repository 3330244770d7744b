#pragma once

#include "ReminderQueries.h"
#include "ReminderSetting.h"
#include "ReminderText.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTime>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabBar;
class TimeBox;

// Message templates (T_NoteCommUse) offered by the settings dialog.
namespace ReminderTemplates {
QStringList names();               // every Ncus_Style, in table order
QString text(const QString &name); // the first template of that name; empty when none
}

// The reminder settings dialog ("提醒设置"): a vertical strip of the seven
// kinds on the left, the kind's settings on the right. Leaving a kind's tab
// writes it; "保存" writes the current one; "关闭" closes without writing it.
// The settings are the studio's (the same at every desk). The studio's name
// that {店名} stands for is set here too ("店名"); a kind whose text uses
// {店名} cannot be switched on while the name is empty.
class TFrmTxSet : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmTxSet(QWidget *parent = nullptr);

    QTabBar *kinds() const { return m_kinds; }
    QLineEdit *studioBox() const { return m_studio; }
    QCheckBox *enabledBox() const { return m_enabled; }
    TimeBox *timeEdit() const { return m_time; }
    QSpinBox *daysBox() const { return m_days; }
    QPlainTextEdit *textEdit() const { return m_text; }
    QComboBox *templateBox() const { return m_templates; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *closeButton() const { return m_close; }

    ReminderSetting shown() const;

    // Under the text: the placeholders the shown kind offers, what is wrong
    // with the text (an unknown placeholder), the text filled for a sample
    // customer, and how many people tomorrow's run reminds.
    QLabel *placeholderLabel() const { return m_placeholders; }
    QLabel *problemLabel() const { return m_problem; }
    QLabel *previewLabel() const { return m_preview; }
    QLabel *dueTomorrowLabel() const { return m_dueTomorrow; }
    static QString placeholderHelp(ReminderQueries::Kind kind);

public slots:
    void saveCurrent();
    void chooseTemplate(int index);

private:
    void showSetting(const ReminderSetting &s);
    void kindChanged(int index);
    ReminderQueries::Kind shownKind() const;
    void readSample();
    void updatePreview();

    QTabBar *m_kinds;
    QLineEdit *m_studio;
    QString m_studioRead;
    QCheckBox *m_enabled;
    TimeBox *m_time;
    QSpinBox *m_days;
    QPlainTextEdit *m_text;
    QComboBox *m_templates;
    QPushButton *m_save;
    QPushButton *m_close;
    QLabel *m_placeholders;
    QLabel *m_problem;
    QLabel *m_preview;
    QLabel *m_dueTomorrow;
    ReminderText::Values m_sample;
    int m_due = 0;
    int m_current = -1;
};
