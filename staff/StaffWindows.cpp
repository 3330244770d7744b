#include "StaffWindows.h"

#include "DbError.h"
#include "KindWindows.h"
#include "TFrm_kq.h"
#include "TFrm_ygzl.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <memory>

namespace {

// Each window is created when its command runs, shown modally over the main
// window and destroyed when closed. A database failure while it opens stops
// the command with the database's own words.
template<typename Window>
void openModal(QWidget *mainWindow)
{
    std::unique_ptr<Window> window;
    try {
        window = std::make_unique<Window>(mainWindow);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(mainWindow, e);
        return;
    }
    window->exec();
}

} // namespace

void registerStaffWindows()
{
    WindowRegistry::addOpener(QStringLiteral("员工资料"), openModal<TFrm_ygzl>);
    WindowRegistry::addOpener(QStringLiteral("部门信息"), openModal<TFrm_bmzl>);
    WindowRegistry::addOpener(QStringLiteral("工种维护"), openModal<TFrm_gzwh>);
    WindowRegistry::addOpener(QStringLiteral("员工考勤"), openModal<TFrm_kq>);
}
