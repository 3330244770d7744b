#pragma once

#include "RecordGridModel.h"

#include <QString>
#include <memory>

// The side records of the selected customer that the workspace shows in its
// side docks, one list per dock, each loaded for a card number (or, for
// 相关短信, the customer's mobile number).
namespace SideDocks {

enum class Kind { Orders, Schedule, SubCards, Charges, Sms, Points, SmsQueue };

// The dock's caption ("订单列表", "摄控安排", "子卡信息" ...). The schedule dock
// takes its caption from the command that shows it.
QString caption(Kind kind);
QList<Kind> all();

// A new, empty list for the dock: its columns, headings and editability.
std::unique_ptr<RecordGridModel> makeModel(Kind kind);

// Re-runs the dock's statement for that customer (card, mobile). Throws DbError.
void load(Kind kind, RecordGridModel &model, const QString &card, const QString &mobile);

// Values of a new row of the 子卡信息 and 积分信息 docks.
QVariantMap newSubCard(const QString &card, const QString &operatorId);
QVariantMap newPoints(const QString &card, const QString &operatorId);

} // namespace SideDocks
