/*
 * Holds the statements behind the region, grade and category windows. The load functions fill a
 * caller's QSqlQueryModel and label its columns. The save and remove functions work through
 * KeyedTable, which checks a row against the record the window read, or through direct statements
 * on con1. Text columns are stored as empty strings rather than NULL, and amount boxes become a
 * number or NULL through amount(). Grades link to categories by Argd_ID, which is also how a
 * category's grade is chosen and how categories are filtered.
 */
#include "Classification.h"

#include "Database.h"
#include "KeyedTable.h"
#include "UiServices.h"

namespace {

void header(QSqlQueryModel &model, const QStringList &captions)
{
    // Captions are set only for columns the query returned, so a shorter result is not given
    // headers for columns it lacks.
    for (int c = 0; c < captions.size() && c < model.columnCount(); ++c)
        model.setHeaderData(c, Qt::Horizontal, captions.at(c));
}

QString text(const QVariantMap &values, const char *column)
{
    const QString t = values.value(QString::fromLatin1(column)).toString();
    // A missing or null value becomes an empty, non-null string, so the column is written as ''
    // and not NULL.
    return t.isNull() ? QStringLiteral("") : t;
}

} // namespace

QVariant Classification::amount(const QVariant &text)
{
    if (text.isNull() || text.toString().trimmed().isEmpty())
        return QVariant();
    bool ok = false;
    // Surrounding spaces are ignored, and text that is not a number is stored as NULL. For
    // example, " 12.5 " becomes 12.5 and "abc" becomes NULL.
    const double v = text.toString().trimmed().toDouble(&ok);
    return ok ? QVariant(v) : QVariant();
}

void Classification::loadRegions(QSqlQueryModel &model)
{
    Database::con1().setQuery(&model, QStringLiteral("select Kind_ID,Kind_Name,Kind_Remark from T_VariedKind where Kind_Sign=4 order by Kind_ID"));
    header(model, {"Kind_ID", "区域名称", "备注"});
}

QVariant Classification::addRegion(const QString &name, const QString &remark)
{
    // Null arguments are replaced by empty strings. The key read back from the Kind_ID column of
    // the inserted row is returned.
    return Database::con1().insert(QStringLiteral("insert into T_VariedKind (Kind_Name,Kind_Sign,Kind_Remark) values (:n,4,:r)"),
                                   {{"n", name.isNull() ? QStringLiteral("") : name}, {"r", remark.isNull() ? QStringLiteral("") : remark}},
                                   QStringLiteral("Kind_ID"));
}

void Classification::removeRegion(const QVariant &kindId)
{
    const QString sql = QStringLiteral("delete from T_VariedKind where Kind_ID=:k and Kind_Sign=4");
    // The sign test in the statement means a key that belongs to another kind list also counts as
    // "deleted".
    if (Database::con1().exec(sql, {{"k", kindId}}) == 0)
        throw RowConflict(RowConflict::Deleted, sql);
}

void Classification::removeRegion(const QSqlRecord &asRead)
{
    QVariantMap row = KeyedTable::columnsOf(asRead);
    row.insert(QStringLiteral("Kind_Sign"), 4); // never a row of another list
    KeyedTable(QStringLiteral("T_VariedKind"), QStringLiteral("Kind_ID"), KeyedTable::AutoKey).removeRow(row);
}

void Classification::loadGrades(QSqlQueryModel &model)
{
    Database::con1().setQuery(&model, QStringLiteral("select Argd_ID,Argd_Name,Argd_Start,Argd_End,Argd_Remark from T_AreaGrade order by Argd_ID"));
    header(model, {"Argd_ID", "客户等级", "最低金额", "最高金额", "备注"});
}

bool Classification::validateGrade(const QVariantMap &values, QWidget *parent)
{
    if (!text(values, "Argd_Name").isEmpty())
        return true;
    UiServices::instance().information(parent, QStringLiteral("客户等级不能为空！"), QStringLiteral("提示"));
    return false;
}

QVariant Classification::saveGrade(const QSqlRecord &asRead, const QVariantMap &values)
{
    // Only these four columns are written, whatever else `values` holds. The two amounts go
    // through amount(), so an empty box clears the bound.
    const QVariantMap row = {{"Argd_Name", text(values, "Argd_Name")},
                             {"Argd_Start", amount(values.value("Argd_Start"))},
                             {"Argd_End", amount(values.value("Argd_End"))},
                             {"Argd_Remark", text(values, "Argd_Remark")}};
    KeyedTable table(QStringLiteral("T_AreaGrade"), QStringLiteral("Argd_ID"), KeyedTable::AutoKey);
    if (asRead.isEmpty())
        return table.insert(row);
    table.saveRow(asRead, row);
    // An update keeps the key that was read.
    return asRead.value(QStringLiteral("Argd_ID"));
}

void Classification::removeGrade(const QVariant &key)
{
    KeyedTable(QStringLiteral("T_AreaGrade"), QStringLiteral("Argd_ID"), KeyedTable::AutoKey).remove(key);
}

void Classification::removeGrade(const QSqlRecord &asRead)
{
    KeyedTable(QStringLiteral("T_AreaGrade"), QStringLiteral("Argd_ID"), KeyedTable::AutoKey).removeRow(asRead);
}

QVariant Classification::gradeForAmount(double amount)
{
    // The same amount is bound under two names, one for each bound. Both bounds are inclusive, so
    // overlapping grades can both hold an amount. For example, with 0–1000 and 1000–5000, an
    // amount of 1000 matches both, and ordering by Argd_ID makes the lower key win.
    return Database::con1().value(QStringLiteral("select Argd_ID from T_AreaGrade where Argd_Start<=:x and Argd_End>=:y order by Argd_ID"),
                                  {{"x", amount}, {"y", amount}});
}

void Classification::loadCategories(QSqlQueryModel &model, const QVariant &gradeKey)
{
    const QString columns = QStringLiteral("select Pkar_ID,Pkar_Name,Pkar_Remark,Argd_ID from T_PrinkArea");
    // An invalid grade key lists the categories of every grade.
    if (gradeKey.isValid())
        Database::con1().setQuery(&model, columns + QStringLiteral(" where Argd_ID=:a order by Pkar_ID"), {{"a", gradeKey}});
    else
        Database::con1().setQuery(&model, columns + QStringLiteral(" order by Pkar_ID"));
    header(model, {"Pkar_ID", "名称", "备注", "Argd_ID"});
}

QStringList Classification::gradeTree()
{
    QStringList names;
    QSqlQuery q = Database::con1().query(QStringLiteral("select * from T_AreaGrade order by Argd_ID"));
    while (q.next())
        names.prepend(q.value(QStringLiteral("Argd_Name")).toString()); // each new entry goes first
    return names;
}

QVariant Classification::gradeKeyByName(const QString &name)
{
    // When names repeat, the grade with the lowest key is returned.
    return Database::con1().value(QStringLiteral("select Argd_ID from T_AreaGrade where Argd_Name=:n order by Argd_ID"), {{"n", name}});
}

bool Classification::validateCategory(const QVariantMap &values, QWidget *parent)
{
    if (!text(values, "Pkar_Name").isEmpty())
        return true;
    UiServices::instance().information(parent, QStringLiteral("客户类别不能为空！"), QStringLiteral("提示"));
    return false;
}

QVariant Classification::saveCategory(const QSqlRecord &asRead, const QVariant &gradeKey, const QVariantMap &values)
{
    QVariantMap row = {{"Pkar_Name", text(values, "Pkar_Name")}, {"Pkar_Remark", text(values, "Pkar_Remark")}};
    KeyedTable table(QStringLiteral("T_PrinkArea"), QStringLiteral("Pkar_ID"), KeyedTable::AutoKey);
    // Argd_ID is set only on insert, so saving an existing category never moves it to another
    // grade.
    if (asRead.isEmpty()) {
        row.insert(QStringLiteral("Argd_ID"), gradeKey);
        return table.insert(row);
    }
    table.saveRow(asRead, row);
    return asRead.value(QStringLiteral("Pkar_ID"));
}

void Classification::removeCategory(const QSqlRecord &asRead)
{
    // Removal goes through KeyedTable with the record as read, so a category that another desk
    // changed or deleted is refused.
    KeyedTable(QStringLiteral("T_PrinkArea"), QStringLiteral("Pkar_ID"), KeyedTable::AutoKey).removeRow(asRead);
}
