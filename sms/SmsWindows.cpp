/*
 * Wires the SMS side into the program at start-up. registerSmsWindows points the reminders' outbox
 * at the queue, counts queued messages on the reminder panel, and registers the SMS windows and
 * dialogs with the window registry by caption. It also adds the two SMS pages to the settings
 * window. startSmsLink creates the link to the companion program, gives it the internet sender,
 * and refreshes the reminder panel's queue numbers after each recorded result.
 */
#include "SmsWindows.h"

#include "NetSmsSender.h"
#include "OpenDialPad.h"
#include "ReminderPanel.h"
#include "ReminderSender.h"
#include "SmsComposer.h"
#include "SmsPlatformLink.h"
#include "SmsQueue.h"
#include "SmsSettings.h"
#include "SystemMessage.h"
#include "TFrmMsgList.h"
#include "TFrmSendMsg.h"
#include "TFrm_setdate.h"
#include "WindowRegistry.h"

void connectReminderOutbox()
{
    // A reminder's message is written to the queue table as state "0", and the second function
    // then arms the send timer.
    ReminderSender::setOutbox({[](const QString &number, const QString &text) { return SmsQueue::enqueue(number, text); },
                               [] { armSmsSendTimer(); }});
}

void registerSmsWindows()
{
    // The automatic reminders queue their SMS here, and the link sends them.
    connectReminderOutbox();
    // Every message the SMS window queues counts on the reminder panel.
    SmsComposer::setQueuedHook([] { ReminderPanel::countQueuedMessages(1); });
    // The recipients and opted-out numbers arrive as string lists in `args`. The window runs
    // modally.
    WindowRegistry::addOpener(QStringLiteral("发送短信"), [](QWidget *parent, const QVariantMap &args) {
        TFrmSendMsg window(parent);
        window.addRecipients(args.value(QStringLiteral("recipients")).toStringList(),
                             args.value(QStringLiteral("optedOut")).toStringList());
        window.exec();
    });
    // The registry's "外拨" entry and DialPad::setOpener share this one lambda.
    auto dialPad = [](QWidget *parent, const QString &number) {
        TFrmWb pad(number, parent);
        pad.exec();
    };
    WindowRegistry::addOpener(QStringLiteral("外拨"), [dialPad](QWidget *parent, const QVariantMap &args) {
        dialPad(parent, args.value(QStringLiteral("number")).toString());
    });
    DialPad::setOpener(dialPad);
    WindowRegistry::addOpener(QStringLiteral("短信查询"), [](QWidget *parent) {
        TFrmMsgList lists(parent);
        lists.exec();
    });
    WindowRegistry::addOpener(QStringLiteral("开始发送"), [](QWidget *) { armSmsSendTimer(); });
    WindowRegistry::addOpener(QStringLiteral("短信平台运作情况显示"),
                              [](QWidget *) { ShowSystemMessage(smsPlatformStatusText()); });
    WindowRegistry::addOpener(QStringLiteral("短信发送方式状态显示"), [](QWidget *) {
        TFrm_xzfsms dialog(nullptr); // centred on the desktop
        dialog.exec();
    });
    WindowRegistry::addOpener(QStringLiteral("网络短信余额查询"), [](QWidget *parent) { SmsBalance::showBalance(parent); });

    TFrm_setdate::addPage(QStringLiteral("网络设置"), QStringLiteral("COM短信设备设定"),
                          [](QWidget *p) { return new TF_com_set(p); });
    TFrm_setdate::addPage(QStringLiteral("网络设置"), QStringLiteral("短信设置"), [](QWidget *p) { return new TF_dxmb(p); });
}

SmsPlatformLink *startSmsLink(QObject *owner, quint16 port)
{
    // The link is parented to `owner`, and the net sender to the link, so each is deleted with its
    // parent.
    auto *link = new SmsPlatformLink(port, owner);
    link->setNetSender(new NetSmsSender(link));
    // The reminder panel's queue numbers follow every recorded result.
    QObject::connect(link, &SmsPlatformLink::resultRecorded, link, [] { ReminderPanel::refreshQueueCounts(); });
    return link;
}
