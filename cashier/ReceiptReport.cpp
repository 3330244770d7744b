/*
 * Turns the cashier's receipt data into report fields and rows, then hands them with the studio's
 * template to Report for printing or preview, or to ReportDesigner for editing. The template is
 * loaded from templateFile and created from the program's resource copy when missing. If loading
 * fails, print and preview show the error and do nothing.
 */
#include "ReceiptReport.h"

#include "DateText.h"
#include "Report.h"
#include "ReportDesigner.h"
#include "Session.h"
#include "UiServices.h"

#include <QFile>

namespace {

const QString title = QStringLiteral("收银单");

// The studio's template, or the reason it cannot be used (shown to staff).
std::optional<ReportTemplate> studioTemplate(QWidget *parent)
{
    ReportTemplate t;
    QString error;
    if (!t.loadOrCreate(ReceiptReport::templateFile(), ReceiptReport::defaultTemplate(), &error)) {
        UiServices::instance().information(parent, QStringLiteral("收银单模板有误，请用“设计报表”修改。\n") + error,
                                           UiServices::captionInfo());
        return std::nullopt;
    }
    return t;
}

} // namespace

QString ReceiptReport::templateFile()
{
    return QStringLiteral("sy_ls.txt");
}

QString ReceiptReport::defaultTemplate()
{
    QFile f(QStringLiteral(":/report/sy_ls.txt"));
    // A resource that cannot be opened gives an empty default template.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString ReceiptReport::amountText(Money::Cents c)
{
    // Sign and magnitude are split so the cents part is never negative: -1234 gives "-12.34", and
    // 5 gives "0.05".
    const Money::Cents a = c < 0 ? -c : c;
    return QStringLiteral("%1%2.%3").arg(c < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

ReportData ReceiptReport::reportData(const Data &data)
{
    ReportData d;
    // An empty company name falls back to the application title.
    const QString company = Session::current().companyName;
    d.fields = {{"贵宾", data.customerName},
                {"订单号", data.orderId},
                {"套系", data.item},
                {"收银员", data.operatorName},
                {"合计", amountText(data.total)},
                {"应收金额", amountText(data.owed)},
                {"已收金额", amountText(data.paid)},
                {"尚欠金额", amountText(data.balance)},
                {"公司名称", company.isEmpty() ? Session::applicationTitle() : company}};
    for (const Line &l : data.lines)
        d.rows << QVariantMap{{"单号", l.receiptNo},
                              {"订单号", l.orderId},
                              {"付款时间", l.date.isValid() ? DateText::dateTime(l.date) : QString()},
                              {"款项", l.item},
                              {"金额", amountText(l.amount)},
                              {"收银员", l.cashierName},
                              {"贵宾", l.customerName}};
    return d;
}

void ReceiptReport::print(QWidget *parent, const Data &data)
{
    if (const auto t = studioTemplate(parent))
        Report(*t, reportData(data)).print(parent, title);
}

void ReceiptReport::preview(QWidget *parent, const Data &data)
{
    if (const auto t = studioTemplate(parent))
        Report(*t, reportData(data)).preview(parent, title);
}

void ReceiptReport::design(QWidget *parent, const Data &data)
{
    // Make sure the studio's copy exists, so there is a file to edit.
    ReportTemplate t;
    // The load result is not checked, so the designer opens even when the template could not be
    // read.
    t.loadOrCreate(templateFile(), defaultTemplate());
    ReportDesigner designer(templateFile(), defaultTemplate(), reportData(data), parent);
    designer.exec();
}
