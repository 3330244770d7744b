#pragma once

#include "MainCommands.h"

#include <QHash>
#include <QDialog>
#include <QMainWindow>

class LinkLabel;
struct LinkLook;
class QAction;
class QLabel;
class QStackedWidget;
class QTimer;
class QToolBox;

// The main window: banner, navigation bar of four groups, the basic-data panel
// or the customer workspace on the right, the status bar with the clock. It
// runs every command of MainCommands (log entry and guard as the table says)
// and the start-up and exit steps around the login.
class TFrmMain : public QMainWindow
{
    Q_OBJECT
public:
    // runStartupOnShow: when first shown, open the card device, read the
    // lookup lists and run the login (the program); tests leave it off.
    explicit TFrmMain(bool runStartupOnShow = false, QWidget *parent = nullptr);
    ~TFrmMain() override;

    // Runs a command by its key (see MainCommands). Disabled commands do nothing.
    void runCommand(const QString &key);
    QAction *commandAction(const QString &key) const { return m_actions.value(key); }
    // Part of the customer workspace may change an item's hint at run time.
    void setCommandHint(const QString &key, const QString &hint);

    bool isWorkspaceShown() const;
    bool isBasicPanelShown() const { return !isWorkspaceShown(); }
    QWidget *workspace() const { return m_workspace; }
    QWidget *reminderPanelHost() const { return m_reminderHost; }

    QLabel *statusPanel(int i) const { return m_panels.value(i); }
    void updateClock();

    // The start-up steps after the first show; false when the login was
    // cancelled (the program then ends).
    bool runStartup();
    // The start-up timer (2000 ms, once per arming).
    QTimer *startupTimer() const { return m_startupTimer; }

signals:
    // The login was cancelled: the program ends without the exit steps.
    void loginCancelled();

public slots:
    void showWorkspace();
    void showBasicPanel();
    void showAbout();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildBanner();
    QWidget *buildNavigation();
    QWidget *buildBasicPanel();
    QWidget *buildTips();
    LinkLabel *linkFor(const QString &key, const QString &caption, const LinkLook &look);
    bool guardPasses() const;
    void ensureWorkspace();
    bool runLogin();

    bool m_runStartupOnShow;
    bool m_startupDone = false;
    bool m_terminating = false;
    QHash<QString, QAction *> m_actions;
    QList<QLabel *> m_panels;
    QStackedWidget *m_right = nullptr;
    QWidget *m_basicPanel = nullptr;
    QWidget *m_workspacePage = nullptr;
    QStackedWidget *m_workspaceStack = nullptr;
    QLabel *m_logo = nullptr;
    QWidget *m_workspace = nullptr;
    QWidget *m_reminderHost = nullptr;
    QTimer *m_clock = nullptr;
    QTimer *m_startupTimer = nullptr;
};

// The About dialog.
class TFrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget *parent = nullptr);
    static QStringList telephoneNumbers();
    static QString webAddress();
};
