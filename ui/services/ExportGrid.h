#pragma once

#include <QString>

class QAbstractItemModel;
class QWidget;

// ExportGrid: writes every row of a grid (its model; tree models with their
// groups expanded) to a file the user names in a save dialog proposing
// "数据文件": 1 an Excel workbook (.xls), 2 a text file (.txt, tab-separated),
// 3 an HTML table (.html), 4 an XML file (.xml). The extension is added when
// missing. Returns true when a file was written; cancel or any error returns
// false without a message. Hidden columns of the grid are the caller's
// business: the model's columns are written as they are.
namespace ExportGrid {

enum class Format { Excel = 1, Text = 2, Html = 3, Xml = 4 };

QString filterList(); // "EXCEL文件 (*.xls);;TEXT文本文件 (*.txt);;HTML文件 (*.htm);;XML文件 (*.xml)"
// The format of a filter as the save dialog returned it; Excel when unknown.
Format formatOfFilter(const QString &selectedFilter);
// The file name with the format's extension added when it has none of its own.
QString withExtension(const QString &fileName, Format format);

// Writes the file without asking; false on any error.
bool writeFile(QAbstractItemModel &model, const QString &fileName, Format format);

bool exportGrid(QWidget *parent, QAbstractItemModel &model);

} // namespace ExportGrid

// The main-window service other windows call.
inline bool ExportGridToFile(QWidget *parent, QAbstractItemModel &model) { return ExportGrid::exportGrid(parent, model); }
