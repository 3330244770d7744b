/*
 * Holds six name lists in one shared instance. load runs one query per list and sets the loaded
 * flag; clear puts back an empty, unloaded instance. nameOf and idOf search a given list linearly
 * in either direction.
 */
#include "LookupLists.h"

#include "Database.h"

namespace {

QList<LookupEntry> read(Database &db, const QString &sql)
{
    QList<LookupEntry> out;
    QSqlQuery q = db.query(sql);
    // Every query selects the name first and the key second, so column 1 becomes the id and column
    // 0 the name.
    while (q.next())
        out << LookupEntry{q.value(1), q.value(0).toString()};
    return out;
}

} // namespace

LookupLists &LookupLists::instance()
{
    static LookupLists lists;
    return lists;
}

void LookupLists::load(Database &db)
{
    m_employees = read(db, QStringLiteral("select Empe_Name as 姓名,Empe_ID as 编号 from T_Employee"));
    m_jobTypes = read(db, QStringLiteral("select Kind_Name as 工种,Kind_ID as 编号 from T_VariedKind where Kind_Sign=6"));
    m_departments = read(db, QStringLiteral("select Kind_Name as 部门,Kind_ID as 编号 from T_VariedKind where Kind_Sign=5"));
    m_regions = read(db, QStringLiteral("select Kind_Name as 区域,Kind_ID as 编号 from T_VariedKind where Kind_Sign=4"));
    m_serviceAreas = read(db, QStringLiteral("select Pkar_Name as 服务区,Pkar_ID as 编号 from T_PrinkArea"));
    m_grades = read(db, QStringLiteral("select argd_name as 等级,argd_id as 编号 from t_areagrade"));
    m_loaded = true;
}

void LookupLists::clear()
{
    *this = LookupLists();
}

QString LookupLists::nameOf(const QList<LookupEntry> &list, const QVariant &id)
{
    // A null or invalid key, or one whose text is empty, matches nothing.
    if (id.isNull() || !id.isValid())
        return {};
    const QString key = id.toString();
    if (key.isEmpty())
        return {};
    for (const LookupEntry &e : list)
        if (e.id.toString() == key)
            return e.name;
    return {};
}

QVariant LookupLists::idOf(const QList<LookupEntry> &list, const QString &name)
{
    // Names are compared exactly; with duplicate names the first entry's key wins.
    for (const LookupEntry &e : list)
        if (e.name == name)
            return e.id;
    return {};
}
