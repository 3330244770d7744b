// A desk in its own process for the backup tests.
//   backup_desk LOCATION write   takes orders with their payments until killed:
//                                each order and its receipt in one transaction
//   backup_desk LOCATION hold    keeps the database open (after one read) until killed
//   backup_desk LOCATION lock ID locks the order ID in a transaction, prints "locked"
//                                and waits (the tests stop it there, as a desk that froze)
// It prints "ready" once the database is open.
#include "Database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <QThread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    Database &db = Database::open(DbSettings::fromLocation(args.at(1)));
    db.value(QStringLiteral("select count(*) from T_Order"));
    QTextStream out(stdout);
    out << "ready\n";
    out.flush();
    if (args.at(2) == QLatin1String("lock") && args.size() > 3) {
        Database::Transaction t(db);
        db.lockRows(QStringLiteral("T_Order"), QStringLiteral("Oder_ID"), QStringLiteral("Oder_ID=:id"), {{"id", args.at(3)}});
        out << "locked\n";
        out.flush();
        for (;;)
            QThread::sleep(1);
    }
    if (args.at(2) == QLatin1String("hold")) {
        for (;;)
            QThread::sleep(1);
    }
    const QString run = QString::number(QCoreApplication::applicationPid());
    for (int n = 1;; ++n) {
        const QString id = QStringLiteral("BK%1-%2").arg(run).arg(n);
        const double amount = (n % 97) * 10 + 0.5;
        const QDateTime now = QDateTime::currentDateTime();
        try {
            db.transaction([&] {
                db.exec(QStringLiteral("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Oder_MoneyFact,Oder_RegDate) values (:id,'BK','备份测试',:m,:d)"),
                        {{"id", id}, {"m", amount}, {"d", now}});
                db.exec(QStringLiteral("insert into T_ChargeTotal (Chtl_Log,Cstm_ID,Oder_ID,Chtl_Item,Chtl_MoneyFact,Chtl_Date,Chtl_Sign) "
                                       "values (:log,'BK',:id,'现金支付',:m,:d,0)"),
                        {{"log", id}, {"id", id}, {"m", amount}, {"d", now}});
            });
        } catch (const DbError &) {
            QThread::msleep(5); // busy: try the next one
        }
    }
}
