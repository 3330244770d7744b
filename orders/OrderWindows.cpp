/*
 * Registers the order and package windows with the window registry under their command names. Each
 * opener builds its dialog on the stack, runs it modally and reports a DbError as the
 * database-error message for the calling window. Registration from a lead reads leadCard and
 * shootType from its arguments, and the order's package details first look up the package name by
 * orderId. The main window's package details take the card from the workspace's current customer
 * and the package name from the current row of the orders side dock.
 */
#include "OrderWindows.h"

#include "CustomerWorkspace.h"
#include "DbError.h"
#include "Database.h"
#include "OrderListWindows.h"
#include "PackageWindows.h"
#include "SideDocks.h"
#include "TfrmRegister.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QSqlRecord>

namespace {

// Registers Window under command as a plain modal dialog; the window lives only for its exec(), so
// each command opens a fresh one that reads current data.
template<typename Window>
void modal(const QString &command)
{
    WindowRegistry::addOpener(command, [](QWidget *parent) {
        try {
            Window window(parent);
            window.exec();
        } catch (const DbError &e) {
            UiServices::instance().databaseError(parent, e);
        }
    });
}

// Used by both package-details commands; a DbError thrown while the dialog's constructor reads the
// service text or the details is reported here instead of leaving the opener.
void showPackageDetails(QWidget *parent, const QString &cardId, const QString &packageName)
{
    try {
        TFrm_khtxmx window(cardId, packageName, parent);
        window.exec();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(parent, e);
    }
}

} // namespace

void registerOrderWindows()
{
    modal<TFrm_txwh>(QStringLiteral("套系设定"));
    modal<TFrm_txmx>(QStringLiteral("套系明细设定"));

    // 预约订单: the shoot type first, then registration. Afterwards the
    // customer list shows what the order added.
    WindowRegistry::addOpener(QStringLiteral("预约订单"), [](QWidget *parent) {
        try {
            TFrm_xzpslx chooser(parent);
            chooser.exec();
        } catch (const DbError &e) {
            UiServices::instance().databaseError(parent, e);
        }
        // Runs after the chooser whether it closed normally or with a database error; the refresh
        // has its own guard so a failure there shows its own message.
        try {
            if (WindowRegistry::workspace().customerDockOpen)
                if (CustomerWorkspace *w = CustomerWorkspace::instance())
                    w->refreshCustomers();
        } catch (...) {
            UiServices::instance().information(parent, QStringLiteral("选择拍摄类型窗体退出时出现意外!"));
        }
    });

    // A potential customer's 订单: registration filled from the lead, which is deleted on save.
    WindowRegistry::addOpener(QStringLiteral("订单登记"), [](QWidget *parent, const QVariantMap &args) {
        try {
            TfrmRegister w(parent);
            w.fillFromLead(args.value(QStringLiteral("leadCard")).toString(), args.value(QStringLiteral("shootType")).toString());
            w.exec();
        } catch (const DbError &e) {
            UiServices::instance().databaseError(parent, e);
        }
    });

    // The package details of one order's customer (the cashier's 查看订单明细).
    WindowRegistry::addOpener(QStringLiteral("订单套系明细"), [](QWidget *parent, const QVariantMap &args) {
        const QString orderId = args.value(QStringLiteral("orderId")).toString();
        QString packageName;
        try {
            // A failed lookup returns here, so the details window never opens with a package name
            // that was not read.
            packageName = Database::con1().value(QStringLiteral("select Phse_Name from T_Order where Oder_ID=:id"), {{"id", orderId}}).toString();
        } catch (const DbError &e) {
            UiServices::instance().databaseError(parent, e);
            return;
        }
        showPackageDetails(parent, args.value(QStringLiteral("cardId")).toString(), packageName);
    });

    // The main window's 套系明细: the selected customer and the package of the
    // order list's current row.
    WindowRegistry::addOpener(QStringLiteral("套系明细"), [](QWidget *parent) {
        const WindowRegistry::WorkspaceState &ws = WindowRegistry::workspace();
        // currentCustomer may be unset: an empty record then gives an empty card. With no current
        // order row the package name stays empty, and the window still opens.
        const QSqlRecord customer = ws.currentCustomer ? ws.currentCustomer() : QSqlRecord();
        QString packageName;
        if (CustomerWorkspace *w = CustomerWorkspace::instance())
            if (SideDockPanel *orders = w->sideDock(SideDocks::Kind::Orders); orders && orders->currentRow() >= 0)
                packageName = orders->model().value(orders->currentRow(), QStringLiteral("套系名称")).toString();
        showPackageDetails(parent, customer.value(QStringLiteral("客户卡号")).toString(), packageName);
    });
}
