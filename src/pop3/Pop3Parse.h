#pragma once
// Stateless pieces of the POP3 client: reply parsers, the APOP digest and the
// argument trimming. All text is 8-bit bytes.
#include <string>
#include <string_view>

// "+OK 2 320" or a listing line "3 1200": the first two decimal numbers.
// Both are 0 when the line has no digit or nothing follows the first number.
void ParseNumberAndNumber(std::string_view Line, int& First, int& Second);

// A UIDL line "3 QhdPYR:00WBw1Ph7x7": the number, then the run of printable
// characters (codes 33 to 126) after it. Without a digit: 0 and empty.
void ParseNumberAndUidl(std::string_view Line, int& Number, std::string& Uidl);

// The first decimal number of the line, 0 when there is none.
int ParseFirstNumber(std::string_view Line);

// The APOP time stamp of a greeting: from the first "<" to the first ">" after
// it, both included; empty when there is none.
std::string ExtractTimeStamp(std::string_view Greeting);

// MD5 of time stamp and password, as 32 lower-case hexadecimal digits.
std::string ApopDigest(std::string_view TimeStamp, std::string_view PassWord);

// Removes leading and trailing blanks and control characters.
std::string TrimArgument(std::string_view Text);
