#pragma once

#include "AnalysisQuery.h"
#include "Money.h"

#include <QList>
#include <QSqlRecord>
#include <QStringList>
#include <optional>

// The statements and rules of the sales and cash analyses: customers by
// area (客户区域分析), package sales (套系销售分析), the income comparison of
// two periods (收入比较), the cashier statistics (收银统计) and the
// order-taking query (接单查询). Read-only; the windows show what these
// return. Security deposits ("押金") are never income.
namespace SalesRecords {

// A period ticked on ("按时间"): whole days from `from` to `to`.
using Period = AnalysisPeriod;

// ---- Customers by area ----------------------------------------------------

// Whose rows the area list is built on: "以男方为主" (the groom's) or
// "以女方为主" (the bride's); the partner's rows are the detail level.
enum class Side { Groom, Bride };
QString sexOf(Side side);     // "男" / "女"
Side otherSide(Side side);

// One row per customer of the side's sex having orders (in the period when
// given): 客户卡号, 客户姓名, 订单号 (the latest), 登记日期 (the latest), 性别,
// 生日, 手机号, 职业, 介绍人, 客户区域 (the area's name); sorted by area
// descending, customers without an area last (by name descending for the
// bride's side in a period).
AnalysisQuery areaList(Side side, const std::optional<Period> &period);
// The chart: 客户区域, 数量 = one count per order of the side's customers.
AnalysisQuery areaChart(Side side, const std::optional<Period> &period);
// The print title of the area list.
QString areaTitle(Side side, const std::optional<Period> &period);

// ---- Package sales ---------------------------------------------------------

// One row per order, ordered by package: 订单号, 客户名称, 手机号 (the groom's
// mobile, else the bride's), 套系名称, 登记日期, 订单金额, 订单折扣, 实收金额, 介绍人.
AnalysisQuery packageList(const std::optional<Period> &period);
// The chart: 套系名称, 数量 (and 时间, the latest registration, in a period).
AnalysisQuery packageChart(const std::optional<Period> &period);
QString packageTitle(const std::optional<Period> &period);

// The mobile numbers of the chosen rows that have one, in row order, for
// the SMS window ("发送短信").
QStringList mobileNumbers(const QList<QSqlRecord> &rows, const QString &column);

// ---- Income comparison -----------------------------------------------------

// The payments of a pane's period except security deposits, by payment
// date: from 00:00:01 of the first day to 23:59:59 of the last.
AnalysisQuery incomeList(const Period &period);

// Money paid with points counts in 实收金额 like cash, but never reached the
// drawer: a payment is paid with points when the cashier wrote it so (its
// 备注 "消费积分…"). The list shows how each was paid (付款方式, "现金" or
// "积分", added after the statement's columns) and the footer both parts.
bool paidWithPoints(const QSqlRecord &row);
QList<QSqlRecord> withPaymentKind(QList<QSqlRecord> rows);

struct IncomeTotals
{
    Money::Cents due = 0;    // 应收金额
    Money::Cents paid = 0;   // 实收金额
    Money::Cents cash = 0;   // of which paid in cash (the drawer's)
    Money::Cents points = 0; // of which paid with points
    int rows = 0;
};
IncomeTotals incomeTotals(const QList<QSqlRecord> &rows);
// "合计:    应收金额 …    实收金额 …（现金 …，积分 …）    共 n 笔"
QString incomeFooter(const IncomeTotals &totals);

// The bars under the two panes: a run of the first pane clears the chart
// and adds "时间段[1]", a run of the second adds "时间段[2]" to what is there.
class IncomeChart
{
public:
    struct Bar
    {
        QString label;
        Money::Cents value;
    };
    void add(int pane, Money::Cents value);
    const QList<Bar> &bars() const { return m_bars; }

private:
    QList<Bar> m_bars;
};

// "EXCEL/收入 2026-05-20 时间段1.xls" (relative to the program's folder):
// each pane its own file, so exporting the second never replaces the first.
QString incomeExportName(const QDate &today, int pane);

// ---- Cashier statistics and order taking -----------------------------------

enum class Choice { Today, Yesterday, Chosen };

// The bounds of the cashier statistics: a day runs to 00:00:00 of the next
// day (a payment stamped exactly then is in both days); a chosen period to
// 23:59:59 of its last day.
struct Bounds
{
    QDateTime from, to;
};
Bounds cashierBounds(Choice choice, const QDate &today, const QDate &from, const QDate &to);
// Every payment, deposits included: 流水号, 订单号, 客户名称, 收费项目名称,
// 收费金额, 收银日期, 收银员.
AnalysisQuery cashierList(Choice choice, const QDate &today, const QDate &from, const QDate &to);
QString cashierTitle(Choice choice, const QDate &today, const QDate &from, const QDate &to);

// Orders registered on the day (or in the chosen period): 订单号, 客户卡号,
// 客户名称, 登记日期, 应收金额, 已收金额 (payments except deposits, empty when
// none), 接单人.
AnalysisQuery orderTaking(Choice choice, const QDate &today, const QDate &from, const QDate &to);

// The empty-result message of both.
QString noRowsMessage();

} // namespace SalesRecords
