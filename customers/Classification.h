#pragma once

#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QWidget;

// The statements and rules of the classification windows: regions
// (T_VariedKind, Kind_Sign 4), grades (T_AreaGrade) and categories
// (T_PrinkArea, the service areas under a grade).
namespace Classification {

// Regions: Kind_ID, Kind_Name (区域名称), Kind_Remark.
void loadRegions(QSqlQueryModel &model);
// A region with an empty name is accepted. Returns its key.
QVariant addRegion(const QString &name, const QString &remark);
// Deletes the region with that key (RowConflict when there is none), or the
// region read as `asRead` (RowConflict when another desk changed or deleted it).
void removeRegion(const QVariant &kindId);
void removeRegion(const QSqlRecord &asRead);

// Grades: Argd_ID, Argd_Name (客户等级), Argd_Start (最低金额), Argd_End (最高金额), Argd_Remark (备注).
void loadGrades(QSqlQueryModel &model);
// Shows "客户等级不能为空！" and returns false for an empty name.
bool validateGrade(const QVariantMap &values, QWidget *parent);
// Inserts (an empty record read) or saves the grade read as `asRead` (only
// the columns changed, refused with RowConflict when another desk changed or
// deleted it); amounts are read from their text. Returns the key.
QVariant saveGrade(const QSqlRecord &asRead, const QVariantMap &values);
void removeGrade(const QVariant &key);
void removeGrade(const QSqlRecord &asRead);
// The grade of an order amount: the first whose inclusive range holds it; invalid when none.
QVariant gradeForAmount(double amount);

// Categories: Pkar_ID, Pkar_Name (名称), Pkar_Remark (备注), Argd_ID; all, or those of one grade.
void loadCategories(QSqlQueryModel &model, const QVariant &gradeKey = {});
// The grades' names in the order the tree shows them: the reverse of the table's.
QStringList gradeTree();
// A grade named in the tree: the key of the first grade with that name.
QVariant gradeKeyByName(const QString &name);
bool validateCategory(const QVariantMap &values, QWidget *parent);
QVariant saveCategory(const QSqlRecord &asRead, const QVariant &gradeKey, const QVariantMap &values);
void removeCategory(const QSqlRecord &asRead);

// An amount box's text as stored: a number, or null when empty.
QVariant amount(const QVariant &text);

} // namespace Classification
