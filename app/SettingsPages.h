#pragma once

#include <QWidget>

class OperationLogModel;
class QLabel;
class QLineEdit;
#include <QDialog>
class QPushButton;
class QTableView;
class QToolButton;

// "操作日志" page of the settings window: "显示日志" fills the grid, "清空日志"
// empties the log after asking.
class TF_caozuorizhi : public QWidget
{
    Q_OBJECT
public:
    explicit TF_caozuorizhi(QWidget *parent = nullptr);

    QTableView *grid = nullptr;
    QToolButton *btnShow = nullptr;
    QToolButton *btnClear = nullptr;
    OperationLogModel *model() const { return m_model; }

public slots:
    void btnShowClick();
    void btnClearClick();

private:
    void setWidths();
    OperationLogModel *m_model = nullptr;
};

// "修改密码" page: the logged-in operator changes the password.
class TF_changePWD : public QWidget
{
    Q_OBJECT
public:
    explicit TF_changePWD(QWidget *parent = nullptr);

    QLineEdit *edtOld = nullptr;
    QLineEdit *edtNew = nullptr;
    QLineEdit *edtConfirm = nullptr;
    QPushButton *btnOk = nullptr;

signals:
    void passwordChanged();

public slots:
    void btnOkClick();
};

// At the login of an operator whose password is empty (a new operator made
// in the employee window): the password page asks for one. The operator may
// close it and is asked again at the next login.
// At a login with the built-in password (a demo studio's first login) the
// change is required: there is no 以后再说, the old password is filled in,
// the built-in one is refused as the new one, and closing the dialog
// without a change ends the program as 取 消 at the login does.
class TFrmChoosePassword : public QDialog
{
    Q_OBJECT
public:
    enum class Reason { EmptyPassword, BuiltInPassword };
    explicit TFrmChoosePassword(QWidget *parent = nullptr) : TFrmChoosePassword(Reason::EmptyPassword, parent) {}
    TFrmChoosePassword(Reason reason, QWidget *parent = nullptr);
    TF_changePWD *page() const { return m_page; }
    QLabel *reasonLabel() const { return m_why; }

private:
    void tryChange();

    Reason m_reason;
    TF_changePWD *m_page;
    QLabel *m_why;
};

// The heading of a settings page: a title and one line under it.
QWidget *settingsPageHeader(const QString &title, const QString &line, QWidget *parent);

// Puts the shell's own pages into the settings window (operation log,
// password change, version, interface styles, contact). Called once at start.
void registerShellSettingsPages();
