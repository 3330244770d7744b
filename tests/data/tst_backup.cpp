// Backups and restore on both engines, with a second desk in its own process
// writing orders and payments, backups killed half-way and damaged files.
#include "StudioBackup.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// A desk in its own process (see backup_desk.cpp), killed when it goes out of scope.
struct Desk
{
    QProcess p;
    Desk(const QString &location, const QString &mode)
    {
        p.start(QStringLiteral(BACKUP_DESK), {location, mode});
        if (p.waitForStarted(10000))
            p.waitForReadyRead(30000);
    }
    ~Desk() { stop(); }
    void stop()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
        }
    }
    bool ready() { return p.readAllStandardOutput().contains("ready"); }
};

// The server sees a killed desk's connection go a moment later.
void waitUntilAlone(const DbSettings &s)
{
    for (int i = 0; i < 100 && !StudioBackup::otherConnections(s).isEmpty(); ++i)
        QTest::qWait(100);
}

QString backupFolder()
{
    static QTemporaryDir d;
    static int n = 0;
    return d.filePath(QStringLiteral("backups-%1").arg(++n));
}

} // namespace

class tst_Backup : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Database::close(); }

    void backupWhileADeskWritesRestoresConsistent_data() { TestDb::addEngineRows(); }
    void backupWhileADeskWritesRestoresConsistent();
    void killedBackupLeavesNoHalfBackup_data() { TestDb::addEngineRows(); }
    void killedBackupLeavesNoHalfBackup();
    void damagedBackupIsNeverRestored_data() { TestDb::addEngineRows(); }
    void damagedBackupIsNeverRestored();
    void restoreRefusedWhileADeskIsConnected_data() { TestDb::addEngineRows(); }
    void restoreRefusedWhileADeskIsConnected();
    void rotationKeepsThePromisedSetOverAYear();
    void backupsInFolderFollowRotation();
};

void tst_Backup::backupWhileADeskWritesRestoresConsistent()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openDemo(engine);
    const DbSettings settings = db.settings();
    const QString location = TestDb::locationOf(db);
    const qint64 customers = db.value(QStringLiteral("select count(*) from T_Customer")).toLongLong();
    Database::close();

    const QString folder = backupFolder();
    StudioBackup::Entry taken;
    {
        Desk desk(location, QStringLiteral("write"));
        QVERIFY(desk.ready());
        QTest::qWait(400); // orders are being taken
        taken = StudioBackup::take(settings, folder, QDateTime::currentDateTime());
        QTest::qWait(300); // and go on being taken after the snapshot
    }
    QVERIFY(taken.rowCounts.value(engine == QLatin1String("sqlite") ? QStringLiteral("T_Order") : QStringLiteral("t_order")) > 0);
    QCOMPARE(StudioBackup::list(folder).size(), 1);

    waitUntilAlone(settings);
    StudioBackup::restore(settings, taken.file, folder, QDateTime::currentDateTime().addSecs(5));
    Database &back = Database::open(settings);
    // Every order the desk took has its receipt, for the same money; nothing after the snapshot.
    const qint64 orders = back.value(QStringLiteral("select count(*) from T_Order where Oder_ID like 'BK%'")).toLongLong();
    QVERIFY(orders > 0);
    QCOMPARE(back.value(QStringLiteral("select count(*) from T_ChargeTotal where Oder_ID like 'BK%'")).toLongLong(), orders);
    QCOMPARE(back.value(QStringLiteral("select count(*) from T_Order o where o.Oder_ID like 'BK%' and not exists "
                                       "(select 1 from T_ChargeTotal c where c.Oder_ID=o.Oder_ID and c.Chtl_MoneyFact=o.Oder_MoneyFact)"))
                 .toLongLong(),
             0);
    QCOMPARE(back.value(QStringLiteral("select sum(Oder_MoneyFact) from T_Order where Oder_ID like 'BK%'")).toDouble(),
             back.value(QStringLiteral("select sum(Chtl_MoneyFact) from T_ChargeTotal where Oder_ID like 'BK%'")).toDouble());
    QCOMPARE(back.value(QStringLiteral("select count(*) from T_Customer")).toLongLong(), customers);
    // The database that was replaced is kept as a backup of its own, with the later orders.
    const auto all = StudioBackup::list(folder);
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.first().note, QStringLiteral("恢复前的数据库"));
    QVERIFY(all.first().rowCounts.value(engine == QLatin1String("sqlite") ? QStringLiteral("T_Order") : QStringLiteral("t_order"))
            > taken.rowCounts.value(engine == QLatin1String("sqlite") ? QStringLiteral("T_Order") : QStringLiteral("t_order")));
}

void tst_Backup::killedBackupLeavesNoHalfBackup()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openDemo(engine);
    // Enough rows that a backup takes a moment to copy and verify.
    QList<QVariantList> rows;
    for (int i = 0; i < 60000; ++i)
        rows << QVariantList{QStringLiteral("K%1").arg(i), QStringLiteral("批量客户%1").arg(i), QStringLiteral("13800%1").arg(i, 6, 10, QLatin1Char('0'))};
    db.insertRows(QStringLiteral("T_Customer"), {QStringLiteral("Cstm_ID"), QStringLiteral("Cstm_Name"), QStringLiteral("Cstm_MobilePhone")}, rows);
    const DbSettings settings = db.settings();
    const QString location = TestDb::locationOf(db);
    Database::close();

    const QString folder = backupFolder();
    const StudioBackup::Entry first = StudioBackup::take(settings, folder, QDateTime::currentDateTime().addDays(-1));
    for (const int afterMs : {30, 120, 300, 700}) {
        QProcess admin;
        admin.start(QStringLiteral(LUMENTA_ADMIN_PATH), {QStringLiteral("backup"), location, QStringLiteral("--folder"), folder});
        QVERIFY(admin.waitForStarted());
        QTest::qWait(afterMs);
        // Only while it runs: a process id of 0 (it has already ended) would
        // send the signal to this whole process group, the test runner too.
        if (admin.processId() > 0)
            ::kill(pid_t(admin.processId()), SIGKILL);
        admin.waitForFinished(10000);
        // Whatever it left, every name that looks like a backup is a whole, verified one.
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            if (name.startsWith(QLatin1String("lumenta-")) && !name.endsWith(QLatin1String(".manifest")))
                StudioBackup::verify(QDir(folder).filePath(name)); // throws when not whole
        }
        StudioBackup::verify(first.file);
        QTest::qWait(1100); // a new name each second
    }
    // The database itself is untouched and sound.
    Database &again = Database::open(settings);
    QCOMPARE(again.value(QStringLiteral("select count(*) from T_Customer where Cstm_ID like 'K%'")).toInt(), 60000);
    if (engine == QLatin1String("sqlite"))
        QCOMPARE(again.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    Database::close();
    // Rotation clears the leftovers of the killed runs.
    StudioBackup::rotate(folder, {});
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(!name.endsWith(QLatin1String(".tmp")), qPrintable(name));
}

void tst_Backup::damagedBackupIsNeverRestored()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openDemo(engine);
    const DbSettings settings = db.settings();
    const QString location = TestDb::locationOf(db);
    const qint64 customers = db.value(QStringLiteral("select count(*) from T_Customer")).toLongLong();
    Database::close();
    const QString folder = backupFolder();
    const StudioBackup::Entry e = StudioBackup::take(settings, folder, QDateTime::currentDateTime());

    // One flipped byte in the middle of the file.
    QFile f(e.file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.seek(f.size() / 2);
    char c = 0;
    f.getChar(&c);
    f.seek(f.size() / 2);
    f.putChar(char(c ^ 0x5a));
    f.close();

    try {
        StudioBackup::restore(settings, e.file, folder, QDateTime::currentDateTime().addSecs(5));
        QFAIL("a damaged backup was restored");
    } catch (const DbError &err) {
        QVERIFY2(err.message().contains(QStringLiteral("已损坏")), qPrintable(err.message()));
    }
    // The admin tool says the same and changes nothing.
    QProcess admin;
    admin.start(QStringLiteral(LUMENTA_ADMIN_PATH), {QStringLiteral("restore"), location, e.file, QStringLiteral("--folder"), folder});
    QVERIFY(admin.waitForFinished(60000));
    QCOMPARE(admin.exitCode(), 1);
    QVERIFY(QString::fromUtf8(admin.readAllStandardError()).contains(QStringLiteral("已损坏")));
    Database &same = Database::open(settings);
    QCOMPARE(same.value(QStringLiteral("select count(*) from T_Customer")).toLongLong(), customers);
    QCOMPARE(StudioBackup::list(folder).size(), 1); // no "before restore" copy: nothing was replaced
}

void tst_Backup::restoreRefusedWhileADeskIsConnected()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openDemo(engine);
    const DbSettings settings = db.settings();
    const QString location = TestDb::locationOf(db);
    Database::close();
    const QString folder = backupFolder();
    const StudioBackup::Entry e = StudioBackup::take(settings, folder, QDateTime::currentDateTime());
    {
        Database &open = Database::open(settings);
        open.exec(QStringLiteral("delete from T_Customer"));
        Database::close();
    }
    {
        Desk desk(location, QStringLiteral("hold"));
        QVERIFY(desk.ready());
        QVERIFY(!StudioBackup::otherConnections(settings).isEmpty());
        try {
            StudioBackup::restore(settings, e.file, folder, QDateTime::currentDateTime().addSecs(5));
            QFAIL("restored under a connected desk");
        } catch (const DbError &err) {
            QVERIFY2(err.message().startsWith(QStringLiteral("其他工作站正在使用数据库")), qPrintable(err.message()));
        }
    }
    waitUntilAlone(settings);
    QVERIFY(StudioBackup::otherConnections(settings).isEmpty());
    StudioBackup::restore(settings, e.file, folder, QDateTime::currentDateTime().addSecs(5));
    Database &back = Database::open(settings);
    QVERIFY(back.value(QStringLiteral("select count(*) from T_Customer")).toLongLong() > 0);
}

void tst_Backup::rotationKeepsThePromisedSetOverAYear()
{
    // A backup every night at 02:00 for a year and a bit, rotated each day.
    QList<QDateTime> kept;
    for (QDate d(2025, 11, 1); d <= QDate(2026, 12, 13); d = d.addDays(1)) {
        kept << QDateTime(d, QTime(2, 0));
        kept = StudioBackup::kept(kept, {});
    }
    QStringList days;
    for (const QDateTime &t : kept)
        days << t.date().toString(Qt::ISODate);
    // 7 days; the newest of the last 4 ISO weeks (13 December 2026 is a Sunday);
    // the newest of the last 12 months.
    const QStringList expected{
        "2026-12-13", "2026-12-12", "2026-12-11", "2026-12-10", "2026-12-09", "2026-12-08", "2026-12-07",
        "2026-12-06", "2026-11-30", "2026-11-29", "2026-11-22", "2026-10-31", "2026-09-30", "2026-08-31",
        "2026-07-31", "2026-06-30", "2026-05-31", "2026-04-30", "2026-03-31", "2026-02-28", "2026-01-31"};
    QCOMPARE(days, expected);
    // Rotating once over the whole year keeps the same set.
    QList<QDateTime> all;
    for (QDate d(2025, 11, 1); d <= QDate(2026, 12, 13); d = d.addDays(1))
        all << QDateTime(d, QTime(2, 0));
    QCOMPARE(StudioBackup::kept(all, {}), kept);
    // Two backups on one day: the day keeps its newest.
    const QList<QDateTime> twice{QDateTime(QDate(2026, 3, 1), QTime(2, 0)), QDateTime(QDate(2026, 3, 1), QTime(18, 0))};
    QCOMPARE(StudioBackup::kept(twice, {1, 0, 0}), QList<QDateTime>{twice.at(1)});
}

void tst_Backup::backupsInFolderFollowRotation()
{
    // Real files: rotation deletes the backup and its manifest, and leaves the kept ones verifiable.
    Database &db = TestDb::openDemo(QStringLiteral("sqlite"));
    const DbSettings settings = db.settings();
    Database::close();
    const QString folder = backupFolder();
    QStringList files;
    for (int day = 0; day < 10; ++day)
        files << StudioBackup::take(settings, folder, QDateTime(QDate(2026, 12, 1).addDays(day), QTime(2, 0))).file;
    const QStringList gone = StudioBackup::rotate(folder, {3, 0, 0});
    QCOMPARE(gone.size(), 7);
    const auto left = StudioBackup::list(folder);
    QCOMPARE(left.size(), 3);
    QCOMPARE(left.first().file, files.last());
    for (const auto &e : left)
        StudioBackup::verify(e.file);
    QVERIFY(!QFile::exists(files.first() + QStringLiteral(".manifest")));
    QVERIFY(StudioBackup::status(folder).lastOk);
}

QTEST_GUILESS_MAIN(tst_Backup)
#include "tst_backup.moc"
