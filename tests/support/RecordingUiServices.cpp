/*
 * Records preview and print requests instead of showing dialogs. When pdfPath is set, it also
 * paints each report into that PDF so tests can read it back. The constructor installs the object
 * as the services in use and turns an unknown-command warning from WindowRegistry into a test
 * failure. The destructor in the header uninstalls it.
 */
#include "RecordingUiServices.h"

#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

void RecordingUiServices::printPreview(QWidget *, const QString &title, QTextDocument &document)
{
    previewTitles << title;
    previewTexts << document.toPlainText();
}

RecordingUiServices::RecordingUiServices()
{
    UiServices::install(this);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^WindowRegistry: unknown command")));
}

namespace {

void paintInto(const QString &pdfPath, const QString &title, const UiServices::PagePainter &paint)
{
    if (pdfPath.isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath);
    printer.setDocName(title);
    paint(&printer);
}

} // namespace

void RecordingUiServices::previewPages(QWidget *, const QString &title, const PagePainter &paint, const QString &plainText)
{
    previewTitles << title;
    previewTexts << plainText;
    paintInto(pdfPath, title, paint);
}

bool RecordingUiServices::printPages(QWidget *, const QString &title, const PagePainter &paint, const QString &plainText)
{
    // A cancelled print records nothing, paints nothing and returns false.
    if (cancelPrint)
        return false;
    printedTitles << title;
    previewTexts << plainText;
    paintInto(pdfPath, title, paint);
    return true;
}
