/*
 * Keeps the charge item table in Database::con1(): it lists items, looks up ids by name, and adds
 * rows with a zero charge_money. Renames and removals go through a KeyedTable keyed on the auto
 * id, which is given the item as it was read (id and name). Database errors are shown through
 * UiServices and turned into 0 or false.
 */
#include "ChargeItems.h"

#include "Database.h"
#include "KeyedTable.h"
#include "UiServices.h"

QStringList ChargeItems::builtIns()
{
    return {QStringLiteral("安瓶"), QStringLiteral("加片"), QStringLiteral("新娘妆"), QStringLiteral("礼服")};
}

bool ChargeItems::ensureBuiltIns()
{
    Database &db = Database::con1();
    bool reset = false;
    // The count and the reset run in one transaction, so the delete and the four inserts land
    // together or not at all.
    db.transaction([&] {
        // Four or more rows are left alone. With 0 to 3 rows, every row is deleted, user-added
        // ones included, before the built-ins go in.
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
    // With duplicate names the lowest id wins. When no row matches, the value is null, which
    // toLongLong turns into 0.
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

namespace {

const KeyedTable &items()
{
    // A function-local static, built on first use and shared by rename and remove.
    static const KeyedTable t(QStringLiteral("T_ChargeItem"), QStringLiteral("id"), KeyedTable::AutoKey);
    return t;
}

QVariantMap asRead(const ChargeItems::Item &item)
{
    return {{QStringLiteral("id"), item.id}, {QStringLiteral("charge_Item"), item.name}};
}

} // namespace

bool ChargeItems::rename(const Item &item, const QString &newName, QWidget *parent)
{
    try {
        items().saveRow(asRead(item), {{QStringLiteral("charge_Item"), newName}});
        return true;
    } catch (const DbError &e) {
        UiServices::instance().databaseError(parent, e);
    }
    return false;
}

bool ChargeItems::remove(const Item &item, QWidget *parent)
{
    // These two are checked by name before the question, so they are refused without asking.
    if (item.name == QStringLiteral("安瓶") || item.name == QStringLiteral("加片")) {
        UiServices::instance().information(parent, QStringLiteral("该收费项目不能删除，删除后会发生异常！"),
                                           UiServices::captionInfo());
        return false;
    }
    if (!UiServices::instance().question(parent, QStringLiteral("确定要删除该收费项目吗?"), QStringLiteral("删除提示")))
        return false;
    try {
        items().removeRow(asRead(item));
        return true;
    } catch (const DbError &e) {
        UiServices::instance().databaseError(parent, e);
        return false;
    }
}
