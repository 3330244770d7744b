#pragma once

#include <QString>
#include <QVariant>
#include <cmath>
#include <optional>

// Amounts of money. The money columns are floating point, so a sum of
// amounts like 0.1 drifts away from the cents a customer paid. Every amount
// the cashier reads, computes or writes passes through whole cents: read a
// column or a typed text into cents, add and subtract cents, and write
// cents / 100. Two amounts are the same when they differ by less than half a
// cent (which, in cents, is plain equality).
namespace Money {

using Cents = qint64;

inline Cents cents(double amount) { return std::llround(amount * 100.0); }
inline Cents cents(const QVariant &column) { return column.isNull() ? 0 : cents(column.toDouble()); }
inline double amount(Cents c) { return double(c) / 100.0; }

// A typed amount ("300", "0.1", "+5", "-12.50"); nullopt when the text is
// empty or is no number at all ("", "-", ".").
inline std::optional<Cents> parse(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return cents(v);
}

// The shortest decimal form of an amount: 300, 0.1, 12.5.
inline QString text(Cents c) { return QString::number(amount(c), 'g', 15); }
inline QString text(double amount) { return QString::number(amount, 'g', 15); }

} // namespace Money
