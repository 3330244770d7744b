/*
 * Serves one kind of T_VariedKind row, chosen by the sign given at construction; every query,
 * insert and caption depends on it. reload fills the list with that sign's rows. canModify,
 * confirmDelete and validate gate the editor's steps, and save and remove write through a
 * KeyedTable whose Kind_ID is not supplied by save. ensureFixedJobTypes is static and works on
 * sign 6 alone.
 */
#include "KindMaintenance.h"

#include "Database.h"
#include "UiServices.h"

// save never sends Kind_ID: on insert the table returns the new key, and on modify the key comes
// from the record as read.
KindMaintenance::KindMaintenance(Sign sign)
    : m_sign(sign), m_table(QStringLiteral("T_VariedKind"), QStringLiteral("Kind_ID"), KeyedTable::AutoKey)
{
}

QString KindMaintenance::keyCaption() const
{
    return m_sign == Departments ? QStringLiteral("部门编号") : QStringLiteral("工种编号");
}

QString KindMaintenance::nameCaption() const
{
    return m_sign == Departments ? QStringLiteral("部门名称") : QStringLiteral("工种名称");
}

void KindMaintenance::reload()
{
    Database::con1().setQuery(&m_model,
                              QStringLiteral("select Kind_ID,Kind_Name,Kind_Remark,Kind_Sign from T_VariedKind "
                                             "where Kind_Sign=:s order by Kind_ID"),
                              {{"s", int(m_sign)}});
    // Only columns 0 to 2 get captions. Kind_Sign, column 3, keeps its field name; the window
    // hides it along with the key.
    m_model.setHeaderData(0, Qt::Horizontal, keyCaption());
    m_model.setHeaderData(1, Qt::Horizontal, nameCaption());
    m_model.setHeaderData(2, Qt::Horizontal, QStringLiteral("备注"));
}

QStringList KindMaintenance::fixedJobTypes()
{
    return {QStringLiteral("摄影师"), QStringLiteral("化妆师"), QStringLiteral("服装师"), QStringLiteral("门市")};
}

bool KindMaintenance::isFixedJobType(const QString &name)
{
    return fixedJobTypes().contains(name);
}

bool KindMaintenance::ensureFixedJobTypes()
{
    Database &db = Database::con1();
    // Any count above 3 leaves the list alone, even if none of the rows is a fixed one. With 3
    // rows, all three are deleted, custom ones included, and the four fixed names are inserted.
    const int count = db.value(QStringLiteral("select count(*) from T_VariedKind where Kind_Sign=6")).toInt();
    if (count > 3)
        return false;
    // All or nothing: a failure half-way must not leave the studio without job types.
    db.transaction([&] {
        db.exec(QStringLiteral("delete from T_VariedKind where Kind_Sign=6"));
        // Inserted in fixedJobTypes order.
        for (const QString &name : fixedJobTypes())
            db.exec(QStringLiteral("insert into T_VariedKind(Kind_Name,Kind_Sign) values(:n,6)"), {{"n", name}});
    });
    return true;
}

bool KindMaintenance::canModify(const QSqlRecord &current, QWidget *parent) const
{
    // Matched by Kind_Name, so any row carrying a fixed name is locked, whatever its key.
    if (m_sign == JobTypes && isFixedJobType(current.value(QStringLiteral("Kind_Name")).toString())) {
        UiServices::instance().information(parent, QStringLiteral("系统固定工种不能修改，删除后会发生异常！"));
        return false;
    }
    return true;
}

bool KindMaintenance::confirmDelete(const QSqlRecord &current, QWidget *parent) const
{
    // Only job types have locked rows; a department delete just asks.
    if (m_sign == JobTypes) {
        if (isFixedJobType(current.value(QStringLiteral("Kind_Name")).toString())) {
            UiServices::instance().information(parent, QStringLiteral("系统固定工种不能删除，删除后会发生异常！"));
            return false;
        }
        return UiServices::instance().ask(parent, QStringLiteral("确定删除此工种吗?"), UiServices::Buttons::YesNo, false);
    }
    return UiServices::instance().ask(parent, QStringLiteral("确定删除此部门吗?"), UiServices::Buttons::YesNo, false);
}

bool KindMaintenance::validate(const QVariantMap &values, QWidget *parent) const
{
    // Only the name is required; the remark may be empty.
    if (!values.value(QStringLiteral("Kind_Name")).toString().isEmpty())
        return true;
    UiServices::instance().information(parent, m_sign == Departments ? QStringLiteral("部门名称不能为空！")
                                                                     : QStringLiteral("工种名称不能为空！"));
    return false;
}

QVariant KindMaintenance::save(EditController::State state, const QVariantMap &values, const QSqlRecord &current)
{
    // Only name and remark come from the boxes. Kind_Sign is written on insert alone, so a modify
    // cannot move a row into the other list.
    QVariantMap row{{QStringLiteral("Kind_Name"), values.value(QStringLiteral("Kind_Name"))},
                    {QStringLiteral("Kind_Remark"), values.value(QStringLiteral("Kind_Remark"))}};
    if (state == EditController::State::Insert) {
        row.insert(QStringLiteral("Kind_Sign"), int(m_sign));
        return m_table.insert(row);
    }
    const QVariant key = current.value(QStringLiteral("Kind_ID"));
    m_table.update(key, row);
    return key;
}

void KindMaintenance::remove(const QSqlRecord &current)
{
    // Deletes by the key of the record as read.
    m_table.remove(current.value(QStringLiteral("Kind_ID")));
}
