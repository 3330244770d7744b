/*
 * Passes the customer windows' requests for a system message, grid export, mail and the dial pad
 * on to the shell's functions, one call each. Export is always reported as available, the dial pad
 * only when DialPad says so.
 */
#include "ShellServices.h"

#include "ExportGrid.h"
#include "OpenDialPad.h"
#include "SendMailTo.h"
#include "SystemMessage.h"

void ShellServices::showSystemMessage(const QString &text)
{
    ShowSystemMessage(text);
}

bool ShellServices::hasExport()
{
    return true;
}

bool ShellServices::exportGrid(QWidget *parent, QAbstractItemModel &model)
{
    return ExportGridToFile(parent, model);
}

void ShellServices::sendMailTo(const QString &address)
{
    SendMailTo(address);
}

bool ShellServices::hasDialPad()
{
    return DialPad::hasDialPad();
}

void ShellServices::openDialPad(QWidget *parent, const QString &number)
{
    OpenDialPad(parent, number);
}
