#pragma once

class QLineEdit;

// Amount boxes take digits, one "." and one leading "+": a minus sign, a
// letter or a second point is not taken. How many digits is not limited
// while typing: a keystroke dropped silently would turn a typed 1.005 into
// 1.00 on the screen. What is typed is read strictly when it is used (see
// Money.h: at most 10 digits before the point and 2 after it) and refused
// there with the box's message.
void acceptMoneyOnly(QLineEdit *box);
// Discount boxes (折扣) take the same characters; read with at most 4 decimals.
void acceptDiscountOnly(QLineEdit *box);
