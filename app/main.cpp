#include "Application.h"
#include "CashierWindows.h"
#include "CustomerWindows.h"
#include "Database.h"
#include "OrderWindows.h"
#include "ReminderPanel.h"
#include "AnalysisWindows.h"
#include "ScheduleWindows.h"
#include "SelectionWindow.h"
#include "Session.h"
#include "SmsPlatformLink.h"
#include "SmsWindows.h"
#include "SettingsPages.h"
#include "SmsComposer.h"
#include "StaffWindows.h"
#include "StartupSequence.h"
#include "TFrm_setdate.h"
#include "TFrmMain.h"


int main(int argc, char **argv)
{
    StartupSequence::markProcessStart();
    // Chinese whatever the machine's language; database failures that a
    // window did not catch show the error box and the program goes on.
    Application app(argc, argv);
    // The application title is the name the desktop groups the program's
    // windows under. It is not a display name: that would be appended to
    // every window caption on Linux, and captions must read exactly as set.
    QApplication::setApplicationName(Session::applicationTitle());

    // No connection, no program: say why and stop.
    if (!StartupSequence::openDatabase(nullptr))
        return 1;

    registerStaffWindows();
    registerCustomerWindows();
    registerOrderWindows();
    registerSelectionWindows();
    registerCashierWindows();
    registerScheduleWindows();
    registerSmsWindows();
    registerCareWindows();
    registerAnalysisWindows();
    registerShellSettingsPages();
    // Every SMS the SMS window queues counts on the reminder panel.
    SmsComposer::setQueuedHook([] { ReminderPanel::countQueuedMessages(); });

    // Creating the main window applies the stored style and reads the studio's name.
    StartupSequence::applyConfiguration();
    int status = 0;
    {
        TFrmMain mainWindow(true);
        // The link to the companion SMS program listens from now on, on port
        // 1500 (LUMENTA_SMS_PORT names another, for a second program on one
        // machine); the companion program is told the port it listens on.
        const int smsPort = qEnvironmentVariableIntValue("LUMENTA_SMS_PORT");
        SmsPlatformLink *smsLink = startSmsLink(&mainWindow, smsPort > 0 && smsPort < 65536 ? quint16(smsPort) : 1500);
        CompanionProgram::setPort(smsLink->port());
        // Cancelling the login ends the program at once, without the exit steps.
        QObject::connect(&mainWindow, &TFrmMain::loginCancelled, &app, [] { QCoreApplication::exit(0); });
        mainWindow.show();
        status = app.exec();
    }
    Database::close();
    return status;
}
