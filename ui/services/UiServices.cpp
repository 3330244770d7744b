#include "UiServices.h"

#include "DbError.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

namespace {

UiServices *&current()
{
    static UiServices *services = nullptr;
    return services;
}

} // namespace

UiServices &UiServices::instance()
{
    if (!current()) {
        static ScreenUiServices screen;
        return screen;
    }
    return *current();
}

void UiServices::install(UiServices *services)
{
    current() = services;
}

void UiServices::databaseError(QWidget *parent, const DbError &e)
{
    // A row another desk changed, or a rule's refusal, is no fault of the
    // program: it is told in the studio's words.
    if (dynamic_cast<const RowConflict *>(&e))
        information(parent, e.message(), captionInfo());
    else if (const auto *refusal = dynamic_cast<const Refusal *>(&e))
        error(parent, e.message(), refusal->caption());
    else
        error(parent, e.message());
}

void ScreenUiServices::information(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox::information(parent, caption, text);
}

void ScreenUiServices::warning(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox::warning(parent, caption, text);
}

void ScreenUiServices::error(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox::critical(parent, caption, text);
}

bool ScreenUiServices::question(QWidget *parent, const QString &text, const QString &caption)
{
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

UiServices::Answer ScreenUiServices::questionYesNoCancel(QWidget *parent, const QString &text, const QString &caption)
{
    switch (QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

QString ScreenUiServices::saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                       QString *selectedFilter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter);
}

QString ScreenUiServices::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

void ScreenUiServices::printPreview(QWidget *parent, const QString &title, QTextDocument &document)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&document](QPrinter *p) { document.print(p); });
    dialog.exec();
}
