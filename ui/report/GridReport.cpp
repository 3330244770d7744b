/*
 * Builds a plain table report from a model, with the page header as its title and a centred
 * page-number footer, then previews it.
 */
#include "GridReport.h"

#include "Report.h"

#include <QAbstractItemModel>

Report GridReport::build(const QAbstractItemModel &model, const Options &options)
{
    ReportTemplate layout;
    layout.title = options.pageHeader;
    layout.pageFooterLines << QStringLiteral("第 {page} 页 / 共 {pages} 页");
    ReportData data = ReportData::fromModel(model, options.hiddenColumns);
    // More than 7 shown columns turns the page to landscape, and more than 12 also shrinks the
    // font to 8 points; 10 columns gives landscape at the template's default size.
    if (data.columnNames.size() > 7)
        layout.orientation = QPageLayout::Landscape;
    if (data.columnNames.size() > 12)
        layout.fontPoints = 8;
    return Report(layout, std::move(data));
}

void GridReport::preview(QWidget *parent, const QAbstractItemModel &model, const Options &options)
{
    build(model, options).preview(parent, options.title);
}
