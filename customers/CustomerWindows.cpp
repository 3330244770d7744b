/*
 * Registers the customer commands with WindowRegistry. The workspace factory builds a
 * CustomerWorkspace on the main window and opens it, and "客户资料" reopens the existing workspace.
 * Each side-dock command shows one dock of the current workspace. Each modal command builds its
 * dialog and runs it. 摄控安排 and 流程进度 share the Schedule dock.
 */
#include "CustomerWindows.h"

#include "ClassificationWindows.h"
#include "CustomerWorkspace.h"
#include "TFrm_ckxr.h"
#include "WindowRegistry.h"

#include <QMainWindow>

namespace {

void sideDock(const QString &command, SideDocks::Kind kind)
{
    // The command text is captured and passed as the dock caption. With no workspace the command
    // does nothing.
    WindowRegistry::addOpener(command, [command, kind](QWidget *) {
        if (CustomerWorkspace *w = CustomerWorkspace::instance())
            w->showSideDock(kind, command);
    });
}

template<typename Window>
void modal(const QString &command)
{
    // Each run builds a new dialog on the stack, parented to the main window. It blocks in exec
    // until the dialog closes.
    WindowRegistry::addOpener(command, [](QWidget *mainWindow) {
        Window window(mainWindow);
        window.exec();
    });
}

} // namespace

void registerCustomerWindows()
{
    WindowRegistry::setWorkspaceFactory([](QMainWindow *mainWindow) -> QWidget * {
        auto *w = new CustomerWorkspace(mainWindow);
        w->openWorkspace();
        return w;
    });
    WindowRegistry::addOpener(QStringLiteral("客户资料"), [](QWidget *) {
        if (CustomerWorkspace *w = CustomerWorkspace::instance())
            w->openWorkspace();
    });
    sideDock(QStringLiteral("订单列表"), SideDocks::Kind::Orders);
    sideDock(QStringLiteral("摄控安排"), SideDocks::Kind::Schedule);
    sideDock(QStringLiteral("流程进度"), SideDocks::Kind::Schedule);
    sideDock(QStringLiteral("子卡信息"), SideDocks::Kind::SubCards);
    sideDock(QStringLiteral("交易记录"), SideDocks::Kind::Charges);
    sideDock(QStringLiteral("相关短信"), SideDocks::Kind::Sms);
    sideDock(QStringLiteral("积分信息"), SideDocks::Kind::Points);
    sideDock(QStringLiteral("短信发送列队"), SideDocks::Kind::SmsQueue);
    modal<TFrm_khqy>(QStringLiteral("客户区域设定"));
    modal<TFrm_khdjwh>(QStringLiteral("客户等级设定"));
    modal<TFrm_khleibie>(QStringLiteral("等级服务区设定"));
    modal<TFrm_ckxr>(QStringLiteral("磁卡写入"));
}
