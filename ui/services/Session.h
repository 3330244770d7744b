#pragma once

#include <QString>

// The shared run-time values of the running program: who is logged in, the
// SMS send mode, the studio's name and the fixed product texts. Set by start-up
// and login, read by every window. There is no log-out: the values live as
// long as the main window.
class Session
{
public:
    static Session &current();

    QString operatorId;   // Oper_ID (= Empe_ID) of the logged-in operator
    QString operatorName; // the name shown in the login dialog at login
    QString smsRouteMode; // "内网" or "外网", set by the start-up timer
    QString companyName;  // [skin] compony of Config.ini
    QString netBalanceText;

    static QString productName() { return QStringLiteral("Lumenta影楼婚纱摄影客服管理系统"); }
    static QString versionText() { return QStringLiteral("版本信息:V2.1.4.06"); }
    static QString windowTitle() { return QStringLiteral("影楼婚纱摄影客户端 - 最适合影楼婚纱摄影行业的客服管理系统"); }
    static QString applicationTitle() { return QStringLiteral("婚纱影楼"); }

    // Back to the state before login (used by tests).
    void reset();
};
