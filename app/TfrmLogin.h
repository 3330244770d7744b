#pragma once

#include "LoginController.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The heading of the login dialog: the product name over a picture.
class LoginHeading : public QWidget
{
public:
    LoginHeading(const QString &text, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// The login dialog: operator number (editable list), name, password. Enter
// moves to the next control. Accepted on a successful login; rejected by
// "取 消" and by any other close request, which the program treats alike
// (it ends without a login).
class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget *parent = nullptr);

    LoginHeading *heading = nullptr;
    QComboBox *cmbUserID = nullptr;
    QLineEdit *edtUserName = nullptr;
    QLineEdit *edtUserPswd = nullptr;
    QPushButton *btnLogin = nullptr;
    QPushButton *btnExit = nullptr;
    // On a new studio: who logs in first and with what password (hidden otherwise).
    QLabel *lblFirstStart = nullptr;

    // After a login with the built-in password: the operator must choose a
    // password of their own before working.
    bool mustChangePassword() const { return m_builtInUsed; }
    // Fills the first-start line (done once the dialog is up).
    void showFirstStartHint();

public slots:
    void btnLoginClick();
    void btnExitClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void numberChanged(const QString &number);

    LoginController m_controller;
    bool m_filled = false;
    bool m_builtInUsed = false;
};

// Asks for the first employee and operator of a studio that has none.
class TFrmFirstOperator : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmFirstOperator(QWidget *parent = nullptr);

    QLineEdit *edtNumber = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtPassword = nullptr;
    QLineEdit *edtConfirm = nullptr;

public slots:
    void btnOkClick();
};
