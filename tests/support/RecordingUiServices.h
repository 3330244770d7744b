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
    };

    RecordingUiServices() { UiServices::install(this); }
    ~RecordingUiServices() override { UiServices::install(nullptr); }

    QList<Message> messages;
    QQueue<Answer> answers;        // next answers to questions; Yes when empty
    QQueue<QString> fileNames;     // next file-dialog results; "" (cancel) when empty
    QQueue<QString> selectedFilters;
    QStringList previewTitles;
    QStringList previewTexts;      // plain text of each previewed document

    Message last() const { return messages.isEmpty() ? Message{} : messages.last(); }
    QString lastText() const { return last().text; }
    void clear() { messages.clear(); previewTitles.clear(); previewTexts.clear(); }

    void information(QWidget *, const QString &text, const QString &caption) override { messages << Message{"information", caption, text}; }
    void warning(QWidget *, const QString &text, const QString &caption) override { messages << Message{"warning", caption, text}; }
    void error(QWidget *, const QString &text, const QString &caption) override { messages << Message{"error", caption, text}; }
    bool question(QWidget *, const QString &text, const QString &caption) override
    {
        messages << Message{"question", caption, text};
        return nextAnswer() == Answer::Yes;
    }
    Answer questionYesNoCancel(QWidget *, const QString &text, const QString &caption) override
    {
        messages << Message{"question", caption, text};
        return nextAnswer();
    }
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

private:
    Answer nextAnswer() { return answers.isEmpty() ? Answer::Yes : answers.dequeue(); }
};
