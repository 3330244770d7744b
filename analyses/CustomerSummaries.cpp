/*
 * Builds the read-only statements behind the three customer-wide summaries, along with small
 * helpers for their windows. The helpers look up a card by name, list names, check and filter a
 * typed card number, add up the summary's count and money columns, and name the captions hidden in
 * the income list. The statements give Chinese column aliases, and withCard, summaryTotals and the
 * hidden-column lists find values by those same captions, so a renamed alias must change in all of
 * them. Name and card lookups read through Database::con1().
 */
#include "CustomerSummaries.h"
#include "Database.h"

#include <QRegularExpression>

namespace CustomerSummaries {

AnalysisQuery customerSummary()
{
    // Each joined subquery aggregates per card before the join, so the counts are not multiplied
    // by one another. The final group by then folds orders sharing a card and name into one row.
    return {QStringLiteral(
                "select a.Cstm_ID as 客户卡号,a.Cstm_Name as 客户姓名,s.n as 子卡总数,r.n as 子卡回收数,p.pt as 积分,"
                "c.je as 交易金额,t.n as 来电数 from (((((T_Order a "
                "left join (select Pant_Card,count(*) as n from T_SubCard group by Pant_Card) s on s.Pant_Card=a.Cstm_ID) "
                "left join (select Cstm_ID,sum(Cstm_Point) as pt from T_CustomerPoint group by Cstm_ID) p on p.Cstm_ID=a.Cstm_ID) "
                "left join (select Cstm_ID,sum(Chtl_MoneyFact) as je from T_ChargeTotal where Chtl_Item<>'押金' "
                "group by Cstm_ID) c on c.Cstm_ID=a.Cstm_ID) "
                "left join (select Cstm_ID,count(*) as n from T_PhoneRecord group by Cstm_ID) t on t.Cstm_ID=a.Cstm_ID) "
                "left join (select Pant_Card,count(*) as n from T_SubCard where revk_flag =true group by Pant_Card) r "
                "on r.Pant_Card=a.Cstm_ID) "
                "group by a.Cstm_ID,a.Cstm_Name,s.n,r.n,p.pt,c.je,t.n order by a.Cstm_ID,a.Cstm_Name"),
            {}};
}

QString cardOfName(const QString &name)
{
    // Matches the name exactly and takes the first row by Psnl_ID; a missing row gives the
    // fallback text, not an empty string.
    const auto r = Database::con1().first(QStringLiteral("select Cstm_ID from t_customer where cstm_name=:n order by Psnl_ID"),
                                          {{QStringLiteral("n"), name}});
    return r ? r->value(0).toString() : QStringLiteral("未知客户");
}

QStringList customerNames()
{
    QStringList out;
    for (const QSqlRecord &r : Database::con1().records(QStringLiteral("select cstm_name from t_customer order by Psnl_ID")))
        out << r.value(0).toString();
    return out;
}

bool validCard(const QString &card)
{
    // Compiled once. The card is trimmed before matching, and an empty or all-space entry fails
    // because the pattern needs at least one character.
    static const QRegularExpression form(QStringLiteral("^[0-9A-Za-z_-]+$"));
    return form.match(card.trimmed()).hasMatch();
}

QString badCardMessage()
{
    return QStringLiteral("客户卡号格式不正确!");
}

QList<QSqlRecord> withCard(const QList<QSqlRecord> &rows, const QString &card)
{
    QList<QSqlRecord> out;
    for (const QSqlRecord &r : rows)
        if (r.value(QStringLiteral("客户卡号")).toString() == card.trimmed())
            out << r;
    return out;
}

SummaryTotals summaryTotals(const QList<QSqlRecord> &rows)
{
    SummaryTotals t;
    for (const QSqlRecord &r : rows) {
        // An empty count converts to 0 through toLongLong, so a card with nothing to count adds
        // nothing.
        t.subCards += r.value(QStringLiteral("子卡总数")).toLongLong();
        t.returned += r.value(QStringLiteral("子卡回收数")).toLongLong();
        t.calls += r.value(QStringLiteral("来电数")).toLongLong();
        t.points += Money::cents(r.value(QStringLiteral("积分")));
        t.paid += Money::cents(r.value(QStringLiteral("交易金额")));
    }
    return t;
}

AnalysisQuery subCardSummary()
{
    // The inner join keeps only sub-cards whose mother card has an order, and repeats a sub-card
    // once per such order.
    return {QStringLiteral("select b.Cstm_Name as 客户姓名,a.Pant_Card as 母卡编号,a.SubC_Card as 子卡编号,a.Grnt_Date as 发放日期,"
                           "a.Revk_Flag as 是否回收,a.Revk_Date as 回收日期,a.Revk_ManID as 操作员编号,a.SubC_Remark as 备注 "
                           "from T_SubCard a inner join (select * from T_order) b on b.Cstm_ID=a.pant_card "
                           "order by a.Pant_Card,a.SubC_Card,a.SubC_ID,b.Oder_ID"),
            {}};
}

AnalysisQuery orderIncome()
{
    // Only rows with Chtl_Sign 0 and an item other than the deposit are listed, oldest charge date
    // first.
    return {QStringLiteral("select Chtl_Log as 收费流水号,Cstm_ID as 客户编号,Cstm_Name as 客户名称,Oder_ID as 订单号,"
                           "Chtl_ItemID as 收费项目编号,Chtl_Item as 收费项目名称,Chtl_Money as 应收金额,Chtl_Agio as 折扣,"
                           "Chtl_MoneyFact as 实收金额,Chtl_OperatorID as 操作员编号,Chtl_OperateDate as 操作日期,"
                           "Chtl_Date as 收银日期,Chtl_TreasurerID as 收银员编号,Chtl_Remark as 备注,Dept_ID as 部门编号 "
                           "from T_ChargeTotal where (Chtl_Item<>'押金')and(Chtl_Sign=0) order by Chtl_Date,Chtl_ID"),
            {}};
}

QStringList incomeHiddenColumns()
{
    // These captions must match the aliases of orderIncome exactly to be found.
    return {QStringLiteral("订单号"), QStringLiteral("收费项目编号"), QStringLiteral("操作日期"), QStringLiteral("备注"),
            QStringLiteral("部门编号")};
}

QStringList incomeHiddenInPrint()
{
    return {QStringLiteral("折扣"), QStringLiteral("操作员编号")};
}

QString subCardHeader() { return QStringLiteral("子 卡 信 息 汇 总"); }
QString incomeHeader() { return QStringLiteral("订 单 交 易 收 入 统 计"); }

} // namespace CustomerSummaries
