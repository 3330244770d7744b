/*
 * Reads the backup settings from the configuration's Backup section, decides whether a backup is
 * due or a warning is needed, and runs backups and restores on a worker thread. startBackup takes
 * the folder lock on the calling thread and keeps it in m_lock. It then hands a lambda to run,
 * which holds the thread in m_thread until the finished handler deletes it and drops the lock.
 * Progress and results leave the worker only as signals. The destructor waits for a running job.
 */
#include "BackupService.h"

#include "ServerLink.h"

#include "AppConfig.h"
#include "Database.h"
#include "DateText.h"

namespace {

const QString Section = QStringLiteral("Backup");

DbSettings studioSettings()
{
    // With a connection open, its own settings are used, so the backup covers the database the
    // program is on; before that, the configured settings stand in.
    return Database::isOpen() ? Database::con1().settings() : AppConfig::dbSettings();
}

} // namespace

BackupService::BackupService(QObject *parent) : QObject(parent)
{
}

BackupService::~BackupService()
{
    // The worker's lambdas capture this and emit through it, so the object must outlive the
    // thread.
    wait();
}

QString BackupService::folder()
{
    const QString named = AppConfig::readString(Section, QStringLiteral("folder"));
    // A folder value of only spaces counts as unset; a named one is returned trimmed.
    if (!named.trimmed().isEmpty())
        return named.trimmed();
    return StudioBackup::defaultFolder(studioSettings(), AppConfig::directory());
}

StudioBackup::Policy BackupService::policy()
{
    StudioBackup::Policy p;
    // daily is clamped to at least 1, weekly and monthly to at least 0; for example daily=0 gives
    // 1 and weekly=-2 gives 0.
    p.daily = qMax(1, AppConfig::readInteger(Section, QStringLiteral("daily"), p.daily));
    p.weekly = qMax(0, AppConfig::readInteger(Section, QStringLiteral("weekly"), p.weekly));
    p.monthly = qMax(0, AppConfig::readInteger(Section, QStringLiteral("monthly"), p.monthly));
    return p;
}

bool BackupService::automatic()
{
    return AppConfig::readBool(Section, QStringLiteral("auto"), true);
}

namespace {

// The newest backup that is not dated in the future: one named by a desk
// whose clock ran ahead says nothing about how old the studio's backups are.
const StudioBackup::Entry *newestBefore(const QList<StudioBackup::Entry> &backups, const QDateTime &now)
{
    // The first qualifying entry in list order is returned, so it is the newest only when the list
    // runs newest first. Up to 60 seconds ahead still counts: taken 10:00:30 with now 10:00:00
    // gives secsTo -30 and qualifies.
    for (const StudioBackup::Entry &e : backups)
        if (e.taken.secsTo(now) >= -60)
            return &e;
    return nullptr;
}

} // namespace

bool BackupService::isDue(const QList<StudioBackup::Entry> &backups, const QDateTime &now)
{
    const StudioBackup::Entry *newest = newestBefore(backups, now);
    // Due at 86400 seconds or more: taken yesterday 09:00 and now 08:59 today is not yet due.
    return !newest || newest->taken.secsTo(now) >= 24 * 3600;
}

QString BackupService::warningText(const QList<StudioBackup::Entry> &backups, const StudioBackup::Status &status,
                                   const QDateTime &now)
{
    // A recorded failed attempt outranks the age check, even when a recent good backup exists;
    // with no valid lastAttempt, lastOk is ignored.
    if (!status.lastOk && status.lastAttempt.isValid())
        return QStringLiteral("数据备份失败（%1）：%2").arg(DateText::dateTime(status.lastAttempt), status.lastError);
    const StudioBackup::Entry *newest = newestBefore(backups, now);
    if (!newest)
        return QStringLiteral("还没有数据备份，请在 系统设置 → 服务 → 数据备份 中立即备份。");
    // The days shown count calendar dates, while the threshold counts seconds. Taken Monday 23:00
    // with now Thursday 23:30 is over 72 hours and shows 3. Taken Monday 01:00 with now Thursday
    // 00:30 is 71.5 hours and gives no warning.
    const qint64 days = newest->taken.date().daysTo(now.date());
    if (newest->taken.secsTo(now) > 3 * 24 * 3600)
        return QStringLiteral("最近一次数据备份是 %1 天前（%2），请尽快备份。").arg(days).arg(DateText::dateTime(newest->taken));
    return {};
}

QString BackupService::currentWarning() const
{
    const QString f = folder();
    return warningText(StudioBackup::list(f), StudioBackup::status(f), ServerLink::now());
}

bool BackupService::isRunning() const
{
    // Stays true after the work returns, until the queued finished handler has run on this
    // object's thread.
    return m_thread != nullptr;
}

void BackupService::run(std::function<void()> work)
{
    // The finished handler, run with this as context, deletes the thread later and only then
    // releases m_lock, so the folder lock covers the whole job, rotation included.
    m_thread = QThread::create(std::move(work));
    connect(m_thread, &QThread::finished, this, [this] {
        m_thread->deleteLater();
        m_thread = nullptr;
        m_lock.reset();
    });
    m_thread->start(QThread::LowPriority);
}

bool BackupService::startBackup(QString *why, bool manual)
{
    if (isRunning()) {
        if (why)
            *why = QStringLiteral("备份正在进行。");
        return false;
    }
    const QString f = folder();
    auto lock = std::make_unique<StudioBackup::FolderLock>(f);
    // A non-empty failure means the lock file could not be written: it is recorded as a failed
    // attempt and announced. An empty one means another desk holds the lock, which emits nothing.
    if (!lock->tryLock()) {
        const QString failure = lock->failure();
        if (!failure.isEmpty()) {
            StudioBackup::recordFailure(f, ServerLink::now(), failure);
            if (why)
                *why = failure;
            emit backupFinished(false, failure);
            return false;
        }
        if (why)
            *why = QStringLiteral("另一台工作站正在备份数据库。");
        return false;
    }
    m_lock = std::move(lock);
    // Settings, policy and note are read here on the calling thread and copied into the lambda, so
    // the worker reads no configuration.
    const DbSettings settings = studioSettings();
    const StudioBackup::Policy keep = policy();
    const QString note = manual ? StudioBackup::manualNote() : QString();
    run([this, settings, f, keep, note] {
        try {
            const auto e = StudioBackup::take(settings, f, ServerLink::now(), [this](int p, const QString &what) {
                emit progress(p, what);
            }, note);
            // Rotation runs only after a successful take; a DbError from either ends in
            // backupFinished(false, …).
            StudioBackup::rotate(f, keep);
            emit backupFinished(true, e.file);
        } catch (const DbError &e) {
            emit backupFinished(false, e.message());
        }
    });
    return true;
}

bool BackupService::startIfDue()
{
    // Only this path honours the auto setting. A false return does not tell "not due" from
    // "another desk holds the lock".
    if (!automatic() || isRunning())
        return false;
    if (!isDue(StudioBackup::list(folder()), ServerLink::now()))
        return false;
    return startBackup();
}

void BackupService::startRestore(const DbSettings &settings, const QString &f, const QString &backupFile)
{
    run([this, settings, f, backupFile] {
        try {
            // Emitted from the worker thread, like the backup progress; success is reported with
            // an empty message.
            StudioBackup::restore(settings, backupFile, f, ServerLink::now(), [this](int p, const QString &what) {
                emit progress(p, what);
            });
            emit restoreFinished(true, {});
        } catch (const DbError &e) {
            emit restoreFinished(false, e.message());
        }
    });
}

void BackupService::wait()
{
    if (m_thread)
        m_thread->wait();
}
