#pragma once

#include <QtGlobal>

class QObject;
class SmsPlatformLink;

// Makes the SMS windows known to the rest of the program through the window
// registry ("发送短信", "外拨", "短信查询", "开始发送", the status links), the
// dial pad service and the settings pages. Called once at start, from
// app/main.cpp.
void registerSmsWindows();

// The automatic reminders' messages go into the queue table sms and the
// link's send timer is armed after a run (registerSmsWindows does this; a
// desk without windows calls it alone).
void connectReminderOutbox();

// Creates the link to the companion SMS program, owned by `owner` (the main
// window) and listening on `port` from then on, with the internet sender of
// mode "外网" attached.
SmsPlatformLink *startSmsLink(QObject *owner, quint16 port = 1500);
