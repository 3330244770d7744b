#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class QTextDocument;
class QPrinter;
class DbError;

// The one seam between the program's logic and modal things on the screen:
// message boxes, file dialogs and print previews. Windows and their models
// call UiServices::instance(); the program installs the real implementation
// (screen boxes), tests install RecordingUiServices, which records the exact
// text and caption and answers from a script, so nothing ever blocks.
class UiServices
{
public:
    enum class Answer { Yes, No, Cancel };
    // The buttons of a two-way question: 是/否 or 确定/取消.
    enum class Buttons { YesNo, OkCancel };

    virtual ~UiServices() = default;

    // Captions as the studio's staff know them.
    static QString captionInfo() { return QStringLiteral("提示"); }
    static QString captionQuestion() { return QStringLiteral("询问"); }
    static QString captionWarning() { return QStringLiteral("警告"); }
    static QString captionError() { return QStringLiteral("错误"); }

    virtual void information(QWidget *parent, const QString &text, const QString &caption = captionInfo()) = 0;
    virtual void warning(QWidget *parent, const QString &text, const QString &caption = captionWarning()) = 0;
    virtual void error(QWidget *parent, const QString &text, const QString &caption = captionError()) = 0;
    // A two-way question; true for 是 or 确定. `defaultYes` picks the button
    // that Enter presses (deletions default to 否, so a stray Enter keeps the row).
    virtual bool ask(QWidget *parent, const QString &text, Buttons buttons, bool defaultYes,
                     const QString &caption = captionQuestion()) = 0;
    // Yes/No question before something that deletes, discards or takes
    // money: 否 is the default, so a reflex Enter keeps everything; true for 是.
    bool question(QWidget *parent, const QString &text, const QString &caption = captionQuestion())
    {
        return ask(parent, text, Buttons::YesNo, false, caption);
    }
    // Yes/No question whose 是 destroys nothing (go on with a save, add a
    // condition): 是 is the default; true for Yes.
    bool confirm(QWidget *parent, const QString &text, const QString &caption = captionQuestion())
    {
        return ask(parent, text, Buttons::YesNo, true, caption);
    }
    virtual Answer questionYesNoCancel(QWidget *parent, const QString &text, const QString &caption = captionQuestion()) = 0;

    // A short note that something was done (an order saved, money taken, SMS
    // queued): a few seconds in the main window's status bar, nothing to
    // dismiss. Without a main window (a tool, a test) it goes nowhere.
    virtual void notice(QWidget *parent, const QString &text);
    // Before a window with typed, unsaved entries closes: 是 closes and drops
    // them; 否, the default, keeps the window open for editing.
    bool confirmDiscard(QWidget *parent)
    {
        return ask(parent, QStringLiteral("录入的内容还没有保存，确实要关闭窗口吗？"), Buttons::YesNo, false);
    }

    // Empty when the user cancels. `selectedFilter` receives the chosen filter.
    // A file that is already there is the caller's to ask about.
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                 QString *selectedFilter = nullptr) = 0;
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) = 0;

    // Shows a print preview of a laid-out document, from which staff print.
    virtual void printPreview(QWidget *parent, const QString &title, QTextDocument &document) = 0;

    // Pages painted by the report layer: `paint` draws every page on the
    // printer it is given; `plainText` is the report's text in print order.
    using PagePainter = std::function<void(QPrinter *printer)>;
    // The print preview, from which staff print or save a PDF.
    virtual void previewPages(QWidget *parent, const QString &title, const PagePainter &paint, const QString &plainText) = 0;
    // The print dialog, then the printer; false when staff cancel.
    virtual bool printPages(QWidget *parent, const QString &title, const PagePainter &paint, const QString &plainText) = 0;

    // A database failure that the action does not handle itself: the action
    // stops and staff see, in Chinese, what went wrong and what they can do,
    // with the database's own words underneath.
    void databaseError(QWidget *parent, const DbError &e);
    // The text of that box.
    static QString databaseErrorText(const QString &engineText);

    static UiServices &instance();
    // Replaces the implementation; the caller keeps ownership. nullptr restores the screen one.
    static void install(UiServices *services);
};

// Boxes and dialogs on the screen.
class ScreenUiServices final : public UiServices
{
public:
    void information(QWidget *parent, const QString &text, const QString &caption) override;
    void warning(QWidget *parent, const QString &text, const QString &caption) override;
    void error(QWidget *parent, const QString &text, const QString &caption) override;
    bool ask(QWidget *parent, const QString &text, Buttons buttons, bool defaultYes, const QString &caption) override;
    Answer questionYesNoCancel(QWidget *parent, const QString &text, const QString &caption) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                         QString *selectedFilter) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    void printPreview(QWidget *parent, const QString &title, QTextDocument &document) override;
    void previewPages(QWidget *parent, const QString &title, const PagePainter &paint, const QString &plainText) override;
    bool printPages(QWidget *parent, const QString &title, const PagePainter &paint, const QString &plainText) override;
};
