/*
 * Builds the journal's SQL as one select over receipts, left-joined to employees on the treasurer
 * id so that receipts without one still appear. It is either sorted for listing, with Chtl_ID
 * breaking ties, or emptied with 1=0 so only the column headings come back.
 */
#include "ReceiptJournal.h"

namespace {

const char *const Select =
    "select a.Oder_ID as 订单号, a.Cstm_Name as 客户名称, a.Chtl_Log as 收费流水号, a.Chtl_Item as 收费项目名称, "
    "a.Chtl_Money as 应收金额, a.Chtl_Agio as 折扣, a.Chtl_MoneyFact as 实收金额, b.Empe_Name as 收银员, "
    "a.Chtl_Date as 收款日期 from T_ChargeTotal a left join T_Employee b on a.Chtl_TreasurerID=b.Empe_ID";

} // namespace

QString ReceiptJournal::statement()
{
    return QString::fromUtf8(Select) + QStringLiteral(" order by a.Oder_ID, a.Cstm_Name, a.Chtl_Log, a.Chtl_ID");
}

QString ReceiptJournal::headings()
{
    return QString::fromUtf8(Select) + QStringLiteral(" where 1=0");
}
