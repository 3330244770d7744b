#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>
#include <cmath>

// Amounts of money as whole cents. The money columns are floating point, so
// nothing is ever computed in them: a typed text is read once, strictly, into
// cents (never through a double); sums and differences are taken in cents;
// a column is written as cents / 100 and read back into the same cents.
//
// What the studio can mean by an amount: at most 10 digits before the point
// and 2 after it (9,999,999,999.99). Anything else typed is refused with a
// message naming the box, never rounded, wrapped or stored as no amount.
//
// The one place an amount is rounded is a computed amount: a price times a
// discount (实收金额 = 套系金额 × 折扣) is rounded to the cent half away
// from zero (2999.50 × 0.95 = 2849.525 → 2849.53), and stored so.
namespace Money {

using Cents = qint64;

constexpr int WholeDigits = 10;
constexpr int Decimals = 2;
constexpr Cents Largest = 999'999'999'999; // 9,999,999,999.99

// A discount factor in ten-thousandths (0.95 is 9500): at most 2 digits
// before the point and 4 after it.
using Rate = qint64;
constexpr Rate RateOne = 10'000;
constexpr int RateWholeDigits = 2;
constexpr int RateDecimals = 4;

// Why a typed amount is refused.
enum class Refusal {
    None,
    Empty,
    NotANumber,      // "", ".", "-", "1e20", "1,000", "1.2.3"
    TooManyDecimals, // "1.005"
    TooLarge,        // more than 10 digits before the point
    Negative,        // "-100"
    Zero,            // "0", "0.00" where a payment must be more than nothing
};

struct Typed
{
    qint64 value = 0; // cents, or ten-thousandths for a rate
    Refusal refusal = Refusal::None;
    bool ok() const { return refusal == Refusal::None; }
    explicit operator bool() const { return ok(); }
};

namespace detail {

// Reads "[+]digits[.digits]" into value × 10^decimals, refusing what does
// not fit exactly. The digits are counted as typed (leading zeros aside).
inline Typed readDecimal(const QString &typed, int wholeDigits, int decimals)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {0, Refusal::Empty};
    qsizetype i = 0;
    bool negative = false;
    if (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')) {
        negative = text.at(0) == QLatin1Char('-');
        ++i;
    }
    QString whole, fraction;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.') && !point) {
            point = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            (point ? fraction : whole) += c;
        } else {
            return {0, Refusal::NotANumber};
        }
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return {0, Refusal::NotANumber}; // ".", "+", "-"
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.size() > wholeDigits)
        return {0, Refusal::TooLarge};
    if (fraction.size() > decimals)
        return {0, Refusal::TooManyDecimals};
    qint64 v = 0;
    for (const QChar c : whole)
        v = v * 10 + (c.unicode() - '0');
    for (int k = 0; k < decimals; ++k)
        v = v * 10 + (k < fraction.size() ? fraction.at(k).unicode() - '0' : 0);
    if (negative && v != 0)
        return {0, Refusal::Negative};
    return {v, Refusal::None};
}

inline QString decimalText(qint64 v, int decimals)
{
    const bool negative = v < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(v) : quint64(v);
    quint64 scale = 1;
    for (int k = 0; k < decimals; ++k)
        scale *= 10;
    QString out = QString::number(magnitude / scale);
    quint64 fraction = magnitude % scale;
    if (fraction != 0) {
        QString digits = QString::number(fraction).rightJustified(decimals, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        out += QLatin1Char('.') + digits;
    }
    return negative ? QLatin1Char('-') + out : out;
}

// A stored number as a multiple of 10^-decimals, rounded half away from zero
// on its shortest decimal form (the digits the column shows: 2849.525 is
// 2849.53, although the double nearest it lies a hair below). Values beyond
// any amount the studio can type are held at a bound rather than wrapped.
inline qint64 fromStored(double v, int decimals)
{
    if (!std::isfinite(v) || v == 0)
        return 0;
    constexpr qint64 bound = 4'000'000'000'000'000'000; // keeps sums of such values from wrapping
    qint64 scale = 1;
    for (int k = 0; k < decimals; ++k)
        scale *= 10;
    if (std::fabs(v) >= double(bound / scale))
        return v < 0 ? -bound : bound;
    const QString s = QString::number(std::fabs(v), 'f', QLocale::FloatingPointShortest);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    const QString wholeText = dot < 0 ? s : s.left(dot);
    const QString fractionText = dot < 0 ? QString() : s.mid(dot + 1);
    qint64 out = wholeText.toLongLong() * scale;
    qint64 part = 0;
    for (int k = 0; k < decimals; ++k)
        part = part * 10 + (k < fractionText.size() ? fractionText.at(k).unicode() - '0' : 0);
    out += part;
    if (fractionText.size() > decimals && fractionText.at(decimals) >= QLatin1Char('5'))
        ++out; // half away from zero
    return v < 0 ? -out : out;
}

} // namespace detail

// A typed amount: none may be negative; zero is an amount (a free package).
inline Typed read(const QString &text) { return detail::readDecimal(text, WholeDigits, Decimals); }
// A typed payment: money that comes in is more than nothing.
inline Typed readPositive(const QString &text)
{
    Typed t = read(text);
    if (t.ok() && t.value == 0)
        t.refusal = Refusal::Zero;
    return t;
}
// A typed discount factor ("0.95", "1"), in ten-thousandths.
inline Typed readRate(const QString &text) { return detail::readDecimal(text, RateWholeDigits, RateDecimals); }

// The message for a refused amount, naming its box ("本次收费").
inline QString refusalText(Refusal why, const QString &box)
{
    switch (why) {
    case Refusal::None: return {};
    case Refusal::Empty: return QStringLiteral("请填写“%1”！").arg(box);
    case Refusal::NotANumber: return QStringLiteral("“%1”不是数字，请只输入数字和一个小数点，例如 300 或 12.50！").arg(box);
    case Refusal::TooManyDecimals: return QStringLiteral("“%1”最多两位小数（到分），请改正后再保存！").arg(box);
    case Refusal::TooLarge: return QStringLiteral("“%1”太大：小数点前最多 10 位数字！").arg(box);
    case Refusal::Negative: return QStringLiteral("“%1”不能是负数！退款请用退款功能办理。").arg(box);
    case Refusal::Zero: return QStringLiteral("“%1”必须大于零！").arg(box);
    }
    return {};
}
// The same for a discount factor.
inline QString rateRefusalText(Refusal why, const QString &box)
{
    switch (why) {
    case Refusal::TooManyDecimals: return QStringLiteral("“%1”最多四位小数！").arg(box);
    case Refusal::TooLarge: return QStringLiteral("“%1”太大：小数点前最多 2 位数字！").arg(box);
    case Refusal::Negative: return QStringLiteral("“%1”不能是负数！").arg(box);
    default: return refusalText(why, box);
    }
}

// A stored amount in cents; an empty column is 0.
inline Cents cents(double amount) { return detail::fromStored(amount, Decimals); }
inline Cents cents(const QVariant &column) { return column.isNull() ? 0 : cents(column.toDouble()); }
// Cents as the value written to a money column.
inline double amount(Cents c) { return double(c) / 100.0; }

inline Rate rate(double factor) { return detail::fromStored(factor, RateDecimals); }
inline Rate rate(const QVariant &column) { return column.isNull() ? 0 : rate(column.toDouble()); }
inline double factor(Rate r) { return double(r) / double(RateOne); }

// price × discount, rounded to the cent half away from zero.
inline Cents discounted(Cents price, Rate r)
{
    const qint64 product = price * r; // at most 10^12 × 10^6: well inside 64 bits
    const qint64 half = RateOne / 2;
    return product >= 0 ? (product + half) / RateOne : -((-product + half) / RateOne);
}

// The shortest decimal form of an amount, from its cents: 300, 0.1, 12.5, 1799.1.
inline QString text(Cents c) { return detail::decimalText(c, Decimals); }
// A stored value (points, a sum read as a number) in its shortest form.
inline QString text(double amount) { return QString::number(amount, 'g', 15); }
inline QString rateText(Rate r) { return detail::decimalText(r, RateDecimals); }

} // namespace Money
