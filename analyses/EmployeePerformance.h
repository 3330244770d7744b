#pragma once

#include "AnalysisFrame.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// What one employee produced in a period (员工业绩分析), in three views:
//
// - orders (订单业绩): day by day, the orders the employee took as main or
//   second order-taker and four charge items the employee sold ("加片",
//   "安瓶", "新娘妆", "礼服"), billed (发生) and paid in (完帐); each period is
//   read with a few statements over the whole period and laid out per day;
// - service (服务业绩): the orders the employee served in any role of a
//   schedule entry, one row per order (wherever its entries lie among other
//   orders'), by date, through the scratch tables T_LSYJ and T_WZYJ
//   (temporary on the run's connection, so private to the run);
// - other (其他业绩): the other-consumption lines the employee sold.
//
// The employee number and name are bound as values; the second order-taker
// is found by the name anywhere in the order's remark (副接), so a
// one-character name also matches longer names that contain it, as the
// studio's sheets have always counted.
namespace EmployeePerformance {

struct Employee
{
    QString id;
    QString name;
};

// The order view's two grids, cell texts, row 0 the header row.
struct OrderView
{
    QList<QStringList> occurred; // header, one row per day, 合计, 合计发生项目数量, 项目平均金额
    QList<QStringList> settled;  // header, one row per day, 合计
    Money::Cents occurredTotals[6] = {};
    qint64 counts[6] = {};
    Money::Cents settledTotals[6] = {};
};

QStringList occurredHeader();
QStringList settledHeader();

OrderView orderView(AnalysisContext &ctx, const Employee &employee, const AnalysisPeriod &period);

using Table = AnalysisTable;

struct ServiceView
{
    Table occurred; // 时间日期, 姓名, 服务订单金额, 加片项目发生金额, 服务项目
    Table settled;  // 时间日期, 姓名, 服务订单业绩, 加片项目完帐金额, 欠款, 服务项目
    QStringList warnings; // scratch-table faults met on the way (the run goes on)
};

// The scratch tables the service view needs on its connection.
QStringList scratchTables();
ServiceView serviceView(AnalysisContext &ctx, const Employee &employee, const AnalysisPeriod &period);

struct OtherView
{
    Table occurred; // 订单号, 客户姓名, 收费项目, 发生金额, 日期
    Table settled;  // 订单号, 客户姓名, 收费项目, 完帐金额, 欠款, 日期
};

OtherView otherView(AnalysisContext &ctx, const Employee &employee, const AnalysisPeriod &period);

// The title line of the service and other views' grid reports.
QString gridTitle(const QString &name, const AnalysisPeriod &period);

} // namespace EmployeePerformance
