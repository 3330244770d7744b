#pragma once

#include "Money.h"

#include <QDateTime>
#include <QList>
#include <QString>

class QWidget;
class Report;
struct ReportData;

// The receipt (收银单) the cashier prints over the ticked receipts, laid out
// by the studio's template report/sy_ls.txt beside the program (written there
// from the program's own copy the first time it is missing).
namespace ReceiptReport {

struct Line
{
    QString receiptNo; // the receipt's own number (Chtl_Log): {单号}
    QString orderId;
    QDateTime date;
    QString item;
    Money::Cents amount = 0;
    QString customerName;
    QString cashierName;
};

struct Data
{
    QString customerName, orderId, item; // the header: 贵宾, order, 套系
    QList<Line> lines;                   // the ticked receipts
    QString operatorName;                // {收银员}: who prints
    Money::Cents total = 0;              // {合计}: the ticked total
    // The owed row the receipts pay: {应收金额} what the order (or item)
    // costs, {已收金额} what is paid of it so far, {尚欠金额} what is still owed.
    Money::Cents owed = 0, paid = 0, balance = 0;
};

// An amount as the receipt prints it: always two decimals ("500.00", "2849.53").
QString amountText(Money::Cents c);

QString templateFile();    // "sy_ls.txt"
QString defaultTemplate(); // the program's own copy of the template
ReportData reportData(const Data &data);

void print(QWidget *parent, const Data &data);
void preview(QWidget *parent, const Data &data);
// Opens the template in the editor with a live preview of this data.
void design(QWidget *parent, const Data &data);

} // namespace ReceiptReport
