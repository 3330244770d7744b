#include "AnalysisWindows.h"

#include "AnalysisFrame.h"
#include "CustomerWorkspace.h"
#include "SalesWindows.h"
#include "ShootWindows.h"
#include "StoreWindows.h"
#include "SummaryWindows.h"
#include "SystemMessage.h"
#include "TFrm_finddate.h"
#include "TFrm_ygyjfx.h"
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
    // The main window writes each command's log entry before opening.
    WindowRegistry::addOpener(QStringLiteral("员工业绩分析"), Analysis::openModal<TFrm_ygyjfx>);
    WindowRegistry::addOpener(QStringLiteral("门市部全体业绩目标设定"), Analysis::openModal<TFrm_msmbsd>);
    WindowRegistry::addOpener(QStringLiteral("门市业绩查看"), Analysis::openModal<TFrm_msyj>);
    WindowRegistry::addOpener(QStringLiteral("门市业绩汇总表"), Analysis::openModal<TFrm_msyjhz>);
    WindowRegistry::addOpener(QStringLiteral("门市业绩升幅表"), Analysis::openModal<TFrm_yjsfb>);

    WindowRegistry::addOpener(QStringLiteral("追单记录"), openFollowUps);

    // Sales and cash analyses, follow-up and shoot summaries, customer summaries.
    WindowRegistry::addOpener(QStringLiteral("区域客户分析"), Analysis::openModal<TFrm_qyfx>);
    WindowRegistry::addOpener(QStringLiteral("套系销售分析"), Analysis::openModal<TFrm_txxsfx>);
    WindowRegistry::addOpener(QStringLiteral("收入比较"), Analysis::openModal<TFrm_srbj>);
    WindowRegistry::addOpener(QStringLiteral("收银统计"), Analysis::openModal<TFrm_sytj>);
    WindowRegistry::addOpener(QStringLiteral("接单查询"), Analysis::openModal<TFrm_jdcx>);
    WindowRegistry::addOpener(QStringLiteral("未成交追单汇总"), Analysis::openModal<TFrm_wcjzdhz>);
    WindowRegistry::addOpener(QStringLiteral("拍摄未完成客户汇总"), Analysis::openModal<TFrm_pswwckhhz>);
    WindowRegistry::addOpener(QStringLiteral("未拍摄记录单"), Analysis::openModal<TFrm_wpsjl>);
    WindowRegistry::addOpener(QStringLiteral("门市个人预约登记记录"), Analysis::openModal<TFrm_msgrdj>);
    WindowRegistry::addOpener(QStringLiteral("月拍摄量汇总"), Analysis::openModal<TFrm_ypslhz>);
    WindowRegistry::addOpener(QStringLiteral("客户资料汇总"), Analysis::openModal<TFrmCustomInfoList>);
    WindowRegistry::addOpener(QStringLiteral("子卡信息汇总"), Analysis::openModal<TFrmSubCardList>);
    WindowRegistry::addOpener(QStringLiteral("订单收入统计"), Analysis::openModal<TFrmChargeList>);
}
