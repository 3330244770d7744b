/*
 * Flattens a Qt item model into a Table and writes it as an Excel workbook, tab-separated text,
 * HTML or XML. exportGrid asks UiServices for a file name and filter, turns the filter into a
 * Format, adds the extension, asks before replacing an existing file and then calls writeFile.
 * writeFile builds the Table with tableOf (header, every row depth first, then the optional totals
 * row), hands it to the writer for the format and saves the bytes through QSaveFile.
 */
#include "ExportGrid.h"

#include "UiServices.h"
#include "XlsWriter.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace {

// The model as plain values: header texts from the horizontal header and one value list per row,
// the one input all four writers read.
struct Table
{
    QStringList header;
    QList<QVariantList> rows;
};

// Every row of the model, depth first: a group row, then its children.
void collect(QAbstractItemModel &model, const QModelIndex &parent, int columns, QList<QVariantList> &rows)
{
    // A model whose statement failed may keep saying it can fetch more while
    // fetching nothing: stop when a fetch brings no rows.
    while (model.canFetchMore(parent)) {
        // The count before the fetch tells whether fetchMore brought anything, so the loop ends on
        // a model that fetches nothing.
        const int before = model.rowCount(parent);
        model.fetchMore(parent);
        if (model.rowCount(parent) == before)
            break;
    }
    const int n = model.rowCount(parent);
    for (int r = 0; r < n; ++r) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            const QModelIndex i = model.index(r, c, parent);
            // A cell that shows "3000.00" as text but answers 3000.0 under NumberRole is taken as
            // the double, so spreadsheets can sum it.
            const QVariant number = i.data(ExportGrid::NumberRole);
            row << (number.isValid() ? number : i.data(Qt::DisplayRole));
        }
        rows << row;
        // Children hang off column 0 of their row; recursing here puts them straight after their
        // parent, so a group and its members stay together.
        const QModelIndex first = model.index(r, 0, parent);
        if (model.hasChildren(first))
            collect(model, first, columns, rows);
    }
}

Table tableOf(QAbstractItemModel &model, const QVariantList &totals)
{
    Table t;
    // The top level's column count is used for every level, so child rows are read with the same
    // number of cells.
    const int columns = model.columnCount();
    for (int c = 0; c < columns; ++c)
        t.header << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    collect(model, {}, columns, t.rows);
    // The totals row is fitted to the columns: a longer list is cut by mid, a shorter one padded
    // with null values, e.g. 3 columns and totals {5} give {5, null, null}, and nulls are written
    // as empty cells.
    if (!totals.isEmpty()) {
        QVariantList row = totals.mid(0, columns);
        while (row.size() < columns)
            row << QVariant();
        t.rows << row;
    }
    return t;
}

// The one text form of a value that every writer uses; a null value gives empty text.
QString text(const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A value at exactly 00:00:00 is written as the date alone; any other time adds HH:mm:ss.
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Up to 15 significant digits without trailing zeros: 3000.0 gives "3000", 1234.5 gives
    // "1234.5".
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

QByteArray textFile(const Table &t)
{
    // Tabs and line breaks inside a cell become spaces, so a cell can never split its row or start
    // a new line in the tab-separated file.
    auto clean = [](QString s) { return s.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')); };
    QString out;
    QStringList cells;
    for (const QString &h : t.header)
        cells << clean(h);
    out += cells.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    for (const QVariantList &row : t.rows) {
        cells.clear();
        for (const QVariant &v : row)
            cells << clean(text(v));
        out += cells.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    // A UTF-8 byte order mark goes first so spreadsheet programs read the Chinese text as UTF-8;
    // lines end in CR LF.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

QByteArray htmlFile(const Table &t)
{
    // Header and cell texts are escaped with toHtmlEscaped, so a "<" or "&" in the data stays
    // text.
    QString out = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>数据文件</title></head><body>\n"
                                 "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<thead><tr>");
    for (const QString &h : t.header)
        out += QStringLiteral("<th>%1</th>").arg(h.toHtmlEscaped());
    out += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (const QVariantList &row : t.rows) {
        out += QStringLiteral("<tr>");
        for (const QVariant &v : row)
            out += QStringLiteral("<td>%1</td>").arg(text(v).toHtmlEscaped());
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</tbody></table>\n</body></html>\n");
    return out.toUtf8();
}

QByteArray xmlFile(const Table &t)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("table"));
    w.writeStartElement(QStringLiteral("columns"));
    for (const QString &h : t.header)
        w.writeTextElement(QStringLiteral("column"), h);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("rows"));
    for (const QVariantList &row : t.rows) {
        w.writeStartElement(QStringLiteral("row"));
        for (int c = 0; c < row.size(); ++c) {
            w.writeStartElement(QStringLiteral("cell"));
            // Each cell carries its column's header text; the column index is used only when a row
            // has more cells than there are header names.
            w.writeAttribute(QStringLiteral("column"), c < t.header.size() ? t.header.at(c) : QString::number(c));
            w.writeCharacters(text(row.at(c)));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray excelFile(const Table &t)
{
    // Dates and booleans go in as text the studio reads; numbers stay numbers.
    QList<QVariantList> rows;
    rows.reserve(t.rows.size());
    for (const QVariantList &row : t.rows) {
        QVariantList r;
        r.reserve(row.size());
        for (const QVariant &v : row) {
            // Integer and floating types pass through as numbers; everything else, dates and
            // booleans included, goes in as the text from text(), and a null stays an empty cell.
            switch (v.typeId()) {
            case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
            case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
                r << v;
                break;
            default:
                r << (v.isNull() ? QVariant() : QVariant(text(v)));
            }
        }
        rows << r;
    }
    return XlsWriter::workbook(t.header, rows);
}

} // namespace

QString ExportGrid::filterList()
{
    // formatOfFilter recognises these filters by their first words, so a changed label must be
    // matched there.
    return QStringLiteral("EXCEL文件 (*.xls);;TEXT文本文件 (*.txt);;HTML文件 (*.htm);;XML文件 (*.xml)");
}

ExportGrid::Format ExportGrid::formatOfFilter(const QString &selectedFilter)
{
    // Matched by prefix of the filter the dialog returned; any other filter, or none at all,
    // counts as Excel.
    if (selectedFilter.startsWith(QLatin1String("TEXT")))
        return Format::Text;
    if (selectedFilter.startsWith(QLatin1String("HTML")))
        return Format::Html;
    if (selectedFilter.startsWith(QLatin1String("XML")))
        return Format::Xml;
    return Format::Excel;
}

QString ExportGrid::withExtension(const QString &fileName, Format format)
{
    // Indexed by the Format value (Excel = 1 to Xml = 4), so index 0 is unused and the order must
    // follow the enum.
    static const char *const extensions[] = {"", "xls", "txt", "html", "xml"};
    // A suffix the user typed is kept even when it belongs to another format: "list.csv" saved as
    // Excel stays "list.csv".
    if (!QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    QString name = fileName;
    // A name ending in a dot gets no second dot: both "list" and "list." become "list.xls".
    if (!name.endsWith(QLatin1Char('.')))
        name += QLatin1Char('.');
    return name + QLatin1String(extensions[int(format)]);
}

bool ExportGrid::writeFile(QAbstractItemModel &model, const QString &fileName, Format format, const QVariantList &totals)
{
    // Any exception while building or writing ends in false, with no message.
    try {
        const Table t = tableOf(model, totals);
        QByteArray bytes;
        switch (format) {
        case Format::Excel: bytes = excelFile(t); break;
        case Format::Text: bytes = textFile(t); break;
        case Format::Html: bytes = htmlFile(t); break;
        case Format::Xml: bytes = xmlFile(t); break;
        }
        // QSaveFile writes beside the target and replaces it only on commit, so a failed write
        // leaves an existing file as it was.
        QSaveFile f(fileName);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        if (f.write(bytes) != bytes.size())
            return false;
        return f.commit();
    } catch (...) {
        return false;
    }
}

QString ExportGrid::replaceQuestion(const QString &fileName)
{
    return QStringLiteral("文件“%1”已经存在，要替换它吗？").arg(QDir::toNativeSeparators(fileName));
}

bool ExportGrid::mayWrite(QWidget *parent, const QString &fileName)
{
    if (!QFileInfo::exists(fileName))
        return true;
    // The last argument makes No the default answer, so pressing Enter keeps the existing file.
    return UiServices::instance().ask(parent, replaceQuestion(fileName), UiServices::Buttons::YesNo, false);
}

bool ExportGrid::exportGrid(QWidget *parent, QAbstractItemModel &model, const QVariantList &totals)
{
    QString selected;
    // `selected` receives the filter the user chose; an empty name means the dialog was cancelled.
    const QString name = UiServices::instance().saveFileName(parent, QString(), QStringLiteral("数据文件"), filterList(), &selected);
    if (name.isEmpty())
        return false;
    const Format format = formatOfFilter(selected);
    // Asked here, once the extension is on the name: the dialog only saw
    // the name as typed.
    const QString file = withExtension(name, format);
    if (!mayWrite(parent, file))
        return false;
    return writeFile(model, file, format, totals);
}
