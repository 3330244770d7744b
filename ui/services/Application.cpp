#include "Application.h"

#include "DbError.h"
#include "UiServices.h"

#include <QDir>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QTranslator>

#include <clocale>
#include <langinfo.h>

namespace {

// Password boxes show "*" for each character, as staff have always seen them.
class ShellStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *data) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

namespace {

// The few texts of Qt's file dialog that Qt's own Chinese translation lacks.
class MissingQtTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 && qstrcmp(context, "QFileSystemModel") != 0)
            return {};
        static const QHash<QByteArray, QString> texts = {
            {"Folder", QStringLiteral("文件夹")}, {"File", QStringLiteral("文件")},   {"Drive", QStringLiteral("驱动器")},
            {"%1 File", QStringLiteral("%1 文件")}, {"Unknown", QStringLiteral("未知")}, {"Alias", QStringLiteral("快捷方式")},
            {"Shortcut", QStringLiteral("快捷方式")}};
        return texts.value(QByteArray(sourceText));
    }
};

} // namespace

namespace {

bool utf8Characters()
{
    const char *set = nl_langinfo(CODESET);
    return set && (qstricmp(set, "UTF-8") == 0 || qstricmp(set, "utf8") == 0);
}

// One variable of the environment, as the machine set it.
struct MachineSetting
{
    const char *name;
    bool set = false;
    QByteArray value;

    void remember()
    {
        set = qEnvironmentVariableIsSet(name);
        value = qgetenv(name);
    }
    void restore() const
    {
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
};

MachineSetting machineLcAll{"LC_ALL"};
MachineSetting machineLanguage{"LANGUAGE"};

} // namespace

void Application::useUtf8Characters()
{
    setlocale(LC_ALL, "");
    if (utf8Characters())
        return;
    // The machine's setting names no installed UTF-8 locale (or none at all):
    // its language with UTF-8, else one the machine has, for the characters.
    QByteArray own = setlocale(LC_CTYPE, nullptr);
    for (const char end : {'.', '@'})
        if (const qsizetype at = own.indexOf(end); at >= 0)
            own.truncate(at);
    QList<QByteArray> candidates;
    if (!own.isEmpty() && own != "C" && own != "POSIX")
        candidates << own + ".UTF-8";
    candidates << "C.UTF-8" << "C.utf8" << "en_US.UTF-8" << "zh_CN.UTF-8";
    for (const QByteArray &name : std::as_const(candidates))
        if (setlocale(LC_CTYPE, name.constData()) && utf8Characters())
            return;
}

int &Application::chineseEnvironment(int &argc)
{
    useUtf8Characters();
    // Qt takes the system locale (dates and numbers it formats from it, the
    // file dialog's list) from the environment, once: it reads Chinese there
    // while the application object is made. The C library keeps the locale
    // chosen above (a locale named but not installed changes nothing), and
    // the machine's own values are put back right after, so that no child
    // process inherits a setting the machine does not have.
    machineLcAll.remember();
    machineLanguage.remember();
    qputenv("LC_ALL", "zh_CN.UTF-8");
    qputenv("LANGUAGE", "zh_CN");
    return argc;
}

Application::Application(int &argc, char **argv)
    : QApplication(chineseEnvironment(argc), argv)
{
    // The system locale is read now, while the environment says Chinese.
    (void)QLocale::system().dateTimeFormat(QLocale::ShortFormat);
    machineLcAll.restore();
    machineLanguage.restore();
    if (!utf8Characters())
        useUtf8Characters();
    setStyle(new ShellStyle);
    speakChinese(this);
}

bool Application::speakChinese(QCoreApplication *app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    bool loaded = false;
    const QStringList folders = {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString &folder : folders) {
        auto *translator = new QTranslator(app);
        if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            loaded = true;
            break;
        }
        delete translator;
    }
    QCoreApplication::installTranslator(new MissingQtTexts(app));
    return loaded;
}

void Application::reportUncaught(const DbError &e)
{
    QWidget *over = QApplication::activeModalWidget();
    if (!over)
        over = QApplication::activeWindow();
    UiServices::instance().databaseError(over, e);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const DbError &e) {
        reportUncaught(e);
        return true;
    }
}
