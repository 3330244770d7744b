#pragma once

#include <QList>
#include <QString>

// Every command of the main window as data: where it sits, its operation-log
// entry, whether it needs the customer workspace (and whether that is tested
// before or after the log entry), and what it does.
//
// Windows of other subsystems are reached through WindowRegistry under the
// command's key, which is its caption except for the basic-data link
// "套系明细" (key "套系明细设定", the package-detail setup, as opposed to the
// navigation item "套系明细" that opens it for the selected customer) and the
// banner link "设置(&S)" (key "设置"). A command whose window is not
// registered stays disabled.
struct MainCommand
{
    enum class Guard {
        None,
        BeforeLog, // the customer workspace must be open; tested first, the log entry only when it is
        AfterLog,  // the log entry is written first, then the workspace is tested
    };
    enum class Action {
        Open,                 // WindowRegistry::open(key)
        Workspace,            // show the customer workspace ("客户资料")
        SideDock,             // show the workspace, then WindowRegistry::open(key)
        MarkFinishedSideDock, // MarkPastEntriesFinished, then as SideDock ("流程进度")
        BasicPanel,           // show the basic-data panel ("基础资料设定")
        About,                // the About dialog ("联系我们")
        CardDeviceStatus,     // the pop-up "您没有安装读卡器！"
        Separator,
    };

    QString group;   // "业务处理", "业绩分析", "数据统计", "客户提醒", "基础资料", "状 态", "横幅", "友情提示"
    QString caption;
    QString key;
    QString log;     // empty: no entry
    Guard guard = Guard::None;
    Action action = Action::Open;
    QString hint;    // the item's hint at start
};

namespace MainCommands {

const QList<MainCommand> &all();
// The commands of one group, separators included, in order.
QList<MainCommand> group(const QString &group);
// nullptr when there is no command with that key.
const MainCommand *find(const QString &key);
// Whether the command can run in this build: its window is registered (or it
// is one of the main window's own).
bool isAvailable(const MainCommand &command);

inline QString guardMessage() { return QStringLiteral("请先打开客户资料！"); }

} // namespace MainCommands
