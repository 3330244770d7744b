#include "Application.h"

#include "DbError.h"
#include "EnterKey.h"
#include "UiServices.h"

#include <QDir>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QTranslator>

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

int &Application::chineseEnvironment(int &argc)
{
    qputenv("LC_ALL", "zh_CN.UTF-8");
    qputenv("LANGUAGE", "zh_CN");
    return argc;
}

Application::Application(int &argc, char **argv)
    : QApplication(chineseEnvironment(argc), argv)
{
    setStyle(new ShellStyle);
    speakChinese(this);
    EnterKey::install();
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
