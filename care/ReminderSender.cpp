/*
 * Runs the automatic SMS reminders and keeps their ledger. A ReminderRun works out which occasion
 * days to cover from the kind's last recorded run. Each step either reads one day's due people,
 * grouping those who share a phone, or writes one batch of ledger rows in T_ReminderSent together
 * with their queue rows. The last step records the run in T_ReminderRun, logs it and starts
 * sending. ReminderSender drives runs from a minute timer and a zero-interval single-shot timer,
 * so one step happens per event-loop turn, and withdrawIfStale re-checks a queued greeting before
 * it leaves. The clock, outbox, studio override, write hook and running sender live in
 * function-local statics shared by the whole process.
 */
#include "ReminderSender.h"

#include "AppConfig.h"
#include "Database.h"
#include "DateText.h"
#include "DbError.h"
#include "OperationLog.h"
#include "ReminderText.h"
#include "ServerLink.h"
#include "StudioSetting.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlRecord>
#include <QSysInfo>
#include <QTimer>

using ReminderQueries::Kind;

QString ReminderOutcome::text(int outcome)
{
    switch (outcome) {
    case Queued: return QStringLiteral("已排队");
    case NoMobile: return QStringLiteral("无手机号码");
    case InvalidNumber: return QStringLiteral("号码无效");
    case EmptyText: return QStringLiteral("未设置短信内容");
    case BadText: return QStringLiteral("短信内容有误");
    case OptedOut: return QStringLiteral("不接收短信");
    case TimePassed: return QStringLiteral("预约时间已过");
    case Deleted: return QStringLiteral("已撤回：客户已删除");
    case OptedOutLater: return QStringLiteral("已撤回：客户不接收短信");
    case DateChanged: return QStringLiteral("已撤回：日期已更改");
    case DatePassed: return QStringLiteral("已撤回：日期已过");
    case SharedPhone: return QStringLiteral("与同号码的客户合发一条");
    case NoStudioName: return QStringLiteral("未设置店名");
    }
    // An outcome with no caption shows as its number, e.g. 42 gives "42".
    return QString::number(outcome);
}

bool ReminderOutcome::isWithdrawn(int outcome)
{
    // Within this file only withdrawIfStale writes these four outcomes.
    return outcome == Deleted || outcome == OptedOutLater || outcome == DateChanged || outcome == DatePassed;
}

namespace {

// Empty until setClock gives a function; while empty, now() uses ServerLink::now().
std::function<QDateTime()> &fixedClock()
{
    static std::function<QDateTime()> c;
    return c;
}

// Holds empty functions until setOutbox; check() does nothing while enqueue is unset.
ReminderOutbox &theOutbox()
{
    static ReminderOutbox o;
    return o;
}

// Empty means studioName() falls back to StudioSetting.
QString &studioOverride()
{
    static QString s;
    return s;
}

std::function<void(int)> &writeHook()
{
    static std::function<void(int)> h;
    return h;
}

// A QPointer becomes null once the owner destroys the sender, so startForMainWindow can then make
// a new one.
QPointer<ReminderSender> &running()
{
    static QPointer<ReminderSender> s;
    return s;
}

QString deskName()
{
    // Host name plus process id, so two instances on one machine record different desks.
    return QSysInfo::machineHostName() + QLatin1Char('/') + QString::number(QCoreApplication::applicationPid());
}

} // namespace

// ---- one run ---------------------------------------------------------------

int ReminderRun::batchSize = 50;

void ReminderRun::setWriteHook(std::function<void(int)> hook)
{
    // An empty function turns the hook off; record() tests it before each call.
    writeHook() = std::move(hook);
}

ReminderRun::ReminderRun(Kind kind, const ReminderSetting &setting, const QDateTime &now)
    : m_kind(kind), m_setting(setting), m_now(now), m_studio(ReminderSender::studioName()), m_desk(deskName())
{
    const QDate today = now.date();
    // Example: today 10 June, ahead 2, last run 7 June. That run reached 9 June, so m_first =
    // max(10, 7+2+1) = 10 June and m_last = 12 June. With a last run of 9 June, m_first = 12 June,
    // the one day that run could not reach.
    const int ahead = qBound(0, setting.daysAhead, 3650);
    m_last = today.addDays(ahead);
    m_first = m_last;
    // Occasions after the last finished run's reach that are still ahead:
    // those of days no desk ran on.
    const QDate lastRun = DateText::toDate(Database::con1().value(
        QStringLiteral("select max(Rmrn_Date) from T_ReminderRun where Rmrn_Kind=:k"), {{"k", int(kind)}}));
    // With no earlier run, or one already today, only m_last is covered.
    if (lastRun.isValid() && lastRun < today)
        m_first = std::max(today, lastRun.addDays(ahead + 1));
    if (m_first > m_last)
        m_first = m_last;
    // Worked out once. A non-empty problem makes every person's outcome EmptyText or BadText.
    m_textProblem = ReminderText::problem(setting.text, kind);
}

bool ReminderRun::step()
{
    // Once finish() has run, the run never does anything again.
    if (m_done)
        return false;
    // Batches of the current day are written before the next day is read, so m_people only ever
    // holds one day.
    if (!m_people.isEmpty()) {
        writeBatch();
        return true;
    }
    // m_day starts as an invalid QDate, so the first read is of m_first.
    const QDate next = m_day.isValid() ? m_day.addDays(1) : m_first;
    if (next <= m_last) {
        m_day = next;
        readDay();
        return true;
    }
    finish();
    return false;
}

void ReminderRun::runToEnd()
{
    // Any DbError from a step leaves this loop and reaches the caller.
    while (step()) {
    }
}

void ReminderRun::readDay()
{
    const ReminderQueries::Statement st = ReminderQueries::due(m_kind, m_day);
    QSqlQuery q = Database::con1().query(st.sql, st.params);
    // One message per person and occasion day: of a person's appointments
    // that day the first one still ahead names the time.
    while (q.next()) {
        Person p;
        p.id = q.value(0).toLongLong();
        p.name = q.value(2).toString();
        p.sex = q.value(3).toString();
        p.mobile = q.value(4).toString();
        p.mobile1 = q.value(5).toString();
        p.optedOut = q.value(6).toBool();
        p.occasion = DateText::toDateTime(q.value(7));
        if (!m_people.isEmpty() && m_people.last().id == p.id) {
            // Example: entries at 9:00 and 14:00 with now at 11:00; the 9:00 entry is replaced by
            // 14:00, so the message names a time still ahead.
            if (m_people.last().occasion < m_now && p.occasion >= m_now)
                m_people.last().occasion = p.occasion;
            continue;
        }
        m_people << p;
    }
    // One message per occasion and number: people due the same day whose
    // messages would go to one phone (a couple sharing it) get one message
    // that names them all; the first of them carries it.
    QHash<QString, qsizetype> byNumber;
    QList<Person> kept;
    for (Person &p : m_people) {
        // outcomeFor writes p.number only once a phone is present, so skipped people may keep an
        // empty number.
        p.outcome = outcomeFor(p, &p.number);
        if (p.outcome == ReminderOutcome::Queued) {
            const auto first = byNumber.constFind(p.number);
            if (first != byNumber.cend()) {
                // The sharer is added to the copy held in kept, not to m_people.
                kept[*first].sharing.push_back(p);
                continue;
            }
            byNumber.insert(p.number, kept.size());
        }
        kept << p;
    }
    // Sharers now sit only inside their carrier's sharing list, so batches count carriers, not
    // people.
    m_people = kept;
}

int ReminderRun::outcomeFor(const Person &p, QString *number) const
{
    // The checks go from the customer's own choice to the text, the studio name, the phone, and
    // finally the time.
    if (p.optedOut)
        return ReminderOutcome::OptedOut;
    if (!m_textProblem.isEmpty())
        return m_setting.text.trimmed().isEmpty() ? ReminderOutcome::EmptyText : ReminderOutcome::BadText;
    if (m_studio.trimmed().isEmpty() && ReminderText::usesStudioName(m_setting.text))
        return ReminderOutcome::NoStudioName; // never sent unsigned
    // 小灵通 is used only when the main mobile is blank.
    const QString raw = !p.mobile.trimmed().isEmpty() ? p.mobile : p.mobile1;
    if (raw.trimmed().isEmpty())
        return ReminderOutcome::NoMobile;
    *number = MobileNumber::normalized(raw);
    if (number->isEmpty())
        return ReminderOutcome::InvalidNumber;
    // Only schedule kinds carry a time; anniversary occasions are never timed out.
    if (!ReminderQueries::isAnniversary(m_kind) && p.occasion.isValid() && p.occasion < m_now)
        return ReminderOutcome::TimePassed;
    return ReminderOutcome::Queued;
}

QList<ReminderRun::Person> ReminderRun::groupOf(const Person &p)
{
    // The carrier comes first, then the sharers in the order they were read.
    QList<Person> group{p};
    for (const Person &q : p.sharing)
        group << q;
    return group;
}

void ReminderRun::writeBatch()
{
    // Takes up to batchSize carriers; with sharers, one transaction can write more ledger rows
    // than batchSize.
    const QList<Person> batch = m_people.mid(0, batchSize);
    Database &db = Database::con1();
    Counts add;
    db.lockedTransaction(QStringLiteral("T_ReminderSent"), [&] {
        // What earlier runs (of any desk) recorded for these people: read
        // under the ledger's lock, so no other desk writes in between.
        SqlParams key{{"k", int(m_kind)}, {"d", m_day}};
        // Builds ":p0,:p1,..." for the in-list. The batch is never empty, because step() only
        // calls this while m_people is non-empty.
        QStringList names;
        int n = 0;
        for (const Person &p : batch)
            for (const Person &q : groupOf(p)) {
                names << QStringLiteral(":p%1").arg(n);
                key.insert(QStringLiteral("p%1").arg(n++), q.id);
            }
        QHash<qint64, int> recorded;
        for (const QSqlRecord &r : db.records(QStringLiteral("select Psnl_ID,Rmsn_State from T_ReminderSent where "
                                                             "Rmsn_Kind=:k and Rmsn_Date=:d and Psnl_ID in (%1)")
                                                  .arg(names.join(QLatin1Char(','))),
                                              key))
            recorded.insert(r.value(0).toLongLong(), r.value(1).toInt());
        // Numbers an earlier run already greeted for this occasion.
        auto numberGreeted = [&](const QString &number) {
            // Catches a number greeted for this kind and day by another run or desk. Within one
            // run, readDay has already grouped such people.
            return db.first(QStringLiteral("select Rmsn_ID from T_ReminderSent where Rmsn_Kind=:k and Rmsn_Date=:d and "
                                           "Rmsn_Phone=:ph and (Rmsn_State=0 or Rmsn_State=%1)")
                                .arg(ReminderOutcome::SharedPhone),
                            {{"k", int(m_kind)}, {"d", m_day}, {"ph", number}})
                .has_value();
        };

        int written = 0;
        // record stores the normalised number, or the raw phone when no number was made.
        auto record = [&](const Person &p, int outcome, const QVariant &sn, const QString &number) {
            const SqlParams row{{"k", int(m_kind)},
                                {"p", p.id},
                                {"d", m_day},
                                {"r", m_now.date()},
                                {"t", m_now},
                                {"s", outcome},
                                {"sn", sn},
                                {"ph", number.isEmpty() ? (!p.mobile.trimmed().isEmpty() ? p.mobile : p.mobile1) : number},
                                {"desk", m_desk}};
            // An earlier row in any state is overwritten, e.g. a NoMobile skip from an earlier run
            // becomes Queued once a phone is added.
            if (recorded.contains(p.id))
                db.exec(QStringLiteral("update T_ReminderSent set Rmsn_RunDate=:r,Rmsn_Time=:t,Rmsn_State=:s,Sn=:sn,"
                                       "Rmsn_Phone=:ph,Rmsn_Desk=:desk where Rmsn_Kind=:k and Psnl_ID=:p and Rmsn_Date=:d"),
                        row);
            else
                db.exec(QStringLiteral("insert into T_ReminderSent (Rmsn_Kind,Psnl_ID,Rmsn_Date,Rmsn_RunDate,Rmsn_Time,"
                                       "Rmsn_State,Sn,Rmsn_Phone,Rmsn_Desk) values (:k,:p,:d,:r,:t,:s,:sn,:ph,:desk)"),
                        row);
            if (writeHook())
                writeHook()(++written);
        };
        for (const Person &p : batch) {
            const QList<Person> group = groupOf(p);
            bool already = false;
            // If any member of the group was already queued or shared, the whole group counts as
            // already and nothing is written for it.
            for (const Person &q : group) {
                const auto before = recorded.constFind(q.id);
                already = already
                    || (before != recorded.cend()
                        && (*before == ReminderOutcome::Queued || *before == ReminderOutcome::SharedPhone));
            }
            if (already) {
                add.already += int(group.size());
                continue;
            }
            // A typed null, so skipped rows get a null Sn of the integer type.
            QVariant sn(QMetaType::fromType<qint64>());
            if (p.outcome == ReminderOutcome::Queued) {
                if (numberGreeted(p.number)) {
                    // Another run greeted this number for the occasion.
                    for (const Person &q : group) {
                        // The number was greeted before, so everyone in the group is recorded as
                        // sharing that greeting and nobody is messaged again.
                        ++add.skipped;
                        ++add.reasons[ReminderOutcome::SharedPhone];
                        record(q, ReminderOutcome::SharedPhone, sn, p.number);
                    }
                    continue;
                }
                QStringList names;
                for (const Person &q : group)
                    names << q.name;
                // A shared phone: the names of all, the title of none when
                // they differ ("张伟、李娜", 先生/女士 only for one sex).
                QString sex = p.sex;
                // Once one sex differs, sex stays empty, because later members are compared with
                // the empty string.
                for (const Person &q : group)
                    if (q.sex != sex)
                        sex.clear();
                const ReminderText::Values v{names.join(QStringLiteral("、")), sex, m_day, p.occasion.time(), m_studio};
                // enqueue runs inside the ledger transaction, so the queue row and the ledger rows
                // commit together.
                sn = theOutbox().enqueue(p.number, ReminderText::fill(m_setting.text, v));
                ++add.queued;
                record(p, ReminderOutcome::Queued, sn, p.number);
                // Sharers count as queued and carry the same Sn, which lets withdrawIfStale update
                // them all at once.
                for (const Person &q : p.sharing) {
                    ++add.queued;
                    record(q, ReminderOutcome::SharedPhone, sn, p.number);
                }
            } else {
                // Only Queued people have sharers, so a skipped entry is one person.
                ++add.skipped;
                ++add.reasons[p.outcome];
                record(p, p.outcome, sn, p.number);
            }
        }
    });
    // Counted once the batch is in.
    m_people.remove(0, batch.size());
    m_counts.queued += add.queued;
    m_counts.skipped += add.skipped;
    m_counts.already += add.already;
    for (auto it = add.reasons.cbegin(); it != add.reasons.cend(); ++it)
        m_counts.reasons[it.key()] += it.value();
}

void ReminderRun::finish()
{
    // Rmrn_Date is the day the run started; the next run's constructor reads it to find the days
    // still uncovered.
    Database::con1().exec(
        QStringLiteral("insert into T_ReminderRun (Rmrn_Kind,Rmrn_Date,Rmrn_Time,Rmrn_Queued,Rmrn_Skipped,Rmrn_Already,"
                       "Rmrn_Desk) values (:k,:d,:t,:q,:s,:a,:desk)"),
        {{"k", int(m_kind)},
         {"d", m_now.date()},
         {"t", m_now},
         {"q", m_counts.queued},
         {"s", m_counts.skipped},
         {"a", m_counts.already},
         {"desk", m_desk}});
    m_done = true;
    OperationLog::write(logText());
    // Sending is only started when something was queued and the outbox provides startSending.
    if (m_counts.queued > 0 && theOutbox().startSending)
        theOutbox().startSending();
}

int ReminderRun::peopleDue(Kind kind, const QDate &day)
{
    const ReminderQueries::Statement st = ReminderQueries::due(kind, day);
    QString sql = st.sql;
    // Drops the trailing order-by so that the statement can be used as a subquery.
    sql.truncate(sql.lastIndexOf(QStringLiteral(" order by ")));
    // Counts distinct people, including those a run would skip, and counts a couple sharing one
    // phone as two.
    return Database::con1()
        .value(QStringLiteral("select count(distinct Psnl_ID) from (") + sql + QStringLiteral(") t"), st.params)
        .toInt();
}

ReminderText::Values ReminderRun::sample(Kind kind, const QDate &day)
{
    // Fallback values, used when neither query finds anyone.
    ReminderText::Values v{QStringLiteral("张三"), QStringLiteral("男"), day, QTime(10, 0), ReminderSender::studioName()};
    const ReminderQueries::Statement st = ReminderQueries::due(kind, day);
    Database &db = Database::con1();
    // Appending limit 1 to due() takes the first person in that statement's own order.
    if (const auto r = db.first(st.sql + QStringLiteral(" limit 1"), st.params)) {
        v.name = r->value(2).toString();
        v.sex = r->value(3).toString();
        // Anniversary kinds keep the 10:00 default time.
        if (!ReminderQueries::isAnniversary(kind))
            v.time = DateText::toDateTime(r->value(7)).time();
    } else if (const auto c = db.first(QStringLiteral("select Cstm_Name,Cstm_Sex from T_Customer where Cstm_Name<>'' "
                                                      "order by Psnl_ID limit 1"))) {
        v.name = c->value(0).toString();
        v.sex = c->value(1).toString();
    }
    return v;
}

QString ReminderRun::logText() const
{
    QString days = ReminderText::dayText(m_last);
    // A single day for a one-day run, otherwise "first至last".
    if (m_first != m_last)
        days = ReminderText::dayText(m_first) + QStringLiteral("至") + days;
    QString text = QStringLiteral("自动提醒%1（%2）：已排队%3人，跳过%4人")
                       .arg(ReminderQueries::caption(m_kind), days)
                       .arg(m_counts.queued)
                       .arg(m_counts.skipped);
    if (!m_counts.reasons.isEmpty()) {
        QStringList why;
        for (auto it = m_counts.reasons.cbegin(); it != m_counts.reasons.cend(); ++it)
            why << ReminderOutcome::text(it.key()) + QString::number(it.value());
        text += QStringLiteral("（") + why.join(QStringLiteral("，")) + QStringLiteral("）");
    }
    if (m_counts.already > 0)
        text += QStringLiteral("，此前已提醒%1人").arg(m_counts.already);
    return text;
}

// ---- the day's list --------------------------------------------------------

QString AutoReminderList::Row::resultText() const
{
    // The order of the checks matters: withdrawn rows show their reason, skips show theirs, and
    // only queued or shared rows look at the SMS state.
    if (ReminderOutcome::isWithdrawn(outcome))
        return ReminderOutcome::text(outcome);
    if (outcome != ReminderOutcome::Queued && outcome != ReminderOutcome::SharedPhone)
        return QStringLiteral("跳过：") + ReminderOutcome::text(outcome);
    if (smsState == QLatin1String("1"))
        return QStringLiteral("已发送");
    if (smsState == QLatin1String("3"))
        return QStringLiteral("发送失败");
    if (smsState == QLatin1String("4"))
        return QStringLiteral("待确认");
    // A queued row whose sms row the left join no longer finds.
    if (smsState.isEmpty())
        return QStringLiteral("已排队（短信已删除）");
    return QStringLiteral("已排队");
}

QList<AutoReminderList::Row> AutoReminderList::ofDay(const QDate &day)
{
    QList<Row> out;
    // Selects by the day the run recorded, not the occasion day. The left joins keep rows whose
    // customer or sms row is gone, with empty fields.
    QSqlQuery q = Database::con1().query(
        QStringLiteral("select l.Rmsn_Kind,c.Cstm_ID,c.Cstm_Name,l.Rmsn_Phone,l.Rmsn_Date,l.Rmsn_Time,l.Rmsn_State,s.State "
                       "from (T_ReminderSent l left join T_Customer c on c.Psnl_ID=l.Psnl_ID) "
                       "left join sms s on s.Sn=l.Sn where l.Rmsn_RunDate=:d "
                       "order by l.Rmsn_Kind,l.Rmsn_State,c.Cstm_ID,c.Psnl_ID"),
        {{"d", day}});
    while (q.next()) {
        Row r;
        r.kind = q.value(0).toInt();
        r.card = q.value(1).toString();
        r.name = q.value(2).toString();
        r.phone = q.value(3).toString();
        r.occasion = DateText::toDate(q.value(4));
        r.time = DateText::toDateTime(q.value(5));
        r.outcome = q.value(6).toInt();
        r.smsState = q.value(7).toString();
        out << r;
    }
    return out;
}

// ---- the desk's sender -----------------------------------------------------

ReminderSender::ReminderSender(QObject *parent) : QObject(parent), m_check(new QTimer(this)), m_step(new QTimer(this))
{
    m_check->setInterval(60 * 1000);
    connect(m_check, &QTimer::timeout, this, &ReminderSender::check);
    m_step->setSingleShot(true);
    // Each nextStep restarts this single-shot timer, giving one step per event-loop turn.
    m_step->setInterval(0);
    connect(m_step, &QTimer::timeout, this, &ReminderSender::nextStep);
    // A run cut off by a lost server connection goes on (the ledger skips
    // whoever it already queued) as soon as the server is back.
    connect(&ServerLink::instance(), &ServerLink::restored, this, &ReminderSender::check);
}

ReminderSender::~ReminderSender() = default;

ReminderSender *ReminderSender::startForMainWindow(QObject *owner)
{
    // A second call returns the live sender instead of making a second one.
    if (running())
        return running();
    auto *sender = new ReminderSender(owner);
    running() = sender;
    sender->m_check->start();
    // The first look soon after login; then once a minute.
    QTimer::singleShot(3000, sender, &ReminderSender::check);
    return sender;
}

ReminderSender *ReminderSender::instance()
{
    return running();
}

void ReminderSender::setClock(std::function<QDateTime()> c)
{
    fixedClock() = std::move(c);
}

QDateTime ReminderSender::now()
{
    // Without a test clock the sender goes by ServerLink::now().
    return fixedClock() ? fixedClock()() : ServerLink::now();
}

void ReminderSender::setOutbox(ReminderOutbox outbox)
{
    theOutbox() = std::move(outbox);
}

const ReminderOutbox &ReminderSender::outbox()
{
    return theOutbox();
}

void ReminderSender::setStudioName(const QString &name)
{
    studioOverride() = name;
}

QString ReminderSender::studioName()
{
    // An empty override means StudioSetting's name is used.
    return studioOverride().isEmpty() ? StudioSetting::studioName() : studioOverride();
}

int ReminderSender::withdrawIfStale(qint64 sn, const QDateTime &now)
{
    Database &db = Database::con1();
    // Matches only the carrier's row, which has state 0; the SharedPhone rows of the same Sn are
    // not matched here.
    const auto greeting = db.first(QStringLiteral("select l.Rmsn_ID,l.Rmsn_Kind,l.Psnl_ID,l.Rmsn_Date,c.Psnl_ID,c.Cstm_NoSms "
                                                  "from T_ReminderSent l left join T_Customer c on c.Psnl_ID=l.Psnl_ID "
                                                  "where l.Sn=:sn and l.Rmsn_State=0"),
                                   {{"sn", sn}});
    if (!greeting)
        return 0; // no greeting, or one already settled
    const Kind kind = Kind(greeting->value(1).toInt());
    const qint64 person = greeting->value(2).toLongLong();
    const QDate day = DateText::toDate(greeting->value(3));
    int why = 0;
    // The left join gives a null customer id when the customer row is gone.
    if (greeting->value(4).isNull()) {
        why = ReminderOutcome::Deleted;
    } else if (greeting->value(5).toBool()) {
        why = ReminderOutcome::OptedOutLater;
    } else if (day < now.date()) {
        why = ReminderOutcome::DatePassed;
    } else {
        // Re-runs the day's list, without its order-by, for this one person; if the person is no
        // longer found, the date was changed.
        const ReminderQueries::Statement st = ReminderQueries::due(kind, day);
        QString sql = st.sql;
        sql.truncate(sql.lastIndexOf(QStringLiteral(" order by ")));
        SqlParams params = st.params;
        params.insert(QStringLiteral("withdrawPerson"), person);
        if (!db.first(QStringLiteral("select Psnl_ID from (") + sql + QStringLiteral(") t where Psnl_ID=:withdrawPerson"),
                      params))
            why = ReminderOutcome::DateChanged;
    }
    if (why == 0)
        return 0;
    db.transaction([&] {
        // Everyone the message greeted (a shared phone) is told why.
        db.exec(QStringLiteral("update T_ReminderSent set Rmsn_State=:s,Sn=null where Sn=:sn"), {{"s", why}, {"sn", sn}});
        // Only a queue row still in State '0' is removed.
        db.exec(QStringLiteral("delete from sms where Sn=:sn and State='0'"), {{"sn", sn}});
    });
    OperationLog::write(QStringLiteral("自动提醒%1（%2）：第%3条短信%4")
                            .arg(ReminderQueries::caption(kind), ReminderText::dayText(day))
                            .arg(sn)
                            .arg(ReminderOutcome::text(why)));
    return why;
}

QList<Kind> ReminderSender::dueKinds(const QDateTime &at) const
{
    QList<Kind> out;
    for (int k = 0; k < ReminderQueries::KindCount; ++k) {
        const ReminderSetting s = ReminderSetting::read(ReminderQueries::caption(Kind(k)));
        // m_ranOn lives in memory only, so a restarted desk runs again the same day. An unseen
        // kind yields an invalid date, which never matches.
        if (s.enabled && at.time() >= s.time && m_ranOn.value(k) != at.date())
            out << Kind(k);
    }
    return out;
}

void ReminderSender::check()
{
    // Checks that fire during a run, or before the outbox is set, are ignored.
    if (isRunning() || !theOutbox().enqueue)
        return;
    m_pending = dueKinds(now());
    if (!m_pending.isEmpty())
        m_step->start();
}

void ReminderSender::nextStep()
{
    try {
        // A new run is only created on this step; its first step() comes on the next turn.
        if (!m_run) {
            if (m_pending.isEmpty()) {
                emit idle();
                // Returning without restarting m_step stops stepping until the next check.
                return;
            }
            const Kind kind = m_pending.takeFirst();
            m_run = std::make_unique<ReminderRun>(kind, ReminderSetting::read(ReminderQueries::caption(kind)), now());
        } else if (!m_run->step()) {
            const ReminderRun::Counts c = m_run->counts();
            const int kind = int(m_run->kind());
            // The run belongs to the day it started: one that ran past
            // midnight leaves the new day's run to come.
            m_ranOn.insert(kind, m_run->runDay());
            m_run.reset();
            // The counts are copied before reset, because they belong to the run.
            emit runFinished(kind, c.queued, c.skipped, c.already);
        }
    } catch (const DbError &e) {
        // The database is away: this kind is tried again at the next check.
        qWarning("automatic reminders: %s", qPrintable(e.message()));
        // m_ranOn is not set for the kind, so the next check picks it up again; the remaining
        // pending kinds still go on.
        m_run.reset();
    }
    // Also restarted after an error, so that the pending kinds, or idle(), follow.
    m_step->start();
}

QList<ReminderRun::Counts> ReminderSender::runDueNow()
{
    QList<ReminderRun::Counts> out;
    // One time is used for every kind, and m_ranOn gets that date.
    const QDateTime at = now();
    for (Kind kind : dueKinds(at)) {
        ReminderRun run(kind, ReminderSetting::read(ReminderQueries::caption(kind)), at);
        // Runs synchronously; a DbError leaves the function, and later kinds are not run.
        run.runToEnd();
        m_ranOn.insert(int(kind), at.date());
        out << run.counts();
        emit runFinished(int(kind), run.counts().queued, run.counts().skipped, run.counts().already);
    }
    return out;
}
