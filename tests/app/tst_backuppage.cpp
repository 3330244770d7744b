// The backup page of the settings window and the daily automatic backup,
// driven offscreen on both engines.
#include "AppConfig.h"
#include "BackupPage.h"
#include "BackupService.h"
#include "RecordingUiServices.h"
#include "TestDb.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// Each test works in a temporary config directory with its backup folder inside it, so backups
// never reach the real settings.
class tst_BackupPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void warningText_data();
    void warningText();
    void dueAfterADay();
    void backupNowAndRestore_data() { TestDb::addEngineRows(); }
    void backupNowAndRestore();
    void dailyBackupOnOneDeskAtATime();

private:
    // This is replaced in each init, and the replaced directory is deleted with the old pointer.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_BackupPage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    AppConfig::setDirectory(m_dir->path());
    // The backup folder is "bk" under the temporary directory.
    AppConfig::writeString(QStringLiteral("Backup"), QStringLiteral("folder"), m_dir->filePath(QStringLiteral("bk")));
}

void tst_BackupPage::cleanup()
{
    // Any running backup or restore is waited for before the database is closed and the config
    // directory reset.
    sharedBackups().wait();
    QCoreApplication::processEvents();
    Database::close();
    AppConfig::setDirectory({});
}

void tst_BackupPage::warningText_data()
{
    // The age is of the newest good backup; -1 leaves the list empty.
    QTest::addColumn<int>("ageHours"); // of the newest good backup; -1: none
    QTest::addColumn<bool>("lastOk");
    QTest::addColumn<QString>("expected");
    QTest::newRow("never backed up") << -1 << true << QStringLiteral("还没有数据备份，请在 系统设置 → 服务 → 数据备份 中立即备份。");
    QTest::newRow("two days") << 48 << true << QString();
    // At 72 hours no warning is shown, and at 96 hours one is; the text gives whole days.
    QTest::newRow("exactly three days") << 72 << true << QString();
    // 2026-12-13 12:00 minus 96 hours is 2026-12-09 12:00, the time in the text.
    QTest::newRow("four days") << 96 << true << QStringLiteral("最近一次数据备份是 4 天前（2026-12-09 12:00:00），请尽快备份。");
    // A failed last attempt is reported even with a 20-hour-old backup, with lastAttempt's 11:00
    // and lastError.
    QTest::newRow("last attempt failed") << 20 << false << QStringLiteral("数据备份失败（2026-12-13 11:00:00）：磁盘已满");
}

void tst_BackupPage::warningText()
{
    QFETCH(int, ageHours);
    QFETCH(bool, lastOk);
    QFETCH(QString, expected);
    const QDateTime now(QDate(2026, 12, 13), QTime(12, 0));
    QList<StudioBackup::Entry> backups;
    if (ageHours >= 0) {
        StudioBackup::Entry e;
        e.taken = now.addSecs(-3600 * ageHours);
        backups << e;
    }
    StudioBackup::Status status;
    status.lastAttempt = now.addSecs(-3600);
    status.lastOk = lastOk;
    status.lastError = lastOk ? QString() : QStringLiteral("磁盘已满");
    QCOMPARE(BackupService::warningText(backups, status, now), expected);
}

void tst_BackupPage::dueAfterADay()
{
    const QDateTime now(QDate(2026, 12, 13), QTime(9, 0));
    StudioBackup::Entry e;
    // An empty list is due at once; after that a backup is due again at 24 hours, not at 23.
    QVERIFY(BackupService::isDue({}, now));
    e.taken = now.addSecs(-23 * 3600);
    QVERIFY(!BackupService::isDue({e}, now));
    e.taken = now.addSecs(-24 * 3600);
    QVERIFY(BackupService::isDue({e}, now));

    // A backup named a month ahead (by a desk whose clock ran ahead) is not
    // the newest: the daily backup is still taken, the warning still shown.
    StudioBackup::Entry ahead;
    // An entry dated in the future is skipped when finding the newest. Only the four-day-old one
    // counts, and a list with only the future entry counts as having none.
    ahead.taken = now.addDays(30);
    e.taken = now.addDays(-4);
    QVERIFY(BackupService::isDue({ahead, e}, now));
    QVERIFY(BackupService::isDue({ahead}, now));
    QVERIFY(BackupService::warningText({ahead, e}, {}, now).contains(QStringLiteral("4 天前")));
    QVERIFY(!BackupService::warningText({ahead}, {}, now).isEmpty());
    e.taken = now.addSecs(-3600);
    // A genuine backup one hour old makes it not due, whatever future entry is also listed.
    QVERIFY(!BackupService::isDue({ahead, e}, now));
}

void tst_BackupPage::backupNowAndRestore()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    RecordingUiServices ui;
    Database &db = TestDb::openDemo(engine);
    const qint64 customers = db.value(QStringLiteral("select count(*) from T_Customer")).toLongLong();
    TF_sjbf page;
    QCOMPARE(page.lblNewest->text(), QStringLiteral("没有备份"));
    QCOMPARE(page.list->topLevelItemCount(), 0);

    QSignalSpy done(&sharedBackups(), &BackupService::backupFinished);
    QTest::mouseClick(page.btnBackup, Qt::LeftButton);
    // The button stays disabled until backupFinished, then turns back on.
    QVERIFY(!page.btnBackup->isEnabled());
    QVERIFY(done.wait(120000));
    QCOMPARE(done.first().at(0).toBool(), true);
    QCOMPARE(page.list->topLevelItemCount(), 1);
    QVERIFY(page.lblLast->text().endsWith(QStringLiteral("成功")));
    QVERIFY(page.btnBackup->isEnabled());
    QVERIFY(ui.messages.isEmpty());

    // A mistaken deletion, then the backup put back.
    Database::con1().exec(QStringLiteral("delete from T_Customer"));
    page.list->setCurrentItem(page.list->topLevelItem(0));
    // The recorded No answers the restore question.
    ui.answers.enqueue(UiServices::Answer::No);
    QTest::mouseClick(page.btnRestore, Qt::LeftButton);
    QCOMPARE(ui.last().kind, QStringLiteral("question"));
    QCOMPARE(ui.last().caption, QStringLiteral("警告"));
    QVERIFY(!ui.last().defaultYes); // Enter keeps the database
    QVERIFY(ui.last().text.contains(QStringLiteral("恢复前请让其他工作站全部退出程序")));
    QVERIFY(Database::isOpen()); // 否: nothing happened

    QSignalSpy restored(&sharedBackups(), &BackupService::restoreFinished);
    // The second click has no queued answer; the test expects the restore to run.
    QTest::mouseClick(page.btnRestore, Qt::LeftButton);
    QVERIFY(restored.wait(120000));
    QVERIFY2(restored.first().at(0).toBool(), qPrintable(restored.first().at(1).toString()));
    QTRY_VERIFY2(Database::isOpen(), qPrintable(ui.lastText()));
    QCOMPARE(Database::con1().value(QStringLiteral("select count(*) from T_Customer")).toLongLong(), customers);
    QCOMPARE(ui.lastText(), QStringLiteral("恢复完成。程序将退出，请重新启动后继续使用。"));
    // Restoring adds a backup of the database it replaced, so the list grows to two.
    QCOMPARE(page.list->topLevelItemCount(), 2); // the replaced database is a backup too
}

void tst_BackupPage::dailyBackupOnOneDeskAtATime()
{
    TestDb::openDemo(QStringLiteral("sqlite"));
    BackupService &service = sharedBackups();
    {
        // Another desk is taking the day's backup: this one skips it.
        StudioBackup::FolderLock other(BackupService::folder());
        // While another holder keeps the folder lock, startIfDue returns false. The lock is
        // dropped when this block ends.
        QVERIFY(other.tryLock());
        QVERIFY(!service.startIfDue());
    }
    QSignalSpy done(&service, &BackupService::backupFinished);
    QVERIFY(service.startIfDue());
    QVERIFY(done.wait(120000));
    QVERIFY(done.first().at(0).toBool());
    QCoreApplication::processEvents();
    // A backup was just taken, so it is not due again.
    QVERIFY(!service.startIfDue()); // not due again today
    // With Backup/auto set to "0", startIfDue returns false.
    AppConfig::writeString(QStringLiteral("Backup"), QStringLiteral("auto"), QStringLiteral("0"));
    QVERIFY(!service.startIfDue());
}

QTEST_MAIN(tst_BackupPage)
#include "tst_backuppage.moc"
