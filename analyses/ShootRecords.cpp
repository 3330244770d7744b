/*
 * Builds the SQL and the counting rules behind the follow-up, unfinished-shoot, not-yet-shot,
 * booking and month-volume summaries. Most functions only return an AnalysisQuery, the SQL text
 * with its named parameters, for a window to run. A period is always bound as :a and :b from
 * AnalysisPeriod's bounds. monthShootVolume is the one function that reads the database itself: it
 * runs four grouped queries, adds their counts into a fixed twenty-column array per day, then
 * writes text rows and a total row. bookingTotals works on rows already read, counting each order
 * number once.
 */
#include "ShootRecords.h"
#include "Database.h"

#include <QHash>
#include <array>
#include <QSet>
#include <cmath>

namespace ShootRecords {

namespace {

// The reminder action texts that mark an indoor or an outdoor shoot entry in T_RemindData; every
// statement here matches them exactly, so they must equal the stored texts character for
// character.
const QString Indoor = QStringLiteral("拍照(内景)");
const QString Outdoor = QStringLiteral("拍照(外景)");

QString spaces(int n) { return QString(n, QLatin1Char(' ')); }

// Binds :a and :b only, so any statement given these parameters must name both.
SqlParams periodParams(const QDate &from, const QDate &to)
{
    const AnalysisPeriod p{from, to};
    return {{QStringLiteral("a"), p.fromBound()}, {QStringLiteral("b"), p.toBound()}};
}

// The paid amount of the order in `alias` (payments except deposits).
QString paidOf(const QString &alias)
{
    // A correlated subquery on the given alias; an order with no payments but deposits yields SQL
    // null, not zero.
    return QStringLiteral("(select sum(p.Chtl_MoneyFact) from T_ChargeTotal p where (p.Oder_ID=%1.Oder_ID)"
                          "and(p.Chtl_Item<>'押金'))")
        .arg(alias);
}

} // namespace

AnalysisQuery lostOrders(const QDate &from, const QDate &to)
{
    // Oder_ls=true selects the lost orders; between includes both bounds.
    return {QStringLiteral("select Oder_ID as 订单号,Cstm_ID as 客户编号,Cstm_Name as 客户姓名,Oder_PhyKind as 拍摄类型,"
                           "Phse_Name as 较欣赏套系,Oder_MoneyFact as 金额,Oder_RegDate as 订单日期,Oder_SalesManID as 接单员 "
                           "from T_Order where (Oder_ls=true)and(Oder_RegDate between :a and :b) order by oder_id"),
            periodParams(from, to)};
}

AnalysisQuery customersOf(const QString &card)
{
    // A card can hold more than one customer row (the couple), listed by Psnl_ID; the left join
    // keeps a customer whose grade has no T_AreaGrade row.
    return {QStringLiteral("select a.Cstm_ID as 客户卡号,a.Cstm_Name as 客户姓名,a.Cstm_Sex as 性别,a.Cstm_Birthday as 生日,"
                           "a.Cstm_Phone as 电话,a.Cstm_MobilePhone as 手机,a.Cstm_MobilePhone1 as 小灵通,"
                           "g.Argd_Name as 客户等级,a.Cstm_Address as 住址 "
                           "from T_Customer a left join T_AreaGrade g on a.Cstm_Grade=g.Argd_ID where a.Cstm_ID=:c "
                           "order by a.Psnl_ID"),
            {{QStringLiteral("c"), card}}};
}

AnalysisQuery leadsRegistered(const QDate &from, const QDate &to)
{
    return {QStringLiteral("select Cstm_id as 客户卡号,Cstm_name as 客户姓名,Cstm_sex as 性别,Cstm_phone as 电话,"
                           "Cstm_mobilephone as 手机,Cstm_address as 地址,Oder_phykind as 拍摄类型,Oder_money as 预算,"
                           "Phse_name as 较欣赏套系,Oder_salesmanid as 接洽门市 from T_LatencyClient "
                           "where Cstm_date between :a and :b order by Cstm_date,Id"),
            periodParams(from, to)};
}

QList<int> leadColumnsHiddenInPrint()
{
    // Zero-based positions in leadsRegistered's column order (1 is 客户姓名, 7 is 预算); reordering that
    // select must change these.
    return {1, 7};
}

QString unclosedTitle(const QDate &from, const QDate &to)
{
    // The padding of 44 spaces places the period text on the printed title; the trailing newline
    // and space leave a blank line under it.
    return spaces(44) + QStringLiteral("时间: ") + AnalysisPeriod{from, to}.text() + QStringLiteral("\n ");
}

QString caption(ShootKind kind)
{
    switch (kind) {
    case ShootKind::Indoor: return QStringLiteral("内景未拍");
    case ShootKind::Outdoor: return QStringLiteral("外景未拍");
    case ShootKind::Both: break;
    }
    // Reached by Both and by any value outside the enum.
    return QStringLiteral("全部显示");
}

AnalysisQuery unfinishedShoots(ShootKind kind)
{
    // Package payments only: no charge item id.
    const QString paid = QStringLiteral("(select sum(p.Chtl_MoneyFact) from T_ChargeTotal p where (p.Oder_ID=b.Oder_ID)"
                                        "and(p.Chtl_Item<>'押金')and(p.Chtl_ItemID is null))");
    // Only the two shoot actions pass the where clause, so min differing from max means the order
    // has both kinds unfinished and gets the :both text. The paid subquery is correlated on
    // b.Oder_ID, a grouping column, so it is evaluated once per order.
    if (kind == ShootKind::Both) {
        // One row per order; its paid amount once, whatever the number of
        // its unfinished entries. An order waiting for both shoots names both.
        return {QStringLiteral("select b.Oder_ID as 订单号,b.Cstm_Name as 客户名称,b.Phse_Name as 预约套系,"
                               "b.Oder_RegDate as 订单日期,case when min(a.Rmdt_Action)<>max(a.Rmdt_Action) "
                               "then :both else min(a.Rmdt_Action) end as 提醒事项,%1 as 已付金额 "
                               "from T_RemindData a inner join T_Order b on a.Oder_ID=b.Oder_ID "
                               "where (a.Rmdt_bit=false)and((a.Rmdt_Action=:i)or(a.Rmdt_Action=:o)) "
                               "group by b.Oder_ID,b.Cstm_Name,b.Phse_Name,b.Oder_RegDate order by b.Oder_ID")
                    .arg(paid),
                {{QStringLiteral("i"), Indoor}, {QStringLiteral("o"), Outdoor},
                 {QStringLiteral("both"), Indoor + QLatin1Char(' ') + Outdoor}}};
    }
    // One row per unfinished entry of the kind: an order with two such entries shows twice, each
    // repeating the same paid amount, ordered by entry id.
    return {QStringLiteral("select b.Oder_ID as 订单号,b.Cstm_Name as 客户名称,b.Phse_Name as 预约套系,b.Oder_RegDate as 订单日期,"
                           "a.Rmdt_Action as 提醒事项,%1 as 已付金额 from T_RemindData a inner join T_Order b on a.Oder_ID=b.Oder_ID "
                           "where (a.Rmdt_bit=false)and(a.Rmdt_Action=:k) order by b.Oder_ID,a.Rmdt_ID")
                .arg(paid),
            {{QStringLiteral("k"), kind == ShootKind::Indoor ? Indoor : Outdoor}}};
}

QString unfinishedTitle(ShootKind kind)
{
    return spaces(50) + caption(kind);
}

AnalysisQuery notYetShot()
{
    // Grouped per order; max(Rmdt_Date) picks the latest start among its unfinished indoor and
    // outdoor entries.
    return {QStringLiteral("select b.Oder_ID as 订单号,b.Cstm_ID as 客户编号,b.Cstm_Name as 客户姓名,b.Oder_marrydate as 结婚日期,"
                           "b.Oder_SalesManID as 接单员,b.Oder_Earnest as 定金,b.Phse_Name as 套系名称,max(a.Rmdt_Date) as 预约时间 "
                           "from T_RemindData a inner join T_Order b on a.Oder_ID=b.Oder_ID "
                           "where (a.Rmdt_bit=false)and((a.Rmdt_Action=:i)or(a.Rmdt_Action=:o)) "
                           "group by b.Oder_ID,b.Cstm_ID,b.Cstm_Name,b.Oder_marrydate,b.Oder_SalesManID,b.Oder_Earnest,b.Phse_Name "
                           "order by b.Oder_ID"),
            {{QStringLiteral("i"), Indoor}, {QStringLiteral("o"), Outdoor}}};
}

AnalysisQuery bookings(const QString &employeeId, const std::optional<AnalysisPeriod> &period)
{
    AnalysisQuery q;
    // Both left joins keep an order with no entries (its dates null), and an order with m indoor
    // and n outdoor entries yields m × n rows, which is why bookingTotals drops repeated order
    // numbers.
    q.sql = QStringLiteral("select b.Oder_RegDate as 接单日期,b.Oder_ID as 订单号,b.Cstm_ID as 客户编号,b.Cstm_Name as 客户名称,"
                           "b.Phse_Name as 套系名称,i.Rmdt_Date as 内景拍摄时间,o.Rmdt_Date as 外景拍摄时间,%1 as 已收金额,"
                           "b.Oder_MoneyFact as 订单金额,b.Oder_PhyKind as 拍摄类型,b.Oder_SalesManID as 接单员 "
                           "from (T_Order b left join (select Oder_ID,Rmdt_Date,Rmdt_ID from T_RemindData where Rmdt_Action=:i) i "
                           "on i.Oder_ID=b.Oder_ID) left join (select Oder_ID,Rmdt_Date,Rmdt_ID from T_RemindData "
                           "where Rmdt_Action=:o) o on o.Oder_ID=b.Oder_ID where (b.Oder_SalesManID=:p)")
                .arg(paidOf(QStringLiteral("b")));
    q.params = {{QStringLiteral("i"), Indoor}, {QStringLiteral("o"), Outdoor}, {QStringLiteral("p"), employeeId}};
    if (period) {
        // Appended right after the closing parenthesis of the salesman condition, so no space is
        // needed before and.
        q.sql += QStringLiteral("and(b.Oder_RegDate between :a and :b)");
        q.params.insert(periodParams(period->from, period->to));
    }
    q.sql += QStringLiteral(" order by b.Oder_RegDate,b.Oder_ID,i.Rmdt_ID,o.Rmdt_ID");
    return q;
}

BookingTotals bookingTotals(const QList<QSqlRecord> &rows)
{
    // Only the first row of each order number is summed. Example: an order with two indoor entries
    // and one outdoor gives two rows; its 已收金额 and 订单金额 are added once.
    BookingTotals t;
    QSet<QString> seen;
    for (const QSqlRecord &r : rows) {
        const QString order = r.value(QStringLiteral("订单号")).toString();
        if (seen.contains(order))
            continue;
        seen.insert(order);
        t.received += Money::cents(r.value(QStringLiteral("已收金额")));
        t.ordered += Money::cents(r.value(QStringLiteral("订单金额")));
    }
    return t;
}

QString needPersonMessage() { return QStringLiteral("请选择门市人员！"); }
QString noBookingsMessage() { return QStringLiteral("没有找到任何记录!"); }

QStringList volumeHeaders()
{
    return {QStringLiteral("  日期  "), QStringLiteral("星期"), QStringLiteral("入客量"), QStringLiteral("店内成交量"),
            QStringLiteral("成交率"),   QStringLiteral("婚纱"), QStringLiteral("艺术"),   QStringLiteral("其他"),
            QStringLiteral("内景"),     QStringLiteral("外景"), QStringLiteral("拍完"),   QStringLiteral("新单"),
            QStringLiteral("上月"),     QStringLiteral("上二月"), QStringLiteral("新单"), QStringLiteral("上月"),
            QStringLiteral("上二月"),   QStringLiteral("新单"), QStringLiteral("上月"),   QStringLiteral("上二月")};
}

QList<int> volumeColumnWidths()
{
    return {89, 29, 44, 64, 39, 39, 39, 39, 35, 37, 37, 39, 39, 39, 39, 39, 39, 39, 39, 39};
}

QString rate(qint64 deals, qint64 walkIns)
{
    // Nobody counted gives an empty text rather than a division by zero.
    if (walkIns == 0)
        return {};
    // Rounded to the nearest whole percent: 2 deals of 3 walk-ins is 66.67, shown as 67%.
    return QString::number(std::llround(double(deals) * 100.0 / double(walkIns))) + QLatin1Char('%');
}

int monthsBefore(const QDate &registered, const QDate &day)
{
    // Counts months on a single scale of year × 12 + month, so the year end needs no special case:
    // a December registration against a day in the February after gives 14 - 12 = 2. A
    // registration later than the day's month gives a negative number.
    return (day.year() * 12 + day.month()) - (registered.year() * 12 + registered.month());
}

QList<QStringList> monthShootVolume(Database &db, const QDate &from, const QDate &to,
                                    const std::function<bool(int row)> &progress)
{
    // Positions in the output row (0 is the date, 1 the weekday). From Month0 come three groups of
    // three, one per shoot kind, holding new, last month and the month before that: art (1)
    // registered last month (1) lands in 11 + 3 + 1 = 15. Twenty columns is 11 plus those nine.
    enum Col { Walk = 2, Deal = 3, Rate = 4, Wedding = 5, Art = 6, Other = 7, In = 8, Out = 9, Done = 10, Month0 = 11 };
    constexpr int Columns = 20;
    // Both ends are included; a `to` before `from` gives no day, so no query runs and only the
    // total row is returned.
    const qint64 days = from.daysTo(to) + 1;
    QList<std::array<qint64, Columns>> counts(qMax<qint64>(days, 0));
    for (auto &c : counts)
        c.fill(0);
    const SqlParams period = periodParams(from, to);
    SqlParams shoots = period;
    shoots.insert(QStringLiteral("i"), Indoor);
    shoots.insert(QStringLiteral("o"), Outdoor);
    // A date's index in the period, or -1 when the value is no valid date or falls outside it;
    // rows mapped to -1 are skipped.
    auto rowOf = [&](const QVariant &v) -> qint64 {
        const QDate d = DateText::toDate(v);
        const qint64 k = d.isValid() ? from.daysTo(d) : -1;
        return k >= 0 && k < days ? k : -1;
    };
    // Shoot kinds outside the three known texts map to -1, so such orders still count as deals but
    // in no kind column.
    auto kindColumn = [](const QString &kind) {
        if (kind == QStringLiteral("婚纱照"))
            return 0;
        if (kind == QStringLiteral("艺术写真"))
            return 1;
        if (kind == QStringLiteral("其他"))
            return 2;
        return -1;
    };

    if (days > 0) {
        // Walk-ins who did not book: potential customers registered that day.
        for (const QSqlRecord &r : db.records(QStringLiteral("select Cstm_date,count(*) from T_LatencyClient "
                                                             "where Cstm_date between :a and :b group by Cstm_date"),
                                              period)) {
            const qint64 k = rowOf(r.value(0));
            if (k >= 0)
                counts[k][Walk] += r.value(1).toLongLong();
        }
        // Orders of the day by shoot kind, lost or not.
        for (const QSqlRecord &r : db.records(QStringLiteral("select Oder_RegDate,Oder_PhyKind,Oder_ls,count(*) from T_Order "
                                                             "where Oder_RegDate between :a and :b "
                                                             "group by Oder_RegDate,Oder_PhyKind,Oder_ls"),
                                              period)) {
            const qint64 k = rowOf(r.value(0));
            if (k < 0)
                continue;
            const qint64 n = r.value(3).toLongLong();
            // A lost order is left out of the deal count but still counted under its shoot kind.
            if (!r.value(2).toBool())
                counts[k][Deal] += n;
            const int kind = kindColumn(r.value(1).toString());
            if (kind >= 0)
                counts[k][Wedding + kind] += n;
        }
        // Finished indoor and outdoor shoots ending that day (grouped by the
        // stored end; the day is taken here, which spares the engine a date
        // function per row).
        for (const QSqlRecord &r : db.records(QStringLiteral("select Rmdt_dateend,Rmdt_Action,count(*) from T_RemindData "
                                                             "where (Rmdt_bit=true)and(Rmdt_dateend between :a and :b)"
                                                             "and((Rmdt_Action=:i)or(Rmdt_Action=:o)) "
                                                             "group by Rmdt_dateend,Rmdt_Action"),
                                              shoots)) {
            const qint64 k = rowOf(r.value(0));
            if (k >= 0)
                counts[k][r.value(1).toString() == Indoor ? In : Out] += r.value(2).toLongLong();
        }
        // Orders whose last finished shoot ended that day, by shoot kind and
        // by how many months before that day they were registered. Only an
        // order with a finished shoot ending in the period can have its last
        // one there: those are found first (by the end's index), then their
        // last shoot (by the order's index). Counted by the engine per day,
        // kind and registration day: a row per order would be read for
        // nothing.
        for (const QSqlRecord &r : db.records(QStringLiteral("select b.Oder_PhyKind,b.Oder_RegDate,m.e,count(*) "
                                                             "from (select a.Oder_ID,max(a.Rmdt_dateend) as e from T_RemindData a "
                                                             "where (a.Rmdt_bit=true)and((a.Rmdt_Action=:i)or(a.Rmdt_Action=:o)) "
                                                             "and a.Oder_ID in (select c.Oder_ID from T_RemindData c "
                                                             "where (c.Rmdt_dateend between :a and :b)and(c.Rmdt_bit=true)"
                                                             "and((c.Rmdt_Action=:i)or(c.Rmdt_Action=:o))) "
                                                             "group by a.Oder_ID) m inner join T_Order b on b.Oder_ID=m.Oder_ID "
                                                             "where m.e between :a and :b "
                                                             "group by m.e,b.Oder_PhyKind,b.Oder_RegDate"),
                                              shoots)) {
            // m.e is the latest finished shoot end of each order; the outer where keeps only
            // orders whose latest end lies in the period, and the day index comes from that end.
            const qint64 k = rowOf(r.value(2));
            const int kind = kindColumn(r.value(0).toString());
            if (k < 0 || kind < 0)
                continue;
            const int before = monthsBefore(DateText::toDate(r.value(1)), from.addDays(k));
            // Orders registered more than two months before the day, or after its month, fall in
            // no column.
            if (before >= 0 && before <= 2)
                counts[k][Month0 + 3 * kind + before] += r.value(3).toLongLong();
        }
    }

    QList<QStringList> rows;
    std::array<qint64, Columns> total{};
    for (qint64 k = 0; k < days; ++k) {
        auto &c = counts[k];
        // Walk-ins become the unbooked leads plus the day's deals, so the rate below is deals over
        // everyone who came.
        c[Walk] += c[Deal];
        // 拍完 is the smaller of the day's finished indoor and outdoor counts.
        c[Done] = qMin(c[In], c[Out]);
        const QDate d = from.addDays(k);
        QStringList row{DateText::date(d), QString::number(d.dayOfWeek())};
        for (int col = Walk; col < Columns; ++col) {
            // The rate is computed, never summed, so total[Rate] stays zero and the total row
            // recomputes it from the summed deals and walk-ins.
            if (col == Rate) {
                row << rate(c[Deal], c[Walk]);
                continue;
            }
            row << QString::number(c[col]);
            total[col] += c[col];
        }
        rows << row;
        // Called after each finished row with its index; false discards the rows built so far.
        if (progress && !progress(int(k)))
            return {};
    }
    QStringList last{QStringLiteral("合计:"), QString()};
    for (int col = Walk; col < Columns; ++col)
        last << (col == Rate ? rate(total[Deal], total[Walk]) + (total[Walk] == 0 ? QStringLiteral("%") : QString())
                             : QString::number(total[col]));
    rows << last;
    return rows;
}

} // namespace ShootRecords
