// Login, first-run operator, password hashing and the password change, on
// every database engine; the login dialog driven offscreen.
#include "Database.h"
#include "LoginController.h"
#include "PasswordHash.h"
#include "RecordingUiServices.h"
#include "Session.h"
#include "SettingsPages.h"
#include "TestDb.h"
#include "TfrmLogin.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Each data function below adds one row per entry here, so every case runs once on SQLite and once
// on PostgreSQL.
const QStringList Engines = {QStringLiteral("sqlite"), QStringLiteral("postgres")};

// Seeds five operators, one for each stored-password form the login has to handle: a hashed
// password (001), a clear-text one (002) and an empty one (003). Operators 005 and 006 share one
// name but hold different hashed passwords; the password-change rows use them, since that page
// finds the operator by name.
void operators(Database &db)
{
    // The statement binds named placeholders and is reused for all five rows, so the test values
    // never become part of the SQL text.
    const QString sql = "insert into T_Operator (Oper_ID,Oper_Name,Oper_Pwd) values (:i,:n,:p)";
    db.exec(sql, {{"i", "001"}, {"n", "周经理"}, {"p", PasswordHash::hash("1234")}});
    db.exec(sql, {{"i", "002"}, {"n", "林小雨"}, {"p", "Abc1"}}); // left in clear text by an older release
    db.exec(sql, {{"i", "003"}, {"n", "陈晓峰"}, {"p", ""}});     // just made an operator
    db.exec(sql, {{"i", "005"}, {"n", "王芳"}, {"p", PasswordHash::hash("a")}});
    db.exec(sql, {{"i", "006"}, {"n", "王芳"}, {"p", PasswordHash::hash("b")}});
}

// Reads the raw Oper_Pwd column without going through the login code, so a test can see whether
// the stored value is a hash, clear text or empty.
QString storedPassword(Database &db, const QString &id)
{
    return db.value("select Oper_Pwd from T_Operator where Oper_ID=:i", {{"i", id}}).toString();
}

} // namespace

class LoginTest : public QObject
{
    Q_OBJECT

private slots:
    // The session is shared by the whole process, so it is cleared before every test function;
    // otherwise a login from one row could satisfy the session checks of the next.
    void init() { Session::current().reset(); }

    // Each row gives the three input boxes, the expected Outcome and, for a refusal, the one
    // message the UI must show. An empty message column marks a successful login that shows
    // nothing at all.
    void loginRules_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("message");
        using O = LoginController::Outcome;
        for (const QString &e : Engines) {
            // The defaults let success rows leave out kind, caption and message. The tag is
            // prefixed with the engine, so a failing row is reported as, for example, "postgres
            // wrong password".
            auto row = [&](const char *tag, const QString &n, const QString &name, const QString &p, O o,
                           const QString &kind = {}, const QString &caption = {}, const QString &msg = {}) {
                QTest::addRow("%s %s", qPrintable(e), tag) << e << n << name << p << int(o) << kind << caption << msg;
            };
            // The three refusal texts: number or name missing, number not on file, and wrong
            // password.
            const QString missing = "请输入用户姓名。", unknown = "用户编号不存在，请重新输入。", wrong = "密码错误，请重新输入！";
            row("hashed password", "001", "周经理", "1234", O::LoggedIn);
            // The typed name is not checked against the stored one. Operator 001 logs in under a
            // different name, and loginRules then finds that typed name in the session.
            row("edited name logs in under it", "001", "周总", "1234", O::LoggedIn);
            // Empty or whitespace-only input in the number or name box gives the missing-input
            // message and sends the focus back to the number box.
            row("empty number", "", "周经理", "1234", O::FocusNumber, "information", "提示", missing);
            row("blank number", "   ", "周经理", "1234", O::FocusNumber, "information", "提示", missing);
            row("blank name", "001", " ", "1234", O::FocusNumber, "information", "提示", missing);
            row("unknown number", "009", "周经理", "1234", O::FocusNumber, "information", "提示", unknown);
            // The blank check trims, but the lookup does not: "001 " is looked up exactly as typed
            // and reported as an unknown number, not as operator 001.
            row("trailing space is looked up as typed", "001 ", "周经理", "1234", O::FocusNumber, "information", "提示", unknown);
            row("wrong password", "001", "周经理", "12345", O::FocusPassword, "error", "错误", wrong);
            // An empty box passes only against an empty stored value (see operator 003). Against a
            // real password it is simply a wrong password.
            row("empty box against a password", "001", "周经理", "", O::FocusPassword, "error", "错误", wrong);
            // A clear-text stored password is compared exactly: changing the letter case here, or
            // adding a trailing space in the next row, is refused, while the exact text two rows
            // down logs in.
            row("letter case counts", "002", "林小雨", "abc1", O::FocusPassword, "error", "错误", wrong);
            row("spaces count", "002", "林小雨", "Abc1 ", O::FocusPassword, "error", "错误", wrong);
            row("clear-text password", "002", "林小雨", "Abc1", O::LoggedIn);
            row("new operator, empty box", "003", "陈晓峰", "", O::LoggedIn);
            // An operator whose stored password is empty cannot log in with any typed password.
            row("new operator, typed password", "003", "陈晓峰", "1234", O::FocusPassword, "error", "错误", wrong);
        }
    }
    void loginRules()
    {
        QFETCH(QString, engine);
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, outcome);
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, message);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        operators(db);
        // While the recorder is alive it collects the messages the code would show; the checks
        // read them from ui.messages and ui.last().
        RecordingUiServices ui;
        // The login runs with no parent widget. The result is compared as an int because the data
        // column stores Outcome as an int.
        const auto result = LoginController().login(nullptr, number, name, password);
        QCOMPARE(int(result), outcome);
        // On success: no message, and the session holds exactly the typed number and name. On
        // refusal: one message, and the session stays empty.
        if (message.isEmpty()) {
            QVERIFY(ui.messages.isEmpty());
            QCOMPARE(Session::current().operatorId, number);
            QCOMPARE(Session::current().operatorName, name);
        } else {
            QCOMPARE(ui.messages.size(), 1);
            QCOMPARE(ui.last().kind, kind);
            QCOMPARE(ui.last().caption, caption);
            QCOMPARE(ui.last().text, message);
            QCOMPARE(Session::current().operatorId, QString());
            QCOMPARE(Session::current().operatorName, QString());
        }
        // Checked after every row, refused or not.
        QCOMPARE(db.value("select count(*) from T_Log").toInt(), 0); // logging in writes no log entry
    }

    // addEngineRows supplies only the engine column, for tests that need no other data.
    void clearTextPasswordIsHashedAtLogin_data() { TestDb::addEngineRows(); }
    void clearTextPasswordIsHashedAtLogin()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        operators(db);
        RecordingUiServices ui;
        LoginController login;
        // The first login with operator 002's clear-text password succeeds and replaces the stored
        // value with a hash.
        QCOMPARE(login.login(nullptr, "002", "林小雨", "Abc1"), LoginController::Outcome::LoggedIn);
        const QString stored = storedPassword(db, "002");
        QVERIFY(PasswordHash::isHash(stored));
        // The hash must not carry the clear text inside it.
        QVERIFY(!stored.contains("Abc1"));
        QCOMPARE(login.login(nullptr, "002", "林小雨", "Abc1"), LoginController::Outcome::LoggedIn);
        // A second login against the already hashed value must leave it unchanged, so the upgrade
        // happens only while the stored value is still clear text.
        QCOMPARE(storedPassword(db, "002"), stored); // hashed once
        // Once hashed, the password still rejects a different letter case.
        QCOMPARE(login.login(nullptr, "002", "林小雨", "abc1"), LoginController::Outcome::FocusPassword);
        // A wrong clear-text attempt changes nothing; an empty stored value stays empty.
        QCOMPARE(login.login(nullptr, "003", "陈晓峰", ""), LoginController::Outcome::LoggedIn);
        // An empty stored password is not hashed on login; it stays empty, so the operator keeps
        // logging in with an empty box.
        QCOMPARE(storedPassword(db, "003"), QString());
    }

    void numberBoxFillsName_data() { TestDb::addEngineRows(); }
    void numberBoxFillsName()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        operators(db);
        LoginController login;
        // All five seeded numbers are offered, including operator 003 with its empty password.
        QCOMPARE(login.operatorNumbers().size(), 5);
        QVERIFY(login.operatorNumbers().contains("003"));
        QCOMPARE(login.nameForNumber("001"), std::optional<QString>("周经理"));
        // Name lookup needs the full, exact number. A prefix, blanks and a quote-laden string that
        // would match every row if spliced into SQL all return nullopt.
        QCOMPARE(login.nameForNumber("00"), std::nullopt);
        QCOMPARE(login.nameForNumber("  "), std::nullopt);
        QCOMPARE(login.nameForNumber("1' or '1'='1"), std::nullopt);
    }

    // The dialog itself: typing a number fills the name, one more character
    // leaves it, and the login then reports the unknown number; Enter moves on.
    void dialogEdgeCases_data() { TestDb::addEngineRows(); }
    void dialogEdgeCases()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        operators(db);
        RecordingUiServices ui;
        TfrmLogin dialog;
        // The number combo is filled with the five operator numbers as soon as the dialog is
        // constructed.
        QCOMPARE(dialog.cmbUserID->count(), 5);
        QCOMPARE(dialog.btnLogin->text(), QStringLiteral("登 陆"));
        QCOMPARE(dialog.btnExit->text(), QStringLiteral("取 消"));
        QCOMPARE(dialog.edtUserPswd->echoMode(), QLineEdit::Password);
        dialog.show();
        // Waiting until the window is exposed and then activating it is what lets the simulated
        // key clicks reach the widgets offscreen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();

        // Typing 001 one key at a time ends on a known number, so the name box fills with that
        // operator's name.
        QTest::keyClicks(dialog.cmbUserID->lineEdit(), "001");
        QCOMPARE(dialog.edtUserName->text(), QStringLiteral("周经理"));
        // One more key makes "0011", which matches no operator. The name box keeps the old name
        // instead of being cleared.
        QTest::keyClicks(dialog.cmbUserID->lineEdit(), "1");
        QCOMPARE(dialog.edtUserName->text(), QStringLiteral("周经理"));
        dialog.edtUserPswd->setText("1234");
        // Calls the handler directly. The unknown number is refused even though a name is still
        // shown, and the dialog stays open with a Rejected result.
        dialog.btnLoginClick();
        QCOMPARE(ui.lastText(), QStringLiteral("用户编号不存在，请重新输入。"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        // Setting the edit text fills the name just as typing does.
        dialog.cmbUserID->setEditText("002");
        QCOMPARE(dialog.edtUserName->text(), QStringLiteral("林小雨"));
        dialog.edtUserPswd->setText("wrong");
        dialog.btnLoginClick();
        QCOMPARE(ui.last().caption, QStringLiteral("错误"));
        QCOMPARE(ui.lastText(), QStringLiteral("密码错误，请重新输入！"));

        // Enter moves the focus: number -> name -> password.
        dialog.cmbUserID->setFocus();
        QTRY_VERIFY(dialog.cmbUserID->hasFocus());
        // The Return key is sent to whichever widget holds the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(dialog.edtUserName->hasFocus());
        QTest::keyClick(dialog.edtUserName, Qt::Key_Return);
        QTRY_VERIFY(dialog.edtUserPswd->hasFocus());
        QVERIFY(dialog.isVisible()); // Enter never logs in on its own

        // The name box is free text: operator 002 logs in under the edited name, and the session
        // stores that name.
        dialog.edtUserName->setText("小雨");
        dialog.edtUserPswd->setText("Abc1");
        // This time a real mouse click accepts the dialog.
        QTest::mouseClick(dialog.btnLogin, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(Session::current().operatorId, QStringLiteral("002"));
        QCOMPARE(Session::current().operatorName, QStringLiteral("小雨"));
    }

    // Where the focus goes after each refusal of "登 陆".
    void dialogFocusAfterRefusal_data()
    {
        // SQLite only. Each row causes one refusal and names the widget that must hold the focus
        // afterwards.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("focus");
        QTest::newRow("empty name") << "001" << "" << "1234" << "cmbUserID";
        // "0011" is not on file, so, like the empty name, it sends the focus back to the number
        // box.
        QTest::newRow("unknown number") << "0011" << "周经理" << "1234" << "cmbUserID";
        QTest::newRow("wrong password") << "001" << "周经理" << "4321" << "edtUserPswd";
    }
    void dialogFocusAfterRefusal()
    {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, focus);
        Database &db = TestDb::openFresh("sqlite");
        operators(db);
        RecordingUiServices ui;
        TfrmLogin dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        dialog.cmbUserID->setEditText(number);
        dialog.edtUserName->setText(name);
        dialog.edtUserPswd->setText(password);
        // The focus is put on the button first, so the check proves the dialog moved it rather
        // than finding it already in place.
        dialog.btnLogin->setFocus();
        QTest::mouseClick(dialog.btnLogin, Qt::LeftButton);
        QCOMPARE(ui.messages.size(), 1);
        QVERIFY(dialog.isVisible());
        // The static_cast gives both branches of the conditional the same QWidget pointer type.
        QWidget *expected = focus == "cmbUserID" ? static_cast<QWidget *>(dialog.cmbUserID) : dialog.edtUserPswd;
        // Retried, because the focus may move only after further events are processed.
        QTRY_VERIFY(expected->hasFocus());
    }

    // The product name stands over a picture, whatever interface style is on.
    void headingOverAPicture()
    {
        TestDb::openFresh("sqlite");
        // The application style sheet is saved here and restored after the grab, so later tests
        // see the usual style.
        const QString oldSheet = qApp->styleSheet();
        // Forces one flat background and text color onto every widget; the heading must still not
        // show that flat color.
        qApp->setStyleSheet("QWidget { background-color: #fbe9ee; color: #7a1f3d; }");
        TfrmLogin dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.heading);
        QCOMPARE(dialog.heading->text(), Session::productName());
        // The heading is grabbed while the forced style is still active, so the image shows how it
        // looks under that style.
        const QImage picture = dialog.heading->grab().toImage();
        qApp->setStyleSheet(oldSheet);
        QVERIFY(picture.height() >= 60);
        const QColor plain("#fbe9ee");
        // Pixels one step in from two opposite corners. Both differ from the flat style color and
        // from each other, so the heading cannot be a single solid fill.
        const QColor corner = picture.pixelColor(1, 1);
        const QColor farCorner = picture.pixelColor(picture.width() - 2, picture.height() - 2);
        QVERIFY(corner != plain);
        QVERIFY(farCorner != plain);
        QVERIFY(corner != farCorner); // a picture, not a flat panel
    }

    void cancelRejects()
    {
        TestDb::openFresh("sqlite");
        TfrmLogin dialog;
        dialog.show();
        // Cancel rejects the dialog and logs nobody in.
        QTest::mouseClick(dialog.btnExit, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(Session::current().operatorId, QString());
    }

    // A new studio's login dialog says who logs in first and with what
    // password; the built-in one is public and named, no other password is.
    void firstStartHint_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("studio");
        QTest::addColumn<QString>("hint");
        // The hint always opens by naming operator 001; the demo studio and the empty-password
        // studio each add their own ending.
        const QString who = QStringLiteral("新影楼首次登录：第一位操作员为 工号 001（周经理）");
        for (const QString &e : Engines) {
            QTest::newRow(qPrintable(e + " demo")) << e << "demo"
                << who + QStringLiteral("，初始密码为演示密码 1234（见启动演示时的说明）。首次登录后须修改密码。");
            QTest::newRow(qPrintable(e + " empty password")) << e << "empty"
                << who + QStringLiteral("，密码为空（密码框不填）。登录后请设置自己的密码。");
            // A studio whose only operator has a password of their own, and a studio with no
            // operator at all, both show no hint.
            QTest::newRow(qPrintable(e + " own password")) << e << "own" << QString();
            QTest::newRow(qPrintable(e + " no operator")) << e << "none" << QString();
        }
    }
    void firstStartHint()
    {
        QFETCH(QString, engine);
        QFETCH(QString, studio);
        QFETCH(QString, hint);
        LUMENTA_REQUIRE_ENGINE(engine);
        // The demo row uses the demo database. The other rows start empty and insert operator 001
        // with an empty password or a private hashed one; the "none" row inserts nothing.
        Database &db = studio == "demo" ? TestDb::openDemo(engine) : TestDb::openFresh(engine);
        const QString sql = "insert into T_Operator (Oper_ID,Oper_Name,Oper_Pwd) values ('001','周经理',:p)";
        if (studio == "empty")
            db.exec(sql, {{"p", ""}});
        else if (studio == "own")
            db.exec(sql, {{"p", PasswordHash::hash("Rose2026")}});
        RecordingUiServices ui;
        // The controller's hint and the dialog's label must agree; an empty hint keeps the label
        // hidden.
        QCOMPARE(LoginController().firstStartHint(), hint);
        TfrmLogin dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (hint.isEmpty()) {
            // A short wait gives any delayed show a chance to happen before the test checks that
            // the label stayed hidden.
            QTest::qWait(20);
            QVERIFY(dialog.lblFirstStart->isHidden());
        } else {
            // Retried, since the label may be shown only after the dialog has appeared.
            QTRY_VERIFY(dialog.lblFirstStart->isVisible());
            QCOMPARE(dialog.lblFirstStart->text(), hint);
            // Nothing clipped: the dialog grew to the line.
            QVERIFY(dialog.lblFirstStart->geometry().bottom() < dialog.btnLogin->geometry().top());
        }
        // The hint lives only in the dialog; no pop-up message is shown for it.
        QVERIFY(ui.messages.isEmpty());
    }

    // The first login with the built-in password: the operator must choose a
    // password of their own (no 以后再说; the built-in one and an empty one
    // are refused); the next login needs the new one.
    void builtInPasswordMustBeChanged_data() { TestDb::addEngineRows(); }
    void builtInPasswordMustBeChanged()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        // In the demo database operator 002 holds the built-in password.
        Database &db = TestDb::openDemo(engine);
        RecordingUiServices ui;
        TfrmLogin dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.cmbUserID->setEditText("002");
        // BuiltIn is a Latin-1 byte string, so it is converted to a QString before it is typed
        // into the box.
        dialog.edtUserPswd->setText(QString::fromLatin1(PasswordHash::BuiltIn));
        QTest::mouseClick(dialog.btnLogin, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The login itself is accepted; the dialog only flags that the password must be changed.
        QVERIFY(dialog.mustChangePassword());

        TFrmChoosePassword choose(TFrmChoosePassword::Reason::BuiltInPassword);
        // A dialog opened for this reason has no btnLater child, so the change cannot be put off.
        QVERIFY(!choose.findChild<QPushButton *>("btnLater"));
        // The old-password box comes filled with the built-in password, so the operator does not
        // have to type it.
        QCOMPARE(choose.page()->edtOld->text(), QString::fromLatin1(PasswordHash::BuiltIn));
        // The built-in password and the empty string are both refused with the same message, and
        // the dialog stays open each time.
        for (const QString &refused : {QString::fromLatin1(PasswordHash::BuiltIn), QString()}) {
            choose.page()->edtNew->setText(refused);
            choose.page()->edtConfirm->setText(refused);
            choose.page()->btnOk->click();
            QCOMPARE(ui.lastText(), QStringLiteral("新口令不能为空，也不能是初始密码，请重新输入！"));
            QCOMPARE(choose.result(), int(QDialog::Rejected));
        }
        // After both refusals the stored value still matches the built-in password, so a refused
        // attempt writes nothing.
        QVERIFY(PasswordHash::matches(QString::fromLatin1(PasswordHash::BuiltIn), storedPassword(db, "002")));
        choose.page()->edtNew->setText("Rose2026");
        choose.page()->edtConfirm->setText("Rose2026");
        // A password of the operator's own is accepted, reported as a successful change, and
        // stored as a hash that matches it.
        choose.page()->btnOk->click();
        QCOMPARE(ui.lastText(), QStringLiteral("修改口令成功!"));
        QCOMPARE(choose.result(), int(QDialog::Accepted));
        QVERIFY(PasswordHash::matches("Rose2026", storedPassword(db, "002")));

        // Any other password is the operator's own: no change asked for.
        Session::current().reset();
        TfrmLogin again;
        again.cmbUserID->setEditText("002");
        again.edtUserPswd->setText("Rose2026");
        // The handler is called on a dialog that was never shown.
        again.btnLoginClick();
        QCOMPARE(again.result(), int(QDialog::Accepted));
        QVERIFY(!again.mustChangePassword());
    }

    void firstOperator_data() { TestDb::addEngineRows(); }
    void firstOperator()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        // Each validation failure returns its message instead of an empty string. The table checks
        // after these calls show that a failed attempt writes nothing to either table.
        QCOMPARE(FirstOperator::create("", "赵店长", "pw", "pw"), QStringLiteral("请输入员工编号和姓名。"));
        QCOMPARE(FirstOperator::create("100", " ", "pw", "pw"), QStringLiteral("请输入员工编号和姓名。"));
        // The two password boxes are compared exactly, letter case included.
        QCOMPARE(FirstOperator::create("100", "赵店长", "pw", "pW"), QStringLiteral("两次输入的密码不一致，请重新输入。"));
        QCOMPARE(db.value("select count(*) from T_Operator").toInt(), 0);
        QCOMPARE(db.value("select count(*) from T_Employee").toInt(), 0);

        // An empty string means success. The number " 100 " is stored as 100, so here, unlike at
        // login, it is trimmed.
        QCOMPARE(FirstOperator::create(" 100 ", "赵店长", "Secret9", "Secret9"), QString());
        const auto emp = db.first("select Empe_Name,Empe_IsOperator from T_Employee where Empe_ID='100'");
        QVERIFY(emp);
        QCOMPARE(emp->value(0).toString(), QStringLiteral("赵店长"));
        // The new employee row is flagged as an operator.
        QVERIFY(emp->value(1).toBool());
        const QString stored = storedPassword(db, "100");
        QVERIFY(PasswordHash::isHash(stored));
        RecordingUiServices ui;
        // The new operator can log in with the chosen password right away.
        QCOMPARE(LoginController().login(nullptr, "100", "赵店长", "Secret9"), LoginController::Outcome::LoggedIn);

        // An employee already on file becomes the operator, not a second row.
        Database &db2 = TestDb::openFresh(engine);
        // openFresh gives a new, empty database; employee 7 is inserted as an employee who is not
        // yet an operator.
        db2.exec("insert into T_Employee (Empe_ID,Empe_Name,Empe_IsOperator) values ('7','钱会计',false)");
        // An empty password pair is accepted for a first operator.
        QCOMPARE(FirstOperator::create("7", "钱会计", "", ""), QString());
        // Still a single employee row, now flagged as an operator.
        QCOMPARE(db2.value("select count(*) from T_Employee").toInt(), 1);
        QVERIFY(db2.value("select Empe_IsOperator from T_Employee").toBool());
        QCOMPARE(LoginController().login(nullptr, "7", "钱会计", ""), LoginController::Outcome::LoggedIn);
    }

    // Each row names the operator whose password must change (changedId), or leaves it empty when
    // the change is refused.
    void passwordChange_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("oldPwd");
        QTest::addColumn<QString>("newPwd");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("changedId");
        for (const QString &e : Engines) {
            auto row = [&](const char *tag, const QString &n, const QString &o, const QString &nw, const QString &c,
                           const QString &m, const QString &id) {
                QTest::addRow("%s %s", qPrintable(e), tag) << e << n << o << nw << c << m << id;
            };
            row("changed", "周经理", "1234", "5678", "5678", "修改口令成功!", "001");
            // An empty new password is accepted and stored as empty, as the per-row check below
            // confirms.
            row("empty new password", "周经理", "1234", "", "", "修改口令成功!", "001");
            // A clear-text old password is accepted as the old password.
            row("clear-text old password", "林小雨", "Abc1", "Xyz2", "Xyz2", "修改口令成功!", "002");
            row("wrong old password", "周经理", "123", "5678", "5678", "请检查你的口令是否正确!", "");
            // The page finds the operator by the session's name, so an edited name finds nobody
            // and the change is refused.
            row("edited name not found", "周总", "1234", "5678", "5678", "请检查你的口令是否正确!", "");
            // A quote in the name is treated as a name that is not found; it does not cause an SQL
            // error.
            row("quote in name", "周'经理", "1234", "5678", "5678", "请检查你的口令是否正确!", "");
            row("confirmation differs", "周经理", "1234", "5678", "5679", "请检查你的新口令是否正确!", "");
            // With two operators sharing a name, only the first row (005) is considered: its
            // password changes the stored value, while 006's password is refused.
            row("shared name: the first row", "王芳", "a", "c", "c", "修改口令成功!", "005");
            row("shared name: not the second row", "王芳", "b", "c", "c", "请检查你的口令是否正确!", "");
        }
    }
    void passwordChange()
    {
        QFETCH(QString, engine);
        QFETCH(QString, name);
        QFETCH(QString, oldPwd);
        QFETCH(QString, newPwd);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        QFETCH(QString, changedId);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        operators(db);
        // Records every stored password first, so the loop below can prove that only the target
        // row changed.
        QMap<QString, QString> before;
        for (const QString &id : {"001", "002", "003", "005", "006"})
            before[id] = storedPassword(db, id);

        RecordingUiServices ui;
        // Only the name goes into the session; the page looks the operator up by that name.
        Session::current().operatorName = name;
        TF_changePWD page;
        page.edtOld->setText(oldPwd);
        page.edtNew->setText(newPwd);
        page.edtConfirm->setText(confirm);
        QTest::mouseClick(page.btnOk, Qt::LeftButton);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.lastText(), message);
        // The caption tells success from refusal: one caption when a row changed, another when
        // none did.
        QCOMPARE(ui.last().caption, changedId.isEmpty() ? QStringLiteral("错误") : QStringLiteral("提示"));
        QCOMPARE(page.edtOld->text(), oldPwd); // the boxes keep their texts

        for (const QString &id : before.keys()) {
            const QString now = storedPassword(db, id);
            if (id != changedId) {
                QCOMPARE(now, before[id]);
                continue;
            }
            // The changed value matches the new password: it is stored empty when the new password
            // is empty, and as a hash otherwise.
            QVERIFY(PasswordHash::matches(newPwd, now));
            QVERIFY(newPwd.isEmpty() ? now.isEmpty() : PasswordHash::isHash(now));
            // Clears the recorded messages before the follow-up login, which must then succeed
            // with the new password.
            ui.clear();
            QCOMPARE(LoginController().login(nullptr, id, name, newPwd), LoginController::Outcome::LoggedIn);
        }
    }

    // A server that logs every statement (log_statement=all) keeps no
    // password hash and no clear-text password from the password change or
    // from the login that upgrades a clear-text password: the rows are found
    // by their number. A read that fails is logged with $1, not its values.
    void secretsStayOutOfTheServerLog()
    {
        LUMENTA_REQUIRE_ENGINE(QStringLiteral("postgres"));
        Database &db = TestDb::openFresh("postgres");
        operators(db);
        // The test server's log lies beside its data folder (scripts/pg-test-server.sh).
        QFile log(QFileInfo(db.value("SHOW data_directory").toString()).absolutePath() + "/server.log");
        if (!log.open(QIODevice::ReadOnly))
            QSKIP("the test server's log cannot be read here");
        // Starts reading at the current end of the log, so only what this test causes is examined.
        log.seek(log.size());
        // Operator 001's hash before the change; it must never show up in the log.
        const QString oldHash = storedPassword(db, "001");
        // Turns statement logging on for this connection only.
        db.exec("SET log_statement = 'all'");

        RecordingUiServices ui;
        // The password change and the login that upgrades operator 002's clear-text password both
        // run while every statement is logged.
        QVERIFY(PasswordChange::change(nullptr, "周经理", "1234", "5678", "5678"));
        QCOMPARE(LoginController().login(nullptr, "002", "林小雨", "Abc1"), LoginController::Outcome::LoggedIn);
        QVERIFY(PasswordHash::isHash(storedPassword(db, "002")));
        // Logging is turned off before the failing read, but the server still logs the error and
        // the statement that caused it.
        db.exec("SET log_statement = 'none'");
        // The division by zero makes the server reject the statement, which surfaces as DbError;
        // the bound number must not appear in the error entry.
        QVERIFY_THROWS_EXCEPTION(DbError, db.value("select Oper_Name from T_Operator where Oper_ID=:id and 1/0=1", {{"id", "K-4711-SECRET"}}));

        QTest::qWait(200); // the server writes its log as it goes
        const QString written = QString::fromUtf8(log.readAll());
        // The update must appear with $1 and $2 placeholders, which shows the values were sent
        // separately from the statement text.
        QVERIFY2(written.contains("update T_Operator set Oper_Pwd=$1 where Oper_ID=$2", Qt::CaseInsensitive), qPrintable(written));
        QVERIFY2(!written.contains(oldHash), "the old hash is in the server's log");
        QVERIFY2(!written.contains("Abc1"), "a clear-text password is in the server's log");
        // Confirms the failed read did reach the log, so the missing value next proves something.
        QVERIFY2(written.contains("division by zero"), qPrintable(written));
        QVERIFY2(!written.contains("K-4711-SECRET"), "a failing read's value is in the server's log");
    }
};

QTEST_MAIN(LoginTest)
#include "tst_login.moc"
