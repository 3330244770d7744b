#pragma once

#include "AnalysisQuery.h"
#include "Money.h"

#include <QList>
#include <QSqlRecord>
#include <QStringList>

// The three summaries over every customer: the customer summary
// (客户资料汇总), the sub-card summary (子卡信息汇总) and the order income
// list (订单交易收入统计). Read-only.
namespace CustomerSummaries {

// One row per card number and name of the orders: 客户卡号, 客户姓名, 子卡总数,
// 子卡回收数, 积分, 交易金额 (payments except deposits), 来电数; a value with
// nothing to count is empty, not 0.
AnalysisQuery customerSummary();
// The card of the first customer row with that name, "未知客户" when none.
QString cardOfName(const QString &name);
// Every customer name (both partners of a couple), in table order.
QStringList customerNames();
// Whether a typed card number can filter the list (letters, digits, "-"
// and "_"); otherwise the window says "客户卡号格式不正确!".
bool validCard(const QString &card);
QString badCardMessage();
// The rows of one card.
QList<QSqlRecord> withCard(const QList<QSqlRecord> &rows, const QString &card);

struct SummaryTotals
{
    qint64 subCards = 0, returned = 0, calls = 0;
    Money::Cents points = 0, paid = 0;  // points are kept like amounts (two decimals)
};
SummaryTotals summaryTotals(const QList<QSqlRecord> &rows);

// One row per sub-card and per order of its mother card: 客户姓名 (hidden),
// 母卡编号, 子卡编号, 发放日期, 是否回收, 回收日期, 操作员编号, 备注.
AnalysisQuery subCardSummary();

// Order payments except deposits: 收费流水号, 客户编号, 客户名称, 订单号,
// 收费项目编号, 收费项目名称, 应收金额, 折扣, 实收金额, 操作员编号, 操作日期,
// 收银日期, 收银员编号, 备注, 部门编号.
AnalysisQuery orderIncome();
// Captions hidden in the income list's grid, and those left out of its print.
QStringList incomeHiddenColumns();
QStringList incomeHiddenInPrint();

QString subCardHeader();  // "子 卡 信 息 汇 总"
QString incomeHeader();   // "订 单 交 易 收 入 统 计"

} // namespace CustomerSummaries
