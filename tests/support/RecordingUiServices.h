#pragma once

#include "UiServices.h"

#include <QList>
#include <QQueue>
#include <QString>

// UiServices for tests: records every box, answers questions and file
// dialogs from queues set up by the test, never blocks.
class RecordingUiServices final : public UiServices
{
public:
    struct Message
    {
        QString kind;    // "information", "warning", "error", "question"
        QString caption;
        QString text;
        QString buttons;       // questions: "YesNo" or "OkCancel"
        bool defaultYes = true; // questions: Enter answers 是/确定
    };

    // Installs itself; a command name unknown to WindowRegistry used while it
    // is installed fails the running test.
    RecordingUiServices();
    ~RecordingUiServices() override { UiServices::install(nullptr); }

    QList<Message> messages;
    QQueue<Answer> answers;        // next answers to questions; Yes when empty
    QQueue<QString> fileNames;     // next file-dialog results; "" (cancel) when empty
    QQueue<QString> selectedFilters;
    QStringList notices;           // status-bar notes, in order
    QStringList previewTitles;
    QStringList previewTexts;      // plain text of each previewed document or report
    QStringList printedTitles;     // reports sent to the printer
    QString pdfPath;               // when set, previewed and printed reports are painted into this PDF
    bool cancelPrint = false;      // the print dialog is cancelled

    Message last() const { return messages.isEmpty() ? Message{} : messages.last(); }
    QString lastText() const { return last().text; }
    void clear() { messages.clear(); notices.clear(); previewTitles.clear(); previewTexts.clear(); }

    void information(QWidget *, const QString &text, const QString &caption) override { messages << Message{"information", caption, text}; }
    void warning(QWidget *, const QString &text, const QString &caption) override { messages << Message{"warning", caption, text}; }
    void error(QWidget *, const QString &text, const QString &caption) override { messages << Message{"error", caption, text}; }
    bool ask(QWidget *, const QString &text, Buttons buttons, bool defaultYes, const QString &caption) override
    {
        messages << Message{"question", caption, text, buttons == Buttons::OkCancel ? "OkCancel" : "YesNo", defaultYes};
        return nextAnswer() == Answer::Yes;
    }
    Answer questionYesNoCancel(QWidget *, const QString &text, const QString &caption) override
    {
        messages << Message{"question", caption, text, "YesNoCancel"};
        return nextAnswer();
    }
    void notice(QWidget *, const QString &text) override { notices << text; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &, QString *selectedFilter) override
    {
        if (selectedFilter && !selectedFilters.isEmpty())
            *selectedFilter = selectedFilters.dequeue();
        return fileNames.isEmpty() ? QString() : fileNames.dequeue();
    }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return fileNames.isEmpty() ? QString() : fileNames.dequeue();
    }
    void printPreview(QWidget *, const QString &title, QTextDocument &document) override;
    void previewPages(QWidget *, const QString &title, const PagePainter &paint, const QString &plainText) override;
    bool printPages(QWidget *, const QString &title, const PagePainter &paint, const QString &plainText) override;

private:
    Answer nextAnswer() { return answers.isEmpty() ? Answer::Yes : answers.dequeue(); }
};
