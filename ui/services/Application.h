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
};
