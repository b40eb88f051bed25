/*
 * Picks numbers, identifiers and time stamps out of single reply lines. The number parsers share
 * one path: FirstDigit finds the start, and ReadNumber converts and leaves Pos behind the digits
 * for the next step. Nothing reports an error; missing parts come back as 0 or empty.
 */
#include "pop3/Pop3Parse.h"

#include "platform/Trim.h"

#include <climits>

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Reads decimal digits from Pos; saturates instead of overflowing on absurd input.
int ReadNumber(std::string_view Line, std::size_t& Pos)
{
    long long Value = 0;
    while (Pos < Line.size() && IsDigit(Line[Pos])) {
        // The last step allowed gives at most 21474836479, which fits long long. Further digits
        // are still consumed, so Pos ends behind the whole number.
        if (Value <= INT_MAX)
            Value = Value * 10 + (Line[Pos] - '0');
        ++Pos;
    }
    return Value > INT_MAX ? INT_MAX : static_cast<int>(Value);
}

std::size_t FirstDigit(std::string_view Line)
{
    std::size_t Pos = 0;
    while (Pos < Line.size() && !IsDigit(Line[Pos]))
        ++Pos;
    return Pos;
}

} // namespace

void ParseNumberAndNumber(std::string_view Line, int& First, int& Second)
{
    First = 0;
    Second = 0;
    std::size_t Pos = FirstDigit(Line);
    if (Pos >= Line.size())
        return;
    const int A = ReadNumber(Line, Pos);
    while (Pos < Line.size() && (Line[Pos] == ' ' || Line[Pos] == '\t' || Line[Pos] == '\r' || Line[Pos] == '\n'))
        ++Pos;
    if (Pos >= Line.size())
        return;
    // Something follows the first number, so it counts even if that is no number: "+OK 2 messages"
    // gives 2 and 0, while "+OK 2" gives 0 and 0.
    First = A;
    Second = ReadNumber(Line, Pos);
}

void ParseNumberAndUidl(std::string_view Line, int& Number, std::string& Uidl)
{
    Number = 0;
    Uidl.clear();
    std::size_t Pos = FirstDigit(Line);
    if (Pos >= Line.size())
        return;
    Number = ReadNumber(Line, Pos);
    while (Pos < Line.size() && Line[Pos] == ' ')
        ++Pos;
    // Only blanks were skipped: a tab here is below 33 and leaves Uidl empty.
    const std::size_t Start = Pos;
    while (Pos < Line.size() && static_cast<unsigned char>(Line[Pos]) >= 33 &&
           static_cast<unsigned char>(Line[Pos]) <= 126)
        ++Pos;
    Uidl.assign(Line.substr(Start, Pos - Start));
}

int ParseFirstNumber(std::string_view Line)
{
    std::size_t Pos = FirstDigit(Line);
    // Without a digit Pos is the line's size, and ReadNumber returns 0.
    return ReadNumber(Line, Pos);
}

std::string ExtractTimeStamp(std::string_view Greeting)
{
    const std::size_t Open = Greeting.find('<');
    if (Open == std::string_view::npos)
        return {};
    const std::size_t Close = Greeting.find('>', Open + 1);
    if (Close == std::string_view::npos)
        return {};
    return std::string(Greeting.substr(Open, Close - Open + 1));
}

std::string TrimArgument(std::string_view Text) { return Trim(Text); }
