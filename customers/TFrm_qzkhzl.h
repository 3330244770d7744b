/*
 * Declares the potential-customer window. The Mode given to the constructor chooses whether add or
 * modify starts at once. The slots forward to LeadEditor, and add and modify also put focus back
 * on the card-number box.
 */
#pragma once

#include "LeadEditor.h"

#include <QDialog>
#include <QHash>

class LeadList;
class QComboBox;
class DateBox;
class QLineEdit;
class QPushButton;

// The potential-customer window ("客户资料(潜在)") over the workspace's lead
// list. Opened by the list's 添加 or 修改, which it performs at once.
class TFrm_qzkhzl : public QDialog
{
    Q_OBJECT

public:
    // Only chooses the first editor call; the buttons switch freely afterwards.
    enum class Mode { Add, Modify };
    TFrm_qzkhzl(LeadList &list, int currentRow, Mode mode, QWidget *parent = nullptr);

    LeadEditor &editor() { return m_editor; }
    QPushButton *button(const QString &caption) const { return m_buttons.value(caption); }
    QLineEdit *textBox(const QString &caption) const { return m_texts.value(caption); }
    QComboBox *choiceBox(const QString &caption) const { return m_choices.value(caption); }
    DateBox *dateBox() const { return m_date; }

public slots:
    void pressAdd()
    {
        m_editor.add();
        focusFirstBox();
    }
    void pressDelete() { m_editor.remove(); }
    void pressModify()
    {
        m_editor.modify();
        focusFirstBox();
    }
    // Box contents are copied into the editor first; without collect the editor would save its
    // earlier values.
    void pressSave() { collect(); m_editor.save(); }
    void pressCancel() { m_editor.cancel(); }
    void done(int result) override;

private:
    void focusFirstBox();
    void showValues();
    void showState();
    void collect();

    LeadEditor m_editor;
    QHash<QString, QLineEdit *> m_texts;   // by list caption
    QHash<QString, QComboBox *> m_choices; // by list caption
    QHash<QString, QPushButton *> m_buttons;
    DateBox *m_date = nullptr;
};
