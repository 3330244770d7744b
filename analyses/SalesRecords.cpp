/*
 * Builds the parameterised SQL statements, print titles and income sums behind the sales and cash
 * analyses, for the windows to run and show. Each query function fills an AnalysisQuery with its
 * statement text and named values, adding the :a and :b period bounds only when a period is given,
 * so the text and its parameter set change together. The income helpers work on rows already read:
 * withPaymentKind adds a payment-kind field, incomeTotals sums cents split by paidWithPoints, and
 * incomeFooter formats those sums. IncomeChart keeps the bars of the comparison chart across runs
 * of its two panes.
 */
#include "SalesRecords.h"

#include <QSqlField>

namespace SalesRecords {

namespace {

// Left padding that pushes the print titles toward the middle of the page; a count of zero gives
// an empty string.
QString spaces(int n) { return QString(n, QLatin1Char(' ')); }

// Registration dates of a ticked period; orders carry no time of day, the
// last day is taken whole all the same.
void periodParams(const std::optional<Period> &period, SqlParams &params)
{
    // Dereferences the optional without a check, so it may only be called inside the caller's own
    // `if (period)`, which every caller here does; :a and :b are the names each statement's
    // between clause uses.
    params.insert(QStringLiteral("a"), period->fromBound());
    params.insert(QStringLiteral("b"), period->toBound());
}

} // namespace

QString sexOf(Side side)
{
    // The values stored in Cstm_Sex and bound to :s in the area statements.
    return side == Side::Groom ? QStringLiteral("男") : QStringLiteral("女");
}

Side otherSide(Side side)
{
    // Used to read the partner rows that form the tree's detail level.
    return side == Side::Groom ? Side::Bride : Side::Groom;
}

AnalysisQuery areaList(Side side, const std::optional<Period> &period)
{
    AnalysisQuery q;
    // The inner join keeps only customers with at least one order, while the left join keeps
    // customers whose area has no kind row, leaving 客户区域 null; max() over the order columns yields
    // the latest order number and registration date of each group.
    q.sql = QStringLiteral(
        "select a.Cstm_ID as 客户卡号,a.Cstm_Name as 客户姓名,max(b.Oder_ID) as 订单号,max(b.Oder_RegDate) as 登记日期,"
        "a.Cstm_Sex as 性别,a.Cstm_Birthday as 生日,a.Cstm_MobilePhone as 手机号,a.Cstm_Vocation as 职业,"
        "a.Cstm_Introducer as 介绍人,c.Kind_Name as 客户区域 "
        "from (T_Customer a inner join T_Order b on a.Cstm_ID=b.Cstm_ID) left join T_VariedKind c on a.Cstm_Area=c.Kind_ID "
        "where (a.Cstm_Sex=:s)");
    q.params.insert(QStringLiteral("s"), sexOf(side));
    if (period) {
        // Appended straight after the sex test's closing bracket, giving `(...)and(...)` ahead of
        // the group by.
        q.sql += QStringLiteral("and(b.Oder_RegDate between :a and :b)");
        periodParams(period, q.params);
    }
    // Psnl_ID is grouped on so that it can serve as the tie-breaker in the order by below.
    q.sql += QStringLiteral(
        " group by a.Psnl_ID,a.Cstm_ID,a.Cstm_Name,a.Cstm_Sex,a.Cstm_Birthday,a.Cstm_MobilePhone,a.Cstm_Vocation,"
        "a.Cstm_Introducer,c.Kind_Name");
    // Customers without an area come last on both engines (they sort nulls
    // at opposite ends).
    if (side == Side::Bride && period)
        q.sql += QStringLiteral(" order by a.Cstm_Name desc,a.Psnl_ID");
    else
        q.sql += QStringLiteral(" order by case when c.Kind_Name is null then 1 else 0 end,c.Kind_Name desc,a.Psnl_ID");
    return q;
}

AnalysisQuery areaChart(Side side, const std::optional<Period> &period)
{
    AnalysisQuery q;
    // Plain inner joins on all three tables, so orders of customers without an area kind are left
    // out of the chart though the list shows them; count(*) counts joined order rows, so a
    // customer with three orders adds three.
    q.sql = QStringLiteral("select c.Kind_Name as 客户区域,count(*) as 数量 from T_Customer a,t_order b,T_VariedKind c "
                           "where (a.Cstm_ID=b.Cstm_ID)and(a.Cstm_Area=c.Kind_ID)and(a.Cstm_Sex=:s)");
    q.params.insert(QStringLiteral("s"), sexOf(side));
    if (period) {
        q.sql += QStringLiteral("and(b.Oder_RegDate between :a and :b)");
        periodParams(period, q.params);
    }
    // Area names descending, the same direction as the list's groups.
    q.sql += QStringLiteral(" group by c.Kind_Name order by c.Kind_Name desc");
    return q;
}

QString areaTitle(Side side, const std::optional<Period> &period)
{
    // 37 spaces, the side label, 7 spaces and the time label; the period text follows only when a
    // period is ticked, otherwise the title stops at the label.
    QString t = spaces(37) + (side == Side::Groom ? QStringLiteral("以男宾为主") : QStringLiteral("以女宾为主"))
                + spaces(7) + QStringLiteral("时间: ");
    if (period)
        t += period->text();
    return t + QStringLiteral("\n ");
}

AnalysisQuery packageList(const std::optional<Period> &period)
{
    // One row per order: the couple's mobile is the groom's, or the bride's
    // when the groom has none (joining both partners would list every order
    // twice).
    AnalysisQuery q;
    // Both subqueries look up T_Customer by the order's Cstm_ID, so a couple shares one card
    // number; the first takes only male rows with a non-empty mobile, and coalesce falls back to
    // the second, any sex, only when the first yields null.
    q.sql = QStringLiteral(
        "select b.Oder_ID as 订单号,b.Cstm_Name as 客户名称,"
        "coalesce((select max(m.Cstm_MobilePhone) from T_Customer m where (m.Cstm_ID=b.Cstm_ID)and(m.Cstm_Sex='男')"
        "and(m.Cstm_MobilePhone<>'')),"
        "(select max(f.Cstm_MobilePhone) from T_Customer f where (f.Cstm_ID=b.Cstm_ID)and(f.Cstm_MobilePhone<>''))) as 手机号,"
        "b.Phse_Name as 套系名称,b.Oder_RegDate as 登记日期,b.Oder_Money as 订单金额,b.Oder_Agio as 订单折扣,"
        "b.Oder_MoneyFact as 实收金额,b.Oder_Introducer as 介绍人 from T_Order b");
    if (period) {
        q.sql += QStringLiteral(" where b.Oder_RegDate between :a and :b");
        periodParams(period, q.params);
    }
    // Orders of one package sit together, then by order number.
    q.sql += QStringLiteral(" order by b.Phse_Name,b.Oder_ID");
    return q;
}

AnalysisQuery packageChart(const std::optional<Period> &period)
{
    AnalysisQuery q;
    // With a period the chart also returns 时间; without one that column is absent, and chartOf only
    // reads 套系名称 and 数量 either way.
    if (period) {
        q.sql = QStringLiteral("select Phse_Name as 套系名称,max(Oder_RegDate) as 时间,count(*) as 数量 from T_Order "
                               "where Oder_RegDate between :a and :b group by Phse_Name order by Phse_Name");
        periodParams(period, q.params);
    } else {
        q.sql = QStringLiteral("select Phse_Name as 套系名称,count(*) as 数量 from T_Order group by Phse_Name order by Phse_Name");
    }
    return q;
}

QString packageTitle(const std::optional<Period> &period)
{
    // Same layout as areaTitle with 21 leading spaces; after the newline come two spaces.
    QString t = spaces(21) + QStringLiteral("时间: ");
    if (period)
        t += period->text();
    return t + QStringLiteral("\n  ");
}

QStringList mobileNumbers(const QList<QSqlRecord> &rows, const QString &column)
{
    QStringList out;
    for (const QSqlRecord &r : rows) {
        // Trimmed, and blank values dropped, while duplicates are kept; values ' 1 ', '' and '2'
        // give the list 1, 2.
        const QString n = r.value(column).toString().trimmed();
        if (!n.isEmpty())
            out << n;
    }
    return out;
}

AnalysisQuery incomeList(const Period &period)
{
    AnalysisQuery q;
    // Deposits are excluded by item name; Chtl_ID after Chtl_Date keeps a fixed order among
    // payments with the same timestamp.
    q.sql = QStringLiteral(
        "select Chtl_Log as 收费流水号,Cstm_Name as 客户名称,Oder_ID as 订单号,Chtl_Item as 收费项目名称,Chtl_Money as 应收金额,"
        "Chtl_Agio as 折扣,Chtl_MoneyFact as 实收金额,Chtl_OperatorID as 收银员编号,Chtl_Remark as 备注 from T_ChargeTotal"
        " where (Chtl_Item<>'押金')and(Chtl_Date>=:a)and(Chtl_Date<=:b) order by Chtl_Date,Chtl_ID");
    // The lower bound starts one second into the first day, so a payment stamped exactly 00:00:00
    // of that day falls outside the range.
    q.params.insert(QStringLiteral("a"), QDateTime(period.from, QTime(0, 0, 1)));
    q.params.insert(QStringLiteral("b"), period.toBound());
    return q;
}

// Only the start of the remark is tested, so any remark beginning with 消费积分 counts as points
// whatever follows it.
bool paidWithPoints(const QSqlRecord &row)
{
    // The cashier writes a payment made with points with the remark
    // "消费积分" and the points spent ("消费积分300"); cash says "现金支付".
    return row.value(QStringLiteral("备注")).toString().startsWith(QStringLiteral("消费积分"));
}

// The two values of the added 付款方式 column.
QString pointsKind() { return QStringLiteral("积分"); }
QString cashKind() { return QStringLiteral("现金"); }

QList<QSqlRecord> withPaymentKind(QList<QSqlRecord> rows)
{
    // The list is taken by value, so the caller's rows are left without the extra field and only
    // the returned copy carries it, last in each record.
    for (QSqlRecord &r : rows) {
        // A fresh QString field per record holding 积分 or 现金 as paidWithPoints decides.
        QSqlField kind(QStringLiteral("付款方式"), QMetaType(QMetaType::QString));
        kind.setValue(paidWithPoints(r) ? pointsKind() : cashKind());
        r.append(kind);
    }
    return rows;
}

IncomeTotals incomeTotals(const QList<QSqlRecord> &rows)
{
    IncomeTotals t;
    for (const QSqlRecord &r : rows) {
        // Money::cents keeps all sums in whole cents; each row's 实收金额 goes to paid and to exactly
        // one of points or cash, so cash plus points always equals paid.
        const Money::Cents paid = Money::cents(r.value(QStringLiteral("实收金额")));
        t.due += Money::cents(r.value(QStringLiteral("应收金额")));
        t.paid += paid;
        (paidWithPoints(r) ? t.points : t.cash) += paid;
        ++t.rows;
    }
    return t;
}

QString incomeFooter(const IncomeTotals &t)
{
    // Two arg calls because the four strings fill %1 to %4 in one call and the int row count then
    // fills %5.
    return QStringLiteral("合计:    应收金额 %1    实收金额 %2（现金 %3，积分 %4）    共 %5 笔")
        .arg(Analysis::plain(t.due), Analysis::plain(t.paid), Analysis::plain(t.cash), Analysis::plain(t.points))
        .arg(t.rows);
}

void IncomeChart::add(int pane, Money::Cents value)
{
    // Pane 1 starts a fresh comparison and any other number appends: runs of panes 1, 2, 2 give
    // bars [1], [2], [2], and a further run of pane 1 leaves only [1].
    if (pane == 1)
        m_bars.clear();
    m_bars.append({QStringLiteral("时间段[%1]").arg(pane), value});
}

QString incomeExportName(const QDate &today, int pane)
{
    // A relative path; exportPane joins it to the program folder.
    return QStringLiteral("EXCEL/收入 ") + DateText::date(today) + QStringLiteral(" 时间段%1.xls").arg(pane);
}

Bounds cashierBounds(Choice choice, const QDate &today, const QDate &from, const QDate &to)
{
    switch (choice) {
    // Midnight to the next midnight, both ends included by the between of cashierList.
    case Choice::Today: return {today.startOfDay(), today.addDays(1).startOfDay()};
    case Choice::Yesterday: return {today.addDays(-1).startOfDay(), today.startOfDay()};
    // Breaks out to the shared return below, which also serves any value not listed.
    case Choice::Chosen: break;
    }
    // A chosen period runs from midnight of from to 23:59:59 of to; from after to gives a range
    // with no rows.
    return {from.startOfDay(), QDateTime(to, QTime(23, 59, 59))};
}

AnalysisQuery cashierList(Choice choice, const QDate &today, const QDate &from, const QDate &to)
{
    const Bounds b = cashierBounds(choice, today, from, to);
    AnalysisQuery q;
    // No item filter, so deposits are listed here, unlike incomeList.
    q.sql = QStringLiteral(
        "select Chtl_Log as 流水号,Oder_ID as 订单号,Cstm_Name as 客户名称,Chtl_Item as 收费项目名称,Chtl_MoneyFact as 收费金额,"
        "Chtl_Date as 收银日期,Chtl_OperatorID as 收银员 from T_ChargeTotal where Chtl_Date between :a and :b "
        "order by Chtl_Date,Chtl_ID");
    q.params.insert(QStringLiteral("a"), b.from);
    q.params.insert(QStringLiteral("b"), b.to);
    return q;
}

QString cashierTitle(Choice choice, const QDate &today, const QDate &from, const QDate &to)
{
    QString when;
    switch (choice) {
    case Choice::Today: when = DateText::date(today); break;
    case Choice::Yesterday: when = DateText::date(today.addDays(-1)); break;
    case Choice::Chosen: when = Period{from, to}.text(); break;
    }
    return spaces(44) + QStringLiteral("时间: ") + when + QStringLiteral("\n ");
}

AnalysisQuery orderTaking(Choice choice, const QDate &today, const QDate &from, const QDate &to)
{
    AnalysisQuery q;
    // 已收金额 is a correlated sum of the order's non-deposit payments; sum over no rows yields null,
    // which shows as the empty cell.
    q.sql = QStringLiteral(
        "select a.Oder_ID as 订单号,a.Cstm_ID as 客户卡号,a.Cstm_Name as 客户名称,a.Oder_RegDate as 登记日期,"
        "a.Oder_MoneyFact as 应收金额,(select sum(c.Chtl_MoneyFact) from T_ChargeTotal c "
        "where (c.Oder_ID=a.Oder_ID)and(c.Chtl_Item<>'押金')) as 已收金额,a.Oder_SalesManID as 接单人 "
        "from T_Order a where a.Oder_RegDate between :a and :b order by a.Oder_RegDate,a.Oder_ID");
    // Registration dates are days; each choice is taken as whole days.
    QDate first = from, last = to;
    // Today and Yesterday ignore from and to and collapse to a single day; Chosen uses the two
    // dates as given.
    if (choice == Choice::Today)
        first = last = today;
    else if (choice == Choice::Yesterday)
        first = last = today.addDays(-1);
    q.params.insert(QStringLiteral("a"), AnalysisPeriod::dayStart(first));
    q.params.insert(QStringLiteral("b"), AnalysisPeriod::dayEnd(last));
    return q;
}

QString noRowsMessage()
{
    // Shown by DayChoiceWindow when a run returns no rows.
    return QStringLiteral("没有找到符合条件的记录");
}

} // namespace SalesRecords
