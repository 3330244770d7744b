#pragma once

#include "Cashier.h"
#include "Database.h"
#include "Session.h"

#include <QTest>
#include <functional>

#include <QSqlRecord>
#include <QString>
#include <QVariant>

// Rows the money tests need, written with plain inserts: an owed row as order
// registration or other consumption leaves it, customer points, orders.
namespace MoneyFixture {

inline qint64 owe(const QString &card, const QString &order, const QString &item, double fact, double charged = 0,
                  int sign = 0, const QVariant &itemId = QVariant(QMetaType(QMetaType::Int)))
{
    return Database::con1().insert(
        QStringLiteral("insert into T_OughtChargeTotal (Cstm_ID,Cstm_Name,Oder_ID,Chtl_ItemID,Chtl_Item,Chtl_Money,Chtl_Agio,"
                       "Chtl_MoneyFact,Chtl_Charged,Chtl_Balance,Chtl_OperatorID,Chtl_OperateDate,Chtl_Sign,Chtl_saleid,Chtl_Remark) "
                       "values (:c,:n,:o,:iid,:i,:m,1,:f,:ch,:b,'e1',:d,:s,'e2',:r)"),
        {{"c", card}, {"n", QStringLiteral("张三,李四")}, {"o", order}, {"iid", itemId}, {"i", item}, {"m", fact}, {"f", fact},
         {"ch", charged}, {"b", fact - charged}, {"d", QDateTime::currentDateTime()}, {"s", sign},
         {"r", QStringLiteral("订单") + order + QStringLiteral("收费")}},
        QStringLiteral("Octl_ID"));
}

inline void givePoints(const QString &card, double points)
{
    Database::con1().exec(QStringLiteral("insert into T_CustomerPoint (Cstm_ID,Cstm_Point,Cmpt_Date,Cmpt_Cause) values (:c,:p,:d,'订单')"),
                          {{"c", card}, {"p", points}, {"d", QDateTime::currentDateTime()}});
}

inline void addOrder(const QString &card, const QString &order, const QDate &regDate)
{
    Database::con1().exec(QStringLiteral("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Oder_RegDate,Oder_Sign,Oder_ls) "
                                         "values (:o,:c,'张三,李四',:d,:f,:f)"),
                          {{"o", order}, {"c", card}, {"d", regDate.startOfDay()}, {"f", false}});
}

// Each test starts with operator e9 logged in and the real clock.
inline void startAsCashier()
{
    Session::current().reset();
    Session::current().operatorId = QStringLiteral("e9");
    Cashier::setClock({});
}

// One data row per engine for a case: "<engine>/<name>", the engine first.
inline void addEngineCaseRow(const QString &name, const std::function<void(QTestData &)> &fill)
{
    for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        QTestData &d = QTest::newRow(qPrintable(engine + QLatin1Char('/') + name)) << engine;
        fill(d);
    }
}

inline OwedRow row(qint64 id) { return *Cashier::owedRow(id); }

// Paid so far equals the sum of the row's receipts, and paid + balance the amount to pay (in cents).
inline bool balanced(qint64 id, QString *why = nullptr)
{
    const OwedRow r = row(id);
    Money::Cents receipts = 0;
    for (const QSqlRecord &rec : Cashier::receipts(r))
        if (rec.value("Chtl_Item").toString() != Cashier::itemSecurityDeposit())
            receipts += Money::cents(rec.value("Chtl_MoneyFact"));
    const bool ok = receipts == r.charged && r.charged + r.balance == r.moneyFact;
    if (!ok && why)
        *why = QStringLiteral("row %1: paid %2, receipts %3, balance %4, to pay %5")
                   .arg(id).arg(r.charged).arg(receipts).arg(r.balance).arg(r.moneyFact);
    return ok;
}

} // namespace MoneyFixture
