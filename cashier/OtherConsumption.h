#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

// Other consumption: items a customer buys besides the package. On the first
// page an item becomes an owed row (sign 1) the cashier collects later; for a
// customer carried over from before the system, past consumption is written
// straight into the receipts as already paid and never enters the cashier.
namespace OtherConsumption {

struct OwedInput
{
    QString card, name, orderId, item;
    QString moneyText, agioText, moneyFactText;
    QString staffName;   // 服务人员
    QString otherStaff;  // 其他服务人员
    bool addCustomer = false; // 保存同时添加新的客户资料
};

// "保存" of the first page; true when the owed row was written.
bool saveOwed(const OwedInput &in, QWidget *parent = nullptr);

// The order a carried-over customer's consumption is booked on.
struct CarriedOverOrder
{
    QString card, name, orderId;
    QDate regDate;
};
// The card's order that was registered last (the one just saved).
std::optional<CarriedOverOrder> lastOrderOf(const QString &card);
// The order as order registration hands it over: "orderId", "groomName",
// "brideName", "regDate" where given, the rest from the card's last order.
std::optional<CarriedOverOrder> carriedOverOrder(const QString &card, const QVariantMap &args);

struct CarriedOverInput
{
    QString item, moneyText, agioText, moneyFactText;
    QString remark; // 备注, kept in the receipt's remark
};
// "保存" of the page 老客户多次消费; true when the receipt was written.
bool saveCarriedOver(const CarriedOverOrder &order, const CarriedOverInput &in, QWidget *parent = nullptr);

// Lists the page offers.
// The customer of a card: a couple as its orders name it ("groom,bride"),
// else the card's one customer; empty when no customer has the card.
QString customerName(const QString &card);
QStringList ordersOf(const QString &card);
QStringList chargeItemNames();
QStringList employeeNames();

// The other-staff text from ticked names: each preceded by two blanks.
QString otherStaffText(const QStringList &names);

} // namespace OtherConsumption
