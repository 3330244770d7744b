#pragma once

#include <QString>
#include <QVariant>
#include <qnamespace.h>

class QAbstractItemModel;
class QWidget;

// ExportGrid: writes every row of a grid (its model; tree models with their
// groups expanded) to a file the user names in a save dialog proposing
// "数据文件": 1 an Excel workbook (.xls), 2 a text file (.txt, tab-separated),
// 3 an HTML table (.html), 4 an XML file (.xml). The extension is added when
// missing. Returns true when a file was written; cancel or any error returns
// false without a message. Hidden columns of the grid are the caller's
// business: the model's columns are written as they are.
//
// Figures go out as numbers, so a spreadsheet sums them: a cell whose model
// answers NumberRole is written as that number (a grid that shows "3000.00"
// as text), otherwise the display value as it is (numbers stay numbers).
// A totals line the grid shows outside its model (a footer under the list)
// is handed over as `totals` and written as the last row. A file that is
// already there is replaced only when the user says so (否 is the default).
namespace ExportGrid {

enum class Format { Excel = 1, Text = 2, Html = 3, Xml = 4 };

// The role a model answers with a cell's value as a number (a double), when
// the cell shows a figure; no value otherwise.
constexpr int NumberRole = Qt::UserRole + 0x4e52;

QString filterList(); // "EXCEL文件 (*.xls);;TEXT文本文件 (*.txt);;HTML文件 (*.htm);;XML文件 (*.xml)"
// The format of a filter as the save dialog returned it; Excel when unknown.
Format formatOfFilter(const QString &selectedFilter);
// The file name with the format's extension added when it has none of its own.
QString withExtension(const QString &fileName, Format format);

// Writes the file without asking; false on any error.
bool writeFile(QAbstractItemModel &model, const QString &fileName, Format format, const QVariantList &totals = {});

// True when `fileName` may be written: it is not there yet, or the user
// agreed to replace it (the question defaults to 否).
bool mayWrite(QWidget *parent, const QString &fileName);
QString replaceQuestion(const QString &fileName); // "文件“...”已经存在，要替换它吗？"

bool exportGrid(QWidget *parent, QAbstractItemModel &model, const QVariantList &totals = {});

} // namespace ExportGrid

// The main-window service other windows call.
inline bool ExportGridToFile(QWidget *parent, QAbstractItemModel &model, const QVariantList &totals = {})
{
    return ExportGrid::exportGrid(parent, model, totals);
}
