/*
 * Builds the store-front performance figures: the monthly targets kept in mbsd (create, read,
 * save, delete), one employee's day-by-day view, a month summary of targets against actuals per
 * employee, and a rise table setting the previous month beside the given one. Each report runs its
 * queries through Database and folds the rows into hashes keyed by day or by employee number.
 * Amounts stay in cents until a row is formatted. Progress goes through ctx.step, which always
 * ends with step(steps, steps) once the cells are built.
 */
#include "StorePerformance.h"
#include "Database.h"

#include "DateText.h"
#include "KeyedTable.h"

#include <QHash>
#include <QSqlQuery>

namespace {

// Payments with this item are left out of paid and income figures; DownPayment instead selects the
// deposit-payment figures.
const QString Deposit = QStringLiteral("押金");
const QString DownPayment = QStringLiteral("定金");

// Every "between :a and :b" clause below takes its bounds from here, so callers add only their own
// extra parameters.
SqlParams bounds(const AnalysisPeriod &p)
{
    return {{"a", p.fromBound()}, {"b", p.toBound()}};
}

// Per key (an employee number), a sum in cents or a count.
struct Tally
{
    QHash<QString, Money::Cents> money;
    QHash<QString, qint64> rows;
    QSet<QString> seen; // keys with at least one row (a sum over none is empty)
};

// Column 0 is the key and column 1 the amount. Each row bumps rows[key], but seen gets the key
// only for a non-null amount. For rows (E1,100), (E1,null), (E2,null): rows gives E1=2 and E2=1,
// and seen holds only E1, so sumOrEmpty shows E2's sum as empty.
Tally tally(Database &db, const QString &statement, const SqlParams &params)
{
    Tally t;
    QSqlQuery q = db.query(statement, params);
    while (q.next()) {
        const QString key = q.value(0).toString();
        t.money[key] += Money::cents(q.value(1));
        ++t.rows[key];
        if (!q.value(1).isNull())
            t.seen.insert(key);
    }
    return t;
}

} // namespace

// ---- targets ----

QString StorePerformance::targetMonth(int month, const QDate &today)
{
    // The current year, a dash, then the month without padding, so March ends in "-3". This text
    // is the yf value that targets, createTargets and deleteTargets match on.
    return QStringLiteral("%1-%2").arg(today.year()).arg(month);
}

QStringList StorePerformance::targetColumns()
{
    // Must stay index for index with targetCaptions; targets() selects the columns in this order
    // and keys each map by these names.
    return {"id", "ygxm", "mb_ds", "ds_wcl", "mb_dj", "dj_wcl", "mb_ps", "ps_wcl", "mb_je", "je_wcl", "mb_ecxf", "ecxf_wcl"};
}

QStringList StorePerformance::targetCaptions()
{
    return {QStringLiteral("id"),       QStringLiteral("员工姓名"),   QStringLiteral("目标对数"),   QStringLiteral("对数完成率"),
            QStringLiteral("目标定金"), QStringLiteral("定金完成率"), QStringLiteral("目标拍摄"),   QStringLiteral("拍摄完成率"),
            QStringLiteral("目标金额"), QStringLiteral("金额完成率"), QStringLiteral("目标二次消费"), QStringLiteral("二次消费完成率")};
}

// One map per mbsd row of the month, ordered by id, holding every target column under its column
// name.
QList<QVariantMap> StorePerformance::targets(Database &db, const QString &month)
{
    QList<QVariantMap> out;
    const QStringList cols = targetColumns();
    QSqlQuery q = db.query(QStringLiteral("select %1 from mbsd where yf=:m order by id").arg(cols.join(QLatin1Char(','))),
                           {{"m", month}});
    while (q.next()) {
        QVariantMap row;
        for (int c = 0; c < cols.size(); ++c)
            row.insert(cols.at(c), q.value(c));
        out << row;
    }
    return out;
}

// Stays Created unless rows for the month already exist.
StorePerformance::CreateResult StorePerformance::createTargets(Database &db, const QString &month)
{
    CreateResult result = CreateResult::Created;
    // The look and the rows in one locked transaction: a second desk waits
    // and then finds the month there.
    db.lockedTransaction(QStringLiteral("mbsd"), [&] {
        // Any existing row of the month means nothing is inserted. Because this check runs inside
        // the lock, two desks creating the same month cannot both insert.
        if (db.value(QStringLiteral("select count(*) from mbsd where yf=:m"), {{"m", month}}).toInt() > 0) {
            result = CreateResult::AlreadyThere;
            return;
        }
        // Each store-front employee gets a row with only number, name and month; the target
        // columns are left for later editing through saveTarget.
        for (const Analysis::Employee &e : Analysis::storeFrontEmployees(db))
            db.exec(QStringLiteral("insert into mbsd (ygbh,ygxm,yf) values(:id,:name,:m)"), {{"id", e.id}, {"name", e.name}, {"m", month}});
    });
    return result;
}

void StorePerformance::deleteTargets(Database &db, const QString &month)
{
    // Removes every target row of the month, edited ones included.
    db.exec(QStringLiteral("delete from mbsd where Yf=:m"), {{"m", month}});
}

void StorePerformance::saveTarget(const QVariantMap &asRead, const QVariantMap &edited)
{
    // The row as read and the row as edited both go to KeyedTable over mbsd, keyed by its id
    // column.
    KeyedTable(QStringLiteral("mbsd"), QStringLiteral("id"), KeyedTable::AutoKey).saveRow(asRead, edited);
}

QString StorePerformance::alreadyThereMessage()
{
    return QStringLiteral("该月信息已经存在,不需要再次创建!");
}

QString StorePerformance::createFailedMessage()
{
    return QStringLiteral("发生未知错误!请重试");
}

// ---- one employee day by day ----

QStringList StorePerformance::storeHeader(int row)
{
    // Row 0 is a band row: columns 1–2 and 3–4 repeat a band caption, and the date and count
    // columns stay blank. Any other row gives the seven column captions, matching the data rows
    // built in storeView.
    if (row == 0)
        return {QString(),
                QStringLiteral("   前期业绩    "),
                QStringLiteral("   前期业绩    "),
                QStringLiteral("   后期业绩    "),
                QStringLiteral("   后期业绩    "),
                QString(),
                QString()};
    return {QStringLiteral("   时间/日期   "),   QStringLiteral("   发生金额    "), QStringLiteral("  前期完帐金额  "),
            QStringLiteral("   发生金额    "),   QStringLiteral("  后期完帐金额  "), QStringLiteral("    成功单     "),
            QStringLiteral("    流失单     ")};
}

StorePerformance::StoreView StorePerformance::storeView(AnalysisContext &ctx, const QString &employeeId, const AnalysisPeriod &period)
{
    Database &db = ctx.db();
    // Progress runs 0 to 4 as the four queries go, then jumps to 5 once the cells are built.
    const int steps = 5;
    QHash<QDate, Money::Cents> ordered, paid, billedExtra, paidExtra;
    QHash<QDate, qint64> taken, lost;
    SqlParams p = bounds(period);
    p.insert(QStringLiteral("id"), employeeId);

    ctx.step(0, steps);
    {
        // The employee's orders: their amount on the registration day, and
        // as taken and lost orders of the day's range.
        QSqlQuery q = db.query(QStringLiteral("select Oder_RegDate,Oder_MoneyFact,Oder_ls from T_Order "
                                              "where (Oder_RegDate between :a and :b)and(Oder_SalesManID=:id)"),
                               p);
        while (q.next()) {
            // The amount is placed by registrationDay, while the counts use dayOf, so a value can
            // add money and counts on different days or only one of them. A lost order counts both
            // as taken and as lost.
            if (const QDate d = Analysis::registrationDay(q.value(0)); d.isValid())
                ordered[d] += Money::cents(q.value(1));
            if (const QDate d = Analysis::dayOf(q.value(0)); d.isValid()) {
                ++taken[d];
                if (q.value(2).toBool())
                    ++lost[d];
            }
        }
    }
    ctx.step(1, steps);
    {
        QSqlQuery q = db.query(QStringLiteral("select Cstm_date from T_LatencyClient where (Cstm_date between :a and :b)"
                                              "and(Oder_salesmanid=:id)"),
                               p);
        // Each of the employee's leads of the range adds one lost order on its day.
        while (q.next())
            if (const QDate d = Analysis::dayOf(q.value(0)); d.isValid())
                ++lost[d];
    }
    ctx.step(2, steps);
    {
        // Every payment of the day, whoever took it: the package's and the
        // second consumption's (a line with a charge item).
        QSqlQuery q = db.query(QStringLiteral("select Chtl_Date,Chtl_MoneyFact,Chtl_Item,Chtl_ItemID from T_ChargeTotal "
                                              "where (Chtl_Date between :a and :b)"),
                               bounds(period));
        while (q.next()) {
            const QDate d = Analysis::dayOf(q.value(0));
            if (!d.isValid())
                continue;
            // Only lines with a non-null item other than the security deposit count as paid.
            if (!q.value(2).isNull() && q.value(2).toString() != Deposit)
                paid[d] += Money::cents(q.value(1));
            // Any line with a charge item counts as second-consumption payment, whatever its item
            // text. A line can therefore add to both paid and paidExtra.
            if (!q.value(3).isNull())
                paidExtra[d] += Money::cents(q.value(1));
        }
    }
    ctx.step(3, steps);
    {
        // Unlike the payments, the billed second consumption is limited to this employee's sales
        // id.
        QSqlQuery q = db.query(QStringLiteral("select Chtl_OperateDate,Chtl_Money from T_OughtChargeTotal "
                                              "where (Chtl_OperateDate between :a and :b)and(Chtl_saleid=:id)"
                                              "and(Chtl_ItemID is not null)"),
                               p);
        while (q.next())
            if (const QDate d = Analysis::dayOf(q.value(0)); d.isValid())
                billedExtra[d] += Money::cents(q.value(1));
    }
    ctx.step(4, steps);

    // The cells are two header rows, one row per day of the period, and a totals row; a three-day
    // period gives 2 + 3 + 1 = 6 rows. A day with no data shows zeros, because QHash::value
    // returns a default-constructed value.
    StoreView v;
    v.cells << storeHeader(0) << storeHeader(1);
    Money::Cents totals[4] = {};
    qint64 counts[2] = {};
    for (const QDate &d : period.days()) {
        // This order fixes the column meaning: ordered and paid under the first band, billed and
        // paid second consumption under the second band.
        const Money::Cents m[4] = {ordered.value(d), paid.value(d), billedExtra.value(d), paidExtra.value(d)};
        const qint64 c[2] = {taken.value(d), lost.value(d)};
        QStringList row{DateText::date(d)};
        for (int i = 0; i < 4; ++i) {
            row << Analysis::plain(m[i]);
            totals[i] += m[i];
        }
        for (int i = 0; i < 2; ++i) {
            row << Analysis::count(c[i]);
            counts[i] += c[i];
        }
        v.cells << row;
    }
    // Totals are summed in cents over the shown days only, so they match the day rows above them.
    QStringList footer{QStringLiteral("合计:")};
    for (const Money::Cents t : totals)
        footer << Analysis::plain(t);
    for (const qint64 c : counts)
        footer << Analysis::count(c);
    v.cells << footer;
    ctx.step(steps, steps);
    return v;
}

// ---- the month summary ----

QStringList StorePerformance::summaryHeader()
{
    return {QStringLiteral("员工姓名"), QStringLiteral("目标对数"), QStringLiteral("接单对数"),   QStringLiteral("成交对数"),
            QStringLiteral("目标定金"), QStringLiteral("实收定金"), QStringLiteral("目标金额"),   QStringLiteral("实收金额"),
            QStringLiteral("目标二次消费"), QStringLiteral("实际二次消费"), QStringLiteral("目标拍摄"), QStringLiteral("实际拍摄")};
}

namespace {

// Every measure of a month, per employee number.
struct MonthFigures
{
    Tally orders;       // orders registered in the month, and their finished flag
    // Returns 0 for an employee without leads.
    qint64 leadsOf(const QString &id) const { return leads.rows.value(id); }
    Tally leads;        // leads registered in the month
    Tally finished;     // finished orders registered in the month
    Tally deposits;     // "定金" payments of the month credited to the employee
    Tally income;       // payments of the month, security deposits aside
    Tally second;       // payments of the month with a charge item
    QHash<QString, QVariantMap> targets; // mbsd row of the month text
};

// The step is passed by reference so that the caller's numbering continues. Here it advances seven
// times, and summary then finishes at its eighth step.
MonthFigures monthFigures(AnalysisContext &ctx, const AnalysisMonth &month, int &step, int steps)
{
    Database &db = ctx.db();
    MonthFigures f;
    SqlParams p = bounds(month.period());
    ctx.step(step++, steps);
    // Selecting the constant 1 makes rows a count of orders and puts every key with an order into
    // seen.
    f.orders = tally(db, QStringLiteral("select Oder_SalesManID,1 from T_Order where (Oder_RegDate between :a and :b)"), p);
    ctx.step(step++, steps);
    f.finished = tally(db, QStringLiteral("select Oder_SalesManID,1 from T_Order where (Oder_RegDate between :a and :b)"
                                          "and(Oder_Sign=true)"),
                       p);
    ctx.step(step++, steps);
    f.leads = tally(db, QStringLiteral("select Oder_salesmanid,1 from T_LatencyClient where (Cstm_date between :a and :b)"), p);
    ctx.step(step++, steps);
    SqlParams pd = p;
    pd.insert(QStringLiteral("item"), DownPayment);
    // Deposits are credited by the payment's sales id, not by who took the order.
    f.deposits = tally(db, QStringLiteral("select Chtl_saleid,Chtl_MoneyFact from T_ChargeTotal "
                                          "where (Chtl_Item=:item)and(Chtl_Date between :a and :b)"),
                       pd);
    ctx.step(step++, steps);
    SqlParams pi = p;
    pi.insert(QStringLiteral("item"), Deposit);
    // Under SQL comparison rules a null item fails "<>", so lines without an item are left out, as
    // in storeView's paid.
    f.income = tally(db, QStringLiteral("select Chtl_saleid,Chtl_MoneyFact from T_ChargeTotal "
                                        "where (Chtl_Item<>:item)and(Chtl_Date between :a and :b)"),
                     pi);
    ctx.step(step++, steps);
    f.second = tally(db, QStringLiteral("select Chtl_saleid,Chtl_MoneyFact from T_ChargeTotal "
                                        "where (Chtl_ItemID is not null)and(Chtl_Date between :a and :b)"),
                     p);
    ctx.step(step++, steps);
    // Rows are ordered by id, so when an employee has several rows in one month, the lowest id's
    // targets are kept.
    QSqlQuery q = db.query(QStringLiteral("select ygbh,mb_ds,mb_dj,mb_je,mb_ecxf,mb_ps from mbsd where yf=:m order by id"),
                           {{"m", month.text()}});
    while (q.next()) {
        const QString id = q.value(0).toString();
        if (f.targets.contains(id))
            continue; // the first row of an employee's month
        f.targets.insert(id, {{"mb_ds", q.value(1)}, {"mb_dj", q.value(2)}, {"mb_je", q.value(3)}, {"mb_ecxf", q.value(4)},
                              {"mb_ps", q.value(5)}});
    }
    return f;
}

// A sum that is empty when no payment was found.
QString sumOrEmpty(const Tally &t, const QString &id)
{
    // Once any non-null amount was seen, a sum of zero still shows as a number; only an employee
    // with no such payment gets an empty cell.
    return t.seen.contains(id) ? Analysis::plain(t.money.value(id)) : QString();
}

} // namespace

StorePerformance::Summary StorePerformance::summary(AnalysisContext &ctx, const AnalysisMonth &month)
{
    const int steps = 8;
    int step = 0;
    // Rows follow the store-front employee list, so staff with figures but not in that list do not
    // appear.
    const QList<Analysis::Employee> staff = Analysis::storeFrontEmployees(ctx.db());
    const MonthFigures f = monthFigures(ctx, month, step, steps);
    Summary s;
    s.cells << summaryHeader();
    for (const Analysis::Employee &e : staff) {
        // An employee without an mbsd row gets an empty map, and each target cell becomes an empty
        // string.
        const QVariantMap t = f.targets.value(e.id);
        // Taken pairs are orders plus leads, deal pairs are all the month's orders, and actual
        // shoots are the finished ones. With 3 orders, 2 leads and 1 finished: 5, 3 and 1.
        s.cells << QStringList{e.name,
                               t.value("mb_ds").toString(),
                               Analysis::count(f.orders.rows.value(e.id) + f.leadsOf(e.id)),
                               Analysis::count(f.orders.rows.value(e.id)),
                               t.value("mb_dj").toString(),
                               sumOrEmpty(f.deposits, e.id),
                               t.value("mb_je").toString(),
                               sumOrEmpty(f.income, e.id),
                               t.value("mb_ecxf").toString(),
                               sumOrEmpty(f.second, e.id),
                               t.value("mb_ps").toString(),
                               Analysis::count(f.finished.rows.value(e.id))};
    }
    ctx.step(steps, steps);
    return s;
}

// ---- the rise table ----

QStringList StorePerformance::riseBands()
{
    return {QStringLiteral("姓名\\项目"), QStringLiteral("目标金额"), QStringLiteral("实接对数"), QStringLiteral("实拍摄量"),
            QStringLiteral("实收订金"),   QStringLiteral("实收总额"), QStringLiteral("二次消费")};
}

QStringList StorePerformance::riseCaptions()
{
    return {QStringLiteral("姓名"),       QStringLiteral("上月"),       QStringLiteral("本月"),
            QStringLiteral("上月单数"),   QStringLiteral("本月单数"),   QStringLiteral("上月拍摄量"),
            QStringLiteral("本月拍摄量"), QStringLiteral("上月定金"),   QStringLiteral("本月定金"),
            QStringLiteral("上月金额"),   QStringLiteral("本月金额"),   QStringLiteral("上月二次消费"),
            QStringLiteral("本月二次消费")};
}

namespace {

// Per employee, over all the employee's orders: the payments of the month of
// each order's customer (a customer with two orders of the employee counts
// twice, as the studio's sheets always have).
Tally customersPayments(Database &db, const AnalysisPeriod &period, const QString &condition, const SqlParams &extra)
{
    SqlParams p = bounds(period);
    p.insert(extra);
    return tally(db,
                 QStringLiteral("select o.Oder_SalesManID,r.Chtl_MoneyFact from T_ChargeTotal r inner join T_Order o on o.Cstm_ID=r.Cstm_ID "
                                "where (r.Chtl_Date between :a and :b)and")
                     + condition,
                 p);
}

} // namespace

StorePerformance::Rise StorePerformance::rise(AnalysisContext &ctx, const AnalysisMonth &month)
{
    Database &db = ctx.db();
    // Each month takes five steps, giving ten. One more covers the employee query, and the final
    // step(12, 12) follows the table.
    const int steps = 12;
    int step = 0;
    // Index 0 is the previous month and index 1 the given one; every row places its pairs in this
    // order, matching riseCaptions.
    const AnalysisMonth months[2] = {month.previous(), month};
    struct Figures
    {
        QHash<QString, QVariant> target;
        Tally orders, finished, deposits, income, second;
    } f[2];
    for (int m = 0; m < 2; ++m) {
        const AnalysisPeriod period = months[m].period();
        ctx.step(step++, steps);
        // Only the amount target is read, and the first row per employee number is kept.
        QSqlQuery q = db.query(QStringLiteral("select ygbh,mb_je from mbsd where yf=:m order by id"), {{"m", months[m].text()}});
        while (q.next())
            if (!f[m].target.contains(q.value(0).toString()))
                f[m].target.insert(q.value(0).toString(), q.value(1));
        ctx.step(step++, steps);
        // Orders and finished orders share one progress step.
        f[m].orders = tally(db, QStringLiteral("select Oder_SalesManID,1 from T_Order where (Oder_RegDate between :a and :b)"), bounds(period));
        f[m].finished = tally(db, QStringLiteral("select Oder_SalesManID,1 from T_Order where (Oder_RegDate between :a and :b)"
                                                 "and(Oder_Sign=true)"),
                              bounds(period));
        ctx.step(step++, steps);
        f[m].deposits = customersPayments(db, period, QStringLiteral("(r.Chtl_Item=:item)"), {{"item", DownPayment}});
        ctx.step(step++, steps);
        f[m].income = customersPayments(db, period, QStringLiteral("(r.Chtl_Item<>:item)"), {{"item", Deposit}});
        ctx.step(step++, steps);
        f[m].second = customersPayments(db, period, QStringLiteral("(r.Chtl_ItemID is not null)"), {});
    }
    ctx.step(step++, steps);
    Rise r;
    r.table.captions = riseCaptions();
    // Unlike summary, this lists every employee in T_Employee. An employee with no figures gets
    // empty target cells, zero counts and zero amounts.
    QSqlQuery q = db.query(QStringLiteral("select Empe_ID,Empe_Name from T_Employee"));
    while (q.next()) {
        const QString id = q.value(0).toString();
        QVariantList row{q.value(1).toString()};
        row << f[0].target.value(id).toString() << f[1].target.value(id).toString();
        row << f[0].orders.rows.value(id) << f[1].orders.rows.value(id);
        // These finished counts fill the shoot-volume caption pair.
        row << f[0].finished.rows.value(id) << f[1].finished.rows.value(id);
        row << Money::amount(f[0].deposits.money.value(id)) << Money::amount(f[1].deposits.money.value(id));
        row << Money::amount(f[0].income.money.value(id)) << Money::amount(f[1].income.money.value(id));
        row << Money::amount(f[0].second.money.value(id)) << Money::amount(f[1].second.money.value(id));
        r.table.rows << row;
    }
    ctx.step(steps, steps);
    return r;
}

QString StorePerformance::riseTitle(const AnalysisMonth &month)
{
    // Laid out with spaces: 43 before the time text, and a carriage return followed by four spaces
    // after the month.
    return QString(43, QLatin1Char(' ')) + QStringLiteral("时间: ") + month.yearText + QStringLiteral(" 年 ") + month.monthText
           + QStringLiteral(" 月") + QLatin1Char('\r') + QString(4, QLatin1Char(' '));
}
