/*
 * Answers the program's UiServices calls with no one at the screen, so work that would stop for
 * the user goes on by itself. Information, warnings and errors go to standard output with a
 * prefix. Every question gets the yes answer. File dialogs give an empty name. Previews do
 * nothing, and printing returns false.
 */
#pragma once

#include "UiServices.h"

#include <cstdio>

// UiServices for benchmarks: messages are printed, questions answered 是,
// dialogs cancelled, nothing is shown or printed.
class SilentUi final : public UiServices
{
public:
    void information(QWidget *, const QString &text, const QString &) override { std::printf("  message: %s\n", qPrintable(text)); }
    void warning(QWidget *, const QString &text, const QString &) override { std::printf("  warning: %s\n", qPrintable(text)); }
    void error(QWidget *, const QString &text, const QString &) override { std::printf("  error: %s\n", qPrintable(text)); }
    bool ask(QWidget *, const QString &, Buttons, bool, const QString &) override { return true; }
    Answer questionYesNoCancel(QWidget *, const QString &, const QString &) override { return Answer::Yes; }
    // An empty name is what the callers receive when a file dialog is cancelled.
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &, QString *) override { return {}; }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    void printPreview(QWidget *, const QString &, QTextDocument &) override {}
    void previewPages(QWidget *, const QString &, const PagePainter &, const QString &) override {}
    bool printPages(QWidget *, const QString &, const PagePainter &, const QString &) override { return false; }
};
