#pragma once

class QLineEdit;

// Amount boxes take what an amount can be (see Money.h): digits, one "."
// and one leading "+", at most 10 digits before the point and 2 after it.
// A keystroke that would make anything else is not taken; what is typed is
// still read strictly when it is saved, and refused there with the box's
// message (text can arrive by other ways than typing).
void acceptMoneyOnly(QLineEdit *box);
// Discount boxes (折扣): a factor of at most 2 digits before the point and 4 after it.
void acceptDiscountOnly(QLineEdit *box);
