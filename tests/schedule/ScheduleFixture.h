#pragma once

// Plain rows the schedule and reminder tests need: employees, a grade with its
// service areas, orders and the couple's customer rows. Written with plain
// inserts so the tests do not depend on order registration.
#include "Database.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QString>

namespace ScheduleFixture {

inline void addEmployee(const QString &id, const QString &name)
{
    Database::con1().exec("insert into T_Employee (Empe_ID,Empe_Name) values (:i,:n)", {{"i", id}, {"n", name}});
}

// Grade "金卡" with areas "一号棚" and "二号棚"; another grade with "外景基地".
// Returns the grade id; areas receive the two area ids of that grade.
inline int addGradeWithAreas(int *area1, int *area2, int *otherGradeArea = nullptr)
{
    Database &db = Database::con1();
    const int grade = int(db.insert("insert into T_AreaGrade (Argd_Name,Argd_Start,Argd_End) values ('金卡',0,10000)", {}, "Argd_ID"));
    const int other = int(db.insert("insert into T_AreaGrade (Argd_Name,Argd_Start,Argd_End) values ('银卡',0,100)", {}, "Argd_ID"));
    *area1 = int(db.insert("insert into T_PrinkArea (Pkar_Name,Argd_ID) values ('一号棚',:g)", {{"g", grade}}, "Pkar_ID"));
    *area2 = int(db.insert("insert into T_PrinkArea (Pkar_Name,Argd_ID) values ('二号棚',:g)", {{"g", grade}}, "Pkar_ID"));
    const int o = int(db.insert("insert into T_PrinkArea (Pkar_Name,Argd_ID) values ('外景基地',:g)", {{"g", other}}, "Pkar_ID"));
    if (otherGradeArea)
        *otherGradeArea = o;
    return grade;
}

inline void addOrder(const QString &orderId, const QString &card, const QString &names = QStringLiteral("张三,李四"),
                     const QString &packages = QStringLiteral("韩式婚纱 外景套餐"), double money = 5888)
{
    Database::con1().exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Phse_Name,Oder_MoneyFact,Oder_marrydate,Oder_Sign) "
                          "values (:o,:c,:n,:p,:m,:d,false)",
                          {{"o", orderId}, {"c", card}, {"n", names}, {"p", packages}, {"m", money},
                           {"d", QDate(2026, 10, 1)}});
}

struct Person
{
    QString card, name, sex;
    QDate birthday, marryDate;
    QString phone, mobile;
};

inline void addCustomer(const Person &p)
{
    Database::con1().exec(
        "insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_Birthday,Cstm_MarryDate,Cstm_Vocation,Cstm_Phone,"
        "Cstm_MobilePhone,Cstm_MobilePhone1) values (:c,:n,:s,:b,:m,'教师',:p,:mo,'')",
        {{"c", p.card}, {"n", p.name}, {"s", p.sex},
         {"b", p.birthday.isValid() ? QVariant(p.birthday) : QVariant(QMetaType::fromType<QDate>())},
         {"m", p.marryDate.isValid() ? QVariant(p.marryDate) : QVariant(QMetaType::fromType<QDate>())},
         {"p", p.phone}, {"mo", p.mobile}});
}

// A schedule entry written as the arrangement writes it.
inline void addEntry(const QString &orderId, const QString &action, const QDateTime &start, const QDateTime &end,
                     bool finished = false, int area = 0)
{
    Database::con1().exec("insert into T_RemindData (Oder_ID,Rmdt_Date,Rmdt_dateend,Rmdt_Action,Rmdt_area,Rmdt_bit) "
                          "values (:o,:a,:b,:act,:ar,:f)",
                          {{"o", orderId}, {"a", start}, {"b", end}, {"act", action}, {"ar", area}, {"f", finished}});
}

} // namespace ScheduleFixture
