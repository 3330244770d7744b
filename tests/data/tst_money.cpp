// Amounts of money as whole cents: typed text is read strictly (never through
// a double), a computed amount is rounded to the cent half away from zero,
// and a stored column comes back as the cents it shows.
#include "Money.h"

#include <QtTest>

// Registers the refusal enum with Qt's meta-type system, which QTest needs before Money::Refusal
// can be used as a data column and compared with QCOMPARE.
Q_DECLARE_METATYPE(Money::Refusal)

class TestMoney : public QObject
{
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void positiveReading_data();
    void positiveReading();
    void rates_data();
    void rates();
    void discounted_data();
    void discounted();
    void storedColumns_data();
    void storedColumns();
    void halfYuanPricesTimesDiscountsSplitExactly();
};

// Each row gives the typed text, the cents expected and the refusal expected. Every refused row
// expects a value of 0, so a refusal must also leave the value at zero.
void TestMoney::reading_data()
{
    using R = Money::Refusal;
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<Money::Refusal>("refusal");
    QTest::newRow("whole") << "300" << qint64(30000) << R::None;
    QTest::newRow("tenths") << "0.1" << qint64(10) << R::None;
    QTest::newRow("two decimals") << "12.50" << qint64(1250) << R::None;
    QTest::newRow("leading plus, blanks around") << " +5 " << qint64(500) << R::None;
    QTest::newRow("point at the end") << "7." << qint64(700) << R::None;
    QTest::newRow("point at the start") << ".5" << qint64(50) << R::None;
    QTest::newRow("zero is an amount") << "0" << qint64(0) << R::None;
    QTest::newRow("leading zeros do not count") << "0000000000012.34" << qint64(1234) << R::None;
    // Ten digits before the point and two after give the largest accepted amount, 999999999999
    // cents. One more whole digit, as in the next row, is refused.
    QTest::newRow("largest amount") << "9999999999.99" << qint64(999999999999) << R::None;
    QTest::newRow("eleven digits") << "10000000000" << qint64(0) << R::TooLarge;
    QTest::newRow("twenty nines (wrapped to a negative once)") << "99999999999999999999" << qint64(0) << R::TooLarge;
    QTest::newRow("400 digits (stored as NULL once)") << QString(400, QLatin1Char('9')) << qint64(0) << R::TooLarge;
    // Decimals are counted, not rounded. "1.005" is refused, and so is "1.000", although its value
    // fits in whole cents.
    QTest::newRow("half a cent (rounded once)") << "1.005" << qint64(0) << R::TooManyDecimals;
    QTest::newRow("a tenth of a cent") << "0.001" << qint64(0) << R::TooManyDecimals;
    QTest::newRow("trailing zero decimals are decimals") << "1.000" << qint64(0) << R::TooManyDecimals;
    QTest::newRow("1749.125") << "1749.125" << qint64(0) << R::TooManyDecimals;
    QTest::newRow("exponent") << "1e20" << qint64(0) << R::NotANumber;
    QTest::newRow("a point alone") << "." << qint64(0) << R::NotANumber;
    QTest::newRow("a sign alone") << "-" << qint64(0) << R::NotANumber;
    QTest::newRow("two points") << "1.2.3" << qint64(0) << R::NotANumber;
    QTest::newRow("thousands separator") << "1,000" << qint64(0) << R::NotANumber;
    QTest::newRow("letters") << "12a" << qint64(0) << R::NotANumber;
    QTest::newRow("full-width digits") << QStringLiteral("１２") << qint64(0) << R::NotANumber;
    QTest::newRow("infinity") << "inf" << qint64(0) << R::NotANumber;
    QTest::newRow("blank") << "  " << qint64(0) << R::Empty;
    QTest::newRow("negative") << "-100" << qint64(0) << R::Negative;
    // A minus sign on zero gives zero with no refusal, while "-100" is refused as Negative.
    QTest::newRow("minus zero is zero") << "-0" << qint64(0) << R::None;
}

// Refusal and value are compared separately, so a wrong value cannot hide behind the right
// refusal.
void TestMoney::reading()
{
    QFETCH(QString, typed);
    QFETCH(qint64, cents);
    QFETCH(Money::Refusal, refusal);
    const Money::Typed t = Money::read(typed);
    QCOMPARE(t.refusal, refusal);
    QCOMPARE(t.value, cents);
}

// readPositive adds the Zero refusal, and "0.00" is zero too. refusalText puts the caption into
// the message, and None gives an empty text.
void TestMoney::positiveReading_data()
{
    using R = Money::Refusal;
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Money::Refusal>("refusal");
    QTest::addColumn<QString>("message");
    QTest::newRow("a cent") << "0.01" << R::None << "";
    QTest::newRow("zero") << "0" << R::Zero << "“本次收费”必须大于零！";
    QTest::newRow("zero with cents") << "0.00" << R::Zero << "“本次收费”必须大于零！";
    QTest::newRow("negative") << "-100" << R::Negative << "“本次收费”不能是负数！退款请用退款功能办理。";
    QTest::newRow("too many decimals") << "0.001" << R::TooManyDecimals << "“本次收费”最多两位小数（到分），请改正后再保存！";
    QTest::newRow("too large") << "99999999999999999999" << R::TooLarge << "“本次收费”太大：小数点前最多 10 位数字！";
    QTest::newRow("no number") << "." << R::NotANumber << "“本次收费”不是数字，请只输入数字和一个小数点，例如 300 或 12.50！";
}

void TestMoney::positiveReading()
{
    QFETCH(QString, typed);
    QFETCH(Money::Refusal, refusal);
    QFETCH(QString, message);
    const Money::Typed t = Money::readPositive(typed);
    QCOMPARE(t.refusal, refusal);
    QCOMPARE(Money::refusalText(t.refusal, QStringLiteral("本次收费")), message);
}

// Rates are held as whole ten-thousandths: "1" reads as 10000 and "0.95" as 9500. A fifth decimal
// or a third whole digit is refused, and a refused rate shows as "0".
void TestMoney::rates_data()
{
    using R = Money::Refusal;
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<Money::Refusal>("refusal");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << "1" << qint64(10000) << R::None << "1";
    QTest::newRow("0.95") << "0.95" << qint64(9500) << R::None << "0.95";
    QTest::newRow("four decimals") << "0.8765" << qint64(8765) << R::None << "0.8765";
    QTest::newRow("five decimals") << "0.87654" << qint64(0) << R::TooManyDecimals << "0";
    QTest::newRow("three whole digits") << "100" << qint64(0) << R::TooLarge << "0";
    QTest::newRow("negative") << "-0.5" << qint64(0) << R::Negative << "0";
    QTest::newRow("no number") << "0.9x" << qint64(0) << R::NotANumber << "0";
}

void TestMoney::rates()
{
    QFETCH(QString, typed);
    QFETCH(qint64, rate);
    QFETCH(Money::Refusal, refusal);
    QFETCH(QString, shown);
    const Money::Typed t = Money::readRate(typed);
    QCOMPARE(t.refusal, refusal);
    QCOMPARE(t.value, rate);
    QCOMPARE(Money::rateText(t.value), shown);
    // Only for an accepted rate, converting to the stored factor and back must give the same
    // ten-thousandths.
    if (t.ok())
        QCOMPARE(Money::rate(Money::factor(t.value)), rate); // stored and read back
}

// Price in cents times rate in ten-thousandths is rounded to the cent. For example, 299950 × 9500
// = 2849525000, which divided by 10000 is 284952.5 cents; that rounds up to 284953, shown as
// "2849.53".
void TestMoney::discounted_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("charged");
    QTest::newRow("half a cent goes up") << "2999.5" << "0.95" << "2849.53";
    QTest::newRow("under half a cent goes down") << "1999" << "0.333" << "665.67";
    QTest::newRow("exact") << "1999" << "0.9" << "1799.1";
    // A whole rate works too: "3" is 30000, and 10 cents × 30000 / 10000 = 30 cents, shown as
    // "0.3".
    QTest::newRow("0.1 × 3 has no floating-point tail") << "0.1" << "3" << "0.3";
    QTest::newRow("1.5 × 0.01 = 0.015") << "1.5" << "0.01" << "0.02";
    QTest::newRow("0.5 × 0.01 = 0.005") << "0.5" << "0.01" << "0.01";
    QTest::newRow("0.49 × 0.01 = 0.0049") << "0.49" << "0.01" << "0";
    // The product here, 999999999999 × 999999, is about 1e18 and still fits in a qint64. It comes
    // to 99999899999900 cents, shown without decimals because they are zero.
    QTest::newRow("largest amount, largest rate") << "9999999999.99" << "99.9999" << "999998999999";
}

// text drops trailing zero decimals ("1799.1", "0"). The negated price must give the mirror
// result, and zero must get no minus sign.
void TestMoney::discounted()
{
    QFETCH(QString, price);
    QFETCH(QString, discount);
    QFETCH(QString, charged);
    QCOMPARE(Money::text(Money::discounted(Money::read(price).value, Money::readRate(discount).value)), charged);
    QCOMPARE(Money::text(Money::discounted(-Money::read(price).value, Money::readRate(discount).value)),
             charged == "0" ? charged : QLatin1Char('-') + charged); // away from zero both ways
}

// Stored double columns map to the nearest cent, with ties going away from zero. So 2849.525 gives
// 284953 and -0.005 gives -1.
void TestMoney::storedColumns_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("shown");
    QTest::newRow("cents as written") << Money::amount(284953) << qint64(284953) << "2849.53";
    QTest::newRow("a half cent an older release stored") << 2849.525 << qint64(284953) << "2849.53";
    QTest::newRow("a floating-point tail") << 1799.1000000000001 << qint64(179910) << "1799.1";
    QTest::newRow("0.1 + 0.2") << (0.1 + 0.2) << qint64(30) << "0.3";
    QTest::newRow("negative half cent") << -0.005 << qint64(-1) << "-0.01";
    // 1e20 is held at 4e18 cents, which is 4e16 yuan, so it shows as seventeen digits with no
    // decimals.
    QTest::newRow("1e20 held at a bound, not wrapped") << 1e20 << qint64(4'000'000'000'000'000'000) << "40000000000000000";
    QTest::newRow("not a number") << std::nan("") << qint64(0) << "0";
}

// The double overload and the QVariant overload must agree on every row.
void TestMoney::storedColumns()
{
    QFETCH(double, stored);
    QFETCH(qint64, cents);
    QFETCH(QString, shown);
    QCOMPARE(Money::cents(stored), cents);
    QCOMPARE(Money::text(Money::cents(stored)), shown);
    QCOMPARE(Money::cents(QVariant(stored)), cents);
}

// Every half-yuan price up to 5000 times every two-decimal discount: the
// amount to pay is whole cents, its stored value reads back as the same
// cents, and paying it in two parts leaves exactly nothing.
void TestMoney::halfYuanPricesTimesDiscountsSplitExactly()
{
    // Counts products that fall exactly on half a cent, so the run shows the rounding tie was
    // really exercised.
    int halfCents = 0;
    // 10000 prices times 100 rates gives a million pairs.
    for (Money::Cents price = 50; price <= 500000; price += 50) {
        for (Money::Rate rate = 100; rate <= 10000; rate += 100) {
            // At most 500000 × 10000 = 5e9, which is beyond a 32-bit int.
            const qint64 exact = price * rate; // in 1/10000 cents
            // A remainder of exactly half of RateOne means a tie. For example, price 50 at rate
            // 100 gives 5000, which is half of 10000.
            halfCents += exact % Money::RateOne == Money::RateOne / 2;
            const Money::Cents fact = Money::discounted(price, rate);
            // The discounted cents, written as a stored amount and read back, must be unchanged.
            if (Money::cents(Money::amount(fact)) != fact)
                QFAIL(qPrintable(QStringLiteral("%1 × %2 stored as %3").arg(price).arg(rate).arg(fact)));
            // Both halves go through text and then read again, so every text written must be
            // accepted by read with its exact cents.
            const Money::Cents first = fact / 2;
            if (Money::read(Money::text(first)).value + Money::read(Money::text(fact - first)).value != fact)
                QFAIL(qPrintable(QStringLiteral("%1 × %2 does not split").arg(price).arg(rate)));
        }
    }
    // Without this check, a sweep that never hit a tie would pass silently.
    QVERIFY(halfCents > 10000); // the sweep meets many half cents
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
