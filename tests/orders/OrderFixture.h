/*
 * Seeds one database with the reference rows the order tests build on, and supplies helpers that
 * build a ready-to-save order, its detail lines, row counts and a summary of the rows an order
 * leaves behind. seed() must run first on a freshly opened database, because form(), details() and
 * regionId() rely on the employees, packages and region it inserts; details() reads the packages
 * back through OrderRecords::choose. traces() is the measure of a failed save: an empty string
 * means no row of the order exists and the two leads under card L100 are untouched.
 */
#pragma once

// A small studio for the order and package tests: two receivers, three
// packages (one without items), two grades, a region, a potential customer,
// an introducer with a sub-card, and a product matching one item name.
#include "DateText.h"
#include "Database.h"
#include "OrderRecords.h"
#include "Session.h"

#include <QTest>

namespace OrderFixture {

inline void seed(Database &db)
{
    // Saves record this operator; the tests expect "001" wherever an operator id is stored.
    Session::current().operatorId = QStringLiteral("001");
    db.exec("insert into T_Employee (Empe_ID,Empe_Name) values ('E01','张三')");
    db.exec("insert into T_Employee (Empe_ID,Empe_Name) values ('E02','李四')");
    db.exec("insert into T_Employee (Empe_ID,Empe_Name) values ('E03','张三')"); // same name: the first counts
    // Keeps the generated package id so the item rows below can point at this package.
    const qint64 deluxe = db.insert("insert into T_PhotoSeries (Phse_Name,Phse_Price,Phse_Service) values ('豪华套系',3000,'外景一组')", {}, "Phse_ID");
    const qint64 classic = db.insert("insert into T_PhotoSeries (Phse_Name,Phse_Price,Phse_Service) values ('经典套系',1000,'内景两组')", {}, "Phse_ID");
    // A package with no item rows; choose still yields one detail row for it, with an empty item
    // name.
    db.exec("insert into T_PhotoSeries (Phse_Name,Phse_Price,Phse_Service) values ('空套系',10,'')");
    // Phdt_MembersCut is the item's quantity, so the deluxe package gives 相册x1 and 放大照x2; item id
    // 10 matches the product inserted below.
    db.exec("insert into T_PhSMembers (Phse_ID,Phdt_ID,Phdt_Name,Phdt_MembersCut) values (:k,10,'相册',1)", {{"k", deluxe}});
    db.exec("insert into T_PhSMembers (Phse_ID,Phdt_ID,Phdt_Name,Phdt_MembersCut) values (:k,0,'放大照',2)", {{"k", deluxe}});
    db.exec("insert into T_PhSMembers (Phse_ID,Phdt_ID,Phdt_Name,Phdt_MembersCut) values (:k,0,'摆台',3)", {{"k", classic}});
    db.exec("insert into T_PhotoProducts (Phdt_ID,Phdt_Name) values (10,'相册')");
    // The gap between 1999.99 and 2000 belongs to no grade, so a charged sum of 1999.995 gets
    // none; anything above 100000 gets none either.
    db.exec("insert into T_AreaGrade (Argd_Name,Argd_Start,Argd_End) values ('普通',0,1999.99)");
    db.exec("insert into T_AreaGrade (Argd_Name,Argd_Start,Argd_End) values ('VIP',2000,100000)");
    db.exec("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('西湖区',4)");
    // Two leads share card L100, which is why traces() expects exactly two of them; a save from
    // lead L100 removes both.
    db.exec("insert into T_LatencyClient (Cstm_id,Cstm_name,Cstm_sex,Cstm_phone,Cstm_mobilephone,Oder_phykind) "
            "values ('L100','王强','男','0571-1','13900000001','艺术写真')");
    db.exec("insert into T_LatencyClient (Cstm_id,Cstm_name,Cstm_sex,Cstm_phone,Cstm_mobilephone,Oder_phykind) "
            "values ('L100','刘芳','女','0571-2','13900000002','艺术写真')");
    // A lead under another card, which no test save should delete.
    db.exec("insert into T_LatencyClient (Cstm_id,Cstm_name,Cstm_sex) values ('L200','别人','女')");
    // Introducer M01 owns sub-card S01, stored as not revoked; a save naming S01 revokes it, which
    // traces() reports as "revoked:1".
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_Employer) values ('M01','老介绍','男','星光影业')");
    db.exec("insert into T_SubCard (Pant_Card,SubC_Card,Revk_Flag) values ('M01','S01',false)");
}

// One data row per engine for each case: "<case>@<engine>".
template<typename AddCase>
void perEngine(AddCase addCase)
{
    // Each engine name is handed to the caller, which names its rows "<case>@<engine>".
    for (const char *engine : {"sqlite", "postgres"})
        addCase(QString::fromLatin1(engine));
}

inline QVariant regionId(Database &db)
{
    // The region's id is generated by the database, so it is read back by name.
    return db.value("select Kind_ID from T_VariedKind where Kind_Name='西湖区'");
}

// A complete new-customer order of the deluxe package, registered today.
inline OrderForm form(const QString &orderId = QStringLiteral("A001"), const QString &card = QStringLiteral("C001"))
{
    // Amount 3000 × discount 1 gives charged 3000, so the money checks pass as they stand.
    OrderForm f;
    f.orderId = orderId;
    f.cardId = card;
    // The spaces are kept on purpose: the order stores the trimmed name, while the owed charge and
    // the customer row keep it as typed.
    f.groom.name = QStringLiteral(" 陈刚 ");
    f.groom.phone = QStringLiteral("0571-3");
    f.bride.name = QStringLiteral("林静");
    f.bride.mobile = QStringLiteral("13800000000");
    f.packages = QStringLiteral("豪华套系");
    f.amount = QStringLiteral("3000");
    f.discount = QStringLiteral("1");
    f.charged = QStringLiteral("3000");
    f.regDate = QDate(2026, 5, 1);
    f.shootType = QStringLiteral("婚纱照");
    // Receiver 张三 resolves to E01, the first employee of that name.
    f.receiver = QStringLiteral("张三");
    f.secondReceiver = QStringLiteral("李四");
    f.service = QStringLiteral("外景一组");
    return f;
}

inline QList<DetailRow> details()
{
    // The deluxe package's lines, in order: 相册x1, 放大照x2.
    return OrderRecords::choose({QStringLiteral("豪华套系")}).details;
}

inline int count(Database &db, const QString &table, const QString &where = QString(), const SqlParams &p = {})
{
    // With no condition the whole table is counted; otherwise the condition is appended after "
    // where " and bound with p.
    return db.value(QStringLiteral("select count(*) from ") + table + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where), p)
        .toInt();
}

// Every row an order can leave behind, by table.
inline QString traces(Database &db, const QString &orderId, const QString &card)
{
    QStringList out;
    const SqlParams o{{"o", orderId}}, c{{"c", card}};
    // Each of the four order tables that holds rows keyed by the order id, reported as
    // "<table>:<n>" when n is not zero.
    for (const char *t : {"T_Order", "T_OrderDetails", "T_OughtChargeTotal", "T_ChargeTotal"})
        if (int n = count(db, QString::fromLatin1(t), "Oder_ID=:o", o))
            out << QStringLiteral("%1:%2").arg(QLatin1String(t)).arg(n);
    if (int n = count(db, "T_Customer", "Cstm_ID=:c", c))
        out << QStringLiteral("T_Customer:%1").arg(n);
    // Point rows are keyed by the introducer, not the order, so any point row at all counts as a
    // trace.
    if (int n = count(db, "T_CustomerPoint"))
        out << QStringLiteral("T_CustomerPoint:%1").arg(n);
    if (int n = count(db, "T_SubCard", "Revk_Flag=:t", {{"t", true}}))
        out << QStringLiteral("revoked:%1").arg(n);
    // Reported only when the count is not the seeded 2, so a save that deleted the leads shows
    // "leads:0".
    if (int n = count(db, "T_LatencyClient", "Cstm_id='L100'"); n != 2)
        out << QStringLiteral("leads:%1").arg(n);
    // An empty result means the order left nothing behind.
    return out.join(QLatin1Char(' '));
}

} // namespace OrderFixture
