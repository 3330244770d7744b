#pragma once

#include <QString>

class QAbstractItemModel;
class QWidget;

// The main window's services as the customer windows call them (system
// message, grid export, mail, dial pad), in one place.
namespace ShellServices {
void showSystemMessage(const QString &text);
bool exportGrid(QWidget *parent, QAbstractItemModel &model);
bool hasExport();
void sendMailTo(const QString &address);
bool hasDialPad();
void openDialPad(QWidget *parent, const QString &number);
} // namespace ShellServices
