/*
 * Writes one T_log row for the current operator; it returns quietly when the database is closed
 * and swallows any exception.
 */
#include "OperationLog.h"
#include "ServerLink.h"

#include "Database.h"
#include "Session.h"

#include <QDateTime>

void OperationLog::write(const QString &action)
{
    try {
        if (!Database::isOpen())
            return;
        const QDateTime now = ServerLink::now();
        Database::con1().exec(QStringLiteral("insert into T_log (Empe_ID,Oper_Date,Oper_Action) values (:a,:b,:c)"),
                              {{"a", Session::current().operatorId},
                               {"b", now.addMSecs(-now.time().msec())},
                               {"c", action}});
    } catch (...) {
        // The log never interrupts what the operator is doing.
    }
}
