#pragma once

#include <QString>
#include <functional>

class QWidget;

// OpenDialPad: the dial pad with a number filled in. The telephony subsystem
// installs the opener; until it does, the call does nothing and
// hasDialPad() is false (callers may disable their dial links).
namespace DialPad {
using Opener = std::function<void(QWidget *parent, const QString &number)>;
void setOpener(Opener opener);
bool hasDialPad();
} // namespace DialPad

void OpenDialPad(QWidget *parent, const QString &number);
