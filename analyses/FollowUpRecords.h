#pragma once

#include "AnalysisQuery.h"

#include <QSqlRecord>
#include <QString>
#include <QVariantMap>

// The follow-up records of a customer (追单记录): the orders of a card with
// their lost flag (是否流失) and the follow-ups of each order, or the
// potential customer of a card and its follow-ups. Follow-ups are rows of
// ZhuiDanJiLu written by several desks: adding never touches another desk's
// rows, and a follow-up or an order row is changed or deleted only while it
// still holds what this desk read (KeyedTable), else RowConflict.
namespace FollowUpRecords {

// What a follow-up is about: an order (订单追单) or a potential customer (潜在客户).
enum class Target { Order, Lead };

// 订单号, 客户编号, 客户姓名, 拍摄类型, 较欣赏套系, 金额, 是否流失 of a card.
AnalysisQuery ordersOf(const QString &card);
// The potential customer with that card: 客户卡号, 客户名称, 性别, 电话, 手机,
// 地址, 拍摄类型, 预算, 较欣赏套系, 接洽门市, 登记日期.
AnalysisQuery leadOf(const QString &card);
// The follow-ups of an order or of a card, oldest first: id, 单号, 客户卡号,
// 追单方式, 追单人, 追单时间.
AnalysisQuery followUps(Target target, const QString &key);

// Zd_mode: the ticked channels ("电话", "短信"), " 描述:", the description.
QString modeText(bool phone, bool sms, const QString &description);

struct Entry
{
    QString employee;     // 追单人, by name
    QDate date;           // 追单时间
    bool phone = false;
    bool sms = false;
    QString description;
};

// Why an entry cannot be saved ("请填写追单人！"), empty when it can.
QString refusal(const Entry &entry);
// Adds a follow-up of the order or card; returns its id. The entry must pass
// refusal().
qint64 add(Target target, const QString &key, const Entry &entry);

// A follow-up row as the list read it (id, 追单方式, 追单人, 追单时间), its
// fields changed: written only while the row still holds what was read.
void change(const QSqlRecord &asRead, const QVariantMap &edited);
void remove(const QSqlRecord &asRead);

// The order row of ordersOf() with 是否流失 set: written only while the
// order still holds what was read.
void setLost(const QSqlRecord &orderAsRead, bool lost);

// Messages of the window.
QString needEmployeeMessage();  // "请填写追单人！"
QString saveFailedMessage();    // "保存时出现意外, 请重试！"
QString needWorkspaceMessage(); // "请先打开客户资料！"
// 保存 with nothing to follow up: no order chosen (the card has none), or no
// potential customer with the card.
QString needTargetMessage(Target target); // "没有选择要追单的订单，不能保存！" / "没有找到要追单的潜在客户，不能保存！"

} // namespace FollowUpRecords
