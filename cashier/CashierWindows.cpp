#include "CashierWindows.h"

#include "TFrm_ElseConsume.h"
#include "TFrm_sf.h"
#include "TFrm_sfjl.h"
#include "TFrm_sfxm.h"
#include "WindowRegistry.h"

namespace {

// A value of the current row of the customer list, by its column caption.
QString currentCustomer(const QString &caption)
{
    const auto &w = WindowRegistry::workspace();
    return w.currentCustomer ? w.currentCustomer().value(caption).toString() : QString();
}

} // namespace

void registerCashierWindows()
{
    // Opened with a card ("cardId"); from the navigation bar, the customer selected in the list.
    WindowRegistry::addOpener(QStringLiteral("客户收银"), [](QWidget *parent, const QVariantMap &args) {
        const QString card = args.contains("cardId") ? args.value("cardId").toString() : currentCustomer(QStringLiteral("客户卡号"));
        TFrm_sf window(card, parent);
        window.exec();
    });
    // From the navigation bar: the first page for the selected customer. After a
    // carried-over customer's order ("carriedOver"): only the page of past consumption,
    // booked on that order (the card's order registered last unless "orderId" names it;
    // "groomName", "brideName" and "regDate" as order registration saved them).
    WindowRegistry::addOpener(QStringLiteral("其他消费"), [](QWidget *parent, const QVariantMap &args) {
        const bool carriedOver = args.value("carriedOver").toBool();
        const QString card = args.contains("cardId") ? args.value("cardId").toString() : currentCustomer(QStringLiteral("客户卡号"));
        // Both partners of a couple: after an order as the order names them.
        const QString couple = args.contains("groomName") || args.contains("brideName")
                                   ? args.value("groomName").toString().trimmed() + QLatin1Char(',')
                                         + args.value("brideName").toString().trimmed()
                                   : QString();
        const QString name = !couple.isEmpty() ? couple : OtherConsumption::customerName(card);
        TFrm_ElseConsume window(carriedOver ? TFrm_ElseConsume::Page::CarriedOver : TFrm_ElseConsume::Page::AddConsumption, card,
                                name, parent);
        if (carriedOver)
            window.setCarriedOverOrder(OtherConsumption::carriedOverOrder(card, args));
        window.exec();
    });
    WindowRegistry::addOpener(QStringLiteral("收费项目设定"), [](QWidget *parent) {
        TFrm_sfxm window(parent);
        window.exec();
    });
    WindowRegistry::addOpener(QStringLiteral("收银流水帐"), [](QWidget *parent) {
        TFrm_sfjl window(parent);
        window.exec();
    });
}
