/*
 * Writes other consumption. saveOwed checks the page and inserts an owed row (sign 1, nothing
 * charged, balance equal to the amount actually paid) that the cashier collects later, and it can
 * add the customer first. saveCarriedOver writes a receipt straight into T_ChargeTotal on a
 * carried-over customer's order. Both read the three money boxes through typedMoney, which shows
 * the first refusal and yields nothing. carriedOverOrder and lastOrderOf find the order such a
 * receipt is booked on, and the remaining functions build the lists and the customer name the page
 * shows.
 */
#include "OtherConsumption.h"
#include "ServerLink.h"

#include "Cashier.h"
#include "ChargeItems.h"
#include "Database.h"
#include "DateText.h"
#include "Session.h"
#include "UiServices.h"

#include <QMetaType>

namespace {

// The three money boxes of a page, read strictly: amounts in cents (more
// than nothing), the discount as a factor. The first box refused gives its
// message; nothing is rounded.
struct TypedMoney
{
    Money::Cents money = 0, fact = 0;
    Money::Rate agio = 0;
};

// All three boxes are parsed before any is judged, but only the first refused one gives a message,
// in the order amount, discount, paid. For example, a bad discount and a bad paid amount report
// only the discount.
std::optional<TypedMoney> typedMoney(const QString &moneyText, const QString &agioText, const QString &factText, QWidget *parent)
{
    TypedMoney t;
    QString refusal;
    const Money::Typed money = Money::readPositive(moneyText);
    const Money::Typed agio = Money::readRate(agioText);
    const Money::Typed fact = Money::readPositive(factText);
    if (!money)
        refusal = Money::refusalText(money.refusal, QStringLiteral("收费金额"));
    else if (!agio)
        refusal = Money::rateRefusalText(agio.refusal, QStringLiteral("折扣"));
    else if (!fact)
        refusal = Money::refusalText(fact.refusal, QStringLiteral("实收金额"));
    if (!refusal.isEmpty()) {
        UiServices::instance().information(parent, refusal, QStringLiteral("提示"));
        return std::nullopt;
    }
    return TypedMoney{money.value, fact.value, agio.value};
}

void info(QWidget *parent, const QString &text)
{
    UiServices::instance().information(parent, text, QStringLiteral("提示"));
}

} // namespace

bool OtherConsumption::saveOwed(const OwedInput &in, QWidget *parent)
{
    // Any of these seven texts being blank or only spaces stops the save before the boxes are
    // parsed. orderId and otherStaff may be empty.
    for (const QString *s : {&in.card, &in.name, &in.moneyText, &in.agioText, &in.moneyFactText, &in.item, &in.staffName})
        if (s->trimmed().isEmpty()) {
            info(parent, QStringLiteral("请将内容填写完整！"));
            return false;
        }
    const std::optional<TypedMoney> typed = typedMoney(in.moneyText, in.agioText, in.moneyFactText, parent);
    if (!typed)
        return false;
    try {
        Database &db = Database::con1();
        if (in.addCustomer) {
            // Check and insert in one statement: two desks cannot both add the card.
            try {
                const int added = db.exec(
                    QStringLiteral("insert into T_Customer (Cstm_ID,Cstm_Name) select :cmID, :name "
                                   "where not exists (SELECT Psnl_ID FROM T_Customer WHERE Cstm_ID=:cmID)"),
                    {{"cmID", in.card}, {"name", in.name}});
                // Zero rows inserted means the card already has a customer, so nothing is written,
                // not even the owed row.
                if (added == 0) {
                    info(parent, QStringLiteral("已检测到数据库中有此卡号的客户！"));
                    return false;
                }
            } catch (const DbError &) {
                // A failed customer insert is only reported. Control goes on and the owed row is
                // still written.
                info(parent, QStringLiteral("客户资料保存时出现意外,请手动添加!"));
            }
        }
        // An unknown item name gives id 0, which is stored below as a null Chtl_ItemID while the
        // item's name is still kept.
        const qint64 itemId = ChargeItems::idOf(in.item);
        // When no employee has that name, the sale id is written as an empty string.
        const QString staffId =
            db.value(QStringLiteral("select Empe_ID from T_Employee where Empe_Name=:n"), {{"n", in.staffName}}).toString();
        // The balance starts at the full amount actually paid and the charged amount at zero, so
        // the whole row is owing.
        const double fact = Money::amount(typed->fact);
        db.exec(QStringLiteral("insert into T_OughtChargeTotal (Cstm_ID,Cstm_Name,Oder_ID,Chtl_ItemID,Chtl_Item,Chtl_Money,"
                               "Chtl_Agio,Chtl_MoneyFact,Chtl_Charged,Chtl_Balance,Chtl_OperatorID,Chtl_OperateDate,Chtl_Sign,"
                               "Chtl_saleid,Chtl_Remark) values (:card,:name,:order,:itemId,:item,:money,:agio,:fact,:charged,"
                               ":balance,:op,:at,:sign,:sale,:remark)"),
                {{"card", in.card},
                 {"name", in.name},
                 {"order", in.orderId},
                 {"itemId", itemId > 0 ? QVariant(int(itemId)) : QVariant(QMetaType(QMetaType::Int))},
                 {"item", in.item},
                 {"money", Money::amount(typed->money)},
                 {"agio", Money::factor(typed->agio)},
                 {"fact", fact},
                 {"charged", 0.0},
                 {"balance", fact},
                 {"op", Session::current().operatorId},
                 {"at", ServerLink::now()},
                 {"sign", 1},
                 {"sale", staffId},
                 {"remark", in.otherStaff}});
        return true;
    } catch (const DbError &e) {
        UiServices::instance().databaseError(parent, e);
        return false;
    }
}

std::optional<OtherConsumption::CarriedOverOrder> OtherConsumption::lastOrderOf(const QString &card)
{
    // Orders are sorted by latest registration date, with ties broken by the larger order id, so
    // one row decides. A card with no order gives nullopt.
    const auto r = Database::con1().first(
        QStringLiteral("select Oder_ID,Cstm_Name,Oder_RegDate from T_Order where Cstm_ID=:c order by Oder_RegDate desc, Oder_ID desc"),
        {{"c", card}});
    if (!r)
        return std::nullopt;
    return CarriedOverOrder{card, r->value(1).toString(), r->value(0).toString(), DateText::toDate(r->value(2))};
}

std::optional<OtherConsumption::CarriedOverOrder> OtherConsumption::carriedOverOrder(const QString &card, const QVariantMap &args)
{
    std::optional<CarriedOverOrder> order;
    // A named order that is not found yields nullopt rather than falling back to the card's last
    // order.
    if (args.contains(QStringLiteral("orderId"))) {
        if (const auto r = Database::con1().first(QStringLiteral("select Cstm_Name,Oder_RegDate from T_Order where Oder_ID=:o"),
                                                  {{"o", args.value(QStringLiteral("orderId"))}}))
            order = CarriedOverOrder{card, r->value(0).toString(), args.value(QStringLiteral("orderId")).toString(),
                                     DateText::toDate(r->value(1))};
    } else {
        order = lastOrderOf(card);
    }
    if (!order)
        return order;
    // Either key being present replaces the name with "groom,bride", untrimmed. A missing partner
    // leaves that side empty: only groomName X gives "X,".
    if (args.contains(QStringLiteral("groomName")) || args.contains(QStringLiteral("brideName")))
        order->name = args.value(QStringLiteral("groomName")).toString() + QLatin1Char(',') + args.value(QStringLiteral("brideName")).toString();
    // A regDate that does not parse to a valid date keeps the date read from the order.
    if (DateText::toDate(args.value(QStringLiteral("regDate"))).isValid())
        order->regDate = DateText::toDate(args.value(QStringLiteral("regDate")));
    return order;
}

bool OtherConsumption::saveCarriedOver(const CarriedOverOrder &order, const CarriedOverInput &in, QWidget *parent)
{
    for (const QString *s : {&in.item, &in.moneyText, &in.agioText, &in.moneyFactText})
        if (s->trimmed().isEmpty()) {
            info(parent, QStringLiteral("请将内容输入完整！"));
            return false;
        }
    const std::optional<TypedMoney> typed = typedMoney(in.moneyText, in.agioText, in.moneyFactText, parent);
    if (!typed)
        return false;
    try {
        // One clock reading gives both the receipt number (to the second) and the operate time, so
        // the two agree.
        const QDateTime at = Cashier::now();
        // The receipt date is the order's registration day at midnight, or the moment of saving
        // when the order has no valid date. No cashier id is written, and print starts false.
        Database::con1().exec(
            QStringLiteral("insert into T_ChargeTotal (Chtl_Log,Cstm_ID,Cstm_Name,Oder_ID,Chtl_Item,Chtl_Money,Chtl_Agio,"
                           "Chtl_MoneyFact,Chtl_OperateDate,Chtl_Date,Chtl_Remark,Chtl_print) values (:log,:card,:name,:order,:item,"
                           ":money,:agio,:fact,:at,:date,:remark,:print)"),
            {{"log", Cashier::receiptNumber(at)},
             {"card", order.card},
             {"name", order.name},
             {"order", order.orderId},
             {"item", in.item},
             {"money", Money::amount(typed->money)},
             {"agio", Money::factor(typed->agio)},
             {"fact", Money::amount(typed->fact)},
             {"at", at},
             {"date", order.regDate.isValid() ? QVariant(order.regDate.startOfDay()) : QVariant(at)},
             {"remark", in.remark},
             {"print", false}});
        return true;
    } catch (const DbError &e) {
        UiServices::instance().databaseError(parent, e);
        return false;
    }
}

QString OtherConsumption::customerName(const QString &card)
{
    QString first, groom, bride;
    // Rows come in Psnl_ID order, so the first customer of each sex wins.
    for (const QSqlRecord &r : Database::con1().records(
             QStringLiteral("select Cstm_Name,Cstm_Sex from T_customer where Cstm_ID=:a order by Psnl_ID"), {{"a", card}})) {
        const QString name = r.value(0).toString().trimmed();
        if (first.isEmpty())
            first = name;
        // Sex 男 fills groom and anything else fills bride, each only once. Rows (X, 男) and (Y, 女)
        // give "X,Y". A single row, or two men, give the first name, and no rows give an empty
        // string.
        QString &partner = r.value(1).toString() == QStringLiteral("男") ? groom : bride;
        if (partner.isEmpty())
            partner = name;
    }
    // A couple is named as its orders name it.
    return !groom.isEmpty() && !bride.isEmpty() ? groom + QLatin1Char(',') + bride : first;
}

QStringList OtherConsumption::ordersOf(const QString &card)
{
    QStringList out;
    for (const QSqlRecord &r : Database::con1().records(QStringLiteral("select Oder_ID from t_order where Cstm_ID=:c"), {{"c", card}}))
        out << r.value(0).toString();
    return out;
}

QStringList OtherConsumption::chargeItemNames()
{
    QStringList out;
    for (const ChargeItems::Item &i : ChargeItems::all())
        out << i.name;
    return out;
}

QStringList OtherConsumption::employeeNames()
{
    QStringList out;
    for (const QSqlRecord &r : Database::con1().records(QStringLiteral("select Empe_Name from T_Employee order by Empe_ID")))
        out << r.value(0).toString();
    return out;
}

QString OtherConsumption::otherStaffText(const QStringList &names)
{
    QString out;
    // Each name is prefixed with two spaces: [A, B] gives "  A  B", and an empty list gives an
    // empty string.
    for (const QString &n : names)
        out += QStringLiteral("  ") + n;
    return out;
}
