#pragma once

#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class QAbstractItemModel;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

// The report layer: receipts, order sheets, analyses and grid printouts are
// laid out by one painter from a template and the data, shown in a print
// preview, printed or saved as PDF through UiServices.
//
// A template is a small text file (UTF-8) in the folder "report" beside the
// program, which the studio may edit (ReportTemplate::load("sy_ls.txt")).
// Lines starting with "#" or ";" are comments; "key = value" lines sit under
// a [section]. Values may hold {placeholders}, filled when the report is laid
// out:
//   {name}        a named field of the report (ReportData::fields), or in a
//                 group header a field of the group's first row
//   {sum:field}   the total of a column's field over the report (in a group
//                 header or footer: over the group)
//   {count}       the number of rows (of the group, inside a group)
//   {page} {pages}  page number and page count (page footer and title)
// A placeholder without a value prints nothing.
//
// Comments stand on lines of their own (a value may hold ";" or "#").
//
//   [page]
//   # A4, A5, B5, Letter, or "width x height" in mm (80x150)
//   size = A4
//   # portrait or landscape
//   orientation = portrait
//   # mm; one value or "top right bottom left"
//   margins = 12
//   # point size of the body text
//   font = 10
//
//   # printed on the first page, above the table: the heading, centred and
//   # larger, then lines; "|" spreads the parts of a line evenly across it
//   [title]
//   text = {公司名称}收款收据
//   line = 卡号：{卡号} | 日期：{日期}
//   line = 客户：{客户姓名}
//
//   # the table; without this section the data's own columns print.
//   # caption | field | relative width | left, center or right | sum or count,
//   # (when no column has a caption, no caption row prints)
//   # and optionally "decimals=2" to print a number with that many decimals
//   [columns]
//   column = 项目 | 收费项目 | 3 | left
//   column = 金额 | 金额 | 1 | right | sum
//   # a field holding a picture prints it in its cell, "picture=18" mm high
//   column = 照片 | 照片 | 1 | center | picture=18
//
//   # optional: rows are grouped by a field, in the order they come; the
//   # footer is the caption of the subtotal row under each group
//   [group]
//   by = 类别
//   header = 类别：{类别}
//   footer = 小计
//
//   # after the table, on the last page; "total" is the caption of the
//   # totals row (no totals row without it)
//   [footer]
//   total = 合计
//   line = 收款人：{收款人} | 实收：{sum:金额}
//
//   # at the foot of every page
//   [pagefooter]
//   line = 第 {page} 页 / 共 {pages} 页
struct ReportColumn
{
    enum class Total { None, Sum, Count };
    QString caption;
    QString field;
    double width = 1;  // relative to the other columns
    Qt::Alignment align = Qt::AlignLeft;
    Total total = Total::None;
    int decimals = -1; // -1: the shortest form of the number
    double pictureMm = 0; // > 0: the field's picture (a QImage), this many mm high
};

struct ReportTemplate
{
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm = QMarginsF(12, 12, 12, 12);
    double fontPoints = 10;

    QString title;
    QStringList titleLines;
    QList<ReportColumn> columns;
    QString groupBy;
    QString groupHeader;
    QString groupFooter;
    QString totalCaption;
    QStringList footerLines;
    QStringList pageFooterLines;

    // Reads a template's text; on a fault returns false and says which line in *error.
    bool parse(const QString &text, QString *error = nullptr);
    // The folder of the studio's templates: "report" beside the program.
    static QString folder();
    // Reads a template file from that folder (or a path); false with *error in Chinese when
    // it is missing or faulty.
    bool load(const QString &fileName, QString *error = nullptr);
    // Reads the studio's template; when the folder has none yet, writes
    // `defaultText` there first (so the studio finds it to edit) and reads that.
    bool loadOrCreate(const QString &fileName, const QString &defaultText, QString *error = nullptr);
};

// What a report prints: named fields and rows of named values.
struct ReportData
{
    QVariantMap fields;
    QList<QVariantMap> rows;
    // Column names in order, for a report without a [columns] section.
    QStringList columnNames;

    // Every row of a model (a lazily fetching model is read whole), named by
    // the header captions; `hidden` column indexes are left out.
    static ReportData fromModel(const QAbstractItemModel &model, const QList<int> &hidden = {});
};

class Report
{
public:
    Report(ReportTemplate layout, ReportData data);

    const ReportTemplate &layout() const { return m_layout; }
    // Paints every page on a printer (PDF, paper, or the preview's pages).
    void paint(QPrinter *printer) const;
    // The number of pages on that printer's paper.
    int pageCount(QPrinter *printer) const;
    // The lines of the report as text, in print order (what a test or a log reads).
    QString plainText() const;

    // Writes the report as a PDF file; false when the file cannot be written.
    bool savePdf(const QString &path) const;
    // Print preview through UiServices, from which staff print or save a PDF.
    void preview(QWidget *parent, const QString &title) const;
    // The print dialog through UiServices, then the printer.
    bool print(QWidget *parent, const QString &title) const;

    // A value as the report prints it (numbers in their shortest form, dates yyyy-MM-dd).
    static QString format(const QVariant &value, int decimals = -1);

    struct Line
    {
        enum Kind { Heading, Text, Header, Row, GroupHeader, GroupFooter, Total, PageFooter } kind;
        QStringList cells;
        QList<QImage> pictures; // a row's pictures by column (null where none)
    };
    // The report's lines in print order, placeholders filled (but {page} and {pages}).
    QList<Line> lines() const;

private:
    void preparePrinter(QPrinter *printer) const;
    int layOut(QPrinter *printer, QPainter *painter, int pages) const;
    QString fill(const QString &text, const QList<QVariantMap> &rows, const QVariantMap &row) const;
    QList<ReportColumn> columns() const;

    ReportTemplate m_layout;
    ReportData m_data;
};
