/*
 * The login dialog with its painted heading, and the dialog that creates the first operator.
 * TfrmLogin fills the number box from m_controller when built, fills the name when a number the
 * controller knows is typed, and on the login button passes number, name and password to
 * m_controller.login. It accepts only on LoggedIn; otherwise it moves focus to the field the
 * outcome names. Return or Enter in any field moves focus on instead of pressing a button, and
 * database errors go to UiServices. TFrmFirstOperator passes its four fields to
 * FirstOperator::create and closes only when no problem text comes back.
 */
#include "TfrmLogin.h"

#include "Database.h"

#include "DbError.h"
#include "PasswordHash.h"
#include "Session.h"
#include "StartupSequence.h"
#include "UiServices.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <unistd.h>

LoginHeading::LoginHeading(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("LoginHeading"));
    setAccessibleName(text);
    // At least 90 px tall; the fixed vertical policy keeps extra dialog height from going to the
    // heading.
    setMinimumHeight(90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LoginHeading::paintEvent(QPaintEvent *)
{
    // The picture: an evening sky fading into rose, with a soft light at the
    // right, drawn whole so that no interface style paints over it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(rect().topLeft(), rect().bottomRight());
    sky.setColorAt(0.0, QColor(0x1f, 0x3c, 0x74));
    sky.setColorAt(0.55, QColor(0x7a, 0x4f, 0x9e));
    sky.setColorAt(1.0, QColor(0xe8, 0x8a, 0xa8));
    p.fillRect(rect(), sky);
    // The glow is centred at 82% of the width and 30% of the height, with a radius of 0.9 heights.
    // At a height of 90 that is a radius of 81 around y = 27, fading from white at alpha 110 to
    // fully clear.
    QRadialGradient glow(QPointF(width() * 0.82, height() * 0.3), height() * 0.9);
    glow.setColorAt(0.0, QColor(255, 255, 255, 110));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(rect(), glow);

    QFont f = font();
    f.setPointSize(f.pointSize() + 5);
    f.setBold(true);
    p.setFont(f);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    p.setPen(QColor(0, 0, 0, 100));
    // The shadow rectangle sits 2 px right and 2 px lower than the white text's rectangle, so a
    // dark copy shows just below and right of each letter.
    p.drawText(rect().adjusted(8, 2, -6, 0), flags, m_text);
    p.setPen(Qt::white);
    p.drawText(rect().adjusted(6, 0, -8, -2), flags, m_text);
}

TfrmLogin::TfrmLogin(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TfrmLogin"));
    setWindowTitle(QStringLiteral("登录"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    heading = new LoginHeading(Session::productName(), this);
    layout->addWidget(heading);

    auto *form = new QFormLayout;
    cmbUserID = new QComboBox(this);
    cmbUserID->setObjectName(QStringLiteral("cmbUserID"));
    cmbUserID->setEditable(true);
    // Typed numbers are not added to the list, so the list keeps only what the controller
    // returned.
    cmbUserID->setInsertPolicy(QComboBox::NoInsert);
    edtUserName = new QLineEdit(this);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    edtUserPswd = new QLineEdit(this);
    edtUserPswd->setObjectName(QStringLiteral("edtUserPswd"));
    edtUserPswd->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("用户编号"), cmbUserID);
    form->addRow(QStringLiteral("用户姓名"), edtUserName);
    form->addRow(QStringLiteral("用户密码"), edtUserPswd);
    layout->addLayout(form);
    lblFirstStart = new QLabel(this);
    lblFirstStart->setObjectName(QStringLiteral("lblFirstStart"));
    lblFirstStart->setWordWrap(true);
    lblFirstStart->setStyleSheet(QStringLiteral("color: #1f3c74;"));
    lblFirstStart->hide();
    layout->addWidget(lblFirstStart);

    auto *buttons = new QHBoxLayout;
    btnLogin = new QPushButton(QStringLiteral("登 陆"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnExit = new QPushButton(QStringLiteral("取 消"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    // No button is default, so Return never presses one; the event filter turns Return into a move
    // to the next field.
    for (QPushButton *b : {btnLogin, btnExit}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    buttons->addStretch();
    buttons->addWidget(btnLogin);
    buttons->addWidget(btnExit);
    layout->addLayout(buttons);

    setTabOrder(cmbUserID, edtUserName);
    setTabOrder(edtUserName, edtUserPswd);
    setTabOrder(edtUserPswd, btnLogin);
    setTabOrder(btnLogin, btnExit);
    // The combo's own line edit gets the filter too, because typed keys reach that editor and not
    // the combo.
    for (QWidget *w : {static_cast<QWidget *>(cmbUserID), static_cast<QWidget *>(cmbUserID->lineEdit()),
                       static_cast<QWidget *>(edtUserName), static_cast<QWidget *>(edtUserPswd),
                       static_cast<QWidget *>(btnLogin), static_cast<QWidget *>(btnExit)})
        w->installEventFilter(this);

    connect(btnLogin, &QPushButton::clicked, this, &TfrmLogin::btnLoginClick);
    connect(btnExit, &QPushButton::clicked, this, &TfrmLogin::btnExitClick);
    connect(cmbUserID, &QComboBox::editTextChanged, this, &TfrmLogin::numberChanged);

    // If reading the numbers fails, the error is shown and the dialog still opens with an empty
    // list.
    try {
        cmbUserID->addItems(m_controller.operatorNumbers());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    // Clears what filling the list may have put in the edit text, so no number is preselected.
    // m_filled is set only afterwards, so numberChanged ignores every edit made during setup.
    cmbUserID->setCurrentIndex(-1);
    cmbUserID->setEditText(QString());
    m_filled = true;
    resize(360, 260);
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    cmbUserID->setFocus();
    // In normal runs the hint check is queued behind the first paint. In the exit-at-login run,
    // the timing is printed instead and the process ends.
    if (!StartupSequence::exitAtLogin()) {
        // Checking the first operator's password against the built-in one
        // takes a hash: done once the dialog is on the screen.
        QTimer::singleShot(0, this, &TfrmLogin::showFirstStartHint);
    } else {
        // The benchmark only wants to know when this dialog is up.
        QTimer::singleShot(0, this, [] {
            std::printf("login-dialog-shown-ms %lld\n", static_cast<long long>(StartupSequence::millisecondsSinceStart()));
            std::fflush(stdout);
            // Closed as at any exit: a file left open keeps its write-ahead
            // log, and the next start would take it for an unclean exit.
            Database::close();
            ::_exit(0);
        });
    }
}

bool TfrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Focus follows the tab order set in the constructor. Return on the login button
            // therefore moves on instead of logging in; returning true keeps the key from reaching
            // the widget.
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLogin::showFirstStartHint()
{
    QString hint;
    try {
        // A database error leaves hint empty, which hides the label below.
        hint = m_controller.firstStartHint();
    } catch (const DbError &) {
        // Only a hint: the login works without it.
    }
    lblFirstStart->setText(hint);
    lblFirstStart->setVisible(!hint.isEmpty());
    if (!hint.isEmpty()) {
        // The word-wrapped label needs height for the current width when the layout can report it;
        // otherwise the size hint is used. qMax means the dialog only grows, never shrinks.
        const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
        resize(width(), qMax(height(), h));
    }
}

void TfrmLogin::numberChanged(const QString &number)
{
    // Stays false through the constructor's filling of the combo, so no lookup runs then.
    if (!m_filled)
        return;
    try {
        // An unknown number leaves whatever is in the name field as it was.
        if (const auto name = m_controller.nameForNumber(number))
            edtUserName->setText(*name);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TfrmLogin::btnLoginClick()
{
    try {
        switch (m_controller.login(this, cmbUserID->currentText(), edtUserName->text(), edtUserPswd->text())) {
        case LoginController::Outcome::LoggedIn:
            // Taken from the password still in the field at the moment of a successful login.
            m_builtInUsed = PasswordHash::isBuiltIn(edtUserPswd->text());
            hide();
            accept();
            return;
        // FocusNumber and FocusPassword keep the dialog open and put the caret where the user has
        // to correct input.
        case LoginController::Outcome::FocusNumber:
            cmbUserID->setFocus();
            return;
        case LoginController::Outcome::FocusPassword:
            edtUserPswd->setFocus();
            return;
        }
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TfrmLogin::btnExitClick()
{
    // A rejected result tells the caller that the login was cancelled.
    reject();
}

TFrmFirstOperator::TFrmFirstOperator(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmFirstOperator"));
    setWindowTitle(QStringLiteral("首次使用"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("系统中还没有操作员。请输入第一位员工的编号、姓名和登录密码，"
                                            "此员工将成为第一位操作员。"), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto *form = new QFormLayout;
    edtNumber = new QLineEdit(this);
    edtName = new QLineEdit(this);
    edtPassword = new QLineEdit(this);
    edtPassword->setEchoMode(QLineEdit::Password);
    edtConfirm = new QLineEdit(this);
    edtConfirm->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("员工编号"), edtNumber);
    form->addRow(QStringLiteral("员工姓名"), edtName);
    form->addRow(QStringLiteral("登录密码"), edtPassword);
    form->addRow(QStringLiteral("密码确认"), edtConfirm);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TFrmFirstOperator::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmFirstOperator::btnOkClick()
{
    try {
        // An empty string means the operator was created. Any other text is shown and the dialog
        // stays open so the fields can be corrected.
        const QString problem = FirstOperator::create(edtNumber->text(), edtName->text(), edtPassword->text(), edtConfirm->text());
        if (!problem.isEmpty()) {
            UiServices::instance().information(this, problem);
            return;
        }
        accept();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}
