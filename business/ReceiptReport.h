#pragma once

#include "Money.h"

#include <QDateTime>
#include <QList>
#include <QString>

class QWidget;
class QTextDocument;

// The receipt (收银单) printed from the cashier over the ticked receipts,
// laid out by the template report/sy_ls beside the program.
namespace ReceiptReport {

struct Line
{
    QString orderId;
    QDateTime date;
    QString item;
    Money::Cents amount = 0;
    QString customerName;
};

struct Data
{
    QString customerName, orderId, item; // the header: 贵宾, order, 套系
    QList<Line> lines;                   // the ticked receipts
    QString operatorName;                // the field Memo19
    Money::Cents total = 0;              // the field Memo21
};

void build(QTextDocument &document, const Data &data);
void print(QWidget *parent, const Data &data);
void preview(QWidget *parent, const Data &data);
void design(QWidget *parent, const Data &data);

} // namespace ReceiptReport
