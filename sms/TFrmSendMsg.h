#pragma once

#include "SmsComposer.h"

#include <QDialog>

class LimitedTextEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

// The SMS window ("短信发送"): recipients with check marks, templates, the
// message text with its live count ("共N字，分M条发送": a long text goes as
// one concatenated message), "发送" queues one row per checked number and
// says what it queued and which numbers it left (not ticked, or refusing SMS).
class TFrmSendMsg : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmSendMsg(QWidget *parent = nullptr);

    // Appends numbers to the list, unchecked, in order. Those also in
    // `optedOut` (customers marked 不接收短信) are shown greyed and cannot be
    // ticked, by hand or by 反选.
    void addRecipients(const QStringList &numbers, const QStringList &optedOut = {});
    static constexpr int OptedOutRole = Qt::UserRole + 1;

    QListWidget *phoneList() const { return m_list; }
    QLineEdit *numberBox() const { return m_number; }
    QToolButton *addButton() const { return m_add; }
    QComboBox *templateBox() const { return m_templates; }
    LimitedTextEdit *textBox() const { return m_text; }
    QLabel *lengthLabel() const { return m_length; }
    QLabel *countLabel() const { return m_count; }
    // "收件箱：N条": the messages customers sent (it follows new ones).
    QLabel *inboxLabel() const { return m_inbox; }
    void refreshInbox();
    QPushButton *sendButton() const { return m_send; }
    QPushButton *invertButton() const { return m_invert; }
    QPushButton *generatorButton() const { return m_generator; }

    void addTypedNumber();
    void invertChecks();
    void clearList();
    void chooseTemplate(const QString &name);
    void send();
    void openGenerator();

private:
    void toList();
    void fromList();
    void updateLength();

    SmsComposer m_composer;
    QListWidget *m_list = nullptr;
    QLineEdit *m_number = nullptr;
    QToolButton *m_add = nullptr;
    QPushButton *m_invert = nullptr;
    QPushButton *m_generator = nullptr;
    QComboBox *m_templates = nullptr;
    LimitedTextEdit *m_text = nullptr;
    QLabel *m_length = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_inbox = nullptr;
    QPushButton *m_send = nullptr;
};

// The number generator ("手机号码生成器"): every number of a range.
class TFrmCreatPhnum : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmCreatPhnum(QWidget *parent = nullptr);

    QLineEdit *firstBox() const { return m_first; }
    QLineEdit *lastBox() const { return m_last; }
    QProgressBar *progress() const { return m_progress; }
    QListWidget *numberList() const { return m_list; }
    QStringList numbers() const;

    // Lists the range, keeping the window responsive; while it runs the
    // buttons and the range wait, and closing the window stops it.
    void generate();
    void clearNumbers();
    bool isGenerating() const { return m_generating; }

    void reject() override;

private:
    void setGenerating(bool on);

    QLineEdit *m_first = nullptr;
    QLineEdit *m_last = nullptr;
    QProgressBar *m_progress = nullptr;
    QListWidget *m_list = nullptr;
    QList<QPushButton *> m_buttons;
    bool m_generating = false;
    bool m_stop = false;
};

// The dial pad ("座席外拨"): a number box, a keypad, dialling (no device
// exists) and sending an SMS to the number.
class TFrmWb : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmWb(const QString &number = {}, QWidget *parent = nullptr);

    QLineEdit *numberBox() const { return m_number; }
    QPushButton *key(const QString &caption) const;

    void pressKey(const QString &caption);
    void dial();
    void sendSms();

    // Called with the SMS window before it is shown (tests look at it and close it).
    static void setSmsWindowHook(std::function<void(TFrmSendMsg *)> hook);

private:
    QLineEdit *m_number = nullptr;
    QList<QPushButton *> m_keys;
};
