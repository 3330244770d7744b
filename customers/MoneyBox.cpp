/*
 * Gives money and discount boxes the same character filter (an optional "+", digits and at most
 * one point) and differs only in the hint shown.
 */
#include "MoneyBox.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

void accept(QLineEdit *box, const QString &pattern, const QString &hint)
{
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), box));
    // A tooltip the box already has is kept.
    if (box->toolTip().isEmpty())
        box->setToolTip(hint);
}

} // namespace

void acceptMoneyOnly(QLineEdit *box)
{
    accept(box, QStringLiteral("\\+?[0-9]*\\.?[0-9]*"), QStringLiteral("金额：小数点前最多 10 位，小数点后最多 2 位"));
}

void acceptDiscountOnly(QLineEdit *box)
{
    accept(box, QStringLiteral("\\+?[0-9]*\\.?[0-9]*"), QStringLiteral("折扣：如 0.95，小数点后最多 4 位"));
}
