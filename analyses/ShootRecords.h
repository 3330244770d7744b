#pragma once

#include "AnalysisQuery.h"
#include "Money.h"

#include <QList>
#include <QSqlRecord>
#include <QStringList>
#include <functional>

// The statements and rules of the summaries over follow-ups, unfinished
// shoots and bookings, and the month shoot-volume table: 未成交追单汇总,
// 拍摄未完成客户汇总, 未拍摄记录单, 门市个人预约登记记录, 月拍摄量汇总表.
namespace ShootRecords {

// ---- Unclosed follow-ups ---------------------------------------------------

// Lost orders registered in the period, by order number: 订单号, 客户编号,
// 客户姓名, 拍摄类型, 较欣赏套系, 金额, 订单日期, 接单员.
AnalysisQuery lostOrders(const QDate &from, const QDate &to);
// The couple's customer rows of a card: 客户卡号, 客户姓名, 性别, 生日, 电话,
// 手机, 小灵通, 客户等级, 住址.
AnalysisQuery customersOf(const QString &card);
// Potential customers registered in the period: 客户卡号, 客户姓名, 性别, 电话,
// 手机, 地址, 拍摄类型, 预算, 较欣赏套系, 接洽门市.
AnalysisQuery leadsRegistered(const QDate &from, const QDate &to);
// The two columns of the potential-customer page left out of its print
// (the second and the eighth: 客户姓名 and 预算).
QList<int> leadColumnsHiddenInPrint();
QString unclosedTitle(const QDate &from, const QDate &to);

// ---- Unfinished shoots -----------------------------------------------------

enum class ShootKind { Indoor, Outdoor, Both };
QString caption(ShootKind kind); // "内景未拍", "外景未拍", "全部显示"
// Unfinished entries of the kind with their order: 订单号, 客户名称, 预约套系,
// 订单日期, 提醒事项, 已付金额 (package payments except deposits). "全部显示"
// lists each order once, its paid amount counted once.
AnalysisQuery unfinishedShoots(ShootKind kind);
QString unfinishedTitle(ShootKind kind);

// Orders with an unfinished indoor or outdoor entry: 订单号, 客户编号, 客户姓名,
// 结婚日期, 接单员, 定金, 套系名称, 预约时间 (latest start of those entries).
AnalysisQuery notYetShot();

// ---- Store person bookings -------------------------------------------------

// The person's orders (registered in the period when given), one row per
// pair of its indoor and outdoor entries: 接单日期, 订单号, 客户编号, 客户名称,
// 套系名称, 内景拍摄时间, 外景拍摄时间, 已收金额, 订单金额, 拍摄类型, 接单员.
AnalysisQuery bookings(const QString &employeeId, const std::optional<AnalysisPeriod> &period);
// Footer sums: each order counted once, however many rows its entries make.
struct BookingTotals
{
    Money::Cents received = 0;
    Money::Cents ordered = 0;
};
BookingTotals bookingTotals(const QList<QSqlRecord> &rows);
QString needPersonMessage();    // "请选择门市人员！"
QString noBookingsMessage();    // "没有找到任何记录!"

// ---- Month shoot volume ----------------------------------------------------

// The twenty columns of the table, headers as shown.
QStringList volumeHeaders();
QList<int> volumeColumnWidths();

// One row per day from `from` to `to` and the total row "合计:", each of
// twenty texts. `progress(row)` is told each day's row as it is filled
// (0 to days - 1); returning false stops the run (empty result).
QList<QStringList> monthShootVolume(Database &db, const QDate &from, const QDate &to,
                                    const std::function<bool(int row)> &progress = {});
// "67%", "" when nobody came.
QString rate(qint64 deals, qint64 walkIns);
// The month of a registration relative to the month of a day: 0 the same
// month, 1 the month before, 2 the month before that (across the year end).
int monthsBefore(const QDate &registered, const QDate &day);

} // namespace ShootRecords
