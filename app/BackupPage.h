#pragma once

#include <QWidget>

class BackupService;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeWidget;

// "数据备份" page of the settings window (under 服务): the newest good
// backup, where backups go, how the last attempt ended, the list of backups;
// 立即备份, and 恢复 of the chosen backup after a clear warning.
class TF_sjbf : public QWidget
{
    Q_OBJECT
public:
    explicit TF_sjbf(QWidget *parent = nullptr);

    QLabel *lblNewest = nullptr;
    QLabel *lblFolder = nullptr;
    QLabel *lblLast = nullptr;
    QTreeWidget *list = nullptr;
    QPushButton *btnBackup = nullptr;
    QPushButton *btnRestore = nullptr;
    QProgressBar *progress = nullptr;

public slots:
    void refresh();
    void btnBackupClick();
    void btnRestoreClick();

private:
    void setBusy(bool busy);
};

// The daily automatic backup and the main window's warning: started after
// the login, it shows progress and any warning in the status bar.
void attachBackupStatus(QStatusBar *bar);

// The program's one BackupService (the settings page and the status bar share it).
BackupService &sharedBackups();
