// The guard around the embedded database's files: a file is kept from other
// openers only while it is one of the database's files. A file the file
// system makes later under the number of a deleted -wal or -journal (ext4
// hands a freed inode number to the very next file made in the folder) is an
// ordinary file: Config.ini rewritten on a save must read back what was saved.
#include "Database.h"
#include "DbSettings.h"
#include "FileGuard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Opened through the C library (the guard's open), as any other code does.
int foreignOpen(const QString &path, int flags = O_RDONLY)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0600);
}

QByteArray readWhole(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<refused>");
}

} // namespace

class TestFileGuard : public QObject
{
    Q_OBJECT

private slots:
    void aFileOnAFreedNumberIsOrdinary();
    void theDatabaseFilesStayGuarded();
    void aDeletedFileSqliteHoldsStaysGuarded();
    void configWrittenAfterTheLogIsGoneReadsBack();
    void aLinkedDatabaseIsGuardedAsItsFile();
    void aLinkedDatabaseKeepsItsRowsWithASecondDesk();
};

void TestFileGuard::aFileOnAFreedNumberIsOrdinary()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("guarded.db"));
    const QString wal = db + QStringLiteral("-wal");
    lumenta_guard_protect(QFile::encodeName(db).constData());

    // SQLite makes its log, then deletes it (the last connection closed).
    const int fd = lumenta_guard_real_open(QFile::encodeName(wal).constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "log", 3), ssize_t(3));
    const ino_t freed = inodeOf(wal);
    QCOMPARE(lumenta_guard_real_close(fd), 0);
    QVERIFY(::unlink(QFile::encodeName(wal).constData()) == 0);

    // A settings file replaced on a save: its new file takes the freed number.
    const QString settings = dir.filePath(QStringLiteral("Config.ini"));
    QSaveFile save(settings);
    QVERIFY(save.open(QIODevice::WriteOnly));
    save.write("[NoteSendNET]\naddress=http://127.0.0.1/gw/\n");
    QVERIFY(save.commit());
    if (inodeOf(settings) != freed)
        QSKIP("this file system does not hand a freed inode number to the next file");

    const int refusedBefore = lumenta_guard_refused_count();
    QCOMPARE(readWhole(settings), QByteArray("[NoteSendNET]\naddress=http://127.0.0.1/gw/\n"));
    QCOMPARE(lumenta_guard_refused_count(), refusedBefore);
    // Closing it really closes it: nothing is parked.
    const int parkedBefore = lumenta_guard_parked_count();
    const int other = foreignOpen(settings);
    QVERIFY(other >= 0);
    QCOMPARE(::close(other), 0);
    QCOMPARE(lumenta_guard_parked_count(), parkedBefore);
    QCOMPARE(::fcntl(other, F_GETFD), -1);
}

void TestFileGuard::theDatabaseFilesStayGuarded()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("guarded.db"));
    // A descriptor that reached other code before the guard was on.
    const int early = foreignOpen(db, O_RDWR | O_CREAT);
    QVERIFY(early >= 0);
    lumenta_guard_protect(QFile::encodeName(db).constData());
    const int sqlite = lumenta_guard_real_open(QFile::encodeName(db).constData(), O_RDWR, 0);
    QVERIFY(sqlite >= 0);

    const int refusedBefore = lumenta_guard_refused_count();
    QCOMPARE(foreignOpen(db), -1);
    QCOMPARE(errno, EACCES);
    QCOMPARE(foreignOpen(db + QStringLiteral("-journal"), O_RDWR | O_CREAT), -1); // not made yet: refused too
    QCOMPARE(lumenta_guard_refused_count(), refusedBefore + 2);

    const int parkedBefore = lumenta_guard_parked_count();
    QCOMPARE(::close(early), 0);
    QCOMPARE(lumenta_guard_parked_count(), parkedBefore + 1);
    QVERIFY(::fcntl(early, F_GETFD) != -1); // still open: SQLite's locks stay
    QCOMPARE(lumenta_guard_real_close(sqlite), 0);
}

void TestFileGuard::aDeletedFileSqliteHoldsStaysGuarded()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("guarded.db"));
    lumenta_guard_protect(QFile::encodeName(db).constData());
    const QString journal = db + QStringLiteral("-journal");
    const int fd = lumenta_guard_real_open(QFile::encodeName(journal).constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    QVERIFY(::unlink(QFile::encodeName(journal).constData()) == 0);
    // Its name is gone, but SQLite still has it: reached another way, it is refused.
    const int refusedBefore = lumenta_guard_refused_count();
    QCOMPARE(foreignOpen(QStringLiteral("/proc/self/fd/%1").arg(fd)), -1);
    QCOMPARE(lumenta_guard_refused_count(), refusedBefore + 1);
    QCOMPARE(lumenta_guard_real_close(fd), 0);
}

// The same through the data layer: the embedded database's log is deleted
// when the database closes, and files written afterwards read back.
void TestFileGuard::configWrittenAfterTheLogIsGoneReadsBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qorimdata.db"));
    Database &db = Database::open(DbSettings::fromLocation(file));
    db.exec(QStringLiteral("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('一',5)"));
    QVERIFY(QFile::exists(file + QStringLiteral("-wal")));
    Database::close();
    QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));

    const int refusedBefore = lumenta_guard_refused_count();
    for (int i = 0; i < 8; ++i) {
        const QString path = dir.filePath(QStringLiteral("Config.ini"));
        QSaveFile save(path);
        QVERIFY(save.open(QIODevice::WriteOnly));
        const QByteArray text = QByteArray("[skin]\nnumber=") + QByteArray::number(i) + '\n';
        save.write(text);
        QVERIFY(save.commit());
        QCOMPARE(readWhole(path), text);
    }
    QCOMPARE(lumenta_guard_refused_count(), refusedBefore);
}

namespace {

// A studio whose database is reached through a symbolic link in another
// folder (the desk's folder links to the shared disk's file).
struct LinkedStudio
{
    QTemporaryDir dir;
    QString file, link;
    LinkedStudio()
    {
        QDir(dir.path()).mkpath(QStringLiteral("store"));
        QDir(dir.path()).mkpath(QStringLiteral("desk"));
        file = dir.filePath(QStringLiteral("store/studio.db"));
        link = dir.filePath(QStringLiteral("desk/qorimdata.db"));
        QFile::link(QStringLiteral("../store/studio.db"), link);
    }
};

// The second desk: this program again, opening the database by its real
// name, counting the rows and closing (the last connection to close takes
// the log back into the file and deletes it).
int peerCount(const QString &path)
{
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMENTA_GUARD_PEER"), path);
    peer.setProcessEnvironment(env);
    peer.start(QCoreApplication::applicationFilePath(), {});
    if (!peer.waitForFinished(30000))
        return -1;
    bool ok = false;
    const int n = peer.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? n : -1;
}

int runPeer(const QString &path)
{
    try {
        Database &db = Database::open(DbSettings::fromLocation(path));
        const int n = db.value(QStringLiteral("select count(*) from T_VariedKind")).toInt();
        Database::close();
        fprintf(stdout, "%d\n", n);
        return 0;
    } catch (const DbError &e) {
        fprintf(stdout, "error %s\n", e.what());
        return 1;
    }
}

} // namespace

// Guarded through a link, the file itself and its log are what is kept from
// other openers: by the file's real name, by the link, by another link.
void TestFileGuard::aLinkedDatabaseIsGuardedAsItsFile()
{
    LinkedStudio studio;
    QFile::link(studio.file + QStringLiteral("-wal"), studio.dir.filePath(QStringLiteral("wal-link")));
    lumenta_guard_protect(QFile::encodeName(studio.link).constData());
    const int refusedBefore = lumenta_guard_refused_count();
    for (const QString &path : {studio.file, studio.file + QStringLiteral("-wal"), studio.file + QStringLiteral("-shm"),
                                studio.link, studio.file + QStringLiteral("-journal"), studio.dir.filePath(QStringLiteral("wal-link"))})
        QVERIFY2(foreignOpen(path, O_RDWR | O_CREAT) == -1, qPrintable(path));
    QCOMPARE(lumenta_guard_refused_count(), refusedBefore + 6);
    lumenta_guard_release(QFile::encodeName(studio.link).constData());
    const int fd = foreignOpen(studio.file, O_RDWR | O_CREAT);
    QVERIFY(fd >= 0); // released: an ordinary file again
    ::close(fd);
}

// The desk opens the studio through the link; something in the process (a
// file dialog looking at the folder, say) opens the real file and closes
// it; a second desk opens and closes the database; the first desk saves
// again. Every row is still there for the second desk and after reopening.
void TestFileGuard::aLinkedDatabaseKeepsItsRowsWithASecondDesk()
{
    LinkedStudio studio;
    Database &db = Database::open(DbSettings::fromLocation(studio.link));
    db.exec(QStringLiteral("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('一',5)"));
    QVERIFY(QFile::exists(studio.file + QStringLiteral("-wal")));
    int opened = 0;
    for (const QString &path : {studio.file, studio.file + QStringLiteral("-wal")}) {
        QFile other(path);
        if (other.open(QIODevice::ReadOnly)) {
            ++opened;
            other.close(); // would drop the desk's locks on the file
        }
    }
    QCOMPARE(peerCount(studio.file), 1);
    db.exec(QStringLiteral("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('二',5)"));
    QCOMPARE(peerCount(studio.file), 2);
    Database::close();
    QCOMPARE(peerCount(studio.link), 2);
    QCOMPARE(opened, 0); // the real files were kept from the other opener
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("LUMENTA_GUARD_PEER"))
        return runPeer(qEnvironmentVariable("LUMENTA_GUARD_PEER"));
    TestFileGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fileguard.moc"
