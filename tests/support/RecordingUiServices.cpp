#include "RecordingUiServices.h"

#include <QTextDocument>

void RecordingUiServices::printPreview(QWidget *, const QString &title, QTextDocument &document)
{
    previewTitles << title;
    previewTexts << document.toPlainText();
}
