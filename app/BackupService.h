#pragma once

#include "StudioBackup.h"

#include <QObject>
#include <QThread>
#include <memory>

// The program's side of backups (see StudioBackup): where they go and how
// many are kept (Config.ini [Backup]), the daily automatic backup, the warning
// the main window shows, and running a backup or a restore off the window
// thread. No widgets here: the settings page and the main window show what
// it reports.
//
//   [Backup]  folder   (default: "backup" beside the SQLite file, or beside
//                       Config.ini for a server database; a network folder is fine)
//             auto     (1: once a day, on the first desk started after the
//                       newest backup is 24 hours old; 0: only by hand)
//             daily, weekly, monthly   (how many of each are kept: 7, 4, 12)
class BackupService : public QObject
{
    Q_OBJECT
public:
    explicit BackupService(QObject *parent = nullptr);
    ~BackupService() override;

    static QString folder();
    static StudioBackup::Policy policy();
    static bool automatic();

    // A backup is due when the newest good one is 24 hours old, or there is none.
    static bool isDue(const QList<StudioBackup::Entry> &backups, const QDateTime &now);
    // What the main window warns of, in plain Chinese, or empty: the last
    // attempt failed (with its reason), or the newest good backup is more
    // than three days old (or there is none).
    static QString warningText(const QList<StudioBackup::Entry> &backups, const StudioBackup::Status &status,
                               const QDateTime &now);
    QString currentWarning() const;

    bool isRunning() const;
    // Starts a backup (then rotation) on a worker thread. False, with the
    // reason in `why`, when one is already running here or on another desk,
    // or its lock file cannot be written (a full disk: recorded as a failed
    // attempt). `manual`: a backup a person asked for (立即备份), kept
    // until a person removes it.
    bool startBackup(QString *why = nullptr, bool manual = false);
    // The daily backup at start-up: starts one when due and no other desk is
    // taking it; true when started.
    bool startIfDue();
    // Restores `backupFile` over the database `settings` names, on a worker
    // thread, keeping the current one as a backup in `folder`. con1 must be
    // closed first (a desk of its own would count as connected).
    void startRestore(const DbSettings &settings, const QString &folder, const QString &backupFile);
    // Waits for a running job (tests, and the program's exit).
    void wait();

signals:
    void progress(int percent, const QString &what);
    // ok false: `message` is the reason. For a backup, `message` is its file when ok.
    void backupFinished(bool ok, const QString &message);
    void restoreFinished(bool ok, const QString &message);

private:
    void run(std::function<void()> work);

    std::unique_ptr<StudioBackup::FolderLock> m_lock;
    QThread *m_thread = nullptr;
};
