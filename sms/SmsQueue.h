#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class QSqlQueryModel;

// The queue table sms, shared by every writer, the link to the companion
// program, the internet sender and the lists. States of State:
// "0" queued, "1" sent, "2" received, "3" failed.
namespace SmsQueue {

inline QString queued() { return QStringLiteral("0"); }
inline QString sent() { return QStringLiteral("1"); }
inline QString received() { return QStringLiteral("2"); }
inline QString failed() { return QStringLiteral("3"); }

struct Row
{
    qint64 sn = 0;
    QString telephone;
    QString text;
};

// Writes a queued message (state "0", written now). Returns its Sn.
qint64 enqueue(const QString &telephone, const QString &text);

// The oldest queued row, read alone: the cost does not grow with the queue.
std::optional<Row> nextQueued();

// Result of a send request reported for `sn` (as text, from the wire): flag
// "1" sets the row to "1", any other flag to "3". False when the update could
// not run (sn is not a number, or the database refused it).
bool recordResult(const QString &sn, const QString &flag);

// An SMS the platform received: a row with state "2" and today's date.
void storeReceived(const QString &telephone, const QString &text);

// The lists: "SELECT sn AS 编号, ReceiveTime AS 时间, SmsMatter AS 内容,
// State AS 状态, Telephone AS 电话 FROM Sms where state=..." (newest first
// for the sent list).
QString listStatement(const QString &state);
void clearState(const QString &state);
void remove(qint64 sn);
// Every failed row back to "0"; returns how many.
int requeueFailed();

// The word the lists show for a state code on a tab of `tabState`.
QString stateWord(const QString &code, const QString &tabState);

// The internet sender's hold on a row. Several workstations may drain one
// queue: a row is taken with one conditional update that only one of them
// can win, so no row is sent twice. A hold left by a desk that stopped
// mid-send is taken over after StaleMinutes.
namespace Claim {
constexpr int StaleMinutes = 10;
// A token naming this desk and the moment of the claim.
QString newToken();
// Claims the oldest queued row nobody holds; nothing when there is none.
std::optional<Row> takeNext(const QString &token);
// Ends the hold with the gateway's verdict: "1" sent, "3" failed, or "0"
// (not delivered to the gateway: the row waits for the next turn).
bool finish(qint64 sn, const QString &token, const QString &state);
} // namespace Claim

} // namespace SmsQueue
