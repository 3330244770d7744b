#pragma once

#include <QString>

// The receipt journal (收费记录): every receipt with its cashier's name.
// Receipts without a cashier (past consumption of carried-over customers) are
// listed too, with the cashier left blank.
namespace ReceiptJournal {

QString statement();
// The same columns and no row: the grid shows its headings before 过滤.
QString headings();

} // namespace ReceiptJournal
