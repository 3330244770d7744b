#pragma once

#include <QString>

// Opens "mailto:" + address with the desktop's mail program; an empty address
// shows the system message "邮箱为空!" instead. False when nothing was opened.
bool SendMailTo(const QString &address);
