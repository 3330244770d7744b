#pragma once

#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QObject;

class QMainWindow;
class QWidget;

// How the main window reaches windows that live in other subsystems without
// knowing them: each subsystem registers an opener under the command's
// caption ("员工资料", "部门信息", ...) from its register function, which the
// program calls at start (see app/main.cpp). The main window writes the
// command's log entry and runs its guard, then calls the opener. A command
// with no opener registered stays disabled.
//
// Every command name is on one list (knownCommands(), in WindowRegistry.cpp):
// a name that is not there, registered, asked for or opened, is reported with
// a warning that fails the test that ran it (RecordingUiServices), and the
// registry test checks every name written in the sources. A window that opens
// a new window adds its name to the list.
namespace WindowRegistry {

const QStringList &knownCommands();
bool isKnown(const QString &command);
// The unknown names used since start (or since clear()).
QStringList unknownUses();

// Windows hand values to the window they open (an order number to the
// cashier, recipients to the SMS window) as named arguments; an opener that
// needs none takes only the parent.
using Opener = std::function<void(QWidget *parent)>;
using ArgOpener = std::function<void(QWidget *parent, const QVariantMap &args)>;

void addOpener(const QString &command, Opener opener);
void addOpener(const QString &command, ArgOpener opener);
bool hasOpener(const QString &command);
// Runs the opener with the arguments; false when none is registered.
bool open(const QString &command, QWidget *parent, const QVariantMap &args = {});
// Called after every change of the registered openers (links and menu items
// that wait for a window enable themselves as it is registered).
void onOpenersChanged(QObject *receiver, std::function<void()> changed);
void clear(); // for tests

// The customer workspace lives inside the main window. Its subsystem
// registers a factory; the main window creates the workspace once, in its
// dock site, the first time it is needed.
using WorkspaceFactory = std::function<QWidget *(QMainWindow *mainWindow)>;
void setWorkspaceFactory(WorkspaceFactory factory);
WorkspaceFactory workspaceFactory();

// What the workspace publishes for the rest of the program.
struct WorkspaceState
{
    bool customerDockOpen = false;  // commands that need a customer refuse while it is closed
    // The selected row of the customer list, read by the business windows by
    // its column captions (客户卡号, 客户姓名, 手机, ...). Empty record when none.
    std::function<QSqlRecord()> currentCustomer;
    // The selected row of the potential-customer list (客户卡号, 客户名称, 性别,
    // 拍摄类型 ...); empty record when none.
    std::function<QSqlRecord()> currentLead;
    // The selected row of the side dock "订单列表" of the current customer (订单编号,
    // 套系名称 ...) and of the schedule dock "摄控安排" / "流程进度"; empty record
    // when the dock has not been shown for this customer or has no current row.
    std::function<QSqlRecord()> currentOrder;
    std::function<QSqlRecord()> currentScheduleEntry;
    // True while the customer tab (not the potential-customer tab) is showing.
    std::function<bool()> customerTabCurrent;
    // Re-runs the customer and potential-customer lists and the side dock
    // shown, each keeping its current row (after order registration wrote
    // customers or took a lead, or any window wrote what they show).
    std::function<void()> refreshLists;
    // Set by the main window: the workspace changes the hint of a navigation
    // item at run time ("请先打开客户资料", "请选择客户" ...).
    std::function<void(const QString &command, const QString &hint)> setCommandHint;
};
WorkspaceState &workspace();

} // namespace WindowRegistry
