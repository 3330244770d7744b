#pragma once

#include "AnalysisFrame.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The store-front staff's (门市) monthly targets and what they achieved:
// the targets table mbsd (门市部全体业绩目标设定), one employee day by day
// (门市业绩查看), every store-front employee's month against the targets
// (门市业绩汇总表) and every employee's month against the month before
// (业绩升幅表). Each table is read with a few grouped statements.
namespace StorePerformance {

// ---- targets ----

// The month text of a month of this calendar year: "2012-6".
QString targetMonth(int month, const QDate &today = QDate::currentDate());

// The target columns, as mbsd names them and as the grid captions them (id hidden).
QStringList targetColumns();  // id, ygxm, mb_ds, ds_wcl, ...
QStringList targetCaptions(); // id, 员工姓名, 目标对数, 对数完成率, ...

// The month's rows, column -> value as read.
QList<QVariantMap> targets(Database &db, const QString &month);

enum class CreateResult { Created, AlreadyThere };
// One row per store-front employee; nothing when the month has rows. Two
// desks creating the same month at once leave one set of rows.
CreateResult createTargets(Database &db, const QString &month);
void deleteTargets(Database &db, const QString &month);
// Saves a row read earlier (KeyedTable: only what changed, only while the
// row holds what was read; RowConflict otherwise).
void saveTarget(const QVariantMap &asRead, const QVariantMap &edited);

QString alreadyThereMessage(); // "该月信息已经存在,不需要再次创建!"
QString createFailedMessage(); // "发生未知错误!请重试"

// ---- one employee day by day ----

struct StoreView
{
    QList<QStringList> cells; // two header rows, one row per day, "合计:"
};

QStringList storeHeader(int row); // the two header rows
StoreView storeView(AnalysisContext &ctx, const QString &employeeId, const AnalysisPeriod &period);

// ---- the month summary and the rise table ----

struct Summary
{
    QList<QStringList> cells; // the header row, then one row per store-front employee
};

QStringList summaryHeader();
Summary summary(AnalysisContext &ctx, const AnalysisMonth &month);

struct Rise
{
    AnalysisTable table; // 姓名, then a previous-month and a chosen-month column per measure
};

QStringList riseBands();    // "姓名\项目", "目标金额", "实接对数", ...
QStringList riseCaptions(); // "姓名", "上月", "本月", "上月单数", "本月单数", ...
Rise rise(AnalysisContext &ctx, const AnalysisMonth &month);
// The grid report's title line of the rise table.
QString riseTitle(const AnalysisMonth &month);

} // namespace StorePerformance
