#include "ShellServices.h"

#include "UiServices.h"

#include <QDesktopServices>
#include <QUrl>

void ShellServices::showSystemMessage(const QString &text)
{
    UiServices::instance().information(nullptr, text, QStringLiteral("系统消息"));
}

bool ShellServices::hasExport()
{
    return false;
}

bool ShellServices::exportGrid(QWidget *, QAbstractItemModel &)
{
    return false;
}

void ShellServices::sendMailTo(const QString &address)
{
    if (address.isEmpty()) {
        showSystemMessage(QStringLiteral("邮箱为空!"));
        return;
    }
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + address));
}

bool ShellServices::hasDialPad()
{
    return false;
}

void ShellServices::openDialPad(QWidget *, const QString &)
{
}
