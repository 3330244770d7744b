/*
 * Implements the login checks, the first-operator setup and the password change against T_Operator
 * and T_Employee on con1, showing messages through UiServices. login runs checkRequired, then
 * numberExists, then PasswordHash::matches against the stored value. It upgrades a matching
 * clear-text password to a hash and then fills Session::current. Writes that depend on a row read
 * just before run inside lockedTransaction, with rowLock so that on Postgres the read row stays
 * locked. Password values are written only as a hash or as an empty value.
 */
#include "LoginController.h"

#include "Database.h"
#include "PasswordHash.h"
#include "Session.h"
#include "UiServices.h"

QStringList LoginController::operatorNumbers() const
{
    const QString column = QStringLiteral("Oper_ID"), table = QStringLiteral("T_Operator");
    QStringList out;
    // No ORDER BY, so the order is whatever the database returns.
    QSqlQuery q = Database::con1().query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

bool LoginController::numberExists(const QString &number) const
{
    const QString column = QStringLiteral("Oper_ID"), table = QStringLiteral("T_Operator");
    // The number is bound as typed, so surrounding spaces must match the stored Oper_ID; only the
    // presence of a row is tested.
    return Database::con1()
        .first(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") + column
                   + QStringLiteral(" =:sValue"),
               {{"sValue", number}})
        .has_value();
}

std::optional<QString> LoginController::nameForNumber(const QString &number) const
{
    // Returning nullopt for blank or unknown input lets the caller leave the name box untouched;
    // an unknown number costs one query, a known one two.
    if (number.trimmed().isEmpty() || !numberExists(number))
        return std::nullopt;
    return Database::con1().value(QStringLiteral("SELECT Oper_Name FROM T_Operator WHERE Oper_ID=:operID"), {{"operID", number}}).toString();
}

bool LoginController::checkRequired(QWidget *parent, const QString &number, const QString &name) const
{
    if (!number.trimmed().isEmpty() && !name.trimmed().isEmpty())
        return true;
    UiServices::instance().information(parent, QStringLiteral("请输入用户姓名。"), QStringLiteral("提示"));
    return false;
}

namespace {

// Locks the rows a read of the operators finds until the transaction ends (on
// SQLite the transaction already holds the database's write lock).
QString rowLock(const Database &db)
{
    return db.engine() == DbSettings::Engine::Postgres ? QStringLiteral(" FOR UPDATE") : QString();
}

} // namespace

LoginController::Outcome LoginController::login(QWidget *parent, const QString &number, const QString &name,
                                                const QString &password) const
{
    // A blank number and an unknown number both send the focus back to the number box.
    if (!checkRequired(parent, number, name))
        return Outcome::FocusNumber;
    if (!numberExists(number)) {
        UiServices::instance().information(parent, QStringLiteral("用户编号不存在，请重新输入。"), QStringLiteral("提示"));
        return Outcome::FocusNumber;
    }
    Database &db = Database::con1();
    const QString stored = db.value(QStringLiteral("SELECT Oper_pwd FROM T_Operator WHERE Oper_ID=:operatorID"),
                                    {{"operatorID", number}}).toString();
    // A wrong password moves the focus to the password box; the number stays as typed.
    if (!PasswordHash::matches(password, stored)) {
        UiServices::instance().error(parent, QStringLiteral("密码错误，请重新输入！"), QStringLiteral("错误"));
        return Outcome::FocusPassword;
    }
    // An empty stored password is left empty rather than hashed, so hasEmptyPassword still reports
    // it and the program asks for one.
    if (!stored.isEmpty() && !PasswordHash::isHash(stored)) {
        // A password an older release kept in clear text: it was right, so
        // keep it from now on as a salted hash. The account is read again
        // under the operators' lock and written by its number alone: the old
        // password never travels in a statement (a server logging every
        // statement would keep it).
        try {
            db.lockedTransaction(QStringLiteral("T_Operator"), [&] {
                // The value is read again under the lock and written only when it still equals the
                // value just checked, so a password another desk set in between is kept.
                const QString now = db.value(QStringLiteral("SELECT Oper_Pwd FROM T_Operator WHERE Oper_ID=:id") + rowLock(db),
                                             {{"id", number}})
                                        .toString();
                if (now == stored)
                    db.exec(QStringLiteral("update T_Operator set Oper_Pwd=:p where Oper_ID=:id"),
                            {{"p", PasswordHash::hash(password)}, {"id", number}});
            });
        } catch (const DbError &) {
            // The login stands; the value is upgraded at a later login.
        }
    }
    // The typed name goes into the session as it is; it was only required to be non-blank, not
    // compared with Oper_Name.
    Session &s = Session::current();
    s.operatorId = number;
    s.operatorName = name;
    return Outcome::LoggedIn;
}

bool LoginController::hasEmptyPassword(const QString &number) const
{
    const auto row = Database::con1().first(QStringLiteral("SELECT Oper_Pwd FROM T_Operator WHERE Oper_ID=:id"), {{"id", number}});
    // No row gives false, so an unknown number never counts as having an empty password.
    return row && row->value(0).toString().isEmpty();
}

QString LoginController::firstStartHint() const
{
    // Only the first row in Oper_ID order is examined; an empty table gives an empty hint.
    const auto row = Database::con1().first(
        QStringLiteral("SELECT Oper_ID,Oper_Name,Oper_Pwd FROM T_Operator ORDER BY Oper_ID"));
    if (!row)
        return {};
    const QString number = row->value(0).toString(), name = row->value(1).toString();
    const QString stored = row->value(2).toString();
    const QString who = QStringLiteral("新影楼首次登录：第一位操作员为 工号 %1（%2）").arg(number, name);
    if (stored.isEmpty())
        return who + QStringLiteral("，密码为空（密码框不填）。登录后请设置自己的密码。");
    // Compared through matches, so the built-in password is recognised whether it is stored hashed
    // or in clear; any other password gives no hint.
    if (PasswordHash::matches(QString::fromLatin1(PasswordHash::BuiltIn), stored))
        return who + QStringLiteral("，初始密码为演示密码 %1（见启动演示时的说明）。首次登录后须修改密码。")
                         .arg(QString::fromLatin1(PasswordHash::BuiltIn));
    return {};
}

QString FirstOperator::create(const QString &number, const QString &name, const QString &password, const QString &confirmation)
{
    // Number and name are stored trimmed; the password is not trimmed and must equal the
    // confirmation exactly.
    const QString id = number.trimmed();
    const QString n = name.trimmed();
    if (id.isEmpty() || n.isEmpty())
        return QStringLiteral("请输入员工编号和姓名。");
    if (password != confirmation)
        return QStringLiteral("两次输入的密码不一致，请重新输入。");
    Database &db = Database::con1();
    // Employee and operator rows are written in one transaction. An existing employee is only
    // flagged as operator, and its name is left unchanged.
    db.transaction([&] {
        if (db.first(QStringLiteral("SELECT Empe_ID FROM T_Employee WHERE Empe_ID=:id"), {{"id", id}}))
            db.exec(QStringLiteral("update T_Employee set Empe_IsOperator=true where Empe_ID=:id"), {{"id", id}});
        else
            db.exec(QStringLiteral("insert into T_Employee (Empe_ID,Empe_Name,Empe_IsOperator) values (:id,:n,true)"),
                    {{"id", id}, {"n", n}});
        db.exec(QStringLiteral("insert into T_Operator (Oper_ID,Oper_Name,Oper_Pwd) values (:id,:n,:p)"),
                {{"id", id}, {"n", n}, {"p", password.isEmpty() ? QString() : PasswordHash::hash(password)}});
    });
    // Database errors are not turned into a message here; an empty return only follows a completed
    // transaction.
    return {};
}

bool PasswordChange::change(QWidget *parent, const QString &operatorName, const QString &oldPassword,
                            const QString &newPassword, const QString &confirmation)
{
    Database &db = Database::con1();
    // The account is checked and changed in one transaction under the
    // operators' lock (on the server its row is locked as it is read), so no
    // other desk changes it in between, and it is written by its number
    // alone: the stored hash never travels in a statement (a server logging
    // every statement would keep it).
    enum class Result { WrongOld, WrongNew, Gone, Changed } result = Result::WrongOld;
    // result starts as WrongOld, so any early return from the lambda reports the old password as
    // wrong: an unknown name or a mismatch.
    db.lockedTransaction(QStringLiteral("T_Operator"), [&] {
        const auto row = db.first(QStringLiteral("SELECT * FROM [T_Operator] where Oper_Name =:name") + rowLock(db),
                                  {{"name", operatorName}});
        if (!row || !PasswordHash::matches(oldPassword, row->value(QStringLiteral("Oper_Pwd")).toString()))
            return;
        // The confirmation is checked only after the old password matched, so a wrong old password
        // is always reported first.
        if (newPassword != confirmation) {
            result = Result::WrongNew;
            return;
        }
        // The update also requires the name, so if the row was renamed or removed, 0 rows change
        // and the outcome is Gone rather than Changed.
        const int changed = db.exec(QStringLiteral("update T_Operator set Oper_Pwd=:p where Oper_ID=:id and Oper_Name=:name"),
                                    {{"p", newPassword.isEmpty() ? QString() : PasswordHash::hash(newPassword)},
                                     {"id", row->value(QStringLiteral("Oper_ID"))},
                                     {"name", operatorName}});
        result = changed == 1 ? Result::Changed : Result::Gone;
    });
    // Messages are shown after the transaction has ended, so no dialog waits while the operators'
    // lock is held.
    switch (result) {
    case Result::WrongOld:
        UiServices::instance().error(parent, QStringLiteral("请检查你的口令是否正确!"), QStringLiteral("错误"));
        return false;
    case Result::WrongNew:
        UiServices::instance().error(parent, QStringLiteral("请检查你的新口令是否正确!"), QStringLiteral("错误"));
        return false;
    case Result::Gone:
        UiServices::instance().error(parent, RowConflict::defaultText(RowConflict::Changed), QStringLiteral("错误"));
        return false;
    case Result::Changed:
        break;
    }
    UiServices::instance().information(parent, QStringLiteral("修改口令成功!"), QStringLiteral("提示"));
    return true;
}
