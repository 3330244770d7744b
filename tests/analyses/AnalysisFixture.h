/*
 * Helpers that write test rows straight into the studio tables through con1, using named
 * parameters and fixed filler values for the columns the analyses do not test. Each struct holds
 * the varying fields of one kind of row, with defaults for the rest, and its add function inserts
 * exactly one row. openStudio builds or reuses a filled database before a test. cells runs an
 * analysis statement and renders each row as one comparable string.
 */
#pragma once

// Plain rows the analysis tests read: customers, orders, payments, schedule
// entries, potential customers, sub-cards and points, written with plain
// inserts so the tests do not depend on the windows that normally write them.
#include "AnalysisQuery.h"
#include "Database.h"
#include "LookupLists.h"
#include "Money.h"
#include "TestDb.h"

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace AnalysisFixture {

// A null value typed as a date, so a bound parameter carries a date type instead of having none.
inline QVariant noDate() { return QVariant(QMetaType::fromType<QDate>()); }

inline qint64 addArea(const QString &name)
{
    // Kind_Sign 4 marks the kind as an area. The generated Kind_ID is returned so that it can be
    // put in Person::area.
    return Database::con1().insert("insert into T_VariedKind (Kind_Name,Kind_Sign) values (:n,4)", {{"n", name}}, "Kind_ID");
}

inline void addEmployee(const QString &id, const QString &name)
{
    Database::con1().exec("insert into T_Employee (Empe_ID,Empe_Name) values (:i,:n)", {{"i", id}, {"n", name}});
}

struct Person
{
    QString card, name, sex, mobile;
    // Left invalid to write a null area. addPerson then binds it as a null typed int.
    QVariant area = QVariant();
};

inline void addPerson(const Person &p)
{
    Database::con1().exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_MobilePhone,Cstm_Area,Cstm_Vocation) "
                          "values (:c,:n,:s,:m,:a,'教师')",
                          {{"c", p.card}, {"n", p.name}, {"s", p.sex}, {"m", p.mobile},
                           {"a", p.area.isValid() ? p.area : QVariant(QMetaType::fromType<int>())}});
}

struct Order
{
    QString id, card, names = QStringLiteral("张三,李四"), package = QStringLiteral("韩式婚纱");
    QDate registered;
    double money = 5000;
    QString kind = QStringLiteral("婚纱照");
    bool lost = false;
    QString salesman = QStringLiteral("E1");
};

inline void addOrder(const Order &o)
{
    // Oder_MoneyFact is bound to the same :m as Oder_Money, and the discount is 1, so the amount
    // actually charged always equals the listed price. The deposit is a fixed 500.
    Database::con1().exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Phse_Name,Oder_Money,Oder_Agio,Oder_MoneyFact,"
                          "Oder_Earnest,Oder_RegDate,Oder_PhyKind,Oder_SalesManID,Oder_Sign,Oder_ls,Oder_Introducer) "
                          "values (:o,:c,:n,:p,:m,1,:m,500,:d,:k,:s,false,:l,'')",
                          {{"o", o.id}, {"c", o.card}, {"n", o.names}, {"p", o.package}, {"m", o.money},
                           {"d", o.registered}, {"k", o.kind}, {"s", o.salesman}, {"l", o.lost}});
}

struct Payment
{
    QString order, card;
    QDateTime paidAt;
    double money;
    QString item = QStringLiteral("定金");
    int sign = 0;
    QVariant itemId = QVariant();
    QString cashier = QStringLiteral("E1");
};

inline void addPayment(const Payment &p)
{
    // Chtl_Log is the payment time as yyyyMMddHHmmss, so two payments in the same second get the
    // same log value. Both the operation date and the charge date take paidAt, and the cashier is
    // also written as the treasurer.
    Database::con1().exec("insert into T_ChargeTotal (Chtl_Log,Cstm_ID,Cstm_Name,Oder_ID,Chtl_ItemID,Chtl_Item,Chtl_Money,"
                          "Chtl_Agio,Chtl_MoneyFact,Chtl_OperatorID,Chtl_OperateDate,Chtl_Date,Chtl_TreasurerID,Chtl_Remark,"
                          "Chtl_Sign,Chtl_saleid) values (:log,:c,'张三,李四',:o,:iid,:it,:m,1,:m,:op,:d,:d,:op,'现金支付',:s,'E1')",
                          {{"log", p.paidAt.toString("yyyyMMddHHmmss")}, {"c", p.card}, {"o", p.order},
                           {"iid", p.itemId.isValid() ? p.itemId : QVariant(QMetaType::fromType<int>())},
                           {"it", p.item}, {"m", p.money}, {"op", p.cashier}, {"d", p.paidAt}, {"s", p.sign}});
}

inline void addEntry(const QString &order, const QString &action, const QDateTime &start, const QDateTime &end,
                     bool finished)
{
    // Schedule entry for an order, with start and end times and a finished flag (Rmdt_bit).
    Database::con1().exec("insert into T_RemindData (Oder_ID,Rmdt_Date,Rmdt_dateend,Rmdt_Action,Rmdt_bit) "
                          "values (:o,:a,:b,:k,:f)",
                          {{"o", order}, {"a", start}, {"b", end}, {"k", action}, {"f", finished}});
}

inline void addLead(const QString &card, const QString &name, const QDate &registered, const QString &salesman = "E1")
{
    Database::con1().exec("insert into T_LatencyClient (Cstm_id,Cstm_name,Cstm_sex,Cstm_phone,Cstm_mobilephone,Cstm_address,"
                          "Oder_phykind,Oder_money,Phse_name,Oder_salesmanid,Cstm_date) "
                          "values (:c,:n,'女','','13900000000','城东','婚纱照',8000,'韩式婚纱',:s,:d)",
                          {{"c", card}, {"n", name}, {"s", salesman}, {"d", registered}});
}

inline void addSubCard(const QString &mother, const QString &card, bool revoked)
{
    // Every sub-card is granted on 2026-01-02. The revoked flag decides whether it counts as taken
    // back.
    Database::con1().exec("insert into T_SubCard (Pant_Card,SubC_Card,Grnt_Date,Revk_Flag,Revk_ManID) values (:p,:c,:d,:r,'E1')",
                          {{"p", mother}, {"c", card}, {"d", QDate(2026, 1, 2)}, {"r", revoked}});
}

inline void addPoints(const QString &card, double points)
{
    Database::con1().exec("insert into T_CustomerPoint (Cstm_ID,Cstm_Point,Cmpt_Date) values (:c,:p,:d)",
                          {{"c", card}, {"p", points}, {"d", QDate(2026, 1, 2)}});
}

inline void addCall(const QString &card)
{
    Database::con1().exec("insert into T_PhoneRecord (Cstm_ID) values (:c)", {{"c", card}});
}

// The time defaults to 10:00:00, so at(2026, 5, 20) gives 2026-05-20 10:00:00.
inline QDateTime at(int y, int m, int d, int h = 10, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s));
}

// The studio `fill` lays out, on a fresh database of `engine`, with the
// lookup lists read; laid out once for the rows of one engine when `reuse`
// (tests that only read).
inline void openStudio(const QString &engine, void (*fill)(), bool reuse)
{
    // These statics remember the engine and fill function of the last database built, across every
    // call in the test process.
    static QString openEngine;
    static void (*filled)() = nullptr;
    if (reuse && openEngine == engine && filled == fill && Database::isOpen())
        return;
    // A fresh database for the engine, then the rows, then the lookup lists. The lists load after
    // the fill so that they include the rows just written.
    TestDb::openFresh(engine);
    fill();
    LookupLists::instance().load(Database::con1());
    // Blanked when reuse is false, so the next call always builds afresh. For example, a writing
    // test with reuse=false followed by a reading test with reuse=true and the same fill will not
    // match the blank engine, and gets a clean database.
    openEngine = reuse ? engine : QString();
    filled = fill;
}

// A statement's rows, the named captions of each joined by "/": amounts as
// plain numbers, dates and times in the fixed text form, flags true/false
// (0/1 on the embedded file), empty for null.
inline QStringList cells(const AnalysisQuery &q, const QStringList &captions)
{
    QStringList out;
    for (const QSqlRecord &r : Database::con1().records(q.sql, q.params)) {
        QStringList c;
        for (const QString &name : captions) {
            const QVariant v = r.value(name);
            // The two flag captions are checked first, so a null flag shows as false rather than
            // as an empty cell.
            if (name == QStringLiteral("是否回收") || name == QStringLiteral("是否流失"))
                c << (v.toBool() ? "true" : "false");
            else if (v.isNull())
                c << QString();
            else if (v.typeId() == QMetaType::Double)
                c << Money::text(Money::cents(v));
            else if (name.contains(QStringLiteral("时间")) || name.contains(QStringLiteral("日期")))
                c << DateText::dateTime(DateText::toDateTime(v));
            else
                c << v.toString();
        }
        // Captions are joined in the order given. For captions {订单号, 金额}, a row with O1 and a null
        // amount gives "O1/".
        out << c.join('/');
    }
    return out;
}

} // namespace AnalysisFixture

// The studio of a test row's engine (the row's "engine" column); the row is
// skipped when that engine is not here. In a test function or init().
#define ANALYSIS_STUDIO(fill, reuse)                                  \
    do {                                                              \
        QFETCH(QString, engine);                                      \
        LUMENTA_REQUIRE_ENGINE(engine);                               \
        AnalysisFixture::openStudio(engine, fill, reuse);             \
    } while (false)
