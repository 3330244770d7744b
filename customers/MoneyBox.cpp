#include "MoneyBox.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

void acceptMoneyOnly(QLineEdit *box)
{
    static const QRegularExpression money(QStringLiteral("[+-]?[0-9]*\\.?[0-9]*"));
    box->setValidator(new QRegularExpressionValidator(money, box));
}
