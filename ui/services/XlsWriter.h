#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// Writes a genuine Excel 97-2003 workbook (.xls): BIFF8 records in a "Workbook"
// stream of an OLE2 compound file, the format that every version of Excel and
// LibreOffice opens without asking. Numbers become number cells, everything
// else text cells (shared string table); the first row is bold. A worksheet
// holds at most 65,536 rows, so longer tables continue on further sheets,
// each starting with the header row again.
class XlsWriter
{
public:
    static constexpr int MaxRowsPerSheet = 65536;
    static constexpr int MaxColumns = 256;

    // header: column captions; rows: cell values in column order.
    static QByteArray workbook(const QStringList &header, const QList<QVariantList> &rows,
                               const QString &sheetName = QStringLiteral("Sheet1"));

    // The compound-file container around one stream named `streamName`.
    static QByteArray compoundFile(const QString &streamName, QByteArray stream);
};
