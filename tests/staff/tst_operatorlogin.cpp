// An operator made in the employee window logs in with an empty password
// box, through the real login dialog, on every engine; one whose account
// was taken away again cannot.
#include "EditWidgets.h"
#include "RecordingUiServices.h"
#include "Session.h"
#include "TFrm_ygzl.h"
#include "TestDb.h"
#include "TfrmLogin.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using Role = EditController::Role;

namespace {

void saveOperator(TFrm_ygzl &w, bool adding, const QString &number, const QString &name, const QString &isOperator)
{
    QTest::mouseClick(w.buttons()->button(adding ? Role::Add : Role::Modify), Qt::LeftButton);
    if (adding) {
        qobject_cast<QLineEdit *>(w.box("Empe_ID"))->setText(number);
        qobject_cast<QLineEdit *>(w.box("Empe_Name"))->setText(name);
        auto *dept = qobject_cast<QComboBox *>(w.box("Empe_DeptID"));
        dept->setCurrentIndex(dept->findText("门市部"));
    }
    auto *op = qobject_cast<QComboBox *>(w.box("Empe_IsOperator"));
    op->setCurrentIndex(op->findText(isOperator));
    QTest::mouseClick(w.buttons()->button(Role::Save), Qt::LeftButton);
}

// Logs in through the dialog: number picked from its list, password typed.
bool login(const QString &number, const QString &password, QString *filledName = nullptr)
{
    TfrmLogin dialog;
    dialog.show();
    if (dialog.cmbUserID->findText(number) < 0)
        return false;
    dialog.cmbUserID->setCurrentIndex(dialog.cmbUserID->findText(number));
    if (filledName)
        *filledName = dialog.edtUserName->text();
    dialog.edtUserPswd->setText(password);
    dialog.btnLoginClick();
    return dialog.result() == QDialog::Accepted;
}

} // namespace

class TestOperatorLogin : public QObject
{
    Q_OBJECT

private slots:
    void newOperatorLogsInWithEmptyPassword_data() { TestDb::addEngineRows(); }
    void newOperatorLogsInWithEmptyPassword();
    void cleanupTestCase() { Database::close(); }
};

void TestOperatorLogin::newOperatorLogsInWithEmptyPassword()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openDemo(engine);
    RecordingUiServices ui;
    Session::current().reset();
    {
        TFrm_ygzl w;
        w.show();
        saveOperator(w, true, "030", "新前台", "是");
        QCOMPARE(ui.messages.size(), 0);
    }

    QString name;
    QVERIFY(!login("030", "1234"));
    QCOMPARE(ui.lastText(), QString("密码错误，请重新输入！"));
    QVERIFY(login("030", "", &name));
    QCOMPARE(name, QString("新前台"));
    QCOMPARE(Session::current().operatorId, QString("030"));

    // Taken off the operators, the number is no longer offered.
    {
        TFrm_ygzl w;
        w.show();
        QVERIFY(w.binding()->selectWhere("Empe_ID", "030"));
        saveOperator(w, false, {}, {}, "否");
    }
    QVERIFY(!login("030", ""));
    Session::current().reset();
}

QTEST_MAIN(TestOperatorLogin)
#include "tst_operatorlogin.moc"
