#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// The rules and statements of the login dialog. Messages go through
// UiServices; the dialog only moves the focus where the outcome says.
class LoginController
{
public:
    enum class Outcome { LoggedIn, FocusNumber, FocusPassword };

    // Every Oper_ID, in the order the database returns them.
    QStringList operatorNumbers() const;
    bool numberExists(const QString &number) const;
    // The name to put into the name box when the number box changes: the
    // operator's name when the number exists; nothing (leave the box as it
    // is) when it is blank after trimming or unknown.
    std::optional<QString> nameForNumber(const QString &number) const;

    // The required-field check: number and name must not be blank. Shows
    // "请输入用户姓名。" and returns false otherwise.
    bool checkRequired(QWidget *parent, const QString &number, const QString &name) const;

    // "登 陆": on success sets the session's operator (number and name exactly
    // as typed) and, when the stored password was clear text, replaces it by
    // its hash. The number is looked up as typed, spaces included; passwords
    // are compared exactly.
    Outcome login(QWidget *parent, const QString &number, const QString &name, const QString &password) const;

    // True when the operator logs in without a password (new operators do):
    // the program then asks for one.
    bool hasEmptyPassword(const QString &number) const;

    // On a new studio, whose first operator (the lowest number) still has
    // no password or the built-in one, the line the login dialog shows
    // under its boxes: who the first operator is and what the password is.
    // Empty once that operator chose a password. The built-in password is
    // named (it is public, printed by the demo script); no other is.
    QString firstStartHint() const;
};

// First run: with no operator at all, the studio names its first employee and
// operator instead of being locked out. There is no built-in account.
namespace FirstOperator {
// Empty on success; otherwise the message to show. Creates (or marks) the
// employee as an operator and the operator row with the hashed password.
QString create(const QString &number, const QString &name, const QString &password, const QString &confirmation);
} // namespace FirstOperator

// The password change of the settings window, for the logged-in operator's name.
namespace PasswordChange {
bool change(QWidget *parent, const QString &operatorName, const QString &oldPassword, const QString &newPassword,
            const QString &confirmation);
} // namespace PasswordChange
