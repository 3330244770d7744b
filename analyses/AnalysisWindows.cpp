#include "AnalysisWindows.h"

#include "CustomerWorkspace.h"
#include "SystemMessage.h"
#include "TFrm_finddate.h"
#include "TFrm_zdjl.h"
#include "WindowRegistry.h"

#include <QSqlRecord>

namespace {

// 追单记录: from the navigation bar, the current customer's orders, or the
// selected potential customer while the workspace shows that page; from the
// potential-customer list's 添加追单记录 (argument "leadCard"), that lead.
void openFollowUps(QWidget *parent, const QVariantMap &args)
{
    using Target = FollowUpRecords::Target;
    if (args.contains(QStringLiteral("leadCard"))) {
        TFrm_zdjl window(Target::Lead, args.value(QStringLiteral("leadCard")).toString(), parent);
        window.exec();
        return;
    }
    const WindowRegistry::WorkspaceState &ws = WindowRegistry::workspace();
    if (!ws.customerDockOpen) {
        ShowSystemMessage(FollowUpRecords::needWorkspaceMessage());
        return;
    }
    const bool leads = ws.customerTabCurrent && !ws.customerTabCurrent();
    const QSqlRecord row = leads ? (ws.currentLead ? ws.currentLead() : QSqlRecord())
                                 : (ws.currentCustomer ? ws.currentCustomer() : QSqlRecord());
    const QString card = row.value(QStringLiteral("客户卡号")).toString();
    TFrm_zdjl window(leads ? Target::Lead : Target::Order, card, parent);
    window.exec();
}

} // namespace

void registerAnalysisWindows()
{
    CustomerWorkspace::setFieldSearch([](CustomerList &list, QWidget *parent) -> QDialog * {
        return new TFrm_finddate(list, parent);
    });
    WindowRegistry::addOpener(QStringLiteral("追单记录"), openFollowUps);
}
