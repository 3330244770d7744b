#include "SqliteDialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/vfs.h>

#include "FileGuard.h"

#include "DateText.h"
#include "DbError.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

// Reads an SQL argument as text and parses it with DateText; an SQL null gives an invalid
// QDateTime, which every caller below turns into a null result.
QDateTime argDateTime(sqlite3_value *v)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    if (!text)
        return {};
    return DateText::toDateTime(QString::fromUtf8(text));
}

// One function serves year(), month() and day(): Part 0 yields the year, 1 the month and any other
// value the day; a value DateText cannot parse yields SQL null.
template<int Part>
void datePart(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const QDateTime dt = argDateTime(argv[0]);
    if (!dt.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QDate d = dt.date();
    sqlite3_result_int(ctx, Part == 0 ? d.year() : Part == 1 ? d.month() : d.day());
}

// Jet len(): characters of the value's text; null stays null.
void lenFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    // Counts the QString's UTF-16 units, so each Chinese character counts one, e.g. len('王晓') is
    // 2; a number is measured by its text form, which sqlite3_value_text supplies.
    sqlite3_result_int(ctx, int(QString::fromUtf8(text ? text : "").size()));
}

// Jet dateadd(interval, number, date) for the intervals a studio uses.
void dateAddFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *interval = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QDateTime dt = argDateTime(argv[2]);
    // A missing interval, an unreadable date or a null count all give null before any arithmetic
    // is tried.
    if (!interval || !dt.isValid() || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const int n = sqlite3_value_int(argv[1]);
    const QString unit = QString::fromUtf8(interval).toLower();
    QDateTime r;
    // "d", "y" and "w" all add whole days and "ww" adds weeks; counts are widened to qint64 before
    // being multiplied by seconds or days, so a large hour or minute count does not overflow int.
    if (unit == QLatin1String("d") || unit == QLatin1String("y") || unit == QLatin1String("w"))
        r = dt.addDays(n);
    else if (unit == QLatin1String("ww"))
        r = dt.addDays(7 * qint64(n));
    else if (unit == QLatin1String("m"))
        r = dt.addMonths(n);
    else if (unit == QLatin1String("q"))
        r = dt.addMonths(3 * n);
    else if (unit == QLatin1String("yyyy"))
        r = dt.addYears(n);
    else if (unit == QLatin1String("h"))
        r = dt.addSecs(3600 * qint64(n));
    else if (unit == QLatin1String("n"))
        r = dt.addSecs(60 * qint64(n));
    else if (unit == QLatin1String("s"))
        r = dt.addSecs(n);
    // An interval not listed leaves r default-constructed and invalid, so it returns null too.
    // addMonths clamps to the month's last day: dateadd('m', 1, '2024-01-31 10:00:00') gives
    // '2024-02-29 10:00:00'.
    if (!r.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray out = DateText::dateTime(r).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `out` is destroyed
    // when the function returns.
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// now() is registered below without SQLITE_DETERMINISTIC, so SQLite treats its result as able to
// change from call to call.
void nowFunction(sqlite3_context *ctx, int, sqlite3_value **)
{
    const QByteArray out = DateText::dateTime(QDateTime::currentDateTime()).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

} // namespace

void SqliteDialect::prepareConnection(QSqlDatabase &db) const
{
    const QVariant handle = db.driver()->handle();
    // Qt's SQLite driver hands out its connection as a QVariant whose type name is "sqlite3*"; any
    // other driver or an invalid handle is refused before the pointer is read.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("SQLite 连接不可用"));
    // The QVariant holds the pointer itself, so its data is read as a sqlite3* and dereferenced
    // once.
    sqlite3 *h = *static_cast<sqlite3 *const *>(handle.data());
    if (!h)
        throw DbError(QStringLiteral("SQLite 连接不可用"));

    // DETERMINISTIC tells SQLite that the same arguments always give the same result, which lets
    // it evaluate such a call once and allows it in index expressions; year, month, day, len and
    // dateadd depend only on their arguments.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(h, "year", 1, flags, nullptr, datePart<0>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "month", 1, flags, nullptr, datePart<1>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "day", 1, flags, nullptr, datePart<2>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "len", 1, flags, nullptr, lenFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "dateadd", 3, flags, nullptr, dateAddFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "now", 0, SQLITE_UTF8, nullptr, nowFunction, nullptr, nullptr, nullptr);

    // Several workstations' programs and the SMS platform share the file.
    QSqlQuery q(db);
    // WAL lets readers keep reading while one writer commits, which the shared file needs.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // With WAL, NORMAL skips the sync on each commit; the database stays consistent, though the
    // last commits can be lost on power failure. The negative cache size below is read as KiB:
    // 32768 KiB, 32 MiB per connection.
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // The pages a large studio's saves and lists touch (the customer table's
    // indexes and their upper levels) stay in memory between statements.
    q.exec(QStringLiteral("PRAGMA cache_size=-32768"));
}

// Text and Memo share TEXT, and a Date is declared DATETIME but holds the text that bindValue
// writes. A value outside the enum falls back to TEXT after the switch.
QString SqliteDialect::columnType(ColumnType type) const
{
    switch (type) {
    case ColumnType::AutoNumber: return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case ColumnType::Text: return QStringLiteral("TEXT");
    case ColumnType::Memo: return QStringLiteral("TEXT");
    case ColumnType::Integer: return QStringLiteral("INTEGER");
    case ColumnType::Number: return QStringLiteral("DOUBLE");
    case ColumnType::Date: return QStringLiteral("DATETIME");
    // NOT NULL DEFAULT 0 makes a row inserted without the column read false, matching the 0/1 that
    // bindValue writes for booleans.
    case ColumnType::YesNo: return QStringLiteral("BOOLEAN NOT NULL DEFAULT 0");
    case ColumnType::Picture: return QStringLiteral("BLOB");
    }
    return QStringLiteral("TEXT");
}

QString SqliteDialect::dateLiteral(const QString &isoDateTime) const
{
    // Wraps the text in single quotes; date columns hold the same fixed text, so e.g. Oder_RegDate
    // >= '2024-01-01 00:00:00' orders the same as text and as dates.
    return QLatin1Char('\'') + isoDateTime + QLatin1Char('\'');
}

QVariant SqliteDialect::bindValue(const QVariant &value, bool dateColumn) const
{
    // A null stays null whatever its type, so a cleared field is stored as SQL NULL.
    if (value.isNull())
        return value;
    switch (value.metaType().id()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        // dateAsText gives the stored text form, so bound dates compare with stored ones as text.
        return dateAsText(value);
    case QMetaType::Bool:
        // Booleans become the integers 1 and 0 that the YesNo column holds.
        return value.toBool() ? 1 : 0;
    case QMetaType::QString: {
        // A bare day given as text for a date column means midnight of that
        // day, as it does on the server; stored dates carry their time part.
        // Any other text (a name, a card number) is kept as typed.
        static const QRegularExpression day(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
        const QString s = value.toString();
        // Example: "2024-05-01" bound to a date column becomes "2024-05-01 00:00:00"; the size
        // check spares the regular expression for most text.
        if (dateColumn && s.size() == 10 && day.match(s).hasMatch())
            return s + QStringLiteral(" 00:00:00");
        return value;
    }
    default:
        return value;
    }
}

bool SqliteDialect::hasTable(QSqlDatabase &db, const QString &table) const
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND lower(name)=lower(?)"));
    q.addBindValue(table);
    // Names are matched without regard to case through lower() on both sides; a failed query
    // counts as no table.
    return q.exec() && q.next();
}

// An empty result means the file system is not taken as a network one; a magic number not listed
// here gives empty.
QString SqliteDialect::networkFileSystemName(unsigned long magic, const QString &mountType)
{
    switch (magic) {
    case 0x6969: return QStringLiteral("NFS");
    case 0x517B: return QStringLiteral("SMB");
    case 0xFF534D42: return QStringLiteral("CIFS");
    case 0xFE534D42: return QStringLiteral("SMB2");
    case 0x01021997: return QStringLiteral("9P");
    case 0x5346414F: return QStringLiteral("AFS");
    case 0x73757245: return QStringLiteral("CODA");
    case 0x564C: return QStringLiteral("NCP");
    case 0x19830326: return QStringLiteral("FhGFS");
    case 0x00C36400: return QStringLiteral("CEPH");
    case 0x65735546: {
        // FUSE: sshfs, rclone, gvfs's SMB and SFTP shares, ... all report it;
        // only a FUSE file system on a block device of this machine is a disk.
        if (mountType == QLatin1String("fuseblk"))
            return {};
        // Example: "fuse.sshfs" gives "FUSE sshfs"; an empty type or one without the "fuse."
        // prefix gives plain "FUSE".
        const QString kind = mountType.startsWith(QLatin1String("fuse.")) ? mountType.mid(5) : QString();
        return kind.isEmpty() ? QStringLiteral("FUSE") : QStringLiteral("FUSE %1").arg(kind);
    }
    default: return {};
    }
}

namespace {

// A mount point as mountinfo writes it: blanks, tabs, line breaks and
// backslashes as three-digit octal escapes.
QString unescapedMountPoint(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash with three octal digits after it becomes one byte, so "/mnt/my\040share"
        // becomes "/mnt/my share"; the i + 3 bound keeps mid() inside the field, and a backslash
        // not followed by octal digits is copied as is.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int c = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(c);
                i += 3;
                continue;
            }
        }
        out += field.at(i);
    }
    // Bytes are collected first so that a multi-byte UTF-8 name is decoded whole.
    return QString::fromUtf8(out);
}

} // namespace

bool SqliteDialect::insideFolder(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    // An empty folder holds nothing, while "/" holds every path.
    if (folder == QLatin1String("/") || path == folder)
        return true;
    // Adding the slash keeps "/srv/data" from matching "/srv/database".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

QString SqliteDialect::mountType(const QByteArray &mountinfo, const QString &path)
{
    QString type;
    qsizetype best = -1;
    for (const QByteArray &line : mountinfo.split('\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields varies, so "-" is found by search rather than by position.
        const qsizetype dash = fields.indexOf("-");
        // Lines without "-" after the mount point, and the empty line after the last line break,
        // are skipped; the type is the field just after "-".
        if (fields.size() < 5 || dash < 5 || dash + 1 >= fields.size())
            continue;
        const QString point = unescapedMountPoint(fields.at(4));
        // The innermost mount holds the path; of mounts on the same folder the last one.
        if (insideFolder(path, point) && point.size() >= best) {
            // With best starting at -1 even "/" wins first, and ">=" lets a later mount on the
            // same point replace an earlier one. Example: with "/" and "/home" both holding
            // "/home/a/db", "/home" (size 5) wins.
            best = point.size();
            type = QString::fromUtf8(fields.at(dash + 1));
        }
    }
    return type;
}

QString SqliteDialect::networkFileSystem(const QString &path, const QString &localFolder)
{
    const QFileInfo info(path);
    // Through a link, the file it names (or the folder it would be made in).
    QString probe = info.exists() ? info.canonicalFilePath() : QFileInfo(info.absolutePath()).canonicalFilePath();
    // If neither the file nor its folder resolves, the unresolved absolute folder is probed and
    // statfs decides.
    if (probe.isEmpty())
        probe = info.absolutePath();
    if (!localFolder.isEmpty()) {
        const QString local = QFileInfo(localFolder).canonicalFilePath();
        // A localFolder that does not exist cannot be canonicalised, so its cleaned absolute path
        // is compared instead; a match returns empty before statfs is called.
        if (insideFolder(probe, local.isEmpty() ? QDir::cleanPath(QFileInfo(localFolder).absoluteFilePath()) : local))
            return {};
    }
    struct statfs fs {};
    // A failed statfs also gives empty, so such a file is treated as local.
    if (statfs(QFile::encodeName(probe).constData(), &fs) != 0)
        return {};
    // Going through unsigned int keeps the 32-bit value: a negative f_type would otherwise
    // sign-extend and miss the magic numbers with the top bit set, such as 0xFF534D42.
    const unsigned long magic = (unsigned long)(unsigned int)fs.f_type;
    QString type;
    // Only FUSE needs the mount's type; if mountinfo cannot be opened, type stays empty and the
    // result is plain "FUSE".
    if (magic == 0x65735546) {
        QFile mounts(QStringLiteral("/proc/self/mountinfo"));
        if (mounts.open(QIODevice::ReadOnly))
            type = mountType(mounts.readAll(), probe);
    }
    return networkFileSystemName(magic, type);
}

void SqliteDialect::guardFiles(const QString &path)
{
    // SQLite's own opens and closes bypass the guard: its system calls are
    // pointed at the real ones once, before any database file is open.
    static const bool hooked = [] {
        // Uses the default VFS; xSetSystemCall exists only from VFS version 3 on. The static
        // initialiser runs once per process, so after a failure every call throws.
        sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
        if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall)
            return false;
        return vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&lumenta_guard_real_open)) == SQLITE_OK
            && vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(&lumenta_guard_real_close)) == SQLITE_OK;
    }();
    if (!hooked)
        throw DbError(QStringLiteral("SQLite 文件保护无法启用"));
    // An unnamed or in-memory database has no file to protect, though the hooks above are still
    // installed first.
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return;
    lumenta_guard_protect(QFile::encodeName(path).constData());
}

void SqliteDialect::releaseFiles(const QString &path)
{
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return;
    // Skips the same unnamed and in-memory databases as guardFiles; the system-call hooks stay in
    // place.
    lumenta_guard_release(QFile::encodeName(path).constData());
}

bool SqliteDialect::hasIndex(QSqlDatabase &db, const QString &index) const
{
    QSqlQuery q(db);
    // Matches index names without regard to case, like hasTable; a failed query counts as no
    // index.
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='index' AND lower(name)=lower(?)"));
    q.addBindValue(index);
    return q.exec() && q.next();
}
