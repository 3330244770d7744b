#pragma once

#include <QList>
#include <QString>

class QAbstractItemModel;
class QTextDocument;
class QWidget;

// The grid report: a printable table of what a grid shows, with a title and a
// page header, opened in a print preview (through UiServices). Hidden columns
// are left out by passing their indexes.
namespace GridReport {

struct Options
{
    QString title;       // window title of the preview and the document's name
    QString pageHeader;  // the heading printed above the table
    QList<int> hiddenColumns;
};

// Lays the model out as a document: heading, then every row of the model.
void build(QTextDocument &document, const QAbstractItemModel &model, const Options &options);
void preview(QWidget *parent, const QAbstractItemModel &model, const Options &options);

} // namespace GridReport
