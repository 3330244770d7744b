// Config.ini and the database setting at start-up: an unknown driver or an
// unreachable server stops start-up with a message naming the setting and
// makes no database file; a file from the older Windows workstations (GBK)
// is read as such; values with line breaks survive; two programs writing at
// once keep every key; a write that fails is reported.
#include "AppConfig.h"
#include "Database.h"
#include "RecordingUiServices.h"
#include "SqliteDialect.h"
#include "StartupSequence.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTcpServer>
#include <memory>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestConfigFile : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        AppConfig::setDirectory(m_dir->path());
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir->path());
    }
    void cleanup()
    {
        Database::close();
        QDir::setCurrent(m_oldCwd);
        AppConfig::setDirectory(QString());
    }

    void badDatabaseSettingStopsStartUp_data();
    void badDatabaseSettingStopsStartUp();
    void onlyAMissingDriverMeansTheFile_data();
    void onlyAMissingDriverMeansTheFile();
    void gbkFileReadAndKept();
    void mixedEncodingsPerLine_data();
    void mixedEncodingsPerLine();
    void aLineOfNoEncodingIsNeverRewritten();
    void multiLineValuesSurvive_data();
    void multiLineValuesSurvive();
    void twoWritersKeepEveryKey();
    void failedWriteIsReported();
    void networkFileSystemsRecognised_data();
    void networkFileSystemsRecognised();
    void mountHoldingAPath_data();
    void mountHoldingAPath();
    void localFolderNamedInTheSettings();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
};

void TestConfigFile::badDatabaseSettingStopsStartUp_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("said");
    // The example the README once gave: a comment after the value.
    QTest::newRow("inline comment") << "[Database]\r\ndriver=QPSQL        ; QSQLITE (default) or QPSQL\r\nhost=127.0.0.1\r\n"
                                    << QStringList{"driver=QPSQL        ; QSQLITE (default) or QPSQL", "[Database]", "Config.ini"};
    QTest::newRow("misspelt") << "[Database]\ndriver=QSQLLITE\n" << QStringList{"driver=QSQLLITE", "[Database]"};
    QTest::newRow("empty") << "[database]\nDriver=\n" << QStringList{"driver=", "[Database]"};
    QTest::newRow("server not reachable") << "[Database]\ndriver=QPSQL\nhost=127.0.0.1\nport=PORT\nname=studio\nuser=front\n"
                                          << QStringList{"postgresql://front@127.0.0.1:PORT/studio", "[Database]", "host"};
}

void TestConfigFile::badDatabaseSettingStopsStartUp()
{
    QFETCH(QString, ini);
    QFETCH(QStringList, said);
    // A port nobody listens on: taken and released again.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString port = QString::number(probe.serverPort());
    probe.close();
    writeFile(AppConfig::filePath(), ini.replace("PORT", port).toUtf8());
    RecordingUiServices ui;
    QVERIFY(!StartupSequence::openDatabase(nullptr));
    QVERIFY(!Database::isOpen());
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.last().kind, QString("error"));
    for (QString s : said)
        QVERIFY2(ui.lastText().contains(s.replace("PORT", port)), qPrintable(ui.lastText()));
    // No empty local database appeared in its place.
    QVERIFY(!QFile::exists(QDir(m_dir->path()).filePath("qorimdata.db")));
}

void TestConfigFile::onlyAMissingDriverMeansTheFile_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("file");
    QTest::newRow("no file at all") << "" << "qorimdata.db";
    QTest::newRow("no driver key") << "[Database]\nfile=店.db\n" << "店.db";
    QTest::newRow("named, any case") << "; settings\n[Database]\n  driver = qsqlite \n" << "qorimdata.db";
}

void TestConfigFile::onlyAMissingDriverMeansTheFile()
{
    QFETCH(QString, ini);
    QFETCH(QString, file);
    if (!ini.isEmpty())
        writeFile(AppConfig::filePath(), ini.toUtf8());
    RecordingUiServices ui;
    QVERIFY(StartupSequence::openDatabase(nullptr));
    QVERIFY(ui.messages.isEmpty());
    QCOMPARE(Database::con1().settings().engine, DbSettings::Engine::Sqlite);
    QVERIFY(QFile::exists(QDir(m_dir->path()).filePath(file)));
}

void TestConfigFile::gbkFileReadAndKept()
{
    // [NoteSendNET] model=外网, [skin] compony=星光婚纱摄影, as GBK bytes.
    writeFile(AppConfig::filePath(), "[skin]\r\nnumber=1\r\ncompony=\xD0\xC7\xB9\xE2\xBB\xE9\xC9\xB4\xC9\xE3\xD3\xB0\r\n"
                                     "[NoteSendNET]\r\nmodel=\xCD\xE2\xCD\xF8\r\n");
    QCOMPARE(AppConfig::smsRouteModeAtStartup(), QString("外网"));
    QCOMPARE(AppConfig::companyName(), QString("星光婚纱摄影"));
    RecordingUiServices ui;
    QVERIFY(AppConfig::writeInteger("skin", "number", 4)); // a style change
    QCOMPARE(AppConfig::styleNumber(), 4);
    QCOMPARE(AppConfig::smsRouteModeAtStartup(), QString("外网"));
    QCOMPARE(AppConfig::companyName(), QString("星光婚纱摄影"));
    QVERIFY(QString::fromUtf8(fileBytes(AppConfig::filePath())).contains("compony=星光婚纱摄影")); // kept, now UTF-8
}

// A file with lines of both encodings (an old workstation's GBK line added
// to a new UTF-8 file, or the other way round): every line reads as it was
// meant, and after a write of another key every value still does, the whole
// file now UTF-8.
void TestConfigFile::mixedEncodingsPerLine_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray gbkCompany = "compony=\xD0\xC7\xB9\xE2\xBB\xE9\xC9\xB4\xC9\xE3\xD3\xB0"; // 星光婚纱摄影
    const QByteArray gbkModel = "model=\xCD\xE2\xCD\xF8";                                       // 外网
    const QByteArray gbkUser = "username=\xD5\xC5\xC8\xFD";                                     // 张三
    QTest::newRow("UTF-8 file, one GBK line") << QByteArray("[skin]\r\n" + gbkCompany + "\r\n[NoteSendNET]\r\nmodel=外网\r\nusername=张三\r\n");
    QTest::newRow("GBK file, one UTF-8 line") << QByteArray("[skin]\r\n" + gbkCompany + "\r\n[NoteSendNET]\r\n" + gbkModel + "\r\nusername=张三\r\n");
    QTest::newRow("every other line") << QByteArray("\xEF\xBB\xBF[skin]\ncompony=星光婚纱摄影\n[NoteSendNET]\n" + gbkModel + "\n" + gbkUser + "\n");
}

void TestConfigFile::mixedEncodingsPerLine()
{
    QFETCH(QByteArray, file);
    writeFile(AppConfig::filePath(), file);
    auto expectEveryValue = [] {
        QCOMPARE(AppConfig::companyName(), QStringLiteral("星光婚纱摄影"));
        QCOMPARE(AppConfig::smsRouteModeAtStartup(), QStringLiteral("外网"));
        QCOMPARE(AppConfig::readString("NoteSendNET", "username"), QStringLiteral("张三"));
    };
    expectEveryValue();
    RecordingUiServices ui;
    QVERIFY(AppConfig::writeInteger("skin", "number", 2));
    expectEveryValue();
    QCOMPARE(AppConfig::styleNumber(), 2);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(fileBytes(AppConfig::filePath()));
    QVERIFY(!utf8.hasError());
    QVERIFY2(text.contains("compony=星光婚纱摄影\r\n") && text.contains("model=外网\r\n"), qPrintable(text));
}

// A line that is neither UTF-8 nor GBK is read as best it can be, but its
// bytes are never replaced by that guess: not when another key is written,
// not when a settings page writes back the value it read; only a new value
// typed for that key replaces it.
void TestConfigFile::aLineOfNoEncodingIsNeverRewritten()
{
    const QByteArray broken = "password=ab\x80\xFF" "cd";
    writeFile(AppConfig::filePath(), "[NoteSendNET]\r\nmodel=外网\r\n" + broken + "\r\n");
    const QString read = AppConfig::readString("NoteSendNET", "password");
    QVERIFY(read.startsWith("ab") && read.endsWith("cd"));
    RecordingUiServices ui;
    QVERIFY(AppConfig::writeString("NoteSendNET", "address", "http://127.0.0.1/"));
    QVERIFY(AppConfig::writeString("NoteSendNET", "password", read)); // the page saves every field
    QCOMPARE(fileBytes(AppConfig::filePath()), QByteArray("[NoteSendNET]\r\nmodel=外网\r\n" + broken + "\r\naddress=http://127.0.0.1/\r\n"));
    QCOMPARE(AppConfig::smsRouteModeAtStartup(), QStringLiteral("外网"));
    QVERIFY(AppConfig::writeString("NoteSendNET", "password", "新密码"));
    QCOMPARE(AppConfig::readString("NoteSendNET", "password"), QStringLiteral("新密码"));
    QVERIFY(!fileBytes(AppConfig::filePath()).contains(broken));

    // However many bytes are no GBK, the line is read to its end.
    writeFile(AppConfig::filePath(), "[NoteSendNET]\r\npassword=ab" + QByteArray(60, '\xFF') + "cd\r\n");
    QCOMPARE(AppConfig::readString("NoteSendNET", "password"), "ab" + QString(60, QChar(0xFFFD)) + "cd");
}

void TestConfigFile::multiLineValuesSurvive_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("two lines") << "祝您生日快乐\n幸福美满";
    QTest::newRow("windows breaks") << "第一行\r\n第二行\r\n";
    QTest::newRow("quotes and backslash") << "\"引号\" C:\\new\\table";
    QTest::newRow("edge spaces") << "  前后空格  ";
    QTest::newRow("semicolon") << "周一; 周三";
    QTest::newRow("plain") << "内网";
}

void TestConfigFile::multiLineValuesSurvive()
{
    QFETCH(QString, value);
    RecordingUiServices ui;
    QVERIFY(AppConfig::writeString("客户生日提醒", "提醒内容", value));
    QVERIFY(AppConfig::writeString("客户生日提醒", "提前发送天数", "7"));
    QCOMPARE(AppConfig::readString("客户生日提醒", "提醒内容"), value);
    QCOMPARE(AppConfig::readInteger("客户生日提醒", "提前发送天数", 0), 7);
    QCOMPARE(AppConfig::file().sections(), QStringList{"客户生日提醒"});
}

void TestConfigFile::twoWritersKeepEveryKey()
{
    const int each = 100;
    QProcess a, b;
    a.start(QStringLiteral(LUMENTA_DESK), {"config", m_dir->path(), "a", QString::number(each)});
    b.start(QStringLiteral(LUMENTA_DESK), {"config", m_dir->path(), "b", QString::number(each)});
    QVERIFY(a.waitForFinished(120000));
    QVERIFY(b.waitForFinished(120000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    for (int i = 0; i < each; ++i) {
        QCOMPARE(AppConfig::readString("keys", QStringLiteral("a%1").arg(i)), QString::number(i));
        QCOMPARE(AppConfig::readString("keys", QStringLiteral("b%1").arg(i)), QString::number(i));
    }
}

void TestConfigFile::failedWriteIsReported()
{
    // The folder cannot hold the file (a plain file stands in its place).
    const QString notAFolder = QDir(m_dir->path()).filePath("plain");
    writeFile(notAFolder, "x");
    AppConfig::setDirectory(notAFolder);
    RecordingUiServices ui;
    QVERIFY(!AppConfig::writeInteger("skin", "number", 3));
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.last().kind, QString("error"));
    QVERIFY2(ui.lastText().startsWith("无法保存设置到 ") && ui.lastText().contains("Config.ini"), qPrintable(ui.lastText()));
}

void TestConfigFile::networkFileSystemsRecognised_data()
{
    QTest::addColumn<qulonglong>("magic");
    QTest::addColumn<QString>("mountType");
    QTest::addColumn<QString>("name");
    QTest::newRow("nfs") << qulonglong(0x6969) << "nfs4" << "NFS";
    QTest::newRow("cifs") << qulonglong(0xFF534D42) << "cifs" << "CIFS";
    QTest::newRow("smb2") << qulonglong(0xFE534D42) << "smb3" << "SMB2";
    QTest::newRow("ext4") << qulonglong(0xEF53) << "ext4" << "";
    QTest::newRow("tmpfs") << qulonglong(0x01021994) << "tmpfs" << "";
    // File systems in user space report one magic number for all of them.
    const qulonglong fuse = 0x65735546;
    QTest::newRow("sshfs") << fuse << "fuse.sshfs" << "FUSE sshfs";
    QTest::newRow("desktop SMB share") << fuse << "fuse.gvfsd-fuse" << "FUSE gvfsd-fuse";
    QTest::newRow("rclone") << fuse << "fuse.rclone" << "FUSE rclone";
    QTest::newRow("fuse, type unknown") << fuse << "" << "FUSE";
    QTest::newRow("ntfs-3g on a disk of this machine") << fuse << "fuseblk" << "";
}

void TestConfigFile::networkFileSystemsRecognised()
{
    QFETCH(qulonglong, magic);
    QFETCH(QString, mountType);
    QFETCH(QString, name);
    QCOMPARE(SqliteDialect::networkFileSystemName(magic, mountType), name);
    QCOMPARE(SqliteDialect::networkFileSystem(m_dir->path()), QString()); // the test's own folder is local
}

void TestConfigFile::mountHoldingAPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("type");
    QTest::newRow("root disk") << "/home/studio/qorimdata.db" << "ext4";
    QTest::newRow("sshfs, blank in its name") << "/home/studio/共享 盘/qorimdata.db" << "fuse.sshfs";
    QTest::newRow("the mount point itself") << "/home/studio/共享 盘" << "fuse.sshfs";
    QTest::newRow("desktop share under /run/user") << "/run/user/1000/gvfs/smb-share:server=nas,share=studio/qorimdata.db"
                                                   << "fuse.gvfsd-fuse";
    QTest::newRow("beside it") << "/run/user/1000/qorimdata.db" << "tmpfs";
    QTest::newRow("ntfs-3g disk") << "/media/disk/qorimdata.db" << "fuseblk";
    QTest::newRow("a name that only starts alike") << "/media/diskette/qorimdata.db" << "ext4";
    QTest::newRow("mounted over") << "/mnt/cloud/qorimdata.db" << "tmpfs";
}

void TestConfigFile::mountHoldingAPath()
{
    QFETCH(QString, path);
    QFETCH(QString, type);
    const QByteArray mountinfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                 "30 22 0:26 / /run/user/1000 rw,nosuid shared:2 - tmpfs tmpfs rw,mode=700\n"
                                 "31 30 0:27 / /run/user/1000/gvfs rw,nosuid shared:3 - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000\n"
                                 "40 22 0:40 / /home/studio/\xE5\x85\xB1\xE4\xBA\xAB\\040\xE7\x9B\x98 rw shared:4 - fuse.sshfs studio@nas:/photos rw\n"
                                 "41 22 8:17 / /media/disk rw shared:5 - fuseblk /dev/sdb1 rw,allow_other\n"
                                 "42 22 0:41 / /mnt/cloud rw - fuse.rclone remote: rw\n"
                                 "43 42 0:42 / /mnt/cloud rw - tmpfs tmpfs rw\n";
    QCOMPARE(SqliteDialect::mountType(mountinfo, path), type);
}

// [Database] localfolder names a folder the studio knows is a disk of this
// machine; a database file in it (not one in a folder beside it) is opened
// whatever its file system says.
void TestConfigFile::localFolderNamedInTheSettings()
{
    writeFile(AppConfig::filePath(), "[Database]\nfile=/srv/影楼/qorimdata.db\nlocalfolder=/srv/影楼\n");
    const DbSettings s = AppConfig::dbSettings();
    QCOMPARE(s.localFolder, QStringLiteral("/srv/影楼"));
    QVERIFY(SqliteDialect::insideFolder("/srv/影楼/qorimdata.db", s.localFolder));
    QVERIFY(SqliteDialect::insideFolder("/srv/影楼/分店/qorimdata.db", s.localFolder));
    QVERIFY(!SqliteDialect::insideFolder("/srv/影楼二/qorimdata.db", s.localFolder));
    QVERIFY(!SqliteDialect::insideFolder("/srv/qorimdata.db", s.localFolder));
}

QTEST_MAIN(TestConfigFile)
#include "tst_configfile.moc"
