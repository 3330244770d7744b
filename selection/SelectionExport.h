#pragma once

#include <QString>
#include <QStringList>

class SelectionRecords;

// 导出 for the retoucher: the marked photos' originals into a folder per
// order (hard links where the folder is on the same disk as the photo root,
// copies elsewhere), each named with its marks ("入册+精修_IMG_0001.JPG"),
// and the list "选片清单.csv" (UTF-8 with a byte-order mark, so a
// spreadsheet opens it as such).
namespace SelectionExport {

struct Result
{
    int files = 0;
    int linked = 0; // of them hard-linked
    QString folder;
    QString csv;
    QStringList failed; // photos that could not be written, by name
};

Result run(const SelectionRecords &records, const QString &photoRoot, const QString &targetFolder);

} // namespace SelectionExport
