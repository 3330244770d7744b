#pragma once

#include <QDateTime>
#include <QString>

class QWidget;

// The status-bar clock: "[2012年05月23日 14时05分09秒]".
QString clockText(const QDateTime &time);

// The companion SMS platform program, started hidden in mode "内网".
namespace CompanionProgram {
#ifdef Q_OS_WIN
constexpr const char *FileName = "porvale.exe";
#else
constexpr const char *FileName = "porvale";
#endif
constexpr const char *WindowTitle = "短信发送模块";
// Looks for the program beside this one (where the build and an
// installation put it: `programDir`, the executable's folder unless a test
// names another), then in the current directory, then on PATH. Empty when
// it is nowhere.
QString locate(const QString &programDir = {});
// The text start-up shows when the program cannot be found.
QString missingText(const QString &programDir = {});
// Starts it detached with the studio's Config.ini (--config and the folder
// that holds it) and the port the link listens on (--port); false when it
// could not be found or started.
bool start();
void setPort(quint16 port);
} // namespace CompanionProgram

// The steps of start-up and exit that are not windows, in the order the
// program runs them. main() and the main window call them; tests call them
// one by one.
namespace StartupSequence {

// Opens con1 with the [Database] settings of Config.ini. When that fails the
// program says so (an error box through UiServices) and returns false: it
// does not go on without its connection.
bool openDatabase(QWidget *parent);

// Main window creation: the stored interface style is applied and the
// studio's name read into the session.
void applyConfiguration();

// First show, before the login: opens the card device (its failures are
// shown and start-up goes on) ...
void openCardDevice(QWidget *parent);
// ... and reads the lookup lists (the orders are not read here: the order
// list loads them when it is opened).
void loadLookupLists();

// A database that can only be read or is damaged, found at start: the
// engine's words for it (which UiServices::databaseErrorText explains), empty
// when the database is sound. The main window reports it once, before the login.
QString databaseProblem();

// True when no operator exists at all: the program then asks for the first one.
bool needsFirstOperator();

// The start-up timer's tick: reads the send mode ([NoteSendNET] model, default
// "内网") into the session and, in "内网", starts the SMS platform program;
// when it cannot be found or started, says so (a warning through
// UiServices): without it no SMS leaves. Returns true when it tried to
// start the program.
bool startupTimerTick();

// Exit: log "退出了系统", close the card device, close the SMS platform's window.
void exitSteps();
// Cancelling the login: only the SMS platform's window is closed.
void cancelSteps();

// Set by the benchmark: quit as soon as the login dialog is shown, printing
// the time since the process started.
bool exitAtLogin();
qint64 millisecondsSinceStart();
void markProcessStart();

} // namespace StartupSequence
