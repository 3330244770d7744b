#include "MarkPastEntriesFinished.h"
#include "ServerLink.h"

#include "Database.h"

#include <QDate>
#include <QDateTime>

void MarkPastEntriesFinished()
{
    try {
        if (!Database::isOpen())
            return;
        // Midnight at the start of today: entries ending earlier are past.
        Database::con1().exec(QStringLiteral("update T_RemindData set Rmdt_bit=true where Rmdt_dateend<:a"),
                              {{"a", QDateTime(ServerLink::now().date(), QTime(0, 0))}});
    } catch (...) {
    }
}
