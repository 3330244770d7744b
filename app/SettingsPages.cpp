/*
 * Builds the shell's own settings pages and the password dialog, and registers them with the
 * settings window. The log page wires its two buttons to OperationLogModel and refits the column
 * widths after each fill; a DbError from either goes to UiServices. The password page hands its
 * three fields and the session's operator name to PasswordChange::change and emits passwordChanged
 * when that succeeds. TFrmChoosePassword wraps that page and accepts on passwordChanged. In the
 * built-in case it routes the page's button through its own check first.
 */
#include "SettingsPages.h"

#include "PasswordHash.h"
#include "BackupPage.h"
#include "GridFit.h"

#include "DbError.h"
#include "LoginController.h"
#include "OperationLogModel.h"
#include "Session.h"
#include "TF_JM.h"
#include "TFrmMain.h"
#include "TFrm_setdate.h"
#include "UiServices.h"
#include "WindowHeader.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

QWidget *settingsPageHeader(const QString &title, const QString &line, QWidget *parent)
{
    return windowHeader(title, line, parent);
}

TF_caozuorizhi::TF_caozuorizhi(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TF_caozuorizhi"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(settingsPageHeader(QStringLiteral("系统日志"), QStringLiteral("显示出所有用户的操作日志!"), this));
    auto *bar = new QToolBar(this);
    btnShow = new QToolButton(bar);
    btnShow->setText(QStringLiteral("显示日志"));
    btnClear = new QToolButton(bar);
    btnClear->setText(QStringLiteral("清空日志"));
    bar->addWidget(btnShow);
    bar->addWidget(btnClear);
    layout->addWidget(bar);
    grid = new QTableView(this);
    // Rows are read-only and selected whole, so a click marks an entire log entry.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    m_model = new OperationLogModel(this);
    grid->setModel(m_model);
    layout->addWidget(grid, 1);
    connect(btnShow, &QToolButton::clicked, this, &TF_caozuorizhi::btnShowClick);
    connect(btnClear, &QToolButton::clicked, this, &TF_caozuorizhi::btnClearClick);
}

void TF_caozuorizhi::setWidths()
{
    // The page's own widths, grown where a time or an entry would be cut.
    GridFit::fitNow(grid, {{1, 111}, {2, 249}});
}

void TF_caozuorizhi::btnShowClick()
{
    try {
        m_model->reload();
        setWidths();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TF_caozuorizhi::btnClearClick()
{
    try {
        // Widths are refit only when the rows were really deleted and reloaded. A cancelled
        // question leaves the grid as it was.
        if (m_model->clearAll(this))
            setWidths();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

TF_changePWD::TF_changePWD(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TF_changePWD"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(settingsPageHeader(QStringLiteral("密码修改"), QStringLiteral("修改当前用户的登录密码!"), this));
    auto *form = new QFormLayout;
    edtOld = new QLineEdit(this);
    edtNew = new QLineEdit(this);
    edtConfirm = new QLineEdit(this);
    // All three boxes hide what is typed, under every style; StyleStore adds the "*" character
    // rule.
    for (QLineEdit *e : {edtOld, edtNew, edtConfirm})
        e->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("原口令:"), edtOld);
    form->addRow(QStringLiteral("新口令:"), edtNew);
    form->addRow(QStringLiteral("口令确认:"), edtConfirm);
    layout->addLayout(form);
    auto *row = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    row->addStretch();
    row->addWidget(btnOk);
    layout->addLayout(row);
    layout->addStretch();
    connect(btnOk, &QPushButton::clicked, this, &TF_changePWD::btnOkClick);
}

void TF_changePWD::btnOkClick()
{
    try {
        // The operator is read from the session at click time, not when the page was built.
        if (PasswordChange::change(this, Session::current().operatorName, edtOld->text(), edtNew->text(), edtConfirm->text()))
            emit passwordChanged();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

TFrmChoosePassword::TFrmChoosePassword(Reason reason, QWidget *parent)
    : QDialog(parent), m_reason(reason), m_page(new TF_changePWD(this))
{
    setObjectName(QStringLiteral("TFrmChoosePassword"));
    setWindowTitle(QStringLiteral("设置登录密码"));
    auto *layout = new QVBoxLayout(this);
    m_why = new QLabel(reason == Reason::BuiltInPassword
                           ? QStringLiteral("您使用的是公开的初始密码，任何人都可以用它登录。请先设置一个自己的密码，再开始工作。")
                           : QStringLiteral("您的登录密码为空，为了安全，请设置一个密码（原口令留空）。"),
                       this);
    m_why->setWordWrap(true);
    layout->addWidget(m_why);
    layout->addWidget(m_page);
    if (reason == Reason::BuiltInPassword) {
        // The page's 确定 goes through tryChange(), which refuses the
        // built-in password as the new one.
        m_page->edtOld->setText(QString::fromLatin1(PasswordHash::BuiltIn));
        // The page's own slot is disconnected first, so a click cannot also run the unchecked
        // change beside tryChange.
        disconnect(m_page->btnOk, &QPushButton::clicked, m_page, &TF_changePWD::btnOkClick);
        connect(m_page->btnOk, &QPushButton::clicked, this, &TFrmChoosePassword::tryChange);
    } else {
        // Only the empty-password case offers a way out. 以后再说 rejects the dialog, and runLogin
        // goes on whatever the result.
        auto *later = new QPushButton(QStringLiteral("以后再说"), this);
        later->setObjectName(QStringLiteral("btnLater"));
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(later);
        layout->addLayout(row);
        connect(later, &QPushButton::clicked, this, &QDialog::reject);
    }
    // Both paths end in accept once a change succeeds. In the built-in case runLogin treats any
    // other ending as a cancelled login.
    connect(m_page, &TF_changePWD::passwordChanged, this, &QDialog::accept);
    m_page->edtNew->setFocus();
}

void TFrmChoosePassword::tryChange()
{
    // An empty or built-in new password stops here, with a message and the focus back on the new
    // box. Anything else goes on to the same btnOkClick a plain page uses, so its DbError
    // reporting still applies.
    if (PasswordHash::isBuiltIn(m_page->edtNew->text()) || m_page->edtNew->text().isEmpty()) {
        UiServices::instance().information(this, QStringLiteral("新口令不能为空，也不能是初始密码，请重新输入！"));
        m_page->edtNew->setFocus();
        return;
    }
    m_page->btnOkClick();
}

void registerShellSettingsPages()
{
    // Registers two pages under 安全 and four entries under 服务. Pages are given as factories that
    // take the parent widget; actions are callbacks that get a widget to parent their box.
    TFrm_setdate::addPage(QStringLiteral("安全"), QStringLiteral("操作日志"), [](QWidget *p) { return new TF_caozuorizhi(p); });
    TFrm_setdate::addPage(QStringLiteral("安全"), QStringLiteral("修改密码"), [](QWidget *p) { return new TF_changePWD(p); });
    TFrm_setdate::addAction(QStringLiteral("服务"), QStringLiteral("版本信息"), [](QWidget *w) {
        UiServices::instance().information(w, QStringLiteral("VER:2.1.4.06"), QStringLiteral("版本信息"));
    });
    TFrm_setdate::addPage(QStringLiteral("服务"), QStringLiteral("界面"), [](QWidget *p) { return new TF_JM(p); });
    TFrm_setdate::addPage(QStringLiteral("服务"), QStringLiteral("数据备份"), [](QWidget *p) { return new TF_sjbf(p); });
    TFrm_setdate::addAction(QStringLiteral("服务"), QStringLiteral("联系开发商"), [](QWidget *w) {
        // The same TFrmAbout dialog the main window shows, run modally over the settings window.
        TFrmAbout about(w);
        about.exec();
    });
}
