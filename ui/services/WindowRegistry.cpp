#include "WindowRegistry.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace {

QStringList &unknown()
{
    static QStringList names;
    return names;
}

struct Listener
{
    QPointer<QObject> receiver;
    std::function<void()> changed;
};

QList<Listener> &listeners()
{
    static QList<Listener> list;
    return list;
}

void openersChanged()
{
    const QList<Listener> now = listeners();
    listeners().clear();
    for (const Listener &l : now)
        if (l.receiver) {
            listeners() << l;
            l.changed();
        }
}

void check(const QString &command)
{
    if (WindowRegistry::isKnown(command))
        return;
    if (!unknown().contains(command))
        unknown() << command;
    qWarning("WindowRegistry: unknown command \"%s\"", qUtf8Printable(command));
}

QHash<QString, WindowRegistry::ArgOpener> &openers()
{
    static QHash<QString, WindowRegistry::ArgOpener> map;
    return map;
}

WindowRegistry::WorkspaceFactory &factory()
{
    static WindowRegistry::WorkspaceFactory f;
    return f;
}

} // namespace

const QStringList &WindowRegistry::knownCommands()
{
    static const QStringList names = {
        // The main window's commands (navigation, basic-data links, status
        // links, banner and tips strip); the basic-data "套系明细" is keyed
        // "套系明细设定" and the banner's "设置(&S)" "设置".
        // "追单记录" also takes {"leadCard"}: a potential customer's follow-ups.
        "预约订单", "其他消费", "客户收银", "追单记录", "客户资料", "订单列表", "套系明细", "摄控安排",
        "流程进度", "子卡信息", "交易记录", "相关短信", "积分信息", "短信发送列队", "短信查询",
        "门市业绩汇总表", "门市个人预约登记记录", "门市业绩查看", "员工业绩分析", "套系销售分析",
        "区域客户分析", "门市业绩升幅表",
        "未成交追单汇总", "拍摄未完成客户汇总", "未拍摄记录单", "月拍摄量汇总", "订单收入统计", "收入比较",
        "子卡信息汇总", "客户资料汇总", "收银统计", "收银流水帐",
        "今日客户生日提醒", "今日新娘妆提醒", "拍照周年提醒", "结婚周年提醒", "摄控表", "磁卡写入",
        "门市部全体业绩目标设定", "接单查询",
        "套系设定", "套系明细设定", "收费项目设定", "客户区域设定", "客户等级设定", "等级服务区设定",
        "提醒设置", "今日自动提醒", "部门信息", "工种维护", "员工资料",
        "短信平台运作情况显示", "短信发送方式状态显示", "读写卡设备运作状况", "网络短信余额查询",
        "设置", "员工考勤",
        // Windows opened from other windows, with their arguments.
        "订单套系明细", // {"cardId", "orderId"}: the package details of one order
        "服务安排",     // {"orderId", "cardId"}: the service arrangement of an order
        "发送短信",     // {"recipients", "optedOut": QStringList}: the SMS window
        "外拨",         // {"number"}: the dial pad
        "订单登记",     // order registration, from the order list and a lead's "订单"
        "摄控添加",     // the schedule dock's new entry
        "开始发送",     // the SMS queue dock's send
        "选片",         // {"orderId"}: the couple's photo selection, from the order and its 选片 entry
    };
    return names;
}

bool WindowRegistry::isKnown(const QString &command)
{
    return knownCommands().contains(command);
}

QStringList WindowRegistry::unknownUses()
{
    return unknown();
}

void WindowRegistry::addOpener(const QString &command, Opener opener)
{
    addOpener(command, ArgOpener([opener = std::move(opener)](QWidget *parent, const QVariantMap &) { opener(parent); }));
}

void WindowRegistry::addOpener(const QString &command, ArgOpener opener)
{
    check(command);
    openers().insert(command, std::move(opener));
    openersChanged();
}

bool WindowRegistry::hasOpener(const QString &command)
{
    check(command);
    return openers().contains(command);
}

void WindowRegistry::onOpenersChanged(QObject *receiver, std::function<void()> changed)
{
    listeners() << Listener{receiver, std::move(changed)};
}

bool WindowRegistry::open(const QString &command, QWidget *parent, const QVariantMap &args)
{
    check(command);
    const auto it = openers().constFind(command);
    if (it == openers().constEnd())
        return false;
    // A copy: the opener may register or replace openers while it runs.
    const ArgOpener opener = *it;
    opener(parent, args);
    return true;
}

void WindowRegistry::clear()
{
    openers().clear();
    factory() = {};
    workspace() = WorkspaceState();
    unknown().clear();
    openersChanged();
}

void WindowRegistry::setWorkspaceFactory(WorkspaceFactory f)
{
    factory() = std::move(f);
}

WindowRegistry::WorkspaceFactory WindowRegistry::workspaceFactory()
{
    return factory();
}

WindowRegistry::WorkspaceState &WindowRegistry::workspace()
{
    static WorkspaceState state;
    return state;
}
