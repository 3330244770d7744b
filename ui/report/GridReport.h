#pragma once

#include <QList>
#include <QString>

class QAbstractItemModel;
class QWidget;
class Report;

// The grid report, the simplest use of the report layer: what a grid shows
// as a table with a heading and page numbers, every row of the model, opened
// in a print preview (through UiServices). Hidden columns are left out by
// passing their indexes; a wide grid prints on landscape paper.
namespace GridReport {

struct Options
{
    QString title;       // window title of the preview and the document's name
    QString pageHeader;  // the heading printed above the table
    QList<int> hiddenColumns;
};

Report build(const QAbstractItemModel &model, const Options &options);
void preview(QWidget *parent, const QAbstractItemModel &model, const Options &options);

} // namespace GridReport
