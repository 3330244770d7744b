#include "GridReport.h"

#include "UiServices.h"

#include <QAbstractItemModel>
#include <QTextDocument>

void GridReport::build(QTextDocument &document, const QAbstractItemModel &model, const Options &options)
{
    // A model that fetches lazily is read whole: the report prints every row.
    auto &m = const_cast<QAbstractItemModel &>(model);
    // A model whose statement failed may keep saying it can fetch more while
    // fetching nothing: stop when a fetch brings no rows.
    while (m.canFetchMore({})) {
        const int before = m.rowCount();
        m.fetchMore({});
        if (m.rowCount() == before)
            break;
    }

    QString html;
    html += QStringLiteral("<html><body>");
    if (!options.pageHeader.isEmpty())
        html += QStringLiteral("<h2 align=\"center\">%1</h2>").arg(options.pageHeader.toHtmlEscaped());
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>");
    for (int c = 0; c < model.columnCount(); ++c)
        if (!options.hiddenColumns.contains(c))
            html += QStringLiteral("<th>%1</th>").arg(model.headerData(c, Qt::Horizontal).toString().toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (int r = 0; r < model.rowCount(); ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < model.columnCount(); ++c)
            if (!options.hiddenColumns.contains(c))
                html += QStringLiteral("<td>%1</td>").arg(model.index(r, c).data(Qt::DisplayRole).toString().toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></body></html>");
    document.setHtml(html);
    document.setMetaInformation(QTextDocument::DocumentTitle, options.title);
}

void GridReport::preview(QWidget *parent, const QAbstractItemModel &model, const Options &options)
{
    QTextDocument document;
    build(document, model, options);
    UiServices::instance().printPreview(parent, options.title, document);
}
