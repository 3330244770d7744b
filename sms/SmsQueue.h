#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class QSqlQueryModel;

// The queue table sms, shared by every writer, the link to the companion
// program, the internet sender and the lists. States of State:
// "0" queued, "1" sent, "2" received, "3" failed, "4" outcome unknown (the
// request left but its answer was lost: the message may have gone out, so
// it goes again only when a person chooses 重新发送).
namespace SmsQueue {

inline QString queued() { return QStringLiteral("0"); }
inline QString sent() { return QStringLiteral("1"); }
inline QString received() { return QStringLiteral("2"); }
inline QString failed() { return QStringLiteral("3"); }
inline QString unknown() { return QStringLiteral("4"); }

struct Row
{
    qint64 sn = 0;
    QString telephone;
    QString text;
    int tries = 0; // earlier refusals worth another try
};

// Whether the link to the SMS program can carry the text whole: "|END"
// ends a message there, so a text holding it cannot go (the link marks such
// a row failed rather than send it cut short).
bool carriable(const QString &text);

// Writes a queued message (state "0", written now). Returns its Sn.
qint64 enqueue(const QString &telephone, const QString &text);

// The oldest queued row, read alone: the cost does not grow with the queue
// (the partial index ix_sms_queued holds exactly the rows of State='0').
std::optional<Row> nextQueued();

// Result of a send request reported for `sn` (as text, from the wire): flag
// "1" sets the row to "1", "4" to "4" (outcome unknown), any other flag to
// "3"; a hold on the row ends. False when the update could not run (sn is
// not a number, or the database refused it).
// The reason of a refusal (the modem's error, the gateway's text) is kept
// with the row in Remark; a success clears it.
bool recordResult(const QString &sn, const QString &flag, const QString &reason = {});
// The state a result flag of the companion program stands for.
QString stateForFlag(const QString &flag);
// A refusal for want of credit: the gateway's 余额不足 (or 欠费), a modem's
// +CMS ERROR in the 500 range. Every later row would be refused the same
// way: sending pauses until a person resumes it, and the row waits, queued.
bool isCreditError(const QString &reason);

// An SMS the platform received: a row with state "2" and today's date.
void storeReceived(const QString &telephone, const QString &text);
// An SMS the platform kept, with the SIM's time stamp ("yy/MM/dd,hh:mm:ss+zz"):
// stored once by number, text and time stamp (offered again after a restart,
// it is not stored twice). True when it was new.
bool storeReceivedOnce(const QString &telephone, const QString &text, const QString &simStamp);
// The SIM's time stamp as a time of this desk's calendar (now when unreadable).
QDateTime receivedAt(const QString &simStamp);
// Received messages (收件箱).
int receivedCount();

// The lists: "SELECT sn AS 编号, ReceiveTime AS 时间, SmsMatter AS 内容,
// State AS 状态, Telephone AS 电话, Remark AS 原因 FROM Sms where state=..."
// (newest first for the sent list). The failed list also holds the rows of
// unknown outcome; `only` narrows it to one of the two states.
QString listStatement(const QString &state, const QString &only = {});
void clearState(const QString &state);
void remove(qint64 sn);
// Every failed or unknown row back to "0"; returns how many.
int requeueFailed();
// One row of the failed list back to "0" (a person chose 重新发送).
bool requeue(qint64 sn);
// A row of unknown outcome a person confirmed delivered: "1". False when
// the row is not "4" (any more).
bool markSent(qint64 sn);
// Of these rows, those whose outcome is unknown ("4").
QList<qint64> unresolved(const QList<qint64> &sns);

// The word the lists show for a state code on a tab of `tabState`.
QString stateWord(const QString &code, const QString &tabState);

// A sender's hold on a row. Several workstations may drain one queue: a row
// is taken with one conditional update that only one of them can win, so no
// row is sent twice. Holds are timed on the database's clock (never a desk's
// own): a hold that outlives its time belonged to a desk that stopped in the
// middle of a request, and its row becomes "4" (the message may have left),
// never queued again on its own.
namespace Claim {
// A token naming this desk and the moment of the claim.
QString newToken();
// Seconds since 1970 on the database's clock.
qint64 databaseNow();
// Claims the oldest queued row nobody holds and that is not waiting for a
// later try, for holdSeconds; nothing when there is none.
std::optional<Row> takeNext(const QString &token, int holdSeconds);
// The same, for a row about to leave: an automatic greeting that no longer
// holds (ReminderSender::withdrawIfStale) is withdrawn on the way and the
// next row taken instead.
std::optional<Row> takeNextToSend(const QString &token, int holdSeconds);
// Ends the hold with the verdict: "1" sent, "3" failed, "4" unknown. Also
// records a verdict that arrives after the hold ran out.
bool finish(qint64 sn, const QString &token, const QString &state, const QString &reason = {});
// Gives the row back to the queue: it may go again after `waitSeconds`
// (a refusal worth another try counts one more try; a request that never
// left counts none).
bool release(qint64 sn, const QString &token, int waitSeconds, bool countTry);
// Seconds until the first row waiting for a later try may go (0 when one
// may go now); nothing when no row waits.
std::optional<qint64> secondsUntilNextTry();
// Rows held past their time become "4"; returns how many.
int expireHolds();
// The same, at most once a minute per program (the senders call it on
// every turn).
void expireHoldsNowAndThen();
} // namespace Claim

} // namespace SmsQueue
