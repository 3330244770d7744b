/*
 * Builds the 数据备份 settings page and the status-bar backup indicator, both driven by the one
 * BackupService that sharedBackups returns. The page lists the backups StudioBackup finds in
 * BackupService::folder(), starts backups and restores, and follows the service's progress and
 * finished signals. A restore closes the database and waits for restoreFinished. It then reopens
 * with settings read before closing and, on success, quits the application. attachBackupStatus
 * mirrors progress and the current warning in a status bar, and starts a due backup at once and
 * whenever ServerLink reports the server back.
 */
#include "BackupPage.h"

#include "BackupService.h"
#include "Database.h"
#include "DateText.h"
#include "ServerLink.h"
#include "UiServices.h"
#include "WindowHeader.h"

#include <QApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

QWidget *settingsPageHeader(const QString &title, const QString &line, QWidget *parent);

BackupService &sharedBackups()
{
    // Created on the first call and parented to qApp, so every page and the status bar share one
    // service that outlives any window.
    static BackupService *service = new BackupService(qApp);
    return *service;
}

namespace {

QString sizeText(qint64 bytes)
{
    // From 1 MB upward one decimal is shown (3,145,728 bytes gives 3.0 MB). Below that, sizes are
    // in kilobytes rounded up, so 1,536 bytes gives 2 KB and 1 byte gives 1 KB.
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1)
                                : QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
}

QPushButton *button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TF_sjbf::TF_sjbf(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TF_sjbf"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(settingsPageHeader(QStringLiteral("数据备份"), QStringLiteral("备份全部资料，需要时从备份恢复。"), this));
    auto *form = new QFormLayout;
    lblNewest = new QLabel(this);
    lblFolder = new QLabel(this);
    lblFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblFolder->setWordWrap(true);
    lblLast = new QLabel(this);
    lblLast->setWordWrap(true);
    form->addRow(QStringLiteral("最近一次成功备份："), lblNewest);
    form->addRow(QStringLiteral("备份文件夹："), lblFolder);
    form->addRow(QStringLiteral("上次备份："), lblLast);
    // For example, daily 7, weekly 4 and monthly 6 read 最近 7 天、4 周、6 个月各一份, plus the daily note
    // when automatic() is on.
    const auto keep = BackupService::policy();
    form->addRow(QStringLiteral("保留："), new QLabel(QStringLiteral("最近 %1 天、%2 周、%3 个月各一份%4")
                                                         .arg(keep.daily).arg(keep.weekly).arg(keep.monthly)
                                                         .arg(BackupService::automatic() ? QStringLiteral("；每天自动备份一次") : QString()),
                                                     this));
    layout->addLayout(form);

    list = new QTreeWidget(this);
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("备份时间"), QStringLiteral("文件"), QStringLiteral("大小"), QStringLiteral("说明")});
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(list, 1);

    auto *row = new QHBoxLayout;
    btnBackup = button(QStringLiteral("立即备份"), this);
    btnRestore = button(QStringLiteral("恢复所选备份"), this);
    progress = new QProgressBar(this);
    progress->setRange(0, 100);
    progress->setVisible(false);
    row->addWidget(btnBackup);
    row->addWidget(btnRestore);
    row->addWidget(progress, 1);
    layout->addLayout(row);

    BackupService &service = sharedBackups();
    connect(btnBackup, &QPushButton::clicked, this, &TF_sjbf::btnBackupClick);
    connect(btnRestore, &QPushButton::clicked, this, &TF_sjbf::btnRestoreClick);
    // The page's bar follows every progress signal of the shared service, whichever caller started
    // the work.
    connect(&service, &BackupService::progress, this, [this](int p, const QString &what) {
        progress->setValue(p);
        progress->setFormat(what + QStringLiteral(" %p%"));
    });
    // Re-enables the buttons and re-reads the folder after every backup, so the new file and the
    // 上次备份 line appear; only failures get a dialog.
    connect(&service, &BackupService::backupFinished, this, [this](bool ok, const QString &message) {
        setBusy(false);
        refresh();
        if (!ok)
            UiServices::instance().error(this, QStringLiteral("备份失败：%1").arg(message));
    });
    // A backup already running when the page opens disables the buttons at once.
    setBusy(service.isRunning());
    refresh();
}

void TF_sjbf::refresh()
{
    const QString folder = BackupService::folder();
    const auto backups = StudioBackup::list(folder);
    const auto status = StudioBackup::status(folder);
    // Treats the first listed backup as the newest successful one.
    lblNewest->setText(backups.isEmpty() ? QStringLiteral("没有备份")
                                         : QStringLiteral("%1  %2").arg(DateText::dateTime(backups.first().taken),
                                                                        QFileInfo(backups.first().file).fileName()));
    lblFolder->setText(QFileInfo(folder).absoluteFilePath());
    // An invalid lastAttempt means nothing was tried yet; otherwise the line gives the last
    // attempt's time and outcome.
    if (!status.lastAttempt.isValid())
        lblLast->setText(QStringLiteral("还没有备份过"));
    else if (status.lastOk)
        lblLast->setText(QStringLiteral("%1 成功").arg(DateText::dateTime(status.lastAttempt)));
    else
        lblLast->setText(QStringLiteral("%1 失败：%2").arg(DateText::dateTime(status.lastAttempt), status.lastError));
    list->clear();
    for (const auto &e : backups) {
        auto *item = new QTreeWidgetItem(list, {DateText::dateTime(e.taken), QFileInfo(e.file).fileName(), sizeText(e.bytes), e.note});
        // The full path goes under UserRole because the column shows only the file name;
        // btnRestoreClick reads it back from here.
        item->setData(0, Qt::UserRole, e.file);
    }
    // Pre-selects the first row, so 恢复所选备份 has a target without a click.
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
}

void TF_sjbf::setBusy(bool busy)
{
    btnBackup->setEnabled(!busy);
    btnRestore->setEnabled(!busy);
    progress->setVisible(busy);
    // Each new job starts the bar from zero rather than from the last job's final value.
    if (busy)
        progress->setValue(0);
}

void TF_sjbf::btnBackupClick()
{
    QString why;
    // When startBackup refuses, its reason in why is shown and the page stays idle; the busy state
    // is set only once the backup is accepted.
    if (!sharedBackups().startBackup(&why, true)) {
        UiServices::instance().information(this, why);
        return;
    }
    setBusy(true);
}

void TF_sjbf::btnRestoreClick()
{
    QTreeWidgetItem *item = list->currentItem();
    if (!item) {
        UiServices::instance().information(this, QStringLiteral("请先在列表中选择要恢复的备份。"));
        return;
    }
    const QString file = item->data(0, Qt::UserRole).toString();
    const QString text = QStringLiteral("恢复会用 %1 的备份替换当前数据库：这个时间以后录入的资料都不在恢复后的数据库中。\n"
                                        "当前数据库会先另存为一个备份。恢复前请让其他工作站全部退出程序。\n\n确定要恢复吗？")
                             .arg(item->text(0));
    if (!UiServices::instance().ask(this, text, UiServices::Buttons::YesNo, false, UiServices::captionWarning()))
        return;
    // Settings and folder are taken before Database::close, because the handler below reopens from
    // these copies.
    const DbSettings settings = Database::con1().settings();
    const QString folder = BackupService::folder();
    // This desk lets go of the database, or it would count as connected itself.
    Database::close();
    BackupService &service = sharedBackups();
    setBusy(true);
    // A throwaway context owns the connection. Deleting it after the first restoreFinished
    // disconnects the handler, so a later restore does not run it again, and deleting the page
    // removes it too.
    QObject *context = new QObject(this);
    connect(&service, &BackupService::restoreFinished, context, [this, context, settings](bool ok, const QString &message) {
        context->deleteLater();
        setBusy(false);
        try {
            // Reopened after success and failure alike; if opening fails, the error is shown and
            // the page is left without a refresh.
            Database::open(settings); // a backup of an older layout is brought up to date here
        } catch (const DbError &e) {
            UiServices::instance().databaseError(this, e);
            return;
        }
        refresh();
        // After a failed restore the reopened database stays in use and the page carries on; a
        // successful one ends the process after the message.
        if (!ok) {
            UiServices::instance().error(this, QStringLiteral("恢复失败，数据库没有改变：%1").arg(message));
            return;
        }
        UiServices::instance().information(this, QStringLiteral("恢复完成。程序将退出，请重新启动后继续使用。"));
        qApp->quit();
    });
    // Started only after the handler is connected, so a finish signalled during the call is not
    // missed.
    service.startRestore(settings, folder, file);
}

void attachBackupStatus(QStatusBar *bar)
{
    auto *warning = new QLabel(bar);
    warning->setObjectName(QStringLiteral("lblBackupWarning"));
    warning->setStyleSheet(QStringLiteral("color: #b00000;"));
    auto *progress = new QProgressBar(bar);
    progress->setObjectName(QStringLiteral("barBackup"));
    progress->setRange(0, 100);
    progress->setMaximumWidth(220);
    progress->setVisible(false);
    bar->addPermanentWidget(warning);
    bar->addPermanentWidget(progress);
    BackupService &service = sharedBackups();
    // Captures service by reference, which stays valid as long as qApp, its parent.
    auto showWarning = [warning, &service] {
        const QString text = service.currentWarning();
        warning->setText(text);
        warning->setToolTip(text);
        // The label hides itself whenever currentWarning() is empty.
        warning->setVisible(!text.isEmpty());
    };
    // The status-bar bar starts hidden and appears on the first progress signal.
    QObject::connect(&service, &BackupService::progress, progress, [progress](int p, const QString &what) {
        progress->setVisible(true);
        progress->setValue(p);
        progress->setFormat(what + QStringLiteral(" %p%"));
    });
    // On any finished backup the bar hides and the warning is re-read; a success also shows 数据备份完成
    // for 5000 ms.
    QObject::connect(&service, &BackupService::backupFinished, bar, [bar, progress, showWarning](bool ok, const QString &) {
        progress->setVisible(false);
        showWarning();
        if (ok)
            bar->showMessage(QStringLiteral("数据备份完成"), 5000);
    });
    QObject::connect(&service, &BackupService::restoreFinished, progress, [progress] { progress->setVisible(false); });
    // A daily backup that failed or was not started while the server was
    // away is taken once it is back.
    QObject::connect(&ServerLink::instance(), &ServerLink::restored, bar, [&service, showWarning] {
        // No second backup starts while one runs; the warning is refreshed either way.
        if (!service.isRunning())
            service.startIfDue();
        showWarning();
    });
    // At attach time the warning shows at once, and a backup that is due starts without waiting
    // for the server signal.
    showWarning();
    service.startIfDue();
}
