/*
 * Checks the calculator, clock, calendar and notepad logic and the layout of printed text, without
 * a window, a printer or the machine's real clock. Most tests are pairs: a _data slot fills a
 * table of inputs and expected results, and the slot of the same name runs once for each row.
 * Calculator rows go key by key through Press, which turns exceptions into a list of messages;
 * layout rows measure text with the made-up widths of TFixedMetrics. The tests share one piece of
 * state, the installed clock setter with its ClockReached flag, so a test that installs its own
 * setter has to put the guard back before it ends.
 */
#include "accessories/Calculator.h"
#include "accessories/Calendar.h"
#include "accessories/Clock.h"
#include "accessories/Notes.h"
#include "platform/ClockSetter.h"
#include "platformui/TextPrinter.h"

#include <QtTest>

#include <cmath>
#include <optional>

using Lines = std::vector<std::string>;
using Pieces = std::vector<TPrintedText>;
// Test columns are stored and fetched by Qt meta type, so the types declared here can stand in
// addColumn and QFETCH. The macro specialises a Qt template and therefore has to stay outside the
// anonymous namespace below.
Q_DECLARE_METATYPE(Lines)
Q_DECLARE_METATYPE(Pieces)
Q_DECLARE_METATYPE(TClockField)
Q_DECLARE_METATYPE(TLocalDateTime)
Q_DECLARE_METATYPE(std::optional<TLocalDateTime>)

namespace {

// Passes the length explicitly, so a zero byte would not cut the text, and keeps code-page bytes
// as they are: "\xe9" is compared as one byte and is never read as UTF-8.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// Runs a key sequence on the calculator as the window does, collecting the
// messages of the failures.
QStringList Press(TCalculator& calc, const std::string& keys)
{
    // One entry per failed key, in the order of the keys. A test can therefore check how many keys
    // failed as well as what they said.
    QStringList errors;
    for (const char k : keys) {
        // The try block surrounds a single key, not the whole sequence, so the keys after a
        // failure still reach the calculator. In "1/0=C2+3=" the first "=" throws, then C and the
        // sum run on the same object.
        try {
            switch (CalcKeyOf(k)) {
            case TCalcKey::Digit: calc.Digit(k); break;
            case TCalcKey::Comma: calc.Comma(); break;
            case TCalcKey::Operator: calc.Operator(k); break;
            case TCalcKey::Equals: calc.Equals(); break;
            case TCalcKey::Clear: calc.Reset(); break;
            case TCalcKey::SquareRoot: calc.SquareRoot(); break;
            case TCalcKey::Reciprocal: calc.Reciprocal(); break;
            // qFail records the failure but does not leave this function, so the remaining keys
            // are still pressed. It catches a mistyped row, since a key of this kind would
            // otherwise be skipped unnoticed.
            case TCalcKey::None: QTest::qFail("key not on the calculator", __FILE__, __LINE__); break;
            }
        } catch (const EFloatError& e) {
            errors << QString::fromLatin1(e.what());
        }
    }
    return errors;
}

// Every character 10 units wide but 'W' (20), lines 20 high.
class TFixedMetrics final : public TTextMetrics {
public:
    // The parameter is an unsigned char, so bytes from 128 up, such as "\xe9", arrive as positive
    // values. The double width of 'W' shows that wrapping adds up real widths and does not count
    // characters.
    int CharWidth(unsigned char C) const override { return C == 'W' ? 20 : 10; }
    int Height() const override { return 20; }
    // Tab stops follow from this value: the layout rows expect them at multiples of 80, which is 8
    // × 10.
    int AverageCharWidth() const override { return 10; }
};

// Stands in for the system setter during the whole run, so that the machine's
// clock is never set; a test that reaches it by mistake fails.
bool ClockReached = false;
// Called once before the first test, and again by each test that has replaced the setter with its
// own.
void InstallClockGuard()
{
    SetClockSetter([](const TLocalDateTime&) {
        // Only notes the call; cleanup turns it into a failure once the test function returns.
        // Nothing clears the flag, so after one stray call the later cleanups fail too, and the
        // first failure reported is the one to look at.
        ClockReached = true;
        return false;
    });
}

// Gives "L1", "L2" and so on. Up to 17 lines, as used here, the longest text has three characters
// or 30 units, so none wraps on a page 100 wide and each line yields exactly one piece.
Lines Numbered(int count)
{
    Lines lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back("L" + std::to_string(i));
    return lines;
}

} // namespace

// Qt Test finds the private slots by name and runs them in the order declared: initTestCase once
// at the start, each test after its _data slot, and cleanup after every test function, for a table
// once per row. The tests keep no members here, so each row builds the objects it needs.
class TestAccessories : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallClockGuard(); }
    void cleanup() { QVERIFY(!ClockReached); }

    // ---- calculator ----
    void calculator_data()
    {
        // The columns are the keys pressed, the display at the end and the messages collected on
        // the way. A row's values must follow in this order and with these types.
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QStringList>("errors");
        const QStringList none;
        QTest::newRow("sum") << QByteArray("2+3=") << QByteArray("5") << none;
        // "=" leaves the operator pending and works on the number displayed. 2+3= shows 5, and the
        // second "=" adds that 5 to the accumulator's 5, giving 10. The row "5+=" gives 10 by the
        // same rule.
        QTest::newRow("second = repeats the pending operator") << QByteArray("2+3==") << QByteArray("10") << none;
        QTest::newRow("left to right") << QByteArray("2+3*4=") << QByteArray("20") << none;
        // After 2+3= the "+" is still pending, so "*" first computes 5+5 = 10 and only then
        // becomes the pending operator; 10*2 gives 20.
        QTest::newRow("operator applies the pending one again") << QByteArray("2+3=*2=") << QByteArray("20") << none;
        // There is no precedence: 1+2 = 3, 3*3 = 9, 9-4 = 5, 5/2 = 2,5.
        QTest::newRow("long chain") << QByteArray("1+2*3-4/2=") << QByteArray("2,5") << none;
        QTest::newRow("square root") << QByteArray("9s") << QByteArray("3") << none;
        QTest::newRow("reciprocal") << QByteArray("4x") << QByteArray("0,25") << none;
        // The reciprocal overwrites the 2 held in the accumulator with 0,25 but leaves "+"
        // pending, so "=" adds the displayed 0,25 to it and shows 0,5, not 2,25.
        QTest::newRow("reciprocal replaces the accumulator") << QByteArray("2+4x=") << QByteArray("0,5") << none;
        // The stored operand is inexact: its noise must not reach the display.
        QTest::newRow("reciprocal of an inexact operand") << QByteArray("0,1x") << QByteArray("10") << none;
        // Same rule for the root: 0,01 has no exact binary form either, yet the display has to
        // read 0,1 and not a long row of digits.
        QTest::newRow("square root of an inexact operand") << QByteArray("0,01s") << QByteArray("0,1") << none;
        // The accumulator keeps the reciprocal itself, not the shorter text shown.
        QTest::newRow("reciprocal taken as the first number") << QByteArray("3x*3=") << QByteArray("1") << none;
        QTest::newRow("division by zero, then C")
            << QByteArray("1/0=C2+3=") << QByteArray("5") << QStringList{"Division flottante par z\u00e9ro"};
        // The comma pressed on a finished result does not become part of the next number: the 5
        // still starts afresh, so the display is 5 and neither 3,5 nor 0,5.
        QTest::newRow("comma on a result, then a digit") << QByteArray("1+2=,5") << QByteArray("5") << none;
        // "=" with nothing typed is silently ignored, whereas the reciprocal of an empty display,
        // further down, reports an invalid number.
        QTest::newRow("= on an empty display") << QByteArray("=") << QByteArray("") << none;
        QTest::newRow("operator without second number") << QByteArray("5+=") << QByteArray("10") << none;
        QTest::newRow("negative result") << QByteArray("1-3=") << QByteArray("-2") << none;
        QTest::newRow("inexact fraction shows no noise") << QByteArray("0,1+0,2=") << QByteArray("0,3") << none;
        QTest::newRow("zero inside the fraction is kept") << QByteArray("1,05+0=") << QByteArray("1,05") << none;
        // Fractions are shown with 11 significant digits, the last one rounded.
        QTest::newRow("thirds") << QByteArray("2/3=") << QByteArray("0,66666666667") << none;
        // Shows that the quotient is carried on from the accumulator: multiplying the 11 digits
        // displayed, 0,33333333333, by 3 would give 0,99999999999.
        QTest::newRow("a third times three") << QByteArray("1/3*3=") << QByteArray("1") << none;
        // Whole numbers may exceed the 11 digits used for fractions: this one has 12 and the next
        // one 13, and neither changes to exponent form.
        QTest::newRow("big integer shown whole") << QByteArray("123456789*1000=") << QByteArray("123456789000") << none;
        QTest::newRow("2^40 shown whole") << QByteArray("1099511627776+0=") << QByteArray("1099511627776") << none;
        QTest::newRow("small value in exponent form")
            << QByteArray("0,00001/3=") << QByteArray("3,3333333333E-6") << none;
        QTest::newRow("large value in exponent form")
            << QByteArray("100000000000000000000*3=") << QByteArray("3E20") << none;
        // "*" takes 1E20 as the first number and "=" multiplies it by the same displayed number.
        // 1E40 is beyond the largest real, about 1,7E38, so the key fails and the typed digits
        // stay on the display.
        QTest::newRow("overflow keeps the accumulator")
            << QByteArray("100000000000000000000*=") << QByteArray("100000000000000000000")
            << QStringList{"D\u00e9bordement flottant"};
        // The square of this number lies below 2^-128, about 2,9E-39, the smallest real. Unlike
        // overflow this is no error: the result is 0 and no message appears.
        QTest::newRow("underflow gives 0") << QByteArray("0,00000000000000000001*=") << QByteArray("0") << none;
        // 0-4= leaves -4 on the display; the root then fails and must not change it.
        QTest::newRow("square root of a negative number")
            << QByteArray("0-4=s") << QByteArray("-4") << QStringList{"Op\u00e9ration flottante incorrecte"};
        QTest::newRow("reciprocal of zero")
            << QByteArray("0x") << QByteArray("0") << QStringList{"Division flottante par z\u00e9ro"};
        // Commas are not checked while typing. The text is converted only when "=" needs its
        // value, so the message quotes it whole and the display keeps it.
        QTest::newRow("two commas") << QByteArray("1+2,,3=") << QByteArray("2,,3")
                                    << QStringList{"'2,,3' n'est pas une valeur flottante correcte"};
        QTest::newRow("reciprocal of an empty display")
            << QByteArray("x") << QByteArray("") << QStringList{"'' n'est pas une valeur flottante correcte"};
        // The commas are appended to the 2 still displayed, so "*" fails on "2,," and "+" stays
        // pending. The 3 then starts a new number and "=" gives 2+3 = 5; had "*" taken over, the
        // result would be 6.
        QTest::newRow("a failed operator is not pending")
            << QByteArray("2+,,*3=") << QByteArray("5") << QStringList{"'2,,' n'est pas une valeur flottante correcte"};
    }

    void calculator()
    {
        QFETCH(QByteArray, keys);
        QFETCH(QByteArray, display);
        QFETCH(QStringList, errors);
        // A new calculator for each row, because accumulator, pending operator and flags outlive a
        // key sequence.
        TCalculator calc;
        QCOMPARE(Press(calc, keys.toStdString()), errors);
        QCOMPARE(Bytes(calc.Display), display);
    }

    void failedDivisionKeepsAccumulator()
    {
        TCalculator calc;
        Press(calc, "7/0");
        // The "=" is pressed apart from "7/0" so that the list holds only the messages of this one
        // key.
        const QStringList errors = Press(calc, "=");
        QCOMPARE(errors.size(), 1);
        QCOMPARE(calc.Accumulator, 7.0L);
        QCOMPARE(calc.PendingOperator, '/');
        // The pending division is still there for the next number.
        Press(calc, "2=");
        // 7 is still in the accumulator and "/" still pending, and the 2 replaces the 0 on the
        // display, hence 7/2 = 3,5.
        QCOMPARE(Bytes(calc.Display), QByteArray("3,5"));
    }

    void resetKeepsStartNewNumber()
    {
        TCalculator calc;
        Press(calc, "2+");
        // Checked before the reset as well, so that the same check afterwards shows the flag was
        // kept and not newly set.
        QVERIFY(calc.StartNewNumber);
        // Reset empties the display, the accumulator with its flag and the pending operator, but
        // leaves StartNewNumber as it was.
        calc.Reset();
        QVERIFY(calc.StartNewNumber);
        QVERIFY(!calc.AccumulatorSet);
        QCOMPARE(calc.PendingOperator, '\0');
        QCOMPARE(calc.Accumulator, 0.0L);
        QVERIFY(calc.Display.empty());
    }

    void real48_data()
    {
        QTest::addColumn<double>("mantissa"); // value = mantissa × 2^exponent, exactly
        QTest::addColumn<int>("exponent");
        QTest::addColumn<double>("expectedMantissa");
        QTest::addColumn<int>("expectedExponent");
        QTest::addColumn<bool>("overflow");
        QTest::newRow("one") << 1.0 << 0 << 1.0 << 0 << false;
        QTest::newRow("39-bit fraction kept")
            << 1.0 + std::ldexp(1.0, -39) << 0 << 1.0 + std::ldexp(1.0, -39) << 0 << false;
        // Between 1 and 2 neighbouring stored values are 2^-39 apart, so 1 + 2^-40 lies exactly
        // halfway. The tie goes to the neighbour whose last bit is 0, here 1.
        QTest::newRow("half a unit rounds to even") << 1.0 + std::ldexp(1.0, -40) << 0 << 1.0 << 0 << false;
        // Halfway again, now between 1 + 2^-39, whose last bit is 1, and 1 + 2^-38, whose last bit
        // is 0. The tie goes up this time, which tells rounding to even from simply cutting off.
        QTest::newRow("one and a half units round to even")
            << 1.0 + 3 * std::ldexp(1.0, -40) << 0 << 1.0 + std::ldexp(1.0, -38) << 0 << false;
        // 2^-41 is a quarter of the spacing, so the nearest stored value is 1.
        QTest::newRow("just under half rounds down") << 1.0 + std::ldexp(1.0, -41) << 0 << 1.0 << 0 << false;
        QTest::newRow("largest") << 2.0 - std::ldexp(1.0, -39) << 126 << 2.0 - std::ldexp(1.0, -39) << 126 << false;
        // Three quarters of a step above the largest value, so rounding carries to 2^127, which
        // does not fit. The range therefore has to be judged after rounding, not before.
        QTest::newRow("rounds up past the largest") << 2.0 - std::ldexp(1.0, -41) << 126 << 0.0 << 0 << true;
        QTest::newRow("2^127") << 1.0 << 127 << 0.0 << 0 << true;
        QTest::newRow("negative too large") << -1.0 << 130 << 0.0 << 0 << true;
        QTest::newRow("smallest") << 1.0 << -128 << 1.0 << -128 << false;
        // Too small is not an error: half the smallest value becomes 0, while too large throws.
        QTest::newRow("under the smallest becomes 0") << 1.0 << -129 << 0.0 << 0 << false;
        QTest::newRow("negative kept") << -1.5 << -3 << -1.5 << -3 << false;
    }

    void real48()
    {
        QFETCH(double, mantissa);
        QFETCH(int, exponent);
        QFETCH(double, expectedMantissa);
        QFETCH(int, expectedExponent);
        QFETCH(bool, overflow);
        const long double value = std::ldexp(static_cast<long double>(mantissa), exponent);
        // In the overflow rows the expected mantissa and exponent are only fillers, so the test
        // must return before they are compared.
        if (overflow) {
            QVERIFY_THROWS_EXCEPTION(EFloatError, StoreReal48(value));
            return;
        }
        QCOMPARE(StoreReal48(value), std::ldexp(static_cast<long double>(expectedMantissa), expectedExponent));
    }

    void real48OfOneTenth()
    {
        const long double stored = StoreReal48(0.1L);
        QVERIFY(stored != 0.1L);
        // One tenth lies between 2^-4 and 2^-3, where stored values are 2^-43 apart. Rounding to
        // the nearest is off by at most 2^-44, which is within the limit of 0.1 × 2^-40, about
        // 2^-43.3.
        QVERIFY(std::fabs(stored - 0.1L) <= std::ldexp(0.1L, -40));
        // Storing a value that is already rounded must not move it, otherwise numbers would drift
        // as they pass through the accumulator again and again.
        QCOMPARE(StoreReal48(stored), stored);
    }

    void textToFloat_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << QByteArray("12") << true << 12.0;
        QTest::newRow("blanks around") << QByteArray("  12 ") << true << 12.0;
        QTest::newRow("comma") << QByteArray("-1,5") << true << -1.5;
        QTest::newRow("plus") << QByteArray("+2") << true << 2.0;
        // Digits may be missing on one side of the comma but not on both: "1," and ",5" are
        // numbers, "," alone is not.
        QTest::newRow("trailing comma") << QByteArray("1,") << true << 1.0;
        QTest::newRow("leading comma") << QByteArray(",5") << true << 0.5;
        QTest::newRow("exponent") << QByteArray("1E3") << true << 1000.0;
        QTest::newRow("negative exponent") << QByteArray("25e-2") << true << 0.25;
        // In the rows marked false the value is a filler that is not compared.
        QTest::newRow("empty") << QByteArray("") << false << 0.0;
        QTest::newRow("comma alone") << QByteArray(",") << false << 0.0;
        QTest::newRow("two commas") << QByteArray("1,2,3") << false << 0.0;
        QTest::newRow("point is not the separator") << QByteArray("1.5") << false << 0.0;
        QTest::newRow("exponent without digits") << QByteArray("1E") << false << 0.0;
        QTest::newRow("two signs") << QByteArray("--1") << false << 0.0;
        QTest::newRow("letters") << QByteArray("abc") << false << 0.0;
        QTest::newRow("blank inside") << QByteArray("1 2") << false << 0.0;
    }

    void textToFloat()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        // A value that no row expects. If the text is refused the variable must still hold it, so
        // callers can rely on a failed conversion leaving their number alone.
        long double v = -99;
        QCOMPARE(TextToFloat(text.toStdString(), v), valid);
        if (valid)
            QCOMPARE(static_cast<double>(v), value);
        else
            QCOMPARE(v, -99.0L);
    }

    void generalFormat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("zero") << 0.0 << 15 << QByteArray("0");
        QTest::newRow("fraction") << 0.25 << 15 << QByteArray("0,25");
        QTest::newRow("negative") << -2.5 << 15 << QByteArray("-2,5");
        QTest::newRow("integer") << 100.0 << 15 << QByteArray("100");
        // The precision is also the limit for whole digits: with 15, a number of 15 digits stays
        // fixed, and one of 16 goes to exponent form, rounded to 15 significant digits.
        QTest::newRow("15 integer digits stay fixed") << 123456789012345.0 << 15 << QByteArray("123456789012345");
        QTest::newRow("16 integer digits") << 1234567890123456.0 << 15 << QByteArray("1,23456789012346E15");
        QTest::newRow("large") << 1e20 << 15 << QByteArray("1E20");
        // The lower limit of fixed form: 0,00001 is still written out, while 1,5E-7 below is not.
        QTest::newRow("0,00001 stays fixed") << 0.00001 << 15 << QByteArray("0,00001");
        QTest::newRow("small") << 1.5e-7 << 15 << QByteArray("1,5E-7");
        QTest::newRow("third") << 1.0 / 3 << 15 << QByteArray("0,333333333333333");
        // Rounded to six digits this is 1,00000; the carry reaches the whole part and the zeros at
        // the end are dropped together with the comma.
        QTest::newRow("rounding carries") << 0.9999996 << 6 << QByteArray("1");
        // The form is chosen after rounding: 999999.6 has six whole digits, but rounds to 1000000
        // with seven, more than the precision of 6.
        QTest::newRow("rounding to exponent form") << 999999.6 << 6 << QByteArray("1E6");
    }

    void generalFormat()
    {
        QFETCH(double, value);
        QFETCH(int, precision);
        QFETCH(QByteArray, text);
        QCOMPARE(Bytes(FloatToStrGeneral(value, precision)), text);
    }

    void resultFitsFifteenCharacters_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        // Each of the first three texts is exactly 15 characters long, so sign, comma, leading
        // zeros and exponent all cost digits: 11 significant digits remain here, 9 in each of the
        // next two rows.
        QTest::newRow("largest real") << 1.7014118346e38 << QByteArray("1,7014118346E38");
        QTest::newRow("negative small") << -1.2345678901234e-30 << QByteArray("-1,23456789E-30");
        QTest::newRow("fixed with leading zeros") << -0.000123456789012 << QByteArray("-0,000123456789");
        // The sign of a negative zero must not be shown.
        QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    }

    void resultFitsFifteenCharacters()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        QCOMPARE(Bytes(FormatResult(value)), text);
    }

    void calcKeys_data()
    {
        QTest::addColumn<char>("key");
        // The kinds are held as int because TCalcKey is not among the types declared to Qt at the
        // top.
        QTest::addColumn<int>("kind");
        QTest::newRow("digit") << '7' << int(TCalcKey::Digit);
        QTest::newRow("comma") << ',' << int(TCalcKey::Comma);
        // The point is accepted as a key for the comma, although TextToFloat refuses it inside a
        // number. The calculator thus has to put a comma on the display for either key.
        QTest::newRow("point") << '.' << int(TCalcKey::Comma);
        QTest::newRow("minus") << '-' << int(TCalcKey::Operator);
        QTest::newRow("equals") << '=' << int(TCalcKey::Equals);
        QTest::newRow("C") << 'C' << int(TCalcKey::Clear);
        QTest::newRow("c") << 'c' << int(TCalcKey::Clear);
        QTest::newRow("s") << 's' << int(TCalcKey::SquareRoot);
        QTest::newRow("X") << 'X' << int(TCalcKey::Reciprocal);
        QTest::newRow("other letter") << 'a' << int(TCalcKey::None);
        QTest::newRow("Enter") << '\r' << int(TCalcKey::None);
    }

    void calcKeys()
    {
        QFETCH(char, key);
        QFETCH(int, kind);
        QCOMPARE(int(CalcKeyOf(key)), kind);
    }

    // ---- clock ----
    void clockSpin_data()
    {
        QTest::addColumn<QByteArray>("time");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<TClockField>("field");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QByteArray>("newTime");
        QTest::addColumn<QByteArray>("newDate");
        const QByteArray t("12:05:30"), d("15/06/2001");
        // A field stops at its limit; it neither wraps round nor carries into the next one, so 23
        // hours plus one leaves both time and date alone.
        QTest::newRow("hours held at 23")
            << QByteArray("23:10:00") << d << TClockField::Hours << 1 << QByteArray("23:10:00") << d;
        QTest::newRow("hours up") << QByteArray("09:10:00") << d << TClockField::Hours << 1 << QByteArray("10:10:00")
                                  << d;
        QTest::newRow("hours held at 0") << QByteArray("00:10:00") << d << TClockField::Hours << -1
                                         << QByteArray("00:10:00") << d;
        QTest::newRow("minutes held at 59")
            << QByteArray("12:59:30") << d << TClockField::Minutes << 1 << QByteArray("12:59:30") << d;
        QTest::newRow("minutes down") << t << d << TClockField::Minutes << -1 << QByteArray("12:04:30") << d;
        QTest::newRow("day held at 1") << t << QByteArray("01/03/2001") << TClockField::Day << -1 << t
                                       << QByteArray("01/03/2001");
        // The day is limited to 31 whatever the month, so the labels may show 31/04/2001 for a
        // while. Such a date is turned down only when it is applied, as clockApply checks.
        QTest::newRow("day held at 31") << t << QByteArray("31/04/2001") << TClockField::Day << 1 << t
                                        << QByteArray("31/04/2001");
        QTest::newRow("day up") << t << QByteArray("09/03/2001") << TClockField::Day << 1 << t
                                << QByteArray("10/03/2001");
        QTest::newRow("month held at 12")
            << t << QByteArray("05/12/2001") << TClockField::Month << 1 << t << QByteArray("05/12/2001");
        QTest::newRow("month held at 1") << t << QByteArray("05/01/2001") << TClockField::Month << -1 << t
                                         << QByteArray("05/01/2001");
        QTest::newRow("month up") << t << QByteArray("05/09/2001") << TClockField::Month << 1 << t
                                  << QByteArray("05/10/2001");
        QTest::newRow("year held at 1900")
            << t << QByteArray("05/06/1900") << TClockField::Year << -1 << t << QByteArray("05/06/1900");
        QTest::newRow("year held at 2099")
            << t << QByteArray("05/06/2099") << TClockField::Year << 1 << t << QByteArray("05/06/2099");
        // A year below 100 first gets 1900 added and is then stepped: 0099 becomes 1999, minus one
        // 1998. Likewise 0000 becomes 1900, plus one 1901.
        QTest::newRow("two-digit year is 19xx")
            << t << QByteArray("05/06/0099") << TClockField::Year << -1 << t << QByteArray("05/06/1998");
        QTest::newRow("year 0 is 1900") << t << QByteArray("05/06/0000") << TClockField::Year << 1 << t
                                        << QByteArray("05/06/1901");
        QTest::newRow("nothing selected") << t << d << TClockField::None << 1 << t << d;
    }

    void clockSpin()
    {
        QFETCH(QByteArray, time);
        QFETCH(QByteArray, date);
        QFETCH(TClockField, field);
        QFETCH(int, delta);
        QFETCH(QByteArray, newTime);
        QFETCH(QByteArray, newDate);
        std::string l1 = time.toStdString(), l2 = date.toStdString();
        // Both labels are rewritten in place. The test compares both, so a change to the label
        // that was not being spun shows up too.
        SpinClockField(l1, l2, field, delta);
        QCOMPARE(Bytes(l1), newTime);
        QCOMPARE(Bytes(l2), newDate);
    }

    void clockLabels()
    {
        QCOMPARE(Bytes(FormatClockTime(7, 5, 9)), QByteArray("07:05:09"));
        // Day, month and year all differ, so exchanged arguments would be noticed.
        QCOMPARE(Bytes(FormatClockDate(1, 2, 2003)), QByteArray("01/02/2003"));
    }

    void clockApply_data()
    {
        QTest::addColumn<QByteArray>("time");
        QTest::addColumn<QByteArray>("date");
        // An empty optional means that the setter must not be called at all.
        QTest::addColumn<std::optional<TLocalDateTime>>("set");
        QTest::newRow("plain") << QByteArray("12:34:56") << QByteArray("15/06/2001")
                               << std::optional<TLocalDateTime>(TLocalDateTime{2001, 6, 15, 12, 34, 56, 0});
        QTest::newRow("29 February of a leap year")
            << QByteArray("00:00:00") << QByteArray("29/02/2024")
            << std::optional<TLocalDateTime>(TLocalDateTime{2024, 2, 29, 0, 0, 0, 0});
        // Years divisible by 100 are leap years only when 400 divides them as well: 2000 is one,
        // 1900 below is not.
        QTest::newRow("2000 is a leap year")
            << QByteArray("23:59:59") << QByteArray("29/02/2000")
            << std::optional<TLocalDateTime>(TLocalDateTime{2000, 2, 29, 23, 59, 59, 0});
        QTest::newRow("31 February") << QByteArray("12:00:00") << QByteArray("31/02/2001")
                                     << std::optional<TLocalDateTime>();
        QTest::newRow("29 February 2001")
            << QByteArray("12:00:00") << QByteArray("29/02/2001") << std::optional<TLocalDateTime>();
        QTest::newRow("1900 is no leap year")
            << QByteArray("12:00:00") << QByteArray("29/02/1900") << std::optional<TLocalDateTime>();
        QTest::newRow("31 April") << QByteArray("12:00:00") << QByteArray("31/04/2001")
                                  << std::optional<TLocalDateTime>();
        QTest::newRow("unreadable label")
            << QByteArray("--:--:--") << QByteArray("15/06/2001") << std::optional<TLocalDateTime>();
    }

    void clockApply()
    {
        QFETCH(QByteArray, time);
        QFETCH(QByteArray, date);
        QFETCH(std::optional<TLocalDateTime>, set);
        std::vector<TLocalDateTime> calls;
        // Records the calls instead of setting anything, and answers true as if the system had
        // accepted the time.
        SetClockSetter([&](const TLocalDateTime& w) {
            calls.push_back(w);
            return true;
        });
        ApplyClockLabels(time.toStdString(), date.toStdString());
        // The setter above refers to the local vector, so the guard goes back before the first
        // check: a failing QCOMPARE returns at once and would leave a setter pointing to a dead
        // variable.
        InstallClockGuard();
        // Comes before the look at calls.front(), which needs at least one entry.
        QCOMPARE(calls.size(), set ? 1u : 0u);
        if (set)
            QVERIFY(calls.front() == *set);
    }

    // A refusal by the system comes back only as the result false, with no exception, and the
    // setter is asked once, without a second attempt.
    void clockRefusedIsSilent()
    {
        int calls = 0;
        SetClockSetter([&](const TLocalDateTime&) {
            ++calls;
            return false; // as the system answers a user without the right
        });
        QVERIFY(!SetLocalDateTime({2001, 6, 15, 12, 0, 0, 0}));
        InstallClockGuard();
        QCOMPARE(calls, 1);
    }

    // ---- calendar ----
    void monthMoves_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("months");
        QTest::addColumn<int>("newYear");
        QTest::addColumn<int>("newMonth");
        QTest::addColumn<int>("newDay");
        // A day the target month lacks becomes that month's last day: 31 January gives 28
        // February, or the 29th in a leap year.
        QTest::newRow("31 January to 28 February") << 2001 << 1 << 31 << 1 << 2001 << 2 << 28;
        QTest::newRow("31 January to 29 February") << 2004 << 1 << 31 << 1 << 2004 << 2 << 29;
        QTest::newRow("2000 has a 29 February") << 2000 << 1 << 30 << 1 << 2000 << 2 << 29;
        QTest::newRow("2100 has no 29 February") << 2100 << 3 << 29 << -1 << 2100 << 2 << 28;
        QTest::newRow("December to January") << 2001 << 12 << 15 << 1 << 2002 << 1 << 15;
        QTest::newRow("January to December") << 2002 << 1 << 15 << -1 << 2001 << 12 << 15;
        QTest::newRow("31 March back to February") << 2001 << 3 << 31 << -1 << 2001 << 2 << 28;
        QTest::newRow("31 May to 30 June") << 2001 << 5 << 31 << 1 << 2001 << 6 << 30;
        QTest::newRow("31 December back to 30 November") << 2001 << 12 << 31 << -1 << 2001 << 11 << 30;
        // The last day of a month is not treated specially: 30 June goes to 30 July, not to the
        // 31st.
        QTest::newRow("day kept") << 2001 << 6 << 30 << 1 << 2001 << 7 << 30;
    }

    void monthMoves()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(int, months);
        QFETCH(int, newYear);
        QFETCH(int, newMonth);
        QFETCH(int, newDay);
        const TCalendarDate moved = MoveMonths({year, month, day}, months);
        QCOMPARE(moved.Year, newYear);
        QCOMPARE(moved.Month, newMonth);
        QCOMPARE(moved.Day, newDay);
    }

    void heading_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QByteArray>("heading");
        // Two blanks separate the month from the year.
        QTest::newRow("janvier") << 2002 << 1 << QByteArray("janvier  2002");
        QTest::newRow("f\xe9vrier") << 2001 << 2 << QByteArray("f\xe9vrier  2001");
        QTest::newRow("ao\xfbt") << 1999 << 8 << QByteArray("ao\xfbt  1999");
        // The literal is split because a hex escape takes in all the hex digits that follow, and
        // the "c" and "e" of the next letters are such digits. In the two rows above, "v" and "t"
        // end the escape by themselves.
        QTest::newRow("d\xe9"
                      "cembre")
            << 2010 << 12
            << QByteArray("d\xe9"
                          "cembre  2010");
    }

    void heading()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QByteArray, heading);
        QCOMPARE(Bytes(CalendarHeading(year, month)), heading);
    }

    // ---- notepad ----
    void notesPath_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("repaired");
        QTest::newRow("root directory") << QByteArray("//Tobrelo.nte") << QByteArray("/Tobrelo.nte");
        // What results when a folder that already ends in "/" is joined to the name with another
        // "/".
        QTest::newRow("folder with its separator")
            << QByteArray("/home/u//Tobrelo.nte") << QByteArray("/home/u/Tobrelo.nte");
        // Only the first double separator loses a character, and the result is not searched again;
        // hence three in a row still leave two.
        QTest::newRow("only the first place") << QByteArray("/a//b//Tobrelo.nte") << QByteArray("/a/b//Tobrelo.nte");
        QTest::newRow("three in a row lose one") << QByteArray("/a///Tobrelo.nte") << QByteArray("/a//Tobrelo.nte");
        QTest::newRow("plain path") << QByteArray("/home/u/Tobrelo.nte") << QByteArray("/home/u/Tobrelo.nte");
    }

    void notesPath()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, repaired);
        QCOMPARE(Bytes(RepairNotesPath(path.toStdString())), repaired);
    }

    void textAreaLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Lines>("lines");
        QTest::newRow("empty") << QByteArray("") << Lines{};
        QTest::newRow("one line") << QByteArray("abc") << Lines{"abc"};
        // A line feed ends a line, so whatever follows the last one counts only if it is not
        // empty. "abc" and "abc\n" both give one line, "abc\n\n" gives two.
        QTest::newRow("caret line is not a line") << QByteArray("abc\n") << Lines{"abc"};
        QTest::newRow("empty last line") << QByteArray("abc\n\n") << Lines{"abc", ""};
        QTest::newRow("blank only") << QByteArray("\n") << Lines{""};
    }

    void textAreaLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(Lines, lines);
        QCOMPARE(TextAreaLines(text.toStdString()), lines);
        // Loading lines and reading them back gives the same lines.
        QCOMPARE(TextAreaLines(TextAreaText(lines)), lines);
    }

    // ---- printer text output ----
    void textLayout_data()
    {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<int>("pageWidth");
        QTest::addColumn<Pieces>("pieces");
        QTest::addColumn<int>("pages");
        // A piece is given as page (counted from 1), x, y and text. The page is 200 high in all
        // these rows, enough to keep them on one page.
        QTest::newRow("one line") << Lines{"abc"} << 100 << Pieces{{1, 0, 0, "abc"}} << 1;
        QTest::newRow("lines advance by height plus 2")
            << Lines{"a", "b"} << 100 << Pieces{{1, 0, 0, "a"}, {1, 0, 22, "b"}} << 1;
        // A line with text advances by 22, an empty one only by 20, so "b" stands at 22 + 20 = 42.
        QTest::newRow("empty line advances by the height")
            << Lines{"a", "", "b"} << 100 << Pieces{{1, 0, 0, "a"}, {1, 0, 42, "b"}} << 1;
        QTest::newRow("tab") << Lines{"a\tb"} << 200 << Pieces{{1, 0, 0, "a"}, {1, 80, 0, "b"}} << 1;
        QTest::newRow("tab at the start") << Lines{"\tb"} << 200 << Pieces{{1, 80, 0, "b"}} << 1;
        // Eight characters end exactly at 80, itself a tab stop; the tab still has to move, so "b"
        // goes to 160.
        QTest::newRow("tab on a tab stop goes to the next")
            << Lines{"abcdefgh\tb"} << 200 << Pieces{{1, 0, 0, "abcdefgh"}, {1, 160, 0, "b"}} << 1;
        QTest::newRow("two tabs") << Lines{"a\t\tb"} << 200 << Pieces{{1, 0, 0, "a"}, {1, 160, 0, "b"}} << 1;
        QTest::newRow("wrapped after the last character that fits")
            << Lines{"abcdefghijkl"} << 100 << Pieces{{1, 0, 0, "abcdefghij"}, {1, 0, 22, "kl"}} << 1;
        QTest::newRow("wrapped twice") << Lines{"abcdefghijklmnopqrstuv"} << 100
                                       << Pieces{{1, 0, 0, "abcdefghij"}, {1, 0, 22, "klmnopqrst"}, {1, 0, 44, "uv"}}
                                       << 1;
        // Five wide characters fill 5 × 20 = 100 units, exactly the page width, and still fit; the
        // sixth wraps.
        QTest::newRow("wide characters") << Lines{"WWWWWW"} << 100 << Pieces{{1, 0, 0, "WWWWW"}, {1, 0, 22, "W"}} << 1;
        // The tab leads from 80 to 160, beyond the width of 100. The text after it starts the next
        // line at x = 0, without the indent.
        QTest::newRow("text after a tab past the edge wraps")
            << Lines{"abcdefgh\tb"} << 100 << Pieces{{1, 0, 0, "abcdefgh"}, {1, 0, 22, "b"}} << 1;
        // A line takes its first character even if it is too wide for the page; otherwise no line
        // could ever take it and the layout would not get on.
        QTest::newRow("character wider than the page")
            << Lines{"WW"} << 15 << Pieces{{1, 0, 0, "W"}, {1, 0, 22, "W"}} << 1;
        QTest::newRow("8-bit text kept") << Lines{"\xe9t\xe9"} << 100 << Pieces{{1, 0, 0, "\xe9t\xe9"}} << 1;
    }

    void textLayout()
    {
        QFETCH(Lines, lines);
        QFETCH(int, pageWidth);
        QFETCH(Pieces, pieces);
        QFETCH(int, pages);
        const TTextLayout layout = LayoutTextLines(lines, TFixedMetrics(), pageWidth, 200);
        // Must come first: a different count ends the test here, so the index in the loop stays
        // valid for both lists.
        QCOMPARE(layout.Pieces.size(), pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const TPrintedText& got = layout.Pieces[i];
            QVERIFY2(got == pieces[i], qPrintable(QStringLiteral("piece %1: page %2 at %3,%4 \"%5\"")
                                                      .arg(i)
                                                      .arg(got.Page)
                                                      .arg(got.X)
                                                      .arg(got.Y)
                                                      .arg(QString::fromLatin1(Bytes(got.Text)))));
        }
        QCOMPARE(layout.PageCount, pages);
    }

    void pageBreaks()
    {
        // Page 200 high, lines 22 apart: a line starts a new page once the position
        // passes 200 - 2 × 20 = 160, so lines go at 0, 22, ..., 154: eight a page.
        const TTextLayout layout = LayoutTextLines(Numbered(17), TFixedMetrics(), 100, 200);
        QCOMPARE(layout.PageCount, 3);
        QCOMPARE(layout.Pieces.size(), 17u);
        for (std::size_t i = 0; i < 17; ++i) {
            QCOMPARE(layout.Pieces[i].Page, static_cast<int>(i / 8 + 1));
            QCOMPARE(layout.Pieces[i].Y, static_cast<int>(i % 8) * 22);
        }

        // A wrapped continuation is a line of its own for the page break.
        Lines wrapped = Numbered(7);
        // The seven lines before it take the positions 0 to 132. The first ten characters get the
        // last place, 154, and the rest opens page 2.
        wrapped.push_back("abcdefghijkl");
        const TTextLayout second = LayoutTextLines(wrapped, TFixedMetrics(), 100, 200);
        QCOMPARE(second.PageCount, 2);
        QVERIFY(second.Pieces[7] == (TPrintedText{1, 0, 154, "abcdefghij"}));
        QVERIFY(second.Pieces[8] == (TPrintedText{2, 0, 0, "kl"}));

        // Empty lines count too: the ninth line, empty, opens page 2.
        Lines trailing = Numbered(8);
        trailing.push_back("");
        // The page counts although the empty line puts no piece on it.
        QCOMPARE(LayoutTextLines(trailing, TFixedMetrics(), 100, 200).PageCount, 2);

        // A text without lines still makes one page, not zero.
        QCOMPARE(LayoutTextLines({}, TFixedMetrics(), 100, 200).PageCount, 1);

        // A page shorter than two lines still takes one line each: none is left blank.
        const TTextLayout tiny = LayoutTextLines(Numbered(2), TFixedMetrics(), 100, 30);
        // Here the limit is 30 - 2 × 20 = -10, which even position 0 passes. A page must therefore
        // take a line before it can be left, or the first page would stay blank.
        QCOMPARE(tiny.PageCount, 2);
        QVERIFY(tiny.Pieces[0] == (TPrintedText{1, 0, 0, "L1"}));
        QVERIFY(tiny.Pieces[1] == (TPrintedText{2, 0, 0, "L2"}));
    }
};

// Starts without a GUI application, which is enough because the tests use made-up metrics instead
// of fonts. The moc output is included after it because the Q_OBJECT class is defined in this
// source and not in a header.
QTEST_GUILESS_MAIN(TestAccessories)
#include "test_accessories.moc"
