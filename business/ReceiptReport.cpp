/*
 * Turns a receipt's Data into an HTML table in a QTextDocument and shows it in the print preview.
 * The HTML has a header with customer, order and 套系, one row per line, and a footer with the
 * operator, the total and the session's company name. print and design both go through preview.
 * preview builds a local document and hands it to UiServices::printPreview. Every free-text field
 * is HTML-escaped before it goes into the markup.
 */
#include "ReceiptReport.h"

#include "DateText.h"
#include "Session.h"
#include "UiServices.h"

#include <QTextDocument>

void ReceiptReport::build(QTextDocument &document, const Data &data)
{
    QString html = QStringLiteral("<html><body><h2 align=\"center\">收银单</h2>");
    html += QStringLiteral("<p>贵宾: %1 &nbsp; 订单号: %2 &nbsp; 套系: %3</p>")
                .arg(data.customerName.toHtmlEscaped(), data.orderId.toHtmlEscaped(), data.item.toHtmlEscaped());
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr><th>单号</th><th>付款时间</th>"
                           "<th>款项</th><th>金额</th><th>收银员</th></tr>");
    // The fifth cell (收银员) of each row is left blank, and each Line's customerName is not shown;
    // only the header and the footer name people.
    for (const Line &l : data.lines)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td></td></tr>")
                    .arg(l.orderId.toHtmlEscaped(), DateText::dateTime(l.date), l.item.toHtmlEscaped(), Money::text(l.amount));
    html += QStringLiteral("</table><p>贵宾签名: ______ &nbsp; 收银员: %1 &nbsp; 合计: %2</p><p>%3</p></body></html>")
                .arg(data.operatorName.toHtmlEscaped(), Money::text(data.total), Session::current().companyName.toHtmlEscaped());
    document.setHtml(html);
}

void ReceiptReport::print(QWidget *parent, const Data &data)
{
    preview(parent, data);
}

void ReceiptReport::preview(QWidget *parent, const Data &data)
{
    QTextDocument document;
    build(document, data);
    UiServices::instance().printPreview(parent, QStringLiteral("收银单"), document);
}

void ReceiptReport::design(QWidget *parent, const Data &data)
{
    preview(parent, data);
}
