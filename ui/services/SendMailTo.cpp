/*
 * The address is trimmed before the check, so an address of only spaces counts as empty and shows
 * the message.
 */
#include "SendMailTo.h"

#include "SystemMessage.h"

#include <QDesktopServices>
#include <QUrl>

bool SendMailTo(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) {
        ShowSystemMessage(QStringLiteral("邮箱为空!"));
        return false;
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The address becomes the path of a "mailto" URL, which QDesktopServices hands to the mail
    // program.
    url.setPath(trimmed);
    return QDesktopServices::openUrl(url);
}
