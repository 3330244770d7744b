/*
 * Computes one employee's performance over a period in three views. The order view gathers per-day
 * money from orders, billed items and payments into fixed column tables, then lays them out as
 * text rows with totals. The service view empties and refills the scratch tables T_LSYJ and T_WZYJ
 * from schedule entries, one row per order, and reads them back as grids. The other view lists the
 * remaining charge items directly. Each view reads through ctx.db(), reports progress through
 * ctx.step, and turns failed deletes and inserts on the scratch tables into warnings instead of
 * stopping.
 */
#include "EmployeePerformance.h"
#include "Database.h"

#include "DateText.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <QSqlQuery>

namespace {

// Item names compared with Chtl_Item; they are bound as parameters, never written into the
// statement text.
const QString Deposit = QStringLiteral("押金");
const QString Extra = QStringLiteral("加片");
// The four charge items of the order view, in column order (columns 3 to 6).
const QStringList Items = {QStringLiteral("加片"), QStringLiteral("安瓶"), QStringLiteral("新娘妆"), QStringLiteral("礼服")};

// The period's bounds and the employee, bound by name.
SqlParams periodParams(const AnalysisPeriod &period)
{
    // Binds only the bounds :a and :b; each caller inserts the employee's id or name itself under
    // its own placeholder.
    return {{"a", period.fromBound()}, {"b", period.toBound()}};
}

SqlParams itemParams()
{
    // Names the items :i0 to :i3 in Items order, matching the four-placeholder in-lists of
    // addItems and otherView; a fifth item would need those lists widened too.
    SqlParams p;
    for (int i = 0; i < Items.size(); ++i)
        p.insert(QStringLiteral("i%1").arg(i), Items.at(i));
    return p;
}

// Money and row count of one column on one day; a day absent from the hash reads as a zero cell
// through QHash::value.
struct DayCell
{
    Money::Cents money = 0;
    qint64 rows = 0;
};

// Per column, per day.
using DayTable = QHash<QDate, DayCell>;

// The four items of an employee from billed lines or receipts, into one day
// table per item: "加片" of any kind, the others as other consumption only.
void addItems(Database &db, const QString &table, const QString &dateColumn, const AnalysisPeriod &period,
              const EmployeePerformance::Employee &employee, DayTable *perItem)
{
    // table and dateColumn are spliced into the text with arg; the only callers pass fixed table
    // and column names from orderView.
    SqlParams p = periodParams(period);
    p.insert(itemParams());
    p.insert(QStringLiteral("id"), employee.id);
    QSqlQuery q = db.query(QStringLiteral("select %1,Chtl_Item,Chtl_Sign,Chtl_MoneyFact from %2 "
                                          "where (%1 between :a and :b)and(Chtl_saleid=:id)and(Chtl_Item in (:i0,:i1,:i2,:i3))")
                               .arg(dateColumn, table),
                           p);
    while (q.next()) {
        // The item's index is its column in perItem. With perItem pointing at occurred[2], "安瓶"
        // (index 1) lands in occurred[3]. A name outside Items gives -1 and is dropped.
        const int item = int(Items.indexOf(q.value(1).toString()));
        // Index 0 ("加片") counts whatever its Chtl_Sign is; the other three need a non-null sign
        // equal to 1, so a null sign drops the line.
        if (item < 0 || (item > 0 && (q.value(2).isNull() || q.value(2).toInt() != 1)))
            continue;
        // A line whose date does not give a valid day adds neither money nor count.
        if (const QDate d = Analysis::dayOf(q.value(0)); d.isValid()) {
            perItem[item][d].money += Money::cents(q.value(3));
            ++perItem[item][d].rows;
        }
    }
}

QString roles()
{
    // The employee matches when their id is in any of five role columns, or when Rmdt_remark
    // equals their full name; addRoles must bind every placeholder used here.
    return QStringLiteral("(a.Rmdt_EmployeeID=:r1 or a.Rmdt_SyId=:r2 or a.Rmdt_SyzlId=:r3 or a.Rmdt_HzId=:r4 "
                          "or a.Rmdt_HzzlId=:r5 or a.Rmdt_remark=:rname)");
}

void addRoles(SqlParams &p, const EmployeePerformance::Employee &e)
{
    // The same id goes to :r1 to :r5, one placeholder per role column.
    for (int i = 1; i <= 5; ++i)
        p.insert(QStringLiteral("r%1").arg(i), e.id);
    p.insert(QStringLiteral("rname"), e.name);
}

QString dayText(const QVariant &v)
{
    // Keeps only the day; a value that does not convert gives an empty string.
    const QDateTime dt = DateText::toDateTime(v);
    return dt.isValid() ? DateText::date(dt.date()) : QString();
}

} // namespace

QStringList EmployeePerformance::occurredHeader()
{
    // Seven captions: the date, then six money columns in the order of occurred[0] to occurred[5]
    // in orderView.
    return {QStringLiteral("  日 期/时 间  "),      QStringLiteral("  主接单发生金额  "),   QStringLiteral("  副接单发生金额  "),
            QStringLiteral("  加片项目发生金额  "), QStringLiteral("  安瓶项目发生金额  "), QStringLiteral(" 新娘妆项目发生金额 "),
            QStringLiteral("  礼服项目发生金额  ")};
}

QStringList EmployeePerformance::settledHeader()
{
    // Same layout as occurredHeader, for the settled grid.
    return {QStringLiteral("  日 期/时 间  "),      QStringLiteral("  主接单完帐金额  "),   QStringLiteral("  副接单完帐金额  "),
            QStringLiteral("  加片项目完帐金额  "), QStringLiteral("  安瓶项目完帐金额  "), QStringLiteral(" 新娘妆项目完帐金额 "),
            QStringLiteral("  礼服项目完帐金额  ")};
}

EmployeePerformance::OrderView EmployeePerformance::orderView(AnalysisContext &ctx, const Employee &employee,
                                                              const AnalysisPeriod &period)
{
    Database &db = ctx.db();
    // Six progress steps; the final step(steps, steps) marks completion.
    const int steps = 6;
    // Column 0 is the main order-taker and column 1 the second. Columns 2 to 5 are the four items,
    // filled by addItems through a pointer to index 2.
    DayTable occurred[6], settled[6];
    // Wrapped in % for LIKE, so an order counts for the second taker when its remark contains the
    // name anywhere.
    const QString fragment = QLatin1Char('%') + employee.name + QLatin1Char('%');

    // Orders taken as main and as second order-taker, on their registration day.
    ctx.step(0, steps);
    {
        SqlParams p = periodParams(period);
        p.insert(QStringLiteral("id"), employee.id);
        QSqlQuery q = db.query(QStringLiteral("select Oder_RegDate,Oder_MoneyFact from T_Order "
                                              "where (Oder_RegDate between :a and :b)and(Oder_SalesManID=:id)"),
                               p);
        while (q.next())
            if (const QDate d = Analysis::registrationDay(q.value(0)); d.isValid()) {
                occurred[0][d].money += Money::cents(q.value(1));
                // Only occurred cells count rows; these counts feed the count and average summary
                // rows.
                ++occurred[0][d].rows;
            }
    }
    ctx.step(1, steps);
    {
        SqlParams p = periodParams(period);
        p.insert(QStringLiteral("name"), fragment);
        QSqlQuery q = db.query(QStringLiteral("select Oder_RegDate,Oder_MoneyFact from T_Order "
                                              "where (Oder_RegDate between :a and :b)and(Oder_Remark like :name)"),
                               p);
        while (q.next())
            if (const QDate d = Analysis::registrationDay(q.value(0)); d.isValid()) {
                occurred[1][d].money += Money::cents(q.value(1));
                ++occurred[1][d].rows;
            }
    }
    // The four items billed by the employee: "加片" of any kind, the others
    // as other consumption.
    ctx.step(2, steps);
    addItems(db, QStringLiteral("T_OughtChargeTotal"), QStringLiteral("Chtl_OperateDate"), period, employee, &occurred[2]);
    // Paid in: order payments credited to the employee (the security deposit
    // is never performance), payments of the orders taken as second, and the
    // four items.
    ctx.step(3, steps);
    {
        SqlParams p = periodParams(period);
        p.insert(QStringLiteral("id"), employee.id);
        p.insert(QStringLiteral("deposit"), Deposit);
        QSqlQuery q = db.query(QStringLiteral("select Chtl_Date,Chtl_MoneyFact from T_ChargeTotal "
                                              "where (Chtl_Item<>:deposit)and(Chtl_Date between :a and :b)"
                                              "and(Chtl_Sign=0)and(Chtl_saleid=:id)"),
                               p);
        while (q.next())
            if (const QDate d = Analysis::dayOf(q.value(0)); d.isValid())
                settled[0][d].money += Money::cents(q.value(1));
    }
    ctx.step(4, steps);
    {
        SqlParams p = periodParams(period);
        p.insert(QStringLiteral("name"), fragment);
        p.insert(QStringLiteral("deposit"), Deposit);
        QSqlQuery q = db.query(QStringLiteral("select Chtl_Date,Chtl_MoneyFact from T_ChargeTotal "
                                              "where (Chtl_Date between :a and :b)and(Chtl_Sign=0)and(Chtl_Item<>:deposit)"
                                              "and Oder_ID in (select Oder_ID from T_Order where Oder_Remark like :name)"),
                               p);
        while (q.next())
            if (const QDate d = Analysis::dayOf(q.value(0)); d.isValid())
                settled[1][d].money += Money::cents(q.value(1));
    }
    ctx.step(5, steps);
    // The same four items, but from paid receipts by Chtl_Date, filling settled[2] to settled[5].
    addItems(db, QStringLiteral("T_ChargeTotal"), QStringLiteral("Chtl_Date"), period, employee, &settled[2]);
    ctx.step(steps, steps);

    // Laid out day by day, with the running totals and counts.
    OrderView v;
    v.occurred << occurredHeader();
    v.settled << settledHeader();
    // One text row per day of the period; a day with no data shows zero amounts because value(d)
    // returns an empty DayCell.
    for (const QDate &d : period.days()) {
        QStringList o{DateText::date(d)}, s{DateText::date(d)};
        for (int c = 0; c < 6; ++c) {
            const DayCell oc = occurred[c].value(d);
            const DayCell sc = settled[c].value(d);
            o << Analysis::plain(oc.money);
            s << Analysis::plain(sc.money);
            v.occurredTotals[c] += oc.money;
            // Counts come only from the occurred side; the settled side feeds just its totals.
            v.counts[c] += oc.rows;
            v.settledTotals[c] += sc.money;
        }
        v.occurred << o;
        v.settled << s;
    }
    // The occurred grid ends with three summary rows (totals, counts, averages) and the settled
    // grid with one total row; each starts with a caption cell followed by six values.
    QStringList total{QStringLiteral("合计:")}, counts{QStringLiteral("合计发生项目数量:")},
        averages{QStringLiteral("项目平均金额:")}, settledTotal{QStringLiteral("合计:")};
    for (int c = 0; c < 6; ++c) {
        total << Analysis::plain(v.occurredTotals[c]);
        counts << Analysis::count(v.counts[c]);
        // Each column's average is taken from that column's own total and row count.
        averages << Analysis::average(v.occurredTotals[c], v.counts[c]);
        settledTotal << Analysis::plain(v.settledTotals[c]);
    }
    v.occurred << total << counts << averages;
    v.settled << settledTotal;
    return v;
}

// The scratch tables that serviceView empties and refills.
QStringList EmployeePerformance::scratchTables()
{
    return {QStringLiteral("T_LSYJ"), QStringLiteral("T_WZYJ")};
}

namespace {

// One schedule row of the service view's statements.
struct ServiceRow
{
    // The order id as text; insertRuns groups rows by it.
    QString order;
    QString name;
    // Kept raw so a null can still become 0 through orZero when written out.
    QVariant orderMoney;
    QVariant extraMoney;
    QVariant owed; // settled list only
    QVariant end;
    QString action;
    QVariant entry;   // the schedule entry (Rmdt_ID)
    QVariant extraId; // the billed "加片" line (Octl_ID), occurred list only
};

// One scratch row per order, however the order's entries lie among other
// orders' entries: the rows come by date, so an order is dated by its first
// entry of the period (kept with its time, so the list reads in the order the
// services came; the grid shows the day). The order's services
// follow a space, each entry once, in date order; its amount counts once;
// its "加片" is the sum of its billed lines, each line once (an entry with
// two lines came twice). The rows go in together; should that fail, they go
// in one by one, so that the faulty ones are told.
void insertRuns(Database &db, const QString &table, const QList<ServiceRow> &rows,
                const std::function<QVariantList(const ServiceRow &, const QString &)> &values, QStringList &warnings)
{
    // The first row seen of an order supplies the date, name and amounts written out; later rows
    // of the same order add only remark text and "加片" lines.
    struct Run
    {
        ServiceRow first;
        // Starts with one space, and each new entry's action is appended straight after it with no
        // separator.
        QString remark = QStringLiteral(" ");
        // entries removes repeats by Rmdt_ID and extras by Octl_ID, so a row repeated by the join
        // adds nothing twice.
        QSet<QString> entries, extras;
        Money::Cents extra = 0;
        bool anyExtra = false;
    };
    QList<Run> byOrder;
    // Maps an order to its index in byOrder, keeping orders in the order their first rows came.
    QHash<QString, int> place;
    for (const ServiceRow &r : rows) {
        auto at = place.constFind(r.order);
        if (at == place.constEnd()) {
            at = place.insert(r.order, int(byOrder.size()));
            byOrder << Run{r};
        }
        Run &run = byOrder[*at];
        const QString entry = r.entry.toString();
        if (!run.entries.contains(entry)) {
            run.entries.insert(entry);
            run.remark += r.action;
        }
        // The settled list leaves extraId empty. Nothing is summed here for it, and the first
        // row's extraMoney, already summed per order by the query, stays as it is.
        if (r.extraId.isValid() && !r.extraId.isNull()) {
            if (!run.extras.contains(r.extraId.toString())) {
                run.extras.insert(r.extraId.toString());
                run.extra += Money::cents(r.extraMoney);
                run.anyExtra = true;
            }
        }
    }
    QList<QVariantList> runs;
    for (Run &run : byOrder) {
        // Replaces the first row's single line with the sum of the order's distinct lines. For
        // example, lines of 50 and 30 found on two entries give 80.
        if (run.anyExtra)
            run.first.extraMoney = Money::amount(run.extra);
        // values is the per-table lambda; the length of its list must match columns.
        runs << values(run.first, run.remark);
    }
    // Only T_WZYJ carries the owed column LS_Qmoney, as a sixth value.
    const bool owed = table == QLatin1String("T_WZYJ");
    QStringList columns{"LS_datetime", "LS_name", "LS_Dmoney", "LS_Jmoney", "LS_remark"};
    if (owed)
        columns << QStringLiteral("LS_Qmoney");
    // Tries one batch insert first; on any DbError the pass below tries each row on its own.
    try {
        db.insertRows(table, columns, runs);
        return;
    } catch (const DbError &) {
    }
    // Placeholders :a to :e, plus :f when the owed column is present.
    const QString one = QStringLiteral("insert into %1(%2) values(:a,:b,:c,:d,:e%3)")
                            .arg(table, columns.join(QLatin1Char(',')), owed ? QStringLiteral(",:f") : QString());
    for (int r = 0; r < runs.size(); ++r) {
        SqlParams p;
        for (int c = 0; c < runs.at(r).size(); ++c)
            p.insert(QString(QChar(u'a' + c)), runs.at(r).at(c));
        try {
            // A failed row is reported and the loop moves on, so later rows still go in.
            db.exec(one, p);
        } catch (const DbError &) {
            // Adds one warning per failed row; a failure on the last row uses a slightly different
            // wording.
            warnings << (r + 1 == runs.size() ? QStringLiteral("业绩临时表创建发现数据异常,请检查您的日常数据!")
                                              : QStringLiteral("业绩临时表创建时发现数据异常,请检查您的日常数据!"));
        }
    }
}

QVariant orZero(const QVariant &v)
{
    // Null becomes 0.0; any other value is rounded through Money::cents back to an amount, so the
    // amounts written carry no nulls.
    return v.isNull() ? QVariant(0.0) : QVariant(Money::amount(Money::cents(v)));
}

// Reads columns by position. The captions shown are the ones passed in, not the statement's
// aliases, so the two must stay in the same order; summed lists the column indices to total.
EmployeePerformance::Table readTable(Database &db, const QString &statement, const QStringList &captions, const QList<int> &summed,
                                     int dateColumn)
{
    EmployeePerformance::Table t;
    t.captions = captions;
    t.summed = summed;
    QSqlQuery q = db.query(statement);
    while (q.next()) {
        QVariantList row;
        for (int c = 0; c < captions.size(); ++c)
            row << (c == dateColumn ? QVariant(dayText(q.value(c))) : q.value(c));
        t.rows << row;
    }
    return t;
}

} // namespace

EmployeePerformance::ServiceView EmployeePerformance::serviceView(AnalysisContext &ctx, const Employee &employee,
                                                                  const AnalysisPeriod &period)
{
    Database &db = ctx.db();
    ServiceView v;
    ctx.step(0, 4);

    // Billed: every entry of the period the employee served in, with the
    // order's amount and its "加片" lines (one row per pair).
    try {
        // Empties the whole scratch table, every employee's rows included; a failure only adds a
        // warning and the inserts still run.
        db.exec(QStringLiteral("delete from T_LSYJ"));
    } catch (const DbError &) {
        v.warnings << QStringLiteral("生成发生业绩遇见意外!");
    }
    {
        SqlParams p = periodParams(period);
        p.insert(QStringLiteral("extra"), Extra);
        addRoles(p, employee);
        // The left join on "加片" lines repeats an entry once per line and keeps entries that have
        // none. Ordering by date, entry and line lets insertRuns take each order's earliest row as
        // its first.
        QSqlQuery q = db.query(QStringLiteral("select a.Oder_ID,b.Cstm_Name,b.Oder_MoneyFact,c.Chtl_MoneyFact,a.Rmdt_dateend,a.Rmdt_Action,"
                                              "a.Rmdt_ID,c.Octl_ID "
                                              "from T_RemindData a left join T_Order b on a.Oder_ID=b.Oder_ID "
                                              "left join T_OughtChargeTotal c on (c.Oder_ID=a.Oder_ID)and(c.Chtl_Item=:extra) "
                                              "where (a.Rmdt_dateend between :a and :b)and")
                                   + roles() + QStringLiteral(" order by a.Rmdt_dateend,a.Rmdt_ID,c.Octl_ID"),
                               p);
        QList<ServiceRow> rows;
        while (q.next())
            rows << ServiceRow{q.value(0).toString(), q.value(1).toString(), q.value(2), q.value(3), {}, q.value(4),
                               q.value(5).toString(), q.value(6), q.value(7)};
        ctx.step(1, 4);
        insertRuns(db, QStringLiteral("T_LSYJ"), rows, [](const ServiceRow &r, const QString &remark) {
            // The date keeps its time in the scratch table; readTable cuts it to a day when
            // reading back.
            return QVariantList{DateText::toDateTime(r.end), r.name, orZero(r.orderMoney), orZero(r.extraMoney), remark};
        }, v.warnings);
    }

    // Paid in: finished entries of the period; the "加片" paid in the period,
    // and what is still owed after the order's payments of the period.
    try {
        db.exec(QStringLiteral("delete from T_WZYJ"));
    } catch (const DbError &) {
        v.warnings << QStringLiteral("完帐信息创建遇见意外!");
    }
    ctx.step(2, 4);
    {
        SqlParams p = periodParams(period);
        p.insert(QStringLiteral("extra"), Extra);
        p.insert(QStringLiteral("deposit"), Deposit);
        // The subqueries get their own names for the same bounds: a2 and b2 for the paid "加片", a3
        // and b3 for the order's payments.
        p.insert(QStringLiteral("a2"), period.fromBound());
        p.insert(QStringLiteral("b2"), period.toBound());
        p.insert(QStringLiteral("a3"), period.fromBound());
        p.insert(QStringLiteral("b3"), period.toBound());
        addRoles(p, employee);
        // Rmdt_bit=true keeps only finished entries. Both subqueries are summed per order, so
        // every row of one order carries the same x.je and p.je.
        QSqlQuery q = db.query(
            QStringLiteral("select a.Oder_ID,b.Cstm_Name,b.Oder_MoneyFact,x.je,p.je,a.Rmdt_dateend,a.Rmdt_Action,a.Rmdt_ID "
                           "from T_RemindData a left join T_Order b on a.Oder_ID=b.Oder_ID "
                           "left join (select Oder_ID,sum(Chtl_MoneyFact) as je from T_ChargeTotal "
                           "where (Chtl_Item=:extra)and(Chtl_Date between :a2 and :b2) group by Oder_ID) x on x.Oder_ID=a.Oder_ID "
                           "left join (select Oder_ID,sum(Chtl_MoneyFact) as je from T_ChargeTotal "
                           "where (Chtl_Sign=0)and(Chtl_Item<>:deposit)and(Chtl_Date between :a3 and :b3) group by Oder_ID) p "
                           "on p.Oder_ID=a.Oder_ID "
                           "where (a.Rmdt_bit=true)and(a.Rmdt_dateend between :a and :b)and")
                + roles() + QStringLiteral(" order by a.Rmdt_dateend,a.Rmdt_ID"),
            p);
        QList<ServiceRow> rows;
        while (q.next()) {
            // Owed: the order's amount less what was paid; an order paid
            // nothing in the period still owes its whole amount.
            const Money::Cents owed = Money::cents(q.value(2)) - Money::cents(q.value(4));
            rows << ServiceRow{q.value(0).toString(), q.value(1).toString(), q.value(2), q.value(3), Money::amount(owed), q.value(5),
                               q.value(6).toString(), q.value(7), {}};
        }
        ctx.step(3, 4);
        insertRuns(db, QStringLiteral("T_WZYJ"), rows, [](const ServiceRow &r, const QString &remark) {
            return QVariantList{DateText::toDateTime(r.end), r.name, orZero(r.orderMoney), orZero(r.extraMoney), remark, orZero(r.owed)};
        }, v.warnings);
    }

    // T_LSYJ is read back in date and name order; columns 2 and 3 are totalled and column 0 is
    // shown as a day.
    v.occurred = readTable(db,
                           QStringLiteral("select LS_datetime as 时间日期,LS_name as 姓名,LS_Dmoney as 服务订单业绩,"
                                          "LS_Jmoney as 加片项目发生金额,LS_remark as 服务项目 from T_LSYJ order by LS_datetime,LS_name"),
                           {QStringLiteral("时间日期"), QStringLiteral("姓名"), QStringLiteral("服务订单金额"),
                            QStringLiteral("加片项目发生金额"), QStringLiteral("服务项目")},
                           {2, 3}, 0);
    // T_WZYJ is read back the same way, with the owed column also totalled.
    v.settled = readTable(db,
                          QStringLiteral("select LS_datetime as 时间日期,LS_name as 姓名,LS_Dmoney as 服务订单业绩,"
                                         "LS_Jmoney as 加片项目完帐金额,LS_Qmoney as 欠款,LS_remark as 服务项目 from T_WZYJ "
                                         "order by LS_datetime,LS_name"),
                          {QStringLiteral("时间日期"), QStringLiteral("姓名"), QStringLiteral("服务订单业绩"),
                           QStringLiteral("加片项目完帐金额"), QStringLiteral("欠款"), QStringLiteral("服务项目")},
                          {2, 3, 4}, 0);
    ctx.step(4, 4);
    return v;
}

EmployeePerformance::OtherView EmployeePerformance::otherView(AnalysisContext &ctx, const Employee &employee,
                                                              const AnalysisPeriod &period)
{
    Database &db = ctx.db();
    OtherView v;
    // One parameter set serves both statements; the deposit placeholder is added only before the
    // second one.
    SqlParams p = periodParams(period);
    p.insert(itemParams());
    p.insert(QStringLiteral("id"), employee.id);
    ctx.step(0, 2);
    // Billed other consumption, the four items of the order view left out.
    {
        v.occurred.captions = {QStringLiteral("订单号"), QStringLiteral("客户姓名"), QStringLiteral("收费项目"), QStringLiteral("发生金额"),
                               QStringLiteral("日期")};
        v.occurred.summed = {3};
        // Takes only Chtl_Sign=1 lines whose item name, looked up in T_ChargeItem by id, is not
        // one of the four. A line with no matching item gets a null name, which the not in test
        // also rejects.
        QSqlQuery q = db.query(QStringLiteral("select a.oder_id as 订单号,a.cstm_name as 客户姓名,a.chtl_item as 收费项目,"
                                              "a.chtl_moneyfact as 发生金额,a.chtl_operatedate as 日期 "
                                              "from T_OughtChargeTotal a left join (select id,charge_Item from T_ChargeItem) b "
                                              "on a.chtl_itemid=b.id "
                                              "where (a.Chtl_Sign=1)and(b.charge_Item not in (:i0,:i1,:i2,:i3))"
                                              "and(a.chtl_operatedate between :a and :b)and(a.Chtl_saleid=:id) "
                                              "order by a.chtl_operatedate,a.Octl_ID"),
                               p);
        while (q.next())
            v.occurred.rows << QVariantList{q.value(0), q.value(1), q.value(2), orZero(q.value(3)),
                                            DateText::dateTime(DateText::toDateTime(q.value(4)))};
    }
    ctx.step(1, 2);
    // Paid in, one row per order and item.
    {
        p.insert(QStringLiteral("deposit"), Deposit);
        v.settled.captions = {QStringLiteral("订单号"), QStringLiteral("客户姓名"), QStringLiteral("收费项目"), QStringLiteral("完帐金额"),
                              QStringLiteral("欠款"), QStringLiteral("日期")};
        v.settled.summed = {3, 4};
        // Grouped per order and item: the amount paid is the sum of Chtl_MoneyFact, the amount due
        // is the largest Chtl_Money, and the date is the latest operate date.
        QSqlQuery q = db.query(QStringLiteral("select a.Oder_ID,max(a.Cstm_Name),a.Chtl_Item,sum(a.Chtl_MoneyFact),max(a.Chtl_Money),"
                                              "max(a.Chtl_OperateDate) "
                                              "from T_ChargeTotal a left join (select id,charge_Item from T_ChargeItem) b "
                                              "on a.Chtl_ItemID=b.id "
                                              "where (a.Chtl_Sign=1)and(b.charge_Item not in (:i0,:i1,:i2,:i3))"
                                              "and(a.Chtl_Item<>:deposit)"
                                              "and(a.Chtl_OperateDate between :a and :b)and(a.Chtl_saleid=:id) "
                                              "group by a.Oder_ID,a.Chtl_Item order by max(a.Chtl_OperateDate),a.Oder_ID,a.Chtl_Item"),
                               p);
        while (q.next()) {
            const Money::Cents paid = Money::cents(q.value(3));
            v.settled.rows << QVariantList{q.value(0), q.value(1), q.value(2), Money::amount(paid),
                                           Money::amount(Money::cents(q.value(4)) - paid),
                                           DateText::dateTime(DateText::toDateTime(q.value(5)))};
        }
    }
    ctx.step(2, 2);
    return v;
}

QString EmployeePerformance::gridTitle(const QString &name, const AnalysisPeriod &period)
{
    // Joins the name, 21 spaces and the period's two dates around " 至 ", then ends with a carriage
    // return and two spaces.
    return QStringLiteral("员工:") + name + QString(21, QLatin1Char(' ')) + QStringLiteral("时间: ") + DateText::date(period.from)
           + QStringLiteral(" 至 ") + DateText::date(period.to) + QLatin1Char('\r') + QStringLiteral("  ");
}
