/*
 * Runs the keypad arithmetic as a small state machine whose input and output are both the Display
 * text. Digit and Comma append characters; Equals parses the text, joins it to Accumulator with
 * PendingOperator and puts the formatted result back. Operator calls Equals before storing its
 * sign, which gives left-to-right evaluation without precedence. The arithmetic runs in long
 * double, but operands and accumulators pass through StoreReal48. StartNewNumber makes the next
 * digit replace a finished number, and AccumulatorSet tells the first operand from later ones.
 */
#include "accessories/Calculator.h"

#include <charconv>
#include <cmath>
#include <string>

// The literal is cut after \xE9 because a hex escape takes in every hex digit that follows, and
// the b of the next word is one.
const char* const FloatOverflowText = "D\xE9"
                                      "bordement flottant";
const char* const FloatZeroDivideText = "Division flottante par z\xE9ro";
const char* const FloatInvalidOpText = "Op\xE9ration flottante incorrecte";

namespace {

// Significant bits of the 6-byte real: the hidden leading bit and the 39-bit fraction.
constexpr int Real48Bits = 40;
// Binary exponents e of the values 1.f × 2^e it can hold.
constexpr int Real48MaxExp = 126;
constexpr int Real48MinExp = -128;

// Decimal digits the 6-byte real holds for certain (40 bits are 12.04 digits; one
// is given up to absorb the rounding of earlier operations).
constexpr int ResultDigits = 11;
constexpr std::size_t MaxResultLength = 15;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// For 5, frexp gives 0.625 and exp 3; 0.625 × 2^40 is already whole, exp - 1 is 2, and scaling
// back by 2^(3 - 40) returns 5. NaN comes back as 0.
long double StoreReal48(long double Value)
{
    if (Value == 0 || std::isnan(Value))
        return 0;
    if (std::isinf(Value))
        throw EFloatError(FloatOverflowText);
    int exp = 0;
    const long double m = std::frexp(Value, &exp); // |m| in [0.5, 1)
    long double scaled = std::nearbyint(std::ldexp(m, Real48Bits));
    // A mantissa just below 1 can round up to 2^40, which needs 41 bits. Halving it and raising
    // the exponent keeps the value, and the range tests below then see the rounded number.
    if (std::fabs(scaled) >= std::ldexp(1.0L, Real48Bits)) { // rounded up to the next power of two
        scaled /= 2;
        ++exp;
    }
    // Value = 1.f × 2^(exp - 1)
    if (exp - 1 > Real48MaxExp)
        throw EFloatError(FloatOverflowText);
    if (exp - 1 < Real48MinExp)
        return 0;
    return std::ldexp(scaled, exp - Real48Bits);
}

bool TextToFloat(std::string_view Text, long double& Value)
{
    std::size_t i = 0, n = Text.size();
    while (i < n && IsBlank(Text[i]))
        ++i;
    while (n > i && IsBlank(Text[n - 1]))
        --n;
    std::string plain; // the same number in the form from_chars reads
    // from_chars refuses a leading plus sign, so only a minus is copied.
    if (i < n && (Text[i] == '+' || Text[i] == '-')) {
        if (Text[i] == '-')
            plain += '-';
        ++i;
    }
    // Counts the digits on both sides of the comma, so «,5» and «5,» are numbers while a lone
    // comma or sign is not.
    int digits = 0;
    while (i < n && IsDigit(Text[i])) {
        plain += Text[i++];
        ++digits;
    }
    if (i < n && Text[i] == ',') {
        plain += '.';
        ++i;
        while (i < n && IsDigit(Text[i])) {
            plain += Text[i++];
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (Text[i] == 'E' || Text[i] == 'e')) {
        plain += 'e';
        ++i;
        if (i < n && (Text[i] == '+' || Text[i] == '-'))
            plain += Text[i++];
        int expDigits = 0;
        while (i < n && IsDigit(Text[i])) {
            plain += Text[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Leftover characters refuse the whole text: a second comma, a blank between digits or a
    // decimal point.
    if (i != n)
        return false;
    long double v = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (ec != std::errc() || end != plain.data() + plain.size())
        return false;
    // Value is written only on success; a number outside the long double range has already been
    // refused through ec.
    Value = v;
    return true;
}

long double StrToFloat(std::string_view Text)
{
    long double v = 0;
    if (!TextToFloat(Text, v))
        throw EFloatError("'" + std::string(Text) + "' n'est pas une valeur flottante correcte");
    return v;
}

std::string FloatToStrGeneral(long double Value, int Precision)
{
    if (Precision < 1)
        Precision = 1;
    if (Value == 0)
        return "0";
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(Value), std::chars_format::scientific, Precision - 1);
    const std::string sci(buf, res.ptr); // "d.ddde±XX"
    const std::size_t e = sci.find('e');
    std::string digits;
    for (std::size_t k = 0; k < e; ++k)
        if (sci[k] != '.')
            digits += sci[k];
    // Read from the rounded text, so a carry counts: 99.96 at 3 digits prints as 1.00e+02 and
    // becomes «100».
    const int exponent = std::stoi(sci.substr(e + 1));
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string text = Value < 0 ? "-" : "";
    if (exponent < Precision && exponent >= -5) {
        if (exponent >= 0) {
            const std::size_t intLen = static_cast<std::size_t>(exponent) + 1;
            // Zeros cut from digits may belong to the integer part: 1500 leaves «15» with intLen
            // 4, so two zeros are put back.
            if (digits.size() <= intLen) {
                text += digits + std::string(intLen - digits.size(), '0');
            } else {
                text += digits.substr(0, intLen) + "," + digits.substr(intLen);
            }
        } else {
            text += "0," + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        }
    } else {
        text += digits.substr(0, 1);
        if (digits.size() > 1)
            text += "," + digits.substr(1);
        text += "E" + std::to_string(exponent);
    }
    return text;
}

std::string FormatResult(long double Value)
{
    // A 15-digit negative integer takes 16 characters with its sign, so it goes on to the general
    // format.
    if (Value == std::trunc(Value) && std::fabs(Value) < 1e15L) {
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, 0);
        std::string whole(buf, res.ptr);
        if (whole == "-0")
            whole = "0";
        if (whole.size() <= MaxResultLength)
            return whole;
    }
    std::string text;
    // Gives up one digit at a time until the text fits: -0.000012345678901 takes 18 characters at
    // 11 digits and fits at 8, as «-0,000012345679».
    for (int digits = ResultDigits; digits >= 1; --digits) {
        text = FloatToStrGeneral(Value, digits);
        if (text.size() <= MaxResultLength)
            break;
    }
    return text;
}

void TCalculator::Reset()
{
    Display.clear();
    Accumulator = 0;
    Operand = 0;
    PendingOperator = 0;
    AccumulatorSet = false;
}

void TCalculator::Digit(char D)
{
    if (StartNewNumber)
        Display.clear();
    Display += D;
    StartNewNumber = false;
}

void TCalculator::Comma() { Display += ','; }

void TCalculator::Equals()
{
    // The first operand is only loaded: the display stays as typed, and unreadable text clears it
    // instead of throwing.
    if (!AccumulatorSet) {
        long double value = 0;
        if (!TextToFloat(Display, value)) {
            Display.clear();
            return;
        }
        Accumulator = StoreReal48(value);
        AccumulatorSet = true;
        StartNewNumber = true;
        return;
    }
    Operand = StoreReal48(StrToFloat(Display));
    long double result = Accumulator;
    // 2 + 3 * 4 = gives 20: the * key first runs Equals, which makes Accumulator 5, and the last
    // Equals multiplies 5 by 4.
    switch (PendingOperator) {
    case '+': result = Accumulator + Operand; break;
    case '-': result = Accumulator - Operand; break;
    case '*': result = Accumulator * Operand; break;
    case '/':
        if (Operand == 0)
            throw EFloatError(FloatZeroDivideText);
        result = Accumulator / Operand;
        break;
    default: break;
    }
    // StoreReal48 may throw on overflow; Accumulator and Display change only after it returns, so
    // both keep their old values then.
    Accumulator = StoreReal48(result);
    Display = FormatResult(Accumulator);
    StartNewNumber = true;
}

void TCalculator::Operator(char Op)
{
    Equals();
    PendingOperator = Op;
}

void TCalculator::Reciprocal()
{
    const long double operand = StoreReal48(StrToFloat(Display));
    Operand = operand;
    // The test sees the rounded operand: 1E-50 is below 2^-128, was stored as 0 and counts as a
    // division by zero.
    if (operand == 0)
        throw EFloatError(FloatZeroDivideText);
    const long double r = 1.0L / operand;
    Accumulator = StoreReal48(r);
    // The display is made from the unrounded quotient, while Accumulator holds the 40-bit one.
    Display = FormatResult(r);
    AccumulatorSet = true;
    StartNewNumber = true;
}

void TCalculator::SquareRoot()
{
    const long double operand = StoreReal48(StrToFloat(Display));
    Operand = operand;
    // Tested first because sqrt would give NaN, which StoreReal48 would turn into 0.
    if (operand < 0)
        throw EFloatError(FloatInvalidOpText);
    const long double r = std::sqrt(operand);
    Accumulator = StoreReal48(r);
    Display = FormatResult(r);
    AccumulatorSet = true;
    StartNewNumber = true;
}

TCalcKey CalcKeyOf(char Key)
{
    if (IsDigit(Key))
        return TCalcKey::Digit;
    switch (Key) {
    // Both keys give the comma, the only decimal sign TextToFloat accepts.
    case ',':
    case '.': return TCalcKey::Comma;
    case '+':
    case '-':
    case '*':
    case '/': return TCalcKey::Operator;
    case '=': return TCalcKey::Equals;
    case 'C':
    case 'c': return TCalcKey::Clear;
    case 'S':
    case 's': return TCalcKey::SquareRoot;
    case 'X':
    case 'x': return TCalcKey::Reciprocal;
    default: return TCalcKey::None;
    }
}
