/*
 * Keeps the table sms as the SMS queue, inbox and result log, with rows in State '0' (waiting),
 * '1', '2' (received), '3' and '4' as the SQL shows. The link and the lists go through these
 * functions rather than writing the table themselves. Claim lets one link own a waiting row:
 * HoldBy carries the link's token and HoldUntil a time in whole seconds on the database's clock. A
 * row is taken with takeNext or takeNextToSend, then ended by finish or handed back by release;
 * expireHolds turns holds that ran out into '4'.
 */
#include "SmsQueue.h"
#include "ServerLink.h"

#include "Database.h"
#include "ReminderSender.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QRegularExpression>
#include <QUuid>

namespace SmsQueue {

// False for any text containing "|END"; the link fails such a row instead of sending it.
bool carriable(const QString &text)
{
    return !text.contains(QStringLiteral("|END"));
}

// Returns the Sn the database gave the new row, which starts waiting with the server's time.
qint64 enqueue(const QString &telephone, const QString &text)
{
    return Database::con1().insert(
        QStringLiteral("insert into sms (Telephone,SmsMatter,ReceiveTime,State) values (:a,:b,:c,:d)"),
        {{"a", telephone}, {"b", text}, {"c", ServerLink::now()}, {"d", queued()}}, QStringLiteral("Sn"));
}

// Looks only at State, not at holds: a row another link holds still counts as waiting here.
std::optional<Row> nextQueued()
{
    const auto r = Database::con1().first(
        QStringLiteral("select Sn,Telephone,SmsMatter from sms where State='0' order by Sn limit 1"));
    if (!r)
        return std::nullopt;
    return Row{r->value(0).toLongLong(), r->value(1).toString(), r->value(2).toString()};
}

// Any flag other than the sent or unknown one, an empty one included, counts as a failure.
QString stateForFlag(const QString &flag)
{
    if (flag == sent())
        return sent();
    if (flag == unknown())
        return unknown();
    return failed();
}

namespace {
// A sent row or a blank reason stores null; otherwise the reason is trimmed and cut to 250
// characters.
QVariant reasonValue(const QString &state, const QString &reason)
{
    if (state == sent() || reason.trimmed().isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    return reason.trimmed().left(250);
}
} // namespace

// Besides the two Chinese words, a modem error 5xx counts: "+CMS ERROR: 512" matches, "+CMS ERROR:
// 42" does not.
bool isCreditError(const QString &reason)
{
    static const QRegularExpression modemCredit(QStringLiteral("\\+CMS ERROR:\\s*5\\d\\d"));
    return reason.contains(QStringLiteral("余额不足")) || reason.contains(QStringLiteral("欠费"))
        || modemCredit.match(reason).hasMatch();
}

// Matches on Sn alone, whoever holds the row, and clears the hold. The result is false only for an
// unreadable Sn or a database error; an Sn with no row still gives true.
bool recordResult(const QString &sn, const QString &flag, const QString &reason)
{
    bool ok = false;
    const qint64 number = sn.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    const QString state = stateForFlag(flag);
    try {
        Database::con1().exec(
            QStringLiteral("update sms set State=:s, Remark=:r, HoldBy=null, HoldUntil=null where Sn=:sn"),
            {{"s", state}, {"r", reasonValue(state, reason)}, {"sn", number}});
    } catch (const DbError &) {
        return false;
    }
    return true;
}

// Stores only the date part of the server's time and does not look for a copy already stored.
void storeReceived(const QString &telephone, const QString &text)
{
    Database::con1().exec(
        QStringLiteral("insert into sms (Telephone,Smsmatter,Receivetime,State) values (:a,:b,:c,:d)"),
        {{"a", telephone}, {"b", text}, {"c", ServerLink::now().date()}, {"d", received()}});
}

// Qt reads "yy" as 19xx, so "26/12/13,12:00:00+32" gives 1926 and is moved to 2026-12-13 12:00:00;
// the zone is dropped. An unreadable stamp falls back to the local time now.
QDateTime receivedAt(const QString &simStamp)
{
    // "26/12/13,12:00:00+32": the zone (quarter hours) is the sender's network's; the desk's clock is local.
    const QDateTime t = QDateTime::fromString(simStamp.left(17), QStringLiteral("yy/MM/dd,HH:mm:ss"));
    if (!t.isValid())
        return QDateTime::currentDateTime();
    return QDateTime(t.date().addYears(t.date().year() < 2000 ? 100 : 0), t.time());
}

// The lookup and insert run in one locked transaction, so an offer the program repeats with the
// same number, time and text adds nothing and gives false.
bool storeReceivedOnce(const QString &telephone, const QString &text, const QString &simStamp)
{
    Database &db = Database::con1();
    const QDateTime at = receivedAt(simStamp);
    bool added = false;
    db.lockedTransaction(QStringLiteral("sms received"), [&] {
        if (db.first(QStringLiteral("select Sn from sms where State='2' and Telephone=:a and ReceiveTime=:c and SmsMatter=:b"),
                     {{"a", telephone}, {"b", text}, {"c", at}}))
            return;
        db.exec(QStringLiteral("insert into sms (Telephone,SmsMatter,ReceiveTime,State) values (:a,:b,:c,:d)"),
                {{"a", telephone}, {"b", text}, {"c", at}, {"d", received()}});
        added = true;
    });
    return added;
}

int receivedCount()
{
    return Database::con1().value(QStringLiteral("select count(*) from sms where State='2'")).toInt();
}

// "only" narrows the failed tab to '3' or '4'; any state other than failed, sent or received lists
// the waiting rows. Sent rows come newest first, all others oldest first.
QString listStatement(const QString &state, const QString &only)
{
    QString where;
    if (state == failed() && only == failed())
        where = QStringLiteral("where state='3'");
    else if (state == failed() && only == unknown())
        where = QStringLiteral("where state='4'");
    else if (state == failed())
        where = QStringLiteral("where state='3' or state='4'");
    else
        where = QStringLiteral("where state='%1'").arg(state == sent() ? sent() : state == received() ? received() : queued());
    QString sql = QStringLiteral("SELECT\nsn AS 编号,\nReceiveTime AS 时间,\nSmsMatter AS 内容,\nState AS 状态,\n"
                                 "Telephone AS 电话,\nRemark AS 原因\nFROM Sms\n")
        + where;
    if (state == sent())
        sql += QStringLiteral("\norder by sn desc");
    else
        sql += QStringLiteral("\norder by sn");
    return sql;
}

// Clearing the failed tab also deletes the rows in '4'.
void clearState(const QString &state)
{
    if (state == failed())
        Database::con1().exec(QStringLiteral("delete from Sms where state='3' or state='4'"));
    else
        Database::con1().exec(QStringLiteral("delete from Sms where state=:s"), {{"s", state}});
}

void remove(qint64 sn)
{
    Database::con1().exec(QStringLiteral("delete from Sms where Sn=:sn"), {{"sn", sn}});
}

namespace {
// Tries is reset as well, so a requeued row starts its tries afresh.
const QString requeueSet = QStringLiteral("update sms set State='0', HoldBy=null, HoldUntil=null, Tries=null ");
}

int requeueFailed()
{
    return Database::con1().exec(requeueSet + QStringLiteral("where State='3' or State='4'"));
}

// True only when exactly one row with that Sn was in '3' or '4'.
bool requeue(qint64 sn)
{
    return Database::con1().exec(requeueSet + QStringLiteral("where Sn=:sn and (State='3' or State='4')"), {{"sn", sn}})
        == 1;
}

// Only a row in '4' can be confirmed this way; other states give false.
bool markSent(qint64 sn)
{
    return Database::con1().exec(QStringLiteral("update sms set State='1', Remark=:r where Sn=:sn and State='4'"),
                                 {{"r", QStringLiteral("人工确认已送达")}, {"sn", sn}})
        == 1;
}

// One query per Sn; an Sn whose row is gone reads as an empty state and is left out.
QList<qint64> unresolved(const QList<qint64> &sns)
{
    QList<qint64> out;
    for (qint64 sn : sns)
        if (Database::con1().value(QStringLiteral("select State from sms where Sn=:sn"), {{"sn", sn}}).toString() == unknown())
            out << sn;
    return out;
}

// A code the function does not know comes back unchanged, as does the failed code outside the
// failed tab.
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
    if (code == unknown())
        return QStringLiteral("待确认");
    return code;
}

namespace Claim {

// Host name, process id and 8 characters of a fresh UUID, so two links on one host, or two runs of
// one program, hold rows under different tokens.
QString newToken()
{
    return QHostInfo::localHostName().left(40) + QLatin1Char('/') + QString::number(QCoreApplication::applicationPid())
        + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

namespace {

// The database's clock in whole seconds, as an expression of its own.
QString nowExpression(const Database &db)
{
    // Both forms give epoch seconds, so HoldUntil can be compared by every desk against one clock.
    return db.engine() == DbSettings::Engine::Postgres ? QStringLiteral("cast(extract(epoch from current_timestamp) as bigint)")
                                                       : QStringLiteral("cast(strftime('%s','now') as integer)");
}

} // namespace

qint64 databaseNow()
{
    Database &db = Database::con1();
    return db.value(QStringLiteral("select ") + nowExpression(db)).toLongLong();
}

// A row that has no holder but has a HoldUntil was released with a wait. The earliest such time,
// less the database's now, is returned, and it is never below 0.
std::optional<qint64> secondsUntilNextTry()
{
    const QVariant at = Database::con1().value(
        QStringLiteral("select min(HoldUntil) from sms where State='0' and HoldBy is null and HoldUntil is not null"));
    if (at.isNull() || !at.isValid())
        return std::nullopt;
    return qMax<qint64>(0, at.toLongLong() - databaseNow());
}

// Only held waiting rows are touched, and their HoldBy and HoldUntil stay as they were.
int expireHolds()
{
    return Database::con1().exec(
        QStringLiteral("update sms set State='4' where State='0' and HoldBy is not null and HoldUntil<:now"),
        {{"now", databaseNow()}});
}

// The timer is static, so a process runs the update at most once per 60 seconds; the first call
// always runs it.
void expireHoldsNowAndThen()
{
    static QElapsedTimer last;
    if (last.isValid() && last.elapsed() < 60000)
        return;
    last.start();
    expireHolds();
}

std::optional<Row> takeNext(const QString &token, int holdSeconds)
{
    Database &db = Database::con1();
    const QString now = nowExpression(db);
    const QString free = QStringLiteral("State='0' and HoldBy is null and (HoldUntil is null or HoldUntil<=%1)").arg(now);
    // The first free row is found and held in one statement, on the
    // database's clock. On the server a row another desk is taking at this
    // moment is passed over; when another desk took the row first all the
    // same, the next one is tried.
    const QString lock = db.engine() == DbSettings::Engine::Postgres ? QStringLiteral(" for update skip locked") : QString();
    // The outer "State='0' and HoldBy is null" makes the update hit no row when another desk held
    // it first, so nothing comes back and the loop tries again.
    const QString take = QStringLiteral("update sms set HoldBy=:tok, HoldUntil=%1+:hold where Sn=(select Sn from sms "
                                        "where %2 order by Sn limit 1%3) and State='0' and HoldBy is null "
                                        "returning Sn,Telephone,SmsMatter,Tries")
                             .arg(now, free, lock);
    // A retry happens only while some free row remains; when none is left the result is nullopt at
    // once.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (const auto r = db.first(take, {{"tok", token}, {"hold", holdSeconds}}))
            return Row{r->value(0).toLongLong(), r->value(1).toString(), r->value(2).toString(), r->value(3).toInt()};
        if (!db.first(QStringLiteral("select Sn from sms where %1 order by Sn limit 1").arg(free)))
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Row> takeNextToSend(const QString &token, int holdSeconds)
{
    // A nonzero count from withdrawIfStale means the row taken was withdrawn, so the next one is
    // taken, up to 1000 times.
    for (int i = 0; i < 1000; ++i) {
        const auto row = takeNext(token, holdSeconds);
        if (!row || ReminderSender::withdrawIfStale(row->sn, ReminderSender::now()) == 0)
            return row;
    }
    return std::nullopt;
}

// Takes effect only while this token holds the row; a row already cleared or held by another link
// gives false.
bool finish(qint64 sn, const QString &token, const QString &state, const QString &reason)
{
    return Database::con1().exec(QStringLiteral("update sms set State=:s, Remark=:r, HoldBy=null, HoldUntil=null "
                                                "where Sn=:sn and HoldBy=:tok"),
                                 {{"s", state}, {"r", reasonValue(state, reason)}, {"sn", sn}, {"tok", token}})
        == 1;
}

// With a wait, HoldUntil moves forward and takeNext passes the row over until then: at database
// time 1000 and a wait of 60 it reads 1060. countTry adds one to Tries.
bool release(qint64 sn, const QString &token, int waitSeconds, bool countTry)
{
    Database &db = Database::con1();
    const QString tries = countTry ? QStringLiteral(", Tries=coalesce(Tries,0)+1") : QString();
    const QString where = QStringLiteral(" where Sn=:sn and HoldBy=:tok and State='0'");
    if (waitSeconds <= 0)
        return db.exec(QStringLiteral("update sms set HoldBy=null, HoldUntil=null") + tries + where,
                       {{"sn", sn}, {"tok", token}})
            == 1;
    return db.exec(QStringLiteral("update sms set HoldBy=null, HoldUntil=:at") + tries + where,
                   {{"at", databaseNow() + waitSeconds}, {"sn", sn}, {"tok", token}})
        == 1;
}

} // namespace Claim

} // namespace SmsQueue
