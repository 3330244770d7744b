/*
 * Holds the fixed table of main-window commands: each has a group, caption, lookup key, log text,
 * guard, action and hint, and separators keep their place within a group. build runs once, on the
 * first call to all, into a function-local static. The pointers that find returns into it
 * therefore stay valid for the rest of the program. group copies a group's entries in table order.
 * isAvailable decides from the action whether the command can be run, asking WindowRegistry for an
 * opener or workspace factory where one is needed.
 */
#include "MainCommands.h"

#include "WindowRegistry.h"

namespace {

using G = MainCommand::Guard;
using A = MainCommand::Action;

MainCommand cmd(const QString &group, const QString &caption, const QString &log, G guard = G::None, A action = A::Open,
                const QString &hint = {}, const QString &key = {})
{
    // The key defaults to the caption. An explicit key separates the two 套系明细 entries, the basic
    // one becoming 套系明细设定, and strips the mnemonic from 设置(&S).
    return MainCommand{group, caption, key.isEmpty() ? caption : key, log, guard, action, hint};
}

MainCommand sep(const QString &group)
{
    // A separator is the only kind of entry with an empty key, since cmd never leaves one empty;
    // find skips separators in any case.
    return MainCommand{group, QStringLiteral("-"), QString(), QString(), G::None, A::Separator, QString()};
}

QList<MainCommand> build()
{
    // These captions are the exact strings callers must pass to group; 状 态 contains a space.
    const QString business = QStringLiteral("业务处理"), analysis = QStringLiteral("业绩分析"),
                  statistics = QStringLiteral("数据统计"), reminders = QStringLiteral("客户提醒"),
                  basic = QStringLiteral("基础资料"), status = QStringLiteral("状 态"), banner = QStringLiteral("横幅"),
                  tips = QStringLiteral("友情提示");
    const QString needCustomers = QStringLiteral("请先打开客户资料！");
    // Order in this list is display order within each group; the same caption may appear in two
    // groups with different keys.
    return {
        cmd(business, "预约订单", "打开了预约订单"),
        cmd(business, "其他消费", "打开了其他消费", G::AfterLog),
        sep(business),
        cmd(business, "客户收银", "打开了财务收银", G::BeforeLog),
        cmd(business, "追单记录", "", G::BeforeLog),
        sep(business),
        cmd(business, "客户资料", "打开了客户资料列表", G::None, A::Workspace),
        cmd(business, "订单列表", "打开了订单列表", G::AfterLog, A::SideDock, needCustomers),
        cmd(business, "套系明细", "打开了套系明细", G::BeforeLog, A::Open, needCustomers),
        cmd(business, "摄控安排", "", G::BeforeLog, A::SideDock, needCustomers),
        cmd(business, "流程进度", "", G::BeforeLog, A::MarkFinishedSideDock, QStringLiteral("请先打开客户资料")),
        cmd(business, "子卡信息", "打开了子卡信息", G::BeforeLog, A::SideDock, needCustomers),
        cmd(business, "交易记录", "打开了交易记录", G::BeforeLog, A::SideDock, needCustomers),
        cmd(business, "相关短信", "打开了相关短信", G::BeforeLog, A::SideDock, needCustomers),
        cmd(business, "积分信息", "打开了积分信息", G::BeforeLog, A::SideDock, needCustomers),
        cmd(business, "短信发送列队", "", G::BeforeLog, A::SideDock),
        cmd(business, "短信查询", ""),

        cmd(analysis, "门市业绩汇总表", ""),
        cmd(analysis, "门市个人预约登记记录", ""),
        cmd(analysis, "门市业绩查看", ""),
        sep(analysis),
        cmd(analysis, "员工业绩分析", "打开了员工分析"),
        cmd(analysis, "套系销售分析", "打开了套系销售分析"),
        cmd(analysis, "区域客户分析", "打开了客户区域分析"),
        cmd(analysis, "门市业绩升幅表", ""),

        cmd(statistics, "未成交追单汇总", ""),
        cmd(statistics, "拍摄未完成客户汇总", ""),
        cmd(statistics, "未拍摄记录单", ""),
        cmd(statistics, "月拍摄量汇总", ""),
        sep(statistics),
        cmd(statistics, "订单收入统计", ""),
        cmd(statistics, "收入比较", ""),
        cmd(statistics, "子卡信息汇总", "打开了子卡信息汇总"),
        cmd(statistics, "客户资料汇总", ""),
        sep(statistics),
        cmd(statistics, "收银统计", ""),
        cmd(statistics, "收银流水帐", "打开了收银流水帐"),

        cmd(reminders, "今日客户生日提醒", ""),
        cmd(reminders, "今日新娘妆提醒", ""),
        sep(reminders),
        cmd(reminders, "拍照周年提醒", ""),
        cmd(reminders, "结婚周年提醒", ""),
        sep(reminders),
        cmd(reminders, "摄控表", ""),
        sep(reminders),
        cmd(reminders, "磁卡写入", ""),
        cmd(reminders, "门市部全体业绩目标设定", ""),
        cmd(reminders, "接单查询", "打开了接单查询"),

        cmd(basic, "套系设定", "打开了套系设定"),
        cmd(basic, "套系明细", "打开了套系明细设定", G::None, A::Open, {}, QStringLiteral("套系明细设定")),
        cmd(basic, "收费项目设定", "打开了收费项目维护"),
        cmd(basic, "客户区域设定", "打开了客户区域维护"),
        cmd(basic, "客户等级设定", "打开了客户等级维护"),
        cmd(basic, "等级服务区设定", "打开了等级服务区设定"),
        cmd(basic, "提醒设置", "打开了提醒设置"),
        cmd(basic, "部门信息", "打开了部门信息"),
        cmd(basic, "工种维护", "打开了工种维护"),
        cmd(basic, "员工资料", "打开了员工资料"),

        cmd(status, "短信平台运作情况显示", ""),
        cmd(status, "短信发送方式状态显示", "打开了短信发送方式设置"),
        cmd(status, "读写卡设备运作状况", "", G::None, A::CardDeviceStatus),
        cmd(status, "网络短信余额查询", ""),

        cmd(banner, "设置(&S)", "", G::None, A::Open, {}, QStringLiteral("设置")),
        cmd(banner, "联系我们", "", G::None, A::About),

        cmd(tips, "员工考勤", ""),
        cmd(tips, "基础资料设定", "", G::None, A::BasicPanel),
    };
}

} // namespace

const QList<MainCommand> &MainCommands::all()
{
    // A function-local static is initialised once, even with concurrent first calls, so every
    // caller sees the same list.
    static const QList<MainCommand> commands = build();
    return commands;
}

QList<MainCommand> MainCommands::group(const QString &group)
{
    QList<MainCommand> out;
    // A linear scan that returns copies; an unknown group gives an empty list.
    for (const MainCommand &c : all())
        if (c.group == group)
            out << c;
    return out;
}

const MainCommand *MainCommands::find(const QString &key)
{
    // The first non-separator entry with that key wins; an unknown key gives nullptr.
    for (const MainCommand &c : all())
        if (c.action != MainCommand::Action::Separator && c.key == key)
            return &c;
    return nullptr;
}

bool MainCommands::isAvailable(const MainCommand &command)
{
    // Open and both side-dock actions need an opener registered under the key, and Workspace needs
    // a factory. Separators are never available, and every other action counts as available
    // without any registration check.
    switch (command.action) {
    case MainCommand::Action::Open:
    case MainCommand::Action::SideDock:
    case MainCommand::Action::MarkFinishedSideDock:
        return WindowRegistry::hasOpener(command.key);
    case MainCommand::Action::Workspace:
        return bool(WindowRegistry::workspaceFactory());
    case MainCommand::Action::Separator:
        return false;
    default:
        return true;
    }
}
