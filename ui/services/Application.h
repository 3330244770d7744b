#pragma once

#include <QApplication>

class DbError;

// The program's application object. It speaks Chinese whatever the
// machine's language (Qt's own dialogs and buttons, the calendars' month and
// day names) and is the last line against a database failure that a window
// did not catch: the standard error box shows it and only the action that
// failed stops; the program goes on.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Loads Qt's Chinese translations (qtbase_zh_CN, from the system's Qt
    // translations folder or a "translations" folder beside the program) and
    // makes Chinese the default locale. False when no translation was found.
    static bool speakChinese(QCoreApplication *app);
    // The error box of a failure caught by the event loop, over the window the user works in.
    static void reportUncaught(const DbError &e);

    // The C library's locale: the machine's own, in a UTF-8 character set.
    // Where the machine names a locale that is not installed, or none (a
    // Debian machine with C.UTF-8 only), an installed UTF-8 locale is taken
    // for the characters: in "C" the X11 title of every window would be
    // written as Latin-1 and input methods would compose no Chinese.
    static void useUtf8Characters();

private:
    // Before Qt reads the machine's locale: dates and numbers that Qt
    // formats from the system locale (the file dialog's list) are Chinese
    // too. The environment is the machine's again once the object is made.
    static int &chineseEnvironment(int &argc);
};
