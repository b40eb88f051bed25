#pragma once
// The pocket calculator's arithmetic, without widgets: a 6-byte real (sign,
// 39-bit fraction, 8-bit exponent), the text conversions of its display and the
// left-to-right evaluation with one accumulator and one pending operator.
#include <stdexcept>
#include <string>
#include <string_view>

// A floating-point failure; what() is the French message (Windows-1252).
class EFloatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

extern const char* const FloatOverflowText; // result too large for the 6-byte real
extern const char* const FloatZeroDivideText; // division by zero
extern const char* const FloatInvalidOpText; // square root of a negative number

// Rounds an extended value to the nearest 6-byte real. Too large a magnitude
// throws EFloatError(FloatOverflowText); too small a one becomes 0.
long double StoreReal48(long double Value);

// Reads a number as typed: blanks around it, an optional sign, digits with at most
// one decimal comma, an optional exponent ("E" or "e", optional sign, digits).
// False when Text is not such a number.
bool TextToFloat(std::string_view Text, long double& Value);

// Like TextToFloat, but throws EFloatError("'Text' n'est pas une valeur flottante correcte").
long double StrToFloat(std::string_view Text);

// General format with up to Precision significant digits and a decimal comma:
// fixed notation when the integer part has at most Precision digits and the
// magnitude is at least 0,00001, otherwise «1,5E-7» / «1E20»; no trailing zeros.
std::string FloatToStrGeneral(long double Value, int Precision = 15);

// The text shown for a result: integers whole, other values in the general
// format rounded to the digits the 6-byte real really holds (so inexact fractions
// such as 0.1 + 0.2 show no noise), at most 15 characters.
std::string FormatResult(long double Value);

class TCalculator {
public:
    std::string Display;
    long double Accumulator = 0;
    long double Operand = 0;
    char PendingOperator = 0; // 0 (none), '+', '-', '*' or '/'
    bool AccumulatorSet = false;
    bool StartNewNumber = false;

    // Each operation either completes or throws EFloatError and leaves the state
    // as it was, except that Operand may already hold the display's number.
    void Reset();
    void Digit(char D);
    void Comma();
    void Equals();
    void Operator(char Op);
    void Reciprocal();
    void SquareRoot();
};

// What a key does in the calculator window.
enum class TCalcKey { None, Digit, Comma, Operator, Equals, Clear, SquareRoot, Reciprocal };
TCalcKey CalcKeyOf(char Key);
