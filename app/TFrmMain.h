#pragma once

#include "MainCommands.h"

#include <QHash>
#include <QDialog>
#include <QMainWindow>

class LinkLabel;
struct LinkLook;
class QAction;
class QLabel;
class QGridLayout;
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
    // What hovering a command says: its hint, or why it is disabled.
    QString commandTip(const QString &key) const;
    static QString unavailableText(const QString &caption);
    // The place in the tips strip where hints show while the mouse is over an item.
    QLabel *hintLabel() const { return m_hintLabel; }

    bool isWorkspaceShown() const;
    bool isBasicPanelShown() const { return !isWorkspaceShown(); }
    QWidget *workspace() const { return m_workspace; }
    QLabel *logo() const { return m_logo; }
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
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildBanner();
    QWidget *buildNavigation();
    QWidget *buildBasicPanel();
    QWidget *buildTips();
    LinkLabel *linkFor(const QString &key, const QString &caption, const LinkLook &look);
    bool guardPasses() const;
    void updateAvailability();
    void showHint(const QString &key);
    void clearHint();
    void ensureWorkspace();
    bool runLogin();

    bool m_runStartupOnShow;
    bool m_startupDone = false;
    bool m_terminating = false;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QString> m_hints;
    QLabel *m_hintLabel = nullptr;
    QList<QLabel *> m_panels;
    QStackedWidget *m_right = nullptr;
    QWidget *m_basicPanel = nullptr;
    QWidget *m_workspacePage = nullptr;
    QGridLayout *m_workspaceLayout = nullptr;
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
