#include "StudioBackup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTextStream>

#include <cerrno>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <memory>
#include <set>

namespace StudioBackup {

namespace {

const QString StatusFile = QStringLiteral("backup-status.txt");
const QString ManifestSuffix = QStringLiteral(".manifest");
const QString TempSuffix = QStringLiteral(".tmp");
const QString PreRestoreNote = QStringLiteral("恢复前的数据库");
const QRegularExpression BackupName(QStringLiteral("^lumenta-(\\d{8}-\\d{6})\\.(db|dump)$"));

QString stamp(const QDateTime &t) { return t.toString(QStringLiteral("yyyyMMdd-HHmmss")); }
QString engineName(DbSettings::Engine e) { return e == DbSettings::Engine::Postgres ? QStringLiteral("postgresql") : QStringLiteral("sqlite"); }

void report(const Progress &progress, int percent, const QString &what)
{
    if (progress)
        progress(percent, what);
}

// A failure to write that a full disk explains is called by its name.
bool diskFull(const QString &path, int err = 0)
{
    if (err == ENOSPC || err == EDQUOT)
        return true;
    QString dir = QFileInfo(path).isDir() ? QFileInfo(path).absoluteFilePath() : QFileInfo(path).absolutePath();
    while (!dir.isEmpty() && !QFileInfo::exists(dir) && dir != QLatin1String("/"))
        dir = QFileInfo(dir).absolutePath();
    const QStorageInfo disk(dir);
    return disk.isValid() && disk.bytesAvailable() < 1024 * 1024;
}

QString diskFullText(const QString &path)
{
    const QStorageInfo disk(QFileInfo(path).isDir() ? QFileInfo(path).absoluteFilePath() : QFileInfo(path).absolutePath());
    return QStringLiteral("磁盘空间不足：%1 所在的磁盘（%2）只剩 %3 KB，请清理磁盘空间后再试。")
        .arg(path, disk.rootPath())
        .arg(qMax<qint64>(0, disk.bytesAvailable()) / 1024);
}

// A write failed: a full disk is said so, anything else with the system's words.
[[noreturn]] void writeFailed(const QString &path, const QString &why, int err = 0)
{
    if (diskFull(path, err))
        throw DbError(diskFullText(path));
    throw DbError(QStringLiteral("无法写入 %1：%2").arg(path, why));
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("无法读取备份文件 %1：%2").arg(path, f.errorString()));
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        throw DbError(QStringLiteral("无法读取备份文件 %1：%2").arg(path, f.errorString()));
    return h.result().toHex();
}

// Makes a written file durable before it is renamed into place.
void syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void renameInto(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int err = errno;
        if (diskFull(to, err))
            throw DbError(diskFullText(to));
        throw DbError(QStringLiteral("无法把 %1 改名为 %2：%3").arg(from, to, QString::fromLocal8Bit(strerror(err))));
    }
    syncFile(QFileInfo(to).absolutePath());
}

void writeManifest(const QString &path, const Entry &e)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        writeFailed(path, f.errorString());
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    out << "engine=" << engineName(e.engine) << "\n"
        << "taken=" << e.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << "\n"
        << "schema=" << e.schemaVersion << "\n"
        << "bytes=" << e.bytes << "\n"
        << "sha256=" << e.sha256 << "\n";
    if (!e.note.isEmpty())
        out << "note=" << e.note << "\n";
    for (auto it = e.rowCounts.cbegin(); it != e.rowCounts.cend(); ++it)
        out << "rows." << it.key() << "=" << it.value() << "\n";
    out.flush();
    if (!f.commit())
        writeFailed(path, f.errorString());
}

std::optional<Entry> readManifest(const QString &backupFile)
{
    QFile f(backupFile + ManifestSuffix);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Entry e;
    e.file = backupFile;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq), value = line.mid(eq + 1);
        if (key == QLatin1String("engine"))
            e.engine = value == QLatin1String("postgresql") ? DbSettings::Engine::Postgres : DbSettings::Engine::Sqlite;
        else if (key == QLatin1String("taken"))
            e.taken = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else if (key == QLatin1String("schema"))
            e.schemaVersion = value.toInt();
        else if (key == QLatin1String("bytes"))
            e.bytes = value.toLongLong();
        else if (key == QLatin1String("sha256"))
            e.sha256 = value.toLatin1();
        else if (key == QLatin1String("note"))
            e.note = value;
        else if (key.startsWith(QLatin1String("rows.")))
            e.rowCounts.insert(key.mid(5), value.toLongLong());
    }
    if (!e.taken.isValid() || e.sha256.isEmpty())
        return std::nullopt;
    return e;
}

void writeStatus(const QString &folder, const QDateTime &when, bool ok, const QString &error)
{
    QString oneLine = error;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray text = ("attempt=" + when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + "\nok=" + QString::number(ok ? 1 : 0)
                             + "\nerror=" + oneLine + "\n")
                                .toUtf8();
    const QString path = QDir(folder).filePath(StatusFile);
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.commit())
        return;
    // No room for a new file (a full disk): the status is written over the
    // old one in place, within the space it already has, so the failure is
    // still recorded and the desks warn of it.
    QFile inPlace(path);
    if (!inPlace.exists() || !inPlace.open(QIODevice::ReadWrite))
        return; // the folder is unwritable: the failure itself was already reported
    const qint64 room = qMax<qint64>(inPlace.size(), 4096);
    QByteArray padded = text.left(room);
    inPlace.write(padded);
    inPlace.resize(padded.size());
    inPlace.close();
}

// ---- SQLite -------------------------------------------------------------

struct SqliteHandle
{
    sqlite3 *db = nullptr;
    ~SqliteHandle() { sqlite3_close_v2(db); }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
};

void sqliteOpen(SqliteHandle &h, const QString &path, int flags)
{
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h.db, flags, nullptr) != SQLITE_OK)
        throw DbError(QStringLiteral("无法打开 %1：%2").arg(path, h.error()));
    sqlite3_busy_timeout(h.db, 10000);
}

void sqliteExec(SqliteHandle &h, const char *sql)
{
    char *msg = nullptr;
    if (const int rc = sqlite3_exec(h.db, sql, nullptr, nullptr, &msg); rc != SQLITE_OK) {
        if (rc == SQLITE_FULL || (rc == SQLITE_IOERR && diskFull(QString::fromUtf8(sqlite3_db_filename(h.db, "main"))))) {
            sqlite3_free(msg);
            throw DbError(diskFullText(QString::fromUtf8(sqlite3_db_filename(h.db, "main"))));
        }
        const QString why = QString::fromUtf8(msg ? msg : sqlite3_errmsg(h.db));
        sqlite3_free(msg);
        throw DbError(QStringLiteral("数据库操作失败：%1").arg(why), QString::fromUtf8(sql));
    }
}

// Every row of a one-column statement, as text.
QStringList sqliteColumn(SqliteHandle &h, const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h.db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        throw DbError(QStringLiteral("数据库操作失败：%1").arg(h.error()), sql);
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw DbError(QStringLiteral("数据库操作失败：%1").arg(h.error()), sql);
    return out;
}

QString quoted(const QString &name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// Row counts of every table and the schema version, read through `column`
// (one column of a statement's rows) in the connection's current snapshot.
template<typename Column>
void countRows(Column column, const QString &listTables, const QString &tablePrefix, Entry &e)
{
    e.rowCounts.clear();
    const QStringList tables = column(listTables);
    for (const QString &t : tables)
        e.rowCounts.insert(t, column(QStringLiteral("SELECT count(*) FROM ") + tablePrefix + quoted(t)).value(0).toLongLong());
    e.schemaVersion = tables.contains(QStringLiteral("lumenta_schema"))
                          ? column(QStringLiteral("SELECT version FROM lumenta_schema")).value(0).toInt()
                          : 0;
}

void sqliteCount(SqliteHandle &h, Entry &e)
{
    countRows([&h](const QString &sql) { return sqliteColumn(h, sql); },
              QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"), {}, e);
}

// A copy is sound when it opens, SQLite finds nothing wrong in it and every
// table holds the rows counted when it was taken.
void sqliteVerifyCopy(const QString &path, const Entry &expected)
{
    SqliteHandle h;
    sqliteOpen(h, path, SQLITE_OPEN_READONLY);
    QStringList check;
    try {
        check = sqliteColumn(h, QStringLiteral("PRAGMA integrity_check"));
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("备份文件已损坏：%1").arg(e.message()));
    }
    if (check != QStringList{QStringLiteral("ok")})
        throw DbError(QStringLiteral("备份文件已损坏：%1").arg(check.mid(0, 3).join(QStringLiteral("；"))));
    Entry counted;
    sqliteCount(h, counted);
    if (counted.rowCounts != expected.rowCounts)
        throw DbError(QStringLiteral("备份文件的记录数与数据库不符，备份无效。"));
}

void sqliteTake(const DbSettings &settings, const QString &tmp, Entry &e, const Progress &progress)
{
    if (!QFileInfo::exists(settings.database))
        throw DbError(QStringLiteral("数据库文件 %1 不存在。").arg(settings.database));
    SqliteHandle src;
    sqliteOpen(src, settings.database, SQLITE_OPEN_READONLY);
    // One read transaction over the counting and the copy: both see the same
    // snapshot, and in WAL mode the desks' writes go on beside it.
    sqliteExec(src, "BEGIN");
    sqliteCount(src, e);
    SqliteHandle dst;
    sqliteOpen(dst, tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup *b = sqlite3_backup_init(dst.db, "main", src.db, "main");
    if (!b)
        throw DbError(QStringLiteral("无法开始备份：%1").arg(dst.error()));
    int rc;
    do {
        rc = sqlite3_backup_step(b, 1024);
        const int total = sqlite3_backup_pagecount(b);
        if (total > 0)
            report(progress, 5 + 75 * (total - sqlite3_backup_remaining(b)) / total, QStringLiteral("正在复制数据库"));
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(50);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc == SQLITE_FULL || (rc != SQLITE_DONE && diskFull(tmp)))
        throw DbError(diskFullText(tmp));
    if (rc != SQLITE_DONE)
        throw DbError(QStringLiteral("备份复制失败：%1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
    sqliteExec(src, "COMMIT");
    // The copy is a plain file of its own, without a write-ahead log.
    sqliteExec(dst, "PRAGMA journal_mode=DELETE");
}

// ---- PostgreSQL ---------------------------------------------------------

struct PgConn
{
    PGconn *conn = nullptr;
    ~PgConn() { PQfinish(conn); }
};

QList<QPair<QByteArray, QByteArray>> pgParams(const DbSettings &s, const QString &dbname)
{
    QList<QPair<QByteArray, QByteArray>> p{{"host", s.host.toUtf8()},
                                          {"port", QByteArray::number(s.port)},
                                          {"dbname", dbname.toUtf8()},
                                          {"connect_timeout", "10"},
                                          {"application_name", "lumenta-backup"}};
    if (!s.user.isEmpty())
        p.append({"user", s.user.toUtf8()});
    for (const QString &kv : s.options.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = kv.indexOf(QLatin1Char('='));
        if (eq > 0)
            p.append({kv.left(eq).trimmed().toUtf8(), kv.mid(eq + 1).trimmed().toUtf8()});
    }
    return p;
}

// The same settings as one libpq connection string, for pg_dump/pg_restore
// (passed as an argument, never through a shell; no password in it).
QString pgConnString(const DbSettings &s, const QString &dbname)
{
    QStringList parts;
    for (const auto &[k, v] : pgParams(s, dbname)) {
        QString value = QString::fromUtf8(v);
        value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        parts << QString::fromUtf8(k) + QStringLiteral("='") + value + QLatin1Char('\'');
    }
    return parts.join(QLatin1Char(' '));
}

void pgConnect(PgConn &c, const DbSettings &s, const QString &dbname)
{
    const auto params = pgParams(s, dbname);
    std::vector<const char *> keys, values;
    for (const auto &[k, v] : params) {
        keys.push_back(k.constData());
        values.push_back(v.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    c.conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (PQstatus(c.conn) != CONNECTION_OK)
        throw DbError(QStringLiteral("无法连接数据库服务器 %1：%2")
                          .arg(s.describe(), QString::fromUtf8(PQerrorMessage(c.conn)).trimmed()));
}

QStringList pgColumn(PgConn &c, const QString &sql, const QStringList &args = {})
{
    std::vector<QByteArray> store;
    std::vector<const char *> values;
    for (const QString &a : args)
        store.push_back(a.toUtf8());
    for (const QByteArray &b : store)
        values.push_back(b.constData());
    PGresult *r = PQexecParams(c.conn, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        const QString why = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        throw DbError(QStringLiteral("数据库操作失败：%1").arg(why), sql);
    }
    QStringList out;
    for (int i = 0; i < PQntuples(r); ++i)
        out << QString::fromUtf8(PQgetvalue(r, i, 0));
    PQclear(r);
    return out;
}

void pgCount(PgConn &c, Entry &e)
{
    countRows([&c](const QString &sql) { return pgColumn(c, sql); },
              QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname='public' ORDER BY tablename"), QStringLiteral("public."), e);
}

// Runs one of PostgreSQL's client tools to its end; throws with what it said.
void runTool(const QString &program, const QStringList &args, const QString &what)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted(30000))
        throw DbError(QStringLiteral("无法启动 %1（请安装 PostgreSQL 客户端工具 postgresql-client）。").arg(program));
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString said = QString::fromUtf8(p.readAllStandardError()).trimmed().left(400);
        if (said.contains(QLatin1String("No space left on device")) || said.contains(QLatin1String("could not extend file")))
            throw DbError(QStringLiteral("磁盘空间不足：%1失败：%2").arg(what, said));
        throw DbError(QStringLiteral("%1失败：%2").arg(what, said.isEmpty() ? QStringLiteral("退出码 %1").arg(p.exitCode()) : said));
    }
}

QString scratchName(const QString &base)
{
    return QStringLiteral("%1_%2").arg(base).arg(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 0, 16);
}

void pgCreateDatabase(PgConn &c, const QString &name)
{
    pgColumn(c, QStringLiteral("CREATE DATABASE ") + quoted(name) + QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8'"));
}

void pgDropDatabase(PgConn &c, const QString &name)
{
    try {
        pgColumn(c, QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(name) + QStringLiteral(" WITH (FORCE)"));
    } catch (const DbError &) {
        // A scratch database left behind is harmless: its name says what it is.
    }
}

// Restores a dump into a new database `name` and checks its row counts.
void pgRestoreInto(const DbSettings &s, PgConn &admin, const QString &dump, const QString &name, const Entry &expected)
{
    pgCreateDatabase(admin, name);
    runTool(QStringLiteral("pg_restore"),
            {QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"), QStringLiteral("--exit-on-error"),
             QStringLiteral("-d"), pgConnString(s, name), dump},
            QStringLiteral("恢复备份"));
    PgConn check;
    pgConnect(check, s, name);
    Entry counted;
    pgCount(check, counted);
    if (counted.rowCounts != expected.rowCounts)
        throw DbError(QStringLiteral("备份恢复后的记录数与备份时不符，备份无效。"));
}

constexpr const char *BackupLockKey = "7461726c756d656e"; // any fixed number: the studio's one backup at a time

void clearLeftovers(const DbSettings &settings, const QString &folder);

void pgTake(const DbSettings &s, const QString &tmp, Entry &e, const Progress &progress, const QString &folder, bool clear)
{
    PgConn c;
    pgConnect(c, s, s.database);
    if (pgColumn(c, QStringLiteral("SELECT pg_try_advisory_lock(x'%1'::bigint)").arg(QLatin1String(BackupLockKey))).value(0) != QLatin1String("t"))
        throw DbError(QStringLiteral("另一台工作站正在备份数据库，本次备份跳过。"));
    // Under the backup lock: no other desk's verification is running.
    if (clear)
        clearLeftovers(s, folder);
    // The dump reads the snapshot exported here, so the counts belong to it.
    pgColumn(c, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    const QString snapshot = pgColumn(c, QStringLiteral("SELECT pg_export_snapshot()")).value(0);
    pgCount(c, e);
    report(progress, 10, QStringLiteral("正在导出数据库"));
    runTool(QStringLiteral("pg_dump"),
            {QStringLiteral("--format=custom"), QStringLiteral("--snapshot=") + snapshot, QStringLiteral("--file=") + tmp,
             QStringLiteral("--dbname=") + pgConnString(s, s.database)},
            QStringLiteral("导出数据库"));
    pgColumn(c, QStringLiteral("COMMIT"));
    report(progress, 55, QStringLiteral("正在验证备份"));
    const QString scratch = scratchName(QStringLiteral("lumenta_verify"));
    try {
        pgRestoreInto(s, c, tmp, scratch, e);
    } catch (...) {
        pgDropDatabase(c, scratch);
        throw;
    }
    pgDropDatabase(c, scratch);
}

// Leftovers of a backup that did not finish.
// (the temporary file, its manifest, and SQLite's journal of the temporary file).
bool isLeftover(const QString &name)
{
    return name.startsWith(QLatin1String(".lumenta-"))
        && (name.endsWith(TempSuffix) || name.endsWith(TempSuffix + QStringLiteral("-journal")));
}

// What interrupted runs left beside the studio's database: a restore's staged
// file (SQLite), and on the server the scratch databases of a verification or
// a restore (each a full copy). Cleared at the next backup.
void clearLeftovers(const DbSettings &settings, const QString &folder)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        if (isLeftover(name))
            QFile::remove(dir.filePath(name));
    if (settings.engine == DbSettings::Engine::Sqlite) {
        const QString staged = QFileInfo(settings.database).absoluteFilePath() + QStringLiteral(".restoring");
        QFile::remove(staged);
        QFile::remove(staged + QStringLiteral("-journal"));
        return;
    }
    try {
        PgConn c;
        pgConnect(c, settings, QStringLiteral("postgres"));
        const QStringList names = pgColumn(c,
            QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE 'lumenta\\_verify\\_%' OR starts_with(datname, $1)"),
            {settings.database + QStringLiteral("_restoring_")});
        for (const QString &name : names)
            pgDropDatabase(c, name);
    } catch (const DbError &) {
        // Left for the next backup.
    }
}

} // namespace

QString defaultFolder(const DbSettings &settings, const QString &configDirectory)
{
    const QString base = settings.engine == DbSettings::Engine::Sqlite ? QFileInfo(settings.database).absolutePath() : configDirectory;
    return QDir(base).filePath(QStringLiteral("backup"));
}

namespace {

Entry takeBackup(const DbSettings &settings, const QString &folder, const QDateTime &now, const Progress &progress,
                 const QString &note, bool clear)
{
    Entry e;
    e.engine = settings.engine;
    e.taken = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    e.note = note;
    QDir dir(folder);
    const QString suffix = settings.engine == DbSettings::Engine::Postgres ? QStringLiteral("dump") : QStringLiteral("db");
    // Names are by the second: a second backup within the same second (a
    // restore right after a backup keeps the replaced database) takes the next free one.
    while (QFileInfo::exists(dir.filePath(QStringLiteral("lumenta-%1.%2").arg(stamp(e.taken), suffix))))
        e.taken = e.taken.addSecs(1);
    const QString name = QStringLiteral("lumenta-%1.%2").arg(stamp(e.taken), suffix);
    const QString tmp = dir.filePath(QLatin1Char('.') + name + TempSuffix);
    const QString manifestTmp = dir.filePath(QLatin1Char('.') + name + ManifestSuffix + TempSuffix);
    e.file = dir.filePath(name);
    try {
        if (!QDir().mkpath(folder)) {
            if (diskFull(folder))
                throw DbError(diskFullText(folder));
            throw DbError(QStringLiteral("无法创建备份文件夹 %1。").arg(folder));
        }
        QFile::remove(tmp);
        report(progress, 0, QStringLiteral("正在备份"));
        if (settings.engine == DbSettings::Engine::Postgres) {
            pgTake(settings, tmp, e, progress, folder, clear);
        } else {
            if (clear)
                clearLeftovers(settings, folder);
            sqliteTake(settings, tmp, e, progress);
            report(progress, 80, QStringLiteral("正在验证备份"));
            sqliteVerifyCopy(tmp, e);
        }
        report(progress, 95, QStringLiteral("正在保存备份"));
        syncFile(tmp);
        e.sha256 = fileHash(tmp);
        e.bytes = QFileInfo(tmp).size();
        writeManifest(manifestTmp, e);
        // The manifest first: a backup name never appears without it.
        renameInto(manifestTmp, e.file + ManifestSuffix);
        renameInto(tmp, e.file);
    } catch (const DbError &err) {
        QFile::remove(tmp);
        QFile::remove(manifestTmp);
        writeStatus(folder, now, false, err.message());
        throw;
    }
    writeStatus(folder, now, true, {});
    report(progress, 100, QStringLiteral("备份完成"));
    return e;
}

} // namespace

Entry take(const DbSettings &settings, const QString &folder, const QDateTime &now, const Progress &progress, const QString &note)
{
    return takeBackup(settings, folder, now, progress, note, true);
}

QList<Entry> list(const QString &folder)
{
    QList<Entry> out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (!BackupName.match(name).hasMatch())
            continue;
        if (auto e = readManifest(dir.filePath(name)))
            out << *e;
    }
    std::sort(out.begin(), out.end(), [](const Entry &a, const Entry &b) { return a.taken > b.taken; });
    return out;
}

Status status(const QString &folder)
{
    Status s;
    QFile f(QDir(folder).filePath(StatusFile));
    if (!f.open(QIODevice::ReadOnly))
        return s;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = line.left(eq), value = line.mid(eq + 1);
        if (key == QLatin1String("attempt"))
            s.lastAttempt = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else if (key == QLatin1String("ok"))
            s.lastOk = value == QLatin1String("1");
        else if (key == QLatin1String("error"))
            s.lastError = value;
    }
    return s;
}

Entry verify(const QString &backupFile)
{
    if (!QFileInfo::exists(backupFile))
        throw DbError(QStringLiteral("备份文件 %1 不存在。").arg(backupFile));
    const auto e = readManifest(backupFile);
    if (!e)
        throw DbError(QStringLiteral("备份文件 %1 缺少说明文件（%2），无法确认它是完整的备份。").arg(backupFile, backupFile + ManifestSuffix));
    if (QFileInfo(backupFile).size() != e->bytes || fileHash(backupFile) != e->sha256)
        throw DbError(QStringLiteral("备份文件 %1 已损坏（内容与备份时不符），不能用来恢复。").arg(backupFile));
    return *e;
}

QList<QDateTime> kept(const QList<QDateTime> &taken, const Policy &policy)
{
    QList<QDateTime> newestFirst = taken;
    std::sort(newestFirst.begin(), newestFirst.end(), std::greater<>());
    std::set<QDateTime> keep;
    // For each period kind: walk newest first; the first backup met in a new
    // period is that period's newest, kept while the kind has room.
    auto pick = [&](int room, auto periodOf) {
        std::set<qint64> seen;
        for (const QDateTime &t : newestFirst) {
            if (int(seen.size()) >= room)
                break;
            if (seen.insert(periodOf(t.date())).second)
                keep.insert(t);
        }
    };
    pick(policy.daily, [](const QDate &d) { return d.toJulianDay(); });
    pick(policy.weekly, [](const QDate &d) {
        int year = 0;
        const int week = d.weekNumber(&year);
        return qint64(year) * 100 + week;
    });
    pick(policy.monthly, [](const QDate &d) { return qint64(d.year()) * 100 + d.month(); });
    return QList<QDateTime>(keep.rbegin(), keep.rend());
}

QStringList rotate(const QString &folder, const Policy &policy)
{
    QStringList deleted;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (isLeftover(name) && QFile::remove(dir.filePath(name)))
            deleted << dir.filePath(name);
    }
    const QList<Entry> all = list(folder);
    QList<QDateTime> times;
    for (const Entry &e : all)
        if (e.note.isEmpty())
            times << e.taken;
    const QList<QDateTime> keep = kept(times, policy);
    for (const Entry &e : all) {
        // A restore point (the copy kept before a restore, a backup a person
        // asked for) is no day's automatic backup: it stays.
        if (!e.note.isEmpty() || keep.contains(e.taken))
            continue;
        // The backup name goes first, then its manifest: never a name without one.
        if (QFile::remove(e.file)) {
            QFile::remove(e.file + ManifestSuffix);
            deleted << e.file;
        }
    }
    return deleted;
}

QString otherConnections(const DbSettings &settings)
{
    if (settings.engine == DbSettings::Engine::Postgres) {
        PgConn c;
        pgConnect(c, settings, QStringLiteral("postgres"));
        const QStringList who = pgColumn(c,
            QStringLiteral("SELECT coalesce(host(client_addr), '本机') || ' (' || coalesce(nullif(application_name, ''), '?') || ')' "
                           "FROM pg_stat_activity WHERE datname = $1 AND pid <> pg_backend_pid()"),
            {settings.database});
        return who.join(QStringLiteral("，"));
    }
    // While a program has the file open in WAL mode it holds a shared lock on
    // one byte of the -shm file (and, in a transaction, on the file itself).
    auto lockedBy = [](const QString &path, off_t start, off_t len) -> pid_t {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            return 0;
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = len;
        const bool found = ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
        ::close(fd);
        return found ? fl.l_pid : 0;
    };
    pid_t pid = lockedBy(settings.database + QStringLiteral("-shm"), 128, 1);
    if (!pid)
        pid = lockedBy(settings.database, 0x40000000, 512);
    return pid ? QStringLiteral("进程 %1").arg(pid) : QString();
}

QString recoverInterruptedRestore(const DbSettings &settings)
{
    if (settings.engine != DbSettings::Engine::Postgres)
        return {};
    PgConn admin;
    pgConnect(admin, settings, QStringLiteral("postgres"));
    if (!pgColumn(admin, QStringLiteral("SELECT 1 FROM pg_database WHERE datname=$1"), {settings.database}).isEmpty())
        return {};
    // The studio's database is missing: a restore of an earlier release
    // stopped between its two renames. The database it was replacing is put
    // back under the studio's name (the newest one kept before a restore).
    const QStringList kept = pgColumn(admin,
        QStringLiteral("SELECT datname FROM pg_database WHERE starts_with(datname, $1) ORDER BY datname DESC"),
        {settings.database + QStringLiteral("_before_restore_")});
    if (kept.isEmpty())
        return {};
    pgColumn(admin, QStringLiteral("ALTER DATABASE ") + quoted(kept.first()) + QStringLiteral(" RENAME TO ") + quoted(settings.database));
    return kept.first();
}

void restore(const DbSettings &settings, const QString &backupFile, const QString &folder, const QDateTime &now, const Progress &progress)
{
    report(progress, 0, QStringLiteral("正在检查备份"));
    const Entry e = verify(backupFile);
    if (e.engine != settings.engine)
        throw DbError(QStringLiteral("这是 %1 数据库的备份，当前数据库是 %2，不能恢复。")
                          .arg(e.engine == DbSettings::Engine::Postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"),
                               settings.engine == DbSettings::Engine::Postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")));
    auto refuseWhileUsed = [&] {
        const QString who = otherConnections(settings);
        if (!who.isEmpty())
            throw DbError(QStringLiteral("其他工作站正在使用数据库（%1），不能恢复。请先让所有工作站退出程序，再恢复。").arg(who));
    };
    if (settings.engine == DbSettings::Engine::Postgres)
        recoverInterruptedRestore(settings);
    refuseWhileUsed();

    if (settings.engine == DbSettings::Engine::Sqlite) {
        const QString target = QFileInfo(settings.database).absoluteFilePath();
        const QString staged = target + QStringLiteral(".restoring");
        QFile::remove(staged);
        report(progress, 10, QStringLiteral("正在恢复到新文件"));
        if (QFile source(backupFile); !source.copy(staged)) {
            const QString why = source.errorString();
            QFile::remove(staged);
            writeFailed(staged, why);
        }
        try {
            syncFile(staged);
            sqliteVerifyCopy(staged, e);
            SqliteHandle old;
            int oldFd = -1;
            if (QFileInfo::exists(target)) {
                report(progress, 40, QStringLiteral("正在备份当前数据库"));
                takeBackup(settings, folder, now, {}, PreRestoreNote, false);
                refuseWhileUsed();
                // From here to the rename the current file is held
                // exclusively: a desk that opens it meanwhile waits and
                // can neither read it nor start a write-ahead log beside it,
                // which would be replayed into the restored file. The log is
                // folded into the file and WAL mode ended first.
                sqliteOpen(old, target, SQLITE_OPEN_READWRITE);
                sqliteExec(old, "PRAGMA locking_mode=EXCLUSIVE");
                sqliteExec(old, "PRAGMA wal_checkpoint(TRUNCATE)");
                sqliteExec(old, "PRAGMA journal_mode=DELETE");
                sqliteExec(old, "BEGIN EXCLUSIVE");
                sqliteExec(old, "COMMIT"); // the exclusive lock stays (locking_mode)
                refuseWhileUsed();
                oldFd = ::open(QFile::encodeName(target).constData(), O_WRONLY);
            }
            QFile::remove(target + QStringLiteral("-wal"));
            QFile::remove(target + QStringLiteral("-shm"));
            report(progress, 90, QStringLiteral("正在替换数据库"));
            try {
                renameInto(staged, target);
            } catch (...) {
                if (oldFd >= 0)
                    ::close(oldFd);
                throw;
            }
            if (oldFd >= 0) {
                // A desk that opened the replaced file while it was held would
                // go on in a file nobody sees any more: the replaced file (kept
                // as a backup above) is marked as no database, so that desk is
                // stopped with a message instead of writing into nothing.
                static const char mark[16] = {'l', 'u', 'm', 'e', 'n', 't', 'a', ' ', 'r', 'e', 'p', 'l', 'a', 'c', 'e', 'd'};
                if (::pwrite(oldFd, mark, sizeof mark, 0) == ssize_t(sizeof mark))
                    ::fsync(oldFd);
            }
            sqlite3_close_v2(old.db);
            old.db = nullptr;
            if (oldFd >= 0)
                ::close(oldFd); // after SQLite's own handle: closing a descriptor drops this process's locks on the file
        } catch (...) {
            QFile::remove(staged);
            throw;
        }
    } else {
        PgConn admin;
        pgConnect(admin, settings, QStringLiteral("postgres"));
        const QString staged = scratchName(settings.database + QStringLiteral("_restoring"));
        report(progress, 10, QStringLiteral("正在恢复到新数据库"));
        try {
            pgRestoreInto(settings, admin, backupFile, staged, e);
            report(progress, 60, QStringLiteral("正在备份当前数据库"));
            takeBackup(settings, folder, now, {}, PreRestoreNote, false);
            refuseWhileUsed();
            report(progress, 90, QStringLiteral("正在替换数据库"));
            const QString kept = settings.database + QStringLiteral("_before_restore_") + stamp(now).replace(QLatin1Char('-'), QLatin1Char('_'));
            // Both renames in one transaction: killed, or the server
            // restarted, at any moment, the studio has its database, the old
            // one or the restored one, never none.
            pgColumn(admin, QStringLiteral("BEGIN"));
            try {
                pgColumn(admin, QStringLiteral("ALTER DATABASE ") + quoted(settings.database) + QStringLiteral(" RENAME TO ") + quoted(kept));
                pgColumn(admin, QStringLiteral("ALTER DATABASE ") + quoted(staged) + QStringLiteral(" RENAME TO ") + quoted(settings.database));
                pgColumn(admin, QStringLiteral("COMMIT"));
            } catch (...) {
                PQclear(PQexec(admin.conn, "ROLLBACK"));
                throw;
            }
        } catch (...) {
            pgDropDatabase(admin, staged);
            throw;
        }
    }
    report(progress, 100, QStringLiteral("恢复完成"));
}

struct FolderLock::Impl
{
    std::unique_ptr<QLockFile> lock;
    QString folder;
};


FolderLock::FolderLock(const QString &folder) : d(new Impl)
{
    QDir().mkpath(folder);
    d->folder = folder;
    d->lock = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("backup.lock")));
    // A desk that died leaves the lock; on this machine its process is gone
    // at once, from another one the lock is taken over after six hours.
    d->lock->setStaleLockTime(6 * 60 * 60 * 1000);
}

FolderLock::~FolderLock() { delete d; }

bool FolderLock::tryLock() { return d->lock->tryLock(0); }

QString FolderLock::failure() const
{
    switch (d->lock->error()) {
    case QLockFile::NoError:
    case QLockFile::LockFailedError:
        return {};
    default:
        break;
    }
    return diskFull(d->folder) ? diskFullText(d->folder + QStringLiteral("/backup.lock"))
                                     : QStringLiteral("无法在备份文件夹 %1 中写入锁文件，请检查文件夹的权限。").arg(d->folder);
}

void recordFailure(const QString &folder, const QDateTime &when, const QString &why)
{
    writeStatus(folder, when, false, why);
}

QDateTime databaseNow(const DbSettings &settings)
{
    if (settings.engine == DbSettings::Engine::Postgres) {
        try {
            PgConn c;
            pgConnect(c, settings, settings.database);
            const QDateTime t = QDateTime::fromString(pgColumn(c, QStringLiteral("SELECT to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')")).value(0),
                                                      QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (t.isValid())
                return t;
        } catch (const DbError &) {
        }
    }
    return QDateTime::currentDateTime();
}

} // namespace StudioBackup
