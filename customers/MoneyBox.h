#pragma once

class QLineEdit;

// Amount boxes take digits, one "." and one leading "+" or "-": a typed
// "1,000" or "abc" would otherwise be stored as no amount at all.
void acceptMoneyOnly(QLineEdit *box);
