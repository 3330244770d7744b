#pragma once

#include "CustomerEditor.h"

#include <QDialog>
#include <QHash>

class CustomerList;
class QCheckBox;
class QComboBox;
class DateBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The customer window ("客户资料"): the boxes of one row of the workspace's
// customer list, with 添加 / 删除 / 修改 / 保存 / 放弃 / 添加配偶资料 / 写磁卡 / 关闭.
// The rules live in CustomerEditor; this window shows its values and state.
class TFrmCustomEdit : public QDialog
{
    Q_OBJECT

public:
    TFrmCustomEdit(CustomerList &list, int currentRow, QWidget *parent = nullptr);

    CustomerEditor &editor() { return m_editor; }
    QPushButton *button(const QString &caption) const { return m_buttons.value(caption); }
    QLineEdit *textBox(const QString &caption) const { return m_texts.value(caption); }
    QComboBox *choiceBox(const QString &caption) const { return m_choices.value(caption); }
    DateBox *birthdayBox() const { return m_birthday; }
    QPlainTextEdit *remarkBox() const { return m_remark; }
    QCheckBox *noSmsBox() const { return m_noSms; }
    QLabel *photoBox() const { return m_photo; }

    // Loads a picture file into 相片 as JPEG data (the photo box's right-click menu).
    bool loadPhoto(const QString &fileName);

public slots:
    void pressAdd() { m_editor.add(); }
    void pressDelete() { m_editor.remove(); }
    void pressModify() { m_editor.modify(); }
    void pressSave();
    void pressCancel() { m_editor.cancel(); }
    void pressAddSpouse() { collect(); m_editor.addSpouse(); }
    void pressWriteCard();
    void done(int result) override;

private:
    void fillChoices();
    void showValues();
    void showState();
    void collect();
    void regionChosen(int index);

    CustomerEditor m_editor;
    QHash<QString, QLineEdit *> m_texts;
    QHash<QString, QComboBox *> m_choices;
    QHash<QString, QPushButton *> m_buttons;
    DateBox *m_birthday = nullptr;
    QCheckBox *m_noSms = nullptr;
    QPlainTextEdit *m_remark = nullptr;
    QLabel *m_photo = nullptr;
    bool m_showing = false;
};
