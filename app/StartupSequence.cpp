#include "StartupSequence.h"

#include "AppConfig.h"
#include "CloseWindowByTitle.h"
#include "Database.h"
#include "StudioBackup.h"
#include "CardLibrary.h"
#include "LookupLists.h"
#include "OperationLog.h"
#include "Session.h"
#include "StyleStore.h"
#include "UiServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

QString clockText(const QDateTime &time)
{
    return QLatin1Char('[') + time.toString(QStringLiteral("yyyy年MM月dd日 HH时mm分ss秒")) + QLatin1Char(']');
}

namespace {
QString programFolder(const QString &programDir)
{
    return programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
}

quint16 &companionPort()
{
    static quint16 port = 1500;
    return port;
}
} // namespace

void CompanionProgram::setPort(quint16 port)
{
    companionPort() = port;
}

QString CompanionProgram::locate(const QString &programDir)
{
    const QString name = QString::fromLatin1(FileName);
    for (const QString &dir : {programFolder(programDir), QDir::currentPath()}) {
        const QFileInfo here(QDir(dir).filePath(name));
        if (here.isFile() && here.isExecutable())
            return here.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

QString CompanionProgram::missingText(const QString &programDir)
{
    return QStringLiteral("找不到短信平台程序 %1（应放在 %2 中），短信不能通过本地短信设备发送！")
        .arg(QString::fromLatin1(FileName), QDir::toNativeSeparators(programFolder(programDir)));
}

bool CompanionProgram::start()
{
    const QString program = locate();
    if (program.isEmpty())
        return false;
    QProcess p;
    p.setProgram(program);
    // The studio's Config.ini, wherever this program reads it from, and
    // the port of the link; its window is not shown.
    // It ends when this process has ended (--owner-pid), with or without a
    // window manager to deliver the close by title.
    p.setArguments({QStringLiteral("--config"), AppConfig::directory(), QStringLiteral("--port"),
                    QString::number(companionPort()), QStringLiteral("--hidden"), QStringLiteral("--owner-pid"),
                    QString::number(QCoreApplication::applicationPid())});
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    return p.startDetached();
}

namespace {
QElapsedTimer &processClock()
{
    static QElapsedTimer t;
    return t;
}
} // namespace

bool StartupSequence::openDatabase(QWidget *parent)
{
    DbSettings settings;
    try {
        settings = AppConfig::dbSettings();
    } catch (const DbError &e) {
        // A [Database] setting that names no known driver: said plainly, and
        // no empty local database is made in its place.
        UiServices::instance().error(parent, QStringLiteral("数据库设置有误，程序不能继续运行。\n\n%1").arg(e.message()));
        return false;
    }
    if (settings.engine == DbSettings::Engine::Postgres) {
        // A restore interrupted half way by an earlier release is finished
        // first, so the studio's database is there to open.
        try {
            StudioBackup::recoverInterruptedRestore(settings);
        } catch (const DbError &) {
            // Not allowed to look (or the server is away): the opening says what is wrong.
        }
    }
    try {
        Database::open(settings);
        return true;
    } catch (const DbError &e) {
        if (settings.engine == DbSettings::Engine::Sqlite) {
            // A full disk shows as SQLite's "disk I/O error" on the first write: said by its name.
            const QStorageInfo disk(QFileInfo(settings.database).absolutePath());
            if (disk.isValid() && disk.bytesAvailable() < 1024 * 1024) {
                UiServices::instance().error(parent, QStringLiteral("磁盘空间不足：数据库 %1 所在的磁盘（%2）已满，程序不能继续运行。"
                                                                    "请清理磁盘空间后再启动程序。\n\n%3")
                                                         .arg(settings.describe(), disk.rootPath(), e.message()));
                return false;
            }
        }
        const QString check = settings.engine == DbSettings::Engine::Postgres
            ? QStringLiteral("\n\n请检查 %1 中 [Database] 的 host、port、name、user 设置，以及服务器是否可以连接。")
                  .arg(QDir::toNativeSeparators(AppConfig::filePath()))
            : QString();
        UiServices::instance().error(parent, QStringLiteral("无法打开数据库 %1，程序不能继续运行。\n\n%2%3")
                                                 .arg(settings.describe(), e.message(), check));
        return false;
    }
}

void StartupSequence::applyConfiguration()
{
    StyleStore::apply(AppConfig::styleNumber());
    Session::current().companyName = AppConfig::companyName();
}

void StartupSequence::openCardDevice(QWidget *parent)
{
    // The studio's reader driver (or the simulator chosen for a demo): without
    // one the device answers as not connected, and that is what staff are told.
    if (!CardLibrary::isLoaded()) {
        const QString path = CardLibrary::locate(AppConfig::readString(QStringLiteral("CardDevice"), QStringLiteral("library")));
        QString why;
        if (!path.isEmpty() && !CardLibrary::load(path, &why))
            qWarning("card device library %s: %s", qUtf8Printable(path), qUtf8Printable(why));
    }
    const int result = CardLibrary::open(1);
    QString text;
    switch (result) {
    case -1: text = QStringLiteral("操作错误！可能该COM口已被占用！"); break;
    case -10: text = QStringLiteral("设备未打开！"); break;
    case -12: text = QStringLiteral("设备未联机！"); break;
    default: return;
    }
    UiServices::instance().error(parent, text, QStringLiteral("错误"));
}

void StartupSequence::loadLookupLists()
{
    LookupLists::instance().load(Database::con1());
}

QString StartupSequence::databaseProblem()
{
    Database &db = Database::con1();
    try {
        if (db.engine() == DbSettings::Engine::Sqlite) {
            // The check at start costs the same for any size of file: SQLite
            // has read the header and the schema when it opened the file, and
            // here every table's tree is walked down its first and its last
            // edge (a file cut short or pages overwritten near the roots stop
            // it). Every page is checked only when the program that used the
            // file last did not close it (its write-ahead log was left
            // behind): an ordinary start does not read the whole file. A
            // damaged page found later stops the statement that reads it, so
            // nothing is saved on top of it, and the user is told the same.
            if (db.leftOverLogAtOpen()) {
                const QString check = db.value(QStringLiteral("PRAGMA quick_check")).toString();
                if (check.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
                    return QStringLiteral("database disk image is malformed: ") + check;
            }
            const QList<QSqlRecord> tables =
                db.records(QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite_%'"));
            for (const QSqlRecord &t : tables) {
                const QString name = t.value(0).toString().replace(QLatin1Char('"'), QStringLiteral("\"\""));
                db.value(QStringLiteral("select (select min(rowid) from \"%1\"),(select max(rowid) from \"%1\")").arg(name));
            }
            // A write that changes nothing shows whether the file takes writes.
            const int version = db.value(QStringLiteral("PRAGMA user_version")).toInt();
            db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        } else if (db.value(QStringLiteral("select current_setting('transaction_read_only')")).toString()
                   == QLatin1String("on")) {
            return QStringLiteral("the server accepts only read-only transactions");
        }
    } catch (const DbError &e) {
        return e.message();
    }
    return {};
}

bool StartupSequence::needsFirstOperator()
{
    return !Database::con1().first(QStringLiteral("SELECT Oper_ID FROM T_Operator")).has_value();
}

bool StartupSequence::startupTimerTick()
{
    Session::current().smsRouteMode = AppConfig::smsRouteModeAtStartup();
    if (Session::current().smsRouteMode != QStringLiteral("内网"))
        return false;
    if (!CompanionProgram::start()) {
        const QString program = CompanionProgram::locate();
        UiServices::instance().warning(nullptr, program.isEmpty()
                                                    ? CompanionProgram::missingText()
                                                    : QStringLiteral("无法启动短信平台程序 %1，短信不能通过本地短信设备发送！")
                                                          .arg(QDir::toNativeSeparators(program)));
    }
    return true;
}

void StartupSequence::exitSteps()
{
    OperationLog::write(QStringLiteral("退出了系统"));
    CardLibrary::close();
    CloseWindowByTitle(QString::fromUtf8(CompanionProgram::WindowTitle));
}

void StartupSequence::cancelSteps()
{
    CloseWindowByTitle(QString::fromUtf8(CompanionProgram::WindowTitle));
}

bool StartupSequence::exitAtLogin()
{
    return qEnvironmentVariableIntValue("LUMENTA_EXIT_AT_LOGIN") == 1;
}

void StartupSequence::markProcessStart()
{
    processClock().start();
}

qint64 StartupSequence::millisecondsSinceStart()
{
    return processClock().isValid() ? processClock().elapsed() : 0;
}
