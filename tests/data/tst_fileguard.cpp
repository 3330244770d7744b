// The guard around the embedded database's files: a file is kept from other
// openers only while it is one of the database's files. A file the file
// system makes later under the number of a deleted -wal or -journal (ext4
// hands a freed inode number to the very next file made in the folder) is an
// ordinary file: Config.ini rewritten on a save must read back what was saved.
#include "Database.h"
#include "DbSettings.h"
#include "FileGuard.h"

#include <QFile>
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

QTEST_GUILESS_MAIN(TestFileGuard)
#include "tst_fileguard.moc"
