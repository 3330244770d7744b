#include "SmsQueue.h"

#include "Database.h"
#include "DateText.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QUuid>

namespace SmsQueue {

qint64 enqueue(const QString &telephone, const QString &text)
{
    return Database::con1().insert(
        QStringLiteral("insert into sms (Telephone,SmsMatter,ReceiveTime,State) values (:a,:b,:c,:d)"),
        {{"a", telephone}, {"b", text}, {"c", QDateTime::currentDateTime()}, {"d", queued()}}, QStringLiteral("Sn"));
}

std::optional<Row> nextQueued()
{
    // The (State, Sn) index hands out the first queued row directly.
    const auto r = Database::con1().first(
        QStringLiteral("select Sn,Telephone,SmsMatter from sms where State='0' order by State,Sn limit 1"));
    if (!r)
        return std::nullopt;
    return Row{r->value(0).toLongLong(), r->value(1).toString(), r->value(2).toString()};
}

bool recordResult(const QString &sn, const QString &flag)
{
    bool ok = false;
    const qint64 number = sn.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    try {
        Database::con1().exec(QStringLiteral("update sms set State=:s where Sn=:sn"),
                              {{"s", flag == sent() ? sent() : failed()}, {"sn", number}});
    } catch (const DbError &) {
        return false;
    }
    return true;
}

void storeReceived(const QString &telephone, const QString &text)
{
    Database::con1().exec(
        QStringLiteral("insert into sms (Telephone,Smsmatter,Receivetime,State) values (:a,:b,:c,:d)"),
        {{"a", telephone}, {"b", text}, {"c", QDate::currentDate()}, {"d", received()}});
}

QString listStatement(const QString &state)
{
    QString sql = QStringLiteral("SELECT\nsn AS 编号,\nReceiveTime AS 时间,\nSmsMatter AS 内容,\nState AS 状态,\n"
                                 "Telephone AS 电话\nFROM Sms\nwhere state='%1'")
                      .arg(state == sent() ? sent() : state == received() ? received() : state == failed() ? failed() : queued());
    if (state == sent())
        sql += QStringLiteral("\norder by sn desc");
    else
        sql += QStringLiteral("\norder by sn");
    return sql;
}

void clearState(const QString &state)
{
    Database::con1().exec(QStringLiteral("delete from Sms where state=:s"), {{"s", state}});
}

void remove(qint64 sn)
{
    Database::con1().exec(QStringLiteral("delete from Sms where Sn=:sn"), {{"sn", sn}});
}

int requeueFailed()
{
    return Database::con1().exec(QStringLiteral("update sms set State='0' where State='3'"));
}

QString stateWord(const QString &code, const QString &tabState)
{
    if (code == queued())
        return QStringLiteral("未发送");
    if (code == sent())
        return QStringLiteral("已发送");
    if (code == received())
        return QStringLiteral("已接收");
    if (code == failed() && tabState == failed())
        return QStringLiteral("发送失败");
    return code;
}

namespace Claim {

namespace {
const QString prefix = QStringLiteral("外网 ");

QString stampNow(int minutesBack = 0)
{
    return prefix + DateText::dateTime(QDateTime::currentDateTime().addSecs(-60 * minutesBack));
}

// Free: nobody holds the row, or its holder stopped long ago.
const QString freeCondition = QStringLiteral("(Remark is null or (Remark like :p and Remark < :stale))");
} // namespace

QString newToken()
{
    return stampNow() + QLatin1Char(' ') + QHostInfo::localHostName() + QLatin1Char('/')
        + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('/')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

std::optional<Row> takeNext(const QString &token)
{
    Database &db = Database::con1();
    const SqlParams free{{"p", prefix + QLatin1Char('%')}, {"stale", stampNow(StaleMinutes)}};
    // Another desk may win the row between reading and taking it; then the
    // next one is tried.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const auto r = db.first(QStringLiteral("select Sn,Telephone,SmsMatter from sms where State='0' and ")
                                    + freeCondition + QStringLiteral(" order by State,Sn limit 1"),
                                free);
        if (!r)
            return std::nullopt;
        SqlParams take = free;
        take.insert(QStringLiteral("tok"), token);
        take.insert(QStringLiteral("sn"), r->value(0).toLongLong());
        if (db.exec(QStringLiteral("update sms set Remark=:tok where Sn=:sn and State='0' and ") + freeCondition, take) == 1)
            return Row{r->value(0).toLongLong(), r->value(1).toString(), r->value(2).toString()};
    }
    return std::nullopt;
}

bool finish(qint64 sn, const QString &token, const QString &state)
{
    return Database::con1().exec(QStringLiteral("update sms set State=:s, Remark=null where Sn=:sn and Remark=:tok"),
                                 {{"s", state}, {"sn", sn}, {"tok", token}})
        == 1;
}

} // namespace Claim

} // namespace SmsQueue
