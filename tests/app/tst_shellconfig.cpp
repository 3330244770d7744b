// Config.ini, the status-bar clock and the start-up and exit steps.
#include "AppConfig.h"
#include "Database.h"
#include "CardLibrary.h"
#include "Hce300Simulator.h"
#include "OperationLog.h"
#include "RecordingUiServices.h"
#include "ScopedEnv.h"
#include "Session.h"
#include "StartupSequence.h"
#include "StyleStore.h"
#include "UiServices.h"
#include "SystemMessage.h"
#include <QCheckBox>
#include <cmath>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QLineEdit>
#include <QStyle>

#include <QPushButton>
#include "TestDb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Exercises the shell's configuration and start-up code against a throwaway folder. Before each
// test, init() points AppConfig at a temporary directory, deletes Config.ini, resets the Session
// and reloads the simulated card library, so tests do not inherit one another's files or device
// state. Each test then writes INI text directly and calls AppConfig, StartupSequence, StyleStore,
// SystemMessage or CompanionProgram. It checks returned values, the file's text, rendered pixels,
// recorded UI messages or simulator counters. Tests that change the style or the current directory
// put back style 0 or the old directory before they finish, and database tests run once per engine
// row from TestDb.
class ShellConfigTest : public QObject
{
    Q_OBJECT

private:
    // Created once for the whole test object, so every test shares this folder; init() deletes
    // only Config.ini inside it, never the folder itself.
    QTemporaryDir m_dir;

    // Reads all of Config.ini as UTF-8 for checks on its text; a missing or unreadable file gives
    // an empty string instead of failing, so callers simply compare against the expected text.
    QString configText() const
    {
        QFile f(AppConfig::filePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    // Runs before every test function and every data row. The directory must be set before
    // filePath() is asked, so that remove() deletes the temporary Config.ini and never the one
    // beside the executable.
    void init()
    {
        QVERIFY(m_dir.isValid());
        AppConfig::setDirectory(m_dir.path());
        QFile::remove(AppConfig::filePath());
        // The library is reloaded because cardDeviceLibraryAtStart unloads it, and the simulator
        // reset gives each test fresh open and close counters.
        Session::current().reset();
        QVERIFY(CardLibrary::load(QString::fromStdString(Hce300Simulator::libraryPath())));
        Hce300Simulator::reset();
    }
    // An empty directory returns AppConfig to its default location, the executable's folder, as
    // configLivesBesideTheExecutable checks.
    void cleanupTestCase() { AppConfig::setDirectory(QString()); }

    void configLivesBesideTheExecutable()
    {
        // Drops the temporary folder set by init(); the next init() sets it again, so later tests
        // are not affected.
        AppConfig::setDirectory(QString());
        QCOMPARE(QFileInfo(AppConfig::filePath()).absolutePath(), QCoreApplication::applicationDirPath());
        QCOMPARE(QFileInfo(AppConfig::filePath()).fileName(), QStringLiteral("Config.ini"));
    }

    void defaultsWithoutConfigFile()
    {
        // init() removed the file, so every getter falls back: readBool and readInteger return
        // their last argument unchanged, for example 7 in and 7 out.
        QCOMPARE(AppConfig::styleNumber(), 0);
        QCOMPARE(AppConfig::companyName(), QString());
        QCOMPARE(AppConfig::smsRouteModeAtStartup(), QStringLiteral("内网"));
        QCOMPARE(AppConfig::readString("NoteSendNET", "address"), QString());
        QCOMPARE(AppConfig::readBool("客户生日提醒", "启用提醒", false), false);
        QCOMPARE(AppConfig::readInteger("客户生日提醒", "提前发送天数", 7), 7);
        const DbSettings db = AppConfig::dbSettings();
        // With no [Database] section the settings are SQLite on the relative file name
        // qorimdata.db.
        QCOMPARE(db.engine, DbSettings::Engine::Sqlite);
        QCOMPARE(db.database, QStringLiteral("qorimdata.db"));
        // Reading never creates the file.
        QVERIFY(!QFile::exists(AppConfig::filePath()));
    }

    void writesKeepOtherContentAndReadBack()
    {
        QFile f(AppConfig::filePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A hand-written file with CRLF line ends, leading bytes before a comment line, an
        // upper-case [SKIN] section, spaces around '=' and a quoted value. Reads must cope with
        // all of these, and writes must change only the keys they touch.
        f.write("\xEF\xBB\xBF; studio settings\r\n[SKIN]\r\nNumber = 3\r\ncompony=\"星光婚纱摄影\"\r\n\r\n[客户生日提醒]\r\n启用提醒=1\r\n");
        f.close();
        QCOMPARE(AppConfig::styleNumber(), 3);            // section and key names ignore case
        // The surrounding quotes are stripped when the value is read.
        QCOMPARE(AppConfig::companyName(), QStringLiteral("星光婚纱摄影"));
        QCOMPARE(AppConfig::readBool("客户生日提醒", "启用提醒", false), true);

        // Lower-case 'skin' and 'number' must find the existing [SKIN] and Number entry; the
        // counts below show that no second section or key is added.
        QVERIFY(AppConfig::writeInteger("skin", "number", 7));
        QVERIFY(AppConfig::writeString("客户生日提醒", "提醒内容", "祝您生日快乐\n幸福美满"));
        // [NoteSendNET] does not exist yet, so this write adds the section; it ends up after the
        // birthday-reminder section.
        QVERIFY(AppConfig::writeString("NoteSendNET", "model", "外网"));
        QCOMPARE(AppConfig::styleNumber(), 7);
        QCOMPARE(AppConfig::readString("客户生日提醒", "提醒内容"), QStringLiteral("祝您生日快乐\n幸福美满")); // the line break survives
        QCOMPARE(AppConfig::smsRouteModeAtStartup(), QStringLiteral("外网"));
        const QString text = configText();
        QVERIFY(text.contains("; studio settings"));
        // Lines the writes did not touch keep their exact text, quotes included.
        QVERIFY(text.contains("compony=\"星光婚纱摄影\""));
        QCOMPARE(text.count("[SKIN]"), 1);
        // 'umber' matches both 'Number' and 'number', so a count of 1 proves the old key was
        // replaced rather than a lower-case one added beside it.
        QCOMPARE(text.count("umber"), 1);
        // The new key joins its own section, before the next one.
        QVERIFY(text.indexOf("提醒内容=") > text.indexOf("[客户生日提醒]"));
        QVERIFY(text.indexOf("提醒内容=") < text.indexOf("[NoteSendNET]"));
    }

    void firstWriteCreatesTheFile()
    {
        QVERIFY(!QFile::exists(AppConfig::filePath()));
        QVERIFY(AppConfig::writeInteger("skin", "number", 2));
        // With no file at all, the first write creates it with the section and key spelled as
        // given, CRLF line ends and no spaces around '='.
        QCOMPARE(configText(), QStringLiteral("[skin]\r\nnumber=2\r\n"));
    }

    void databaseSettingsFromConfig_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("described");
        // Each row gives the whole Config.ini text and the expected describe() output; the first
        // row leaves the file empty rather than absent.
        QTest::newRow("default file") << "" << "qorimdata.db";
        QTest::newRow("other file") << "[Database]\ndriver=QSQLITE\nfile=/srv/studio/影楼.db\n" << "/srv/studio/影楼.db";
        // describe() renders a server connection as a URL made of user, host, port and database
        // name.
        QTest::newRow("server") << "[Database]\ndriver=QPSQL\nhost=10.1.1.5\nport=5433\nname=studio\nuser=front\npassword=secret\n"
                                << "postgresql://front@10.1.1.5:5433/studio";
    }
    void databaseSettingsFromConfig()
    {
        QFETCH(QString, ini);
        QFETCH(QString, described);
        QFile f(AppConfig::filePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini.toUtf8());
        f.close();
        const DbSettings s = AppConfig::dbSettings();
        QCOMPARE(s.describe(), described);
        // The password from the 'server' row must never appear in the description.
        QVERIFY(!s.describe().contains("secret"));
    }

    void clock_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("example") << QDateTime(QDate(2012, 5, 23), QTime(14, 5, 9)) << "[2012年05月23日 14时05分09秒]";
        // Month 01 and minute 45 show that the field after 时 is the minute and not the month;
        // every field is padded to two digits.
        QTest::newRow("minutes, not month") << QDateTime(QDate(2012, 1, 2), QTime(3, 45, 0)) << "[2012年01月02日 03时45分00秒]";
        QTest::newRow("24 hour") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)) << "[2026年12月31日 23时59分59秒]";
    }
    void clock()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        // clockText takes the time as an argument, so the expected text does not depend on the
        // real clock.
        QCOMPARE(clockText(time), text);
    }

    void configurationAppliedAtCreation_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("company");
        // This row writes no file, so the defaults apply: style 0 and an empty company name.
        QTest::newRow("no Config.ini") << QString() << 0 << QString();
        QTest::newRow("stored") << "[skin]\nnumber=4\ncompony=幸福时光影楼\n" << 4 << "幸福时光影楼";
    }
    void configurationAppliedAtCreation()
    {
        QFETCH(QString, ini);
        QFETCH(int, style);
        QFETCH(QString, company);
        // The QFile closes when it leaves this block, so the text is on disk before
        // applyConfiguration reads it.
        if (!ini.isEmpty()) {
            QFile f(AppConfig::filePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini.toUtf8());
        }
        // Reads skin/number and compony from Config.ini and passes them on to StyleStore, the
        // application-wide style sheet and the session, which the three checks below confirm.
        StartupSequence::applyConfiguration();
        QCOMPARE(StyleStore::current(), style);
        QCOMPARE(qApp->styleSheet(), StyleStore::styleSheet(style));
        QCOMPARE(Session::current().companyName, company);
    }

    // A control tagged 99 keeps the plain look under every style.
    void taggedControlsStayUnstyled()
    {
        QWidget window;
        auto *plain = new QPushButton(&window);
        auto *tagged = new QPushButton(&window);
        plain->setGeometry(0, 0, 80, 30);
        tagged->setGeometry(0, 40, 80, 30);
        StyleStore::leaveUnstyled(tagged);
        window.resize(100, 80);
        // The window must be shown so that grab() paints the buttons with the current style sheet.
        window.show();
        // Samples pixel (40,15), the middle of each 80x30 button and well away from its border.
        auto centre = [](QWidget *w) { return w->grab().toImage().pixelColor(40, 15); };
        // Style 1 must repaint the plain button, while the tagged one keeps its palette's Button
        // colour.
        StyleStore::apply(1);
        const QColor styled = centre(plain);
        const QColor kept = centre(tagged);
        QVERIFY(styled != kept);
        QCOMPARE(kept, tagged->palette().color(QPalette::Button));
        // Style 0 is restored so that later tests start from the default look.
        StyleStore::apply(0);
    }

    // The "系统消息" pop-up keeps its own colours (navy on light blue) under
    // every style; password boxes show "*" under every style.
    void ownColoursUnderEveryStyle()
    {
        // Showing a message creates the pop-up, so popup() returns it and it can be grabbed again
        // under each style.
        SystemMessage::instance().show("已保存");
        QWidget *popup = SystemMessage::instance().popup();
        QVERIFY(popup);
        auto *text = popup->findChild<QLabel *>("SystemMessageText");
        QVERIFY(text);
        QLineEdit password;
        password.setEchoMode(QLineEdit::Password);
        for (int style = 0; style < StyleStore::Count; ++style) {
            StyleStore::apply(style);
            const QImage image = popup->grab().toImage();
            // Samples near the bottom-right corner, inside the pop-up's background and away from
            // its text.
            QCOMPARE(image.pixelColor(popup->width() - 5, popup->height() - 5), QColor(0xEE, 0xF4, 0xFF));
            // Makes the label pick up the newly applied style sheet before its palette is read;
            // without this call the palette could still hold the previous style's colour.
            text->ensurePolished();
            QCOMPARE(text->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0x80));
            // The password character is asked of the widget's style, so any style sheet that
            // replaced it would show up here.
            QCOMPARE(password.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &password), int('*'));
        }
        StyleStore::apply(0);
    }

    // Under every style a tick box and a radio button show whether they are
    // checked, and a label's text stands out from the window behind it.
    void controlsReadableUnderEveryStyle()
    {
        QWidget window;
        window.resize(240, 120);
        auto *tick = new QCheckBox(QStringLiteral("是否操作员"), &window);
        auto *radio = new QRadioButton(QStringLiteral("内网"), &window);
        auto *label = new QLabel(QStringLiteral("客户姓名"), &window);
        tick->setGeometry(10, 10, 200, 24);
        radio->setGeometry(10, 40, 200, 24);
        label->setGeometry(10, 70, 200, 40);
        QFont big = label->font();
        big.setPixelSize(30); // strokes wide enough to reach the text's own colour
        label->setFont(big);
        // A progress bar's percentage is drawn over the filled part and over
        // the empty part: it must read on both.
        auto *progress = new QProgressBar(&window);
        progress->setRange(0, 100);
        progress->setGeometry(10, 120, 220, 40);
        progress->setFont(big);
        window.resize(240, 170);
        window.show();
        auto luminance = [](const QColor &c) { // relative luminance, as contrast ratios are defined
            // Converts a 0–1 sRGB channel to linear light: values up to 0.03928 are divided by
            // 12.92, larger ones go through a 2.4 power.
            auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
        };
        for (int style = 0; style < StyleStore::Count; ++style) {
            StyleStore::apply(style);
            // The strongest contrast between the image's pixels in `area` and its bottom-right corner.
            auto strongest = [&](const QImage &image, const QRect &area) {
                const double back = luminance(image.pixelColor(image.width() - 2, image.height() - 2));
                // Starts at 1, the lowest ratio possible, so an area of a single colour gives 1.
                double contrast = 1.0;
                for (int y = area.top(); y <= area.bottom(); ++y)
                    for (int x = area.left(); x <= area.right(); ++x) {
                        const double l = luminance(image.pixelColor(x, y));
                        contrast = std::max(contrast, (std::max(l, back) + 0.05) / (std::min(l, back) + 0.05));
                    }
                return contrast;
            };
            // Both buttons go through QAbstractButton, so one loop checks the state change and the
            // outline of each.
            for (QAbstractButton *button : {static_cast<QAbstractButton *>(tick), static_cast<QAbstractButton *>(radio)}) {
                button->setChecked(false);
                const QImage off = button->grab().toImage();
                button->setChecked(true);
                const QImage on = button->grab().toImage();
                // The checked and unchecked renderings must differ somewhere, or the state could
                // not be seen.
                QVERIFY2(off != on, qPrintable(QStringLiteral("style %1: %2").arg(style).arg(button->text())));
                // An unticked box is still a box: its outline stands out (the text is left of x=20 only in the box).
                const double outline = strongest(off, QRect(0, 0, 18, off.height()));
                // The outline only needs a ratio of 1.8, a lower bar than the 4.5 asked of label
                // text below.
                QVERIFY2(outline >= 1.8, qPrintable(QStringLiteral("style %1: %2 unticked, contrast %3").arg(style).arg(button->text()).arg(outline)));
            }
            const QImage text = label->grab().toImage();
            // The whole label is searched, so its single strongest pixel decides; the 30-pixel
            // font makes sure some pixels carry the full text colour.
            const double contrast = strongest(text, text.rect());
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("style %1: contrast %2").arg(style).arg(contrast)));
            // At 0 the percentage sits over the empty track, at 100 over the fill, so both
            // backgrounds get checked.
            for (int value : {0, 100}) {
                progress->setValue(value);
                const QImage bar = progress->grab().toImage();
                // Against the fill (or the empty track) left of the centred text.
                const double back = luminance(bar.pixelColor(8, bar.height() / 2));
                double best = 1.0;
                // Skipping 4 rows at the top and bottom and keeping to the middle half of the
                // width leaves out the bar's frame and covers the centred text.
                for (int y = 4; y < bar.height() - 4; ++y)
                    for (int x = bar.width() / 4; x < bar.width() * 3 / 4; ++x) {
                        const double l = luminance(bar.pixelColor(x, y));
                        best = std::max(best, (std::max(l, back) + 0.05) / (std::min(l, back) + 0.05));
                    }
                // This large text needs a ratio of 3.0, a lower bar than the 4.5 asked of the
                // label.
                QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("style %1: progress at %2%, contrast %3").arg(style).arg(value).arg(best)));
            }
        }
        // Style 0 is restored for the tests that follow.
        StyleStore::apply(0);
    }

    // The start-up timer reads the send mode and starts the SMS platform
    // program from the current directory in "内网" only.
    void startupTimerStartsCompanionInLocalMode_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("started");
        // With no file the default mode 内网 applies, so the program is started in this row too.
        QTest::newRow("no Config.ini") << QString() << "内网" << true;
        QTest::newRow("内网") << "[NoteSendNET]\nmodel=内网\n" << "内网" << true;
        QTest::newRow("外网") << "[NoteSendNET]\nmodel=外网\n" << "外网" << false;
    }
    void startupTimerStartsCompanionInLocalMode()
    {
        QFETCH(QString, ini);
        QFETCH(QString, mode);
        QFETCH(bool, started);
        if (!ini.isEmpty()) {
            QFile f(AppConfig::filePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini.toUtf8());
        }
        // The fake companion is a shell script in a new folder. It writes its arguments beside a
        // marker file and then creates the marker, so the test sees both that it ran and how it
        // was called.
        QTemporaryDir work;
        const QString marker = work.filePath("started");
        QFile program(work.filePath(QString::fromLatin1(CompanionProgram::FileName)));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1.args'\ntouch '%1'\n").arg(marker).toUtf8());
        program.close();
        // The owner needs execute permission, or the script could not be started.
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString old = QDir::currentPath();
        // The program is looked up from the current directory, so the directory is changed just
        // around the tick and restored before any check can return early.
        QDir::setCurrent(work.path());
        // Returns whether a start was attempted; missingCompanionIsReported shows that it is true
        // even when no program is found.
        const bool tried = StartupSequence::startupTimerTick();
        QDir::setCurrent(old);
        QCOMPARE(Session::current().smsRouteMode, mode);
        QCOMPARE(tried, started);
        if (started) {
            // The program runs on its own, so QTRY_VERIFY polls until the marker appears or the
            // wait times out.
            QTRY_VERIFY(QFile::exists(marker));
            // Hidden, and told whose it is: it ends when this program ends.
            QFile args(marker + QStringLiteral(".args"));
            QVERIFY(args.open(QIODevice::ReadOnly));
            const QString line = QString::fromUtf8(args.readAll()).trimmed();
            QVERIFY2(line.contains(QStringLiteral("--hidden")), qPrintable(line));
            // The recorded arguments must carry this process's id right after --owner-pid.
            QVERIFY2(line.contains(QStringLiteral("--owner-pid %1").arg(QCoreApplication::applicationPid())),
                     qPrintable(line));
        } else {
            // In 外网 no process is started, so there is nothing to wait for and the marker must be
            // absent.
            QVERIFY(!QFile::exists(marker));
        }
    }

    // Without the companion program no SMS leaves: start-up says so.
    void missingCompanionIsReported()
    {
        // Records the messages shown while it exists, so the warning can be checked without a
        // dialog.
        RecordingUiServices ui;
        QTemporaryDir work;
        const QString old = QDir::currentPath();
        QDir::setCurrent(work.path());
        {
            // An empty folder serves as both the current directory and PATH, leaving the program
            // nowhere to be found; the inner block limits the PATH change.
            ScopedEnv path("PATH", work.path().toUtf8());
            // A start is still attempted, so the tick returns true, and the failure comes out as
            // one message.
            QVERIFY(StartupSequence::startupTimerTick());
        }
        QDir::setCurrent(old);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.last().caption, QStringLiteral("警告"));
        QCOMPARE(ui.lastText(), CompanionProgram::missingText());
        // The warning names the program's own folder, in native separators, as the place where the
        // companion is expected.
        QVERIFY(ui.lastText().contains(QDir::toNativeSeparators(QCoreApplication::applicationDirPath())));
    }

    // The build puts porvale beside lumenta: it is found from the program's
    // folder, whatever the current directory is.
    void companionFoundBesideTheProgram()
    {
        // programDir holds the script; elsewhere is both the current directory and PATH, so only
        // the folder passed to locate() can provide the file.
        QTemporaryDir programDir, elsewhere;
        const QString path = QDir(programDir.path()).filePath(QString::fromLatin1(CompanionProgram::FileName));
        QFile program(path);
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString old = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        ScopedEnv noPath("PATH", elsewhere.path().toUtf8());
        const QString found = CompanionProgram::locate(programDir.path());
        // Looks in the empty folder, which is also the current directory and PATH, so nothing can
        // be found.
        const QString notThere = CompanionProgram::locate(elsewhere.path());
        QDir::setCurrent(old);
        // Compared through QFileInfo, so the result must be the script's absolute path.
        QCOMPARE(found, QFileInfo(path).absoluteFilePath());
        QVERIFY(notThere.isEmpty());
        // A file that cannot be run is not taken for the program.
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(CompanionProgram::locate(programDir.path()).isEmpty());
    }

    void cardDeviceMessages_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        // Only -1, -10 and -12 give a message; any other code, 0 and 7 included, counts as opened
        // and shows nothing.
        QTest::newRow("opened") << 0 << QString();
        QTest::newRow("port in use") << -1 << "操作错误！可能该COM口已被占用！";
        QTest::newRow("not opened") << -10 << "设备未打开！";
        QTest::newRow("not connected") << -12 << "设备未联机！";
        QTest::newRow("other code counts as opened") << 7 << QString();
    }
    void cardDeviceMessages()
    {
        QFETCH(int, result);
        QFETCH(QString, message);
        RecordingUiServices ui;
        Hce300Simulator::setOpenResult(result);
        // A null parent is accepted. The device is opened exactly once, on port 1, whatever the
        // result.
        StartupSequence::openCardDevice(nullptr);
        QCOMPARE(Hce300Simulator::openCount(), 1);
        QCOMPARE(Hce300Simulator::lastPort(), 1);
        // An empty expected message means nothing at all may be recorded.
        if (message.isEmpty()) {
            QVERIFY(ui.messages.isEmpty());
        } else {
            QCOMPARE(ui.messages.size(), 1);
            QCOMPARE(ui.last().kind, QStringLiteral("error"));
            QCOMPARE(ui.last().caption, QStringLiteral("错误"));
            QCOMPARE(ui.last().text, message);
        }
    }

    // Without a card library (none beside the program, none configured or
    // chosen) start-up says the device is not connected, once, and goes on;
    // a library named in Config.ini is loaded.
    void cardDeviceLibraryAtStart()
    {
        RecordingUiServices ui;
        // The environment is cleared so that no library is chosen through it, and the library
        // init() loaded is unloaded.
        ScopedEnv noneChosen("LUMENTA_CARD_LIBRARY");
        CardLibrary::unload();
        StartupSequence::openCardDevice(nullptr);
        QVERIFY(!CardLibrary::isLoaded());
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.last().text, QStringLiteral("设备未联机！"));
        // Without a library nothing can be opened, so the simulator's open count stays at 0.
        QCOMPARE(Hce300Simulator::openCount(), 0);

        ui.clear();
        // With a path under [CardDevice] library, start-up loads that library itself.
        AppConfig::writeString("CardDevice", "library", QString::fromStdString(Hce300Simulator::libraryPath()));
        StartupSequence::openCardDevice(nullptr);
        QVERIFY(CardLibrary::isLoaded());
        // The simulator's default open result gives no message, and the device is opened once.
        QVERIFY(ui.messages.isEmpty());
        QCOMPARE(Hce300Simulator::openCount(), 1);
    }

    // A sound database has no problem to report at start; one that only
    // reads, or a damaged file, gives the engine's words for it once.
    void databaseProblemAtStart_data() { TestDb::addEngineRows(); }
    void databaseProblemAtStart()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        // A freshly opened database reports no problem, as an empty string.
        QCOMPARE(StartupSequence::databaseProblem(), QString());
        if (engine == "postgres") {
            // Makes this session refuse writes, and the check then reports the server's text
            // containing 'read-only', which databaseErrorText maps to its read-only message.
            db.exec("SET default_transaction_read_only = on");
            const QString problem = StartupSequence::databaseProblem();
            QVERIFY2(problem.contains("read-only"), qPrintable(problem));
            QVERIFY(UiServices::databaseErrorText(problem).startsWith("数据库只允许读取"));
            // Switched back before returning, so that later use of this connection can write.
            db.exec("SET default_transaction_read_only = off");
            return;
        }
        // Damage pages of the file behind SQLite's back, then open it anew.
        const DbSettings settings = db.settings();
        // 200 rows of 40-character text grow the file past eight 4096-byte pages, which the size
        // check below confirms.
        for (int i = 0; i < 200; ++i)
            db.exec("insert into T_Log (Empe_ID,Oper_Action) values ('001',:a)", {{"a", QString(40, QChar(0x4E00 + i))}});
        // The database is closed before its file is overwritten, so that no open connection holds
        // it during the damage.
        Database::close();
        {
            QFile file(settings.database);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 size = file.size();
            QVERIFY(size > 8 * 4096);
            // From the third page on, 600 bytes starting 100 bytes into each page are overwritten;
            // for a 40960-byte file that covers pages 2 to 9, eight pages. The first two pages
            // stay intact.
            for (qint64 at = 2 * 4096; at < size; at += 4096) {
                file.seek(at + 100);
                file.write(QByteArray(600, '\xA5'));
            }
        }
        try {
            // Opening may or may not notice the damage; either way the message must contain the
            // engine's own text.
            Database::open(settings);
        } catch (const DbError &e) {
            // Damage this deep may already stop the opening: that is reported too.
            QVERIFY(UiServices::databaseErrorText(e.message()).contains(e.message()));
            return;
        }
        const QString problem = StartupSequence::databaseProblem();
        QVERIFY2(!problem.isEmpty(), "a damaged file passed the check");
        QVERIFY2(UiServices::databaseErrorText(problem).startsWith("数据库文件已损坏"), qPrintable(problem));
        Database::close();
    }

    // The check at start does not read the whole file, yet a file cut short
    // is still caught, and after an unclean exit (the write-ahead log left
    // behind) every page is checked, so damage deep in a table shows too.
    void damagedFileAtStart_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("file cut short") << "cut";
        QTest::newRow("deep page, log left behind") << "deep";
    }
    void damagedFileAtStart()
    {
        QFETCH(QString, damage);
        // SQLite only, since both kinds of damage concern its file and its -wal log.
        Database &db = TestDb::openFresh("sqlite");
        const DbSettings settings = db.settings();
        // 3000 rows of 60 characters, in one transaction, grow the file past 100 pages of 4096
        // bytes, which is checked below.
        db.transaction([&] {
            for (int i = 0; i < 3000; ++i)
                db.exec("insert into T_Log (Empe_ID,Oper_Action) values ('001',:a)", {{"a", QString(60, QChar(0x4E00 + i % 500))}});
        });
        QCOMPARE(StartupSequence::databaseProblem(), QString());
        Database::close();
        // A clean close leaves no -wal file, so any log found at the next open was put there by
        // this test.
        QVERIFY(!QFileInfo::exists(settings.database + "-wal"));
        {
            QFile file(settings.database);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 size = file.size();
            QVERIFY(size > 100 * 4096);
            if (damage == "cut") {
                // Drops the second half of the pages: a 120-page file keeps 60.
                QVERIFY(file.resize(size / 2));
            } else {
                // A leaf page in the middle of the log's table.
                const qint64 page = (size / 4096) * 3 / 5;
                // With 150 pages, page = 150 * 3 / 5 = 90, so bytes 368640 to 372735 are
                // overwritten.
                file.seek(page * 4096);
                file.write(QByteArray(4096, '\xA5'));
                QFile log(settings.database + "-wal");
                QVERIFY(log.open(QIODevice::WriteOnly));
                // A 32-byte all-zero -wal file imitates what an unclean exit leaves behind, so the
                // next open finds a leftover log.
                log.write(QByteArray(32, '\0'));
            }
        }
        try {
            Database::open(settings);
        } catch (const DbError &e) {
            QVERIFY(UiServices::databaseErrorText(e.message()).contains(e.message()));
            return;
        }
        // Must be true only in the 'deep' row, the only one that left a -wal file.
        QVERIFY(Database::con1().leftOverLogAtOpen() == (damage == "deep"));
        const QString problem = StartupSequence::databaseProblem();
        // The problem is read before closing, and the checks come after the close, so a failed
        // check does not leave the database open.
        Database::close();
        QVERIFY2(!problem.isEmpty(), "a damaged file passed the check");
        QVERIFY2(UiServices::databaseErrorText(problem).startsWith("数据库文件已损坏"), qPrintable(problem));
    }

    void unopenableDatabaseStopsWithAMessage()
    {
        RecordingUiServices ui;
        QFile f(AppConfig::filePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Points the database at a file inside a folder that does not exist, so the file cannot be
        // created.
        f.write(QStringLiteral("[Database]\nfile=%1/no/such/folder/qorimdata.db\n").arg(m_dir.path()).toUtf8());
        f.close();
        // Opening fails, returns false, leaves no database open, and shows exactly one error that
        // names the file.
        QVERIFY(!StartupSequence::openDatabase(nullptr));
        QVERIFY(!Database::isOpen());
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.last().kind, QStringLiteral("error"));
        QVERIFY(ui.last().text.contains("无法打开数据库"));
        QVERIFY(ui.last().text.contains("qorimdata.db"));
    }

    void firstRunAndExitSteps_data() { TestDb::addEngineRows(); }
    void firstRunAndExitSteps()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        // A new database has no operator, so the first-operator step is needed; one inserted row
        // is enough to skip it.
        QVERIFY(StartupSequence::needsFirstOperator());
        db.exec("insert into T_Operator (Oper_ID,Oper_Name,Oper_Pwd) values ('001','周经理','')");
        QVERIFY(!StartupSequence::needsFirstOperator());

        // The session's operator id goes into the exit log entry, and the device is opened on port
        // 1 first so that its close can be counted.
        Session::current().operatorId = "001";
        CardLibrary::open(1);
        QVERIFY(Hce300Simulator::isOpen());
        StartupSequence::exitSteps();
        QVERIFY(!Hce300Simulator::isOpen());
        QCOMPARE(Hce300Simulator::closeCount(), 1);
        const auto rows = db.records("select Empe_ID,Oper_Action from T_Log");
        // Exactly one T_Log row: the exit writes a single entry holding the operator id and the
        // fixed exit text.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(0).toString(), QStringLiteral("001"));
        QCOMPARE(rows[0].value(1).toString(), QStringLiteral("退出了系统"));
    }
};

// Creates the QApplication that the widget and style tests need, then runs every private slot in
// order.
QTEST_MAIN(ShellConfigTest)
#include "tst_shellconfig.moc"
