#include "ChargeItems.h"

#include "Database.h"
#include "UiServices.h"

QStringList ChargeItems::builtIns()
{
    return {QStringLiteral("安瓶"), QStringLiteral("加片"), QStringLiteral("新娘妆"), QStringLiteral("礼服")};
}

bool ChargeItems::ensureBuiltIns()
{
    Database &db = Database::con1();
    bool reset = false;
    db.transaction([&] {
        if (db.value(QStringLiteral("select count(*) from T_ChargeItem")).toInt() > 3)
            return;
        db.exec(QStringLiteral("delete from T_ChargeItem"));
        for (const QString &name : builtIns())
            db.exec(QStringLiteral("insert into T_ChargeItem (charge_Item,charge_money) values (:n,:m)"), {{"n", name}, {"m", 0.0}});
        reset = true;
    });
    return reset;
}

QList<ChargeItems::Item> ChargeItems::all()
{
    QList<Item> out;
    for (const QSqlRecord &r : Database::con1().records(QStringLiteral("select id,charge_Item from T_ChargeItem order by id")))
        out << Item{r.value(0).toLongLong(), r.value(1).toString()};
    return out;
}

qint64 ChargeItems::idOf(const QString &name)
{
    return Database::con1()
        .value(QStringLiteral("select id from T_ChargeItem where charge_Item=:n order by id"), {{"n", name}})
        .toLongLong();
}

qint64 ChargeItems::add(const QString &name, QWidget *parent)
{
    try {
        return Database::con1().insert(QStringLiteral("insert into T_ChargeItem (charge_Item,charge_money) values (:n,:m)"),
                                       {{"n", name}, {"m", 0.0}}, QStringLiteral("id"));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(parent, e);
        return 0;
    }
}

bool ChargeItems::rename(const Item &item, const QString &newName, QWidget *parent)
{
    try {
        if (Database::con1().exec(QStringLiteral("update T_ChargeItem set charge_Item=:n where id=:id and charge_Item=:old"),
                                  {{"n", newName}, {"id", item.id}, {"old", item.name}})
            == 1)
            return true;
        UiServices::instance().information(parent, QStringLiteral("该收费项目已被其他用户修改或删除，请重新打开本窗口！"),
                                           UiServices::captionInfo());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(parent, e);
    }
    return false;
}

bool ChargeItems::remove(const Item &item, QWidget *parent)
{
    if (item.name == QStringLiteral("安瓶") || item.name == QStringLiteral("加片")) {
        UiServices::instance().information(parent, QStringLiteral("该收费项目不能删除，删除后会发生异常！"),
                                           UiServices::captionInfo());
        return false;
    }
    try {
        Database::con1().exec(QStringLiteral("delete from T_ChargeItem where id=:id"), {{"id", item.id}});
        return true;
    } catch (const DbError &e) {
        UiServices::instance().databaseError(parent, e);
        return false;
    }
}
