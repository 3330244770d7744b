#include "BackupService.h"

#include "AppConfig.h"
#include "Database.h"
#include "DateText.h"

namespace {

const QString Section = QStringLiteral("Backup");

DbSettings studioSettings()
{
    return Database::isOpen() ? Database::con1().settings() : AppConfig::dbSettings();
}

} // namespace

BackupService::BackupService(QObject *parent) : QObject(parent)
{
}

BackupService::~BackupService()
{
    wait();
}

QString BackupService::folder()
{
    const QString named = AppConfig::readString(Section, QStringLiteral("folder"));
    if (!named.trimmed().isEmpty())
        return named.trimmed();
    return StudioBackup::defaultFolder(studioSettings(), AppConfig::directory());
}

StudioBackup::Policy BackupService::policy()
{
    StudioBackup::Policy p;
    p.daily = qMax(1, AppConfig::readInteger(Section, QStringLiteral("daily"), p.daily));
    p.weekly = qMax(0, AppConfig::readInteger(Section, QStringLiteral("weekly"), p.weekly));
    p.monthly = qMax(0, AppConfig::readInteger(Section, QStringLiteral("monthly"), p.monthly));
    return p;
}

bool BackupService::automatic()
{
    return AppConfig::readBool(Section, QStringLiteral("auto"), true);
}

bool BackupService::isDue(const QList<StudioBackup::Entry> &backups, const QDateTime &now)
{
    return backups.isEmpty() || backups.first().taken.secsTo(now) >= 24 * 3600;
}

QString BackupService::warningText(const QList<StudioBackup::Entry> &backups, const StudioBackup::Status &status,
                                   const QDateTime &now)
{
    if (!status.lastOk && status.lastAttempt.isValid())
        return QStringLiteral("数据备份失败（%1）：%2").arg(DateText::dateTime(status.lastAttempt), status.lastError);
    if (backups.isEmpty())
        return QStringLiteral("还没有数据备份，请在 系统设置 → 服务 → 数据备份 中立即备份。");
    const qint64 days = backups.first().taken.date().daysTo(now.date());
    if (backups.first().taken.secsTo(now) > 3 * 24 * 3600)
        return QStringLiteral("最近一次数据备份是 %1 天前（%2），请尽快备份。").arg(days).arg(DateText::dateTime(backups.first().taken));
    return {};
}

QString BackupService::currentWarning() const
{
    const QString f = folder();
    return warningText(StudioBackup::list(f), StudioBackup::status(f), QDateTime::currentDateTime());
}

bool BackupService::isRunning() const
{
    return m_thread != nullptr;
}

void BackupService::run(std::function<void()> work)
{
    m_thread = QThread::create(std::move(work));
    connect(m_thread, &QThread::finished, this, [this] {
        m_thread->deleteLater();
        m_thread = nullptr;
        m_lock.reset();
    });
    m_thread->start(QThread::LowPriority);
}

bool BackupService::startBackup(QString *why)
{
    if (isRunning()) {
        if (why)
            *why = QStringLiteral("备份正在进行。");
        return false;
    }
    const QString f = folder();
    auto lock = std::make_unique<StudioBackup::FolderLock>(f);
    if (!lock->tryLock()) {
        if (why)
            *why = QStringLiteral("另一台工作站正在备份数据库。");
        return false;
    }
    m_lock = std::move(lock);
    const DbSettings settings = studioSettings();
    const StudioBackup::Policy keep = policy();
    run([this, settings, f, keep] {
        try {
            const auto e = StudioBackup::take(settings, f, QDateTime::currentDateTime(), [this](int p, const QString &what) {
                emit progress(p, what);
            });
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
    if (!automatic() || isRunning())
        return false;
    if (!isDue(StudioBackup::list(folder()), QDateTime::currentDateTime()))
        return false;
    return startBackup();
}

void BackupService::startRestore(const DbSettings &settings, const QString &f, const QString &backupFile)
{
    run([this, settings, f, backupFile] {
        try {
            StudioBackup::restore(settings, backupFile, f, QDateTime::currentDateTime(), [this](int p, const QString &what) {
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
