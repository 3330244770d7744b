#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>

class LimitedTextEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSqlQueryModel;
class QTableView;

// The send mode of [NoteSendNET] model: "外网" through the internet gateway,
// anything else through the local SMS device ("内网").
namespace SmsSendMode {
bool storedIsNet();
// Checks that the gateway interface opens with the stored address, user name
// and password (Vantrel's qxtelOpen); tests replace the check.
using GatewayCheck = std::function<bool(const QString &address, const QString &user, const QString &password)>;
void setGatewayCheck(GatewayCheck check);
bool gatewayOpens();
} // namespace SmsSendMode

// The send-mode dialog ("选择短信发送模式").
class TFrm_xzfsms : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_xzfsms(QWidget *parent = nullptr);
    QRadioButton *localButton() const { return m_local; }
    QRadioButton *netButton() const { return m_net; }
    void confirm(); // "确定"

private:
    QRadioButton *m_local = nullptr;
    QRadioButton *m_net = nullptr;
};

// The SMS settings page of the settings window ("COM短信设备设定").
class TF_com_set : public QWidget
{
    Q_OBJECT
public:
    explicit TF_com_set(QWidget *parent = nullptr);
    QComboBox *portBox() const { return m_port; }
    QComboBox *rateBox() const { return m_rate; }
    QLineEdit *centreBox() const { return m_centre; }
    QLineEdit *addressBox() const { return m_address; }
    QLineEdit *userBox() const { return m_user; }
    QLineEdit *passwordBox() const { return m_password; }
    void readSettings(); // "读取现在的配置"
    void saveSettings(); // "保存"

private:
    QComboBox *m_port = nullptr;
    QComboBox *m_rate = nullptr;
    QLineEdit *m_centre = nullptr;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
};

// The templates of T_NoteCommUse, as the template page edits them. A
// template is known by its name; a change or removal of a template that
// another desk changed or removed since it was read is refused.
namespace SmsTemplates {
enum class Outcome { Done, ChangedMeanwhile };
void add(const QString &name, const QString &content);
Outcome change(const QString &oldName, const QString &oldContent, const QString &name, const QString &content);
Outcome remove(const QString &name, const QString &content);
} // namespace SmsTemplates

// The template page of the settings window ("短信设置").
class TF_dxmb : public QWidget
{
    Q_OBJECT
public:
    explicit TF_dxmb(QWidget *parent = nullptr);

    QTableView *grid() const { return m_grid; }
    QLineEdit *nameBox() const { return m_name; }
    LimitedTextEdit *contentBox() const { return m_content; }
    QLabel *lengthLabel() const { return m_length; }
    QPushButton *button(const QString &caption) const;

    void openList();   // "进行设定"
    void addNew();     // "添加"
    void editCurrent(); // "编辑"
    void removeCurrent(); // "删除"
    void save();       // "保存"
    void cancel();     // "放弃"

private:
    enum class Mode { Browse, Insert, Modify };
    void setMode(Mode mode);
    void showCurrent();
    void reload(const QString &select);

    Mode m_mode = Mode::Browse;
    bool m_open = false;
    QString m_oldName, m_oldContent;
    QSqlQueryModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QLineEdit *m_name = nullptr;
    LimitedTextEdit *m_content = nullptr;
    QLabel *m_length = nullptr;
    QList<QPushButton *> m_buttons;
};

// The balance link: asks the gateway for the account's remaining messages in
// the background and shows the answer in a box captioned "余额".
namespace SmsBalance {
// The text shown for a result of qxtelQueryAccount (and its error text).
QString textFor(int result, const QString &errorText);
// Runs the query on a worker thread; `done` gets the text on the event loop.
void fetch(QObject *context, std::function<void(const QString &)> done);
// The link: fetch, store in the session's NetBalanceText, show the box.
void showBalance(QWidget *parent);
} // namespace SmsBalance
