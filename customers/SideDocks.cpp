/*
 * Describes each side dock of the customer window: its caption, a RecordGridModel built with that
 * dock's table, columns and key, and the filter that loads it for one customer. makeModel() gives
 * an empty grid and load() fills it for a card or mobile number. newSubCard() and newPoints() give
 * the starting values, keyed by caption, of a row appended to the 子卡信息 and 积分信息 docks.
 */
#include "SideDocks.h"
#include "ServerLink.h"

#include <QDateTime>

using GC = GridColumn;

QString SideDocks::caption(Kind kind)
{
    switch (kind) {
    case Kind::Orders: return QStringLiteral("订单列表");
    case Kind::Schedule: return QStringLiteral("摄控安排");
    case Kind::SubCards: return QStringLiteral("子卡信息");
    case Kind::Charges: return QStringLiteral("交易记录");
    case Kind::Sms: return QStringLiteral("相关短信");
    case Kind::Points: return QStringLiteral("积分信息");
    case Kind::SmsQueue: return QStringLiteral("短信发送列队");
    }
    // Reached only for a value outside the enum.
    return {};
}

QList<SideDocks::Kind> SideDocks::all()
{
    return {Kind::Orders, Kind::Schedule, Kind::SubCards, Kind::Charges, Kind::Sms, Kind::Points, Kind::SmsQueue};
}

namespace {

// What an order's deposit column shows: the advance deposits the cashier took
// for it (they exist only as receipts of the item 定金), or, for an order of
// older data without such receipts, the deposit recorded on the order; blank
// when there is none.
const QString EarnestTaken = QStringLiteral(
    "coalesce((select sum(d.Chtl_MoneyFact) from T_ChargeTotal d "
    "where d.Oder_ID=T_Order.Oder_ID and d.Chtl_Item='定金'),Oder_Earnest)");

} // namespace

std::unique_ptr<RecordGridModel> SideDocks::makeModel(Kind kind)
{
    std::unique_ptr<RecordGridModel> m;
    switch (kind) {
    case Kind::Orders:
        // The deposit column is the EarnestTaken expression, selected under 定金; the Orders list is
        // not made writable here.
        m = std::make_unique<RecordGridModel>(
            "T_Order",
            QList<GC>{{"Oder_ID", "订单号"}, {"Cstm_ID", "客户编号"}, {"Cstm_Name", "客户名称"},
                      {"Phse_Name", "套系名称"}, {"Oder_Money", "订单金额", GC::Number}, {"Oder_Agio", "订单折扣", GC::Number},
                      {"Oder_MoneyFact", "实收金额", GC::Number}, {EarnestTaken, "定金", GC::Number},
                      {"Oder_RegDate", "登记日期", GC::Date}, {"Oder_PhyKind", "拍摄类型"}, {"Oder_Introducer", "介绍人"},
                      {"Oder_IntroID", "介绍人卡号"}, {"Oder_SalesManID", "接单员编号", GC::Employee, "接单员"},
                      {"Oder_OperatorID", "操作员编号"}, {"Oder_Sign", "Oder_Sign", GC::Bool, "完成否"},
                      {"Oder_FetchManID", "发件人"}, {"Oder_Remark", "备注"}},
            QStringList{"Oder_ID"});
        break;
    case Kind::Schedule:
        m = std::make_unique<RecordGridModel>(
            "T_RemindData",
            QList<GC>{{"Rmdt_ID", "Rmdt_ID", GC::Plain, {}, true, false}, {"Oder_ID", "订单号", GC::Plain, {}, false, false},
                      {"Rmdt_Date", "开始时间", GC::Date}, {"Rmdt_dateend", "结束时间", GC::Date},
                      {"Rmdt_Action", "摄控事项"}, {"Rmdt_area", "服务区", GC::ServiceArea},
                      {"Rmdt_EmployeeID", "服务人员", GC::Employee}, {"Rmdt_remark", "其他服务人员"},
                      {"Rmdt_SyId", "摄影师", GC::Employee}, {"Rmdt_SyzlId", "摄影助理", GC::Employee},
                      {"Rmdt_HzId", "化妆师", GC::Employee}, {"Rmdt_HzzlId", "化妆助理", GC::Employee},
                      {"rmdt_bit", "完成否", GC::Bool}},
            QStringList{"Rmdt_ID"});
        // Schedule, sub-card and points lists are the ones made editable in place here; the rest
        // stay read-only.
        m->setReadOnly(false);
        break;
    case Kind::SubCards:
        m = std::make_unique<RecordGridModel>(
            "T_SubCard",
            QList<GC>{{"Pant_Card", "母卡编号"}, {"SubC_Card", "子卡编号"}, {"Grnt_Date", "发放日期", GC::Date},
                      {"Revk_Flag", "是否回收", GC::Bool}, {"Revk_Date", "回收日期", GC::Date},
                      {"Revk_ManID", "操作员编号", GC::Employee, "操作员"}, {"SubC_Remark", "备注"},
                      {"SubC_ID", "SubC_ID", GC::Plain, {}, true, false}},
            QStringList{"SubC_ID"});
        m->setReadOnly(false);
        break;
    case Kind::Charges:
        m = std::make_unique<RecordGridModel>(
            "T_ChargeTotal",
            QList<GC>{{"Chtl_ID", "Chtl_ID", GC::Plain, {}, true}, {"Chtl_Log", "收费流水号"}, {"Cstm_ID", "客户编号"}, {"Cstm_Name", "客户名称"},
                      {"Oder_ID", "订单号"}, {"Chtl_ItemID", "收费项目编号"}, {"Chtl_Item", "收费项目名称"},
                      {"Chtl_Money", "应收金额", GC::Number}, {"Chtl_Agio", "折扣", GC::Number},
                      {"Chtl_MoneyFact", "实收金额", GC::Number}, {"Chtl_OperatorID", "操作员编号", GC::Employee, "操作员"},
                      {"Chtl_OperateDate", "操作日期", GC::Date}, {"Chtl_Date", "收银日期", GC::Date},
                      {"Chtl_TreasurerID", "收银员编号", GC::Employee, "收银员"}, {"Chtl_Remark", "备注"},
                      {"Dept_ID", "部门编号"}},
            QStringList{"Chtl_ID"});
        break;
    case Kind::Sms:
        m = std::make_unique<RecordGridModel>(
            "SMS",
            QList<GC>{{"Telephone", "手机号"}, {"Smsmatter", "内容"}, {"Receivetime", "时间", GC::Date}, {"State", "状态"}},
            QStringList{});
        break;
    case Kind::Points:
        m = std::make_unique<RecordGridModel>(
            "T_CustomerPoint",
            QList<GC>{{"Cmpt_ID", "Cmpt_ID", GC::Plain, {}, false, false}, {"Cstm_ID", "客户编号"},
                      {"Cstm_Point", "客户积分", GC::Number}, {"Cmpt_Date", "加分日期", GC::Date},
                      {"Cmpt_Cause", "加分原因"}, {"Cmpt_OperatorID", "操作员编号", GC::Employee}},
            QStringList{"Cmpt_ID"});
        m->setReadOnly(false);
        break;
    case Kind::SmsQueue:
        m = std::make_unique<RecordGridModel>(
            "sms",
            QList<GC>{{"Sn", "Sn", GC::Plain, {}, true}, {"Telephone", "手机号"}, {"SmsMatter", "短信内容"},
                      {"ReceiveTime", "发送时间", GC::Date}},
            QStringList{"Sn"});
        break;
    }
    return m;
}

void SideDocks::load(Kind kind, RecordGridModel &model, const QString &cardText, const QString &mobileText)
{
    // An empty number is looked up as an empty text (a null would match nothing).
    const QString card = cardText.isNull() ? QStringLiteral("") : cardText;
    const QString mobile = mobileText.isNull() ? QStringLiteral("") : mobileText;
    switch (kind) {
    case Kind::Orders:
        // Each tail is appended to the model's "SELECT ... FROM table" statement, with the number
        // bound as a parameter.
        model.load(QStringLiteral("where Cstm_ID=:card"), {{"card", card}});
        break;
    case Kind::Schedule:
        // Schedule entries hang off orders, so they are found through the customer's order
        // numbers.
        model.load(QStringLiteral("where oder_id in (select oder_id from T_order where cstm_id=:card)"), {{"card", card}});
        break;
    case Kind::SubCards:
        model.load(QStringLiteral("where Pant_Card=:card"), {{"card", card}});
        break;
    case Kind::Charges:
        model.load(QStringLiteral("where cstm_id=:card"), {{"card", card}});
        break;
    case Kind::Sms:
        // Messages with state '2' are left out.
        model.load(QStringLiteral("where (Telephone=:mobile)and(State<>'2')"), {{"mobile", mobile}});
        break;
    case Kind::Points:
        model.load(QStringLiteral("where Cstm_ID=:card"), {{"card", card}});
        break;
    case Kind::SmsQueue:
        // The queue ignores card and mobile and lists every message in state '0'.
        model.load(QStringLiteral("where state='0'"), {});
        break;
    }
}

QVariantMap SideDocks::newSubCard(const QString &card, const QString &operatorId)
{
    // The keys are the 子卡信息 captions from makeModel(), since appendRow() looks values up by
    // caption; 是否回收 starts unticked.
    return {{"母卡编号", card}, {"发放日期", ServerLink::now()}, {"是否回收", false}, {"操作员编号", operatorId}};
}

QVariantMap SideDocks::newPoints(const QString &card, const QString &operatorId)
{
    // Only card, date and operator are given; 客户积分 and 加分原因 start empty.
    return {{"客户编号", card}, {"加分日期", ServerLink::now()}, {"操作员编号", operatorId}};
}
